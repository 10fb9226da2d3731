/*
 * Supplies the colour wells with a shared catalogue of colour groups and carries the colours
 * picked there into documents. The first well to start builds the catalogue from the current
 * document's colour list and the colour libraries; later wells take a reference to the same one,
 * and the last release deletes it. A started well listens on the application board for a change of
 * document or a regeneration request, and on the document's board for the selection, and passes
 * what it learns to its owner. In the other direction, the fill and stroke wells import a colour
 * into the target document before applying it to the selection.
 */
#include "Win/Framework/PopupColorWell.h"

#include <vector>

#include "Core/Command/ColorBuilders.h"
#include "Core/Command/ColorCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/SelectManager.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/HueshelfWrapper.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/AppResources.h"

namespace iw {

namespace popupwell_detail {

// The preference holds the name of a group, which StoredGroup turns into an index. Of the three
// board keys, the first two are watched on the application board and the last on the current
// document's board.
constexpr char kModePref[] = "PopupColorWellMode";
constexpr char kRegenKey[] = "RegenPopupColorWellsFact";
constexpr char kCurrentDocKey[] = "CurrentDocMan";
constexpr char kSelectionKey[] = "SelectionInfo";
constexpr int32_t kStandardColorNamesFirst = 3;  // items 4 and 5 of the standard names

// The program's one catalogue and the flag raised while a well resets the
// regeneration key (the wells told of that reset do not rebuild again).
struct WellState {
    // Not an owning pointer: the wells' references keep the catalogue alive, and its last Release
    // sets this back to null. A null source means that the libraries are read from the colour
    // library folder.
    PopupColorWellInfo* info = nullptr;
    bool resetting = false;
    ColorLibrarySource source = nullptr;
};

WellState& TheWellState() {
    static WellState state;
    return state;
}

std::unique_ptr<HueshelfWrapper> ReadFolderLibraries() {
    auto libraries = std::make_unique<HueshelfWrapper>();
    libraries->ReadLibraryFile(GetAppFolderPath(kColorLibraryFolder));
    return libraries;
}

// Names occur as either of two string classes. An object of neither class gives an empty text,
// which the searches below treat as no name.
std::string TextOf(Object* name) {
    if (auto* u = ObjectCast<UString>(name))
        return u->GetString();
    if (auto* m = ObjectCast<MString>(name))
        return m->GetString();
    return {};
}

std::string NameOf(Color6* color) { return color ? TextOf(color->GetName()) : std::string(); }
std::string LibraryNameOf(Color6* color) { return color ? TextOf(color->GetLibraryName()) : std::string(); }

// Decides which imported colours must be entered in a document's colour list; other colours are
// used without an entry.
bool IsSpotOrSixInk(Color6* color) {
    return color && (color->IsSpot(nullptr) || (color->GetModel() & kColorModelSixInk) != 0);
}

// A spot colour of the registration kind (a tint answers for its base).
bool IsRegistrationSpot(Color6* color) {
    SpotRecord record;
    return color && color->IsSpot(&record) && record.kind == kSpotRegistration;
}

// The library name becomes the name again.
void RestoreName(Color6* color) {
    if (Object* library = color->GetLibraryName())
        color->SetName(library);
}

// The list still belongs to the document. Null when there is no document or its value is not a
// list, so callers must check.
MList* ColorListOf(DocMan* document) {
    return document ? ObjectCast<MList>(document->GetValue("ColorList")) : nullptr;
}

// The first colour of the list whose name is the given text.
Color6* ColorNamed(DocMan* document, const std::string& name) {
    MList* list = ColorListOf(document);
    if (!list || name.empty())
        return nullptr;
    for (int32_t i = 0; i < list->Count(); ++i)
        if (auto* c = ObjectCast<Color6>(list->At(i)); c && NameOf(c) == name)
            return c;
    return nullptr;
}

}  // namespace popupwell_detail

namespace pw = popupwell_detail;

// ---- the catalogue ----

PopupColorWellInfo::PopupColorWellInfo() = default;
PopupColorWellInfo::~PopupColorWellInfo() = default;

int32_t PopupColorWellInfo::AddRef() { return ++refs_; }

// Returns the references left. The count is kept in a local because the member is gone after the
// delete.
int32_t PopupColorWellInfo::Release() {
    const int32_t left = --refs_;
    if (left <= 0) {
        // The shared pointer is cleared before the delete, so the next well to start builds a new
        // catalogue instead of using a dead one.
        if (pw::TheWellState().info == this)
            pw::TheWellState().info = nullptr;
        delete this;
        return 0;
    }
    return left;
}

// Adds no reference, unlike PopupColorWellBase::GetInfo, so the result must not be released. Null
// while no catalogue exists.
PopupColorWellInfo* GetPopupColorWellInfo() { return pw::TheWellState().info; }

// Takes effect at the next Build; a catalogue already built keeps its libraries until it is
// reloaded.
void SetColorLibrarySource(ColorLibrarySource source) { pw::TheWellState().source = source; }

// The document group is compared first and so hides a library of the same name. A match on the
// second library (i = 1) answers kColorGroupFirstLibrary + 1; -1 means that no group has the name.
int32_t PopupColorWellInfo::FindGroup(std::string_view name) const {
    if (docGroup_ && docGroup_->GetName() == name)
        return kColorGroupDocument;
    for (int32_t i = 0; i < GetLibraryCount(); ++i)
        if (libraries_->GetLibraryName(i) == name)
            return kColorGroupFirstLibrary + i;
    return -1;
}

std::string PopupColorWellInfo::GetDocGroupName() const { return docGroup_ ? docGroup_->GetName() : std::string(); }

int32_t PopupColorWellInfo::GetDocColorCount() const {
    return docGroup_ ? int32_t(docGroup_->Colors().size()) : 0;
}

OPtr<Color6> PopupColorWellInfo::GetDocColor(int32_t i) const {
    if (i < 0 || i >= GetDocColorCount())
        return {};
    return docGroup_->Colors()[size_t(i)]->GetColor();
}

// Falls back to the library name for an unnamed colour and cuts the result to kHueshelfNameMax
// bytes. An index out of range gives an empty name, because GetDocColor then returns no colour.
std::string PopupColorWellInfo::GetDocColorName(int32_t i) const {
    OPtr<Color6> color = GetDocColor(i);
    std::string name = pw::NameOf(color.get());
    if (name.empty())
        name = pw::LibraryNameOf(color.get());
    if (name.size() > kHueshelfNameMax)
        name.resize(kHueshelfNameMax);
    return name;
}

int32_t PopupColorWellInfo::GetLibraryCount() const { return libraries_ ? libraries_->GetLibraryCount() : 0; }

std::string PopupColorWellInfo::GetLibraryName(int32_t i) const {
    return libraries_ ? libraries_->GetLibraryName(i) : std::string();
}

int32_t PopupColorWellInfo::GetLibraryColorCount(int32_t i) const {
    return libraries_ ? libraries_->GetColorCount(i) : 0;
}

OPtr<Color6> PopupColorWellInfo::GetLibraryColor(int32_t i, int32_t j) const {
    if (!libraries_)
        return {};
    Color6* color = libraries_->GetColor(i, j);  // retained for us
    // held must have the colour before the reference from GetColor is given back, or the colour
    // could be destroyed in between.
    OPtr<Color6> held(color);
    if (color)
        color->Release();
    return held;
}

std::string PopupColorWellInfo::GetLibraryColorName(int32_t i, int32_t j) const {
    return libraries_ ? libraries_->GetColorName(i, j) : std::string();
}

// A source that returns null leaves the catalogue without libraries, and the library getters then
// answer 0 or empty.
void PopupColorWellInfo::Build() {
    ColorLibrarySource source = pw::TheWellState().source;
    libraries_ = source ? source() : pw::ReadFolderLibraries();
    BuildDocGroup();
}

// Always reads the current document. Without one the group still exists, with its title and no
// colours. Entries that are not colours are skipped, so group and list indexes can differ: in a
// list of colour, other object, colour, the last entry is group colour 1, not 2.
void PopupColorWellInfo::BuildDocGroup() {
    docGroup_.reset();
    auto group = std::make_unique<HueshelfInfo>(LoadListString(kColorWellTextsList, 1), std::string());
    if (DocMan* document = GetCurrentDocMan())
        if (MList* list = pw::ColorListOf(document))
            for (int32_t i = 0; i < list->Count(); ++i)
                if (auto* color = ObjectCast<Color6>(list->At(i)))
                    group->Colors().push_back(std::make_unique<ClrInfo>(color));
    docGroup_ = std::move(group);
}

void PopupColorWellInfo::Clear() {
    docGroup_.reset();
    libraries_.reset();
}

// Refills the same object, so pointers to the catalogue stay valid, but group and colour indexes
// taken earlier may now mean something else.
void PopupColorWellInfo::Reload() {
    Clear();
    Build();
}

// ---- importing colours ----

Color6* FindDocColorByName(DocMan* document, Color6* color) {
    if (!color)
        return nullptr;
    // Only names count: an unnamed entry of the list is no match for an
    // unnamed colour (it would hand out an unrelated colour).
    if (Color6* found = pw::ColorNamed(document, pw::NameOf(color)))
        return found;
    // Tried only after the whole list was searched by name. ImportColorToDocument relies on this
    // second search, since it moves its clone's name to the library name before asking.
    return pw::ColorNamed(document, pw::LibraryNameOf(color));
}

void AddColorsToDocument(DocMan* document, const std::vector<Color6*>& colors, Object* result) {
    if (!document || colors.empty())
        return;
    // The colours are gathered in a list of their own so that one command adds them all. A
    // document without a colour list is left unchanged, without an error.
    OPtr<MList> added = NewMList(classid::kColor6);
    for (Color6* c : colors)
        added->Append(c);
    MList* list = pw::ColorListOf(document);
    if (!list)
        return;
    OPtr<AddColorsCmd> command =
        AddColorsCmd::Create(document, GetCommandName(kAddColorsUndoItem), list, added.get(), list->Count());
    if (result)
        command->SetResultColor(result);
    document->DoCommand(command.get());
}

// Returns the colour to use in the target: the given one, a document colour of the same name, or a
// clone. For a colour named "Sky" from elsewhere, the clone gets library name "Sky" and no name,
// and a document colour "Sky" is returned if there is one. Otherwise a spot or six-ink clone is
// named "Sky" again and added to the list, while another plain colour comes back unnamed and is
// not added.
OPtr<Color6> ImportColorToDocument(DocMan* target, Color6* color, bool forced) {
    if (!color)
        return {};
    // A colour for the current document is taken as already belonging there. forced skips this
    // shortcut, so that the colour is looked up and, if needed, added.
    if (target == GetCurrentDocMan() && !forced)
        return color;
    OPtr<Color6> clone = ObjectCast<Color6>(color->Clone());
    if (!clone)
        return {};
    if (Object* name = clone->GetName()) {
        clone->SetLibraryName(name);
        clone->SetName(nullptr);
    }
    if (Color6* found = FindDocColorByName(target, clone.get()))
        return found;
    std::vector<Color6*> queue;
    std::vector<OPtr<Color6>> keep;  // what the queue names stays alive
    // A tint depends on its base, so the base is settled first and queued ahead of the tint.
    if (clone->IsTint()) {
        auto* tint = static_cast<TintColor6*>(clone.get());
        Color6* base = tint->GetBase();
        const std::string baseName = pw::NameOf(base);
        auto standard = [&](int32_t n) {
            std::string s = GetStandardFontName(n);
            return !s.empty() && s == baseName;
        };
        // A base with one of the two standard names, or of the registration kind, is never copied
        // into the list: the tint is tied to the target's own colour of that name, or keeps its
        // base if there is none.
        if (base && (standard(pw::kStandardColorNamesFirst) || standard(pw::kStandardColorNamesFirst + 1) ||
                     pw::IsRegistrationSpot(base))) {
            if (Color6* own = pw::ColorNamed(target, baseName))
                tint->SetBaseColor(own);
        } else if (base) {
            // Using the target's colour of the same name avoids a second entry for one base.
            if (Color6* own = pw::ColorNamed(target, baseName)) {
                tint->SetBaseColor(own);
            } else if (OPtr<Color6> baseCopy = ObjectCast<Color6>(base->Clone())) {
                if (Object* name = baseCopy->GetName())
                    baseCopy->SetLibraryName(name);
                // Only a spot or six-ink copy replaces the base and is queued; with any other copy
                // the tint stays on the base it came with.
                if (pw::IsSpotOrSixInk(baseCopy.get())) {
                    tint->SetBaseColor(baseCopy.get());
                    keep.push_back(baseCopy);
                    // The base as the tint holds it now (its shared form).
                    if (Color6* held = tint->GetBase())
                        queue.push_back(held);
                }
            }
        }
        pw::RestoreName(tint);
        if (pw::IsSpotOrSixInk(tint))
            queue.push_back(tint);
        // The queue may be empty here, in which case no command is run.
        AddColorsToDocument(target, queue);
    } else if (pw::IsSpotOrSixInk(clone.get())) {
        pw::RestoreName(clone.get());
        queue.push_back(clone.get());
        AddColorsToDocument(target, queue);
    }
    return clone;
}

// ---- the models ----

PopupColorWellBase::PopupColorWellBase(IPopupColorWellUI* owner) : owner_(owner) {}

// Listening ends before the reference is given back, so no board can call a destroyed well. A well
// that was never started holds no reference and releases none.
PopupColorWellBase::~PopupColorWellBase() {
    StopListening();
    if (holdsInfo_)
        if (PopupColorWellInfo* info = pw::TheWellState().info)
            info->Release();
}

// A missing preference, or the name of a library no longer in the catalogue, falls back to the
// document group.
int32_t PopupColorWellBase::StoredGroup() const {
    PopupColorWellInfo* info = pw::TheWellState().info;
    if (!info)
        return kColorGroupDocument;
    MString* mode = GetPrefValue(pw::kModePref);
    const int32_t group = info->FindGroup(mode ? mode->GetText() : std::string_view());
    return group < 0 ? kColorGroupDocument : group;
}

// Kept apart from the constructor because ReadSelection ends in SelectionColorsChanged, whose
// override in the derived class cannot be reached while the base is being constructed. Call it
// once per well: each call takes a reference, but the destructor gives back only one.
void PopupColorWellBase::Start(bool readSelection) {
    pw::WellState& st = pw::TheWellState();
    if (!st.info) {
        // The catalogue becomes the shared one only after Build has succeeded; if Build throws, it
        // is freed and the next well tries again.
        auto info = std::make_unique<PopupColorWellInfo>();
        info->Build();
        st.info = info.release();
    }
    st.info->AddRef();
    holdsInfo_ = true;
    if (owner_) {
        owner_->SetInfo(st.info, true);
        owner_->SelectGroup(StoredGroup());
    }
    Listen();
    if (readSelection)
        ReadSelection(GetCurrentDocMan());
}

// The caller must release a result that is not null.
PopupColorWellInfo* PopupColorWellBase::GetInfo() {
    PopupColorWellInfo* info = pw::TheWellState().info;
    if (info)
        info->AddRef();
    return info;
}

// The board was retained when listening began, so it still exists here even if its document has
// let it go. The member is cleared before the release, so a call that comes back in finds no
// board.
void PopupColorWellBase::DropDocumentBoard() {
    if (!docBoard_)
        return;
    docBoard_->RemoveListener(MNameIntern(pw::kSelectionKey), this);
    BlackBoard* board = std::exchange(docBoard_, nullptr);
    board->Release();
}

void PopupColorWellBase::Listen() {
    // Drops earlier registrations first, so that calling Listen again does not register the well
    // twice.
    StopListening();
    if (BlackBoard* app = GetAppBoard()) {
        appBoard_ = app;
        app->AddListener(MNameIntern(pw::kCurrentDocKey), this, 8);
        app->AddListener(MNameIntern(pw::kRegenKey), this, 8);
    }
    if (DocMan* document = GetCurrentDocMan()) {
        if (BlackBoard* board = document->GetDocBoard()) {
            board->Retain();
            docBoard_ = board;
            board->AddListener(MNameIntern(pw::kSelectionKey), this, 8);
        }
        if (owner_)
            owner_->Enable(true);
    }
}

void PopupColorWellBase::StopListening() {
    DropDocumentBoard();
    // The application board is not retained, so the stored pointer is used only while it is still
    // the program's board.
    if (appBoard_ && appBoard_ == GetAppBoard()) {
        appBoard_->RemoveListener(MNameIntern(pw::kCurrentDocKey), this);
        appBoard_->RemoveListener(MNameIntern(pw::kRegenKey), this);
    }
    appBoard_ = nullptr;
}

void PopupColorWellBase::ReadSelection(DocMan* document) {
    if (!document)
        return;
    try {
        SelectionSummary summary;
        document->GetSelectionInfo(&summary);
        SelectionColorsChanged(summary.fillColor.get(), summary.strokeColor.get());
    } catch (const ExceptionRec&) {
        // A summary that cannot be read leaves the shown colour as it was.
    }
}

// Called by the boards with the key that changed. The board can change while a well lives, so the
// document branch moves the selection listener to the new document.
void PopupColorWellBase::OnSelector8(Object* key, Object* value) {
    pw::WellState& st = pw::TheWellState();
    if (key == MNameIntern(pw::kCurrentDocKey)) {
        // Without this the well would go on showing selection changes of the document just left.
        DropDocumentBoard();
        if (DocMan* document = GetCurrentDocMan()) {
            if (BlackBoard* board = document->GetDocBoard()) {
                board->Retain();
                docBoard_ = board;
                board->AddListener(MNameIntern(pw::kSelectionKey), this, 8);
            }
            ReadSelection(document);
            if (owner_)
                owner_->Enable(true);
        } else if (owner_) {
            owner_->Enable(false);
        }
        if (st.info) {
            st.info->BuildDocGroup();
            // false tells the owner that only the document group was rebuilt; true is passed at
            // the start and on regeneration, when the libraries may be new as well.
            if (owner_)
                owner_->SetInfo(st.info, false);
        }
    } else if (key == MNameIntern(pw::kSelectionKey) && value) {
        if (auto* manager = ObjectCast<SelectManager>(value)) {
            SelectionSummary summary;
            manager->CopySummary(&summary);
            SelectionColorsChanged(summary.fillColor.get(), summary.strokeColor.get());
        }
    }
    if (key == MNameIntern(pw::kRegenKey)) {
        const int32_t group = StoredGroup();
        BlackBoard* app = GetAppBoard();
        MName* regen = MNameIntern(pw::kRegenKey);
        // The board's present value is read, not the one passed in. The first well to find Yes
        // reloads the shared catalogue and sets the key to No; a well that is told later finds No
        // and only shows the result, so one request reads the libraries once.
        if (app && MStringIsYes(ObjectCast<MString>(app->Lookup(regen)))) {
            if (st.info)
                st.info->Reload();
            st.resetting = true;
            try {
                app->Set(regen, MStringFromBool(false));
            } catch (...) {
                // The flag is shared by all wells. Left raised after an exception, it would keep
                // every owner from being given the catalogue on later regenerations.
                st.resetting = false;
                throw;
            }
            st.resetting = false;
        }
        if (owner_) {
            // While the reset is being announced, wells only select their group again. The well
            // that made the reset gets here with the flag lowered and hands over the new
            // catalogue.
            if (!st.resetting)
                owner_->SetInfo(st.info, true);
            owner_->SelectGroup(group);
        }
    }
}

namespace popupwell_detail {

void ShowSelectionValue(IPopupColorWellUI* owner, Object* value) {
    if (!owner)
        return;
    // A null value is passed on to ShowColor; only the marker object, compared by identity, means
    // that the selection holds several values.
    if (value && value == MultiValuedMarker())
        owner->ShowMixed();
    else
        owner->ShowColor(value);
}

// Applies the colour to the target's selection as an undoable command; a
// target that is not the current document is made the current context for
// the run (and its views prepared), and the context restored afterwards.
void ApplyWellColor(Object* color, DocMan* document, int32_t undoItem, int16_t kind) {
    DocMan* current = GetCurrentDocMan();
    DocMan* target = document ? document : current;
    if (!target)
        return;
    // Must come before the context switch below: once the target is the current document, the
    // import would return the colour as it is, without cloning or adding it. use stays in scope
    // until the command has run.
    OPtr<Color6> use = ImportColorToDocument(target, ObjectCast<Color6>(color), false);
    ColorDrop drop;
    drop.document = target;
    drop.name = GetCommandName(undoItem);
    drop.color = use.get();
    drop.kind = kind;
    if (target == current) {
        ApplyColorToSelection(drop);
        return;
    }
    CurrentDocContextScope scope(target);
    ApplyColorToSelection(drop);
    // Runs while the scope still makes the target current; the former context returns when the
    // function ends, also after an exception.
    target->PrepareAllViews();
}

template <class T>
OPtr<T> MakeWell(IPopupColorWellUI* owner, bool readSelection) {
    // The pointer owns the well before Start runs, so an exception in Start does not leak it.
    OPtr<T> well = new T(owner);
    well->Start(readSelection);
    return well;
}

}  // namespace popupwell_detail

void FillPopupColorWell::ApplyColor(Object* color, DocMan* document) {
    pw::ApplyWellColor(color, document, kFillWellUndoItem, kApplyFill);
}

void FillPopupColorWell::SelectionColorsChanged(Object* fill, Object*) { pw::ShowSelectionValue(GetOwner(), fill); }

void StrokePopupColorWell::ApplyColor(Object* color, DocMan* document) {
    pw::ApplyWellColor(color, document, kStrokeWellUndoItem, kApplyStroke);
}

void StrokePopupColorWell::SelectionColorsChanged(Object*, Object* stroke) {
    pw::ShowSelectionValue(GetOwner(), stroke);
}

// Only shows the colour in the owner; neither the document nor its selection is changed.
void SelectorColorWell::ApplyColor(Object* color, DocMan*) {
    if (IPopupColorWellUI* owner = GetOwner())
        owner->ShowColor(color);
}

OPtr<FillPopupColorWell> NewFillPopupColorWell(IPopupColorWellUI* owner) {
    return pw::MakeWell<FillPopupColorWell>(owner, true);
}

OPtr<StrokePopupColorWell> NewStrokePopupColorWell(IPopupColorWellUI* owner) {
    return pw::MakeWell<StrokePopupColorWell>(owner, true);
}

OPtr<SelectorColorWell> NewSelectorColorWell(IPopupColorWellUI* owner) {
    // false: the well starts without showing the colours of the current selection.
    return pw::MakeWell<SelectorColorWell>(owner, false);
}

}  // namespace iw

/*
 * Shows the attributes of the selected text on a tabbed panel and turns the user's edits into
 * document commands. TxtAtPnl subscribes to document values and passes them to its aide,
 * TxtAtPnlAide, which handles the frame and page windows. Data comes in through Notify,
 * ShowAttributes and FillPage, and goes out from FrameEvent or PageEvent through ApplyChanges.
 * That call sends text attributes to ApplyTextAttr, but writes column and copyfit settings to a
 * command's copy of the selected container. The aide keeps the shown tag set and the current page,
 * while a static State remembers the last filled page for the next aide.
 */
#include "Win/Panels/TextAttrPanel.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/Command/TextAttrBuilders.h"
#include "Core/Command/TextEffects.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/VDict.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Panels/InspectorPages.h"
#include "Win/Panels/ListSheet.h"
#include "Win/Panels/InspectorRules.h"
#include "Win/Panels/PanelGroups.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/RunaroundDialog.h"
#include "Win/Panels/FontMgr.h"
#include "Win/Panels/FontSizeUnits.h"
#include "Win/View/TextCommands.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/FontChange.h"
#include "fonts/KVXFont.h"
#include "Core/Render/CIwFont.h"
#include "panel-library/kui32.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "text/HyphenationService.h"
#include "text/TextInPath.h"
#include "text/composition/TextColumn.h"
#include "text/composition/TextFormatter.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/TagSets.h"
#include "text/content/TextTags.h"

namespace iw {

IW_REGISTER_CLASS(TxtAtPnl);
IW_REGISTER_CLASS(TxtAtPnlAide);

namespace textpanel_detail {

namespace pf = pagefields;

// Whole percent as a fixed-point number: Pct(80) is 80 * kFixedOne, eighty and not the fraction
// 0.8.
constexpr Fixed Pct(int32_t v) { return Fixed(v) * kFixedOne; }

// State that outlives a single aide. InitAide registers the aide here and reads lastPage to reopen
// on that page; FillPage writes lastPage, and the aide's destructor takes its pointer out again.
struct State {
    TxtAtPnlAide* aide = nullptr;  // not retained
    int16_t lastPage = kCharacterPage;
};
State& TheState() {
    static State state;
    return state;
}

void ClearHyphenationResults() { ClearHyphenationDialogResults(); }

// Each id here serves three ways: as the page's id, as the control id of its button in the frame,
// and as the UID of its sheet. kTemplates runs parallel to this array, so a page added to one
// needs its template at the same index in the other.
constexpr int16_t kPages[] = {kCharacterPage, kParagraphPage, kSpacingPage, kColumnsPage, kCopyfitPage};
constexpr int32_t kTemplates[] = {kCharacterTemplate, kParagraphTemplate, kSpacingTemplate, kColumnsTemplate,
                                  kCopyfitTemplate};
constexpr uint32_t kAlignButtons[] = {textpanel::kAlignLeft, textpanel::kAlignCentre, textpanel::kAlignRight, textpanel::kAlignJustify};
constexpr uint32_t kOrderButtons[] = {textpanel::kColumnsFirst, textpanel::kRowsFirst};

// The Japanese page's id counts as a page in that edition alone. SelectPage relies on this to turn
// an id that cannot be shown into the Character page, and FrameEvent uses it to tell page buttons
// from other commands.
bool IsPage(int32_t id) {
    if (id == kJapanesePage)
        return IsJapaneseEdition();
    return std::find(std::begin(kPages), std::end(kPages), id) != std::end(kPages);
}

// The page buttons shown: five, and the Japanese page's in that edition.
std::vector<uint32_t> PageButtons() {
    std::vector<uint32_t> ids(std::begin(kPages), std::end(kPages));
    if (IsJapaneseEdition())
        ids.push_back(uint32_t(kJapanesePage));
    return ids;
}

// In the Japanese edition the sixth button is shown and the row of
// buttons shares the frame's width six ways.
void ShowJapanesePageButton(plat::WindowId frame) {
    // All three buttons are needed, the first and last to measure the row and the Japanese one to
    // show; if one is missing the row stays as it was.
    plat::WindowId first = plat::dlgItem(frame, uint32_t(kCharacterPage));
    plat::WindowId last = plat::dlgItem(frame, uint32_t(kCopyfitPage));
    plat::WindowId japanese = plat::dlgItem(frame, uint32_t(kJapanesePage));
    if (!first || !last || !japanese)
        return;
    const plat::Rect a = plat::windowRect(first), b = plat::windowRect(last);
    // The window rectangles are in screen coordinates, but a child is moved in its parent's, so
    // the row's corner is converted first. The width needs no conversion.
    const plat::Point topLeft = plat::fromScreen(frame, {a.left, a.top});
    // The span runs from the first button's left edge to the last one's right edge. A row 304 wide
    // gives buttons of 50, at offsets 0, 50 and so on to 250; the 4 left over by the integer
    // division stay empty at the right.
    const int32_t width = (b.right - a.left) / 6, height = a.bottom - a.top;
    const std::vector<uint32_t> ids = PageButtons();
    for (size_t i = 0; i < ids.size(); ++i)
        if (plat::WindowId button = plat::dlgItem(frame, ids[i])) {
            const int32_t left = topLeft.x + int32_t(i) * width;
            plat::move(button, {left, topLeft.y, left + width, topLeft.y + height});
        }
    plat::show(japanese, plat::SW_SHOW);
}

Object* Mixed() { return MultiValuedMarker(); }

// Replaces a retained pointer. The new value is retained before the old one is released, so
// assigning the object already in the slot cannot drop its last reference. Null empties the slot.
void Assign(Object*& slot, Object* value) {
    if (value)
        value->Retain();
    if (Object* old = std::exchange(slot, value))
        old->Release();
}

void ComboAdd(plat::WindowId w, uint32_t id, const std::string& text, intptr_t data) {
    // The data goes to the index that the add returns, not to the end of the list, because a
    // sorted combo may insert the string anywhere. A negative result means that the add failed,
    // and then no data is set.
    const intptr_t at =
        plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
    if (at >= 0)
        plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_SETITEMDATA, uintptr_t(at), data);
}

intptr_t ComboCount(plat::WindowId w, uint32_t id) {
    return plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0);
}

// A combo filled from a string list with the given item data, once.
void FillCodedCombo(plat::WindowId w, uint32_t id, int32_t list, std::initializer_list<intptr_t> codes) {
    // A combo that already has items is left alone, so a repeated call does not double them.
    if (ComboCount(w, id) > 0)
        return;
    // List strings are numbered from 1 and pair with the codes in order: with codes 0, 1, 2, 3 the
    // string numbered 1 gets the data 0 and the string numbered 4 gets 3.
    int32_t item = 1;
    for (intptr_t code : codes)
        ComboAdd(w, id, LoadLanguageListString(list, item++), code);
}

std::string NameOf(Object* name) { return FontNameText(name, 259); }

// The edit of an editable combo: Return commits the typed text as Enter
// does in the page's other fields (the typed text, not an item chosen
// earlier, is the value).
void CommitOnReturn(plat::WindowId page, uint32_t comboId) {
    plat::WindowId combo = plat::dlgItem(page, comboId);
    plat::WindowId edit = 0;
    // An editable combo holds its text field as a child window of class Edit. A combo without one,
    // such as a plain drop-down list, keeps its behaviour.
    for (plat::WindowId c : combo ? plat::children(combo) : std::vector<plat::WindowId>{})
        if (plat::className(c) == "Edit")
            edit = c;
    if (!edit)
        return;
    // The previous procedure is known only once setProc returns, after the lambda has been built.
    // The shared pointer lets the lambda reach the value stored afterwards, and keeps it alive as
    // long as the lambda exists.
    auto old = std::make_shared<plat::WndProc>();
    *old = plat::setProc(edit, [old, page, combo](plat::Event& e) -> intptr_t {
        const bool enter = e.wparam == plat::VK_RETURN;
        if (e.kind == plat::Ev::KeyDown && enter && plat::isWindow(page)) {
            const std::string typed = plat::text(e.window);
            // A start index of -1 makes the search cover the whole list.
            const intptr_t found = plat::send(combo, plat::Ev::Control, plat::CB_FINDSTRINGEXACT,
                                              uintptr_t(intptr_t(-1)), reinterpret_cast<intptr_t>(typed.c_str()));
            // When nothing matches, found is negative and this call clears both the selection and
            // the edit field, which is why the typed text is put back below. With sizes 10 and 12
            // in the list, typing 11 ends with no item selected and 11 still in the field.
            plat::send(combo, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(found), 0);
            if (found < 0)
                plat::setText(e.window, typed);
            // Sends the page the same command, id 1, that Enter gives in its other fields;
            // PageEvent answers it with CommitPage.
            plat::send(page, plat::Ev::Command, 1, plat::makeWparam(1, 0), 0);
            return 0;
        }
        // The key press also produces a character message. It is swallowed here, since a
        // single-line edit would beep at it.
        if (e.kind == plat::Ev::Char && (e.wparam == '\r' || e.wparam == '\n'))
            return 0;
        return *old ? (*old)(e) : plat::defaultProc(e);
    });
}

// Collects the font manager's family names, sorted and without duplicates. The result is empty if
// the families cannot be enumerated.
std::vector<std::string> FamilyNames() {
    std::vector<std::string> names;
    IDklIterator* it = nullptr;
    if (GetFontMgr()->EnumFamilies(&it) != kFontResultOk || !it)
        return names;
    Object* value = nullptr;
    for (int32_t r = it->First(&value); r == kFontResultOk && value; r = it->Next(&value))
        names.push_back(static_cast<CIwFontFamily*>(value)->NameText());
    it->Release();
    std::sort(names.begin(), names.end());
    // unique drops only neighbours that are equal, so it depends on the sort before it.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The text styles of a style list, live entries only.
std::vector<PropLst*> TextStyles(MList* list) {
    std::vector<PropLst*> styles;
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        Object* entry = list->At(i);
        // The entry is checked for validity before the dynamic_cast, which has to read the object
        // to find its type.
        auto* style = entry && IsValidObject(entry) ? dynamic_cast<PropLst*>(entry) : nullptr;
        if (style && style->IsTextStyle())
            styles.push_back(style);
    }
    return styles;
}

// Accepts null and passes it on, so callers can chain it with TextStyles without testing for a
// document or a block.
MList* DocStyles(DocMan* doc) {
    Block* block = doc ? doc->AccessBlock() : nullptr;
    return block ? block->GetStyles() : nullptr;
}

}  // namespace textpanel_detail

namespace tpd = textpanel_detail;

// The Japanese page shares the Spacing page's topic. An id that is no page, such as the -1 of no
// current page, gets the panel's general topic, 140.
int32_t TextPageHelpTopic(int32_t pageId) {
    switch (pageId) {
        case kCharacterPage: return 141;
        case kParagraphPage: return 142;
        case kSpacingPage:
        case kJapanesePage: return 143;
        case kColumnsPage: return 144;
        case kCopyfitPage: return 145;
        default: return 140;
    }
}
namespace pf = pagefields;

// ---- Shared operations

int32_t GetEffectKind(Object* effect) {
    if (effect == tpd::Mixed())
        return -1;
    if (!effect)
        return 2;
    // Names are compared by pointer, which works because interned names with the same text are one
    // object.
    Object* name = GetTagObject(effect, tag::kEffectKind);
    for (int32_t code = 3; code <= 8; ++code)
        if (name && name == MNameIntern(GetEffectName(code)))
            return code;
    return -2;
}

// The loop in GetEffectKind walks these same codes, 3 to 8, so a kind added here is recognised
// there only if the loop's range grows with it.
const char* GetEffectName(int32_t code) {
    switch (code) {
        case 3: return "HighlightEffect";
        case 4: return "InlineEffect";
        case 5: return "ShadowEffect";
        case 6: return "StrikethroughEffect";
        case 7: return "UnderlineEffect";
        case 8: return "ZoomEffect";
        default: return nullptr;
    }
}

// Finds the first text style whose name equals the one in the attributes and tells through
// overridden whether the attributes differ from that style's own tags. Overridden must not be
// null; it is false whenever null is returned, including after an exception, which ends the search
// as if nothing had matched.
Object* FindTextStyle(MList* list, VDict* attributes, bool* overridden) {
    *overridden = false;
    if (!attributes || !HasTag(attributes, tag::kStyleName))
        return nullptr;
    Object* wanted = GetTagObject(attributes, tag::kStyleName);
    try {
        for (PropLst* style : tpd::TextStyles(list)) {
            TagValue name;
            style->GetTag(tag::kStyleName, &name);
            if (CompareObjects(name.AsObject(), wanted) != 0)
                continue;
            auto* styleTags = ObjectCast<VDict>(style->Get(PropKey(Key::kTextStyle)));
            *overridden = TagSetsDiffer(styleTags, attributes);
            return style;
        }
    } catch (const ExceptionRec&) {
    }
    *overridden = false;
    return nullptr;
}

void ApplyStyleByIndex(TxtAtPnl* panel, int32_t index) {
    try {
        DocMan* doc = panel ? DocManFromManager(panel) : nullptr;
        if (!doc)
            Raise(err::kMemory);
        // The style list is built anew for the call, so the index fits only as long as the
        // document's styles are those the popup was filled from. Notify refills the popup when the
        // StyleList value changes.
        const std::vector<PropLst*> styles = tpd::TextStyles(tpd::DocStyles(doc));
        if (index < 0 || index >= int32_t(styles.size()))
            return;
        ApplyStyleToSelection(doc, GetCommandName(64), styles[size_t(index)]);
    } catch (const ExceptionRec&) {
    }
}

TxtAtPnlAide* CurrentTextAttrAide() { return tpd::TheState().aide; }
int16_t LastTextPage() { return tpd::TheState().lastPage; }
// Resets the remembered page and the hyphenation results, but leaves the registered aide in place.
void ResetTextPanelStateForTesting() {
    tpd::State& s = tpd::TheState();
    s.lastPage = kCharacterPage;
    tpd::ClearHyphenationResults();
}

// ---- TxtAtPnl

namespace textpanel_detail {
// Called back with the object that ApplyChanges hands to ApplyTextAttr. The attributes are
// therefore read from the controls when the command asks for them. An object that is not this
// panel gives null.
VDict* PanelAttrTags(Object* value) {
    auto* panel = ObjectCast<TxtAtPnl>(value);
    return panel ? panel->MakeAttributes(nullptr) : nullptr;
}
}  // namespace textpanel_detail

// Registers the producer under kTextPanelAttrKind, the kind that ApplyChanges names together with
// the panel itself; the two must stay the same.
Object* TxtAtPnl::Init(int32_t classId) {
    DocPanel::Init(classId);
    SetAttrTagProducer(kTextPanelAttrKind, tpd::PanelAttrTags);
    return this;
}

TxtAtPnl* NewTxtAtPnl() {
    auto* panel = new TxtAtPnl();
    try {
        panel->Init(classid::kTxtAtPnl);
    } catch (...) {
        delete panel;
        throw;
    }
    return panel;
}

// The manager is set before InitAide because that call already selects a page and looks up the
// panel and its document through the manager. If setup throws, the aide is deleted and the
// exception goes on to the caller.
Object* TxtAtPnl::CreateAide() {
    auto* aide = new TxtAtPnlAide();
    try {
        aide->SetManager(this);
        aide->InitAide(classid::kTxtAtPnlAide);
    } catch (...) {
        delete aide;
        throw;
    }
    return aide;
}

// Null while the panel has no aide, so callers test the result. SwitchTo uses GetAide where it
// needs one to exist.
TxtAtPnlAide* TxtAtPnl::Aide() { return ObjectCast<TxtAtPnlAide>(PeekAide()); }

// Each key subscribed to here has its own branch in Notify; a new key needs both.
void TxtAtPnl::AttachDocument() {
    DocPanel::AttachDocument();
    for (const char* key : {"Units", "DocMan", "TextAttrsCur", "StyleList"})
        Subscribe(MNameIntern(key), 1, true);
    // The block pages show the selected container.
    Subscribe(MNameIntern("Selection"), 1, false);
}

void TxtAtPnl::SwitchTo(int32_t id) {
    // A tabbed panel closed with its close box took the aide's sheet with
    // it: that aide goes, and a new one loads the sheet again (with the
    // page shown last), so the panel opens once more.
    if (TxtAtPnlAide* old = Aide(); old && !(old->GetSheet() && KUISheetIsLive(old->GetSheet())))
        ReleaseAide();
    auto* aide = ObjectCast<TxtAtPnlAide>(GetAide());
    if (!aide)
        return;
    if (KUISheet* sheet = aide->GetSheet(); sheet && KUISheetIsLive(sheet))
        if (KUITabPanel* tabs = sheet->GetKUITabPanel()) {
            tabs->Show(true);
            if (tabs->GetCurrentSheet() != sheet)
                tabs->SelectSheet(sheet);
        }
    // An id that is no page still opens the panel and brings its tab forward; the current page is
    // then left as it is.
    if (tpd::IsPage(id))
        aide->SelectPage(int16_t(id));
}

// Routes a changed document value to the aide. The base class hears of it first, and without an
// aide there is nothing more to update.
void TxtAtPnl::Notify(Object* key, Object* value) {
    DocPanel::Notify(key, value);
    TxtAtPnlAide* aide = Aide();
    if (!aide)
        return;
    DocMan* doc = DocManFromManager(this);
    if (IsKey(key, "TextAttrsCur")) {
        auto* attributes = ObjectCast<VDict>(value);
        // The page is filled before the style is marked, since ShowStyle works on the controls of
        // the page that is current after this call.
        aide->ShowAttributes(attributes);
        bool overridden = false;
        Object* style = FindTextStyle(tpd::DocStyles(doc), attributes, &overridden);
        aide->ShowStyle(style, overridden);
    } else if (IsKey(key, "DocMan")) {
        aide->Enable(value != nullptr);
    } else if (IsKey(key, "Selection")) {
        // Only these two pages read the selected container; the others follow TextAttrsCur.
        if (aide->CurrentPage() == kColumnsPage || aide->CurrentPage() == kCopyfitPage)
            aide->FillPage();
    } else if (IsKey(key, "Units")) {
        // The new unit handler must be in place before the attributes are shown again, because the
        // fill methods take their units from the aide's target.
        aide->SetTarget(value);
        if (VDict* shown = ObjectCast<VDict>(PageValue(this, "TextAttrsCur")))
            aide->ShowAttributes(shown);
    } else if (IsKey(key, "StyleList")) {
        // The style is looked up again because a change to the list can rename it, remove it or
        // alter its tags, and with them the overridden mark.
        auto* attributes = ObjectCast<VDict>(PageValue(this, "TextAttrsCur"));
        if (!doc || !attributes)
            return;
        bool overridden = false;
        MList* list = tpd::DocStyles(doc);
        Object* style = FindTextStyle(list, attributes, &overridden);
        aide->FillStylePopup(list, style, overridden);
    }
}

// Builds a new tag set from the controls of the current page. The aide also keeps this same object
// as its shown set, so any scale removed for a composer is gone from there as well. PanelAttrTags
// passes no composer and gets the values as the controls state them.
VDict* TxtAtPnl::MakeAttributes(TextFormatter* composer) {
    NewGuard<VDict> made(NewTagSet());
    if (TxtAtPnlAide* aide = Aide())
        aide->CollectAttributes(made.get());
    if (composer)
        composer->RemoveScaleFromTags(0, 0, made.get());
    return made.Hand();
}

// The first request in a document creates the table and stores it under its key, and later ones
// return that stored object. Without a document every call makes a new table, which is stored
// nowhere.
Object* TxtAtPnl::GetHangingPunctuation() {
    if (DocMan* doc = DocManFromManager(this)) {
        if (Object* stored = doc->GetValue("HangingPunctuation"))
            return stored;
        OPtr<VDict> made(NewHangingPunctuation());
        doc->SetValue("HangingPunctuation", made.get());
        return made.get();
    }
    return NewHangingPunctuation();
}

void TxtAtPnl::ApplyChanges() {
    DocMan* doc = DocManFromManager(this);
    TxtAtPnlAide* aide = Aide();
    if (!doc || !aide)
        return;
    // Column and copyfit settings belong to the container and not to its text, so they take their
    // own command.
    if (aide->IsBlockPage()) {
        ApplyBlockAttributes();
        return;
    }
    MName* name = GetCommandName(kTextAttrUndoItem);
    try {
        // Holds the panel while the command calls back into it and the document's notifications
        // run.
        OPtr<TxtAtPnl> hold(this);
        ApplyTextAttr(doc, name, this, kTextPanelAttrKind, nullptr);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, name);
    }
}

void TxtAtPnl::ApplyFontChoice() {
    if (DocManFromManager(this))
        GetFontMgrAide()->ApplyFontControls();
}

void TxtAtPnl::CommitPage() {
    // The combos are read first: applying the page's other attributes
    // shows the text's attributes again, which fills the combos anew.
    FontMgrAide* fonts = GetFontMgrAide();
    // Example: the text is 12 point and the user types 14. ApplyChanges can set off a notification
    // that fills the size field with 12 again, but the choice read here still says 14 and is
    // applied last.
    const FontMgrAide::FontChoice font = fonts->ReadFontControls();
    ApplyChanges();
    fonts->ApplyFontChoice(font);
}

// Writes the current block page to the selected container as one command. All edits go to the
// command's copy, so the container itself does not change before DoCommand.
void TxtAtPnl::ApplyBlockAttributes() {
    DocMan* doc = DocManFromManager(this);
    TxtAtPnlAide* aide = Aide();
    if (!doc || !aide)
        return;
    // An on-screen text editor of the view lets go of the block first.
    if (auto* view = ObjectCast<GrafView>(PageValue(this, "ActiveView")))
        ReleaseOnscreenMgr(view);
    Object* selection = PageValue(this, "Selection");
    TextFormatter* container = blockpages::AsContainer(InspectedElement(selection));
    if (!container)
        return;
    if (container->IsLocked() && GetPrefBool("SuperLocked")) {
        // A locked container refuses the edit. The value is held, cleared and put back to make
        // Notify run, and FillPage then loads the container's own settings over the ones just
        // typed.
        OPtr<Object> again(PageValue(this, "TextAttrsCur"));
        doc->SetValue("TextAttrsCur", nullptr);
        doc->SetValue("TextAttrsCur", again.get());
        return;
    }
    MName* name = GetCommandName(kBlockAttrUndoItem);
    // Keeps the selection alive for the error path below, where the document's reference to it is
    // cleared for a moment.
    OPtr<Object> keep(selection);
    try {
        OPtr<AssocCmd> command(AssocCmd::Create(doc, name));
        auto* copy = static_cast<TextFormatter*>(command->GetCopy(container));
        // The controls come first: the bounding box, wrap shape and recompose steps that follow
        // all depend on the settings stored here.
        aide->CollectBlockAttributes(copy);
        copy->InvalidateBBox();
        // The kind test is what makes the cast to TextColumn valid.
        if (copy->IsKindOf(classid::kTextInPath))
            static_cast<TextColumn*>(copy)->UpdateWrapShape();
        PutTagBool(copy, tag::kRecompose, true);
        // A linked chain copyfits as a whole on the command's copies.
        if (GetTagBool(copy, tag::kCopyfitPending) && (copy->Next() || copy->Previous()))
            copy->CopyfitChain(copy, command.get());
        doc->DoCommand(command.get());
    } catch (const ExceptionRec& e) {
        // Clearing the selection and setting it again makes Notify refill the page, so after a
        // failure the controls show the container's stored settings and not the rejected ones.
        doc->SetValue("Selection", nullptr);
        doc->SetValue("Selection", keep.get());
        PostError(e.code(), 0, name);
    }
}

// ---- TxtAtPnlAide

TxtAtPnlAide::~TxtAtPnlAide() {
    // The entry is cleared only if it is this aide's own, since a newer aide may have registered
    // itself in the meantime.
    if (tpd::TheState().aide == this)
        tpd::TheState().aide = nullptr;
    KUISheet* sheet = GetSheet();
    // The aide gives up its sheet and window first, so a message that arrives during the teardown
    // finds neither.
    SetSheet(nullptr);
    SetDialogWindow(0);
    if (sheet && KUISheetIsLive(sheet)) {
        // The window procedures carry a bare pointer to this aide. They are taken off the pages
        // and then the frame before the sheet is deleted, because deleting it can still send
        // messages to those windows.
        for (int32_t i = 0; i < sheet->GetPanelSheetCount(); ++i)
            if (KUISheet* page = sheet->GetSheet(i); page && KUISheetIsLive(page))
                page->SetSheetWndProc(nullptr);
        sheet->SetSheetWndProc(nullptr);
    }
    if (sheet && KUISheetIsLive(sheet))
        if (KUITabPanel* panel = sheet->GetKUITabPanel())
            panel->DeleteKUISheet(sheet);
    tpd::Assign(effect_, nullptr);
    tpd::Assign(inline_, nullptr);
    tpd::Assign(hanging_, nullptr);
    // The member is emptied before the release, so code that runs as a result cannot reach the
    // object through it.
    Object* shown = shown_;
    shown_ = nullptr;
    if (shown)
        shown->Release();
}

TxtAtPnl* TxtAtPnlAide::Panel() const { return ObjectCast<TxtAtPnl>(GetManager()); }

plat::WindowId TxtAtPnlAide::FrameWindow() const {
    plat::WindowId w = GetDialogWindow();
    return w && plat::isWindow(w) ? w : 0;
}

// Gives 0 if the sheet is gone, no page has been chosen or the page's window does not exist at the
// moment. Filling and collecting then leave the controls alone. The page is found by the UID that
// InitAide assigned.
plat::WindowId TxtAtPnlAide::PageWindow() const {
    KUISheet* frame = GetSheet();
    if (!frame || !KUISheetIsLive(frame) || page_ < 0)
        return 0;
    KUISheet* page = frame->FindSheet(long(page_));
    plat::WindowId w = page ? page->GetHandle() : 0;
    return w && plat::isWindow(w) ? w : 0;
}

KUISheet* TxtAtPnlAide::LoadPage(int32_t templateId, int16_t pageId) {
    KUISheet* frame = GetSheet();
    TxtAtPnlAide* self = this;
    // The procedure outlasts this call and does not retain the aide, hence the validity test on
    // every event. The page id is captured because one PageEvent serves all pages.
    plat::WndProc proc = [self, pageId](plat::Event& e) -> intptr_t {
        return IsValidObject(self) ? self->PageEvent(pageId, e) : 0;
    };
    return frame->LoadKUISheet(plat::ResId(uint32_t(templateId)), static_cast<Object*>(this), proc);
}

VeltoAide* TxtAtPnlAide::InitAide(int32_t classId) {
    DialogAide::InitAide(classId);
    tpd::TheState().aide = this;
    // Set before the pages load, since PageEvent compares it with the page being created to decide
    // whether to fill it.
    page_ = tpd::TheState().lastPage;
    alignButton_ = -1;
    columnOrder_ = int32_t(textpanel::kRowsFirst);
    tpd::ClearHyphenationResults();
    KUITabPanel* panel = LoadPanelSheet(kTextPanelTemplate, this, nullptr, nullptr, true);
    KUISheet* sheet = GetSheet();
    if (!panel || !sheet)
        return this;
    panel->SetSheetUID(panel->GetSheetIndex(sheet), classid::kTxtAtPnl);
    // The frame's existing procedure is kept and chained: FrameEvent sees each event first, and a
    // result other than 0 ends it there; with 0 the event goes on to the old procedure.
    plat::WndProc groups = sheet->GetSheetWndProc();
    TxtAtPnlAide* self = this;
    sheet->SetSheetWndProc([self, groups](plat::Event& e) -> intptr_t {
        if (IsValidObject(self))
            if (intptr_t own = self->FrameEvent(e))
                return own;
        return groups ? groups(e) : 0;
    });
    // The window may exist before the new procedure is attached, in which case FrameEvent never
    // sees its InitDialog. The handle is therefore recorded here as well.
    if (plat::WindowId w = sheet->GetHandle()) {
        SetWindowObject(w, this);
        SetDialogWindow(w);
    }
    for (size_t i = 0; i < std::size(tpd::kPages); ++i)
        if (KUISheet* page = LoadPage(tpd::kTemplates[i], tpd::kPages[i]))
            sheet->SetSheetUID(sheet->GetSheetIndex(page), long(tpd::kPages[i]));
    if (IsJapaneseEdition()) {
        if (KUISheet* page = LoadPage(kJapaneseTemplate, kJapanesePage))
            sheet->SetSheetUID(sheet->GetSheetIndex(page), long(kJapanesePage));
        tpd::ShowJapanesePageButton(sheet->GetHandle());
    } else {
        plat::show(plat::dlgItem(sheet->GetHandle(), uint32_t(kJapanesePage)), plat::SW_HIDE);
    }
    // Comes last, as a page can be selected only after its sheet is loaded and has its UID.
    SelectPage(page_);
    return this;
}

void TxtAtPnlAide::Enable(bool flag) {
    if (plat::WindowId w = FrameWindow()) {
        EnableWindowTree(w, flag);
        // The frame window itself stays enabled even when the flag is false, because a disabled
        // window blocks input to everything inside it. Only its contents are switched off.
        plat::enable(w, true);
    }
}

// Treats the buttons as one group: the pressed id is checked and the rest are cleared. An id that
// is not in the list clears them all.
void TxtAtPnlAide::PaintButtons(plat::WindowId w, const uint32_t* ids, size_t count, uint32_t pressed) {
    for (size_t i = 0; i < count; ++i) {
        plat::checkDlgButton(w, ids[i], ids[i] == pressed ? plat::BST_CHECKED : plat::BST_UNCHECKED);
        // The Window menu's page commands read whether a page is current.
        if (plat::WindowId b = plat::dlgItem(w, ids[i]))
            plat::setWindowLong(b, plat::GWL_USERDATA, ids[i] == pressed ? 1 : 0);
    }
}

// Makes a page current and marks its button, but puts no values into its controls; ShowAttributes
// and FrameEvent call FillPage afterwards. The choice is remembered even without a live sheet.
void TxtAtPnlAide::SelectPage(int16_t pageId) {
    if (!tpd::IsPage(pageId))
        pageId = kCharacterPage;
    const bool same = pageId == page_;
    page_ = pageId;
    KUISheet* frame = GetSheet();
    if (!frame || !KUISheetIsLive(frame))
        return;
    // The sheet's own record is compared too, because page_ can already name a page that the frame
    // is not showing, as it does when InitAide calls this.
    if (!same || frame->GetCurrentSheetUID() != long(pageId))
        frame->SelectSheet(long(pageId));
    if (plat::WindowId w = FrameWindow()) {
        const std::vector<uint32_t> ids = tpd::PageButtons();
        PaintButtons(w, ids.data(), ids.size(), uint32_t(pageId));
    }
    if (!GetTarget())
        if (TxtAtPnl* panel = Panel())
            DialogAide::SetTarget(PageValue(panel, "Units"));
    if (!DocManFromManager(Panel()))
        Enable(false);
}

// Takes over a tag set as the one shown and refills the page. The new set is retained before the
// old one is released, so passing the current set again is fine; null means that there is nothing
// to show.
void TxtAtPnlAide::ShowAttributes(VDict* attributes) {
    Object* held = shown_;
    if (attributes)
        attributes->Retain();
    shown_ = attributes;
    if (held)
        held->Release();
    Object* object = shown_ && HasTag(shown_, tag::kInlineGraphic) ? GetTagObject(shown_, tag::kInlineGraphic)
                                                                     : tpd::Mixed();
    // The inline graphic is taken from the tags only if this switch is present and equal to 1.
    // With the switch absent or 0, or with no attributes, inline_ holds the mixed marker.
    if (!shown_ || !HasTag(shown_, tag::kDefaultsExtraSwitch) || GetTagInt(shown_, tag::kDefaultsExtraSwitch) != 1)
        object = tpd::Mixed();
    tpd::Assign(inline_, object);
    if (page_ < 0) {
        SelectPage(kCharacterPage);
        return;
    }
    SelectPage(page_);
    FillPage();
}

void TxtAtPnlAide::FillPage() {
    if (page_ < 0)
        page_ = kCharacterPage;
    plat::WindowId w = PageWindow();
    if (!w)
        return;
    TxtAtPnl* panel = Panel();
    auto* units = ObjectCast<UnitHandler>(GetTarget());
    // Setting a control's text or state sends the same notifications as a user's edit. PageEvent
    // drops them while this flag is up; otherwise filling the page would apply its half-filled
    // values to the document.
    filling_ = true;
    // Lowers the flag on every way out, including the early return below and an exception; a flag
    // left up would make the page ignore the user.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{filling_};
    switch (page_) {
        case kColumnsPage: {
            TextFormatter* c = blockpages::AsContainer(InspectedElement(PageValue(panel, "Selection")));
            // Without a container the order last used is kept and the page is drawn with it.
            if (c)
                columnOrder_ = blockpages::OrderButtonOf(c);
            blockpages::FillColumns(w, c, units, columnOrder_);
            break;
        }
        case kCopyfitPage: {
            TextFormatter* c = blockpages::AsContainer(InspectedElement(PageValue(panel, "Selection")));
            if (c && copyfitEdited_)
                PutTagBool(c, tag::kCopyfitPending, true);
            blockpages::FillCopyfit(w, c);
            break;
        }
        default:
            if (!shown_)
                return;
            if (page_ == kParagraphPage)
                FillParagraph(w);
            else if (page_ == kSpacingPage)
                FillSpacing(w);
            else if (page_ == kJapanesePage)
                FillJapanese(w);
            else
                FillCharacter(w);
            break;
    }
    // Reached only after a page has really been filled, so a new aide does not reopen on a page
    // that could not be shown.
    tpd::TheState().lastPage = page_;
}

// True only if a container is selected too. On the same pages without one it is false, and
// ApplyChanges goes on to the text path.
bool TxtAtPnlAide::IsBlockPage() {
    if (page_ != kColumnsPage && page_ != kCopyfitPage)
        return false;
    return blockpages::AsContainer(InspectedElement(PageValue(Panel(), "Selection"))) != nullptr;
}

void TxtAtPnlAide::CollectAttributes(VDict* target) {
    plat::WindowId w = PageWindow();
    if (w && target) {
        if (page_ == kParagraphPage)
            CollectParagraph(w, target);
        else if (page_ == kSpacingPage)
            CollectSpacing(w, target);
        else if (page_ == kJapanesePage)
            CollectJapanese(w, target);
        else if (page_ == kCharacterPage)
            CollectCharacter(w, target);
    }
    if (target) {
        // The collected set becomes the shown one, so a later refill starts from what the user
        // entered and not from the older attributes.
        target->Retain();
        Object* held = std::exchange(shown_, target);
        if (held)
            held->Release();
    }
}

// Counterpart of CollectAttributes for the block pages: it stores the controls in the command's
// copy, never in the selected container.
void TxtAtPnlAide::CollectBlockAttributes(TextFormatter* copy) {
    plat::WindowId w = PageWindow();
    if (!w || !copy)
        return;
    auto* units = ObjectCast<UnitHandler>(GetTarget());
    if (page_ == kColumnsPage)
        blockpages::StoreColumns(w, copy, units, columnOrder_);
    else if (page_ == kCopyfitPage) {
        blockpages::StoreCopyfit(w, copy, false);
        // Set after the controls are stored; ApplyBlockAttributes reads this tag to decide whether
        // a linked chain has to be fitted.
        if (copyfitEdited_)
            PutTagBool(copy, tag::kCopyfitPending, true);
    }
}

void TxtAtPnlAide::FillStylePopup(MList* list, Object* style, bool overridden) {
    // The popup is on the Character page, so there is nothing to fill while another page is
    // current. PageEvent fills it when that page's window is created.
    plat::WindowId w = page_ == kCharacterPage ? PageWindow() : 0;
    if (!list || !w)
        return;
    const std::vector<PropLst*> styles = tpd::TextStyles(list);
    if (styles.empty())
        return;
    plat::sendDlgItem(w, textpanel::kStylePopup, plat::Ev::Control, plat::CB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < styles.size(); ++i) {
        TagValue name;
        styles[i]->GetTag(tag::kStyleName, &name);
        // The item data is the style's position among the text styles, the index that
        // ApplyStyleByIndex expects. It stays with the item even if the combo sorts its strings.
        tpd::ComboAdd(w, textpanel::kStylePopup, tpd::NameOf(name.AsObject()), intptr_t(i));
    }
    // The reset above removed the selection as well, so the current style is marked anew.
    ShowStyle(style, overridden);
}

// Selects the style's name in the popup, with a leading + if the text departs from the style: an
// overridden Body reads +Body. With no style, or one that is not in the list, nothing is selected.
void TxtAtPnlAide::ShowStyle(Object* style, bool overridden) {
    plat::WindowId w = page_ == kCharacterPage ? PageWindow() : 0;
    if (!w)
        return;
    const intptr_t count = tpd::ComboCount(w, textpanel::kStylePopup);
    // The item shown loses its "+" first.
    const int32_t current = GetDlgComboSel(w, textpanel::kStylePopup);
    auto itemText = [&](int32_t i) {
        const intptr_t n = plat::sendDlgItem(w, textpanel::kStylePopup, plat::Ev::Control, plat::CB_GETLBTEXTLEN, uintptr_t(i), 0);
        // One character more than the reported length, for the terminator the combo writes. An
        // error is reported as a negative length and ends up as an empty string.
        std::string text(size_t(std::max<intptr_t>(n, 0)) + 1, '\0');
        plat::sendDlgItem(w, textpanel::kStylePopup, plat::Ev::Control, plat::CB_GETLBTEXT, uintptr_t(i),
                          reinterpret_cast<intptr_t>(text.data()));
        text.resize(std::strlen(text.c_str()));
        return text;
    };
    // A combo has no message to change an item's text, so the item is deleted and inserted again
    // at the same index. Its data is lost with the deletion and is therefore read beforehand and
    // set again.
    auto setItem = [&](int32_t i, const std::string& text) {
        const intptr_t data = plat::sendDlgItem(w, textpanel::kStylePopup, plat::Ev::Control, plat::CB_GETITEMDATA, uintptr_t(i), 0);
        plat::sendDlgItem(w, textpanel::kStylePopup, plat::Ev::Control, plat::CB_DELETESTRING, uintptr_t(i), 0);
        plat::sendDlgItem(w, textpanel::kStylePopup, plat::Ev::Control, plat::CB_INSERTSTRING, uintptr_t(i),
                          reinterpret_cast<intptr_t>(text.c_str()));
        plat::sendDlgItem(w, textpanel::kStylePopup, plat::Ev::Control, plat::CB_SETITEMDATA, uintptr_t(i), data);
    };
    if (current >= 0 && current < count) {
        std::string text = itemText(current);
        if (!text.empty() && text[0] == '+')
            setItem(current, text.substr(1));
    }
    if (!style) {
        SetDlgComboSel(w, textpanel::kStylePopup, -1);
        return;
    }
    TagValue name;
    style->GetTag(tag::kStyleName, &name);
    const std::string plain = tpd::NameOf(name.AsObject());
    for (int32_t i = 0; i < count; ++i) {
        std::string text = itemText(i);
        if (!text.empty() && text[0] == '+')
            text.erase(0, 1);
        if (text != plain)
            continue;
        setItem(i, overridden ? "+" + plain : plain);
        // Must follow setItem, because deleting the selected item clears the selection.
        SetDlgComboSel(w, textpanel::kStylePopup, i);
        return;
    }
    SetDlgComboSel(w, textpanel::kStylePopup, -1);
}

// ---- Frame

intptr_t TxtAtPnlAide::FrameEvent(plat::Event& e) {
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog:
                SetWindowObject(e.window, this);
                SetDialogWindow(e.window);
                return 0;
            case plat::Ev::Destroy:
                if (GetDialogWindow() == e.window)
                    SetDialogWindow(0);
                return 0;
            case plat::Ev::ShowWindow:
                if (TxtAtPnl* panel = Panel()) {
                    OPtr<TxtAtPnl> hold(panel);
                    // Showing the panel subscribes it to the document again; hiding runs the base
                    // class version directly, not an override.
                    if (e.wparam)
                        panel->AttachDocument();
                    else
                        panel->DocPanel::Hide();
                }
                return 0;
            case plat::Ev::Command: {
                const uint32_t id = e.code;
                if (tpd::IsPage(int32_t(id))) {
                    SelectPage(int16_t(id));
                    FillPage();
                    return 1;
                }
                // Id 1 is the dialog's default command, sent by Enter. The panel is held through
                // the commit, and the input focus then goes back to the document's frame.
                if (id == 1) {
                    if (TxtAtPnl* panel = Panel()) {
                        OPtr<TxtAtPnl> hold(panel);
                        panel->CommitPage();
                    }
                    ActivateFrameWindow();
                    return 1;
                }
                return 0;
            }
            case plat::Ev::User:
                // Help shows the current page's topic (the panel's own
                // without one); the group's menu and warning as every tab.
                if (e.code == kMsgPanelHelpRequest) {
                    ShowHelpTopic(TextPageHelpTopic(page_));
                    return 1;
                }
                if (e.code == kMsgSheetGroupMenu) {
                    TrackSheetGroupMenu(GetSheet(), e.window, 0, plat::cursorPos());
                    return 1;
                }
                if (e.code == kMsgSheetWarning) {
                    ShowSheetWarning(GetSheet());
                    return 1;
                }
                return 0;
            default:
                return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

intptr_t TxtAtPnlAide::PageEvent(int16_t pageId, plat::Event& e) {
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog:
                SetWindowObject(e.window, this);
                // The editions' own buttons show only there.
                if (pageId == kSpacingPage)
                    plat::show(plat::dlgItem(e.window, textpanel::kLineBreakButton),
                               IsJapaneseEdition() ? plat::SW_SHOW : plat::SW_HIDE);
                if (pageId == kParagraphPage)
                    plat::show(plat::dlgItem(e.window, textpanel::kHangingDialogButton),
                               IsDoubleByteMode() ? plat::SW_SHOW : plat::SW_HIDE);
                // The vertical text controls of the double-byte editions.
                for (uint32_t id : pageId == kCharacterPage   ? std::vector<uint32_t>{textpanel::kGroupMode, textpanel::kGroupModeLabel}
                                   : pageId == kParagraphPage ? std::vector<uint32_t>{textpanel::kVerticalRunToggle}
                                   : pageId == kSpacingPage
                                       ? std::vector<uint32_t>{textpanel::kVerticalScale, textpanel::kVerticalScaleLabel,
                                                               textpanel::kCharSpaceMin, textpanel::kCharSpaceOpt,
                                                               textpanel::kCharSpaceMax, textpanel::kCharSpaceLabel}
                                       : std::vector<uint32_t>{})
                    plat::show(plat::dlgItem(e.window, id), IsDoubleByteMode() ? plat::SW_SHOW : plat::SW_HIDE);
                if (pageId == kCharacterPage) {
                    tpd::FillCodedCombo(e.window, textpanel::kStyle, textpanel::kStyleList, {0, 1, 2, 3});
                    if (tpd::ComboCount(e.window, textpanel::kSize) == 0)
                        for (int32_t i = 1;; ++i) {
                            const std::string s = LoadLanguageListString(FontSizeListId(), i);
                            if (s.empty())
                                break;
                            tpd::ComboAdd(e.window, textpanel::kSize, s, i);
                        }
                    tpd::CommitOnReturn(e.window, textpanel::kSize);
                    tpd::CommitOnReturn(e.window, textpanel::kFamily);
                }
                // Covers a page whose window is created after it was selected: FillPage found no
                // window then, so the values go in now. The combos above are filled first, as the
                // values are chosen from their items.
                if (pageId == page_) {
                    FillPage();
                    if (pageId == kCharacterPage)
                        if (TxtAtPnl* panel = Panel()) {
                            bool overridden = false;
                            MList* list = tpd::DocStyles(DocManFromManager(panel));
                            Object* style = FindTextStyle(list, shown_, &overridden);
                            FillStylePopup(list, style, overridden);
                        }
                }
                // Enable reaches only windows that exist when it is called, so a page created
                // later with no document has to be disabled here.
                if (!DocManFromManager(Panel()))
                    EnableWindowTree(e.window, false);
                return 0;
            case plat::Ev::Command: {
                const uint32_t id = e.code, note = plat::hiWord(e.wparam);
                // Tested before the filling flag, so a commit always goes through; CommitOnReturn
                // relies on this branch as well.
                if (id == 1) {
                    if (TxtAtPnl* panel = Panel()) {
                        OPtr<TxtAtPnl> hold(panel);
                        panel->CommitPage();
                    }
                    ActivateFrameWindow();
                    return 1;
                }
                if (filling_)
                    return 0;
                if (pageId == kCharacterPage)
                    return CharacterCommand(e.window, id, note);
                if (pageId == kParagraphPage)
                    return ParagraphCommand(e.window, id, note);
                // The Spacing and Japanese pages share one handler. What remains after this test
                // is the Columns and Copyfit pages.
                if (pageId == kSpacingPage || pageId == kJapanesePage)
                    return SpacingCommand(e.window, id, note);
                return BlockCommand(e.window, id, note);
            }
            case plat::Ev::User:
                if (e.code == kPageHelpMessage) {
                    ShowHelpTopic(TextPageHelpTopic(pageId));
                    return 1;
                }
                return 0;
            default:
                return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

// Most controls of the block pages apply at once when clicked or chosen, with no Enter needed. A
// result of 1 means the event was handled.
intptr_t TxtAtPnlAide::BlockCommand(plat::WindowId w, uint32_t id, uint32_t note) {
    TxtAtPnl* panel = Panel();
    if (!panel)
        return 0;
    OPtr<TxtAtPnl> hold(panel);
    if (id == textpanel::kColumnsFirst || id == textpanel::kRowsFirst) {
        if (note != plat::BN_CLICKED)
            return 0;
        // The order is remembered in the aide because StoreColumns is given this value when
        // ApplyChanges collects the page.
        columnOrder_ = int32_t(id);
        PaintButtons(w, tpd::kOrderButtons, std::size(tpd::kOrderButtons), id);
        panel->ApplyChanges();
        return 1;
    }
    if ((id == textpanel::kColumnRule || id == textpanel::kRowRule) && note == plat::CBN_SELCHANGE) {
        panel->ApplyChanges();
        return 1;
    }
    if ((id == textpanel::kBalance || id == textpanel::kBorder) && note == plat::BN_CLICKED) {
        panel->ApplyChanges();
        return 1;
    }
    if (id == textpanel::kModifyLeading && note == plat::BN_CLICKED) {
        blockpages::EnableLeadingMinimum(w, IsDlgItemChecked(w, textpanel::kModifyLeading));
        panel->ApplyChanges();
        return 1;
    }
    // Typing a size limit only raises the flag, since applying at each keystroke would commit
    // unfinished numbers: on the way to 12 the field reads 1. Enter then commits the page, and
    // CollectBlockAttributes marks the copyfit as pending.
    if ((id == textpanel::kSizeMin || id == textpanel::kSizeMax) && note == plat::EN_CHANGE) {
        copyfitEdited_ = true;
        return 0;
    }
    if (id == textpanel::kFirstLeadingMode && note == plat::CBN_SELCHANGE) {
        plat::setDlgItemText(w, textpanel::kFirstLeading, "");
        panel->ApplyChanges();
        return 1;
    }
    return 0;
}

}  // namespace iw

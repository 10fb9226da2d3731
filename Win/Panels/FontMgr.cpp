/*
 * Keeps the family, style and size shown in the character page, the text toolbar and the menus in
 * step with the current document's text, and carries a choice made on the page back to the
 * document. A notification runs through ShowCurrentFont, which asks the selection's font source or
 * reads the text attributes, towards FontMgrAide::ShowFont, which sets the controls. The other
 * way, ReadFontControls gathers a choice and ApplyFontChoice applies it. One runtime state holds
 * the manager, the single aide and the last menu layout. Sizes are held as Fixed points; kyu
 * appears only in texts and labels.
 */
#include "Win/Panels/FontMgr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

#include "Core/Command/TextAttrBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Render/CIwFont.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/FontNameList.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Panels/FontSizeUnits.h"
#include "Win/Panels/PageAides.h"
#include "Win/Panels/TextAttrPanel.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/CIwPrinter.h"
#include "fonts/DklIterator.h"
#include "fonts/FontChange.h"
#include "fonts/KVXFont.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "text/content/TextTagIds.h"

namespace iw {

IW_REGISTER_CLASS(FontMgr);
IW_REGISTER_CLASS(FontMgrAide);

namespace fontmgr_detail {

// The text toolbar's family and size controls.
constexpr uint16_t kToolbarFamily = 643, kToolbarSize = 644;
// The character page's combo boxes.
constexpr uint32_t kSizeCombo = 100, kStyleCombo = 101, kFamilyCombo = 102;

struct State : RuntimeState {
    // The pointer is emptied before the release, so an aide destroyed by it does not find itself
    // in the state again.
    ~State() override { ReleaseObj(std::exchange(aide, nullptr)); }
    FontMgrAide* aide = nullptr;  // retained
    FontMgr* manager = nullptr;  // the program holds it
    OPtr<KVXFont> lastShown;      // the font reference shown last
    // The list RefreshFontList filled the controls from last. Emptying it makes the next refresh
    // fill them again.
    std::vector<std::string> installedSeen;
    // The font menu as last laid out: its entries and the ids of its items.
    std::vector<FontMenuEntry> menuEntries;
    // Runs parallel to menuEntries by index; 0 stands for an entry that has no item to check. The
    // two can differ in length after the controls are disabled, so loops over them stop at the
    // shorter one.
    std::vector<int32_t> menuIds;
    // What the menu was last laid out for: a show of the same family in the
    // same document only moves the check (laying out walks the text).
    DocMan* menuDocument = nullptr;  // not retained: compared only
    std::string menuFamily;
    bool changeFromFontList = false;
    SelectedFontSource source = nullptr;
};

// Gives a reference and so needs the state to exist; destructors and plain queries go through
// PeekState, which can answer null.
State& S() {
    return Runtime::Get().State<State>();
}
State* PeekState() {
    return Runtime::Get().StateIfPresent<State>();
}

// The casts matter: std::tolower is undefined for negative values, and bytes from 0x80 up are
// negative where char is signed.
bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// Takes over the iterator and releases it, so callers must not use it afterwards. A null iterator
// adds nothing, and the walk ends at the first result that is not OK or gives no value.
void AddFamilies(IDklIterator* it, std::vector<std::string>& names) {
    if (!it)
        return;
    Object* value = nullptr;
    for (int32_t r = it->First(&value); r == kFontResultOk && value; r = it->Next(&value))
        names.push_back(static_cast<CIwFontFamily*>(value)->NameText());
    it->Release();
}

bool IsInstalled(const std::string& family) {
    CIwFontFamily* found = nullptr;
    if (family.empty() || GetFontMgr()->FindFamily(family.c_str(), &found, nullptr) != kFontResultOk || !found)
        return false;
    // FindFamily hands out a reference that has to be given back even though only the existence of
    // the family was asked.
    ReleaseObj(found);
    return true;
}

intptr_t Send(plat::WindowId w, uint32_t code, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return plat::send(w, plat::Ev::Control, code, wparam, lparam);
}

std::string ItemText(plat::WindowId combo, intptr_t index) {
    // The length excludes the terminating zero, hence the extra byte below. An index out of range
    // gives CB_ERR, which is -1, and so ends as an empty text like an empty entry does.
    const intptr_t len = Send(combo, plat::CB_GETLBTEXTLEN, uintptr_t(index));
    if (len <= 0)
        return {};
    std::string text(size_t(len) + 1, '\0');
    Send(combo, plat::CB_GETLBTEXT, uintptr_t(index), reinterpret_cast<intptr_t>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

plat::WindowId EditOf(plat::WindowId combo) {
    // A combo of the drop-down list kind has no edit child; callers then get 0 and write to the
    // combo itself or skip the text.
    for (plat::WindowId c : plat::children(combo))
        if (plat::className(c) == "Edit")
            return c;
    return 0;
}

// The selected entry's text, or the typed text when none is selected.
std::string ComboText(plat::WindowId combo) {
    // CB_GETCURSEL gives -1 when no entry is selected, which is the case for a size typed by hand;
    // the text is then read from the edit.
    const intptr_t sel = Send(combo, plat::CB_GETCURSEL);
    if (sel >= 0)
        return ItemText(combo, sel);
    const plat::WindowId edit = EditOf(combo);
    return plat::text(edit ? edit : combo);
}

// Selects the entry of exactly that text; without one the selection is
// cleared and, in a combo with an edit, the text typed there.
void SelectExact(plat::WindowId combo, const std::string& text, bool typeWhenMissing) {
    if (!combo)
        return;
    // Start index -1 makes the search cover the whole list. An empty text is not searched for but
    // goes straight to -1, which CB_SETCURSEL takes as the order to clear the selection.
    const intptr_t found = text.empty() ? -1
                                        : Send(combo, plat::CB_FINDSTRINGEXACT, uintptr_t(intptr_t(-1)),
                                               reinterpret_cast<intptr_t>(text.c_str()));
    Send(combo, plat::CB_SETCURSEL, uintptr_t(intptr_t(found)));
    // The text has to be set after CB_SETCURSEL, because clearing the selection also clears the
    // edit.
    if (found < 0 && typeWhenMissing)
        if (const plat::WindowId edit = EditOf(combo))
            plat::setText(edit, text);
}

void Fill(plat::WindowId combo, const std::vector<std::string>& items) {
    if (!combo)
        return;
    // This drops the edit's text along with the entries, so a caller that still needs the typed
    // text reads it first and selects again afterwards.
    Send(combo, plat::CB_RESETCONTENT);
    for (const std::string& item : items)
        Send(combo, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(item.c_str()));
}

plat::WindowId SheetCombo(plat::WindowId sheet, uint32_t id) {
    return sheet ? plat::dlgItem(sheet, id) : 0;
}

// The last component of an item's path ("\\Text\\Size\\12" gives "12").
std::string ItemLabel(int32_t id) {
    const std::string path = MenuItemPath(id);
    const size_t at = path.rfind('\\');
    return at == std::string::npos ? path : path.substr(at + 1);
}

// With a manager the document is the one in its own "DocMan" value, which can be null; without one
// it is the program's current document.
DocMan* DocumentOf(FontMgr* manager) {
    if (!manager)
        return GetCurrentDocMan();
    return ObjectCast<DocMan>(manager->GetValue(MNameIntern("DocMan")));
}

VDict* AttributesOf(DocMan* document, const char* key) {
    return document ? ObjectCast<VDict>(document->GetValue(key)) : nullptr;
}

void ShowInAide(const std::string& family, int32_t style, Fixed size) {
    GetFontMgrAide()->ShowFont(family, style, size);
}

// A text of the language module, empty when the module lacks it.
std::string ListText(int32_t list, int32_t item) {
    // A missing text is no error for the callers here: LayoutFontMenu leaves out the closing entry
    // and EnableFontControls builds no menu line.
    try {
        return LoadListString(list, item);
    } catch (const ExceptionRec&) {
        return {};
    }
}

bool HasFontComponents(VDict* attributes) {
    // One of the three parts is enough: such attributes name family, style or size singly and
    // cannot be judged by a font reference alone.
    return attributes && (HasTag(attributes, tag::kFontFamilyPart) || HasTag(attributes, tag::kFontStylePart) ||
                          HasTag(attributes, tag::kFontSizePart));
}

}  // namespace fontmgr_detail

namespace fmd = fontmgr_detail;

// ---- Font lists and the menu's layout

int16_t FallbackFontStyle(int16_t style, uint32_t mask) {
    // Each row lists the styles to try for the style asked, nearest first. With faces 0 and 1
    // (mask 3), style 2 tries 2, then 0, and gives 0; style 3 tries 3, 2, 1 and gives 1.
    static constexpr int16_t kOrder[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};
    // Styles outside 0..3, such as the -1 for no common style, pass through unchanged and must not
    // reach the table or the shift.
    if (style < 0 || style > 3)
        return style;
    for (int16_t candidate : kOrder[style])
        if (mask & (1u << candidate))
            return candidate;
    // An empty mask, as for a family that is not installed, leaves the style as asked.
    return style;
}

// Bit i is set when the family has a face for style i, so faces 0 and 1 give 3. The result 0
// covers an empty name and an unknown family; ShowFont and FallbackFontStyle read it as "no
// restriction", not as "no style allowed".
uint32_t FontFamilyStyleMask(const std::string& family) {
    CIwFontFamily* found = nullptr;
    if (family.empty() || GetFontMgr()->FindFamily(family.c_str(), &found, nullptr) != kFontResultOk || !found)
        return 0;
    // A style whose query fails counts as absent; the remaining ones are still asked.
    uint32_t mask = 0;
    for (int16_t i = 0; i < 4; ++i) {
        bool has = false;
        if (found->HasStyle(i, &has) == kFontResultOk && has)
            mask |= 1u << i;
    }
    ReleaseObj(found);
    return mask;
}

std::vector<std::string> InstalledAndPrinterFamilies() {
    std::vector<std::string> names;
    IDklIterator* it = nullptr;
    if (GetFontMgr()->EnumFamilies(&it) == kFontResultOk)
        fmd::AddFamilies(it, names);
    // The printer's own families print, though they do not show.
    Object* printer = nullptr;
    if (GetDocumentPrinter(nullptr, &printer) == kFontResultOk && printer) {
        // AddFamilies has released the first iterator, so the old pointer must not survive into
        // the second enumeration.
        it = nullptr;
        if (static_cast<CIwPrinter*>(printer)->EnumPrinterFonts(&it, 0) == kFontResultOk)
            fmd::AddFamilies(it, names);
        ReleaseObj(printer);
    }
    std::sort(names.begin(), names.end(), fmd::LessNoCase);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Families come in the order in which the block's fonts are listed, each once and without empty
// names. No document or no block gives an empty list.
std::vector<std::string> DocumentFontFamilies(DocMan* document) {
    std::vector<std::string> families;
    Block* block = document ? document->AccessBlock() : nullptr;
    if (!block)
        return families;
    OPtr<List> fonts(block->CollectFonts(true));
    for (int32_t i = 0; fonts && i < fonts->Count(); ++i)
        if (auto* font = ObjectCast<KVXFont>(fonts->At(i))) {
            std::string family = font->GetFamilyText();
            if (!family.empty() && std::find(families.begin(), families.end(), family) == families.end())
                families.push_back(std::move(family));
        }
    return families;
}

// The limit counts families, not lines. With limit 3, one used family A and A, B, C, D installed,
// the result is A, a separator, B and C, then a separator and the entry for other fonts. When the
// used families alone reach the limit, neither the first separator nor an installed family is
// added.
std::vector<FontMenuEntry> LayoutFontMenu(const std::vector<std::string>& used,
                                          const std::vector<std::string>& installed, int32_t limit) {
    std::vector<FontMenuEntry> entries;
    int32_t families = 0;
    for (const std::string& family : used) {
        if (families >= limit)
            break;
        // A family the document uses but the system lacks stays in the menu, disabled, so that it
        // can still be seen.
        entries.push_back({family, std::find(installed.begin(), installed.end(), family) != installed.end(), false});
        ++families;
    }
    if (families < limit) {
        if (families > 0)
            entries.push_back({std::string(), true, true});
        for (const std::string& family : installed) {
            if (families >= limit)
                break;
            if (std::find(used.begin(), used.end(), family) != used.end())
                continue;
            entries.push_back({family, true, false});
            ++families;
        }
    }
    const std::string other = fmd::ListText(kFontMenuStrings, kOtherFontsItem);
    if (!other.empty()) {
        entries.push_back({std::string(), true, true});
        entries.push_back({other, true, false});
    }
    return entries;
}

// Returns false and leaves both outputs untouched when the text has no digit at all, which tells
// "nothing typed" from a size of 0. A result of 12.5 becomes 12.5 * 65536 = 819200; 40000 is cut
// to 32000 points and sets clamped.
bool ParseTypeSize(const std::string& text, Fixed* size, bool* clamped) {
    if (std::none_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return false;
    const double points = EvalSumExpression(text);
    const double kept = std::clamp(points, 0.0, double(kMaxTypeSizePoints));
    *clamped = kept != points;
    *size = Fixed(std::lround(kept * 65536.0));
    return true;
}

// ---- The manager

FontMgr* NewFontMgr() {
    FontMgr* manager = NewObject<FontMgr>();
    if (!manager)
        throw ExceptionRec(err::kMemory);
    manager->Init(kFontMgrClass);
    fmd::State& s = fmd::S();
    // Stored only after Init has succeeded. An aide can exist before the manager, since asking for
    // the size unit makes one, so it is told here; an aide made later picks the manager up in
    // GetFontMgrAide.
    s.manager = manager;
    if (s.aide)
        s.aide->SetManager(manager);
    // The function looks the aide up at each call, so it may stay registered after this manager is
    // gone.
    SetFontControlsShower(&fmd::ShowInAide);
    return manager;
}

FontMgr* CurrentFontMgr() { return fmd::S().manager; }

FontMgr::~FontMgr() {
    if (fmd::State* s = fmd::PeekState()) {
        // The comparison keeps the destruction of an older manager from clearing a newer one.
        if (s->manager == this)
            s->manager = nullptr;
        // The single aide outlives the manager: it only forgets it.
        if (s->aide && s->aide->GetManager() == this)
            s->aide->SetManager(nullptr);
    }
    if (PeekAide())
        SetAide(nullptr);
}

// Every manager gets the one shared aide instead of an aide of its own.
Object* FontMgr::CreateAide() { return GetFontMgrAide(); }

// Emptying menuEntries is the request for a new menu layout; it precedes the calls below because
// ShowFont tests it. The lists are refreshed before the font is shown, so that the family can be
// found in them, and the show is forced since another document may have the same font reference.
void FontMgr::AttachDocument() {
    DocPanel::AttachDocument();
    Subscribe(MNameIntern("DocMan"), 1, true);
    Subscribe(MNameIntern("TextAttrsCur"), 1, false);
    // A document made current: its font lists and its text's font (the
    // menu laid out again for it).
    fmd::S().menuEntries.clear();
    FontMgrAide* aide = GetFontMgrAide();
    DocMan* document = fmd::DocumentOf(this);
    if (document) {
        aide->RefreshFontList(false);
        ShowCurrentFont(document, true);
    }
}

// A null or foreign "DocMan" value disables the controls. A change of the typing attributes is
// shown unforced, so repeated notifications with an equal font end early in ShowTextAttributes.
void FontMgr::Notify(Object* key, Object* value) {
    DocPanel::Notify(key, value);
    if (key == MNameIntern("DocMan")) {
        GetFontMgrAide()->EnableFontControls(ObjectCast<DocMan>(value) != nullptr);
        return;
    }
    if (key == MNameIntern("TextAttrsCur"))
        if (DocMan* document = fmd::DocumentOf(this))
            ShowCurrentFont(document, false);
}

// ---- Showing

void SetSelectedFontSource(SelectedFontSource source) { fmd::S().source = source; }

// Attributes come in three kinds: nothing of a font, which falls back to the document's defaults
// and clears the controls if those have none either; a font reference alone; and single components
// with or without a reference, which are passed on with the font.
void ShowTextAttributes(VDict* attributes, bool force) {
    fmd::State& s = fmd::S();
    auto* font = ObjectCast<KVXFont>(GetTagObject(attributes, tag::kFont));
    if (!font && !fmd::HasFontComponents(attributes)) {
        // Nothing of a font: the document's default text attributes say.
        VDict* defaults = fmd::AttributesOf(GetCurrentDocMan(), "TextAttrsDflts");
        font = ObjectCast<KVXFont>(GetTagObject(defaults, tag::kFont));
        if (!font) {
            s.lastShown.reset();
            GetFontMgrAide()->ShowFont(std::string(), -1, 0);
            return;
        }
    }
    if (!fmd::HasFontComponents(attributes)) {
        // An equal reference is skipped only when not forced. Whoever shows something else in the
        // controls has to reset lastShown, or this test would leave that on display.
        if (!force && s.lastShown && CompareObjects(font, s.lastShown.get()) == 0)
            return;
        s.lastShown = font;
        ShowFontInFontList(font, nullptr);
        return;
    }
    // With components on display, lastShown no longer describes the controls; without the reset, a
    // return to the earlier font would be taken for no change.
    s.lastShown.reset();
    ShowFontInFontList(font, attributes);
}

void ShowCurrentFont(DocMan* document, bool force) {
    fmd::State& s = fmd::S();
    std::string family;
    int32_t style = -1;
    Fixed size = 0;
    // The source has the first say; the typing attributes serve only when there is none, no
    // document, or it answers false.
    if (s.source && document && s.source(document, &family, &style, &size)) {
        // What the selection shows is not the typing font: the next typing
        // font is shown again whatever it is.
        s.lastShown.reset();
        GetFontMgrAide()->ShowFont(family, style, size);
        return;
    }
    ShowTextAttributes(fmd::AttributesOf(document, "TextAttrsCur"), force);
}

// ---- The aide

FontMgrAide* GetFontMgrAide() {
    fmd::State& s = fmd::S();
    if (!s.aide) {
        FontMgrAide* aide = new FontMgrAide();
        try {
            if (s.manager)
                aide->SetManager(s.manager);
            // The aide goes into the state only after this call succeeds. A failure therefore
            // deletes an aide that nothing else refers to, and the next request starts afresh.
            aide->InitAide(kFontMgrAideClass);
        } catch (...) {
            delete aide;
            throw;
        }
        RetainObj(aide);
        s.aide = aide;
    }
    return s.aide;
}

FontMgrAide* PeekFontMgrAide() {
    fmd::State* s = fmd::PeekState();
    return s ? s->aide : nullptr;
}

FontMgrAide::~FontMgrAide() {
    // The pointer is cleared for this very aide alone: one deleted after a failed InitAide was not
    // stored and must leave the state as it is.
    if (fmd::State* s = fmd::PeekState(); s && s->aide == this)
        s->aide = nullptr;
}

VeltoAide* FontMgrAide::InitAide(int32_t classId) {
    DialogAide::InitAide(classId);
    sizeUnits_ = NewUnitHandler();
    if (!sizeUnits_)
        throw ExceptionRec(err::kMemory);
    // Points are the starting unit, so InKyu answers false until SetSizeUnits switches the
    // handler.
    sizeUnits_->SetUnits(kUnitPoints);
    return this;
}

// ---- The size unit

UnitHandler* GetFontSizeUnitHandler() { return GetFontMgrAide()->SizeUnits(); }

namespace fontmgr_detail {

// Command ids of the four additional kyu sizes. They must stay consecutive, as SizeItemLabel tests
// the range between the first and the last and computes with the distance.
constexpr int32_t kSizeMenuExtra[4] = {590, 591, 592, 593};

// The Size menu of the current menu bar (found by the path of its first
// standard size), 0 without one.
plat::MenuId SizeSubmenu() {
    IWMenu* bar = GetCurrentMenuBar();
    if (!bar)
        return 0;
    const std::string item = MenuItemPath(kFirstSizeItem);
    // For a path such as "\\Text\\Size\\12" the part before the last backslash names the submenu.
    // A backslash at position 0 would leave an empty path, so that case gives no menu.
    const size_t last = item.rfind('\\');
    if (last == std::string::npos || last == 0)
        return 0;
    const plat::MenuId submenu = FindSubMenuByPath(bar->GetHMENU(), item.substr(0, last), 0);
    // The bar itself counts as not found; otherwise the callers would insert and delete size items
    // in the menu bar.
    return submenu == bar->GetHMENU() ? 0 : submenu;
}

bool InKyu() {
    // Peeks instead of calling GetFontMgrAide, so the question does not create the aide. Without
    // one the answer is points.
    const State* s = PeekState();
    return s && s->aide && s->aide->SizeUnits() && s->aide->SizeUnits()->GetUnits() == kUnitKyu;
}

// The label of a standard size item in the unit shown.
std::string SizeItemLabel(int32_t id) {
    if (!InKyu())
        return id >= kFirstSizeItem && id <= kLastSizeItem ? ItemLabel(id) : std::string();
    // The extra ids follow directly after the standard ones: 590 gets the index after the last
    // standard size. List items count from 1, hence index + 1, and an id in neither range gives an
    // empty label.
    const int32_t index = id >= kFirstSizeItem && id <= kLastSizeItem ? id - kFirstSizeItem
                          : id >= kSizeMenuExtra[0] && id <= kSizeMenuExtra[3]
                              ? kLastSizeItem - kFirstSizeItem + 1 + (id - kSizeMenuExtra[0])
                              : -1;
    return index < 0 ? std::string() : LoadListString(kKyuSizeMenuLabels, index + 1);
}

// A size control's list refilled from the unit's list, its text converted
// from the old unit to the new one.
void ConvertSizeControl(plat::WindowId combo, int16_t from) {
    if (!combo)
        return;
    // Read first, because Fill empties the control.
    const std::string typed = ComboText(combo);
    Fixed points = 0;
    bool known = false;
    if (!typed.empty()) {
        if (from == kUnitKyu) {
            std::string text = typed;
            // The shared handler already stands at the new unit, so an old kyu text needs a
            // handler of its own to be understood.
            OPtr<UnitHandler> kyu(NewUnitHandler());
            kyu->SetUnits(kUnitKyu);
            int32_t overflow = 0;
            known = ParseInUnits(text, &points, kyu.get(), &overflow) != 0 || points != 0;
        } else {
            bool clamped = false;
            known = ParseTypeSize(typed, &points, &clamped);
        }
    }
    std::vector<std::string> items;
    for (int32_t i = 1; i <= 64; ++i) {
        std::string item = LoadListString(FontSizeListId(), i);
        if (item.empty())
            break;
        items.push_back(std::move(item));
    }
    Fill(combo, items);
    // The conversion goes through points, and FormatFontSize writes them in the new unit. A text
    // that held no readable size leaves the control empty.
    SelectExact(combo, known ? FormatFontSize(points) : std::string(), true);
}

}  // namespace fontmgr_detail

void SetSizeUnits(bool points) {
    if (GetEditionCode() == 0 && !IsCJKEdition())
        return;
    UnitHandler* handler = GetFontSizeUnitHandler();
    const int16_t unit = points ? kUnitPoints : kUnitKyu;
    // Leaving here when the unit is already set keeps the boxes from being converted a second
    // time.
    if (!handler || handler->GetUnits() == unit)
        return;
    const int16_t from = handler->GetUnits();
    // The switch has to come before the conversions: FontSizeListId, FormatFontSize and
    // SizeItemLabel all ask the handler for its unit. The old unit is kept in from, for reading
    // the texts still on display.
    handler->SetUnits(unit);
    // The size boxes: the character page's and the toolbar's.
    if (const plat::WindowId sheet = GetFontMgrAide()->ControlsWindow())
        fmd::ConvertSizeControl(plat::dlgItem(sheet, fmd::kSizeCombo), from);
    for (plat::WindowId c : CToolBar::CtrlsWithId(fmd::kToolbarSize))
        fmd::ConvertSizeControl(c, from);
    // The Size menu: the standard sizes relabelled, four more in kyu.
    const plat::MenuId menu = fmd::SizeSubmenu();
    if (!menu)
        return;
    for (int32_t id = kFirstSizeItem; id <= kLastSizeItem; ++id) {
        const std::string label = fmd::SizeItemLabel(id);
        if (!label.empty())
            plat::modifyMenu(menu, uint32_t(id), plat::MF_BYCOMMAND | plat::MF_STRING, uintptr_t(id), label);
    }
    // Deleted for both units, so the extra items cannot appear twice; in points this is all that
    // happens to them.
    for (int32_t id : fmd::kSizeMenuExtra)
        plat::deleteMenu(menu, uint32_t(id), plat::MF_BYCOMMAND);
    if (unit == kUnitKyu) {
        // The extras go right behind the last standard size, found by its id. If that is at
        // position 9, they take 10 to 13; if it is missing, none is inserted.
        int32_t at = -1;
        for (int32_t i = 0, n = plat::menuItemCount(menu); i < n; ++i)
            if (plat::menuItemId(menu, i) == uint32_t(kLastSizeItem))
                at = i;
        for (int32_t k = 0; k < 4 && at >= 0; ++k)
            plat::insertMenu(menu, uint32_t(at + 1 + k), plat::MF_BYPOSITION | plat::MF_STRING,
                             uintptr_t(fmd::kSizeMenuExtra[k]), fmd::SizeItemLabel(fmd::kSizeMenuExtra[k]));
    }
    // The stored size is in points and does not change; showing the same font again only renews
    // the check marks and texts.
    if (FontMgrAide* aide = PeekFontMgrAide())
        aide->ShowFont(aide->GetShownFamilyName(), aide->GetShownStyle(), aide->GetShownSize());
}

int32_t FontSizeListId() { return fmd::InKyu() ? kKyuSizeList : kPointSizeList; }

std::string FormatFontSize(Fixed points) {
    return fmd::InKyu() ? FormatInUnits(points, kUnitKyu) : FixedToText(points);
}

bool ParseFontSize(const std::string& text, Fixed* points) {
    if (!fmd::InKyu()) {
        bool clamped = false;
        return ParseTypeSize(text, points, &clamped);
    }
    // A text without digits is no size, and points is left untouched. This parallels the test in
    // ParseTypeSize.
    if (text.find_first_of("0123456789") == std::string::npos)
        return false;
    std::string typed = text;
    int32_t overflow = 0;
    // A positive overflow means the value was too large and gives the maximum; any other result is
    // kept within 0 and the maximum. 32000 * 65536 = 2097152000 still fits a signed 32-bit number.
    ParseInUnits(typed, points, GetFontSizeUnitHandler(), &overflow);
    *points = std::clamp<Fixed>(overflow > 0 ? kMaxTypeSizePoints * kFixedOne : *points, 0,
                                kMaxTypeSizePoints * kFixedOne);
    return true;
}

int16_t FontSizeUnit() {
    UnitHandler* handler = GetFontSizeUnitHandler();
    return handler ? handler->GetUnits() : kUnitPoints;
}

plat::WindowId FontMgrAide::ControlsWindow() const {
    // The family combo is what identifies a usable window: first the aide's own dialog, then the
    // text attributes panel if it is on its character page. With neither the result is 0, and the
    // show methods then set just the toolbar and the menus.
    const plat::WindowId own = GetDialogWindow();
    if (own && plat::isWindow(own) && plat::dlgItem(own, fmd::kFamilyCombo))
        return own;
    if (TxtAtPnlAide* text = CurrentTextAttrAide())
        if (text->CurrentPage() == kCharacterPage) {
            const plat::WindowId page = text->PageWindow();
            if (page && plat::isWindow(page) && plat::dlgItem(page, fmd::kFamilyCombo))
                return page;
        }
    return 0;
}

// Gives the mask in force after the call: the new one when store is set, else the present one with
// the argument ignored.
uint32_t FontMgrAide::AccessStyleMask(bool store, uint32_t mask) {
    if (store)
        styleMask_ = mask;
    return styleMask_;
}

std::string FontMgrAide::GetShownFamilyName() const {
    // While RefreshFontList replaces a vanished family, the answer is the default font, whatever
    // the controls still hold.
    if (fmd::S().changeFromFontList) {
        MName* name = GetDefaultFontName();
        return name ? std::string(name->GetString()) : std::string();
    }
    if (const plat::WindowId sheet = ControlsWindow()) {
        const plat::WindowId combo = plat::dlgItem(sheet, fmd::kFamilyCombo);
        // An open page takes precedence over family_: with no entry selected the answer is empty
        // even when family_ names a family the list lacks.
        const intptr_t sel = fmd::Send(combo, plat::CB_GETCURSEL);
        return sel >= 0 ? fmd::ItemText(combo, sel) : std::string();
    }
    return family_;
}

// The result is a position in the submenu, separators counted, not a command id; 0xFFFF means not
// found.
int32_t FontMgrAide::GetShownFamilyMenuIndex() const {
    const std::string family = GetShownFamilyName();
    const plat::MenuId menu = FontSubmenu();
    if (family.empty() || !menu)
        return 0xFFFF;
    for (int32_t i = 0, n = plat::menuItemCount(menu); i < n; ++i)
        if (NameOfMenuText(plat::menuString(menu, uint32_t(i), plat::MF_BYPOSITION)) == family)
            return i;
    return 0xFFFF;
}

void FontMgrAide::RebuildFontMenu(DocMan* document) {
    fmd::State& s = fmd::S();
    if (!GetCurrentMenuBar() || !FontSubmenu())
        return;
    std::vector<std::string> used = DocumentFontFamilies(document);
    // The family shown counts among the document's own: it is the one the
    // next typed text takes.
    if (document && !family_.empty() && std::find(used.begin(), used.end(), family_) == used.end())
        used.push_back(family_);
    std::vector<FontMenuEntry> entries =
        LayoutFontMenu(used, InstalledAndPrinterFamilies(), FontMenuLimit(plat::screenSize().cy));
    // Layout and menu are compared entry by entry, since rebuilding replaces all the items; an
    // unchanged list needs its check mark moved and no more.
    const bool same = entries.size() == s.menuEntries.size() && FontSubmenu() &&
                      std::equal(entries.begin(), entries.end(), s.menuEntries.begin(),
                                 [](const FontMenuEntry& a, const FontMenuEntry& b) {
                                     return a.text == b.text && a.enabled == b.enabled && a.separator == b.separator;
                                 });
    if (!same) {
        s.menuIds = RebuildFontMenuEntries(entries);
        // When the number of ids does not match, the entries are dropped: they could not be paired
        // with items by index, and the empty list makes the next ShowFont lay the menu out again.
        s.menuEntries = s.menuIds.size() == entries.size() ? std::move(entries) : std::vector<FontMenuEntry>();
    }
    // Noted even when the menu was left as it was, so that ShowFont can skip the walk through the
    // text next time.
    s.menuDocument = document;
    s.menuFamily = family_;
    CheckFontMenu();
}

void FontMgrAide::CheckFontMenu() {
    const fmd::State& s = fmd::S();
    const plat::MenuId menu = FontSubmenu();
    if (!menu)
        return;
    // After EnableFontControls(false) there is one id but no entry, so the line saying there are
    // no fonts is not touched.
    for (size_t i = 0; i < s.menuIds.size() && i < s.menuEntries.size(); ++i)
        if (s.menuIds[i] != 0)
            plat::checkMenuItem(menu, uint32_t(s.menuIds[i]),
                                plat::MF_BYCOMMAND | (!family_.empty() && s.menuEntries[i].text == family_
                                                          ? plat::MF_CHECKED
                                                          : plat::MF_UNCHECKED));
}

void FontMgrAide::ShowFamily(plat::WindowId sheet) {
    previousFamilyIndex_ = familyIndex_;
    // 0xFFFF stands until the combo really has the family selected; it remains when there is no
    // page or the list lacks the family.
    familyIndex_ = 0xFFFF;
    const plat::WindowId combo = fmd::SheetCombo(sheet, fmd::kFamilyCombo);
    if (combo) {
        fmd::SelectExact(combo, family_, false);
        const intptr_t at = fmd::Send(combo, plat::CB_GETCURSEL);
        if (at >= 0)
            familyIndex_ = uint16_t(at);
    }
    // The toolbar shows the family when it lists it, else nothing.
    for (plat::WindowId c : CToolBar::CtrlsWithId(fmd::kToolbarFamily))
        fmd::SelectExact(c, family_, true);
    // ShowFont returns for an empty family before it gets to the menu, so the old check mark is
    // taken off here.
    if (family_.empty())
        CheckFontMenu();
}

// Sets all four items each time. With style_ at -1 none is checked and the combo's selection is
// cleared, as for text of mixed styles.
void FontMgrAide::ShowStyle(plat::WindowId sheet) {
    IWMenu* bar = GetCurrentMenuBar();
    for (int32_t i = 0; i < 4; ++i)
        if (bar)
            bar->CheckItem(MenuItemPath(kStyleMenuItems[i]), i == style_ ? 1 : 0, kStyleMenuItems[i]);
    if (const plat::WindowId combo = fmd::SheetCombo(sheet, fmd::kStyleCombo))
        fmd::Send(combo, plat::CB_SETCURSEL, uintptr_t(intptr_t(style_ >= 0 && style_ <= 3 ? style_ : -1)));
}

void FontMgrAide::ShowSize(plat::WindowId sheet) {
    IWMenu* bar = GetCurrentMenuBar();
    const std::string text = size_ > 0 ? FormatFontSize(size_) : std::string();
    // Sizes are matched by their text in the unit shown, not by value: an item is checked when its
    // label equals what FormatFontSize gives. A size of 0 or less has an empty text and checks
    // nothing.
    for (int32_t id = kFirstSizeItem; bar && id <= kLastSizeItem; ++id)
        bar->CheckItem(MenuItemPath(id), !text.empty() && fmd::SizeItemLabel(id) == text ? 1 : 0, id);
    if (fmd::InKyu())
        if (const plat::MenuId menu = fmd::SizeSubmenu())
            for (int32_t id : fmd::kSizeMenuExtra)
                plat::checkMenuItem(menu, uint32_t(id),
                                    plat::MF_BYCOMMAND | (!text.empty() && fmd::SizeItemLabel(id) == text
                                                              ? plat::MF_CHECKED
                                                              : plat::MF_UNCHECKED));
    if (const plat::WindowId combo = fmd::SheetCombo(sheet, fmd::kSizeCombo)) {
        fmd::SelectExact(combo, text, true);
        if (text.empty())
            if (const plat::WindowId edit = fmd::EditOf(combo))
                plat::setText(edit, std::string());
    }
    for (plat::WindowId c : CToolBar::CtrlsWithId(fmd::kToolbarSize))
        fmd::SelectExact(c, text, true);
}

void FontMgrAide::ShowFont(const std::string& family, int32_t style, Fixed size) {
    // The family's faces decide which style items can be chosen and which
    // style is shown for the one asked.
    const uint32_t mask = FontFamilyStyleMask(family);
    styleMask_ = mask;
    // Runs on a mask of 0 too, and then enables all four items, so an unknown family does not
    // block the style menu.
    if (IWMenu* bar = GetCurrentMenuBar())
        for (uint32_t i = 0; i < 4; ++i)
            bar->EnableItem(MenuItemPath(kStyleMenuItems[i]), mask == 0 || (mask & (1u << i)) != 0,
                            kStyleMenuItems[i]);
    previousStyle_ = style_;
    // Clamping comes before the narrowing to 16 bits, so a large value cannot wrap into another
    // style. Asked for style 3 of a family with faces 0 and 1, this shows style 1.
    style_ = FallbackFontStyle(int16_t(std::clamp<int32_t>(style, -1, 3)), mask);
    family_ = family;
    size_ = size;
    const plat::WindowId sheet = ControlsWindow();
    ShowFamily(sheet);
    ShowStyle(sheet);
    ShowSize(sheet);
    if (family_.empty())
        return;
    const fmd::State& s = fmd::S();
    DocMan* document = GetCurrentDocMan();
    // Laying out is needed when another method has emptied menuEntries or when document or family
    // differ from the last layout; otherwise moving the check is enough.
    if (s.menuEntries.empty() || s.menuDocument != document || s.menuFamily != family_)
        RebuildFontMenu(document);
    else
        CheckFontMenu();
}

void FontMgrAide::EnableFontControls(bool enabled) {
    fmd::State& s = fmd::S();
    if (!enabled) {
        const std::string none = fmd::ListText(kFontMenuStrings, kNoFontsItem);
        s.menuIds = none.empty() ? std::vector<int32_t>() : RebuildFontMenuEntries({FontMenuEntry{none, false, false}});
        s.menuEntries.clear();
        // The family combo now holds a single line and no longer counts as empty. Forgetting the
        // list makes RefreshFontList see a difference and put the real families back.
        s.installedSeen.clear();
        if (const plat::WindowId sheet = ControlsWindow()) {
            const plat::WindowId combo = plat::dlgItem(sheet, fmd::kFamilyCombo);
            fmd::Fill(combo, {none});
            fmd::Send(combo, plat::CB_SETCURSEL, 0);
        }
    } else {
        s.menuEntries.clear();
        RebuildFontMenu(GetCurrentDocMan());
    }
    // The base class switches the controls last, after lists and menu have their new content.
    DialogAide::Enable(enabled);
}

void FontMgrAide::RefreshFontList(bool refresh) {
    fmd::State& s = fmd::S();
    DocMan* document = GetCurrentDocMan();
    if (!document)
        return;
    const plat::WindowId sheet = ControlsWindow();
    const plat::WindowId combo = fmd::SheetCombo(sheet, fmd::kFamilyCombo);
    std::vector<std::string> installed = InstalledAndPrinterFamilies();
    // A page opened later starts with an empty combo although the installed families are the same,
    // so this has to count as a reason to fill. Without a page there is nothing to test and the
    // list comparison decides.
    const bool comboEmpty = combo && fmd::Send(combo, plat::CB_GETCOUNT) <= 0;
    if (!refresh && installed == s.installedSeen && !comboEmpty)
        return;
    s.installedSeen = installed;
    fmd::Fill(combo, installed);
    for (plat::WindowId c : CToolBar::CtrlsWithId(fmd::kToolbarFamily)) {
        fmd::Fill(c, installed);
        fmd::SelectExact(c, GetShownFamilyName(), true);
    }
    // Faces may have come or gone with the families, so mask and style are worked out again. If
    // the family itself is gone, the mask is 0 and the style stays, ready for the replacement
    // below.
    styleMask_ = FontFamilyStyleMask(family_);
    style_ = FallbackFontStyle(style_, styleMask_);
    s.menuEntries.clear();
    busy_ = true;
    VDict* attributes = fmd::AttributesOf(document, "TextAttrsCur");
    if (!attributes)
        attributes = fmd::AttributesOf(document, "TextAttrsDflts");
    auto* font = ObjectCast<KVXFont>(GetTagObject(attributes, tag::kFont));
    const std::string family = font ? font->GetFamilyText() : std::string();
    // Attributes without a font reference are simply shown; past this test font is not null, which
    // the use of its size below relies on.
    if (!font || fmd::IsInstalled(family)) {
        ShowTextAttributes(attributes, true);
    } else {
        // The text's family is gone: the default text attributes take the
        // default font, at the size and style shown.
        s.changeFromFontList = true;
        MName* name = GetCommandName(kFontChangeUndoItem);
        try {
            document->SelectAllOrNone(false);
            SetFontChange(GetDefaultFontName(), size_ > 0 ? size_ : font->GetSize(), style_, 0);
            ApplyFontFromManager(document, name);
        } catch (const ExceptionRec& e) {
            PostError(e.code(), e.context(), name);
        }
        // Both outcomes of the try reach this line, as an ExceptionRec is reported and not passed
        // on. Left set, the flag would make GetShownFamilyName keep answering with the default
        // font.
        s.changeFromFontList = false;
        ShowCurrentFont(document, true);
    }
    busy_ = false;
}

// The early returns come before valid is set, so ApplyFontChoice has to test it. Reading can also
// change the page: a size outside the range is replaced by the one that will be applied.
FontMgrAide::FontChoice FontMgrAide::ReadFontControls() {
    FontChoice choice;
    const plat::WindowId sheet = ControlsWindow();
    if (!sheet || !GetCurrentDocMan())
        return choice;
    // Family: the chosen entry, none when the list holds only "no fonts".
    const plat::WindowId familyCombo = plat::dlgItem(sheet, fmd::kFamilyCombo);
    const intptr_t chosen = fmd::Send(familyCombo, plat::CB_GETCURSEL);
    choice.family = chosen >= 0 ? fmd::ItemText(familyCombo, chosen) : std::string();
    // The line saying there are no fonts is an ordinary list entry and must not be taken for a
    // family name.
    if (!choice.family.empty() && choice.family == fmd::ListText(kFontMenuStrings, kNoFontsItem))
        return choice;
    // Size: a sum of numbers in points (a kyu value in unit 5), kept to
    // 0..32000 points (the field then shows what is applied).
    const plat::WindowId sizeCombo = plat::dlgItem(sheet, fmd::kSizeCombo);
    const std::string typedText = fmd::ComboText(sizeCombo);
    bool clamped = false;
    Fixed typed = 0;
    const bool number = fmd::InKyu() ? ParseFontSize(typedText, &typed) : ParseTypeSize(typedText, &typed, &clamped);
    // When the text holds no number, the choice's size keeps its initial value and the field is
    // left as typed.
    if (number) {
        choice.size = typed;
        if (fmd::InKyu()) {
            Fixed asTyped = 0;
            std::string again = typedText;
            int32_t overflow = 0;
            ParseInUnits(again, &asTyped, SizeUnits(), &overflow);
            // ParseFontSize does not report clamping, so the text is parsed once more without
            // limits: an overflow or a difference from the kept value means it was cut.
            clamped = overflow != 0 || asTyped != typed;
        }
        if (clamped) {
            // The selection is cleared before the text is written, so that a later read takes the
            // corrected text. In points, a typed 40000 then reads as 32000.
            fmd::Send(sizeCombo, plat::CB_SETCURSEL, uintptr_t(intptr_t(-1)));
            const plat::WindowId edit = fmd::EditOf(sizeCombo);
            plat::setText(edit ? edit : sizeCombo, FormatFontSize(typed));
        }
    }
    // Style: by the names of the style list, then the family's fallback.
    const plat::WindowId styleCombo = plat::dlgItem(sheet, fmd::kStyleCombo);
    const intptr_t styleAt = fmd::Send(styleCombo, plat::CB_GETCURSEL);
    const std::string styleText = styleAt >= 0 ? fmd::ItemText(styleCombo, styleAt) : std::string();
    // The list's items count from 1 and styles from 0. Comparing names instead of positions keeps
    // this independent of the order of the combo's entries.
    for (int16_t i = 0; i < 4 && !styleText.empty(); ++i)
        if (styleText == fmd::ListText(kFontStyleNames, i + 1))
            choice.style = i;
    // A style the chosen family lacks is replaced before it is applied. With no family chosen the
    // mask is 0 and the style stays as selected.
    choice.style = FallbackFontStyle(choice.style, FontFamilyStyleMask(choice.family));
    choice.valid = true;
    return choice;
}

void FontMgrAide::ApplyFontChoice(const FontChoice& choice) {
    DocMan* document = GetCurrentDocMan();
    if (!choice.valid || !document)
        return;
    // A choice from the controls must use the family they show, not the default font.
    fmd::S().changeFromFontList = false;
    MName* name = GetCommandName(kFontChangeUndoItem);
    busy_ = true;
    try {
        // An empty family is passed as a null name, not as an interned empty string.
        SetFontChange(choice.family.empty() ? nullptr : MNameIntern(choice.family), choice.size, choice.style, 0);
        ApplyFontFromManager(document, name);
    } catch (const ExceptionRec& e) {
        // Nothing was applied: the controls show the text's own font again
        // rather than what was typed.
        busy_ = false;
        PostError(e.code(), e.context(), name);
        // Forced, because the typing font has not changed and an unforced show would be skipped,
        // leaving the rejected input in the controls.
        ShowCurrentFont(document, true);
        return;
    }
    busy_ = false;
}

// Reading is complete before anything is applied, so changes that applying makes to the controls
// cannot mix into the choice.
void FontMgrAide::ApplyFontControls() { ApplyFontChoice(ReadFontControls()); }

}  // namespace iw

#include "Win/Shell/TextToolbar.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "Core/Command/CommandBuilders.h"
#include "Core/Command/TextAttrBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/CIwFont.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/MApp.h"
#include "Win/View/GrafView.h"
#include "Win/View/TextCommands.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/CIwPrinter.h"
#include "Win/Framework/FontCombo.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Panels/FontMgr.h"
#include "fonts/DklIterator.h"
#include "fonts/FontChange.h"
#include "fonts/KVXFont.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace texttoolbar_detail {

constexpr int32_t kLeadingModesList = 20220;
constexpr int32_t kAttrCommandItem = 67;
constexpr int32_t kStyleCommandItem = 64;
constexpr int32_t kMaxLeadingPoints = 1000;
constexpr int32_t kMaxSizePoints = 32000;

intptr_t Send(plat::WindowId w, uint32_t code, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return plat::send(w, plat::Ev::Control, code, wparam, lparam);
}

plat::WindowId EditOf(plat::WindowId combo) {
    for (plat::WindowId c : plat::children(combo))
        if (plat::className(c) == "Edit")
            return c;
    return 0;
}

void Fill(uint16_t id, const std::vector<std::string>& items) {
    for (plat::WindowId c : CToolBar::CtrlsWithId(id)) {
        Send(c, plat::CB_RESETCONTENT);
        for (size_t i = 0; i < items.size(); ++i) {
            const intptr_t at = Send(c, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(items[i].c_str()));
            if (at >= 0)
                Send(c, plat::CB_SETITEMDATA, uintptr_t(at), intptr_t(i));
        }
    }
}

std::string ItemText(plat::WindowId combo, intptr_t index) {
    const intptr_t len = Send(combo, plat::CB_GETLBTEXTLEN, uintptr_t(index));
    if (len <= 0)
        return {};
    std::string text(size_t(len) + 1, '\0');
    Send(combo, plat::CB_GETLBTEXT, uintptr_t(index), reinterpret_cast<intptr_t>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The chosen item, or the typed text when no item is chosen.
std::string ComboText(plat::WindowId combo) {
    const intptr_t sel = Send(combo, plat::CB_GETCURSEL);
    if (sel >= 0)
        return ItemText(combo, sel);
    const plat::WindowId edit = EditOf(combo);
    return plat::text(edit ? edit : combo);
}

void SelectText(uint16_t id, const std::string& text) {
    for (plat::WindowId c : CToolBar::CtrlsWithId(id)) {
        const intptr_t found = text.empty() ? -1
                                            : Send(c, plat::CB_FINDSTRINGEXACT, uintptr_t(intptr_t(-1)),
                                                   reinterpret_cast<intptr_t>(text.c_str()));
        Send(c, plat::CB_SETCURSEL, uintptr_t(intptr_t(found)));
        if (found < 0)
            if (const plat::WindowId edit = EditOf(c))
                plat::setText(edit, text);
    }
}

bool HasDigit(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

VDict* TypingTags(DocMan* doc) {
    return doc ? ObjectCast<VDict>(doc->GetValue("TextAttrsCur")) : nullptr;
}

int32_t CurrentStyle(DocMan* doc) {
    const auto* font = ObjectCast<KVXFont>(GetTagObject(TypingTags(doc), tag::kFont));
    return font ? font->GetStyle() & 3 : 0;
}

std::string CurrentFamily(DocMan* doc) {
    const auto* font = ObjectCast<KVXFont>(GetTagObject(TypingTags(doc), tag::kFont));
    return font ? font->GetFamilyText() : std::string();
}

// What the family's faces allow, by its style mask (bit 0 plain, 1 bold, 2
// italic, 3 bold italic). Buttons (Bold, Italic): bit 0 disables the
// button, bit 2 is then its check. Toggles (Bold from unchecked, Bold from
// checked, Italic from unchecked, Italic from checked): 4 also turns the
// other style on, 2 also turns it off.
constexpr uint8_t kStyleButtons[16][2] = {{0, 0}, {3, 3}, {5, 3}, {0, 3}, {3, 5}, {3, 0}, {0, 0}, {0, 0},
                                          {5, 5}, {0, 0}, {5, 0}, {0, 0}, {0, 5}, {0, 0}, {0, 0}, {0, 0}};
constexpr uint8_t kStyleToggles[16][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
                                          {0, 0, 0, 0}, {0, 0, 0, 0}, {4, 2, 4, 2}, {0, 2, 0, 2},
                                          {0, 0, 0, 0}, {2, 4, 2, 4}, {0, 0, 0, 0}, {2, 0, 0, 4},
                                          {0, 0, 0, 0}, {0, 4, 2, 0}, {4, 0, 4, 0}, {0, 0, 0, 0}};

// The style mask of an installed family (bit i for style i); 0 unknown.
uint32_t StyleMaskOf(const std::string& family) {
    CIwFontFamily* found = nullptr;
    if (family.empty() || GetFontMgr()->FindFamily(family.c_str(), &found, nullptr) != kFontResultOk || !found)
        return 0;
    uint32_t mask = 0;
    for (int16_t i = 0; i < 4; ++i) {
        bool has = false;
        if (found->HasStyle(i, &has) == kFontResultOk && has)
            mask |= 1u << i;
    }
    ReleaseObj(found);  // the font manager hands the family back retained
    return mask;
}

// Bold and Italic as the family allows: a style the family cannot change
// greys its button (checked when the family only has it that way), else the
// button shows the style flags.
// The style mask of the family the buttons show, kept for the toolbar
// state pass.
struct StyleButtonsState : RuntimeState {
    uint32_t shownMask = 0;
};

StyleButtonsState& StyleButtonsSt() {
    return Runtime::Get().State<StyleButtonsState>();
}

void UpdateStyleButtons(const std::string& family, int32_t style) {
    const uint32_t mask = StyleMaskOf(family) & 15;
    StyleButtonsSt().shownMask = mask;
    for (int k = 0; k < 2; ++k) {
        const uint8_t entry = kStyleButtons[mask][k];
        const bool disabled = (entry & 1) != 0;
        const bool checked = disabled ? (entry & 4) != 0 : style >= 0 && (style & (k == 0 ? 1 : 2)) != 0;
        for (plat::WindowId c : CToolBar::CtrlsWithId(k == 0 ? kTextBoldButton : kTextItalicButton)) {
            plat::enable(c, !disabled);
            Send(c, plat::BM_SETCHECK, uintptr_t(checked ? 1 : 0));
        }
    }
}

// The style flags after a click on Bold or Italic, given the button's
// check before the click and the family's toggles.
int32_t ToggledStyle(const std::string& family, bool bold, bool wasChecked, int32_t style) {
    const uint32_t mask = StyleMaskOf(family) & 15;
    const int32_t bit = bold ? 1 : 2, other = bold ? 2 : 1;
    const uint8_t also = kStyleToggles[mask][(bold ? 0 : 2) + (wasChecked ? 1 : 0)];
    int32_t f = wasChecked ? (style & ~bit) : (style | bit);
    if (also == 4)
        f |= other;
    else if (also == 2 && (style & other))
        f &= ~other;
    return f;
}

Fixed CurrentSize(DocMan* doc) {
    const auto* font = ObjectCast<KVXFont>(GetTagObject(TypingTags(doc), tag::kFont));
    return font ? font->GetSize() : 0;
}

// The pending change goes to the selected text of the view, or to the
// document when there is no view of it. A change that fails is posted and
// the controls show the text's own font again: nothing was applied.
void ApplyChange(GrafView* view, MName* family, Fixed size, int16_t style) {
    DocMan* doc = view ? view->GetDocMan() : GetCurrentDocMan();
    if (!doc)
        return;
    SetFontChange(family, size, style, 0);
    try {
        if (view)
            view->ApplyManagerFont();
        else
            ApplyFontChange(doc);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), GetCommandName(kFontChangeUndoItem));
        RefreshTextToolbar(doc);
    }
}

void ReturnFocus(plat::WindowId frame) {
    if (frame && plat::isWindow(frame)) {
        plat::activate(frame);
        plat::setFocus(frame);
    }
}

}  // namespace texttoolbar_detail

bool TextStyleButtonUsable(uint16_t id) {
    using namespace texttoolbar_detail;
    const uint32_t mask = StyleButtonsSt().shownMask & 15;
    return (kStyleButtons[mask][id == kTextBoldButton ? 0 : 1] & 1) == 0;
}

bool IsTextToolbarControl(uint16_t id) {
    return id == kTextBoldButton || id == kTextItalicButton || (id >= kTextStyleCombo && id <= kLeadingField);
}

std::vector<std::string> InstalledFamilyNames() {
    std::vector<std::string> names;
    IDklIterator* it = nullptr;
    if (GetFontMgr()->EnumFamilies(&it) != kFontResultOk || !it)
        return names;
    Object* value = nullptr;
    for (int32_t r = it->First(&value); r == kFontResultOk && value; r = it->Next(&value))
        names.push_back(static_cast<CIwFontFamily*>(value)->NameText());
    it->Release();
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<std::string> FontMenuFamilyNames() {
    return InstalledAndPrinterFamilies();
}

void RefreshFontMenu() {
    GetFontMgrAide()->RebuildFontMenu(GetCurrentDocMan());
}

void RefreshFontListsAndMenu() {
    RefreshFontMgrLists();
    GetFontMgrAide()->RefreshFontList(true);
    RefreshFontMenu();
}

namespace texttoolbar_detail {
// What the selection shows where it decides (text blocks selected whole,
// or a range of edited text); the font manager shows it.
bool SelectedToolbarFont(DocMan* doc, std::string* family, int32_t* style, Fixed* size) {
    const std::optional<TextToolbarValues> shown = doc ? TextToolbarValuesOfBlocks(doc->GetSelection()) : std::nullopt;
    if (!shown)
        return false;
    *family = shown->family.value_or(std::string());
    *style = shown->style.value_or(-1);
    *size = shown->size && *shown->size > 0 ? *shown->size : 0;
    return true;
}
}  // namespace texttoolbar_detail

FontMgr* InstallFontManager() {
    SetSelectedFontSource(&texttoolbar_detail::SelectedToolbarFont);
    return NewFontMgr();
}

std::vector<std::string> ToolbarFontSizes() {
    std::vector<std::string> sizes;
    MString* pref = GetPrefValue("FontSizesInPoints");
    std::istringstream in(pref ? pref->GetString() : std::string());
    for (std::string word; in >> word;)
        sizes.push_back(word);
    return sizes;
}

bool ParseToolbarSize(const std::string& text, Fixed* size) {
    if (!texttoolbar_detail::HasDigit(text))
        return false;
    const double points = std::clamp(EvalSumExpression(text), 0.0, double(texttoolbar_detail::kMaxSizePoints));
    *size = Fixed(std::lround(points * 65536.0));
    return true;
}

bool ParseToolbarLeading(const std::string& text, int32_t mode, Fixed* value) {
    using namespace texttoolbar_detail;
    if (!HasDigit(text) || mode < 0 || mode > 2)
        return false;
    double v = EvalSumExpression(text);
    if (mode == 2)
        v = std::clamp(v / 100.0, 0.0, 10.0);
    else
        v = std::clamp(v, mode == 0 ? -double(kMaxLeadingPoints) : 0.0, double(kMaxLeadingPoints));
    *value = Fixed(std::lround(v * 65536.0));
    return true;
}

std::string LeadingText(Fixed value, int32_t mode) {
    double v = double(value) / 65536.0;
    if (mode == 2)
        v *= 100.0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%5.4f", v);
    std::string text(buffer);
    text.erase(0, text.find_first_not_of(' '));
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

namespace texttoolbar_detail {

// The mode list and the field show the typing attributes' leading.
void RefreshLeading() {
    VDict* tags = TypingTags(GetCurrentDocMan());
    for (plat::WindowId c : CToolBar::CtrlsWithId(kLeadingField))
        plat::setText(c, std::string());
    // Without typing attributes the mode list keeps what it shows.
    if (!tags)
        return;
    const bool hasMode = HasTag(tags, tag::kLeadingMode);
    const int32_t mode = hasMode ? GetTagInt(tags, tag::kLeadingMode) : -1;
    for (plat::WindowId c : CToolBar::CtrlsWithId(kLeadingModeCombo))
        Send(c, plat::CB_SETCURSEL, uintptr_t(intptr_t(mode >= 0 && mode <= 2 ? mode : -1)));
    const std::string text = mode >= 0 && mode <= 2 && HasTag(tags, tag::kLeading)
                                 ? LeadingText(GetTagFixed(tags, tag::kLeading), mode)
                                 : std::string();
    for (plat::WindowId c : CToolBar::CtrlsWithId(kLeadingField))
        plat::setText(c, text);
}

void CommitLeading(plat::WindowId field) {
    DocMan* doc = GetCurrentDocMan();
    const plat::WindowId bar = plat::parent(field);
    plat::WindowId modes = 0;
    for (plat::WindowId c : CToolBar::CtrlsWithId(kLeadingModeCombo))
        if (!modes || plat::parent(c) == bar)
            modes = c;
    const int32_t mode = modes ? int32_t(Send(modes, plat::CB_GETCURSEL)) : -1;
    Fixed value = 0;
    if (!doc || mode < 0 || !ParseToolbarLeading(plat::text(field), mode, &value)) {
        RefreshLeading();
        return;
    }
    try {
        ApplyLeadingAttr(doc, GetCommandName(kAttrCommandItem), value, true, mode, true);
    } catch (const ExceptionRec&) {
    }
    // Applying may give the document new typing attributes: the leading
    // goes into the ones it holds afterwards, so the field shows it.
    if (VDict* tags = TypingTags(doc)) {
        PutTagInt(tags, tag::kLeadingMode, mode);
        PutTagFixed(tags, tag::kLeading, value);
        RefreshLeading();
    } else {
        // No typing attributes to keep it: the field shows the value
        // applied to the selected text.
        plat::setText(field, LeadingText(value, mode));
    }
}

}  // namespace texttoolbar_detail

namespace texttoolbar_detail {

// The texts the two fields had when they got the focus, the commit in
// progress, and the procedures the fields' own ones replaced.
struct TextToolbarState : RuntimeState {
    std::string sizeRemembered, leadingRemembered;
    bool leadingCommitting = false;
    std::map<plat::WindowId, plat::WndProc> oldProcs;
};

TextToolbarState& St() {
    return Runtime::Get().State<TextToolbarState>();
}

intptr_t PassOn(plat::Event& e) {
    TextToolbarState& st = St();
    auto it = st.oldProcs.find(e.window);
    if (it == st.oldProcs.end())
        return plat::defaultProc(e);
    const plat::WndProc old = it->second;
    if (e.kind == plat::Ev::Destroy)
        st.oldProcs.erase(it);
    return old ? old(e) : plat::defaultProc(e);
}

void Subclass(plat::WindowId w, intptr_t (*proc)(plat::Event&)) {
    if (!w || St().oldProcs.count(w))
        return;
    St().oldProcs[w] = plat::setProc(w, proc);
}

bool IsFieldKey(uintptr_t vk) {
    return vk == plat::VK_TAB || vk == plat::VK_RETURN || vk == plat::VK_ESCAPE;
}

void FocusFrame() {
    if (MApp* app = GetCurrentAide())
        if (const plat::WindowId frame = app->GetFrameWindow(); frame && plat::isWindow(frame)) {
            plat::activate(frame);
            plat::setFocus(frame);
        }
}

// What both fields do alike: the keys a field acts on itself are not typed
// into it, and a double click selects its whole text. True when taken.
bool TakeFieldEvent(plat::Event& e) {
    if (e.kind == plat::Ev::Char && IsFieldKey(e.wparam))
        return true;
    if (e.kind == plat::Ev::ButtonDblClk && e.code == plat::VK_LBUTTON) {
        Send(e.window, plat::EM_SETSEL, 0, -1);
        return true;
    }
    return false;
}

// The size combo's edit: Tab and Return commit the typed size as a list
// choice would, Escape puts back the text it had when it got the focus.
intptr_t SizeEditProc(plat::Event& e) {
    if (TakeFieldEvent(e))
        return 0;
    TextToolbarState& st = St();
    switch (e.kind) {
        case plat::Ev::SetFocus: st.sizeRemembered = plat::text(e.window); break;
        case plat::Ev::KeyDown:
            if (e.wparam == plat::VK_TAB || e.wparam == plat::VK_RETURN) {
                const plat::WindowId combo = plat::parent(e.window);
                const std::string typed = plat::text(e.window);
                st.sizeRemembered = typed;
                // The typed text, not an item chosen earlier, is the size.
                const intptr_t found =
                    Send(combo, plat::CB_FINDSTRINGEXACT, uintptr_t(intptr_t(-1)), reinterpret_cast<intptr_t>(typed.c_str()));
                Send(combo, plat::CB_SETCURSEL, uintptr_t(intptr_t(found)));
                if (found < 0)
                    plat::setText(e.window, typed);
                plat::send(plat::parent(combo), plat::Ev::Command, kTextSizeCombo,
                           plat::makeWparam(kTextSizeCombo, plat::CBN_SELENDOK), intptr_t(combo));
                return 0;
            }
            if (e.wparam == plat::VK_ESCAPE) {
                plat::setText(e.window, st.sizeRemembered);
                return 0;
            }
            break;
        default: break;
    }
    return PassOn(e);
}

// The leading field: Tab and Return commit, and so does leaving it with a
// changed text; Escape puts back the text it had when it got the focus.
intptr_t LeadingFieldProc(plat::Event& e) {
    if (TakeFieldEvent(e))
        return 0;
    TextToolbarState& st = St();
    switch (e.kind) {
        case plat::Ev::SetFocus: st.leadingRemembered = plat::text(e.window); break;
        case plat::Ev::KillFocus:
            if (!st.leadingCommitting && plat::text(e.window) != st.leadingRemembered)
                CommitLeading(e.window);
            break;
        case plat::Ev::KeyDown:
            if (e.wparam == plat::VK_TAB || e.wparam == plat::VK_RETURN) {
                st.leadingCommitting = true;
                CommitLeading(e.window);
                st.leadingRemembered = plat::text(e.window);
                FocusFrame();
                st.leadingCommitting = false;
                return 0;
            }
            if (e.wparam == plat::VK_ESCAPE) {
                plat::setText(e.window, st.leadingRemembered);
                st.leadingCommitting = true;
                FocusFrame();
                st.leadingCommitting = false;
                return 0;
            }
            break;
        default: break;
    }
    return PassOn(e);
}

}  // namespace texttoolbar_detail

namespace texttoolbar_detail {

std::string NameText(const Object* name) {
    if (const auto* u = ObjectCast<UString>(const_cast<Object*>(name)))
        return u->GetString();
    if (const auto* m = ObjectCast<MString>(const_cast<Object*>(name)))
        return std::string(m->GetString());
    return {};
}

MList* StyleListOf(DocMan* doc) {
    return doc ? ObjectCast<MList>(doc->GetValue("StyleList")) : nullptr;
}

// The index-th text style of the document's style list (other styles not
// counted); null past the last.
PropLst* TextStyleAt(DocMan* doc, int32_t index) {
    MList* styles = StyleListOf(doc);
    for (int32_t i = 0, n = 0; styles && i < styles->Count(); ++i) {
        auto* style = ObjectCast<PropLst>(styles->At(i));
        if (style && style->IsTextStyle() && n++ == index)
            return style;
    }
    return nullptr;
}

// The text style whose name is the text, or null.
StylePropLst* TextStyleNamed(DocMan* doc, const std::string& name) {
    MList* styles = StyleListOf(doc);
    for (int32_t i = 0; styles && i < styles->Count(); ++i) {
        auto* style = ObjectCast<StylePropLst>(styles->At(i));
        if (style && style->IsTextStyle() && NameText(style->GetName()) == name)
            return style;
    }
    return nullptr;
}

// One value seen over a text: the first one, and whether another differed.
template <class T>
struct Common {
    bool seen = false, mixed = false;
    T value{};
    void Add(const T& v) {
        if (!seen) {
            seen = true;
            value = v;
        } else if (!(v == value)) {
            mixed = true;
        }
    }
    std::optional<T> Result() const { return seen && !mixed ? std::optional<T>(value) : std::nullopt; }
};

struct BlockValues {
    Common<std::string> family;
    Common<Fixed> size;
    Common<int32_t> style;
    Common<int32_t> leadingMode;
    Common<Fixed> leading;
    Common<std::string> styleName;

    void AddChars(const VDict* tags) {
        const auto* font = ObjectCast<KVXFont>(GetTagObject(const_cast<VDict*>(tags), tag::kFont));
        family.Add(font ? font->GetFamilyText() : std::string());
        size.Add(font ? font->GetSize() : 0);
        style.Add(font ? font->GetStyle() & 3 : 0);
        leadingMode.Add(GetTagInt(const_cast<VDict*>(tags), tag::kLeadingMode));
        leading.Add(GetTagFixed(const_cast<VDict*>(tags), tag::kLeading));
    }
    void AddParagraph(const VDict* tags) {
        styleName.Add(NameText(GetTagObject(const_cast<VDict*>(tags), tag::kStyleName)));
    }
};

// A value of the empty kind (no font, no style name) shows nothing.
std::optional<std::string> Named(const std::optional<std::string>& name) {
    return name && !name->empty() ? name : std::nullopt;
}

void ShowLeading(const std::optional<int32_t>& mode, const std::optional<Fixed>& value) {
    const bool known = mode && *mode >= 0 && *mode <= 2;
    for (plat::WindowId c : CToolBar::CtrlsWithId(kLeadingModeCombo))
        Send(c, plat::CB_SETCURSEL, uintptr_t(intptr_t(known ? *mode : -1)));
    const std::string text = known && value ? LeadingText(*value, *mode) : std::string();
    for (plat::WindowId c : CToolBar::CtrlsWithId(kLeadingField))
        plat::setText(c, text);
}

// The style list: the document's text styles, the shown one selected and
// marked with "+" when the text's attributes differ from it.
void ShowStyle(DocMan* doc, const std::optional<std::string>& name, bool modified) {
    const std::vector<std::string> names = TextStyleNames(doc);
    Fill(kTextStyleCombo, names);
    const auto at = name ? std::find(names.begin(), names.end(), *name) : names.end();
    for (plat::WindowId c : CToolBar::CtrlsWithId(kTextStyleCombo)) {
        if (at == names.end()) {
            Send(c, plat::CB_SETCURSEL, uintptr_t(intptr_t(-1)));
            continue;
        }
        const auto index = uintptr_t(at - names.begin());
        if (modified) {
            const std::string marked = "+" + *at;
            Send(c, plat::CB_DELETESTRING, index);
            const intptr_t put = Send(c, plat::CB_INSERTSTRING, index, reinterpret_cast<intptr_t>(marked.c_str()));
            if (put >= 0)
                Send(c, plat::CB_SETITEMDATA, uintptr_t(put), intptr_t(index));
        }
        Send(c, plat::CB_SETCURSEL, index);
    }
}

}  // namespace texttoolbar_detail

std::vector<std::string> TextStyleNames(DocMan* doc) {
    using namespace texttoolbar_detail;
    std::vector<std::string> names;
    MList* styles = StyleListOf(doc);
    for (int32_t i = 0; styles && i < styles->Count(); ++i) {
        auto* style = ObjectCast<StylePropLst>(styles->At(i));
        if (style && style->IsTextStyle())
            names.push_back(NameText(style->GetName()));
    }
    return names;
}

TextToolbarValues TextToolbarValuesOf(const VDict* tags) {
    using namespace texttoolbar_detail;
    TextToolbarValues out;
    if (!tags)
        return out;
    auto* set = const_cast<VDict*>(tags);
    if (const auto* font = ObjectCast<KVXFont>(GetTagObject(set, tag::kFont))) {
        out.family = Named(font->GetFamilyText());
        out.size = font->GetSize();
        out.style = font->GetStyle() & 3;
    }
    if (HasTag(set, tag::kLeadingMode))
        out.leadingMode = GetTagInt(set, tag::kLeadingMode);
    if (HasTag(set, tag::kLeading))
        out.leading = GetTagFixed(set, tag::kLeading);
    if (HasTag(set, tag::kStyleName))
        out.styleName = Named(NameText(GetTagObject(set, tag::kStyleName)));
    return out;
}

namespace texttoolbar_detail {

// The runs and paragraphs of a range of the text.
void AddRange(const TString* text, int32_t start, int32_t length, BlockValues& values) {
    const int32_t end = start + std::max<int32_t>(length, 1);
    for (int32_t at = start; at < end;) {
        values.AddChars(text->CharTagsAt(at));
        at += std::max<int32_t>(1, text->CharsToRunEnd(at));
    }
    int32_t first = 0, last = 0, offset = 0;
    text->FindParagraph(start, &first, &offset);
    text->FindParagraph(std::max(start, end - 1), &last, &offset);
    for (int32_t p = std::max(first, 0); p <= last && p < text->Count(); ++p)
        values.AddParagraph(text->ParaTagsAt(text->ParagraphStart(p)));
}

TextToolbarValues ResultOf(const BlockValues& values) {
    TextToolbarValues out;
    out.family = Named(values.family.Result());
    out.size = values.size.Result();
    out.style = values.style.Result();
    out.leadingMode = values.leadingMode.Result();
    out.leading = values.leading.Result();
    out.styleName = Named(values.styleName.Result());
    return out;
}

}  // namespace texttoolbar_detail

std::optional<TextToolbarValues> TextToolbarValuesOfBlocks(Object* elements) {
    using namespace texttoolbar_detail;
    auto* list = ObjectCast<MList>(elements);
    if (!list)
        return std::nullopt;
    OPtr<MList> blocks(NewMList(classid::kElement));
    for (int32_t i = 0; i < list->Count(); ++i)
        CollectTextFormatters(ObjectCast<Element>(list->At(i)), blocks.get());
    BlockValues values;
    std::vector<const TString*> seen;  // linked blocks share one text
    for (int32_t i = 0; i < blocks->Count(); ++i) {
        const auto* block = ObjectCast<TextFormatter>(blocks->At(i));
        const TString* text = block ? block->GetText() : nullptr;
        if (!text || std::find(seen.begin(), seen.end(), text) != seen.end())
            continue;
        // What a text command reaches: the text's selected range, its
        // whole text when it has none. A caret in the first text makes the
        // typing attributes what is shown, as they are what a change there
        // goes to.
        int32_t start = 0, length = 0;
        const bool selected = text->GetSelection(&start, &length);
        if (selected && length <= 0) {
            if (seen.empty())
                return std::nullopt;
            continue;
        }
        seen.push_back(text);
        AddRange(text, start, length, values);
    }
    if (seen.empty())
        return std::nullopt;
    return ResultOf(values);
}

void ShowTextToolbarValues(DocMan* doc, const TextToolbarValues& values) {
    using namespace texttoolbar_detail;
    // The family and size controls are the font manager's, which shows the
    // same font in the menus.
    GetFontMgrAide()->ShowFont(values.family.value_or(std::string()), values.style.value_or(-1),
                               values.size && *values.size > 0 ? *values.size : 0);
    UpdateStyleButtons(values.family.value_or(std::string()), values.style ? *values.style : -1);
    ShowLeading(values.leadingMode, values.leading);
    // The style is marked as changed when a value the style gives is shown
    // otherwise (or blank: the text differs from it somewhere).
    bool modified = false;
    if (values.styleName)
        if (StylePropLst* style = TextStyleNamed(doc, *values.styleName))
            if (const auto* own = ObjectCast<VDict>(style->Get(PropKey(Key::kTextStyle)))) {
                const TextToolbarValues given = TextToolbarValuesOf(own);
                const auto differs = [](const auto& styleValue, const auto& shownValue) {
                    return styleValue && styleValue != shownValue;
                };
                modified = differs(given.family, values.family) || differs(given.size, values.size) ||
                           differs(given.style, values.style) || differs(given.leadingMode, values.leadingMode) ||
                           differs(given.leading, values.leading);
            }
    ShowStyle(doc, values.styleName, modified);
}

void RefreshTextToolbar(DocMan* doc) {
    using namespace texttoolbar_detail;
    if (!doc)
        return;
    const std::optional<TextToolbarValues> shown = TextToolbarValuesOfBlocks(doc->GetSelection());
    ShowTextToolbarValues(doc, shown ? *shown : TextToolbarValuesOf(TypingTags(doc)));
}

void InitTextToolbarControl(plat::WindowId control) {
    using namespace texttoolbar_detail;
    const uint16_t id = uint16_t(plat::windowLong(control, plat::GWL_ID) & 0xFFFF);
    DocMan* doc = GetCurrentDocMan();
    switch (id) {
        case kTextStyleCombo:
            RefreshTextToolbar(doc);
            return;
        case kTextFontCombo:
            Fill(id, InstalledFamilyNames());
            SelectText(id, CurrentFamily(doc));
            return;
        case kTextSizeCombo: {
            for (plat::WindowId c : CToolBar::CtrlsWithId(id))
                Subclass(EditOf(c), &SizeEditProc);
            Fill(id, ToolbarFontSizes());
            const Fixed size = CurrentSize(doc);
            SelectText(id, size > 0 ? FixedToText(size) : std::string());
            return;
        }
        case kLeadingModeCombo: {
            std::vector<std::string> modes;
            for (int32_t item = 1;; ++item) {
                std::string text = LoadListString(kLeadingModesList, item);
                if (text.empty())
                    break;
                modes.push_back(std::move(text));
            }
            Fill(id, modes);
            RefreshLeading();
            return;
        }
        case kLeadingField:
            for (plat::WindowId c : CToolBar::CtrlsWithId(id))
                Subclass(c, &LeadingFieldProc);
            RefreshLeading();
            return;
        case kTextBoldButton:
        case kTextItalicButton:
            UpdateStyleButtons(CurrentFamily(doc), CurrentStyle(doc));
            return;
        default: return;
    }
}

void HandleTextToolbarCommand(plat::WindowId frame, plat::WindowId control, uint16_t id, uint16_t notification, GrafView* view) {
    using namespace texttoolbar_detail;
    DocMan* doc = view ? view->GetDocMan() : GetCurrentDocMan();
    switch (id) {
        case kTextStyleCombo: {
            if (notification != plat::CBN_SELENDOK || !doc)
                return;
            const intptr_t chosen = Send(control, plat::CB_GETCURSEL);
            if (chosen < 0)
                return;
            if (PropLst* style = TextStyleAt(doc, int32_t(chosen))) {
                OPtr<PropLst> hold(style);
                try {
                    ApplyStyleToSelection(doc, GetCommandName(kStyleCommandItem), style);
                } catch (const ExceptionRec&) {
                }
            }
            RefreshTextToolbar(doc);
            break;
        }
        case kTextBoldButton:
        case kTextItalicButton: {
            if (notification != 0)
                return;
            // The buttons' checks are the style the toolbar shows: the
            // clicked button's check before the click decides (unchecked
            // turns its style on, checked turns it off); the family's
            // toggles say whether the other style goes with it.
            const bool wasChecked = Send(control, plat::BM_GETCHECK) != 0;
            int32_t style = 0;
            for (plat::WindowId c : CToolBar::CtrlsWithId(kTextBoldButton))
                if (plat::parent(c) == plat::parent(control) && Send(c, plat::BM_GETCHECK) != 0)
                    style |= 1;
            for (plat::WindowId c : CToolBar::CtrlsWithId(kTextItalicButton))
                if (plat::parent(c) == plat::parent(control) && Send(c, plat::BM_GETCHECK) != 0)
                    style |= 2;
            const std::string family = CurrentFamily(doc);
            style = ToggledStyle(family, id == kTextBoldButton, wasChecked, style);
            UpdateStyleButtons(family, style);
            ApplyChange(view, nullptr, -kFixedOne, int16_t(style));
            break;
        }
        case kTextFontCombo: {
            if (notification != plat::CBN_SELENDOK)
                return;
            const std::string family = ComboText(control);
            if (family.empty())
                break;
            ApplyChange(view, MNameIntern(family), -kFixedOne, -1);
            // The buttons follow the family now on the text at once: the
            // change does not always publish the text attributes again
            // (text edited in place), and Bold and Italic must grey for a
            // family without those faces.
            RefreshTextToolbar(doc);
            break;
        }
        case kTextSizeCombo: {
            if (notification != plat::CBN_SELENDOK)
                return;
            Fixed size = 0;
            if (!ParseToolbarSize(ComboText(control), &size)) {
                const Fixed current = CurrentSize(doc);
                SelectText(id, current > 0 ? FixedToText(current) : std::string());
                break;
            }
            SelectText(id, FixedToText(size));
            ApplyChange(view, nullptr, size, -1);
            break;
        }
        case kLeadingModeCombo: {
            if (notification != plat::CBN_SELENDOK || !doc)
                return;
            const int32_t mode = int32_t(Send(control, plat::CB_GETCURSEL));
            if (mode < 0)
                return;
            VDict* tags = TypingTags(doc);
            const Fixed value = tags ? GetTagFixed(tags, tag::kLeading) : 0;
            try {
                ApplyLeadingAttr(doc, GetCommandName(kAttrCommandItem), value, false, mode, true);
            } catch (const ExceptionRec&) {
            }
            // The typing attributes take the mode too, so that the field's
            // next value is read in it.
            if ((tags = TypingTags(doc)) != nullptr) {
                PutTagInt(tags, tag::kLeadingMode, mode);
                RefreshLeading();
            }
            break;
        }
        default: return;
    }
    ReturnFocus(frame);
}

}  // namespace iw

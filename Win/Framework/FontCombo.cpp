/*
 * Wraps a system combo box in a control that lists font names, draws its own entries and drives a
 * preview window shared by all font combos. Events reach it on two paths: ComboProc sees those of
 * the inner box before the box does, and Handle takes those sent to the outer control, such as
 * drawing, measuring and notifications. Handle passes notifications to ComboCommand, which shows,
 * updates or hides the preview. The list of live combos and the preview state are static, so
 * constructor and destructor must keep the list in step for RefreshFontMgrLists.
 */
#include "Win/Framework/FontCombo.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Db/AppShell.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogUtilities.h"
#include "Core/Db/FontNameList.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MApp.h"
#include "Core/Props/Prefs.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {

namespace fontcombo_detail {

// The font combo boxes that exist, in the order made.
std::vector<CFontCombo*>& TheLiveFontCombos() {
    static std::vector<CFontCombo*> combos;
    return combos;
}

// Shared by all font combos. The brush lives here because FontPreviewProc hands out its address,
// which must stay valid after the procedure returns.
struct FontPreviewState {
    plat::WindowId window = 0;
    plat::Brush brush;
    FontSampleSource sample = nullptr;
};

FontPreviewState& TheFontPreview() {
    static FontPreviewState state;
    return state;
}

intptr_t ComboSend(plat::WindowId combo, uint32_t code, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return plat::send(combo, plat::Ev::Control, code, wparam, lparam);
}

bool PreviewWanted() { return GetPrefBool("ShowFontPreview"); }

// White space as line breaking sees it.
bool IsBreakingSpace(char16_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20 || (c >= 0x2000 && c <= 0x200B) ||
           c == 0x3000;
}

// The preview's static texts: window text on the window colour.
intptr_t FontPreviewProc(plat::Event& e) {
    FontPreviewState& s = TheFontPreview();
    switch (e.kind) {
    case plat::Ev::InitDialog:
    case plat::Ev::SysColorChange:
        // Made again on a system colour change, since the brush holds the colour that was current
        // when it was created.
        s.brush = plat::Brush::solid(plat::sysColor(plat::COLOR_WINDOW));
        return e.kind == plat::Ev::InitDialog ? 0 : 1;
    case plat::Ev::CtlColor:
        if (auto* dc = reinterpret_cast<plat::DC*>(e.wparam)) {
            dc->setTextColor(plat::sysColor(plat::COLOR_WINDOWTEXT));
            dc->setBkColor(s.brush.color);
        }
        return reinterpret_cast<intptr_t>(&s.brush);
    case plat::Ev::Destroy:
        // Only the window on record clears the record, so the end of another window using this
        // procedure leaves it alone.
        if (s.window == e.window)
            s.window = 0;
        return 0;
    default:
        return 0;
    }
}

plat::WindowId FrameOfApp() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

std::string ToolText() {
    std::string text;
    if (const plat::Module* m = GetLanguageModule())
        m->string(643, text);
    // Only the part after the last backslash is the tooltip: a\b gives b, and a text without a
    // backslash is used whole. Without a language module the text is empty.
    size_t slash = text.rfind('\\');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

}  // namespace fontcombo_detail

plat::WindowId FontPreviewWindow() {
    // The stored id can outlive its window, so a dead one is reported as 0 and callers need no
    // test of their own.
    plat::WindowId w = fontcombo_detail::TheFontPreview().window;
    return w && plat::isWindow(w) ? w : 0;
}

void DestroyFontPreviewWindow() {
    if (plat::WindowId w = FontPreviewWindow())
        plat::destroy(w);
    fontcombo_detail::TheFontPreview().window = 0;
}

void SetFontSampleSource(FontSampleSource source) { fontcombo_detail::TheFontPreview().sample = source; }

std::string FontPreviewSample(const std::u16string& chars, const std::string& fontName) {
    if (chars.empty() || std::all_of(chars.begin(), chars.end(), fontcombo_detail::IsBreakingSpace))
        return fontName;
    std::u16string kept;
    // Outside the right-to-left edition the characters A, 173, B, tab give A, B and a space. A 173
    // or 31 in the last place is kept, since no character follows it.
    for (size_t i = 0; i < chars.size(); ++i) {
        char16_t c = chars[i];
        bool last = i + 1 == chars.size();
        if ((c == 173 || c == 31) && !last)
            continue;
        if (c == u'\t')
            c = IsRightToLeftEdition() ? char16_t(0xF1A0) : u' ';
        kept.push_back(c);
    }
    std::string text = WCharsToBytes(kept);
    size_t cr = text.find('\r');
    if (cr != std::string::npos)
        text.resize(cr);
    // A carriage return followed by letters passes the white-space test above, but the cut leaves
    // nothing, so the font name stands in here too.
    return text.empty() ? fontName : text;
}

CFontCombo::CFontCombo(plat::WindowId window, int32_t width) : ProgramControl(window, 0) {
    namespace fc = fontcombo_detail;
    plat::CreateSpec spec;
    spec.cls = "COMBOBOX";
    // The box is owner-drawn yet keeps its strings, which GetItemText depends on. Because it also
    // sorts, an added name can land at any index.
    spec.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_CLIPSIBLINGS | plat::WS_VSCROLL | plat::WS_TABSTOP |
                 plat::CBS_HASSTRINGS | plat::CBS_SORT | plat::CBS_OWNERDRAWFIXED | plat::CBS_DROPDOWNLIST;
    spec.parent = window;
    // For a drop-down box the height of 180 covers the opened list too, not just the closed field.
    spec.rect = {0, 0, width, 180};
    spec.id = kFontComboBoxId;
    combo_ = plat::create(spec);
    if (combo_) {
        // The procedure captures this object, so it must be taken off the window before the object
        // ends; the destructor and the Destroy branch of ComboProc both see to that.
        previous_ = plat::setProc(combo_, [this](plat::Event& e) { return ComboProc(e); });
        plat::setProp(combo_, kComboProcProp, reinterpret_cast<intptr_t>(this));
        // Index -1 addresses the selection field, not a list entry.
        fc::ComboSend(combo_, plat::CB_SETITEMHEIGHT, uintptr_t(-1), 15);
        plat::CreateSpec tip;
        tip.cls = "tooltips_class32";
        tip.style = plat::WS_POPUP | plat::TTS_ALWAYSTIP;
        tip.parent = combo_;
        tooltip_ = plat::create(tip);
        if (tooltip_) {
            plat::send(tooltip_, plat::Ev::Control, plat::TTM_ACTIVATE, 1, 0);
            std::string text = fc::ToolText();
            plat::ToolInfo tool;
            // With this flag the tool's id is read as a window handle, hence the combo's own
            // handle in the id below.
            tool.flags = plat::TTF_IDISHWND;
            tool.window = combo_;
            tool.id = uintptr_t(combo_);
            tool.rect = plat::clientRect(combo_);
            tool.text = text.c_str();
            plat::send(tooltip_, plat::Ev::Control, plat::TTM_ADDTOOL, 0, reinterpret_cast<intptr_t>(&tool));
        }
    }
    // The first combo makes the preview and later ones find it. It is not destroyed with a combo;
    // DestroyFontPreviewWindow does that.
    if (!FontPreviewWindow())
        fc::TheFontPreview().window =
            CreateResourceDialog(kFontPreviewTemplate, fc::FrameOfApp(), 0, fc::FontPreviewProc);
    fc::TheLiveFontCombos().push_back(this);
}

CFontCombo::~CFontCombo() {
    std::vector<CFontCombo*>& live = fontcombo_detail::TheLiveFontCombos();
    // Leaving the list first keeps RefreshFontMgrLists from reaching an object that is being torn
    // down.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (combo_ && plat::isWindow(combo_)) {
        // The old procedure goes back before the window is destroyed, so the destroy event no
        // longer enters ComboProc of a half-ended object.
        if (previous_)
            plat::setProc(combo_, previous_);
        plat::removeProp(combo_, kComboProcProp);
        plat::destroy(combo_);
    }
    // The tooltip is owned by the combo and may have gone with it, which is why it is tested
    // again.
    if (tooltip_ && plat::isWindow(tooltip_))
        plat::destroy(tooltip_);
}

void CFontCombo::Relay(const plat::Event& e) {
    if (tooltip_ && plat::isWindow(tooltip_))
        plat::send(tooltip_, plat::Ev::Control, plat::TTM_RELAYEVENT, 0, reinterpret_cast<intptr_t>(&e));
}

intptr_t CFontCombo::ComboProc(plat::Event& e) {
    bool mouse = e.kind == plat::Ev::MouseMove || e.kind == plat::Ev::ButtonDown || e.kind == plat::Ev::ButtonUp;
    bool keys = e.kind == plat::Ev::KeyDown || e.kind == plat::Ev::KeyUp || e.kind == plat::Ev::Char ||
                e.kind == plat::Ev::SysKeyDown || e.kind == plat::Ev::SysKeyUp || e.kind == plat::Ev::SysChar;
    bool doubleClick = e.kind == plat::Ev::ButtonDblClk && e.code == plat::VK_LBUTTON;
    if (e.kind == plat::Ev::Destroy) {
        // The local copy is needed because previous_ is cleared before the call. Clearing it also
        // tells the destructor that there is nothing left to restore.
        plat::WndProc previous = previous_;
        if (previous)
            plat::setProc(e.window, previous);
        plat::removeProp(e.window, kComboProcProp);
        previous_ = nullptr;
        return previous ? previous(e) : plat::defaultProc(e);
    }
    // Relayed before the toolbar test, so the tooltip sees the mouse even when the combo itself
    // does not get the event.
    if (mouse)
        Relay(e);
    if (mouse || keys || doubleClick) {
        bool leftPress = (e.kind == plat::Ev::ButtonDown || doubleClick) && e.code == plat::VK_LBUTTON;
        // A negative key state means the key is down. Returning 0 without calling the previous
        // procedure keeps the list from dropping while the combo is being moved.
        if (IsToolbarCustomizing() || (leftPress && plat::keyState(plat::VK_MENU) < 0)) {
            // The toolbar moves the combo.
            plat::send(plat::parent(GetHWND()), e.kind, e.code, e.wparam, e.lparam);
            return 0;
        }
    }
    return previous_ ? previous_(e) : plat::defaultProc(e);
}

std::string CFontCombo::GetItemText(int32_t index) const {
    namespace fc = fontcombo_detail;
    // Any negative index means the selection. If the answer is still negative nothing is selected,
    // and the placeholder text is returned.
    if (index < 0)
        index = int32_t(fc::ComboSend(combo_, plat::CB_GETCURSEL));
    if (index < 0)
        return LoadLanguageListString(10155, 1);
    intptr_t len = fc::ComboSend(combo_, plat::CB_GETLBTEXTLEN, uintptr_t(index));
    if (len < 0)
        return LoadLanguageListString(10155, 1);
    // One byte more than the length, for the terminating zero: a length of 5 needs a buffer of 6.
    // The text is then cut at the zero, as the box may report more than it copies.
    std::string text(size_t(len) + 1, '\0');
    fc::ComboSend(combo_, plat::CB_GETLBTEXT, uintptr_t(index), reinterpret_cast<intptr_t>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

uintptr_t CFontCombo::GetItemFlags(int32_t index) const {
    namespace fc = fontcombo_detail;
    if (index < 0)
        index = int32_t(fc::ComboSend(combo_, plat::CB_GETCURSEL));
    if (index < 0)
        return kFontEntryPlaceholder;
    return uintptr_t(fc::ComboSend(combo_, plat::CB_GETITEMDATA, uintptr_t(index)));
}

void CFontCombo::FillFontList() {
    namespace fc = fontcombo_detail;
    if (!combo_ || !plat::isWindow(combo_))
        return;
    // This removes the selection and any placeholder entry along with the names, so a caller that
    // needs them must put them back.
    fc::ComboSend(combo_, plat::CB_RESETCONTENT);
    MList* names = GetSharedFontNameList();
    for (int32_t i = 0; names && i < names->Count(); ++i) {
        auto* name = ObjectCast<MString>(names->At(i));
        if (!name)
            continue;
        std::string text(name->GetText());
        intptr_t at = fc::ComboSend(combo_, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
        // The font manager's family flags go with the name; without a
        // family record the entry carries none.
        if (at >= 0)
            fc::ComboSend(combo_, plat::CB_SETITEMDATA, uintptr_t(at), 0);
    }
    // Without a shared name list the box ends up empty and disabled.
    plat::enable(combo_, names != nullptr);
}

void RefreshFontMgrLists() {
    // A copy: refilling a list may run code that makes or ends a combo.
    const std::vector<CFontCombo*> live = fontcombo_detail::TheLiveFontCombos();
    // Each pointer is looked up in the real list again just before use, because an earlier refill
    // may have ended that combo and left the copy with a dangling pointer.
    for (CFontCombo* combo : live)
        if (std::find(fontcombo_detail::TheLiveFontCombos().begin(), fontcombo_detail::TheLiveFontCombos().end(),
                      combo) != fontcombo_detail::TheLiveFontCombos().end())
            combo->FillFontList();
}

void CFontCombo::UpdateFontPreview() {
    namespace fc = fontcombo_detail;
    plat::WindowId preview = FontPreviewWindow();
    if (!preview || !fc::PreviewWanted())
        return;
    // A placeholder is not a font, so there is nothing to sample and the preview is hidden.
    if (GetItemFlags(-1) == kFontEntryPlaceholder) {
        plat::show(preview, plat::SW_HIDE);
        return;
    }
    std::string name = GetItemText(-1);
    if (!plat::isVisible(preview))
        plat::show(preview, plat::SW_SHOWNOACTIVATE);
    plat::WindowId item = plat::dlgItem(preview, kFontPreviewText);
    if (!item)
        return;
    plat::LogFont lf;
    // A negative height asks for the size of the characters themselves, without the internal
    // leading of the cell.
    lf.height = -18;
    // A face name holds 32 characters including its terminating zero, so longer names are cut to
    // 31.
    lf.faceName = name.substr(0, 31);
    plat::Font font = plat::createFont(lf);
    plat::send(item, plat::Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&font), 0);
    std::u16string chars;
    // With no source installed the characters stay empty and FontPreviewSample falls back to the
    // font name.
    if (FontSampleSource source = fc::TheFontPreview().sample)
        chars = source().substr(0, 10);
    plat::setText(item, FontPreviewSample(chars, name));
}

void CFontCombo::ShowPreviewBeside() {
    plat::WindowId preview = FontPreviewWindow();
    if (!preview || !fontcombo_detail::PreviewWanted())
        return;
    plat::Rect combo = plat::windowRect(combo_);
    plat::Rect p = plat::windowRect(preview);
    int32_t width = p.right - p.left, height = p.bottom - p.top;
    int32_t x = combo.right;
    // The preview sits to the right of the combo unless it would leave the screen. With a screen
    // 1920 wide, a combo from 1600 to 1800 and a preview of 200, 1800 + 200 is too far, so x
    // becomes 1600 - 200 = 1400.
    if (x + width > plat::screenSize().cx)
        x = combo.left - width;
    plat::setPos(preview, 0, {x, combo.top, x + width, combo.top + height}, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    // Shown without activation, so the window with the open list stays active. UpdateFontPreview
    // comes last and hides the preview again if a placeholder is selected.
    plat::show(preview, plat::SW_SHOWNOACTIVATE);
    UpdateFontPreview();
}

void CFontCombo::ComboCommand(uint16_t code) {
    switch (code) {
    case plat::CBN_SELCHANGE:
        // The selection can also change while the list is closed; the preview is then hidden and
        // stays so.
        if (FontPreviewWindow() && plat::isVisible(FontPreviewWindow()))
            UpdateFontPreview();
        break;
    case plat::CBN_DROPDOWN:
        ShowPreviewBeside();
        break;
    case plat::CBN_CLOSEUP:
        if (plat::WindowId preview = FontPreviewWindow())
            plat::show(preview, plat::SW_HIDE);
        break;
    // The choice is reported here and not on a selection change, so moving through the open list
    // does not notify.
    case plat::CBN_SELENDOK:
        Notify(kNotifyFontChosen, intptr_t(combo_));
        break;
    default:
        break;
    }
}

// True means the event is dealt with and result is set; on false, result is left untouched.
bool CFontCombo::Handle(plat::Event& e, intptr_t* result) {
    namespace fc = fontcombo_detail;
    switch (e.kind) {
    case plat::Ev::Control:
        // Combo-box messages go to the inner box.
        if (e.code >= 0x140 && e.code <= 0x162) {
            *result = fc::ComboSend(combo_, e.code, e.wparam, e.lparam);
            return true;
        }
        return false;
    case plat::Ev::User:
        if (e.code == kMsgFillFontList) {
            FillFontList();
            *result = 0;
            return true;
        }
        if (e.code == kMsgInsertPlaceholder) {
            const char* text = reinterpret_cast<const char*>(e.lparam);
            // Unlike adding, inserting ignores the sort order, so the placeholder stays at the
            // index the sender gave.
            intptr_t at = fc::ComboSend(combo_, plat::CB_INSERTSTRING, e.wparam, reinterpret_cast<intptr_t>(text ? text : ""));
            // The value 16 marks the entry, which is how UpdateFontPreview tells it from a font.
            if (at >= 0)
                fc::ComboSend(combo_, plat::CB_SETITEMDATA, uintptr_t(at), intptr_t(kFontEntryPlaceholder));
            *result = at;
            return true;
        }
        return false;
    case plat::Ev::Enable:
        plat::enable(combo_, e.wparam != 0);
        *result = 0;
        return true;
    case plat::Ev::MouseMove:
    case plat::Ev::ButtonDown:
    case plat::Ev::ButtonUp:
        // The tooltip only listens: the answer is false, so the event is still handled as usual.
        Relay(e);
        return false;
    case plat::Ev::MeasureItem:
        if (auto* m = reinterpret_cast<plat::MeasureItemStruct*>(e.lparam); m && m->ctlId == kFontComboBoxId) {
            std::unique_ptr<plat::DC> dc = plat::DC::window(combo_);
            if (dc) {
                dc->setFont(GetDialogFont(1));
                // The height follows the dialog font that DrawItem also uses, and is at least 1.
                m->itemHeight = uint32_t(std::max(1, dc->textMetrics().height));
            }
            *result = 1;
            return true;
        }
        return false;
    case plat::Ev::DrawItem:
        if (auto* d = reinterpret_cast<const plat::DrawItemStruct*>(e.lparam); d && d->ctlId == kFontComboBoxId) {
            // An empty box asks for item -1, which draws nothing but still counts as handled.
            if (d->itemId >= 0 && d->dc) {
                plat::DC& dc = *d->dc;
                bool selected = (d->itemState & plat::ODS_SELECTED) != 0;
                plat::Color back = plat::sysColor(selected ? plat::COLOR_HIGHLIGHT : plat::COLOR_WINDOW);
                plat::Color fore = plat::sysColor(selected ? plat::COLOR_HIGHLIGHTTEXT : plat::COLOR_WINDOWTEXT);
                dc.setFont(GetDialogFont(1));
                dc.setTextColor(fore);
                dc.setBkColor(back);
                dc.setBkMode(plat::OPAQUE);
                std::string text = GetItemText(d->itemId);
                // The opaque fill covers the whole entry, so the icon and the focus rectangle must
                // come after it. The 16 pixels on the left leave room for the icon.
                dc.extTextOut({d->rect.left + 16, d->rect.top}, plat::ETO_CLIPPED | plat::ETO_OPAQUE, &d->rect, text);
                uintptr_t flags = d->itemData;
                // Bit 4 wins over bit 2: flags of 6 give icon 30006, flags of 2 give 30008.
                int32_t icon = (flags & 4) ? 30006 : (flags & 2) ? 30008 : 0;
                if (icon && flags != kFontEntryPlaceholder)
                    if (const plat::Module* program = GetProgramModule())
                        if (plat::Bitmap image = program->icon(plat::ResId(uint32_t(icon)), 16); image.width() > 0) {
                            plat::IconId id = plat::createIcon(image);
                            plat::drawIcon(dc, {d->rect.left, d->rect.top + 1}, id);
                            // The icon is created for each drawing, so it has to be released here
                            // or every repaint would lose a handle.
                            plat::destroyIcon(id);
                        }
                if (d->itemState & plat::ODS_FOCUS)
                    plat::drawFocusRect(dc, d->rect);
                // Moving the highlight redraws the entry, which keeps the preview following it.
                // UpdateFontPreview reads the box's current selection, not the entry being drawn.
                if ((d->itemAction & plat::ODA_SELECT) && selected)
                    UpdateFontPreview();
            }
            *result = 1;
            return true;
        }
        return false;
    case plat::Ev::Command:
        // The low word holds the sender's id and the high word the notification code; commands of
        // other controls are passed on.
        if (plat::loWord(e.wparam) == kFontComboBoxId) {
            ComboCommand(plat::hiWord(e.wparam));
            *result = 0;
            return true;
        }
        return false;
    default:
        return false;
    }
}

}  // namespace iw

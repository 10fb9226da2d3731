#include "Win/View/TextWindowAide.h"

#include <algorithm>

#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/MpObject.h"
#include "Core/Props/PropertyNames.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/View/TextCommands.h"
#include "Win/View/TextWndw.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/FontChange.h"
#include "fonts/KVXFont.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "text/composition/TString.h"
#include "text/content/TextTagIds.h"

namespace iw {

IW_REGISTER_CLASS(TextWindowAide);

namespace text_window_detail {

constexpr const char* kPositionKey = "TextEditor";
constexpr const char* kSymbolFont = "Inkwright X Symbols";
constexpr const char* kDefaultFace = "Arial";
// The right-to-left edition's faces and their character sets, and the
// double-byte editions' face (the Japanese Mincho face, "\x82\x6C\x82\x72
// \x96\xBE\x92\xA9" in Shift-JIS).
constexpr const char* kHebrewFace = "Miriam";
constexpr const char* kArabicFace = "Andalus";
constexpr const char* kMinchoFace = "\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D";
constexpr uint8_t kHebrewCharset = 177, kArabicCharset = 178;
constexpr uint16_t kHebrewKeyboard = 1037, kArabicKeyboard = 1025;
// The text window's command name (20120, 42), for its errors.
constexpr int32_t kCommitNameItem = 42;
// Display sizes: whole points from 9 to 72; fixed display 12.
constexpr int32_t kSmallestPoints = 9, kLargestPoints = 72, kFixedPoints = 12;
// Only one text window exists: the aide whose control is subclassed.
TextWindowAide* gAide = nullptr;

plat::WindowId FrameWindow() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

// The dialog window of the aide and the offsets of the items from its top,
// kept from creation for the layout.
struct Offsets {
    int32_t controlTop = 0;
    int32_t buttonTop = 0;
};
Offsets gOffsets;

}  // namespace text_window_detail

namespace twd = text_window_detail;

std::u16string ControlTextOf(const TString* text) {
    std::u16string out;
    if (!text)
        return out;
    const int32_t count = text->PositionCount() - 1;  // without the last paragraph end
    if (count <= 0)
        return out;
    out.resize(static_cast<size_t>(count));
    const int32_t got = text->GetChars(out.data(), 0, count);
    out.resize(static_cast<size_t>(std::clamp(got, 0, count)));
    // Right-to-left letters kept in the symbol range show as the letters.
    text->ShowRightToLeftChars(out);
    return out;
}

bool& TextWindowAide::FixedDisplay() {
    static bool fixed = false;
    return fixed;
}

bool& TextWindowAide::ShowInvisibles() {
    static bool show = false;
    return show;
}

bool TextWindowAide::SymbolFontAvailable() {
    static int checked = -1;
    if (checked < 0) {
        CIwFontFamily* family = nullptr;
        CIwFontMgr* fonts = GetFontMgr();
        checked = fonts && fonts->FindDisplayFamily(twd::kSymbolFont, &family) == 0 && family ? 1 : 0;
    }
    return checked == 1;
}

plat::RichCharFormat TextWindowAide::DefaultFormat(uint16_t keyboardLanguage) {
    plat::RichCharFormat format;
    format.setFace(twd::kDefaultFace);
    format.heightTwips = twd::kFixedPoints * 20;
    format.color = 0;
    if (IsRightToLeftEdition()) {
        bool hebrew = keyboardLanguage == twd::kHebrewKeyboard;
        bool arabic = keyboardLanguage == twd::kArabicKeyboard;
        if (keyboardLanguage == 0) {
            hebrew = GetSystemCharset() == twd::kHebrewCharset;
            arabic = GetSystemCharset() == twd::kArabicCharset;
        }
        if (hebrew) {
            format.setFace(twd::kHebrewFace);
            format.charSet = twd::kHebrewCharset;
        } else if (arabic) {
            format.setFace(twd::kArabicFace);
            format.charSet = twd::kArabicCharset;
        }
    } else if (IsDoubleByteMode()) {
        format.setFace(twd::kMinchoFace);
    }
    return format;
}

plat::RichAlign TextWindowAide::ControlAlignment(const plat::RichCharFormat& defaultFormat) {
    if (!IsRightToLeftEdition())
        return plat::RichAlign::Left;
    const std::string_view face(defaultFormat.face);
    return face == twd::kHebrewFace || face == twd::kArabicFace ? plat::RichAlign::Right : plat::RichAlign::Left;
}

plat::RichCharFormat TextWindowAide::RunFormat(VDict* tags, bool fixed) {
    // Only the right-to-left edition asks the keyboard.
    plat::RichCharFormat format = DefaultFormat(IsRightToLeftEdition() ? plat::keyboardLayoutLanguage() : 0);
    if (!tags)
        return format;
    if (auto* font = ObjectCast<KVXFont>(GetTagObject(tags, tag::kFont))) {
        const std::string family = FontNameText(font->GetFamilyName());
        if (!family.empty()) {
            format.setFace(family);
            // The family's own character set (177 Hebrew, 178 Arabic...).
            int32_t charset = 0;
            font->IsDbcs(&charset);
            format.charSet = static_cast<uint8_t>(charset);
        }
        // Style bits: 1 bold, 2 italic.
        format.bold = (font->GetStyle() & 1) != 0;
        format.italic = (font->GetStyle() & 2) != 0;
        if (!fixed) {
            const int32_t points = static_cast<int32_t>((font->GetSize() + 0x8000) >> 16);
            format.heightTwips = std::clamp(points, twd::kSmallestPoints, twd::kLargestPoints) * 20;
        }
    }
    if (!fixed) {
        auto* fill = dynamic_cast<MpObject*>(GetTagObject(tags, tag::kTextFill));
        if (auto* color = fill ? ObjectCast<Color6>(fill->GetObjectProp(PropName(Prop::kColor), 0)) : nullptr) {
            uint16_t rgb[3] = {0, 0, 0};
            color->GetRGB(rgb);
            format.color = ColorRefFromRGB48(rgb);
        }
    }
    return format;
}

TextWindowAide::~TextWindowAide() {
    if (twd::gAide == this)
        twd::gAide = nullptr;
}

TextWndw* TextWindowAide::Panel() const {
    return ObjectCast<TextWndw>(GetManager());
}

plat::WindowId TextWindowAide::Control() const {
    const plat::WindowId w = GetDialogWindow();
    return w && plat::isWindow(w) ? plat::dlgItem(w, kControl) : 0;
}

void TextWindowAide::FocusControl() {
    if (const plat::WindowId c = Control(); c && plat::focus() != c)
        plat::setFocus(c);
}

VeltoAide* TextWindowAide::InitAide(int32_t classId) {
    DialogAide::InitAide(classId);
    twd::gAide = this;
    CreateResourceDialog(kTemplate, twd::FrameWindow(), 0, [this](plat::Event& e) { return DialogMessage(e); });
    return this;
}

void TextWindowAide::Activate() {
    const plat::WindowId w = GetDialogWindow();
    if (!w || !plat::isWindow(w))
        return;
    plat::show(w, plat::SW_SHOW);
    Shown();
    DialogAide::Activate();
    FocusControl();
}

void TextWindowAide::HideWindow() {
    const plat::WindowId w = GetDialogWindow();
    if (!w || !plat::isWindow(w))
        return;
    SaveWindowPos(w, twd::kPositionKey);
    plat::show(w, plat::SW_HIDE);
    Hidden();
}

void TextWindowAide::ShowText(TString* text, int32_t start, int32_t length) {
    const plat::WindowId c = Control();
    if (!c)
        return;
    internal_ = true;
    const std::u16string chars = ControlTextOf(text);
    // The alignment first: the text set next takes it (left outside the
    // right-to-left edition).
    plat::setRichAlignment(c, ControlAlignment(DefaultFormat(IsRightToLeftEdition() ? plat::keyboardLayoutLanguage() : 0)));
    plat::setRichText16(c, chars);
    // One format per style run.
    const bool fixed = FixedDisplay();
    for (int32_t p = 0; text && p < static_cast<int32_t>(chars.size());) {
        int32_t run = text->CharsToRunEnd(p);
        if (run <= 0)
            run = 1;
        OPtr<VDict> tags(text->GetRangeTags(p, 1));
        plat::setRichFormat(c, p, std::min<int32_t>(p + run, static_cast<int32_t>(chars.size())),
                            RunFormat(tags.get(), fixed));
        p += run;
    }
    plat::send(c, plat::Ev::Control, plat::EM_SETSEL, uintptr_t(start), start + length);
    plat::send(c, plat::Ev::Control, plat::EM_SCROLLCARET, 0, 0);
    internal_ = false;
}

void TextWindowAide::SetInsertionFormat(VDict* tags) {
    if (const plat::WindowId c = Control()) {
        const plat::RichCharFormat format = RunFormat(tags, FixedDisplay());
        plat::send(c, plat::Ev::Control, plat::EM_SETCHARFORMAT, plat::SCF_DEFAULT, reinterpret_cast<intptr_t>(&format));
    }
}

void TextWindowAide::ControlSelection(int32_t* start, int32_t* length) const {
    uint32_t s = 0, e = 0;
    if (const plat::WindowId c = Control())
        plat::send(c, plat::Ev::Control, plat::EM_GETSEL, reinterpret_cast<uintptr_t>(&s), reinterpret_cast<intptr_t>(&e));
    *start = static_cast<int32_t>(std::min(s, e));
    *length = static_cast<int32_t>(std::max(s, e) - std::min(s, e));
}

void TextWindowAide::ReportSelection() {
    TextWndw* panel = Panel();
    if (!panel || !panel->IsOpen())
        return;
    int32_t start = 0, length = 0;
    ControlSelection(&start, &length);
    int32_t oldStart = 0, oldLength = 0;
    panel->GetSelection(&oldStart, &oldLength);
    // Moving the caret ends a typing step; an unchanged selection does not.
    if (start != oldStart || length != oldLength)
        panel->SetSelection(start, length);
}

intptr_t TextWindowAide::ControlMessage(plat::Event& e) {
    TextWndw* panel = Panel();
    if (e.kind == plat::Ev::GetDlgCode && controlProc_) {
        // Ctrl+B is the window's bold, not the frame's shortcut of the same
        // key: the main loop leaves it to the control.
        intptr_t code = controlProc_(e);
        if (e.wparam == 'B' && plat::keyState(plat::VK_CONTROL) < 0)
            code |= kFieldKeepsShortcut;
        return code;
    }
    if (internal_ || !panel || !panel->IsOpen() || !controlProc_)
        return controlProc_ ? controlProc_(e) : plat::defaultProc(e);
    const plat::WindowId c = e.window;
    // The control's own messages (the selection and text asked for here
    // among them) pass; only the edits are mirrored.
    const bool edit = e.kind == plat::Ev::Char || e.kind == plat::Ev::KeyDown ||
                      (e.kind == plat::Ev::Control && (e.code == plat::WM_CUT || e.code == plat::WM_PASTE || e.code == plat::WM_COPY ||
                                                       e.code == plat::EM_REPLACESEL || e.code == plat::RichEditTyped));
    if (!edit) {
        const intptr_t result = controlProc_(e);
        if (e.kind == plat::Ev::ButtonUp || (e.kind == plat::Ev::MouseMove && (e.wparam & plat::MK_LBUTTON)))
            ReportSelection();
        return result;
    }
    try {
        int32_t start = 0, length = 0;
        ControlSelection(&start, &length);
        // What the control changed: the characters now at the selection's
        // start go into the copy in place of the selection.
        const auto mirrorChange = [&](const std::u16string& before, bool merge) {
            const std::u16string after = plat::richText16(c);
            const int64_t inserted = int64_t(after.size()) - (int64_t(before.size()) - length);
            if (inserted < 0 || size_t(start) + size_t(inserted) > after.size())
                return;
            if (inserted == 0) {
                if (length > 0)
                    panel->DeleteText(start, length);
                return;
            }
            panel->InsertChars(start, length, after.substr(size_t(start), size_t(inserted)), merge);
        };
        const auto passMirrored = [&](bool merge) {
            const std::u16string before = plat::richText16(c);
            const intptr_t result = controlProc_(e);
            mirrorChange(before, merge);
            return result;
        };
        if (e.kind == plat::Ev::Char) {
            const uint32_t ch = uint32_t(e.wparam) & 0xFF;
            switch (ch) {
            case 0x02:  // Ctrl+B: bold, as the text menu gives it
                // On the control's selection as it stands now.
                ReportSelection();
                SetFontChange(nullptr, -kFixedOne, 1, 0);
                ApplyFontChange(panel->GetDocument());
                return 0;
            case 0x1A:  // Ctrl+Z / Ctrl+Y: the window's own undo
                panel->Undo();
                return 0;
            case 0x19:
                panel->Redo();
                return 0;
            case 0x08:
                if (length > 0)
                    panel->DeleteText(start, length);
                else if (start > 0)
                    panel->DeleteText(start - 1, 1);
                return controlProc_(e);
            case 0x0D: {
                const bool restyled = panel->InsertChars(start, length, u"\r");
                const intptr_t result = controlProc_(e);
                // The new paragraph took its next style: the runs show again.
                if (restyled) {
                    panel->Redisplay();
                    DocMan* document = panel->GetDocument();
                    SetInsertionFormat(document ? ObjectCast<VDict>(document->GetValue("TextAttrsCur")) : nullptr);
                }
                return result;
            }
            case 0x18:  // Ctrl+X, Ctrl+V: the control sends itself a cut or paste
            case 0x16:
                return controlProc_(e);
            case 0x01:
            case 0x03:
                return controlProc_(e);
            default:
                if (ch < 0x20 || ch == 0x7F)
                    return 0;
                if (panel->GetCurrentText() && panel->GetCurrentText()->PositionCount() - length >= 28000) {
                    PostError(err::kMemory, 0, GetCommandName(twd::kCommitNameItem));
                    return 0;
                }
                return passMirrored(true);
            }
        }
        if (e.kind == plat::Ev::KeyDown && IsRightToLeftEdition() && !IsNavigationKey(uint32_t(e.wparam)))
            SwitchFontForKeyboard(panel);
        if (e.kind == plat::Ev::KeyDown && e.wparam == plat::VK_DELETE) {
            TString* text = panel->GetCurrentText();
            if (length > 0)
                panel->DeleteText(start, length);
            else if (text && start < text->PositionCount() - 1)
                panel->DeleteText(start, 1);
            return controlProc_(e);
        }
        if (e.kind == plat::Ev::Control) {
            if (e.code == plat::WM_COPY || e.code == plat::WM_CUT || e.code == plat::WM_PASTE)
                ReportSelection();
            // The window's copy puts the range in its container on the
            // clipboard; a text without a container copies as plain text.
            if (e.code == plat::WM_COPY)
                return panel->Copy() ? 0 : controlProc_(e);
            if (e.code == plat::WM_CUT) {
                const bool copied = panel->Copy();
                if (length > 0)
                    panel->DeleteText(start, length);
                if (!copied)
                    return controlProc_(e);
                panel->Redisplay();
                return 0;
            }
            // Text containers on the clipboard paste with their attributes;
            // anything else as the control's plain text.
            if (e.code == plat::WM_PASTE && panel->Paste())
                return 0;
            if (e.code == plat::WM_PASTE || e.code == plat::EM_REPLACESEL)
                return passMirrored(false);
            if (e.code == plat::RichEditTyped) {
                const auto* typed = reinterpret_cast<const plat::RichTyped*>(e.lparam);
                if (!typed || !typed->chars)
                    return 0;
                // Into the copy first: a result the copy refuses never
                // reaches the control.
                panel->InsertChars(start, length, std::u16string(typed->chars, typed->count));
                return controlProc_(e);
            }
        }
    } catch (const ExceptionRec& ex) {
        PostError(ex.code(), 0, GetCommandName(twd::kCommitNameItem));
        panel->Redisplay();
        return 0;
    }
    const intptr_t result = controlProc_(e);
    // The caret moved: by the keys, or by the mouse.
    if (e.kind == plat::Ev::KeyDown || e.kind == plat::Ev::ButtonUp ||
        (e.kind == plat::Ev::MouseMove && (e.wparam & plat::MK_LBUTTON)))
        ReportSelection();
    return result;
}

bool TextWindowAide::IsNavigationKey(uint32_t vk) {
    switch (vk) {
    case plat::VK_BACK:
    case plat::VK_TAB:
    case plat::VK_DELETE:
    case plat::VK_PRIOR:
    case plat::VK_NEXT:
    case plat::VK_END:
    case plat::VK_HOME:
    case plat::VK_LEFT:
    case plat::VK_UP:
    case plat::VK_RIGHT:
    case plat::VK_DOWN:
    case plat::VK_SHIFT:
    case plat::VK_CONTROL:
    case plat::VK_MENU:
        return true;
    default:
        return false;
    }
}

bool TextWindowAide::SwitchFontForKeyboard(TextWndw* panel) {
    DocMan* document = panel ? panel->GetDocument() : nullptr;
    if (!document)
        return false;
    auto* typing = ObjectCast<VDict>(document->GetValue("TextAttrsCur"));
    auto* font = ObjectCast<KVXFont>(GetTagObject(typing, tag::kFont));
    // The keyboard's script changed since the last key (Hebrew, Arabic or
    // another): the font manager's font for that script, when it has one,
    // goes to the window's selection or its typing attributes.
    if (!NeedsFontSwitch(font, 0) || !GetFontChange().family)
        return false;
    ApplyFontChange(document);
    return true;
}

plat::Point TextWindowAide::MinimumTrackSize() {
    // 190 by 110 dialog units: room for the check boxes, the three buttons
    // and a few lines of text.
    const plat::Rect least = plat::dialogUnitsToPixels(plat::Rect{0, 0, 190, 110});
    return plat::Point{least.right - least.left, least.bottom - least.top};
}

void TextWindowAide::Layout() {
    const plat::WindowId w = GetDialogWindow();
    if (!w || !plat::isWindow(w))
        return;
    const plat::Rect client = plat::clientRect(w);
    if (const plat::WindowId c = plat::dlgItem(w, kControl))
        plat::setPos(c, plat::kZTop, plat::Rect{-1, twd::gOffsets.controlTop, client.right, client.bottom},
                     plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    int32_t right = client.right - 10;
    for (uint32_t id : {kApply, kCancel, kOk}) {
        const plat::WindowId b = plat::dlgItem(w, id);
        if (!b)
            continue;
        const plat::Rect r = plat::windowRect(b);
        const int32_t width = r.right - r.left, height = r.bottom - r.top;
        plat::setPos(b, plat::kZTop, plat::Rect{right - width, twd::gOffsets.buttonTop, right, twd::gOffsets.buttonTop + height},
                     plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        plat::invalidate(b, static_cast<const plat::Rect*>(nullptr), true);
        right -= width + 5;
    }
    if (const plat::WindowId c = plat::dlgItem(w, kControl))
        plat::send(c, plat::Ev::Control, plat::EM_SCROLLCARET, 0, 0);
}

intptr_t TextWindowAide::DialogMessage(plat::Event& e) {
    TextWndw* panel = Panel();
    switch (e.kind) {
    case plat::Ev::InitDialog: {
        SetDialogWindow(e.window);
        const plat::Rect dialog = plat::windowRect(e.window);
        if (const plat::WindowId c = plat::dlgItem(e.window, kControl)) {
            twd::gOffsets.controlTop = plat::windowRect(c).top - dialog.top;
            controlProc_ = plat::setProc(c, [this](plat::Event& m) { return ControlMessage(m); });
        }
        if (const plat::WindowId ok = plat::dlgItem(e.window, kOk))
            twd::gOffsets.buttonTop = plat::windowRect(ok).top - dialog.top;
        plat::checkDlgButton(e.window, kFixedDisplay, FixedDisplay() ? plat::BST_CHECKED : plat::BST_UNCHECKED);
        if (!SymbolFontAvailable())
            ShowInvisibles() = false;
        plat::checkDlgButton(e.window, kShowInvisibles, ShowInvisibles() ? plat::BST_CHECKED : plat::BST_UNCHECKED);
        if (const plat::WindowId box = plat::dlgItem(e.window, kShowInvisibles))
            plat::enable(box, SymbolFontAvailable());
        RestoreWindowPos(e.window, twd::kPositionKey);
        // The procedure answers the size limits only from now on.
        plat::refreshTrackLimits(e.window);
        Layout();
        return 0;
    }
    case plat::Ev::Size:
        Layout();
        return 0;
    case plat::Ev::GetMinMaxInfo:
        if (auto* info = reinterpret_cast<plat::MinMaxInfo*>(e.lparam)) {
            const plat::Point least = MinimumTrackSize();
            info->minTrackSize = least;
        }
        return 0;
    case plat::Ev::Command: {
        if (!panel)
            return 0;
        try {
            switch (e.code) {
            case kOk:
                panel->Close(true);
                return 1;
            case kCancel:
                panel->Close(false);
                return 1;
            case kApply:
                panel->ApplyNow();
                FocusControl();
                return 1;
            case kFixedDisplay:
            case kShowInvisibles: {
                const bool on = plat::isDlgButtonChecked(e.window, e.code) == plat::BST_CHECKED;
                (e.code == kFixedDisplay ? FixedDisplay() : ShowInvisibles()) = on;
                panel->Redisplay();
                FocusControl();
                return 1;
            }
            default:
                return 0;
            }
        } catch (const ExceptionRec& ex) {
            PostError(ex.code(), 0, GetCommandName(twd::kCommitNameItem));
            return 1;
        }
    }
    case plat::Ev::Close:
        if (panel)
            panel->Close(false);
        return 1;
    case plat::Ev::Destroy:
        SaveWindowPos(e.window, twd::kPositionKey);
        if (const plat::WindowId c = plat::dlgItem(e.window, kControl); c && controlProc_)
            plat::setProc(c, controlProc_);
        controlProc_ = nullptr;
        SetDialogWindow(0);
        return 0;
    default:
        return 0;
    }
}

}  // namespace iw

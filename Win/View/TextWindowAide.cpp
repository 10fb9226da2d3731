#include "Win/View/TextWindowAide.h"

#include <algorithm>
#include <cctype>
#include <vector>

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
#include "Core/Resources/AppUtilities.h"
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
#include "platform/font.h"
#include "platform/window.h"
#include "text/composition/TString.h"
#include "text/content/TextTagIds.h"

namespace iw {

IW_REGISTER_CLASS(TextWindowAide);

namespace text_window_detail {

// The same key serves saving and restoring, so the position written on hiding or destroying is the
// one the next InitDialog reads.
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

// Gives 0 when there is no application aide; InitAide passes the result on as the dialog's owner.
plat::WindowId FrameWindow() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

// The dialog window of the aide and the offsets of the items from its top,
// kept from creation for the layout.
struct Offsets {
    // Both offsets are measured in InitDialog, while the items still stand where the template put
    // them; Layout then reuses them unchanged, so resizing moves items sideways but not down.
    int32_t controlTop = 0;
    int32_t buttonTop = 0;
};
Offsets gOffsets;

}  // namespace text_window_detail

namespace twd = text_window_detail;

std::u16string ControlTextOf(const TString* text, bool invisibles) {
    std::u16string out;
    if (!text)
        return out;
    const int32_t count = text->PositionCount() - 1;  // without the last paragraph end
    if (count <= 0)
        return out;
    out.resize(static_cast<size_t>(count));
    const int32_t got = text->GetChars(out.data(), 0, count);
    // The number of characters delivered decides the final length, held to the buffer's size, so a
    // short answer leaves no unfilled characters at the end.
    out.resize(static_cast<size_t>(std::clamp(got, 0, count)));
    // Right-to-left letters kept in the symbol range show as the letters;
    // the double-byte editions' two-byte codes show as their characters.
    text->ShowRightToLeftChars(out);
    // A character the edition has no code for is already Unicode.
    if (IsDoubleByteMode())
        std::transform(out.begin(), out.end(), out.begin(), [](char16_t c) {
            // 0xFFFD is the answer for a code without a character; keeping c then avoids replacing
            // a good Unicode character with the replacement sign.
            const char16_t shown = StoredCharToUnicode(c);
            return shown == 0xFFFD ? c : shown;
        });
    if (!invisibles)
        return out;
    std::u16string shown;
    shown.reserve(out.size() + out.size() / 4);
    for (const char16_t c : out) {
        if (const uint16_t marker = SpecialCharMarker(c)) {
            shown.push_back(char16_t(marker));
            shown.push_back(MarkerStandIn(c));
        } else {
            shown.push_back(c);
        }
    }
    return shown;
}

// The second half of a pair. A paragraph end and a line break (11, or 8232, which becomes 11) stay
// breaks so that the control still wraps there; whatever else has a marker, such as a tab, gets a
// space.
char16_t MarkerStandIn(char16_t c) {
    if (c == 13)
        return 13;
    return c == 11 || c == 8232 ? char16_t(11) : u' ';
}

bool IsMarkerStandIn(char16_t c) {
    return c == u' ' || c == 13 || c == 11;
}

int32_t TextPositionOf(std::u16string_view control, int32_t p, bool invisibles) {
    p = std::clamp(p, 0, static_cast<int32_t>(control.size()));
    if (!invisibles)
        return p;
    const auto standIns = std::count_if(control.begin(), control.begin() + p, IsMarkerStandIn);
    return p - static_cast<int32_t>(standIns);
}

// The opposite direction: how many control characters n text characters take up from a control
// position. In a, marker, space, b two characters from 0 take 1 + 2 = 3. A negative n gives 0, and
// a count running past the end stops at the end.
int32_t ControlCount(std::u16string_view control, int32_t from, int32_t n, bool invisibles) {
    const int32_t size = static_cast<int32_t>(control.size());
    from = std::clamp(from, 0, size);
    if (!invisibles)
        return std::clamp(n, 0, size - from);
    int32_t i = from;
    for (int32_t k = 0; k < n && i < size; ++k)
        i += i + 1 < size && IsMarkerStandIn(control[size_t(i) + 1]) && !IsMarkerStandIn(control[size_t(i)]) ? 2 : 1;
    return i - from;
}

int32_t ControlPositionOf(std::u16string_view control, int32_t position, bool invisibles) {
    return ControlCount(control, 0, position, invisibles);
}

int32_t MoveOutOfMarkerGroup(std::u16string_view control, int32_t p, bool right) {
    const int32_t size = static_cast<int32_t>(control.size());
    if (p <= 0 || p >= size || !IsMarkerStandIn(control[size_t(p)]) || IsMarkerStandIn(control[size_t(p) - 1]))
        return p;
    return right ? p + 1 : p - 1;
}

// Returned by reference so that the check box handler can assign to it. Being static, the setting
// is shared by the whole class and outlives the dialog.
bool& TextWindowAide::FixedDisplay() {
    static bool fixed = false;
    return fixed;
}

bool& TextWindowAide::ShowInvisibles() {
    static bool show = false;
    return show;
}

namespace text_window_detail {
// -1 until looked up, then 0 or 1.
int& SymbolFontState() {
    static int state = -1;
    return state;
}
}  // namespace text_window_detail

// The font list is searched once and the answer kept, since this is asked on nearly every key and
// for each run formatted. A font installed later is noticed only after RecheckSymbolFont.
bool TextWindowAide::SymbolFontAvailable() {
    int& state = twd::SymbolFontState();
    if (state < 0) {
        // Among the installed families, whatever the case of the name.
        const std::string_view wanted(twd::kSymbolFont);
        const auto same = [&](const std::string& name) {
            return name.size() == wanted.size() &&
                   std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
                       return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                   });
        };
        // Set before the search, so that a missing font is remembered as well and the list is not
        // walked again on the next call.
        state = 0;
        for (const plat::FontFamilyStyles& family : plat::fontFamilies())
            if (same(family.faceName)) {
                state = 1;
                break;
            }
    }
    return state == 1;
}

void TextWindowAide::RecheckSymbolFont() {
    twd::SymbolFontState() = -1;
}

// Code that converts positions or formats markers asks this and not ShowInvisibles alone: without
// the symbol font the text is shown without markers, and both sides must agree on that.
bool TextWindowAide::InvisiblesShown() {
    return ShowInvisibles() && SymbolFontAvailable();
}

plat::RichCharFormat TextWindowAide::InvisiblesFormat() {
    plat::RichCharFormat format;
    format.setFace(twd::kSymbolFont);
    // Heights are in twentieths of a point, so 9 points become 180.
    format.heightTwips = twd::kSmallestPoints * 20;
    const uint16_t grey[3] = {39321, 39321, 39321};
    format.color = ColorRefFromRGB48(grey);
    format.charSet = 0;
    return format;
}

// The format of text without tags, and the base RunFormat starts from: Arial, 12 points (240
// twips), black. The edition may replace the face, and in the right-to-left edition the keyboard
// language selects between Hebrew and Arabic.
plat::RichCharFormat TextWindowAide::DefaultFormat(uint16_t keyboardLanguage) {
    plat::RichCharFormat format;
    format.setFace(twd::kDefaultFace);
    format.heightTwips = twd::kFixedPoints * 20;
    format.color = 0;
    if (IsRightToLeftEdition()) {
        bool hebrew = keyboardLanguage == twd::kHebrewKeyboard;
        bool arabic = keyboardLanguage == twd::kArabicKeyboard;
        // A language of 0 means the keyboard is not known, and the system character set decides. A
        // known language that is neither Hebrew nor Arabic, such as 1033, leaves both flags false
        // and the default face in place.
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

// Judges by the face DefaultFormat chose, so a change of the Hebrew or Arabic face there carries
// over here through the shared constants. It is one alignment for the whole control, not one for
// each paragraph.
plat::RichAlign TextWindowAide::ControlAlignment(const plat::RichCharFormat& defaultFormat) {
    if (!IsRightToLeftEdition())
        return plat::RichAlign::Left;
    const std::string_view face(defaultFormat.face);
    return face == twd::kHebrewFace || face == twd::kArabicFace ? plat::RichAlign::Right : plat::RichAlign::Left;
}

// Turns the tags of a style run into a control format. Null tags, or tags without a font or fill,
// leave the matching parts of the default. With fixed display on, face, bold and italic still
// follow the run, while size and colour stay at 12 points and black.
plat::RichCharFormat TextWindowAide::RunFormat(VDict* tags, bool fixed) {
    // Only the right-to-left edition asks the keyboard.
    plat::RichCharFormat format = DefaultFormat(IsRightToLeftEdition() ? plat::keyboardLayoutLanguage() : 0);
    if (!tags)
        return format;
    if (auto* font = ObjectCast<KVXFont>(GetTagObject(tags, tag::kFont))) {
        // A font whose family has no name keeps the default face and character set together; its
        // style and size are still used below.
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
            // The size is a 16.16 fixed-point number, and adding 0x8000 rounds it to the nearest
            // point: 10.5 becomes 11 and then 220 twips. Sizes outside 9 to 72 are shown at the
            // limit, so 6 points show as 9.
            const int32_t points = static_cast<int32_t>((font->GetSize() + 0x8000) >> 16);
            format.heightTwips = std::clamp(points, twd::kSmallestPoints, twd::kLargestPoints) * 20;
        }
    }
    if (!fixed) {
        auto* fill = dynamic_cast<MpObject*>(GetTagObject(tags, tag::kTextFill));
        // A fill whose colour property is not a Color6 leaves the default black.
        if (auto* color = fill ? ObjectCast<Color6>(fill->GetObjectProp(PropName(Prop::kColor), 0)) : nullptr) {
            uint16_t rgb[3] = {0, 0, 0};
            color->GetRGB(rgb);
            format.color = ColorRefFromRGB48(rgb);
        }
    }
    return format;
}

// The pointer is cleared only if it still names this aide, so that destroying an older one does
// not drop a newer one's entry.
TextWindowAide::~TextWindowAide() {
    if (twd::gAide == this)
        twd::gAide = nullptr;
}

TextWndw* TextWindowAide::Panel() const {
    return ObjectCast<TextWndw>(GetManager());
}

// Looked up on each call instead of being stored, so that a dialog not yet created or already
// destroyed gives 0. Callers test for 0 before they send anything.
plat::WindowId TextWindowAide::Control() const {
    const plat::WindowId w = GetDialogWindow();
    return w && plat::isWindow(w) ? plat::dlgItem(w, kControl) : 0;
}

// Focus is set only when it is elsewhere, which spares the control a needless focus change.
void TextWindowAide::FocusControl() {
    if (const plat::WindowId c = Control(); c && plat::focus() != c)
        plat::setFocus(c);
}

VeltoAide* TextWindowAide::InitAide(int32_t classId) {
    DialogAide::InitAide(classId);
    twd::gAide = this;
    // The handler captures this aide by pointer, so the aide has to outlive the dialog's messages.
    CreateResourceDialog(kTemplate, twd::FrameWindow(), 0, [this](plat::Event& e) { return DialogMessage(e); });
    return this;
}

// Does nothing without a live dialog. The focus goes to the control last, after the window is
// shown and the base class has done its own activation.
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
    // The position is saved here as well as on Destroy, because hiding leaves the dialog alive.
    SaveWindowPos(w, twd::kPositionKey);
    plat::show(w, plat::SW_HIDE);
    Hidden();
}

// Rebuilds the whole control from the text. start and length are text positions; the control's own
// positions are worked out here. The order is alignment, text, formats, selection, since each step
// works on what the one before has set.
void TextWindowAide::ShowText(TString* text, int32_t start, int32_t length) {
    const plat::WindowId c = Control();
    if (!c)
        return;
    // While this is set, ControlMessage hands messages straight to the control, so that filling it
    // is not taken for the user's editing.
    internal_ = true;
    const bool invisibles = InvisiblesShown();
    const std::u16string chars = ControlTextOf(text, invisibles);
    const std::u16string_view view(chars);
    // The alignment first: the text set next takes it (left outside the
    // right-to-left edition).
    plat::setRichAlignment(c, ControlAlignment(DefaultFormat(IsRightToLeftEdition() ? plat::keyboardLayoutLanguage() : 0)));
    plat::setRichText16(c, chars);
    // One format per style run, the markers in theirs.
    const bool fixed = FixedDisplay();
    // The number of text characters really shown. It is derived from the control string and not
    // from the TString, so that the loop cannot run past what ControlTextOf delivered.
    const int32_t shown = TextPositionOf(view, static_cast<int32_t>(chars.size()), invisibles);
    int32_t at = 0;  // the control position of p
    for (int32_t p = 0; text && p < shown;) {
        int32_t run = text->CharsToRunEnd(p);
        // At least 1, so that the loop moves on even if the run end is reported at p itself, and
        // at most what is left to show.
        run = std::clamp(run, 1, shown - p);
        OPtr<VDict> tags(text->GetRangeTags(p, 1));
        // Two positions advance side by side: p by text characters and at by control characters. A
        // run of 3 characters with one marked space moves p by 3 and at by 4.
        const int32_t count = ControlCount(view, at, run, invisibles);
        FormatControlRange(view, at, count, RunFormat(tags.get(), fixed));
        at += count;
        p += run;
    }
    const int32_t from = ControlPositionOf(view, start, invisibles);
    const int32_t to = from + ControlCount(view, from, length, invisibles);
    plat::send(c, plat::Ev::Control, plat::EM_SETSEL, uintptr_t(from), to);
    plat::send(c, plat::Ev::Control, plat::EM_SCROLLCARET, 0, 0);
    internal_ = false;
}

// from and count are control positions. The run's format is laid over the whole range first and
// the marker pairs inside it are set afterwards; the other way round the run would wipe out the
// symbol font. chars is the control's string and is read only while invisibles show.
void TextWindowAide::FormatControlRange(std::u16string_view chars, int32_t from, int32_t count,
                                        const plat::RichCharFormat& run) {
    const plat::WindowId c = Control();
    if (!c || count <= 0)
        return;
    plat::setRichFormat(c, from, from + count, run);
    if (!InvisiblesShown())
        return;
    const plat::RichCharFormat marker = InvisiblesFormat();
    const int32_t end = std::min(from + count, static_cast<int32_t>(chars.size()));
    for (int32_t i = from; i + 1 < end; ++i)
        if (!IsMarkerStandIn(chars[size_t(i)]) && IsMarkerStandIn(chars[size_t(i) + 1])) {
            plat::setRichFormat(c, i, i + 2, marker);
            ++i;
        }
}

// Types the pair for ch at the control's selection, replacing what is selected. Only the control
// changes; callers put ch into the copy themselves. A character without a marker does nothing.
void TextWindowAide::InsertMarkerGroup(char16_t ch) {
    const plat::WindowId c = Control();
    const uint16_t marker = SpecialCharMarker(ch);
    if (!c || !marker)
        return;
    uint32_t s = 0, e = 0;
    plat::send(c, plat::Ev::Control, plat::EM_GETSEL, reinterpret_cast<uintptr_t>(&s), reinterpret_cast<intptr_t>(&e));
    // The flag is put back to its earlier value instead of false, because TypeCharacter calls this
    // with the flag already set and goes on relying on it.
    const bool keep = internal_;
    internal_ = true;
    // The marker is typed in a Latin face: in the right-to-left edition the
    // Hebrew keyboard, when it was in use, is made the active one again.
    const bool hebrew = IsRightToLeftEdition() && plat::keyboardLayoutLanguage() == twd::kHebrewKeyboard;
    const plat::RichCharFormat format = InvisiblesFormat();
    plat::send(c, plat::Ev::Control, plat::EM_SETCHARFORMAT, plat::SCF_SELECTION, reinterpret_cast<intptr_t>(&format));
    const char16_t group[2] = {char16_t(marker), MarkerStandIn(ch)};
    plat::typeRichText16(c, std::u16string_view(group, 2));
    const int32_t at = static_cast<int32_t>(std::min(s, e));
    // The pair now starts where the replaced selection began, and is formatted again by range so
    // that both characters have the symbol format whatever face the typing took on.
    plat::setRichFormat(c, at, at + 2, format);
    if (hebrew && plat::keyboardLayoutLanguage() != twd::kHebrewKeyboard) {
        const std::vector<uint16_t> groups = plat::keyboardLayoutLanguages();
        const auto it = std::find(groups.begin(), groups.end(), twd::kHebrewKeyboard);
        if (it != groups.end())
            plat::selectKeyboardLayoutGroup(static_cast<int>(it - groups.begin()));
    }
    internal_ = keep;
}

// Enters a character that did not come from a key message. The copy takes it first; if that
// throws, the control has not been changed yet. After an error the panel shows its text again,
// which brings the two back together.
void TextWindowAide::TypeCharacter(char16_t ch) {
    TextWndw* panel = Panel();
    const plat::WindowId c = Control();
    if (!panel || !panel->IsOpen() || !c)
        return;
    try {
        const Selection sel = ReadSelection(false, 0);
        panel->InsertChars(sel.start, sel.length, std::u16string(1, ch));
        const bool keep = internal_;
        internal_ = true;
        if (InvisiblesShown() && SpecialCharMarker(ch)) {
            InsertMarkerGroup(ch);
        } else {
            DocMan* document = panel->GetDocument();
            SetInsertionFormat(document ? ObjectCast<VDict>(document->GetValue("TextAttrsCur")) : nullptr);
            // The control's line break is 11, so the line separator 8232 goes in as that while the
            // copy keeps 8232 itself.
            const char16_t shown = ch == 8232 ? char16_t(11) : ch;
            plat::typeRichText16(c, std::u16string_view(&shown, 1));
        }
        internal_ = keep;
    } catch (const ExceptionRec& ex) {
        internal_ = false;
        PostError(ex.code(), 0, GetCommandName(twd::kCommitNameItem));
        panel->Redisplay();
    }
}

void TextWindowAide::SetInsertionFormat(VDict* tags) {
    if (const plat::WindowId c = Control()) {
        const plat::RichCharFormat format = RunFormat(tags, FixedDisplay());
        plat::send(c, plat::Ev::Control, plat::EM_SETCHARFORMAT, plat::SCF_DEFAULT, reinterpret_cast<intptr_t>(&format));
    }
}

// Reads the control's selection and gives it in both kinds of position. deleting is -1 for
// Backspace, 1 for Delete and 0 otherwise. It may also change the selection in the control, so
// that no end is left inside a marker pair. Without invisibles the two kinds are equal and nothing
// is adjusted.
TextWindowAide::Selection TextWindowAide::ReadSelection(bool movingLeft, int deleting) {
    Selection sel;
    const plat::WindowId c = Control();
    if (!c)
        return sel;
    uint32_t s = 0, e = 0;
    plat::send(c, plat::Ev::Control, plat::EM_GETSEL, reinterpret_cast<uintptr_t>(&s), reinterpret_cast<intptr_t>(&e));
    int32_t from = static_cast<int32_t>(std::min(s, e)), to = static_cast<int32_t>(std::max(s, e));
    if (!InvisiblesShown()) {
        sel.controlStart = sel.start = from;
        sel.controlEnd = to;
        sel.length = to - from;
        return sel;
    }
    const std::u16string chars = plat::richText16(c);
    const int32_t size = static_cast<int32_t>(chars.size());
    from = std::clamp(from, 0, size);
    to = std::clamp(to, from, size);
    const int32_t rawFrom = from, rawTo = to;
    // An empty selection is widened by the character the key will remove, and the step below
    // completes the pair. In a, marker, space, b with the caret at 3, Backspace first gives 2 to 3
    // and then 1 to 3, which is text start 1 and length 1. At the ends of the text nothing is
    // added.
    if (deleting > 0 && from == to)
        to = std::min(to + 1, size);
    if (deleting < 0 && from == to)
        from = std::max(from - 1, 0);
    if (deleting != 0 && rawFrom != rawTo) {
        // A selection deleted takes every group it reaches into.
        from = MoveOutOfMarkerGroup(chars, from, false);
        to = MoveOutOfMarkerGroup(chars, to, true);
    } else {
        // Delete and plain caret moves leave a pair to the right, Backspace and leftward moves to
        // the left. Always going right would stop the Left key at a pair, since the caret would be
        // put back after it each time.
        const bool right = deleting > 0 || (deleting == 0 && !movingLeft);
        from = MoveOutOfMarkerGroup(chars, from, right);
        to = std::max(MoveOutOfMarkerGroup(chars, to, right), from);
    }
    if (from != rawFrom || to != rawTo) {
        const bool keep = internal_;
        internal_ = true;
        // The control's selection is moved as well, since the key passed on afterwards acts on it
        // and has to remove the same characters as the copy.
        plat::send(c, plat::Ev::Control, plat::EM_SETSEL, uintptr_t(from), to);
        internal_ = keep;
    }
    sel.controlStart = from;
    sel.controlEnd = to;
    sel.start = TextPositionOf(chars, from, true);
    sel.length = TextPositionOf(chars, to, true) - sel.start;
    return sel;
}

// Tells the panel where the control's selection stands. ControlMessage calls it after caret moves,
// and before commands that work on the panel's own selection.
void TextWindowAide::ReportSelection(bool movingLeft) {
    TextWndw* panel = Panel();
    if (!panel || !panel->IsOpen())
        return;
    const Selection sel = ReadSelection(movingLeft, 0);
    int32_t oldStart = 0, oldLength = 0;
    panel->GetSelection(&oldStart, &oldLength);
    // Moving the caret ends a typing step; an unchanged selection does not.
    if (sel.start != oldStart || sel.length != oldLength)
        panel->SetSelection(sel.start, sel.length);
}

// The control's procedure while the dialog lives. Edits are applied to the copy and to the
// control; other messages go to controlProc_, followed by a selection report where the mouse may
// have moved the caret. With internal_ set, or no open panel, nothing is mirrored.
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
    const bool invisibles = InvisiblesShown();
    try {
        // Backspace and Delete take the character before or after an empty
        // selection (with invisibles, a marker group as one).
        int deleting = 0;
        // Needed only with invisibles, where the widened selection makes the key remove a whole
        // pair. Without them the cases below work out the single character themselves.
        if (invisibles && e.kind == plat::Ev::Char && (uint32_t(e.wparam) & 0xFF) == 0x08)
            deleting = -1;
        if (invisibles && e.kind == plat::Ev::KeyDown && e.wparam == plat::VK_DELETE)
            deleting = 1;
        const Selection sel = ReadSelection(false, deleting);
        // The copy's range, and the control's.
        const int32_t start = sel.start, length = sel.length;
        const int32_t controlStart = sel.controlStart, controlLength = sel.controlEnd - sel.controlStart;
        // What the control changed: the characters now at the selection's
        // start go into the copy in place of the selection. With
        // invisibles, characters that have a marker show again from the
        // copy, with their markers.
        const auto mirrorChange = [&](const std::u16string& before, bool merge) {
            const std::u16string after = plat::richText16(c);
            // New length minus what was left after the selection went. With 10 characters before,
            // 3 selected and 9 after, 9 - (10 - 3) = 2 were inserted. The arithmetic is signed
            // because the unsigned sizes would wrap below zero.
            const int64_t inserted = int64_t(after.size()) - (int64_t(before.size()) - controlLength);
            if (inserted < 0 || size_t(controlStart) + size_t(inserted) > after.size())
                return;
            if (inserted == 0) {
                // Nothing came in, so only the selection's removal is left to mirror.
                if (length > 0)
                    panel->DeleteText(start, length);
                return;
            }
            const std::u16string chars = after.substr(size_t(controlStart), size_t(inserted));
            panel->InsertChars(start, length, chars, merge);
            if (invisibles && std::any_of(chars.begin(), chars.end(), [](char16_t ch) { return SpecialCharMarker(ch) != 0; }))
                panel->Redisplay();
        };
        // After a marker the control would go on in the symbol font: text
        // it takes in gets the typing attributes' format first.
        const auto typingFormat = [&] {
            if (!invisibles)
                return;
            DocMan* document = panel->GetDocument();
            SetInsertionFormat(document ? ObjectCast<VDict>(document->GetValue("TextAttrsCur")) : nullptr);
        };
        // For edits whose outcome only the control knows: it is compared before and after its own
        // handling, and the difference goes to the copy. This is the one path where the control
        // changes first. merge goes on to InsertChars, true for typed characters and false for a
        // paste or replacement.
        const auto passMirrored = [&](bool merge) {
            typingFormat();
            const std::u16string before = plat::richText16(c);
            const intptr_t result = controlProc_(e);
            mirrorChange(before, merge);
            return result;
        };
        // With invisibles, a typed space, tab or paragraph end goes into the
        // copy and its marker group into the control.
        const auto typeWithMarker = [&](char16_t ch) {
            // The selection is about to be replaced, so it does not count towards the limit: at
            // 28000 positions typing is refused with an empty selection, but accepted with one
            // character selected.
            if (panel->GetCurrentText() && panel->GetCurrentText()->PositionCount() - length >= 28000) {
                PostError(err::kMemory, 0, GetCommandName(twd::kCommitNameItem));
                return false;
            }
            // The copy goes first, so that an insertion that throws leaves the control as it was.
            // A true result means attributes changed beyond the new character, and then the whole
            // text is shown again and the typing format set anew.
            const bool restyled = panel->InsertChars(start, length, std::u16string(1, ch));
            InsertMarkerGroup(ch);
            if (restyled) {
                panel->Redisplay();
                DocMan* document = panel->GetDocument();
                SetInsertionFormat(document ? ObjectCast<VDict>(document->GetValue("TextAttrsCur")) : nullptr);
            }
            return true;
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
                // Returning without calling controlProc_ keeps the control's own undo from running
                // on top of the panel's.
                panel->Undo();
                return 0;
            case 0x19:
                panel->Redo();
                return 0;
            case 0x08:
                if (invisibles) {
                    // The selection (a marker group with its character)
                    // goes from both.
                    if (length > 0)
                        panel->DeleteText(start, length);
                } else if (length > 0) {
                    panel->DeleteText(start, length);
                } else if (start > 0) {
                    panel->DeleteText(start - 1, 1);
                }
                // The copy was changed first and the control now removes the same characters by
                // itself, so this must not go through passMirrored, which would mirror the change
                // twice.
                return controlProc_(e);
            case 0x0D: {
                if (invisibles) {
                    typeWithMarker(u'\r');
                    return 0;
                }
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
            case 0x09:
            case 0x20:
                if (invisibles) {
                    typeWithMarker(char16_t(ch));
                    return 0;
                }
                if (ch == 0x09) {
                    // The control takes no tab as a typed byte: it goes in
                    // as text, into the copy first.
                    if (panel->GetCurrentText() && panel->GetCurrentText()->PositionCount() - length >= 28000) {
                        PostError(err::kMemory, 0, GetCommandName(twd::kCommitNameItem));
                        return 0;
                    }
                    panel->InsertChars(start, length, u"\t");
                    const bool keep = internal_;
                    // The flag keeps the typed text from coming back here as an edit and entering
                    // the copy a second time.
                    internal_ = true;
                    plat::typeRichText16(c, u"\t");
                    internal_ = keep;
                    return 0;
                }
                if (panel->GetCurrentText() && panel->GetCurrentText()->PositionCount() - length >= 28000) {
                    PostError(err::kMemory, 0, GetCommandName(twd::kCommitNameItem));
                    return 0;
                }
                return passMirrored(true);
            case 0x18:  // Ctrl+X, Ctrl+V: the control sends itself a cut or paste
            case 0x16:
                // The copy is left alone here; the WM_CUT or WM_PASTE that follows comes through
                // this procedure and is mirrored there.
                return controlProc_(e);
            case 0x01:
            case 0x03:
                return controlProc_(e);
            default:
                // Other control characters and 0x7F go to neither side.
                if (ch < 0x20 || ch == 0x7F)
                    return 0;
                if (panel->GetCurrentText() && panel->GetCurrentText()->PositionCount() - length >= 28000) {
                    PostError(err::kMemory, 0, GetCommandName(twd::kCommitNameItem));
                    return 0;
                }
                return passMirrored(true);
            }
        }
        if (e.kind == plat::Ev::KeyDown && IsRightToLeftEdition() && !IsNavigationKey(uint32_t(e.wparam))) {
            // On the control's selection as it stands now: reported after
            // the key, it would take the typing attributes of the range
            // back.
            ReportSelection();
            SwitchFontForKeyboard(panel);
        }
        if (e.kind == plat::Ev::KeyDown && e.wparam == plat::VK_DELETE) {
            TString* text = panel->GetCurrentText();
            if (length > 0)
                panel->DeleteText(start, length);
            else if (!invisibles && text && start < text->PositionCount() - 1)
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
                // Copy has to come before DeleteText, while the range is still there. When it
                // succeeds the control's own cut is skipped and the shortened text is shown again;
                // otherwise the control cuts the same range as plain text.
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
                const std::u16string chars(typed->chars, typed->count);
                panel->InsertChars(start, length, chars);
                // The typing format is set after the copy has accepted the text and before the
                // control takes it in, so that the new characters do not take on a marker's symbol
                // font.
                typingFormat();
                const intptr_t result = controlProc_(e);
                if (invisibles && std::any_of(chars.begin(), chars.end(), [](char16_t ch) { return SpecialCharMarker(ch) != 0; }))
                    panel->Redisplay();
                return result;
            }
        }
    } catch (const ExceptionRec& ex) {
        PostError(ex.code(), 0, GetCommandName(twd::kCommitNameItem));
        // The copy counts as the true text: showing it again undoes whatever the control had taken
        // in before the error.
        panel->Redisplay();
        return 0;
    }
    // Reached by keys that are not mirrored above, such as the arrows. The control handles the key
    // first, so that the report below reads the caret's new place.
    const intptr_t result = controlProc_(e);
    // The caret moved: by the keys, or by the mouse. Left and Up move out
    // of a marker group to its marker.
    const bool movingLeft = e.kind == plat::Ev::KeyDown && (e.wparam == plat::VK_LEFT || e.wparam == plat::VK_UP);
    if (e.kind == plat::Ev::KeyDown || e.kind == plat::Ev::ButtonUp ||
        (e.kind == plat::Ev::MouseMove && (e.wparam & plat::MK_LBUTTON)))
        ReportSelection(movingLeft);
    return result;
}

// Keys that do not start a font switch in the right-to-left edition. Besides the caret keys these
// are Backspace, Tab, Delete and the modifiers; Return is not among them, so it does check the
// keyboard.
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

// Returns true only when a font was applied. The caller reports the selection first, because the
// change goes to the panel's range or typing attributes.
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

// Fits the control to the client area and lines the buttons up from the right edge. Without a live
// dialog it does nothing.
void TextWindowAide::Layout() {
    const plat::WindowId w = GetDialogWindow();
    if (!w || !plat::isWindow(w))
        return;
    const plat::Rect client = plat::clientRect(w);
    if (const plat::WindowId c = plat::dlgItem(w, kControl))
        plat::setPos(c, plat::kZTop, plat::Rect{-1, twd::gOffsets.controlTop, client.right, client.bottom},
                     plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    int32_t right = client.right - 10;
    // Right to left with 10 pixels at the edge and 5 between. With a client width of 400 and
    // buttons 75 wide, kApply spans 315 to 390, kCancel 235 to 310 and kOk 155 to 230. A missing
    // button leaves no gap.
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

// The dialog's handler: it sets the window up, lays it out, passes the buttons on to the panel and
// undoes the setup on Destroy. A command without a panel is ignored.
intptr_t TextWindowAide::DialogMessage(plat::Event& e) {
    TextWndw* panel = Panel();
    switch (e.kind) {
    case plat::Ev::InitDialog: {
        // First of all, since Control and Layout find the dialog through this value.
        SetDialogWindow(e.window);
        const plat::Rect dialog = plat::windowRect(e.window);
        if (const plat::WindowId c = plat::dlgItem(e.window, kControl)) {
            twd::gOffsets.controlTop = plat::windowRect(c).top - dialog.top;
            // The former procedure is kept, because ControlMessage passes messages on to it and
            // Destroy puts it back.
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
                // Unlike the other two buttons this leaves the window open, so the focus returns
                // from the button to the text.
                panel->ApplyNow();
                FocusControl();
                return 1;
            case kFixedDisplay:
            case kShowInvisibles: {
                const bool on = plat::isDlgButtonChecked(e.window, e.code) == plat::BST_CHECKED;
                (e.code == kFixedDisplay ? FixedDisplay() : ShowInvisibles()) = on;
                // The control's string and formats depend on both settings, so the text is rebuilt
                // at once.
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
        // Saved while the window still exists and can be measured.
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

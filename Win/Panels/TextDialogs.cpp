/*
 * Runs the modal dialogs for type size, tabs, leading and text case, and turns what is typed there
 * into Fixed values, a text change or preferences. A run struct on the caller's stack carries data
 * both ways: its address goes in as the dialog parameter, the dialog procedure keeps it as a
 * window property from InitDialog to Destroy, and OK fills it in. OK parses before it stores
 * anything; a text that fails to parse beeps, gets the focus back and leaves the dialog open.
 * Size, tab and leading results are used by the caller once the dialog has answered OK, while the
 * text case dialog writes its preferences itself before it closes. Events a procedure does not
 * handle go to OptionDialogRest under the dialog's position name.
 */
#include "Win/Panels/TextDialogs.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "Core/Command/TextAttrBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/OptionDialogFrame.h"
#include "Win/View/GrafView.h"
#include "Win/View/TextCommands.h"
#include "fonts/FontChange.h"
#include "fonts/KVXFont.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "text/content/TextTagIds.h"
#include "tools/RulerTool.h"

namespace iw {

namespace textdialogs_detail {

constexpr const char* kTypeSizePosition = "TypeSizeDlg";

// A function-local static, so the hook exists from its first use whatever the order of static
// initialisation. Null, the starting value, means the real dialog runs.
TypeSizeAnswer& Answer() {
    static TypeSizeAnswer answer = nullptr;
    return answer;
}

// The number is padded to two digits: 1 gives "CaseChangeExceptions01", 50 gives
// "CaseChangeExceptions50". Loading and saving both build their keys here, so the format must stay
// as it is for stored words to be found again.
std::string KeyName(int32_t n) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "CaseChangeExceptions%02d", n);
    return buffer;
}

// 12 points give "12.00". Should the C locale print a decimal comma, ReadTypeSizeField still reads
// the text back, since it accepts both separators.
std::string TwoDecimals(Fixed size) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", FixedToDouble(size));
    return buffer;
}

// shown goes in, result and read come out. read stays false until a number was parsed, which tells
// a typed 0 from no answer.
struct TypeSizeRun {
    Fixed shown = 0;
    Fixed result = 0;
    bool read = false;
};

intptr_t TypeSizeProc(plat::Event& e) {
    switch (e.kind) {
    case plat::Ev::InitDialog: {
        auto* run = reinterpret_cast<TypeSizeRun*>(e.lparam);
        plat::setProp(e.window, "IWTypeSizeRun", e.lparam);
        OpenOptionDialog(e.window, kTypeSizePosition);
        // A size of 0 stands for no common size, as over text of mixed sizes, and leaves the field
        // empty instead of showing "0.00".
        if (run && run->shown > 0)
            plat::setDlgItemText(e.window, kTypeSizeField, TwoDecimals(run->shown));
        plat::setFocus(plat::dlgItem(e.window, kTypeSizeField));
        // Zero, by the Win32 dialog convention, says the focus was set here; a nonzero answer
        // would let the system move it to its default control.
        return 0;
    }
    case plat::Ev::Command:
        if (e.code == plat::IDOK) {
            auto* run = reinterpret_cast<TypeSizeRun*>(plat::prop(e.window, "IWTypeSizeRun"));
            Fixed size = 0;
            if (!ReadTypeSizeField(plat::dlgItemText(e.window, kTypeSizeField), &size)) {
                // No number: the field keeps the focus, nothing is applied.
                plat::beep();
                plat::setFocus(plat::dlgItem(e.window, kTypeSizeField));
                return 1;
            }
            if (run) {
                run->result = size;
                run->read = true;
            }
            CommitOptionDialog(e.window);
            return 1;
        }
        return OptionDialogRest(e, kTypeSizePosition);
    case plat::Ev::Destroy:
        plat::removeProp(e.window, "IWTypeSizeRun");
        return OptionDialogRest(e, kTypeSizePosition);
    default:
        return OptionDialogRest(e, kTypeSizePosition);
    }
}

}  // namespace textdialogs_detail

namespace tdd = textdialogs_detail;

void SetTypeSizeAnswerForTesting(TypeSizeAnswer answer) { tdd::Answer() = answer; }

// Answers 0 without a document, without current attributes, or when they hold neither a font nor a
// size of their own. Callers take 0 as "nothing to show".
Fixed CurrentTypeSize(DocMan* document) {
    auto* tags = document ? ObjectCast<VDict>(document->GetValue("TextAttrsCur")) : nullptr;
    const auto* font = tags ? ObjectCast<KVXFont>(GetTagObject(tags, tag::kFont)) : nullptr;
    if (font)
        return font->GetSize();
    // A selection of several fonts has no font but, when they share one,
    // its size as a component (as the font controls show it).
    return tags && HasTag(tags, tag::kFontSizePart) ? GetTagFixed(tags, tag::kFontSizePart) : 0;
}

// std::from_chars ignores the locale and knows only the point, so commas are turned into points
// first. The number must reach the end of the trimmed text: "12,5" gives 12.5, but "12pt" and
// "1,234.5" (which becomes "1.234.5") are refused. Out-of-range numbers are clamped, not refused:
// "-3" gives 0 and "40000" gives 32000, which still fits a 16.16 Fixed. *size is written only on
// success.
bool ReadTypeSizeField(const std::string& text, Fixed* size) {
    std::string s = text;
    std::replace(s.begin(), s.end(), ',', '.');
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    const size_t last = s.find_last_not_of(" \t") + 1;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data() + first, s.data() + last, value);
    if (ec != std::errc() || end != s.data() + last)
        return false;
    *size = DoubleToFixed(std::clamp(value, 0.0, 32000.0));
    return true;
}

bool RunTypeSizeDialog(Fixed* size) {
    tdd::TypeSizeRun run;
    run.shown = CurrentTypeSize(GetCurrentDocMan());
    // The test hook sees the same starting text and its answer passes the same parser. A text that
    // is no number ends the call with false here, where the real dialog would stay open.
    if (TypeSizeAnswer answer = tdd::Answer()) {
        const char* typed = answer(run.shown > 0 ? tdd::TwoDecimals(run.shown) : std::string());
        if (!typed || !ReadTypeSizeField(typed, &run.result))
            return false;
        run.read = true;
    } else if (RunOptionDialog(kTypeSizeDialog, reinterpret_cast<intptr_t>(&run), &tdd::TypeSizeProc) !=
               kOptionDialogOK) {
        return false;
    }
    if (!run.read || !size)
        return false;
    *size = run.result;
    return true;
}

void RunTypeSizeCommand(GrafView* view) {
    Fixed size = 0;
    if (!RunTypeSizeDialog(&size))
        return;
    // The dialog showed the size of the current document, so a view of another document is dropped
    // and the size goes to the current document's text instead.
    if (view && view->GetDocMan() != GetCurrentDocMan())
        view = nullptr;
    DocMan* document = view ? view->GetDocMan() : GetCurrentDocMan();
    if (!document)
        return;
    // The size is recorded first because neither call below takes it as an argument; they apply
    // the font change set here.
    SetFontChange(nullptr, size, -1, 0);
    try {
        if (view)
            view->ApplyManagerFont();
        else
            ApplyFontChange(document);
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, nullptr);
    }
}

// ---- The tab dialog

namespace textdialogs_detail {

constexpr const char* kTabPosition = "EditTabDlg";
constexpr const char* kLeadingPosition = "LeadingDlg";
constexpr int32_t kAttrCommandItem = 67;
constexpr int32_t kLeaderRepeat = 4;

// Wraps a control message in a platform event. The codes used with it are the Win32 combo box,
// list box, button and edit messages, with their usual wparam and lparam.
intptr_t Send(plat::WindowId w, uint32_t code, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return plat::send(w, plat::Ev::Control, code, wparam, lparam);
}

std::string ItemText(plat::WindowId combo, intptr_t index) {
    const intptr_t len = Send(combo, plat::CB_GETLBTEXTLEN, uintptr_t(index));
    // CB_ERR is negative, so a bad index ends here as an empty text too.
    if (len <= 0)
        return {};
    // The reported length leaves out the terminator, hence the extra byte. It may also be larger
    // than the real text, so the string is cut at the first zero byte afterwards.
    std::string text(size_t(len) + 1, '\0');
    Send(combo, plat::CB_GETLBTEXT, uintptr_t(index), reinterpret_cast<intptr_t>(text.data()));
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

// The chosen entry, or the typed text when none is chosen.
std::string ComboText(plat::WindowId combo) {
    const intptr_t sel = Send(combo, plat::CB_GETCURSEL);
    return sel >= 0 ? ItemText(combo, sel) : plat::text(combo);
}

// The texts of the dialogs are UTF-8: a leader is the character itself.
std::string Utf8Of(uint16_t c) {
    // One to three bytes cover the 16-bit range. U+00B7 becomes C2 B7, and U+2026 becomes E2 80
    // A6.
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// The reverse of Utf8Of for the first character: E2 80 A6 gives (2 << 12) | (0 << 6) | 0x26 =
// 0x2026. The length tests keep a sequence cut short from being read past its end.
uint16_t FirstCharacter(const std::string& text) {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    if (n == 0)
        return kNoLeader;
    if (b[0] < 0x80)
        return b[0];
    if ((b[0] & 0xE0) == 0xC0 && n >= 2)
        return uint16_t(((b[0] & 0x1F) << 6) | (b[1] & 0x3F));
    if ((b[0] & 0xF0) == 0xE0 && n >= 3)
        return uint16_t(((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F));
    return b[0];  // not UTF-8: the byte itself
}

// Null without a current document or when it has no unit handler; positions are then shown and
// read as plain points.
UnitHandler* DocumentUnits() {
    DocMan* document = GetCurrentDocMan();
    return document ? ObjectCast<UnitHandler>(document->GetValue("Units")) : nullptr;
}

// kNoTabPosition is a marker, not a length, and is shown as 0.
std::string PositionText(Fixed position) {
    const Fixed shown = position == kNoTabPosition ? 0 : position;
    std::string text;
    if (UnitHandler* units = DocumentUnits())
        text = units->FormatValue(shown, false);
    else
        text = TwoDecimals(shown);
    // Two decimals, whichever separator the locale gives.
    const size_t separator = text.find_first_of(".,");
    // The text is cut, not rounded: in "12.3456" the separator is at 2, so five characters stay
    // and "12.34" is shown.
    if (separator != std::string::npos && text.size() > separator + 3)
        text.resize(separator + 3);
    return text;
}

// With a unit handler the text is read in the document's unit and converted, so *position is in
// points either way. Without one the type size rules hold, including the clamp to 0..32000.
bool ReadPosition(const std::string& text, Fixed* position) {
    if (UnitHandler* units = DocumentUnits()) {
        double points = 0;
        int32_t overflow = 0;
        if (!units->ParseToPoints(text, &points, 0, &overflow))
            return false;
        *position = DoubleToFixed(points);
        return true;
    }
    return ReadTypeSizeField(text, position);
}

// alignment is the index of the entry in the alignment combo, not item data. RunTabDialog fills
// the struct by position, so the order of the fields matters.
struct TabRun {
    int16_t alignment = 0;
    Fixed position = 0;
    uint16_t leader = kNoLeader;
};

intptr_t TabProc(plat::Event& e) {
    switch (e.kind) {
    case plat::Ev::InitDialog: {
        auto* run = reinterpret_cast<TabRun*>(e.lparam);
        plat::setProp(e.window, "IWTabRun", e.lparam);
        OpenOptionDialog(e.window, kTabPosition);
        FillComboWithIndexData(e.window, kTabAlignmentCombo, kTabAlignmentList);
        FillComboFromStrings(e.window, kTabLeaderCombo, kTabLeaderList, -1);
        if (run) {
            // Widening through intptr_t keeps the sign: an alignment of -1 arrives as -1, which
            // clears the selection, and not as 65535.
            Send(plat::dlgItem(e.window, kTabAlignmentCombo), plat::CB_SETCURSEL, uintptr_t(intptr_t(run->alignment)));
            const plat::WindowId leaders = plat::dlgItem(e.window, kTabLeaderCombo);
            const std::string text = LeaderText(run->leader);
            // Starting at -1 makes the search cover the whole list from its first entry.
            intptr_t at = Send(leaders, plat::CB_FINDSTRINGEXACT, uintptr_t(intptr_t(-1)),
                               reinterpret_cast<intptr_t>(text.c_str()));
            // A leader that is not in the list is added at the top, so that it can be selected and
            // OK reads the same leader back. A '*' would appear as "****".
            if (at < 0)
                at = Send(leaders, plat::CB_INSERTSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
            Send(leaders, plat::CB_SETCURSEL, uintptr_t(at));
            plat::setDlgItemText(e.window, kTabPositionField, PositionText(run->position));
        }
        return 1;
    }
    case plat::Ev::Command:
        if (e.code == plat::IDOK) {
            auto* run = reinterpret_cast<TabRun*>(plat::prop(e.window, "IWTabRun"));
            Fixed position = 0;
            if (!ReadPosition(plat::dlgItemText(e.window, kTabPositionField), &position)) {
                // No length: the field keeps the focus, nothing changes.
                plat::beep();
                plat::setFocus(plat::dlgItem(e.window, kTabPositionField));
                return 1;
            }
            if (run) {
                const intptr_t alignment = Send(plat::dlgItem(e.window, kTabAlignmentCombo), plat::CB_GETCURSEL);
                // With no entry selected CB_GETCURSEL answers -1, and the alignment passed in is
                // kept.
                if (alignment >= 0)
                    run->alignment = int16_t(alignment);
                run->position = position;
                std::string leader = ComboText(plat::dlgItem(e.window, kTabLeaderCombo));
                // Only the first character becomes the leader, so it does not matter if the cut
                // falls inside a later multi-byte character.
                if (leader.size() > 255)
                    leader.resize(255);
                run->leader = LeaderOfText(leader);
            }
            CommitOptionDialog(e.window);
            return 1;
        }
        return OptionDialogRest(e, kTabPosition);
    case plat::Ev::Destroy:
        plat::removeProp(e.window, "IWTabRun");
        return OptionDialogRest(e, kTabPosition);
    default:
        return OptionDialogRest(e, kTabPosition);
    }
}

// Fits RunTabDialog to the signature the text ruler calls. The leader travels in an int32_t of
// which the low 16 bits count, so -1 arrives as 65535, no leader. Without a third pointer the
// dialog opens with no leader and the chosen one is dropped.
bool RulerTabDialog(int16_t* kind, Fixed* position, int32_t* third) {
    uint16_t leader = third ? uint16_t(*third) : kNoLeader;
    if (!RunTabDialog(kind, position, &leader))
        return false;
    if (third)
        *third = leader;
    return true;
}

}  // namespace textdialogs_detail

// '.' gives "....". Both 0 and 65535 give the list's "none" text, so a leader of 0 comes back from
// LeaderOfText as 65535.
std::string LeaderText(uint16_t leader) {
    if (leader == 0 || leader == kNoLeader)
        return LoadListString(kTabLeaderList, 1);
    std::string text;
    for (int32_t i = 0; i < tdd::kLeaderRepeat; ++i)
        text += tdd::Utf8Of(leader);
    return text;
}

uint16_t LeaderOfText(const std::string& text) {
    // This test has to come first, or the first letter of the "none" text would be taken as the
    // leader.
    if (text == LoadListString(kTabLeaderList, 1))
        return kNoLeader;
    return tdd::FirstCharacter(text);
}

bool RunTabDialog(int16_t* alignment, Fixed* position, uint16_t* leader) {
    if (!alignment || !position || !leader)
        return false;
    // The dialog works on this copy, so Cancel leaves the caller's three values as they were.
    tdd::TabRun run{*alignment, *position, *leader};
    if (RunOptionDialog(kTabDialog, reinterpret_cast<intptr_t>(&run), &tdd::TabProc) != kOptionDialogOK)
        return false;
    *alignment = run.alignment;
    *position = run.position;
    *leader = run.leader;
    return true;
}

void InstallTabDialog() { SetTabDialogRunner(&tdd::RulerTabDialog); }

// ---- The leading dialog

LeadingShown CurrentLeading(DocMan* document) {
    LeadingShown shown;
    auto* tags = document ? ObjectCast<VDict>(document->GetValue("TextAttrsCur")) : nullptr;
    if (!tags)
        return shown;
    // Method and value are looked up separately, as mixed text may have one without the other. A
    // value without a method is shown unscaled, because method is still -1 in the test below.
    if (HasTag(tags, tag::kLeadingMode))
        shown.method = GetTagInt(tags, tag::kLeadingMode);
    if (HasTag(tags, tag::kLeading)) {
        double v = FixedToDouble(GetTagFixed(tags, tag::kLeading));
        // Method 2 keeps its value as a factor: 1.2 is shown as "120.00". ReadLeadingField divides
        // by 100 again.
        if (shown.method == 2)
            v *= 100.0;
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "%.2f", v);
        shown.value = buffer;
    }
    return shown;
}

// Parses like ReadTypeSizeField but does not call it, since that clamps negative numbers to 0 and
// some methods allow a negative leading.
bool ReadLeadingField(const std::string& text, int32_t method, Fixed* value) {
    Fixed typed = 0;
    std::string s = text;
    std::replace(s.begin(), s.end(), ',', '.');
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    const size_t last = s.find_last_not_of(" \t") + 1;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data() + first, s.data() + last, v);
    if (ec != std::errc() || end != s.data() + last)
        return false;
    // For method 2, "120" becomes 1.2 and "2000" is held at 1000 %, stored as 10.0. Method 1
    // starts at 0; any other method, including -1 for none chosen, takes -1000 to 1000.
    if (method == 2)
        v = std::clamp(v, 0.0, 1000.0) / 100.0;
    else
        v = std::clamp(v, method == 1 ? 0.0 : -1000.0, 1000.0);
    typed = DoubleToFixed(v);
    *value = typed;
    return true;
}

namespace textdialogs_detail {

// shown is what the dialog opens with; the other fields are the answer. A method of -1 and a false
// hasValue each mean that this part of the leading is to stay unchanged.
struct LeadingRun {
    LeadingShown shown;
    int32_t method = -1;
    Fixed value = 0;
    bool hasValue = false;
};

// The method of the chosen entry (its item data), -1 without one.
int32_t ChosenMethod(plat::WindowId combo) {
    const intptr_t sel = Send(combo, plat::CB_GETCURSEL);
    return sel >= 0 ? int32_t(Send(combo, plat::CB_GETITEMDATA, uintptr_t(sel))) : -1;
}

intptr_t LeadingProc(plat::Event& e) {
    switch (e.kind) {
    case plat::Ev::InitDialog: {
        auto* run = reinterpret_cast<LeadingRun*>(e.lparam);
        plat::setProp(e.window, "IWLeadingRun", e.lparam);
        OpenOptionDialog(e.window, kLeadingPosition);
        const plat::WindowId methods = plat::dlgItem(e.window, kLeadingMethodCombo);
        FillComboWithIds(e.window, kLeadingMethodCombo, kLeadingMethodList, true);
        intptr_t select = -1;
        // The method is matched against each entry's item data, so the order of the list does not
        // matter. Without a match, or without a run, select stays -1 and the combo opens with
        // nothing chosen.
        for (intptr_t i = 0, n = Send(methods, plat::CB_GETCOUNT); run && i < n; ++i)
            if (Send(methods, plat::CB_GETITEMDATA, uintptr_t(i)) == run->shown.method)
                select = i;
        Send(methods, plat::CB_SETCURSEL, uintptr_t(select));
        plat::setDlgItemText(e.window, kLeadingValueField, run ? run->shown.value : std::string());
        plat::setFocus(plat::dlgItem(e.window, kLeadingValueField));
        return 0;
    }
    case plat::Ev::Command:
        // Another method: the value shown was in the old one.
        if (IsNotification(e, kLeadingMethodCombo, plat::CBN_SELENDOK)) {
            // This notification comes from the user's pick, not from the CB_SETCURSEL at
            // InitDialog, so the opening value survives. Picking the same method again empties the
            // field too.
            plat::setDlgItemText(e.window, kLeadingValueField, std::string());
            return 1;
        }
        if (e.code == plat::IDOK) {
            auto* run = reinterpret_cast<LeadingRun*>(plat::prop(e.window, "IWLeadingRun"));
            // The value is read under the method chosen at OK, not the one the dialog opened with:
            // "120" is 1.2 for method 2 and 120 points for method 1.
            const int32_t method = ChosenMethod(plat::dlgItem(e.window, kLeadingMethodCombo));
            const std::string typed = plat::dlgItemText(e.window, kLeadingValueField);
            Fixed value = 0;
            // A blank field is a valid answer meaning "leave the value alone"; only other text has
            // to be a number.
            const bool hasValue = typed.find_first_not_of(" \t") != std::string::npos;
            if (hasValue && !ReadLeadingField(typed, method, &value)) {
                plat::beep();
                plat::setFocus(plat::dlgItem(e.window, kLeadingValueField));
                return 1;
            }
            if (run) {
                run->method = method;
                run->value = value;
                run->hasValue = hasValue;
            }
            CommitOptionDialog(e.window);
            return 1;
        }
        return OptionDialogRest(e, kLeadingPosition);
    case plat::Ev::Destroy:
        plat::removeProp(e.window, "IWLeadingRun");
        return OptionDialogRest(e, kLeadingPosition);
    default:
        return OptionDialogRest(e, kLeadingPosition);
    }
}

}  // namespace textdialogs_detail

bool RunLeadingDialog() {
    DocMan* document = GetCurrentDocMan();
    if (!document)
        return false;
    tdd::LeadingRun run;
    run.shown = CurrentLeading(document);
    if (RunOptionDialog(kLeadingDialog, reinterpret_cast<intptr_t>(&run), &tdd::LeadingProc) != kOptionDialogOK)
        return false;
    // OK with neither a method nor a value is still OK, but no command is made for it.
    if (run.method < 0 && !run.hasValue)
        return true;
    MName* name = GetCommandName(tdd::kAttrCommandItem);
    try {
        // Both parts go into one call, each with a flag that says whether it counts, so a method
        // can be applied without a value and a value without a method.
        ApplyLeadingAttr(document, name, run.value, run.hasValue, run.method, run.method >= 0);
    } catch (const ExceptionRec& error) {
        PostError(error.code(), error.context(), name);
    }
    return true;
}

// ---- The text case options

namespace textdialogs_detail {

constexpr const char* kTextCasePosition = "TextCaseDlg";

// The word being edited in the label field (-1 none).
struct TextCaseRun {
    // A row index of the word list, which goes stale when rows are removed. The edit is therefore
    // ended before the Remove button deletes anything.
    intptr_t editing = -1;
};

std::string ListText(plat::WindowId list, intptr_t index) {
    const intptr_t len = Send(list, plat::LB_GETTEXTLEN, uintptr_t(index));
    // LB_ERR is negative; a length of 0 is an ordinary empty row and passes through.
    if (len < 0)
        return {};
    std::string text(size_t(len) + 1, '\0');
    Send(list, plat::LB_GETTEXT, uintptr_t(index), reinterpret_cast<intptr_t>(text.data()));
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

// The label field's text becomes the edited word.
void EndLabelEdit(plat::WindowId dialog, TextCaseRun* run, bool keep) {
    // Leaving the field untouched here matters: a word typed while no row is being edited survives
    // the focus loss caused by clicking Add, and Add then picks it up.
    if (!run || run->editing < 0)
        return;
    const plat::WindowId list = plat::dlgItem(dialog, kExceptionWords);
    const intptr_t at = run->editing;
    // Cleared before any message is sent, so that a further call, such as one from a focus change,
    // finds no edit to end.
    run->editing = -1;
    if (keep && at < Send(list, plat::LB_GETCOUNT)) {
        const std::string text = plat::dlgItemText(dialog, kWordLabelField);
        // A list box has no message to replace a text. Deleting and inserting at the same index
        // keeps the word's place and the other rows' indexes, but loses the selection, which is
        // set again.
        Send(list, plat::LB_DELETESTRING, uintptr_t(at));
        Send(list, plat::LB_INSERTSTRING, uintptr_t(at), reinterpret_cast<intptr_t>(text.c_str()));
        Send(list, plat::LB_SETSEL, 1, at);
    }
    plat::setDlgItemText(dialog, kWordLabelField, std::string());
}

// Expects any earlier edit to have been ended, since it overwrites the index. A negative row, as a
// failed list box call gives, starts nothing.
void BeginLabelEdit(plat::WindowId dialog, TextCaseRun* run, intptr_t at) {
    if (!run || at < 0)
        return;
    run->editing = at;
    const plat::WindowId list = plat::dlgItem(dialog, kExceptionWords);
    plat::setDlgItemText(dialog, kWordLabelField, ListText(list, at));
    const plat::WindowId field = plat::dlgItem(dialog, kWordLabelField);
    plat::setFocus(field);
    // Selects the whole text, so typing replaces the word.
    Send(field, plat::EM_SETSEL, 0, -1);
}

intptr_t TextCaseProc(plat::Event& e) {
    // Null during InitDialog, where the property is only about to be set; that case does not use
    // run.
    auto* run = reinterpret_cast<TextCaseRun*>(plat::prop(e.window, "IWTextCaseRun"));
    switch (e.kind) {
    case plat::Ev::InitDialog: {
        plat::setProp(e.window, "IWTextCaseRun", e.lparam);
        OpenOptionDialog(e.window, kTextCasePosition);
        // The stored text goes through the field's own parser, so a missing or unreadable
        // preference leaves the field empty.
        MString* size = GetPrefValue("SmallCapsPct");
        Fixed percent = 0;
        if (size && ReadSmallCapsField(std::string(size->GetText()), &percent)) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.0f", FixedToDouble(percent));
            plat::setDlgItemText(e.window, kSmallCapsField, buffer);
        }
        // The check boxes have consecutive ids in the order of kExceptionKeys: i = 2 is box 105
        // and "UseExceptionsForSmallCaps". OK relies on the same order.
        for (uint32_t i = 0; i < 5; ++i)
            Send(plat::dlgItem(e.window, kFirstExceptionCheck + i), plat::BM_SETCHECK,
                 GetPrefBool(kExceptionKeys[i]) ? 1 : 0);
        const plat::WindowId list = plat::dlgItem(e.window, kExceptionWords);
        for (const std::string& word : LoadCaseExceptions())
            Send(list, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(word.c_str()));
        return 1;
    }
    case plat::Ev::Command: {
        const plat::WindowId list = plat::dlgItem(e.window, kExceptionWords);
        if (e.code == kAddWordButton && IsNotification(e, kAddWordButton, plat::BN_CLICKED)) {
            // A word typed into the label field with no item being edited
            // becomes the new item (it was dropped otherwise); the field is
            // then ready for the next word.
            if (run && run->editing < 0) {
                const std::string typed = plat::dlgItemText(e.window, kWordLabelField);
                if (typed.find_first_not_of(" \t") != std::string::npos) {
                    const intptr_t at = Send(list, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(typed.c_str()));
                    // An index of -1 addresses every row, so this clears the selection and only
                    // the new word ends up selected.
                    Send(list, plat::LB_SETSEL, 0, -1);
                    Send(list, plat::LB_SETSEL, 1, at);
                    plat::setDlgItemText(e.window, kWordLabelField, std::string());
                    plat::setFocus(plat::dlgItem(e.window, kWordLabelField));
                    return 1;
                }
            }
            EndLabelEdit(e.window, run, true);
            // The new word starts as an empty row that is then edited in the label field. If it
            // stays empty, SaveCaseExceptions skips it.
            const intptr_t at = Send(list, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(""));
            Send(list, plat::LB_SETSEL, 0, -1);
            Send(list, plat::LB_SETSEL, 1, at);
            BeginLabelEdit(e.window, run, at);
            return 1;
        }
        if (e.code == kRemoveWordsButton && IsNotification(e, kRemoveWordsButton, plat::BN_CLICKED)) {
            // The edit is dropped, not kept: writing the word back would also select its row, and
            // the loop below deletes the selected rows.
            EndLabelEdit(e.window, run, false);
            // Runs from the last row to the first, so a deletion does not shift rows still to be
            // tested.
            for (intptr_t i = Send(list, plat::LB_GETCOUNT) - 1; i >= 0; --i)
                if (Send(list, plat::LB_GETSEL, uintptr_t(i)) > 0)
                    Send(list, plat::LB_DELETESTRING, uintptr_t(i));
            plat::setFocus(list);
            Send(list, plat::LB_SETTOPINDEX, 0);
            return 1;
        }
        if (IsNotification(e, kExceptionWords, plat::LBN_DBLCLK)) {
            // Ending the old edit leaves the number of rows unchanged, so the caret index read
            // afterwards still names the row that was double-clicked.
            EndLabelEdit(e.window, run, true);
            BeginLabelEdit(e.window, run, Send(list, plat::LB_GETCARETINDEX));
            return 1;
        }
        if (IsNotification(e, kWordLabelField, plat::EN_KILLFOCUS)) {
            EndLabelEdit(e.window, run, true);
            return 1;
        }
        if (e.code == plat::IDOK) {
            Fixed percent = 0;
            // Checked before anything is written: a bad percentage leaves words, size and flags as
            // they were.
            if (!ReadSmallCapsField(plat::dlgItemText(e.window, kSmallCapsField), &percent)) {
                plat::beep();
                plat::setFocus(plat::dlgItem(e.window, kSmallCapsField));
                return 1;
            }
            // A word still being edited is taken as it stands.
            EndLabelEdit(e.window, run, true);
            std::vector<std::string> words;
            for (intptr_t i = 0, n = Send(list, plat::LB_GETCOUNT); i < n; ++i)
                words.push_back(ListText(list, i));
            SaveCaseExceptions(words);
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.1f", FixedToDouble(percent));
            SetPrefByName("SmallCapsPct", buffer);
            for (uint32_t i = 0; i < 5; ++i) {
                const bool on = Send(plat::dlgItem(e.window, kFirstExceptionCheck + i), plat::BM_GETCHECK) != 0;
                // Only a flag that differs from its preference is written; the words and the size
                // are written on every OK.
                if (on != GetPrefBool(kExceptionKeys[i]))
                    SetPrefByName(kExceptionKeys[i], on ? "Yes" : "No");
            }
            CommitOptionDialog(e.window);
            return 1;
        }
        return OptionDialogRest(e, kTextCasePosition);
    }
    case plat::Ev::Destroy:
        plat::removeProp(e.window, "IWTextCaseRun");
        return OptionDialogRest(e, kTextCasePosition);
    default:
        return OptionDialogRest(e, kTextCasePosition);
    }
}

}  // namespace textdialogs_detail

bool ReadSmallCapsField(const std::string& text, Fixed* percent) {
    // A number as the type size field reads it (0 at least), at most 1000 %.
    Fixed value = 0;
    if (!ReadTypeSizeField(text, &value))
        return false;
    *percent = std::min<Fixed>(value, 1000 * kFixedOne);
    return true;
}

bool RunTextCaseOptions() {
    tdd::TextCaseRun run;
    return RunOptionDialog(kTextCaseDialog, reinterpret_cast<intptr_t>(&run), &tdd::TextCaseProc) == kOptionDialogOK;
}

// Reading stops at the first missing or empty key, so the keys must be filled without gaps, as
// SaveCaseExceptions does.
std::vector<std::string> LoadCaseExceptions() {
    std::vector<std::string> words;
    for (int32_t n = 1; n <= kCaseExceptionKeys; ++n) {
        MString* value = GetPrefValue(tdd::KeyName(n));
        const std::string text = value ? std::string(value->GetText()) : std::string();
        if (text.empty())
            break;
        size_t at = 0;
        while (at < text.size()) {
            const size_t blank = text.find(' ', at);
            const size_t end = blank == std::string::npos ? text.size() : blank;
            // Two blanks in a row give end == at and add no empty word: "USA  NATO" yields "USA"
            // and "NATO".
            if (end > at)
                words.push_back(text.substr(at, end - at));
            at = end + 1;
        }
    }
    return words;
}

void SaveCaseExceptions(const std::vector<std::string>& words) {
    // All fifty texts are built first and then all written, the unused ones empty. Keys left from
    // a longer list are thus cleared and cannot be read back as words.
    std::vector<std::string> keys(kCaseExceptionKeys);
    size_t key = 0;
    for (const std::string& word : words) {
        if (word.empty())
            continue;
        // The 1 is the blank between words. With 250 characters in a key, a word of 8 makes 259
        // and still fits; one of 9 would make 260 and starts the next key.
        if (!keys[key].empty() && keys[key].size() + word.size() + 1 >= kCaseExceptionKeyLimit) {
            if (++key >= keys.size())
                break;
        }
        // A word of 259 characters or more is left out. The test above may have moved on to a new
        // key for it, but the next word that fits goes into that same key, so no empty key is left
        // between filled ones.
        if (word.size() + 1 >= kCaseExceptionKeyLimit)
            continue;  // a word that fills no key alone
        if (!keys[key].empty())
            keys[key] += ' ';
        keys[key] += word;
    }
    for (int32_t n = 1; n <= kCaseExceptionKeys; ++n)
        SetPrefByName(tdd::KeyName(n), keys[size_t(n - 1)]);
}

}  // namespace iw

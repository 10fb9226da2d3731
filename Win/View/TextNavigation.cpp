// The text navigation and attribute-step commands on the edited text.

#include "Win/View/TextNavigation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "Core/Command/TextAttrBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/TextPresenter.h"
#include "text/composition/TString.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

namespace iw {

namespace textnav_detail {

// The command name of the attribute steps (item of the command-name list).
constexpr int32_t kTextStepName = 67;
// Serves as an upper bound for the "end of story" target; the text's size wins whenever it is
// smaller.
constexpr int32_t kStoryEnd = 1024000000;

// Classes of the word and sentence moves, from the C library's reading
// of the character's low byte: 0 letter or digit, 1 line end, 2 other
// white space, 3 punctuation, 4 control, 5 anything else.
int CharClass(char16_t c) {
    // Only the low byte counts, so characters beyond Latin-1 take the class of an unrelated one:
    // U+2014 has low byte 0x14 and reads as a control character.
    const auto b = static_cast<unsigned char>(c & 0xFF);
    if (std::isalnum(b))
        return 0;
    // Must precede the white-space test, as std::isspace accepts both line ends too. For the same
    // reason white space is tested before control characters, because a tab is both.
    if (b == 13 || b == 10)
        return 1;
    if (std::isspace(b))
        return 2;
    if (std::ispunct(b))
        return 3;
    if (std::iscntrl(b))
        return 4;
    return 5;
}

bool IsTerminator(char16_t c) {
    // Line ends count as terminators, so a sentence never runs on into the next paragraph.
    return c == '!' || c == ';' || c == ':' || c == '.' || c == '?' || c == 13 || c == 10;
}

int32_t Size(std::u16string_view text) {
    // Signed, so that positions can be compared with it and clamped against 0 without mixing
    // signs.
    return static_cast<int32_t>(text.size());
}

// The horizontal scale the run callback sets.
struct NavigationState : RuntimeState {
    // Carries the new scale from StepScale to SetScale, since the callback has no parameter for
    // it.
    Fixed scale = kFixedOne;
};
NavigationState& State() {
    return Runtime::Get().State<NavigationState>();
}

VDict* SetScale(VDict* runTags, Object*) {
    // The run's tags are merged into a new set, so its other attributes are kept and the caller's
    // set is not written. The scale goes in last to replace the run's own.
    VDict* result = NewTagSet();
    if (runTags)
        MergeTags(result, runTags);
    PutTagFixed(result, tag::kHorizontalScale, State().scale);
    return result;
}

// The moves: the target position from the moving end.
int32_t Target(int32_t base, std::u16string_view text, int32_t focus) {
    switch (base) {
        case 730: return WordStartBefore(text, focus);
        case 731: return WordEndAfter(text, focus);
        case 732: return ParagraphStartBefore(text, focus);
        case 733: return ParagraphEndAfter(text, focus);
        case 736: return SentenceStartBefore(text, focus);
        case 737: return SentenceEndAfter(text, focus);
        case 738: return 0;
        // Only 739 gets here: Move handles 734 and 735 itself before it asks for a target.
        default: return std::min(kStoryEnd, Size(text));
    }
}

bool Move(int32_t id, TextPresenter* presenter, DocMan* document) {
    TString* text = presenter->GetText();
    int32_t s = 0, n = 0;
    if (!text || !presenter->GetSelection(&s, &n))
        return false;
    // The extending ids 746 to 755 map onto 730 to 739 by taking off 16. In that base range the
    // odd ids move forward.
    const bool extend = id >= 746;
    const int32_t base = extend ? id - 16 : id;
    const bool forward = (base & 1) != 0;
    if (base == 734 || base == 735) {
        // The visual line: the editing state's own line move, which Home
        // and End run too.
        presenter->MoveToVisualLineEnd(document, base == 735, extend);
        return true;
    }
    const std::u16string chars = text->Characters();
    int32_t a0 = 0, a1 = 0;
    presenter->GetAnchor(&a0, &a1);
    // An anchor that is reversed or lies outside the selection is stale and is replaced by the
    // whole selection.
    if (!(a0 >= s && a1 <= s + n && a0 <= a1)) {
        a0 = s;
        a1 = s + n;
    }
    // The moving end is the one away from the anchor. With selection 5 to 9, an anchor at 5 moves
    // 9 and an anchor at 9 moves 5. If the anchor covers the whole selection, the direction
    // decides: forward moves 9, backward moves 5.
    const int32_t focus = s == a0 && (s + n != a1 || forward) ? s + n : s;
    const int32_t target = std::clamp(Target(base, chars, focus), 0, Size(chars));
    if (!extend) {
        presenter->MoveSelection(target, 0, document);
        return true;
    }
    // The other end stays fixed, and the target may cross it: with 5 to 9, moving end 9 and target
    // 3, the result starts at 3 with length 2.
    const int32_t other = focus == s ? s + n : s;
    presenter->MoveSelection(std::min(target, other), std::abs(target - other), document);
    return true;
}

bool DeleteWord(int32_t id, TextPresenter* presenter, DocMan* document) {
    TString* text = presenter->GetText();
    int32_t s = 0, n = 0;
    if (!text || !presenter->GetSelection(&s, &n))
        return false;
    const std::u16string chars = text->Characters();
    // A selection is deleted together with the word part: 762 reaches back from its start, 763
    // forward from its end.
    const int32_t from = id == 762 ? WordStartBefore(chars, s) : s;
    const int32_t to = id == 762 ? s + n : WordEndAfter(chars, s + n);
    presenter->SelectRange(from, std::max(0, to - from));
    // Key 8 is backspace and acts on the range selected just above, so the selection must come
    // first.
    presenter->HandleKey(TextKeyEvent{document, 8, 0});
    return true;
}

bool StepLeading(int32_t id, DocMan* document) {
    auto* tags = ObjectCast<VDict>(document->GetValue("TextAttrsCur"));
    // Without typing attributes the step starts from leading 0 in mode 0.
    Fixed v = tags ? GetTagFixed(tags, tag::kLeading) : 0;
    const int32_t m = tags ? GetTagInt(tags, tag::kLeadingMode) : 0;
    const bool up = id == 764 || id == 765;
    const bool big = id == 764 || id == 766;
    // Modes 0 and 1 step by 1 or 2 points, mode 2 by 0.5 or 1.0. Command 765 in mode 2 thus takes
    // 1.2 to 1.7.
    const Fixed points = (big ? 2 : 1) * kFixedOne, fraction = big ? kFixedOne : kFixedHalf;
    const Fixed limit = 1000 * kFixedOne;
    // The sums are formed in 64 bits and clamped before they are narrowed, so a value near the
    // limit of Fixed cannot overflow.
    const auto clamp = [](int64_t value, int64_t lo, int64_t hi) { return Fixed(std::clamp(value, lo, hi)); };
    if (m == 0 || m == 1) {
        // Mode 0 may go down to -1000 points, mode 1 stops at 0. Stepping up checks only the upper
        // limit.
        const int64_t lowest = m == 0 ? -int64_t{limit} : 0;
        v = up ? clamp(int64_t{v} + points, INT32_MIN, limit) : clamp(int64_t{v} - points, lowest, INT32_MAX);
    } else if (m == 2) {
        v = up ? clamp(int64_t{v} + fraction, INT32_MIN, 10 * int64_t{kFixedOne})
               : clamp(int64_t{v} - fraction, 0, INT32_MAX);
    }
    ApplyLeadingAttr(document, GetCommandName(kTextStepName), v, true, m, false);
    return true;
}

bool StepScale(int32_t id, DocMan* document) {
    auto* tags = ObjectCast<VDict>(document->GetValue("TextAttrsCur"));
    // A missing scale tag counts as 1.0, the unscaled width.
    const bool has = tags && tags->TagState(tag::kHorizontalScale) != 0;
    const double current = has ? GetTagFixed(tags, tag::kHorizontalScale) / 65536.0 : 1.0;
    // Rounding to four decimals first removes the 16.16 remainder, so repeated steps stay on clean
    // values such as 1.05 and 1.1 and do not drift.
    double value = std::round(current * 10000.0) / 10000.0 + (id == 774 ? 0.05 : -0.05);
    value = id == 774 ? std::min(value, 10.0) : std::max(value, 6553 / 65536.0);
    // The scale is stored before ApplyTextAttr because SetScale reads it from the state. The
    // second lower limit guards against the conversion to Fixed falling below 6553, about 0.1.
    State().scale = id == 774 ? DoubleToFixed(value) : std::max<Fixed>(DoubleToFixed(value), 6553);
    ApplyTextAttr(document, GetCommandName(kTextStepName), nullptr, 0, &SetScale);
    return true;
}

}  // namespace textnav_detail

using namespace textnav_detail;

int32_t WordStartBefore(std::u16string_view text, int32_t position) {
    int32_t p = std::clamp(position, 0, Size(text));
    for (;;) {
        if (p <= 1)
            return std::max(p - 1, 0);
        const int c1 = CharClass(text[size_t(p - 1)]), c0 = CharClass(text[size_t(p - 2)]);
        // A class change marks a word start unless the character is white space, so blanks before
        // the caret are skipped. In "ab cd", 5 leads to 3, and 3 leads to 0.
        if (c1 != c0 && c1 != 2)
            return p - 1;
        --p;
        // Reached with two line ends in a row: the move stops between them, so an empty paragraph
        // is not jumped over.
        if (c1 == 1)
            return p;
    }
}

int32_t WordEndAfter(std::u16string_view text, int32_t position) {
    const int32_t n = Size(text);
    // Past this check there is at least one character ahead, so the result is always greater than
    // the position. SentenceEndAfter relies on this to make progress.
    if (position < 0 || position >= n)
        return std::clamp(position, 0, n);
    int c = CharClass(text[size_t(position)]);
    int32_t p = position + 1;
    for (; p < n; ++p) {
        const int d = CharClass(text[size_t(p)]);
        // White space after a word is passed over, so the move ends at the next word's start: in
        // "ab cd", 0 leads to 3. A line end stops it at once.
        if ((d != c && d != 2) || d == 1)
            return p;
        c = d;
    }
    return p;
}

int32_t ParagraphStartBefore(std::u16string_view text, int32_t position) {
    int32_t p = std::clamp(position, 0, Size(text));
    if (p == 0)
        return 0;
    // Stepping back first lets a caret already at a paragraph start reach the previous one. In
    // "ab\ncd", 5 leads to 3, and 3 leads to 0.
    --p;
    while (p > 0 && CharClass(text[size_t(p - 1)]) != 1)
        --p;
    return p;
}

int32_t ParagraphEndAfter(std::u16string_view text, int32_t position) {
    const int32_t n = Size(text);
    for (int32_t p = std::clamp(position, 0, n); p < n; ++p)
        if (CharClass(text[size_t(p)]) == 1)
            return p + 1;
    return n;
}

int32_t SentenceStartBefore(std::u16string_view text, int32_t position) {
    int32_t r = WordStartBefore(text, position);
    while (r > 0) {
        const int32_t before = WordStartBefore(text, r);
        // Goes back word by word until the next stop would be a terminator. In "Hi. Go on", 9
        // passes 7 and 4, and then finds the full stop at 2, so the result is 4.
        if (before == r || before < 0 || before >= Size(text) || IsTerminator(text[size_t(before)]))
            break;
        r = before;
    }
    return r;
}

int32_t SentenceEndAfter(std::u16string_view text, int32_t position) {
    const int32_t n = Size(text);
    int32_t p = std::clamp(position, 0, n);
    for (;;) {
        const int32_t e = WordEndAfter(text, p);
        if (e <= p || e >= n)
            return n;
        // The result lies directly behind the terminator and before any blank: in "Hi. Go on", 0
        // leads to 3.
        if (IsTerminator(text[size_t(e)]))
            return e + 1;
        p = e;
    }
}

TextPresenter* FindEditingState(DocMan** documentOut) {
    DocMan* document = GetCurrentDocMan();
    // The document is handed out even when the function returns null, so a caller must check both.
    if (documentOut)
        *documentOut = document;
    auto* view = document ? ObjectCast<GrafView>(document->GetValue("ActiveView")) : nullptr;
    auto* manager = view ? ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr"))) : nullptr;
    return manager ? manager->GetPresenter() : nullptr;
}

bool IsTextNavigationCommand(int32_t id) {
    // The gaps matter to RunTextCommand, which relies on this test to send only ids with an action
    // into its branches.
    return (id >= 730 && id <= 739) || (id >= 746 && id <= 755) || (id >= 762 && id <= 775);
}

bool RunTextCommand(int32_t id) {
    if (!IsTextNavigationCommand(id))
        return false;
    DocMan* document = nullptr;
    TextPresenter* presenter = FindEditingState(&document);
    if (!presenter || !document || !presenter->GetText())
        return false;
    try {
        if (id <= 755)
            return Move(id, presenter, document);
        switch (id) {
            case 762:
            case 763:
                return DeleteWord(id, presenter, document);
            case 764:
            case 765:
            case 766:
            case 767:
                return StepLeading(id, document);
            case 768:
            case 769:
            case 770:
            case 771: {
                // Range kerning: Alt with Right (up) or Left (down), Shift
                // for the larger step.
                const bool big = id == 768 || id == 770;
                const int32_t key = id <= 769 ? kPresenterRight : kPresenterLeft;
                presenter->HandleKey(TextKeyEvent{document, key, kPresenterAlt | (big ? kPresenterShift : 0)});
                return true;
            }
            case 772:
            case 773:
                presenter->HandleKey(TextKeyEvent{document, id == 772 ? kPresenterUp : kPresenterDown, kPresenterAlt});
                return true;
            default:
                // Only 774 and 775 are left here, the two scale steps.
                return StepScale(id, document);
        }
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), GetCommandName(kTextStepName));
        // True although the command failed: it was recognised, and its error has been posted.
        return true;
    }
}

}  // namespace iw

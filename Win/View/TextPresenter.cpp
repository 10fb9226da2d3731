/*
 * Turns keys, drag points and change notices into edits, selection moves and redraws for one text
 * that runs through a chain of linked blocks. AttachText comes first: it sets the text and the
 * chain, and without them the key and drawing methods return early. Typed characters go from
 * HandleKey or TypeChar into a small buffer that FlushTyping empties into a command. The edit
 * comes back through UpdateDependent, which gathers damage and decides whether DrawChangedLines
 * can redraw a few lines or a full DrawSelection is needed. Idle does what was put off while keys
 * were waiting, then blinks the caret.
 */
#include "Win/View/TextPresenter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Core/Command/TextAttrBuilders.h"
#include "Core/Command/TextEditCmd.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/RectList.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/RulerPresenter.h"
#include "platform/app.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/content/CharClasses.h"
#include "fonts/KVXFont.h"

namespace iw {

IW_REGISTER_CLASS(TextPresenter);

namespace text_presenter_detail {

// Typing and deleting both create their command under this name.
constexpr int32_t kTypingName = 42;
constexpr int32_t kKerningNudgeName = 55;
constexpr int32_t kShiftNudgeName = 56;
// Idle sets its timer to the blink period each time it runs, while SelectRange asks for the
// shorter one, so a moved caret gets its first tick soon.
constexpr int32_t kBlinkPeriod = 700;
constexpr int32_t kShowCaretPeriod = 100;
// On a block: recomposed and not yet redrawn.
constexpr TagId kRecomposedUndrawn = 21258;

// The state every presenter of the process shares.
struct PresenterShared : RuntimeState {
    // Set by DeferTextAttrsPublication and cleared by PublishTextAttrs or by the other branch of
    // Idle. Idle acts on it when the pending document is still valid.
    bool publicationPending = false;
    // Chooses what Idle does with a pending publication: true announces the current attributes
    // again as they stand, false runs PublishTextAttrs, which reads them from the text.
    bool pastedAttributes = false;
    // Not retained (documents are owned by their windows); checked with
    // IsValidObject before use.
    DocMan* pendingDocument = nullptr;
    // Set when a plain 34 or 39 is typed without Ctrl. The next FlushTyping that builds a command
    // clears it whether or not the smart quote preference is on, so it does not carry over to
    // later text.
    bool smartQuotePending = false;
    // The increment NudgeTextAttr is applying (only during that call).
    OPtr<VDict> increments;
};

PresenterShared& Shared() {
    return Runtime::Get().State<PresenterShared>();
}

// After a full recomposition of an auto-sizing block: whether its frame
// kept its size and every line but a run of edited ones kept its breaks and
// place. The edited run then becomes the text's redraw range and the old
// lines the block's previous lines, so that the changed-lines redraw can
// erase what they covered.
bool OnlyEditedLinesMoved(TextFormatter* block, LineTable* before, const FixedRect& frameBefore, int32_t position,
                          int32_t delta) {
    LineTable* after = block->Lines();
    TString* text = block->GetText();
    if (!after || !before || !text)
        return false;
    // An unchanged frame is required first: lines compared one by one mean nothing if the box
    // itself moved or grew, and the area outside the old lines would then need drawing too.
    const FixedRect frame = block->Frame();
    if (frame.x1 - frame.x0 != frameBefore.x1 - frameBefore.x0 ||
        frame.y1 - frameBefore.y1 != 0 || frame.y0 != frameBefore.y0 || frame.x0 != frameBefore.x0)
        return false;
    // The loop pairs new line i with old line i, so both tables need the same number of lines. An
    // edit that adds or drops a line takes the full redraw.
    const int32_t count = after->CountLines();
    if (count == 0 || count != before->CountLines())
        return false;
    int32_t from = -1, to = -1;
    for (int32_t i = 0; i < count; ++i) {
        LineDesc n, o;
        after->GetLine(i, &n);
        before->GetLine(i, &o);
        // Same place and band; the lines after the edit start delta later.
        if (n.y != o.y || n.height != o.height || n.descent != o.descent)
            return false;
        // Where the old line should start now. With one character typed at 10, delta is 1: an old
        // line starting at 20 is expected at 21, while one starting at 10 or earlier keeps its
        // start.
        const int32_t shifted = o.first > position ? o.first + delta : o.first;
        const bool same = n.x == o.x && n.first == shifted && n.count == o.count && n.width == o.width &&
                          n.flags == o.flags && n.boxLeft == o.boxLeft && n.boxRight == o.boxRight;
        // The edited line counts as changed even if its numbers all agree, since replacing a
        // character by one of equal width leaves the same line record but different glyphs.
        const bool holdsEdit = n.first <= position + std::max(delta, 0) && position <= n.first + n.count;
        if (same && !holdsEdit)
            continue;
        // A line away from the edit that starts at an unexpected character means the breaks moved,
        // and the redraw range could not describe that.
        if (n.first != shifted && !holdsEdit)
            return false;
        if (from < 0)
            from = i;
        // The range runs from the first changed line to the last, so unchanged lines between them
        // are redrawn as well.
        to = i;
    }
    if (from < 0)
        return false;
    LineDesc firstLine, lastLine;
    after->GetLine(from, &firstLine);
    after->GetLine(to, &lastLine);
    PutTagObject(block, tag::kPreviousLines, before);
    PutTagInt(text, tag::kTextRedrawKind, 1);
    PutTagInt(text, tag::kTextRedrawStart, firstLine.first);
    // Measured from the first changed line's start to the last one's end. Lines starting at 40 and
    // 60, the second with 15 characters, give start 40 and length 35.
    PutTagInt(text, tag::kTextRedrawLength, lastLine.first + lastLine.count - firstLine.first);
    return true;
}

// The last caret position, which is one less than the number of positions. A text with 6 positions
// has length 5, and carets from 0 to 5 are valid.
int32_t TextLength(const TString* text) {
    return text ? text->PositionCount() - 1 : 0;
}

VDict* DocTags(DocMan* document, const char* key) {
    return document ? ObjectCast<VDict>(document->GetValue(key)) : nullptr;
}

TextFormatter* AsBlock(Object* object) {
    return ObjectCast<TextFormatter>(object);
}

// One caret step of the block, kept inside the text.
int32_t Step(TString* text, TextFormatter* block, int32_t p, int32_t h, int32_t v) {
    // Without a block just the horizontal step counts, as a plain offset. Whatever the block
    // answers, the result is clamped, so callers can use it as a text position without a check of
    // their own.
    const int32_t length = TextLength(text);
    int32_t r = block ? block->MoveCaret(p, h, v) : p + h;
    // Crossing out of the block leaves its range by one; a line step that
    // finds no line keeps the position.
    if (v != 0 && block && (r < GetTagInt(block, tag::kFirstChar) || r > GetTagInt(block, tag::kEndChar))) {
        // Leaving downward lands on the first character of the next block, leaving upward on the
        // end of the previous one. Without such a neighbour the caret stays at p.
        TextFormatter* next = v > 0 ? block->Next() : block->Previous();
        r = next ? (v > 0 ? GetTagInt(next, tag::kFirstChar) : GetTagInt(next, tag::kEndChar)) : p;
    }
    return std::clamp(r, 0, length);
}

// The word around a position.
void WordRange(TString* text, TextFormatter* block, int32_t p, int32_t* start, int32_t* end) {
    int32_t s = p, n = 0;
    const VDict* tags = IsDoubleByteMode() && block ? ObjectCast<VDict>(GetTagObject(block, tag::kBlockAttrs)) : nullptr;
    // Where no word is found the answer is an empty range at p, so a word jump built on it still
    // has a position to work with. The block's attributes take part in double-byte mode.
    if (!text || !text->WordAt(p, &s, &n, tags)) {
        s = p;
        n = 0;
    }
    *start = s;
    *end = s + n;
}

// Positions outside the text read as 0, so a caller can test the character before a line end for a
// break without checking the range first.
char16_t CharAt(const TString* text, int32_t p) {
    char16_t c = 0;
    if (text && p >= 0 && p < text->PositionCount())
        text->GetChars(&c, p, 1);
    return c;
}

// Scrolls the view so that the centre of its visible rectangle comes to
// the point.
void CentreViewOn(GrafView* view, const FixedRect& visible, FixedPoint point) {
    // The sums are taken in 64 bits because two 32-bit coordinates added together can overflow.
    // The clamp below then keeps each distance small enough for the cast back to Fixed.
    const int64_t dx = int64_t{point.x} - (int64_t{visible.x0} + visible.x1) / 2;
    const int64_t dy = int64_t{point.y} - (int64_t{visible.y0} + visible.y1) / 2;
    constexpr int64_t kLimit = 30000LL * kFixedOne;
    // The view's scroll moves the document under the window: the visible
    // area goes the other way.
    view->ScrollBy(static_cast<Fixed>(-std::clamp(dx, -kLimit, kLimit)),
                   static_cast<Fixed>(-std::clamp(dy, -kLimit, kLimit)));
}

// The view redraws its selection pass (the edited text, its highlight and
// caret) when its "RedrawSelection" is cleared; its "Yes" form only runs
// the view's on-screen idle step.
void PublishRedraw(GrafView* view) {
    if (view)
        view->SetValue(MNameIntern("RedrawSelection"), nullptr);
}

// Whether the block's paragraphs run right to left (the direction of its text defaults,
// else its own).
bool RightToLeftBlock(TextFormatter* block) {
    if (!block)
        return false;
    // TagState tells whether the defaults hold the tag at all. A direction stored there as false
    // therefore wins over the block's own tag, which is consulted when the defaults say nothing.
    if (auto* defaults = ObjectCast<VDict>(GetTagObject(block, tag::kBlockAttrs));
        defaults && defaults->TagState(tag::kRightToLeft) != 0)
        return GetTagInt(defaults, tag::kRightToLeft) != 0;
    return GetTagInt(block, tag::kRightToLeft) != 0;
}

}  // namespace text_presenter_detail

// Works on the codes TypedCharacter makes for right-to-left fonts, 0xF100 plus the key's low byte.
// An opening parenthesis, 0x28, arrives as 0xF128 and leaves as 0xF129, the closing one. Codes not
// listed come back unchanged.
char16_t MirroredSymbolBracket(char16_t c) {
    switch (c) {
    case 0xF128: return 0xF129;
    case 0xF129: return 0xF128;
    case 0xF13C: return 0xF13E;
    case 0xF13E: return 0xF13C;
    case 0xF17B: return 0xF17D;
    case 0xF17D: return 0xF17B;
    default: return c;
    }
}

char16_t TypedCharacter(DocMan* document, char16_t code) {
    using namespace text_presenter_detail;
    // The font for the next character is looked up in the current attributes first and in the
    // document's defaults if those have none.
    Object* font = GetTagObject(DocTags(document, "TextAttrsCur"), tag::kFont);
    if (!font)
        font = GetTagObject(DocTags(document, "TextAttrsDflts"), tag::kFont);
    auto* kvx = ObjectCast<KVXFont>(font);
    if (kvx && kvx->IsRightToLeft()) {
        // A right-to-left font holds its letters in the symbol range.
        return IsWordBreakChar(code) ? code : static_cast<char16_t>(0xF100 + (code & 0xFF));
    }
    // Keys arrive as characters already; the codes an 8-bit layout gives
    // for the upper control range are read through the ANSI table, as the
    // byte they stand for.
    if (code >= 0x80 && code <= 0x9F) {
        const uint8_t byte = static_cast<uint8_t>(code);
        // Starting from the key's own code means that a conversion that writes nothing leaves the
        // character as typed.
        char16_t out = code;
        BytesToWChars(&byte, &out, 1);
        return out;
    }
    return code;
}

// --- Shared services

bool KeyPressWaiting() {
    // Used throughout to put off costly work while more typing is queued. Before the platform is
    // initialized it answers false, so nothing is put off.
    if (!plat::initialized())
        return false;
    plat::Event e{};
    return plat::peekEvent(e, 0, plat::Ev::KeyDown, plat::Ev::KeyDown, false);
}

// Rounds to the nearest ten-thousandth of a unit, with halves going away from zero for both signs.
// With 65536 to the unit, 656 is 0.01001, which rounds to 0.0100 and comes back as 655. Repeated
// nudges thus do not collect small errors.
Fixed RoundKerning(Fixed value) {
    const double v = static_cast<double>(value) / kFixedOne;
    const double scaled = v * 10000.0;
    const double rounded = scaled < 0 ? -std::floor(-scaled + 0.5) : std::floor(scaled + 0.5);
    return static_cast<Fixed>(std::lround(rounded / 10000.0 * kFixedOne));
}

// Leaves the publishing to Idle. There is one pending document for the process, so a later call
// replaces the one noted before.
void DeferTextAttrsPublication(DocMan* document) {
    auto& shared = text_presenter_detail::Shared();
    shared.pastedAttributes = false;
    shared.publicationPending = true;
    shared.pendingDocument = document;
}

void MarkDocAltered(DocMan* document) {
    if (document)
        document->SetValue("DocAlterStatus", MStringFromBool(true));
}

// Finds the format for text typed at p by looking at up to three nearby characters, nearest before
// p first. At p = 5 it tries 4, 3 and 2; at p = 1 it tries 0, then 2 and 3. A character that
// stands for an inline graphic is passed over, because its format is not one for letters.
VDict* TypingAttributes(TString* text, int32_t p, DocMan* document) {
    using namespace text_presenter_detail;
    if (text) {
        const int32_t length = TextLength(text);
        for (int32_t i = 1; i <= 3; ++i) {
            int32_t at = -1;
            if (p >= i)
                at = p - i;
            else if (i > 1)
                at = p + i - 1;
            if (at < 0 || at > length)
                continue;
            NewGuard<VDict> tags(text->GetRangeTags(at, 1));
            if (tags.get() && !GetTagObject(tags.get(), tag::kInlineGraphic))
                return tags.Hand();
        }
    }
    VDict* result = NewTagSet();
    // Without a font in the defaults the place's own character format
    // (an empty paragraph's) gives the typed characters theirs.
    VDict* defaults = DocTags(document, "TextAttrsDflts");
    if (text && !GetTagObject(defaults, tag::kFont))
        if (VDict* own = text->CharTagsAt(p))
            ::iw::MergeTags(result, own);
    if (defaults)
        ::iw::MergeTags(result, defaults);
    // Last resort when neither step above gave a font: the font alone is taken from the place
    // itself, and the other attributes stay as the defaults set them.
    if (text && !GetTagObject(result, tag::kFont))
        if (VDict* own = text->CharTagsAt(p))
            PutTagObject(result, tag::kFont, GetTagObject(own, tag::kFont));
    return result;
}

// Builds the list from the first block on, whichever block of the chain is passed in. The guard
// ends the walk back if the links form a ring, and the forward walk stops at a block already
// listed, so each block appears once. A null container gives an empty list.
MList* CollectTextChain(TextFormatter* container) {
    MList* chain = NewList(classid::kTextFormatter);
    TextFormatter* first = container;
    for (int32_t guard = 0; first && first->Previous() && guard < 100000; ++guard)
        first = first->Previous();
    for (TextFormatter* b = first; b; b = b->Next()) {
        if (chain->IndexOf(b) >= 0)
            break;
        chain->Append(b);
    }
    return chain;
}

void NudgeTextAttr(TextPresenter* presenter, DocMan* document, TagId id, MName* name, Fixed increment) {
    using namespace text_presenter_detail;
    if (!presenter || !document)
        return;
    // AdjustRunTags is a plain callback with no argument for the amount, so the amount travels
    // through the shared state. It has to be gone again when ApplyTextAttr returns or throws, or a
    // later use of the callback would apply it once more.
    auto& shared = Shared();
    shared.increments = NewTagSet();
    PutTagFixed(shared.increments.get(), id, increment);
    try {
        ApplyTextAttr(document, name, nullptr, 7, &TextPresenter::AdjustRunTags);
    } catch (...) {
        shared.increments = OPtr<VDict>();
        throw;
    }
    shared.increments = OPtr<VDict>();
}

// Returns a new set for a run, a copy of its tags with the increments added, and leaves the run's
// own set untouched. With no nudge in progress the copy comes back unaltered.
VDict* TextPresenter::AdjustRunTags(VDict* runTags, Object*) {
    using namespace text_presenter_detail;
    VDict* result = NewTagSet();
    if (runTags)
        ::iw::MergeTags(result, runTags);
    VDict* increments = Shared().increments.get();
    if (!increments)
        return result;
    auto add = [&](TagId id, bool always) {
        if (increments->TagState(id) == 0)
            return;
        const bool has = runTags && runTags->TagState(id) != 0;
        if (!has && !always)
            return;
        Fixed value = has ? GetTagFixed(runTags, id) : 0;
        // The old value is rounded before the increment goes on. A run kerned at 656 and nudged by
        // 655 becomes 655 + 655 = 1310.
        if (id == tag::kRangeKern)
            value = RoundKerning(value);
        PutTagFixed(result, id, value + GetTagFixed(increments, id));
    };
    // Leading, range kerning and baseline shift count as 0 in a run
    // without them; the horizontal scale (100% by default) is only changed
    // where a run holds one.
    add(tag::kLeading, true);
    add(tag::kRangeKern, true);
    add(tag::kHorizontalScale, false);
    add(tag::kBaselineShift, true);
    if (IsDoubleByteMode())
        add(tag::kCjkVerticalScale, false);
    return result;
}

// --- TextPresenter

TextPresenter::~TextPresenter() {
    // Undoes the registration made in AttachText. Without it the text would go on sending changes
    // to a presenter that is gone.
    if (text_)
        text_->ForgetDependent(this);
}

TextPresenter* TextPresenter::Create(OnscreenTextMgr* owner) {
    TextPresenter* presenter = nullptr;
    try {
        // Running out of memory is rethrown as an ExceptionRec, the type the catch clauses
        // elsewhere in this code expect.
        presenter = NewObject<TextPresenter>();
    } catch (const std::bad_alloc&) {
        throw ExceptionRec(err::kMemory);
    }
    presenter->owner_ = owner;
    return presenter;
}

// Null while there is no owner. The callers test for it, so editing also works without a view and
// then simply shows nothing.
GrafView* TextPresenter::View() const {
    return owner_ ? owner_->GetView() : nullptr;
}

void TextPresenter::AttachText(TextFormatter* container) {
    // A null container detaches the presenter: the chain, the text and the current block all
    // become null. A container of the text already attached changes nothing, not even the current
    // block.
    TString* text = container ? container->GetText() : nullptr;
    if (container && text == text_.get())
        return;
    // Keeps the presenter alive until the method ends, even if a call made on the way gives up the
    // last other reference. The same line opens the other methods that call out to commands,
    // drawing or dependents.
    OPtr<TextPresenter> hold(this);
    OPtr<MList> chain;
    transformed_ = false;
    if (container) {
        chain = CollectTextChain(container);
        for (int32_t i = 0; i < chain->Count(); ++i) {
            auto* block = ObjectCast<TextFormatter>(chain->At(i));
            if (!block)
                break;
            FixedMatrix m = block->BlockMatrix();
            if (std::abs(m.b) > 65 || std::abs(m.c) > 65) {
                transformed_ = true;
                break;
            }
        }
    }
    // The old text has to be told while text_ still refers to it; the new one is registered after
    // the assignment below.
    if (text_)
        text_->ForgetDependent(this);
    blocks_ = chain;
    text_ = text;
    current_ = container;
    if (text_)
        text_->AddDependent(this, kTextContainerDependency, kTextEditorWord);
    // Characters still buffered were meant for the old text, so they are dropped. The anchor
    // starts out as the new text's selection.
    typeAheadCount_ = 0;
    int32_t s = 0, n = 0;
    if (GetSelection(&s, &n))
        SetAnchor(s, s + n);
}

// A block's end is exclusive, so a position on the border belongs to the later block. With blocks
// ending at 10 and 25 and a text of length 25, position 9 gives the first, 10 the second, and 25
// the second through the fallback below.
TextFormatter* TextPresenter::BlockAt(int32_t position) const {
    if (!text_ || !blocks_)
        return nullptr;
    for (int32_t i = 0; i < blocks_->Count(); ++i) {
        auto* block = ObjectCast<TextFormatter>(blocks_->At(i));
        if (!block)
            return nullptr;
        if (GetTagInt(block, tag::kEndChar) > position)
            return block;
    }
    // The caret after the last character is shown by the last block.
    if (blocks_->Count() > 0 && position <= text_presenter_detail::TextLength(text_.get()))
        return ObjectCast<TextFormatter>(blocks_->At(blocks_->Count() - 1));
    return nullptr;
}

bool TextPresenter::GetSelection(int32_t* start, int32_t* length) const {
    if (!text_)
        return false;
    return text_->GetSelection(start, length);
}

void TextPresenter::SelectRange(int32_t start, int32_t length) {
    if (!text_)
        return;
    text_->SetSelection(start, length);
    if (GrafView* view = View())
        view->SetIdleTimer(text_presenter_detail::kShowCaretPeriod);
}

// The anchor is the part of a selection that stays put while it is extended. Equal ends make it a
// single point; a wider one keeps a whole range selected.
void TextPresenter::SetAnchor(int32_t start, int32_t end) {
    anchorStart_ = start;
    anchorEnd_ = end;
}

// Grows the range until it covers the anchor. With an anchor of 5 to 8, a range starting at 10
// with length 2 becomes start 5, length 7. The end is worked out before the start is overwritten,
// since it depends on the old start.
void TextPresenter::UnionWithAnchor(int32_t* start, int32_t* length) const {
    const int32_t s = std::min(*start, anchorStart_);
    const int32_t e = std::max(*start + *length, anchorEnd_);
    *start = s;
    *length = e - s;
}

void TextPresenter::MoveSelection(int32_t start, int32_t length, DocMan* document) {
    using namespace text_presenter_detail;
    // The ruler shows the paragraphs of the selection: moving into others
    // draws it again.
    int32_t os = 0, on = 0;
    const bool had = GetSelection(&os, &on);
    auto paragraphs = [&](int32_t s, int32_t n) {
        int32_t first = 0, last = 0;
        text_->FindParagraph(s, &first, nullptr);
        // A range ends on its last character.
        text_->FindParagraph(n > 0 ? s + n - 1 : s, &last, nullptr);
        return std::make_pair(first, last);
    };
    // Compares the first and last paragraph of the old range with those of the new one. Moving
    // within the same paragraphs leaves the ruler alone.
    const bool otherParagraphs = text_ && (!had || paragraphs(os, on) != paragraphs(start, length));
    // HideCaret invalidates the area of the old selection, so it has to run before the new one is
    // set. InvalidateSelection afterwards adds the new area and scrolls to it.
    HideCaret();
    SelectRange(start, length);
    InvalidateSelection(true);
    if (KeyPressWaiting())
        DeferTextAttrsPublication(document);
    else
        PublishTextAttrs(document);
    PublishRedraw(View());
    caretHidden_ = false;
    drawingCaret_ = false;
    if (otherParagraphs && owner_ && owner_->GetRuler())
        owner_->GetRuler()->Refresh();
    // A caret becomes its own anchor. A wide anchor shrinks to the side that stays fixed once a
    // range is set: with an anchor of 5 to 9, a range starting at 3 leaves the anchor at 9, and a
    // range starting at 5 leaves it at 5.
    if (length == 0) {
        SetAnchor(start, start);
    } else if (anchorStart_ != anchorEnd_) {
        if (start < anchorStart_)
            anchorStart_ = anchorEnd_;
        else
            anchorEnd_ = anchorStart_;
    }
}

// Answers a text position, -1 when the current block reports no character there, or -2 when there
// is no block to ask. The first block whose frame holds the point becomes the current one; a point
// outside all frames is put to the block that was current before.
int32_t TextPresenter::PointToChar(Fixed x, Fixed y, int32_t mode) {
    if (!text_ || !blocks_)
        return -2;
    for (int32_t i = 0; i < blocks_->Count(); ++i) {
        auto* block = ObjectCast<TextFormatter>(blocks_->At(i));
        if (!block)
            break;
        FixedMatrix inverse{};
        block->GetInverseMatrix(&inverse);
        const FixedPoint local = MtxTransformPoint(inverse, x, y);
        const FixedRect frame = block->Frame();
        if (local.x >= frame.x0 && local.x <= frame.x1 && local.y >= frame.y0 && local.y <= frame.y1) {
            current_ = block;
            break;
        }
    }
    if (!current_)
        return -2;
    const int32_t p = current_->PointToCharAt(x, y, mode != 0, false);
    // The lower bound of -1 keeps answers from the block apart from the -2 used above.
    return std::clamp(p, -1, text_presenter_detail::TextLength(text_.get()));
}

int32_t TextPresenter::DragPointToChar(Fixed x, Fixed y) {
    // A real position and the -2 of a missing block are both passed on. The search below is for
    // the case where there is a block but no glyph at the point.
    const int32_t exact = PointToChar(x, y, 1);
    if (exact != -1 || !current_ || !current_->GetText())
        return exact;
    // No glyph under the point: the nearest character of the current block
    // answers (block space, y up). Above the block's lines its first
    // character, below them the nearest line's end; level with a line, its
    // end right of its glyphs and its start left of them.
    FixedMatrix fromPage = kIdentityMatrix;
    current_->GetMatrix(nullptr, &fromPage, true);
    const FixedPoint local = MtxTransformPoint(fromPage, x, y);
    const int32_t length = text_presenter_detail::TextLength(text_.get());
    const auto answer = [&](int32_t p) { return std::clamp(p, 0, length); };
    const LineTable* lines = current_->Lines();
    const int32_t count = lines ? lines->CountLines() : 0;
    if (count == 0)
        return answer(current_->PointToChar(nullptr, local.x, local.y, false, false));
    // 49152 is three quarters in 16.16 fixed point. A line of height 12 therefore has its band
    // begin 9 above its y, and the band reaches down by the line's descent.
    const auto bandTop = [](const LineDesc& d) { return d.y + FixedMul(d.height, 49152); };
    const auto bandBottom = [](const LineDesc& d) { return d.y - d.descent; };
    // The extreme starting values let the first line replace both. Afterwards top and bottom
    // enclose the bands of all lines, whatever their order.
    Fixed top = INT32_MIN, bottom = INT32_MAX;
    LineDesc d;
    for (int32_t i = 0; i < count; ++i) {
        lines->GetLine(i, &d);
        top = std::max(top, bandTop(d));
        bottom = std::min(bottom, bandBottom(d));
    }
    if (local.y > top)
        return answer(GetTagInt(current_.get(), tag::kFirstChar));
    if (local.y <= bottom)
        return answer(current_->PointToChar(nullptr, local.x, local.y, false, false));
    // The line level with the point (the nearest band across a gap between
    // lines), the nearest of those beside one another.
    int64_t bestAcross = INT64_MAX, bestAlong = INT64_MAX;
    LineDesc best;
    for (int32_t i = 0; i < count; ++i) {
        lines->GetLine(i, &d);
        // Distance from the point to the band, 0 when the point is inside it. The lower edge
        // counts as outside, matching the test against bottom above.
        const int64_t across = local.y > bandTop(d)       ? int64_t{local.y} - bandTop(d)
                               : local.y <= bandBottom(d) ? int64_t{bandBottom(d)} - local.y
                                                          : 0;
        const Fixed left = std::max(d.x, d.boxLeft);
        const int64_t along = local.x < left         ? int64_t{left} - local.x
                              : local.x > d.boxRight ? int64_t{local.x} - d.boxRight
                                                     : 0;
        // Vertical distance decides and horizontal distance settles ties. With two lines side by
        // side at the point's height both are 0 across, so the one whose box is nearer in x wins.
        // As there is at least one line, best is filled after the first pass.
        if (across < bestAcross || (across == bestAcross && along < bestAlong)) {
            bestAcross = across;
            bestAlong = along;
            best = d;
        }
    }
    // A row's last line ends before its paragraph or row break.
    const int32_t end = best.first + best.count - (best.count > 0 && (best.flags & lineflag::kRowEnd) ? 1 : 0);
    if (local.x > best.boxRight)
        return answer(end);
    if (local.x < std::max(best.x, best.boxLeft))
        return answer(best.first);
    // The block is asked at the line's own y and not at the point's, so that a point in the gap
    // between two lines still reads the line chosen. If no glyph answers, the looser query below
    // is held between the line's first character and its end.
    const int32_t onLine = current_->PointToChar(nullptr, local.x, best.y, true, false);
    if (onLine >= 0)
        return answer(onLine);
    return answer(std::clamp(current_->PointToChar(nullptr, local.x, best.y, false, false), best.first, end));
}

// Makes the block under the point current. The loop does not stop at a match, so where frames
// overlap the last block in the chain wins, unlike in PointToChar. Without a match the current
// block and the caller's octant keep their values.
bool TextPresenter::FindBlockAt(Fixed x, Fixed y, int32_t* octant) {
    bool found = false;
    for (int32_t i = 0; blocks_ && i < blocks_->Count(); ++i) {
        auto* block = ObjectCast<TextFormatter>(blocks_->At(i));
        if (!block)
            break;
        FixedMatrix inverse{};
        block->GetInverseMatrix(&inverse);
        const FixedPoint local = MtxTransformPoint(inverse, x, y);
        const FixedRect frame = block->Frame();
        if (local.x >= frame.x0 && local.x <= frame.x1 && local.y >= frame.y0 && local.y <= frame.y1) {
            current_ = block;
            if (octant)
                *octant = block->RotationOctant();
            found = true;
        }
    }
    return found;
}

// --- Keys

void TextPresenter::AppendTypeAhead(char16_t c) {
    // A character that finds the buffer full is left out, which is why HandleKey and TypeChar
    // flush before they append.
    if (typeAheadCount_ < kTypeAheadSize)
        typeAhead_[typeAheadCount_++] = c;
}

// Returns what FlushTyping returns: 1 when buffered characters went into the text, 0 when there
// were none or they are still waiting.
int32_t TextPresenter::HandleKey(const TextKeyEvent& event) {
    using namespace text_presenter_detail;
    OPtr<TextPresenter> hold(this);
    // The count is cleared for each key and the old value handed to DeleteStep, so it measures
    // deletes that follow one another directly. Any other key starts it again from 0.
    const int16_t savedRepeat = deleteRepeat_;
    deleteRepeat_ = 0;
    int32_t s = 0, n = 0;
    GetSelection(&s, &n);
    // The selection may have been changed elsewhere since the last key. An anchor that no longer
    // lies inside it would extend from a stale place, so it is reset to the whole selection.
    if (anchorStart_ < s || anchorStart_ > s + n || anchorEnd_ < anchorStart_ || anchorEnd_ > s + n)
        SetAnchor(s, s + n);
    TextFormatter* block = BlockAt(s);
    if (!block)
        return 0;
    DocMan* document = event.document;
    int32_t key = event.key;
    // Vertical text: the arrows turn with the lines, except beside a
    // horizontal group.
    if (GetTagInt(block, tag::kVertical) != 0) {
        // In vertical text a line runs downward and the next one stands to its left. Up is thus
        // one character back, and the left arrow goes to the next line, which is the step called
        // down in DispatchArrow.
        if (key == kPresenterUp)
            key = kPresenterLeft;
        else if (key == kPresenterDown)
            key = kPresenterRight;
        else if (key == kPresenterLeft || key == kPresenterRight) {
            auto groupAt = [&](int32_t p) {
                OPtr<VDict> tags(text_ ? text_->GetRangeTags(p, 1) : nullptr);
                return tags && GetTagInt(tags.get(), tag::kCjkGroupMode) == 2;
            };
            if (!((s > 1 && groupAt(s - 1)) || groupAt(s)))
                key = key == kPresenterLeft ? kPresenterDown : kPresenterUp;
        }
    }
    bool force = false;
    switch (key) {
    case kPresenterDown:
    case kPresenterUp:
    case kPresenterLeft:
    case kPresenterRight:
        // Down waits for the queue; every arrow waits for the buffer.
        if (typeAheadCount_ == 0 && !(key == kPresenterDown && KeyPressWaiting()))
            DispatchArrow(event, key, block, s, n);
        break;
    case kPresenterHome:
    case kPresenterEnd:
        if (typeAheadCount_ == 0)
            MoveToLineEnd(document, block, s, n, key == kPresenterEnd, (event.modifiers & kPresenterShift) != 0);
        break;
    case 27:
        if (IsRightToLeftEdition() && text_)
            text_->SetBidiFlag(0);
        break;
    case 8:
        DeleteStep(document, s, n, savedRepeat);
        break;
    case 127:
        if (!text_)
            break;
        if (n > 0) {
            DeleteStep(document, s, n, savedRepeat);
        } else {
            // Forward in the reading direction: in right-to-left
            // paragraphs the character the caret moves onto to the left.
            const int32_t d = IsRightToLeftEdition() && RightToLeftBlock(block) ? -1 : 1;
            // Deleting forward is done as a step over the character followed by a delete backward.
            // In left-to-right text a caret at 4 steps to 5 and the character at 4 goes. A step
            // that stays in place means the text ends here.
            const int32_t g = Step(text_.get(), block, s, d, 0);
            if (g != s)
                DeleteStep(document, g, 0, savedRepeat);
        }
        break;
    default: {
        // Key 0 carries no character; it forces out whatever is still in the buffer.
        if (key == 0 || !text_) {
            force = key == 0;
            break;
        }
        // The buffer holds 16-bit characters, so a key code that does not fit is ignored.
        if (key < 0 || key > 0xFFFF)
            break;
        const char16_t c = TypedCharacter(document, static_cast<char16_t>(key));
        if ((c == 34 || c == 39) && !(event.modifiers & kPresenterCtrl))
            Shared().smartQuotePending = true;
        // A line break is a 13 after an 11; a full buffer is flushed first
        // so that both fit.
        if (typeAheadCount_ >= kTypeAheadSize - (c == 11 ? 1 : 0))
            FlushTyping(document, true);
        AppendTypeAhead(c);
        break;
    }
    }
    // A return or a tab is put into the text at once even if more keys are waiting, since either
    // one changes the layout of what follows.
    force = force || key == 13 || key == 9;
    return FlushTyping(document, force);
}

// Works out the new range for one arrow from the selection s, n and the anchor, then hands it to
// MoveSelection. It relies on the anchor lying inside the selection, which HandleKey has ensured.
// With Alt the arrows change an attribute and return without moving anything.
void TextPresenter::DispatchArrow(const TextKeyEvent& event, int32_t key, TextFormatter* block, int32_t s, int32_t n) {
    using namespace text_presenter_detail;
    DocMan* document = event.document;
    const bool shift = (event.modifiers & kPresenterShift) != 0;
    const bool ctrl = (event.modifiers & kPresenterCtrl) != 0;
    const bool alt = (event.modifiers & kPresenterAlt) != 0;
    TString* text = text_.get();
    if (IsRightToLeftEdition() && text)
        text->ResetBidiRun();
    // True when the anchor is a single point, so that one end of the selection is fixed and the
    // other is free to cross it.
    const bool anchorCaret = anchorStart_ == anchorEnd_;
    int32_t start = s, length = 0;
    switch (key) {
    case kPresenterDown: {
        if (alt) {
            NudgeTextAttr(this, document, tag::kBaselineShift, GetCommandName(kShiftNudgeName), -kFixedOne);
            return;
        }
        const int32_t h = Step(text, block, s + n, 0, 1);
        if (!shift) {
            start = h;
            length = 0;
        } else if (anchorStart_ < s + n && !(n > 0 && anchorCaret)) {
            start = s;
            length = h - s;
        } else if (n > 0 && anchorCaret) {
            const int32_t m = Step(text, block, s, 0, 1);
            start = std::min(m, anchorEnd_);
            length = std::max(m, anchorEnd_) - start;
        } else {
            start = s;
            length = h - s;
        }
        break;
    }
    case kPresenterUp: {
        if (alt) {
            NudgeTextAttr(this, document, tag::kBaselineShift, GetCommandName(kShiftNudgeName), kFixedOne);
            return;
        }
        const int32_t p = Step(text, block, s, 0, -1);
        if (!shift) {
            start = p;
            length = 0;
        } else if (s < anchorStart_ || n == 0 || !anchorCaret) {
            start = p;
            length = anchorEnd_ - p;
        } else {
            // The anchor sits at the start, so the far end moves up. With 10 to 30 selected, an
            // end landing on 18 gives 10 to 18; one landing on 6 crosses the anchor and gives 6 to
            // 10.
            const int32_t g = Step(text, block, s + n, 0, -1);
            start = std::min(s, g);
            length = std::max(s, g) - start;
        }
        break;
    }
    case kPresenterLeft: {
        if (alt) {
            // With 65536 to the unit, 655 is about a hundredth and 6553 about a tenth, so Shift
            // makes the step ten times as large.
            NudgeTextAttr(this, document, tag::kRangeKern, GetCommandName(kKerningNudgeName),
                          shift ? -6553 : -655);
            return;
        }
        auto left = [&](int32_t from) {
            int32_t g = Step(text, block, from, -1, 0);
            if (ctrl) {
                int32_t ws = 0, we = 0;
                // The second step back gets past the gap between words. In "one two" with the
                // caret at 4, the steps go to 3 and then 2, which lies in "one", so the caret goes
                // to that word's start at 0.
                WordRange(text, block, Step(text, block, g, -1, 0), &ws, &we);
                // At the start of the text the word before is the first one.
                g = g == 0 ? 0 : ws;
            }
            return g;
        };
        if (!shift) {
            start = left(s);
            length = 0;
        } else if (s >= anchorStart_ && anchorCaret && n > 0) {
            // The anchor is at the start and the free end moves left. As long as it stays at or
            // after s the range shrinks; beyond that the range turns over and runs from the new
            // place up to the anchor.
            const int32_t g = left(s + n);
            if (g >= s) {
                start = s;
                length = g - s;
            } else {
                start = g;
                length = anchorEnd_ - g;
            }
        } else {
            const int32_t g = left(s);
            start = g;
            length = n + s - g;
        }
        break;
    }
    case kPresenterRight: {
        if (alt) {
            NudgeTextAttr(this, document, tag::kRangeKern, GetCommandName(kKerningNudgeName), shift ? 6553 : 655);
            return;
        }
        auto right = [&](int32_t from) {
            int32_t g = Step(text, block, from, 1, 0);
            if (ctrl) {
                int32_t ws = 0, we = 0;
                WordRange(text, block, g, &ws, &we);
                // The larger value is taken so that the caret moves by at least the single step,
                // even where the word found ends before it.
                g = std::max(we, g);
            }
            return std::min(g, TextLength(text));
        };
        if (!shift) {
            start = right(s + n);
            length = 0;
        } else if (anchorEnd_ >= s + n && anchorCaret && n > 0) {
            // The anchor is at the end, so the start moves right. If it passes the anchor the two
            // change places, which the minimum and maximum below take care of.
            const int32_t g = right(s);
            start = std::min(g, anchorEnd_);
            length = std::max(g, anchorEnd_) - start;
        } else {
            const int32_t g = right(s + n);
            start = anchorStart_;
            length = g - anchorStart_;
        }
        break;
    }
    default:
        return;
    }
    // The cases above may leave the free end before the fixed one. A start of 12 with length -4 is
    // the range of 4 characters starting at 8.
    if (length < 0) {
        start += length;
        length = -length;
    }
    MoveSelection(start, length, document);
}

void TextPresenter::MoveToVisualLineEnd(DocMan* document, bool end, bool extend) {
    int32_t s = 0, n = 0;
    if (!GetSelection(&s, &n))
        return;
    TextFormatter* block = BlockAt(s);
    if (!block)
        return;
    MoveToLineEnd(document, block, s, n, end, extend);
}

void TextPresenter::MoveToLineEnd(DocMan* document, TextFormatter* block, int32_t s, int32_t n, bool end,
                                  bool shift) {
    using namespace text_presenter_detail;
    if (IsRightToLeftEdition() && text_)
        text_->ResetBidiRun();
    TString* text = text_.get();
    const int32_t length = TextLength(text);
    // Home works from the start of the selection and End from its end, so a range over several
    // lines goes to the line at that side.
    const int32_t from = end ? s + n : s;
    int32_t target = end ? length : 0;
    // Text on a path moves to the story's ends; a block to its line's.
    if (!block->IsKindOf(classid::kTextInPath))
        if (LineTable* lines = block->Lines()) {
            for (int32_t i = 0; i < lines->GetCount(); ++i) {
                LineDesc line;
                lines->GetLine(i, &line);
                if (from < line.first || from > line.first + line.count)
                    continue;
                if (from == line.first + line.count && i + 1 < lines->GetCount())
                    continue;
                if (!end) {
                    target = line.first;
                } else {
                    target = line.first + line.count;
                    const char16_t last = CharAt(text, target - 1);
                    // The caret stops before a paragraph or line break, because the position after
                    // it already belongs to the next line.
                    if (target > line.first && (last == 13 || last == 11))
                        --target;
                }
                break;
            }
        }
    target = std::clamp(target, 0, length);
    int32_t start = target, count = 0;
    if (shift) {
        // Extending keeps the opposite edge of the selection fixed, whatever the anchor says.
        const int32_t fixed = end ? s : s + n;
        start = std::min(fixed, target);
        count = std::max(fixed, target) - start;
    }
    MoveSelection(start, count, document);
}

void TextPresenter::DeleteStep(DocMan* document, int32_t s, int32_t n, int32_t savedRepeat) {
    using namespace text_presenter_detail;
    // While typed characters are still buffered, a delete takes back the newest of them and the
    // document is not touched.
    if (typeAheadCount_ > 0) {
        --typeAheadCount_;
        return;
    }
    if (!text_)
        return;
    // A held-down delete key can queue up faster than the text is redrawn. Once kDeleteRepeatLimit
    // of them have run in a row with keys still waiting, one is skipped and the count starts
    // again.
    if (KeyPressWaiting()) {
        if (savedRepeat >= kDeleteRepeatLimit) {
            deleteRepeat_ = 0;
            return;
        }
        deleteRepeat_ = static_cast<int16_t>(savedRepeat + 1);
    }
    // At the very start there is nothing before the caret. An active number run is the exception,
    // because its characters lie after the caret.
    if (s == 0 && n == 0 && !(IsRightToLeftEdition() && text_->BidiRunActive()))
        return;
    TextFormatter* oldBlock = BlockAt(s);
    HideCaret();
    if (IsRightToLeftEdition()) {
        // A number typed into right-to-left text grows leftward from the
        // caret: the character deleted is the run's last one.
        if (text_->BidiRunActive())
            s += text_->BidiRunLength();
        else
            text_->SetBidiFlag(0);
    }
    int32_t position = s, length = n;
    if (TextFormatter* block = oldBlock)
        block->AdjustDeleteRange(&position, &length);
    if (length <= 0) {
        // A caret: the character before it.
        position = std::max(0, s - 1);
        length = s > 0 ? 1 : 0;
    }
    if (length <= 0)
        return;
    // The delete command is given no range of its own, just the text, so the characters to remove
    // are selected first. If no command can be made, the earlier selection is put back.
    text_->SetSelection(position, length);
    // Read before the characters go. This format becomes the current one below, so that text typed
    // next looks like what was just deleted.
    OPtr<VDict> kept(text_->GetRangeTags(position, 1));
    // Kept in a local and restored after the command, so that nothing the command sets off can
    // disturb the count of repeated deletes.
    const int16_t repeat = deleteRepeat_;
    OPtr<Command> command(NewDeleteCmd(document, GetCommandName(kTypingName), text_.get()));
    if (!command) {
        text_->SetSelection(s, n);
        return;
    }
    if (document)
        document->DoMergingCommand(command.get());
    else
        command->Do();
    deleteRepeat_ = repeat;
    InvalidateSelection(true);
    int32_t ns = 0, nn = 0;
    GetSelection(&ns, &nn);
    TextFormatter* newBlock = BlockAt(ns);
    // The ruler follows the block with the caret. In a block of several columns it is updated even
    // when the block is the same, as the caret may have gone to another column. The comparison of
    // the two blocks also keeps a null oldBlock from reaching the tag lookup.
    if (owner_ && owner_->GetRuler() && newBlock && (newBlock != oldBlock || GetTagInt(oldBlock, tag::kColumns) > 1))
        owner_->GetRuler()->Update(newBlock);
    PublishRedraw(View());
    SelectRange(ns, nn);
    if (kept && document) {
        if (newBlock)
            newBlock->ApplyScaleToTags(0, kept.get());
        kept->RemoveTag(tag::kRangeKern);
        // The attributes are merged into a new set and stored with SetValue, so the set the
        // document holds is replaced and not edited in place. Range kerning has been taken out, so
        // the deleted character's kerning is not passed on.
        OPtr<VDict> current(NewTagSet());
        if (VDict* cur = DocTags(document, "TextAttrsCur"))
            ::iw::MergeTags(current.get(), cur);
        ::iw::MergeTags(current.get(), kept.get());
        document->SetValue("TextAttrsCur", current.get());
    }
    DeferTextAttrsPublication(document);
    // Has to follow the call above, which resets this flag. Idle then announces the attributes
    // just stored and does not read them from the text again.
    Shared().pastedAttributes = true;
}

void TextPresenter::TypeChar(DocMan* document, char16_t character) {
    if (!text_)
        return;
    // A line break is kept with two places free (it ends its paragraph as
    // the text stores it): a fuller buffer goes first.
    if (typeAheadCount_ > kTypeAheadSize - (character == 11 ? 2 : 1))
        FlushTyping(document, true);
    AppendTypeAhead(character);
    FlushTyping(document, false);
}

// Puts the buffered characters into the text as one command and returns 1. It returns 0 when the
// buffer is empty or when the characters are left there for a later call.
int32_t TextPresenter::FlushTyping(DocMan* document, bool force) {
    using namespace text_presenter_detail;
    if (typeAheadCount_ == 0 || !text_)
        return 0;
    OPtr<TextPresenter> hold(this);
    int32_t s = 0, n = 0;
    GetSelection(&s, &n);
    // Right-to-left text: a number typed under a Hebrew or Arabic layout
    // reads left to right; the text says where the characters go.
    if (IsRightToLeftEdition() && n == 0) {
        const int32_t point = text_->BidiInsertPoint(s, 0, nullptr, typeAhead_, typeAheadCount_);
        if (point != s && point >= 0 && point <= TextLength(text_.get())) {
            s = point;
            text_->SetSelection(s, 0);
        }
    }
    TextFormatter* first = BlockAt(s);
    TextFormatter* c = first ? first->ContainerAt(s) : nullptr;
    if (!c)
        c = first;
    if (n > 0)
        HideCaret();
    // With more keys queued the characters stay in the buffer, so that fast typing goes in as a
    // batch with one layout and one redraw. A forced call or a full buffer does not wait.
    if (!force && typeAheadCount_ < kTypeAheadSize && KeyPressWaiting())
        return 0;
    VDict* cur = DocTags(document, "TextAttrsCur");
    const Fixed defaultKerning = GetTagFixed(DocTags(document, "TextAttrsDflts"), tag::kRangeKern);
    OPtr<VDict> a(TypingAttributes(text_.get(), s, document));
    // Inside a horizontal group in vertical text a return is stored as U+2028, the Unicode line
    // separator, so it breaks the line without ending the paragraph.
    if (IsDoubleByteMode() && cur && GetTagInt(cur, tag::kCjkGroupMode) == 2 && c &&
        GetTagInt(c, tag::kVertical) == 1 && typeAhead_[typeAheadCount_ - 1] == 13)
        typeAhead_[typeAheadCount_ - 1] = 0x2028;
    // True when the current attributes are missing, describe an inline graphic or have no font.
    // The typed text then got its format from its surroundings, and the attributes are published
    // after the edit even if the caret stays in its block.
    const bool changed = !(cur && !GetTagObject(cur, tag::kInlineGraphic) && GetTagObject(cur, tag::kFont));
    if (cur && !GetTagObject(cur, tag::kInlineGraphic))
        ::iw::MergeTags(a.get(), cur);
    // The typed characters must not inherit the tag that marks a place as a graphic.
    a->RemoveTag(tag::kInlineGraphic);
    if (cur && cur->TagState(tag::kDefaultsExtraSwitch) != 0 && GetTagInt(cur, tag::kDefaultsExtraSwitch) == 0)
        PutTagFixed(a.get(), tag::kRangeKern, defaultKerning);
    if (c)
        c->RemoveScaleFromTags(0, 0, a.get());
    if (auto* font = ObjectCast<KVXFont>(GetTagObject(a.get(), tag::kFont))) {
        char16_t& last = typeAhead_[typeAheadCount_ - 1];
        int32_t charset = 0;
        // A double-byte font has dashes of its own character set.
        if (IsDoubleByteMode() && font->IsDbcs(&charset))
            last = DashToDbcs(last, charset);
        // A bracket typed alone in a right-to-left font faces the other way.
        if (IsRightToLeftEdition() && typeAheadCount_ == 1 && font->IsRightToLeft())
            last = MirroredSymbolBracket(last);
    }
    const int32_t count = typeAheadCount_;
    // Emptied before the command runs, so that a call arriving during the edit does not type the
    // same characters again. The command still receives them through the array and the saved
    // count.
    typeAheadCount_ = 0;
    OPtr<TextTypeCmd> command(TextTypeCmd::CreateTyping(document, GetCommandName(kTypingName), text_.get(), a.get(),
                                                        typeAhead_, count, c));
    auto& shared = Shared();
    if (shared.smartQuotePending && GetPrefBool("DoSmartQuotes"))
        command->SetSmartQuotes(true);
    shared.smartQuotePending = false;
    if (document)
        document->DoMergingCommand(command.get());
    else
        command->Do();
    InvalidateSelection(true);
    int32_t ns = 0, nn = 0;
    GetSelection(&ns, &nn);
    TextFormatter* now = BlockAt(ns);
    RulerPresenter* ruler = owner_ ? owner_->GetRuler() : nullptr;
    // Typing that stays in one block needs a new ruler just for several columns. When the caret
    // has flowed into another block, the attributes are published and the ruler goes to that
    // block.
    if (now == c) {
        if (ruler && c && GetTagInt(c, tag::kColumns) > 1)
            ruler->Update(c);
        if (changed)
            PublishTextAttrs(document);
    } else {
        PublishTextAttrs(document);
        if (ruler && now)
            ruler->Update(now);
    }
    // The caret stays at the start of a number run typed into
    // right-to-left text.
    if (IsRightToLeftEdition() && text_->BidiRunActive() && ns > 0) {
        --ns;
        text_->SetSelection(ns, nn);
    }
    PublishRedraw(View());
    SelectRange(ns, nn);
    MarkDocAltered(document);
    return 1;
}

// --- Attributes and redraw

void TextPresenter::PublishTextAttrs(DocMan* document) {
    using namespace text_presenter_detail;
    Shared().publicationPending = false;
    if (!document || !blocks_)
        return;
    try {
        List* selection = document->GetSelection();
        // The document's selection should be the blocks of the chain in the same order. It is
        // compared first and set just when it differs, so an ordinary caret move does not set off
        // a selection change.
        bool same = selection && selection->Count() == blocks_->Count();
        for (int32_t i = 0; same && i < blocks_->Count(); ++i)
            same = selection->At(i) == blocks_->At(i);
        if (!same)
            document->SetSelection(blocks_.get(), false);
    } catch (const ExceptionRec&) {
        // A listener that fails does not stop editing.
    }
    int32_t s = 0, n = 0;
    // The defaults follow a caret but not a range, which may hold several formats.
    if (!GetSelection(&s, &n) || n != 0)
        return;
    // The format comes from the character before the caret, as it does for typing. At the start of
    // the text the first character is used.
    OPtr<VDict> t(text_->GetRangeTags(s > 0 ? s - 1 : 0, 1));
    if (!t)
        return;
    // The new defaults begin as a copy of the old ones, so that what is not replaced below is
    // kept. Kerning is carried over in each case, the tab settings when the preference allows it.
    OPtr<VDict> defaults(NewTagSet());
    if (VDict* old = DocTags(document, "TextAttrsDflts"))
        ::iw::MergeTags(defaults.get(), old);
    PutTagFixed(defaults.get(), tag::kRangeKern, GetTagFixed(t.get(), tag::kRangeKern));
    if (GetPrefBool("EditsChangeDefaults") && t->TagState(tag::kTabTable) != 0) {
        PutTagObject(defaults.get(), tag::kTabTable, GetTagObject(t.get(), tag::kTabTable));
        PutTagObject(defaults.get(), tag::kTabMarks, GetTagObject(t.get(), tag::kTabMarks));
    }
    document->SetValue("TextAttrsDflts", defaults.get());
}

bool TextPresenter::InvalidateSelection(bool scroll) {
    if (!text_)
        return false;
    RectList* dirty = owner_ ? owner_->GetDirtyRects() : nullptr;
    int32_t s = 0, n = 0;
    GetSelection(&s, &n);
    if (GetTagInt(text_.get(), tag::kTextRedrawKind) != 0) {
        const int32_t rs = GetTagInt(text_.get(), tag::kTextRedrawStart);
        const int32_t rl = GetTagInt(text_.get(), tag::kTextRedrawLength);
        // The redraw range serves just as long as the selection lies within it. With a range of 10
        // to 30 a caret at 30 keeps it and one at 31 drops it. DrawChangedLines then finds the
        // kind at 0 and leaves the work to a full redraw.
        if (s < rs || s + n > rs + rl) {
            PutTagInt(text_.get(), tag::kTextRedrawKind, 0);
            PutTagInt(text_.get(), tag::kTextRedrawStart, -1);
            PutTagInt(text_.get(), tag::kTextRedrawLength, 32000);
        }
    }
    // The rectangles are gathered once, for the redraw list and for the
    // scroll (each asks the composer).
    std::vector<std::pair<TextFormatter*, FixedRect>> rects;
    if (dirty || scroll)
        rects = RangeRects(s, n);
    // A rectangle counts if it has either width or height, so that a caret with no width is still
    // redrawn.
    for (const auto& [block, r] : rects)
        if (dirty && (r.x0 < r.x1 || r.y0 < r.y1))
            dirty->AddUnique(r);
    return scroll ? ScrollToRects(rects) : false;
}

// Gives one entry for each block, empty rectangles included. The callers sort out those they
// cannot use.
std::vector<std::pair<TextFormatter*, FixedRect>> TextPresenter::RangeRects(int32_t start, int32_t count) {
    std::vector<std::pair<TextFormatter*, FixedRect>> rects;
    for (int32_t i = 0; blocks_ && i < blocks_->Count(); ++i) {
        auto* block = ObjectCast<TextFormatter>(blocks_->At(i));
        if (!block)
            break;
        FixedRect r{};
        block->GetRangeBounds(&r, start, count);
        rects.emplace_back(block, r);
    }
    return rects;
}

bool TextPresenter::ScrollSelectionIntoView() {
    if (!text_ || !blocks_ || !View())
        return false;
    int32_t s = 0, n = 0;
    GetSelection(&s, &n);
    return ScrollToRects(RangeRects(s, n));
}

// Brings the selection into view and returns true if the view was scrolled. A caret is followed
// closely, while a range is left alone as long as some of it can be seen.
bool TextPresenter::ScrollToRects(const std::vector<std::pair<TextFormatter*, FixedRect>>& rects) {
    GrafView* view = View();
    if (!text_ || !blocks_ || !view)
        return false;
    int32_t s = 0, n = 0;
    GetSelection(&s, &n);
    FixedRect u{};
    bool any = false;
    TextFormatter* noted = nullptr;
    for (const auto& [block, r] : rects) {
        // The first block that ends after the selection's start is the one whose visibility
        // matters for a caret. It stays null for a caret at the very end of the text.
        if (!noted && GetTagInt(block, tag::kEndChar) > s)
            noted = block;
        // Empty answers (no lines, the range not shown here) and answers
        // beyond the document's reach are passed over.
        constexpr Fixed kReach = 20000 * kFixedOne;
        if (r.x1 < r.x0 || r.y1 < r.y0 || (r.x0 == r.x1 && r.y0 == r.y1 && r.x0 == 0) || r.x0 < -kReach ||
            r.x1 > kReach || r.y0 < -kReach || r.y1 > kReach)
            continue;
        u = any ? FixedRect{std::min(u.x0, r.x0), std::min(u.y0, r.y0), std::max(u.x1, r.x1), std::max(u.y1, r.y1)}
                : r;
        any = true;
    }
    FixedRect v{};
    if (!any || !view->GetVisibleDocRect(&v))
        return false;
    auto meets = [](const FixedRect& a, const FixedRect& b) {
        return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
    };
    auto contains = [](const FixedRect& outer, const FixedRect& inner) {
        return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
    };
    // Each half is taken before adding, so the sum cannot overflow a 32-bit coordinate.
    const FixedPoint middle{u.x0 / 2 + u.x1 / 2, u.y0 / 2 + u.y1 / 2};
    if (n == 0) {
        if (GetPrefBool("FloatTextRulers")) {
            // Space is kept free at the edges, counted in screen pixels and turned into document
            // units, so that it looks the same at any zoom.
            const Fixed margin = (GetPrefBool("TextRulersVisible") ? 47 : 5) * view->GetPixelSize();
            v.x0 += margin;
            v.x1 -= margin;
            v.y0 += margin;  // y up: the bottom edge is the smaller y
        }
        FixedRect box{};
        if (noted)
            noted->GetBBox(0, &box);
        if (!noted || meets(box, v)) {
            if (contains(v, u))
                return false;
            // The shortest move that shows the caret. If the visible area runs from 0 to 100 and
            // the caret's box from 120 to 121, dx is 21. Where the box sticks out on both sides,
            // the lower edge is the one brought in.
            const Fixed dx = u.x0 < v.x0 ? u.x0 - v.x0 : (u.x1 > v.x1 ? u.x1 - v.x1 : 0);
            const Fixed dy = u.y0 < v.y0 ? u.y0 - v.y0 : (u.y1 > v.y1 ? u.y1 - v.y1 : 0);
            // The document moves under the window: the visible area goes
            // by the distance u sticks out.
            view->ScrollBy(-dx, -dy);
            return dx != 0 || dy != 0;
        }
        // The caret's block is out of sight altogether, so a short scroll would leave the caret at
        // the very edge. Centring shows the text around it.
        text_presenter_detail::CentreViewOn(view, v, middle);
        return true;
    }
    if (meets(u, v))
        return false;
    text_presenter_detail::CentreViewOn(view, v, middle);
    return true;
}

void TextPresenter::HideCaret() {
    const bool wasHidden = caretHidden_;
    caretHidden_ = true;
    GrafView* view = View();
    if (!view)
        return;
    int32_t s = 0, n = 0;
    GetSelection(&s, &n);
    // A caret that was already hidden has nothing left to erase. A range is invalidated again each
    // time, because its highlight is on screen whatever the caret's state.
    if ((wasHidden && n == 0) || s < 0 || n < 0)
        return;
    InvalidateSelection(false);
}

// Lays out the blocks marked as refitted, in chain order. Returns true when a waiting key cut it
// short; the marks on the remaining blocks stay, so the next call goes on from there.
bool TextPresenter::RecomposePending(bool interruptible) {
    for (int32_t i = 0; blocks_ && i < blocks_->Count(); ++i) {
        auto* block = ObjectCast<TextFormatter>(blocks_->At(i));
        if (!block)
            break;
        if (GetTagInt(block, tag::kRefitted) != 0) {
            block->Recompose(-1, interruptible ? 1 : 0);
            block->RemoveTag(tag::kRecompose);
            block->RemoveTag(tag::kRefitted);
            PutTagInt(block, text_presenter_detail::kRecomposedUndrawn, 1);
            if (TextFormatter* next = block->Next())
                if (GetTagInt(next, tag::kFirstChar) != GetTagInt(block, tag::kEndChar)) {
                    PutTagInt(next, tag::kRefitted, 1);
                    PutTagInt(next, tag::kFirstChar, GetTagInt(block, tag::kEndChar));
                }
        }
        // The uninterruptible form just brings the layout up to date. The tag set above stays on
        // the block, and a later interruptible call does the redrawing.
        if (!interruptible)
            continue;
        if (KeyPressWaiting())
            return true;
        if (GetTagInt(block, text_presenter_detail::kRecomposedUndrawn) != 0 && owner_ && owner_->GetDirtyRects()) {
            FixedRect r{};
            block->GetRangeBounds(&r, 0, 320000);
            r.x1 += 84 * kFixedOne;
            r.y1 += 84 * kFixedOne;
            owner_->GetDirtyRects()->AddUnique(r);
            const int32_t first = GetTagInt(block, tag::kFirstChar);
            PutTagInt(text_.get(), tag::kTextRedrawKind, 0);
            PutTagInt(text_.get(), tag::kTextRedrawStart, first);
            PutTagInt(text_.get(), tag::kTextRedrawLength, GetTagInt(block, tag::kEndChar) - first);
            block->RemoveTag(text_presenter_detail::kRecomposedUndrawn);
            if (owner_ && owner_->GetRuler())
                owner_->GetRuler()->Refresh();
            text_presenter_detail::PublishRedraw(View());
            if (KeyPressWaiting())
                return true;
        }
    }
    return false;
}

void TextPresenter::DrawSelection(DrawInfo& info) {
    if (!text_ || !blocks_)
        return;
    OPtr<TextPresenter> hold(this);
    // A whole redraw covers what changed lines were waiting for.
    changedLinesPending_ = false;
    // The bounds lie beyond both ends of the text, so no block is skipped. The caret comes last
    // because drawing the blocks would cover it.
    DrawRange(-1, 10000000, info);
    DrawCaret(info);
}

void TextPresenter::DrawRange(int32_t start, int32_t rangeEnd, DrawInfo& info) {
    if (!text_ || !blocks_)
        return;
    OPtr<TextPresenter> hold(this);
    int32_t s = 0, n = 0;
    GetSelection(&s, &n);
    // Saved and restored instead of simply cleared, since a caller may already have the flag set.
    const bool wasDrawing = drawingCaret_;
    drawingCaret_ = true;
    try {
        for (int32_t i = 0; i < blocks_->Count(); ++i) {
            auto* block = ObjectCast<TextFormatter>(blocks_->At(i));
            if (!block)
                break;
            const int32_t first = GetTagInt(block, tag::kFirstChar);
            const int32_t end = GetTagInt(block, tag::kEndChar);
            // Blocks wholly outside the range keep what they show.
            if (end < start || first > rangeEnd)
                continue;
            block->DrawText(first, std::max(end - first, 0), s, n > 0 ? n : -1, nullptr, info, true, nullptr);
            // A range is inverted over the glyphs just drawn.
            if (auto* composed = ObjectCast<TextBlock>(block); composed && n > 0) {
                PortPush();
                PortSetPenMode(1);
                PortSetGray(0);
                composed->DrawCaret(s, n, true, nullptr, nullptr);
                PortPop();
            }
        }
    } catch (const ExceptionRec&) {
        // A block that cannot draw leaves the others and the caret drawn.
    }
    drawingCaret_ = wasDrawing;
}

// Sorts the rectangles of an old and a new range, block by block, into two lists. An old area goes
// to changed. A new area goes there too if it overlaps the old one or shares its top; otherwise it
// goes to kept.
void TextPresenter::SplitRangeRects(RectList* changed, RectList* kept, int32_t oldStart, int32_t oldLength,
                                    int32_t newStart, int32_t newLength) {
    if (!text_ || !blocks_ || !changed || !kept)
        return;
    // A range given backwards is turned round: a start of 9 with length -3 becomes start 6 with
    // length 3.
    auto normal = [](int32_t* start, int32_t* length) {
        if (*length < 0) {
            *start += *length;
            *length = -*length;
        }
    };
    normal(&oldStart, &oldLength);
    normal(&newStart, &newLength);
    auto empty = [](const FixedRect& r) { return r.x1 <= r.x0 || r.y1 <= r.y0; };
    for (int32_t i = 0; i < blocks_->Count(); ++i) {
        auto* block = ObjectCast<TextFormatter>(blocks_->At(i));
        if (!block)
            break;
        FixedRect r1{}, r2{};
        block->GetRangeBounds(&r1, oldStart, oldLength);
        block->GetRangeBounds(&r2, newStart, newLength);
        const bool has1 = !empty(r1), has2 = !empty(r2);
        if (!has1 && has2) {
            kept->AddUnique(r2);
        } else if (has1 && has2) {
            const bool meet = r1.x0 < r2.x1 && r2.x0 < r1.x1 && r1.y0 < r2.y1 && r2.y0 < r1.y1;
            // y grows upward here: the top of a rectangle is its y1.
            if (meet || r1.y1 == r2.y1) {
                changed->AddUnique(r1);
                changed->AddUnique(r2);
            } else {
                kept->AddUnique(r2);
                changed->AddUnique(r1);
            }
        } else if (has1) {
            changed->AddUnique(r1);
        }
    }
}

void TextPresenter::InvertRange(int32_t start, int32_t length) {
    if (!text_ || !blocks_)
        return;
    // A drag of the text tool over a view that draws straight into its
    // window: the caret shown when the mouse went down is opaque and would
    // stay beside the highlight, so its line is drawn again without it
    // before the first highlight is inverted.
    if (caretShownAt_ >= 0) {
        const int32_t at = caretShownAt_;
        // Cleared before the drawing, so that the caret is taken off once and the next step of the
        // drag goes straight to the highlight.
        caretShownAt_ = -1;
        GrafView* view = View();
        DrawEnvZero* env = view ? view->GetDrawEnv() : nullptr;
        auto* block = ObjectCast<TextBlock>(BlockAt(at));
        // The marks stay on while the tool drags; the erase would cut them,
        // so they come off around it and go back on after.
        if (block && env && env->IsActive() && !block->IsKindOf(classid::kTextInPath)) {
            const bool marks = (view->GetViewFlags() & kViewHiliteDrawn) != 0;
            if (marks)
                view->UndrawSelection();
            DrawInfo info;
            view->InitDrawInfo(info);
            PortPush();
            PortSetPenMode(0);
            try {
                block->RenderLines(at, 1, info, nullptr, 1 | TextBlock::kRenderLinesCallerMarks, nullptr);
            } catch (const ExceptionRec&) {
                // The caret stays until the area is drawn afresh.
            }
            PortPop();
            if (marks)
                view->RedrawSelectionMarks();
        }
    }
    // Tested after the caret has been dealt with, so a call with an empty range still takes a
    // shown caret off.
    if (length <= 0)
        return;
    PortPush();
    PortSetPenMode(1);
    PortSetGray(0);
    for (int32_t i = 0; i < blocks_->Count(); ++i)
        if (auto* composed = ObjectCast<TextBlock>(blocks_->At(i)))
            composed->DrawHighlight(start, length);
    PortPop();
}

void TextPresenter::DrawCaret(DrawInfo&) {
    int32_t s = 0, n = 0;
    // Reset before the checks, so that an early return leaves it saying that no caret is on
    // screen. InvertRange relies on this to know whether there is one to erase.
    caretShownAt_ = -1;
    if (!text_ || caretHidden_ || !GetSelection(&s, &n) || n != 0)
        return;
    TextFormatter* block = BlockAt(s);
    if (!block)
        return;
    FixedRect r{};
    block->GetRangeBounds(&r, s, 0);
    // A box without height means the block has no place to show the caret.
    if (r.y1 <= r.y0)
        return;
    // A bar one device pixel wide at the caret's x: the middle of the
    // caret's box, which reaches the same way to either side of it.
    GrafView* view = View();
    const Fixed pixel = view ? view->GetPixelSize() : kFixedOne;
    const Fixed x = r.x0 / 2 + r.x1 / 2;
    PortPush();
    PortSetGray(0);
    // The right edge is reckoned from the left one, so the bar is exactly one pixel wide even if
    // half a pixel was rounded. With a pixel of 3 and x at 100 it runs from 99 to 102.
    PortFillRect(FixedRect{x - pixel / 2, r.y0, x - pixel / 2 + pixel, r.y1});
    caretShownAt_ = s;
    PortPop();
}

// Does the waiting work in order: publication of attributes, then layout, and the blink if no key
// cut the layout short. The timer is set again in each case, so interrupted work is taken up at
// the next tick.
void TextPresenter::Idle() {
    using namespace text_presenter_detail;
    OPtr<TextPresenter> hold(this);
    deleteRepeat_ = 0;
    auto& shared = Shared();
    // The document may have been closed since it was noted. A stale pointer is dropped here,
    // before anything is read through it.
    DocMan* document = shared.pendingDocument && IsValidObject(shared.pendingDocument) ? shared.pendingDocument : nullptr;
    if (!document)
        shared.pendingDocument = nullptr;
    if (shared.publicationPending && document) {
        if (shared.pastedAttributes) {
            VDict* cur = DocTags(document, "TextAttrsCur");
            Object* multi = document->GetValue("MultiValued");
            // A fill or stroke missing from the current attributes is announced with the
            // document's "MultiValued" object.
            Object* fill = cur && cur->TagState(tag::kTextFill) ? GetTagObject(cur, tag::kTextFill) : multi;
            Object* stroke = cur && cur->TagState(tag::kTextStroke) ? GetTagObject(cur, tag::kTextStroke) : multi;
            document->SetValue("FillProc", fill);
            document->SetValue("StrokeProc", stroke);
            // The set is cleared and stored again so that the document sees a change although the
            // contents are the same. This reference keeps the set alive while the document does
            // not hold it.
            OPtr<VDict> again(cur);
            document->SetValue("TextAttrsCur", nullptr);
            document->SetValue("TextAttrsCur", again.get());
            shared.publicationPending = false;
            shared.pastedAttributes = false;
        } else {
            PublishTextAttrs(document);
        }
    }
    if (!RecomposePending(true)) {
        if (document) {
            MarkDocAltered(document);
            shared.pendingDocument = nullptr;
        }
        int32_t s = 0, n = 0;
        RectList* dirty = owner_ ? owner_->GetDirtyRects() : nullptr;
        // While a tool tracks in the view it owns what the view shows (the
        // text tool inverts its highlight): no blink redraws meanwhile.
        GrafView* tracking = View();
        const bool tracked = tracking && tracking->IsTracking();
        // The caret a typing redraw just showed stays for a whole phase:
        // the short tick that follows the move does not take it off again.
        const bool justShown = caretShownByTyping_;
        caretShownByTyping_ = false;
        // The caret blinks just when nothing else needs the screen: no range is selected, no tool
        // is tracking and no rectangles wait to be drawn. Its area is invalidated and then its
        // state is flipped for the redraw.
        if (!justShown && !tracked && text_ && GetSelection(&s, &n) && s >= 0 && n == 0 &&
            (!dirty || dirty->GetCount() == 0)) {
            InvalidateSelection(false);
            drawingCaret_ = true;
            caretHidden_ = !caretHidden_;
            PublishRedraw(View());
            drawingCaret_ = false;
        }
    }
    if (GrafView* view = View())
        view->SetIdleTimer(kBlinkPeriod);
}

void TextPresenter::UpdateDependent(Object*, Object*, int32_t changeBits, void*, int16_t) {
    if (!text_ || !(changeBits & 0xC000))
        return;
    OPtr<TextPresenter> hold(this);
    // These values stand for a change of unknown extent and are used when the text has recorded no
    // edit. An insert of 32000 also rules out the redraw by lines below.
    int32_t start = 0, removed = 0, inserted = 32000;
    if ((changeBits & 0x4000) && text_->TagState(tag::kTextEditStart) != 0 &&
        GetTagInt(text_.get(), tag::kTextEditStart) >= 0) {
        start = GetTagInt(text_.get(), tag::kTextEditStart);
        removed = GetTagInt(text_.get(), tag::kTextRemoved);
        inserted = GetTagInt(text_.get(), tag::kTextInserted);
        // The old redraw range is cleared before the blocks lay themselves out. A range found
        // after the loop therefore comes from this change, and the last line of the method tests
        // for it.
        PutTagInt(text_.get(), tag::kTextRedrawKind, 0);
        PutTagInt(text_.get(), tag::kTextRedrawStart, -1);
        PutTagInt(text_.get(), tag::kTextRedrawLength, 32000);
    }
    for (int32_t i = 0; blocks_ && i < blocks_->Count(); ++i)
        if (auto* block = ObjectCast<TextFormatter>(blocks_->At(i)))
            block->RemoveTag(tag::kFullNextEdit);
    RectList* dirty = owner_ ? owner_->GetDirtyRects() : nullptr;
    // Only lines change when every block the edit reaches is a plain text
    // block that recomposed around the edit and kept its marker; a change
    // that arrives before the last one was drawn needs the full redraw.
    bool linesOnly = !changedLinesPending_ && inserted != 32000;
    for (int32_t i = 0; blocks_ && i < blocks_->Count(); ++i) {
        auto* block = ObjectCast<TextFormatter>(blocks_->At(i));
        if (!block)
            break;
        auto* plain = block->IsKindOf(classid::kTextInPath) ? nullptr : ObjectCast<TextBlock>(block);
        FixedRect damage{};
        // An auto-sizing block recomposes in full: its lines and frame as
        // they were, to see whether only the edited lines changed.
        const bool autoSized = plain && !block->Next() && !block->Previous() && linesOnly &&
                               GetTagInt(block, tag::kAutoExpand) != 0 && block->Lines();
        OPtr<LineTable> linesBefore;
        FixedRect frameBefore{};
        if (autoSized) {
            // The lines are copied because TextChanged lays the block out again, after which the
            // old places could no longer be compared.
            linesBefore = OPtr<LineTable>(static_cast<LineTable*>(block->Lines()->Clone()));
            frameBefore = block->Frame();
        }
        int32_t result = block->TextChanged(start, removed, inserted, &damage, !caretHidden_);
        if (result == 2 && autoSized &&
            text_presenter_detail::OnlyEditedLinesMoved(block, linesBefore.get(), frameBefore, start, inserted - removed))
            result = 1;
        if (result == 0)
            continue;
        // The marker as last drawn (21218) against the one the block
        // shows now: a turned marker is drawn with the block's frame.
        const int16_t marker = plain ? plain->MarkerKind() : 0;
        const bool markerTurned = plain && marker != 18 && (marker == 16) != GetTagBool(plain, tag::kOverflowShown);
        if (result != 1 || !plain || markerTurned)
            linesOnly = false;
        if (dirty)
            dirty->AddUnique(damage);
        if (result == 2 && owner_ && owner_->GetRuler())
            owner_->GetRuler()->Refresh();
        // A result of 1 means the change ended inside this block, so the blocks after it are not
        // asked.
        if (result == 1)
            break;
    }
    changedLinesPending_ = linesOnly && GetTagInt(text_.get(), tag::kTextRedrawKind) != 0;
}

bool TextPresenter::DrawChangedLines(DrawInfo& info) {
    // Returns true when the lines and the caret have been drawn and the dirty list emptied. On
    // false the caller still has to do the full redraw. The pending flag is used up either way.
    if (!changedLinesPending_)
        return false;
    changedLinesPending_ = false;
    // The selection moved out of the redraw range (InvalidateSelection
    // then dropped it): the lines alone do not cover what changed.
    if (!text_ || !blocks_ || GetTagInt(text_.get(), tag::kTextRedrawKind) == 0)
        return false;
    OPtr<TextPresenter> hold(this);
    const int32_t start = GetTagInt(text_.get(), tag::kTextRedrawStart);
    int32_t length = GetTagInt(text_.get(), tag::kTextRedrawLength);
    if (start < 0)
        return false;
    // 32000 stands for everything from the start on and is cut to what the text has. With 51
    // positions and a start of 40 the length becomes 11, and it is at least 1.
    if (length >= 32000)
        length = std::max(text_->PositionCount() - start, 1);
    const bool wasDrawing = drawingCaret_;
    drawingCaret_ = true;
    try {
        for (int32_t i = 0; i < blocks_->Count(); ++i) {
            auto* block = ObjectCast<TextBlock>(blocks_->At(i));
            if (!block)
                break;
            const int32_t first = GetTagInt(block, tag::kFirstChar);
            const int32_t end = GetTagInt(block, tag::kEndChar);
            if (end < start || first > start + length || block->IsKindOf(classid::kTextInPath))
                continue;
            // The handles are the view's marks (taken off around this
            // redraw): the lines are drawn without a feedback environment.
            block->RenderLines(start, length, info, nullptr, 1 | TextBlock::kRenderLinesCallerMarks, nullptr);
        }
    } catch (const ExceptionRec&) {
        drawingCaret_ = wasDrawing;
        return false;
    }
    drawingCaret_ = wasDrawing;
    // The caret after a typed character shows; it is drawn once, here.
    caretHidden_ = false;
    caretShownByTyping_ = true;
    DrawCaret(info);
    // Subtracting a rectangle larger than any page empties the list, since the lines have just
    // been drawn. The bounds are halved so that the width, right minus left, still fits in 32
    // bits.
    if (RectList* dirty = owner_ ? owner_->GetDirtyRects() : nullptr)
        dirty->Subtract(FixedRect{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2}, false);
    ++changedLinesRedraws_;
    return true;
}

}  // namespace iw

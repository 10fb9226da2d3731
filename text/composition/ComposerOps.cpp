// The operations every text container shares: the composer interface's
// base answers, matrices and the rotation octant, chains (linking,
// unlinking, deleting a member), fitting the frame to the text, copyfit of
// a chain and caret steps over the line table.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Core/Db/AssocCmd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/VMpObj.h"
#include "fonts/KVXFont.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/lines/LineFitting.h"
#include "text/composition/TextFormatter.h"
#include "text/composition/LineGeometry.h"
#include "text/composition/TextBlock.h"
#include "text/content/CharClasses.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/lines/RtlShaping.h"

namespace iw {

namespace {

constexpr Fixed kPointZeroTwo = 1310;  // 0.02 pt

// Recorded operations write their changes to this copy and go on reading old tag values and links
// from the original, so it matters at each call which of the two is used.
TextFormatter* CopyOf(AssocCmd* command, TextFormatter* container) {
    return static_cast<TextFormatter*>(command->GetCopy(container));
}

// The container's attribute set used for measuring and caret steps.
VDict* ComposingSet(const TextFormatter* f, OPtr<VDict>* release) {
    // The returned pointer is borrowed. When the container has no attribute set a fresh one is
    // made and handed to release, so the caller must keep release alive for as long as it uses the
    // result.
    if (const TextBlock* block = AsTextBlock(const_cast<TextFormatter*>(f)))
        return block->GetTextDefaults(release);
    if (auto* attrs = static_cast<VDict*>(GetTagObject(f, tag::kBlockAttrs)))
        return attrs;
    OPtr<VMpObj> fresh(NewObject<VMpObj>());
    *release = OPtr<VDict>(fresh.get());
    return fresh.get();
}

// The line of the table that holds position p (the last one whose range
// holds it), -1 without one.
int32_t LineHolding(const LineTable* lines, int32_t p, LineDesc* out) {
    int32_t at = -1;
    if (!lines)
        return -1;
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        // An empty line counts as one position, so a line with first 10 and count 0 still holds
        // position 10. The loop does not stop at a match, which makes the last holding line win,
        // and out stays untouched when no line holds p.
        if (p >= d.first && p < d.first + std::max<int32_t>(d.count, 1)) {
            at = i;
            *out = d;
        }
    }
    return at;
}

// The logical positions of a line's characters in left-to-right display
// order: the paragraph's directional runs in visual order, a right-to-left
// run's characters from its last to its first.
std::vector<int32_t> DisplayOrder(TString* text, const LineDesc& line, VDict* set) {
    std::vector<int32_t> order;
    int32_t index = 0, offset = 0;
    Paragraph* paragraph = text->FindParagraph(line.first, &index, &offset);
    if (!paragraph)
        return order;
    // Visual runs count from the start of the paragraph, so base is that start as a text position.
    // The count is cut at the paragraph's end, as the runs are built for this one paragraph only.
    const int32_t base = line.first - offset;
    const int32_t count = std::min<int32_t>(line.count, paragraph->Length() - offset);
    std::vector<VisualRun> runs;
    if (paragraph->BuildVisualRuns(offset, count, set, &runs) <= 0)
        return order;
    // With base 100, a right-to-left run of start 3 and count 4 gives 106, 105, 104, 103; the same
    // run left to right gives 103 to 106.
    for (const VisualRun& r : runs)
        for (int32_t k = 0; k < r.count; ++k)
            order.push_back(base + (r.rightToLeft ? r.start + r.count - 1 - k : r.start + k));
    return order;
}

// One character step in the right-to-left edition: text on a path steps
// from its line's first character, other text to its visual neighbour,
// and without one by one stored position (reversed in right-to-left text).
int32_t RightToLeftCharStep(TextFormatter* f, VDict* set, int32_t p, int32_t direction) {
    TString* text = f->GetText();
    const bool rtl = GetTagBool(set, tag::kRightToLeft);
    LineDesc line;
    const LineTable* lines = f->Lines();
    const int32_t at = LineHolding(lines, p, &line);
    if (at >= 0 && GetTagBool(set, tag::kPathTextComposing)) {
        // On a path line of several characters the step is taken from the line's first position
        // and not from p. The direction is turned round only when both the font and the attribute
        // set are right-to-left.
        if (line.count > 1) {
            bool rtlFont = false;
            if (VDict* run = text->CharTagsAt(line.first))
                if (auto* font = ObjectCast<KVXFont>(GetTagObject(run, tag::kFont)))
                    rtlFont = font->IsRightToLeft();
            const bool reversed = rtlFont && rtl;
            return direction < 0 ? (reversed ? line.first + 1 : line.first - 1)
                                 : (reversed ? line.first - 1 : line.first + 1);
        }
        // A path line of at most one character steps to the first position of the neighbouring
        // line. At the table's ends it gives the position before the line or the one after it,
        // which can lie outside the text; MoveCaret clamps that.
        LineDesc other;
        if (direction < 0) {
            if (at == 0)
                return line.first - 1;
            lines->GetLine(at - 1, &other);
        } else {
            if (at + 1 >= lines->GetCount())
                return line.first + std::max<int32_t>(line.count, 1);
            lines->GetLine(at + 1, &other);
        }
        return other.first;
    }
    if (at >= 0) {
        const std::vector<int32_t> order = DisplayOrder(text, line, set);
        const auto it = std::find(order.begin(), order.end(), p);
        // The visual neighbour counts only when p lies strictly inside the display order; at
        // either end the step falls through to the stored order below. With the order 5, 8, 7, 6,
        // 9 and p at 8, a forward step gives 7, or 5 when the set is right-to-left.
        if (order.size() > 1 && it != order.end() && it != order.begin() && it + 1 != order.end()) {
            const bool next = (direction > 0) != rtl;
            return next ? *(it + 1) : *(it - 1);
        }
    }
    return p + (rtl ? -direction : direction);
}

// A deletion is recorded as an association with null, as DeleteRecorded makes it. A target the
// command does not know, or one that has a copy, is not being deleted.
bool BeingDeleted(AssocCmd* command, Object* target) {
    Object* replacement = nullptr;
    return command->Lookup(target, &replacement) && replacement == nullptr;
}

}  // namespace

// ---- The composer interface: base answers

void TextFormatter::Recompose(int32_t, int32_t) {}

// The bounds join one box per line, reaching from the descent below the baseline up by the line's
// height: y 100, descent 3 and height 12 give 97 to 109. The first box replaces the empty
// rectangle instead of being joined to it. With ink set, each line's stored ink box is joined as
// well.
void TextFormatter::GetTextBounds(FixedRect* out, bool ink) {
    *out = kEmptyFixedRect;
    const LineTable* lines = Lines();
    if (!lines)
        return;
    for (int32_t i = 0; i < lines->CountLines(); ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        const Fixed bottom = d.y - d.descent;
        FixedRect box{d.x, bottom, d.x + d.width, bottom + d.height};
        if (i == 0)
            *out = box;
        else
            FixedRectUnion(*out, box, *out);
        if (ink) {
            FixedRect inkBox{d.boxLeft, d.boxBottom, d.boxRight, d.boxTop};
            FixedRectUnion(*out, inkBox, *out);
        }
    }
}

// The base answer reports an empty damage rectangle and 0; damage may be null.
int32_t TextFormatter::TextChanged(int32_t, int32_t, int32_t, FixedRect* damage, bool) {
    if (damage)
        *damage = kEmptyFixedRect;
    return 0;
}

void TextFormatter::GetRangeBounds(FixedRect* out, int32_t, int32_t) { *out = kEmptyFixedRect; }

// A negative answer means that no character was hit. GetColorAt then falls back to the element's
// own color, and MoveCaret lifts the value to its lower limit.
int32_t TextFormatter::PointToChar(Object*, Fixed, Fixed, bool, bool) { return -1; }

// ---- Matrices

void TextFormatter::GetTransforms(FixedMatrix* matrix, FixedMatrix* inverse) const {
    const FixedMatrix m = BlockMatrix();
    if (matrix)
        *matrix = m;
    if (inverse) {
        FixedMatrix i = kIdentityMatrix;
        // Without a transform the inverse stays the identity. A matrix that cannot be inverted
        // also gives the identity, set again here so that nothing the failed call may have written
        // gets out.
        if (transform_ && !MtxInvert(m, i))
            i = kIdentityMatrix;
        *inverse = i;
    }
}

int16_t TextFormatter::GetMatrix(FixedMatrix* toPage, FixedMatrix* fromPage, bool withOwn) {
    const int16_t result = Element::GetMatrix(toPage, fromPage, withOwn);
    if (!withOwn || !transform_)
        return result;
    // MtxConcat leaves its product in the second argument, which is why copies are passed and then
    // stored back. The two directions need opposite orders: towards the page a point goes through
    // the block's matrix and then the parents', and from the page it goes through the parents'
    // inverse first.
    const FixedMatrix own = transform_->GetMatrix();
    if (toPage) {
        FixedMatrix parents = *toPage;
        FixedMatrix m = own;
        MtxConcat(m, parents);  // the block transform, then the parents'
        *toPage = parents;
    }
    if (fromPage) {
        FixedMatrix ownInverse = kIdentityMatrix;
        MtxInvert(own, ownInverse);
        MtxConcat(*fromPage, ownInverse);  // the parents' inverse, then the block's
        *fromPage = ownInverse;
    }
    return result;
}

bool TextFormatter::GetBlockMatrix(FixedMatrix* out) const {
    *out = BlockMatrix();
    // The matrix is written in either case; the result only tells whether the block has a
    // transform of its own.
    return transform_.get() != nullptr;
}

bool TextFormatter::GetInverseMatrix(FixedMatrix* out) const {
    FixedMatrix inverse = kIdentityMatrix;
    if (transform_)
        MtxInvert(transform_->GetMatrix(), inverse);
    *out = inverse;
    return transform_.get() != nullptr;
}

// The angle, its sign dropped, is taken from 360 degrees and rounded to the nearest multiple of 45
// by adding 22.5 before the division. An angle of 90 gives 292.5, which is octant 6; 45 gives
// 337.5 and octant 7; 10 gives 372.5, wrapped to 12.5, and octant 0.
int32_t TextFormatter::RotationOctant() const {
    if (!transform_)
        return 0;
    const FixedMatrix m = transform_->GetMatrix();
    Fixed a = FixedVectorAngle(m.a, m.b);
    if (a < 0)
        a = -a;
    const int64_t full = 360LL * kFixedOne;
    int64_t v = (full - a) + (45LL * kFixedOne) / 2;
    v %= full;
    return static_cast<int32_t>(v / (45LL * kFixedOne)) & 7;
}

int32_t TextFormatter::PointToCharAt(Fixed x, Fixed y, bool flagA, bool flagB) {
    FixedMatrix fromPage = kIdentityMatrix;
    // The block's own transform is included here, so PointToChar gets the point in the
    // untransformed space of the block.
    GetMatrix(nullptr, &fromPage, true);
    const FixedPoint p = MtxTransformPoint(fromPage, x, y);
    return PointToChar(transform_.get(), p.x, p.y, flagA, flagB);
}

// ---- Chains

TextFormatter* TextFormatter::Next() const { return AsTextFormatter(GetTagObject(this, tag::kNextBlock)); }
TextFormatter* TextFormatter::Previous() const { return AsTextFormatter(GetTagObject(this, tag::kPrevBlock)); }

// The last container that starts at or before the position wins. With starts 0, 50 and 50,
// position 50 gives the third container, a position past the text gives the last one, and one
// before every start gives the head. The walk ends when a chain closes on its head, and the
// counter bounds any other loop.
TextFormatter* TextFormatter::ContainerAt(int32_t position) {
    TextFormatter* head = AsTextFormatter(ChainHead(this));
    TextFormatter* found = head;
    int32_t guard = 0;
    for (TextFormatter* c = head; c && guard < 100000; c = c->Next(), ++guard) {
        if (GetTagInt(c, tag::kFirstChar) <= position)
            found = c;
        if (c->Next() == head)
            break;
    }
    return found;
}

List* TextFormatter::ChainList() { return GetChainElements(this); }

void TextFormatter::LinkTo(AssocCmd* command, TextFormatter* next) {
    if (!command)
        return;
    // A container has one successor, so the present one is cut off first; Unlink leaves it and its
    // followers with an empty text of their own. A null next therefore only has to clear the
    // forward link.
    if (TextFormatter* old = Next())
        old->Unlink(command);
    TextFormatter* self = CopyOf(command, this);
    if (!next) {
        self->RemoveTag(tag::kNextBlock);
        return;
    }
    PutTagObject(self, tag::kNextBlock, next);
    if (next->Previous())
        next->Unlink(command);
    TextFormatter* nextCopy = CopyOf(command, next);
    PutTagObject(nextCopy, tag::kPrevBlock, this);
    TString* mine = GetText();
    TString* theirs = next->GetText();
    OPtr<TString> joined;
    TextFormatter* walkStart = this;
    // A text's position count includes one final position, so a count of 1 means no characters. In
    // that case, or when both containers already share a text, the first text is kept as it is and
    // only the containers from this one on need new values.
    if (!theirs || theirs == mine || theirs->PositionCount() <= 1 || !mine) {
        joined = OPtr<TString>(mine);
    } else {
        // The second text's paragraphs follow the first's as new paragraphs.
        const int32_t length = mine->PositionCount();
        // The copy leaves out the final position, and the insertions go in just before the joined
        // text's own final position. For a first text of two characters the count is 3: positions
        // 0 and 1 are copied, the paragraph end goes in at 2 and the second text at 3. The
        // paragraph end takes the tags of the last character.
        joined = OPtr<TString>(mine->CopyRange(0, length - 1));
        OPtr<VDict> tags(mine->GetRangeTags(std::max(length - 2, 0), length > 1 ? 1 : 0));
        const char16_t end = 13;
        OPtr<TString> separator(NewTStringFromWide(tags.get(), &end, 1));
        joined->Replace(joined->PositionCount() - 1, 0, separator.get(), true);
        joined->Replace(joined->PositionCount() - 1, 0, theirs, true);
        // The joined text is a new object, so the containers before this one must be moved to it
        // too, and the walk starts at the head.
        walkStart = AsTextFormatter(ChainHead(this));
    }
    int32_t p = GetTagInt(walkStart, tag::kFirstChar);
    int32_t guard = 0;
    for (TextFormatter* c = walkStart; c && guard < 100000; ++guard) {
        TextFormatter* copy = CopyOf(command, c);
        const int32_t oldEnd = GetTagInt(c, tag::kEndChar);
        PutTagObject(copy, tag::kText, joined.get());
        PutTagInt(copy, tag::kFirstChar, p);
        PutTagBool(copy, tag::kRecompose, true);
        // Until recomposition finds the real breaks, each container starts where the one before it
        // used to end, limited to the joined text: after an old end of 40 the next one starts at
        // 40.
        p = std::min(joined->PositionCount(), oldEnd);
        // The link is read from the copy, because only the copy of this container knows the new
        // successor.
        TextFormatter* following = copy->Next();
        if (following == walkStart)
            break;
        c = following;
    }
}

// Cuts the chain before this container. The text stays with the containers in front, while this
// one and its followers keep their links to each other and share one new empty text. A container
// without a predecessor has nothing to cut and is left alone.
void TextFormatter::Unlink(AssocCmd* command) {
    TextFormatter* previous = Previous();
    if (!command || !previous)
        return;
    CopyOf(command, previous)->RemoveTag(tag::kNextBlock);
    TextFormatter* self = CopyOf(command, this);
    self->RemoveTag(tag::kPrevBlock);
    if (TString* text = GetText())
        text->ForgetDependent(previous);
    TString* text = GetText();
    const int32_t length = text ? text->PositionCount() : 1;
    // The new text takes the tags of the character this container began with. The index stops at
    // the last real character: a count of 10 allows at most 8, and a count of 1 gives index 0 with
    // an empty range.
    const int32_t c = std::min(GetTagInt(this, tag::kFirstChar), std::max(length - 2, 0));
    OPtr<VDict> tags(text ? text->GetRangeTags(c, length > 1 ? 1 : 0) : nullptr);
    OPtr<TString> empty(NewTStringFromWide(tags.get(), nullptr, 0));
    int32_t guard = 0;
    for (TextFormatter* f = this; f && guard < 100000; ++guard) {
        TextFormatter* copy = CopyOf(command, f);
        PutTagObject(copy, tag::kText, empty.get());
        PutTagInt(copy, tag::kFirstChar, 0);
        PutTagBool(copy, tag::kRecompose, true);
        TextFormatter* following = f->Next();
        if (following == this)
            break;
        f = following;
    }
}

void TextFormatter::DeleteRecorded(AssocCmd* command) {
    if (!command)
        return;
    // The deletion is recorded before the neighbours are looked at, since BeingDeleted relies on
    // this entry.
    command->Associate(this, nullptr);
    TextFormatter* previous = Previous();
    // A container whose predecessor is already recorded as deleted stops here. The relinking below
    // thus runs from the front of a deleted run and passes over the successors that are already
    // recorded as deleted.
    if (previous && BeingDeleted(command, previous))
        return;
    TextFormatter* last = this;
    TextFormatter* next = Next();
    int32_t guard = 0;
    while (next && BeingDeleted(command, next) && guard++ < 100000) {
        last = next;
        next = next->Next();
    }
    if (previous) {
        TextFormatter* copy = CopyOf(command, previous);
        if (next)
            PutTagObject(copy, tag::kNextBlock, next);
        else
            copy->RemoveTag(tag::kNextBlock);
    }
    if (!next)
        return;
    TextFormatter* nextCopy = CopyOf(command, next);
    if (previous)
        PutTagObject(nextCopy, tag::kPrevBlock, previous);
    else
        nextCopy->RemoveTag(tag::kPrevBlock);
    (void)last;
    TString* text = GetText();
    const int32_t length = text ? text->PositionCount() : 0;
    // The text itself is not cut: the first survivor takes over the start of the deleted
    // container, and the characters flow on into it. With ranges 0 to 40, 40 to 70 and 70 to 100,
    // deleting the second makes the third start at 40. Deleted members met on the walk leave p
    // unchanged.
    int32_t p = GetTagInt(this, tag::kFirstChar);
    guard = 0;
    for (TextFormatter* c = next; c && guard < 100000; ++guard) {
        if (BeingDeleted(command, c)) {
            c = c->Next();
            continue;
        }
        TextFormatter* copy = CopyOf(command, c);
        PutTagInt(copy, tag::kFirstChar, p);
        PutTagBool(copy, tag::kRecompose, true);
        p = std::min(length, GetTagInt(c, tag::kEndChar));
        c = c->Next();
        if (c == next)
            break;
    }
}

void TextFormatter::AssocDelete(AssocCmd* command, bool) { DeleteRecorded(command); }

// Turns the command's copy into a container that stands alone, with only the characters it showed
// as its text and with no chain links. Returns null without a command.
TextFormatter* TextFormatter::DetachCopy(AssocCmd* command) {
    if (!command)
        return nullptr;
    TextFormatter* copy = CopyOf(command, this);
    TString* text = copy->GetText();
    const bool hadNext = copy->Next() != nullptr;
    const bool hadPrevious = copy->Previous() != nullptr;
    const int32_t length = text ? text->PositionCount() : 1;
    // Start is clamped to the last position so that the later clamp of end has a valid range even
    // when the stored tags lie beyond the text.
    const int32_t start = std::clamp(GetTagInt(copy, tag::kFirstChar), 0, std::max(length - 1, 0));
    int32_t end = length - 1;
    if (hadNext) {
        end = std::clamp(GetTagInt(copy, tag::kEndChar), start, length - 1);
        // A space at the break to the next container is dropped, but a paragraph end is kept. For
        // a range of 40 to 70 with a space at 69, the copy takes 40 to 69 and its end becomes 29.
        char16_t last = 0;
        if (end > start && text->GetChars(&last, end - 1, 1) == 1 && last != 13 && IsSpaceChar(last))
            --end;
    }
    OPtr<TString> own(text ? text->CopyRange(start, end - start) : NewTStringFromWide(nullptr, nullptr, 0));
    own->ClearSelection();
    PutTagObject(copy, tag::kText, own.get());
    auto* oldWrap = ObjectCast<MList>(GetTagObject(copy, tag::kWrapList));
    const bool hadWrap = oldWrap && oldWrap->Count() > 0;
    OPtr<MList> wrap(NewMList(classid::kObject));
    PutTagObject(copy, tag::kWrapList, wrap.get());
    copy->RemoveTag(tag::kDependencyTable);
    copy->RemoveTag(tag::kNextBlock);
    copy->RemoveTag(tag::kPrevBlock);
    PutTagInt(copy, tag::kFirstChar, 0);
    PutTagInt(copy, tag::kEndChar, end - start);
    // A former follower is composed at once, and the flag is cleared because the work is done. A
    // former head, or a container that lost its wrap list entries, is only marked for later. With
    // neither change the existing composition stands.
    if (hadPrevious) {
        copy->Recompose(-1, 0);
        PutTagBool(copy, tag::kRecompose, false);
    } else if (hadNext || hadWrap) {
        PutTagBool(copy, tag::kRecompose, true);
    }
    Element::CopyRelinkParent(command);
    return copy;
}

Object* TextFormatter::GetColorAt(Fixed x, Fixed y, int16_t kind) {
    // Without a text, or with no character at the point, the element answers. Once a character is
    // hit, a missing paint gives null and not the element's color. Kinds 0 and 5 ask for the
    // stroke, other kinds for the fill.
    const int32_t q = GetText() ? PointToCharAt(x, y, true, false) : -1;
    if (q < 0)
        return Element::GetColorAt(x, y, kind);
    VDict* run = GetText()->CharTagsAt(q);
    auto* attribute = ObjectCast<Procedure>(GetTagObject(run, kind == 0 || kind == 5 ? tag::kTextStroke
                                                                                      : tag::kTextFill));
    if (!attribute)
        return nullptr;
    Object* color = nullptr;
    attribute->AccessColor(&color, 0, true);
    return color;
}

// ---- Fitting the frame to the text

void TextFormatter::MeasureComposedText(Fixed* leftGap, Fixed* smallestHeight, Fixed* neededWidth,
                                        Fixed* neededDepth) {
    *leftGap = GetTagFixed(this, tag::kRowWidth);
    *smallestHeight = 0;
    *neededWidth = 0;
    *neededDepth = 0;
    // The results come from the line table as it stands, so it must be up to date before the call.
    // Without lines the gap stays at the full row width and the needed width at 0, which both
    // fitting methods take as a reason to stop.
    OPtr<VDict> release;
    VDict* set = ComposingSet(this, &release);
    const Fixed innerLeft = GetTagFixed(this, tag::kOriginX) + GetTagFixed(this, tag::kInsetLeft);
    const Fixed innerTop = GetTagFixed(this, tag::kOriginY) - GetTagFixed(this, tag::kInsetTop);
    const LineTable* lines = Lines();
    TString* text = GetText();
    if (lines && text)
        for (int32_t i = 0; i < lines->CountLines(); ++i) {
            LineDesc d;
            lines->GetLine(i, &d);
            if (d.count == 0 && (d.flags & lineflag::kRowEnd))
                continue;
            // A value below one point counts as not yet set, so the first measured line replaces
            // the starting 0.
            if (d.height < *smallestHeight || *smallestHeight < kFixedOne)
                *smallestHeight = d.height;
            OPtr<VDict> tags(text->GetRangeTags(d.first, 1));
            Fixed f1 = GetTagFixed(tags.get(), tag::kFirstIndent);
            // A first line counted in characters measures with the width
            // the composition kept in the paragraph.
            if (IsDoubleByteMode() && GetTagBool(tags.get(), tag::kVerticalRun)) {
                int32_t index = 0, offset = 0;
                Paragraph* paragraph = text->FindParagraph(d.first, &index, &offset);
                f1 = paragraph ? GetTagFixed(paragraph->GetTags(), tag::kVerticalFirstIndent) : 0;
            }
            Fixed left = GetTagFixed(tags.get(), tag::kLeftIndent);
            Fixed right = GetTagFixed(tags.get(), tag::kRightIndent);
            if (IsRightToLeftEdition() && GetTagBool(this, tag::kRightToLeft))
                std::swap(left, right);
            // The end of the line's visible characters (its trailing spaces
            // and paragraph end left out).
            const PlacedLine placed = PlaceComposedLine(text, d, set);
            const std::u16string chars = [&] {
                std::u16string s(static_cast<size_t>(std::max<int32_t>(d.count, 0)), u'\0');
                text->GetChars(s.data(), d.first, d.count);
                return s;
            }();
            int32_t visible = static_cast<int32_t>(placed.advances.size());
            while (visible > 0 && (chars[static_cast<size_t>(visible - 1)] == u' ' ||
                                   chars[static_cast<size_t>(visible - 1)] == 13 ||
                                   chars[static_cast<size_t>(visible - 1)] == 9))
                --visible;
            const Fixed endOffset = placed.OffsetOf(visible);
            // The width runs from the frame's inner left edge: a line starting 10 in, with 80 of
            // visible text and a right indent of 5, needs 95. Any gap at the left is therefore
            // part of it.
            const Fixed end = endOffset + right + (d.x - innerLeft);
            *neededWidth = std::max({*neededWidth, end, d.naturalWidth + kPointZeroTwo});
            Fixed start = d.x - left - innerLeft;
            if (d.first == 0)
                start -= f1;
            start = std::max<Fixed>(start, 0);
            *leftGap = std::min(*leftGap, start);
            // Depth runs from the inner top down to the line's descent, plus a twentieth of the
            // line height but at least one point. A baseline 20 below the top with descent 4 and
            // height 30 gives 25.5.
            const Fixed depth = std::max<Fixed>(d.height / 20, kFixedOne) + d.descent + innerTop - d.y;
            *neededDepth = std::max(*neededDepth, depth);
        }
    if (*smallestHeight < kFixedOne)
        *smallestHeight = kFixedOne;
    if (*neededDepth < *smallestHeight)
        *neededDepth = *smallestHeight;
}

namespace {

// True for the last container of a chain, or a single one, when its text is empty or when the text
// ran out before it, so that its start and end both equal the text's length. A container with a
// successor does not count as empty.
bool ShowsNoText(TextFormatter* c) {
    if (c->Next())
        return false;
    const int32_t length = c->GetText() ? c->GetText()->PositionCount() : 0;
    const int32_t end = GetTagInt(c, tag::kEndChar);
    return (end == 1 && length == 1) || (end == GetTagInt(c, tag::kFirstChar) && end == length);
}

bool OneColumnAndRow(TextFormatter* c) {
    return GetTagInt(c, tag::kColumns) <= 1 && GetTagInt(c, tag::kRows) <= 1;
}

}  // namespace

void TextFormatter::FitFrameToText(bool fitWidth, bool fitHeight) {
    if (!OneColumnAndRow(this) || ShowsNoText(this))
        return;
    // Measuring reads the line table, so the text is composed first, and once more at the end
    // because the frame has changed by then.
    Recompose(-1, 0);
    Fixed gap = 0, smallest = 0, width = 0, depth = 0;
    MeasureComposedText(&gap, &smallest, &width, &depth);
    // This also catches the case without measured lines, where the gap is the whole row width.
    if (width < gap)
        return;
    // A frame that already sits tight, within a point at the sides and no deeper than the text, is
    // left as it is.
    if (width >= GetTagFixed(this, tag::kRowWidth) - kFixedOne && depth >= GetTagFixed(this, tag::kColumnHeight) &&
        gap <= kFixedOne)
        return;
    if (fitWidth) {
        // Half the smallest line height is the least width, so the frame cannot shrink to nothing.
        const Fixed w = std::max(width, smallest / 2);
        if (w < GetTagFixed(this, tag::kRowWidth))
            PutTagFixed(this, tag::kRowWidth, w);
        if (gap > kFixedOne) {
            PutTagFixed(this, tag::kOriginX,
                        GetTagFixed(this, tag::kOriginX) + (gap - GetTagFixed(this, tag::kInsetLeft)));
            // The needed width still contains the left gap, so the gap comes off after the width
            // is set: a row of 200 with a needed width of 120 and a gap of 20 becomes 120 and then
            // 100.
            PutTagFixed(this, tag::kRowWidth, std::max(GetTagFixed(this, tag::kRowWidth) - gap, smallest / 2));
        }
    }
    if (fitHeight)
        PutTagFixed(this, tag::kColumnHeight, depth);
    Recompose(-1, 0);
}

void TextFormatter::FitFrameToTextRecorded(AssocCmd* command) {
    if (!command || !OneColumnAndRow(this))
        return;
    // An empty container is deleted from its chain instead of being fitted.
    if (ShowsNoText(this)) {
        DeleteRecorded(command);
        return;
    }
    TextFormatter* copy = CopyOf(command, this);
    Fixed gap = 0, smallest = 0, width = 0, depth = 0;
    // Unlike FitFrameToText, this measures without composing first and leaves the new composition
    // to the flag set below.
    copy->MeasureComposedText(&gap, &smallest, &width, &depth);
    width += kPointZeroTwo;
    if (width < gap)
        return;
    const Fixed w = std::max(width, smallest / 2);
    // With a gap the width is set even when it is larger than the row, since the gap is taken off
    // right after: a row of 100 with w 110 and a gap of 20 goes to 110 and then to 90.
    if (w < GetTagFixed(copy, tag::kRowWidth) || gap > kFixedOne)
        PutTagFixed(copy, tag::kRowWidth, w);
    if (gap > kFixedOne) {
        PutTagFixed(copy, tag::kOriginX, GetTagFixed(copy, tag::kOriginX) + (gap - GetTagFixed(copy, tag::kInsetLeft)));
        PutTagFixed(copy, tag::kRowWidth, std::max(GetTagFixed(copy, tag::kRowWidth) - gap, smallest / 2));
    }
    PutTagFixed(copy, tag::kColumnHeight, depth);
    PutTagBool(copy, tag::kRecompose, true);
    copy->InvalidateBBox();
}

// ---- Copyfit

void TextFormatter::CopyfitChain(TextFormatter* start, AssocCmd* command) {
    // Searches for the largest text scale at which the whole chain still shows its text. It works
    // only on a chain with the pending flag set, and the trials are composed on the command's
    // copies.
    if (!command || !GetTagBool(this, tag::kCopyfitPending) || (!Next() && !Previous()))
        return;
    TextFormatter* first = Previous() ? AsTextFormatter(ChainHead(Previous())) : (start ? start : this);
    std::vector<TextFormatter*> chain;
    for (TextFormatter* c = first; c && chain.size() < 100000; c = c->Next()) {
        // A chain that loops back ends at the first container met twice.
        if (std::find(chain.begin(), chain.end(), c) != chain.end())
            break;
        chain.push_back(c);
    }
    Fixed lo = GetTagFixed(this, tag::kCopyfitMin);
    Fixed hi = GetTagFixed(this, tag::kCopyfitMax);
    std::vector<TextFormatter*> copies;
    for (TextFormatter* c : chain) {
        TextFormatter* copy = CopyOf(command, c);
        PutTagFixed(copy, tag::kCopyfitMin, lo);
        PutTagFixed(copy, tag::kCopyfitMax, hi);
        PutTagBool(copy, tag::kCopyfitPending, false);
        PutTagBool(copy, tag::kRecompose, false);
        // Each trial writes its scale into this set, so every copy gets a set of its own;
        // otherwise a set shared with the original or with another copy would change too.
        OPtr<VMpObj> attrs(GetTagObject(copy, tag::kBlockAttrs)
                               ? static_cast<VMpObj*>(GetTagObject(copy, tag::kBlockAttrs)->Clone())
                               : NewObject<VMpObj>());
        PutTagObject(copy, tag::kBlockAttrs, attrs.get());
        copies.push_back(copy);
    }
    // The limits are clamped only after they were stored, so the tags keep the values as they were
    // given.
    lo = std::max<Fixed>(lo, 0);
    hi = std::min<Fixed>(hi, 100 * kFixedOne);
    const int32_t length = GetText() ? GetText()->PositionCount() : 0;
    auto composeWith = [&](Fixed scale) {
        int32_t p = 0;
        // The containers must be composed in chain order, because each one starts at the end the
        // previous one has just found. The scale fits when the last end reaches the text's length.
        for (TextFormatter* copy : copies) {
            PutTagInt(copy, tag::kFirstChar, p);
            PutTagFixed(static_cast<VDict*>(GetTagObject(copy, tag::kBlockAttrs)), tag::kTextScale, scale);
            PutTagFixed(copy, tag::kCopyfitFound, scale);
            copy->Recompose(-1, 0);
            p = GetTagInt(copy, tag::kEndChar);
        }
        return p >= length;
    };
    Fixed best = 0;
    bool lastFits = false;
    do {
        // Halving goes on until the limits are at most 32 units apart, about 0.0005. From 0 to 100
        // that takes 18 rounds. The loop body runs at least once, so the copies are composed even
        // when both limits are equal.
        const Fixed mid = static_cast<Fixed>((static_cast<int64_t>(lo) + hi) >> 1);
        lastFits = composeWith(mid);
        if (lastFits) {
            lo = mid;
            best = mid;
        } else {
            hi = mid;
        }
    } while (!(lo >= hi || hi - lo <= 32));
    // When the last trial failed, the copies still hold its overfull layout. They are composed
    // again with the best scale that fitted, or with the lower limit when none did.
    if (!lastFits)
        composeWith(best != 0 ? best : lo);
}

// ---- Caret steps

int32_t TextFormatter::MoveCaret(int32_t p, int32_t h, int32_t v) {
    TString* text = GetText();
    if (!text)
        return 0;
    // L is the final position of the text, the last place the caret can stand.
    const int32_t L = text->PositionCount() - 1;
    int32_t lower = 0;
    int32_t upper = L;
    auto charAt = [&](int32_t q) -> char16_t {
        char16_t c = 0;
        if (q < 0 || text->GetChars(&c, q, 1) != 1)
            return 0;
        return c;
    };
    const int16_t steps = static_cast<int16_t>(h);
    if (steps != 0) {
        const int32_t direction = steps < 0 ? -1 : 1;
        if (IsRightToLeftEdition()) {
            OPtr<VDict> release;
            VDict* set = ComposingSet(this, &release);
            for (int32_t k = 0; k < std::abs(static_cast<int32_t>(steps)) && p >= 0 && p <= L; ++k)
                p = RightToLeftCharStep(this, set, p, direction);
        } else {
            p += steps;
        }
        if (p > L)
            return L;
        if (p < 0)
            return 0;
        // The caret does not stop before a character of code 173 or right after one of code 11; it
        // goes one further the same way. The clamps at the end catch a step that leaves the text.
        if (charAt(p) == 173)
            p += direction;
        if (p > 0 && charAt(p - 1) == 11)
            p += direction;
    }
    const LineTable* lines = Lines();
    if (v != 0 && lines && lines->GetCount() > 0) {
        OPtr<VDict> release;
        VDict* set = ComposingSet(this, &release);
        const int32_t n = lines->GetCount();
        int32_t at = -1;
        LineDesc d;
        for (int32_t i = 0; i < n; ++i) {
            lines->GetLine(i, &d);
            // The position just past the last line belongs to that line, while past any other line
            // it belongs to the next one.
            if (p >= d.first && (p < d.first + d.count || (i == n - 1 && p == d.first + d.count)))
                at = i;
        }
        if (at < 0)
            at = p < GetTagInt(this, tag::kFirstChar) ? 0 : n - 1;
        LineDesc cur;
        lines->GetLine(at, &cur);
        const PlacedLine placed = PlaceComposedLine(text, cur, set);
        const Fixed x = placed.x - cur.x + placed.OffsetOf(p - cur.first);
        // Rows are runs of lines ending with flag 0x08.
        auto rowStart = [&](int32_t i) {
            // For four lines where 1 and 3 carry the row end flag, the rows are 0 to 1 and 2 to 3,
            // so rowStart(3) is 2 and rowEnd(2) is 3.
            while (i > 0) {
                LineDesc e;
                lines->GetLine(i - 1, &e);
                if (e.flags & lineflag::kRowEnd)
                    break;
                --i;
            }
            return i;
        };
        auto rowEnd = [&](int32_t i) {
            for (; i < n - 1; ++i) {
                LineDesc e;
                lines->GetLine(i, &e);
                if (e.flags & lineflag::kRowEnd)
                    break;
            }
            return i;
        };
        int32_t target = -1;
        LineDesc flagLine;
        if (v < 0) {
            // The limit keeps an upward move in front of the current line, whatever PointToChar
            // answers; the lower limit does the same for a downward move.
            upper = cur.first - 1;
            const int32_t start = rowStart(at);
            // From the first row the caret goes to the position before this container's range when
            // there is a predecessor, and otherwise to the container's first position.
            if (start == 0)
                return Previous() ? GetTagInt(this, tag::kFirstChar) - 1 : GetTagInt(this, tag::kFirstChar);
            target = rowStart(start - 1);
            lines->GetLine(target, &flagLine);
        } else {
            lower = cur.first + cur.count;
            const int32_t end = rowEnd(at);
            if (end >= n - 1)
                return Next() ? GetTagInt(this, tag::kEndChar) + 1 : GetTagInt(this, tag::kEndChar) - 1;
            target = end + 1;
            lines->GetLine(end, &flagLine);
        }
        LineDesc t;
        lines->GetLine(target, &t);
        Fixed px = cur.x + x;
        // When the line looked at ended at a tab or closes a column, the absolute x does not carry
        // over. The caret's offset within its line is used from the target's start instead,
        // limited to the target's width.
        if (flagLine.flags & (lineflag::kEndedAtTab | lineflag::kColumnLast))
            px = t.x + std::min(x, t.width);
        p = PointToChar(set, px, t.y, false, false);
    }
    // A miss of -1 becomes 0 on the way up and the first position after the current line on the
    // way down. The limit L comes after lower, because lower can lie past the text's end.
    p = std::max(p, lower);
    p = std::min(p, upper);
    p = std::min(p, L);
    return std::max(p, 0);
}

// ---- Registration with the text

void TextFormatter::SetInDocument(bool inDocument) {
    TString* text = GetText();
    if (!text)
        return;
    // Entering registers this container as a dependent of its text and leaving removes it; a
    // container without a text does neither.
    if (inDocument)
        text->AddDependent(this, kTextContainerDependency, kTextContainerWord);
    else
        text->ForgetDependent(this);
}

// Every container showing the text registers with it and counts as one of
// its places; the text itself hears only of the first place coming in and
// the last going out.
void TextFormatter::SwappedIn(DocMan* document) {
    // Only the redraw depends on a document; the registration with the text takes place without
    // one too.
    if (document)
        document->QueueRedraw(this, 0);
    TextContainerSwappedIn(GetText(), this, document);
}

void TextFormatter::SwappedOut(DocMan* document) { TextContainerSwappedOut(GetText(), this, document); }

}  // namespace iw

// TextBlock: drawing the composed lines, the selection feedback (handles,
// overflow marker, link curve) and PostScript output.

#include <algorithm>
#include <cstdlib>

#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/FontNameList.h"
#include "Core/Db/OutlineWriteSwitches.h"
#include "Core/Db/Element.h"
#include "Core/Db/Figure.h"
#include "Core/Db/Xform.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/composition/LineGeometry.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace text_block_draw_detail {

// Pushes the port and pops it again however the scope is left.
class BlockPortScope {
public:
    BlockPortScope() { PortPush(); }
    ~BlockPortScope() { PortPop(); }
    BlockPortScope(const BlockPortScope&) = delete;
    BlockPortScope& operator=(const BlockPortScope&) = delete;
};

// Restores the text's selection (or clears it) however the scope is left.
class SelectionKeeper {
public:
    explicit SelectionKeeper(TString* text) : text_(text) {
        had_ = text_ && text_->GetSelection(&start_, &length_);
    }
    ~SelectionKeeper() { Restore(); }
    // The saved selection back (cleared when there was none).
    void Restore() {
        if (!text_)
            return;
        if (had_)
            text_->SetSelection(start_, length_);
        else
            text_->ClearSelection();
    }
    SelectionKeeper(const SelectionKeeper&) = delete;
    SelectionKeeper& operator=(const SelectionKeeper&) = delete;
    bool Had() const { return had_; }

private:
    TString* text_;
    int32_t start_ = 0, length_ = 0;
    bool had_ = false;
};

// The line's matrix: its own segment transform first, then the block's.
FixedMatrix LineMatrix(const LineDesc& line, const FixedMatrix& block) {
    FixedMatrix m = block;
    if (line.transform && line.transform->IsKindOf(classid::kXform)) {
        FixedMatrix own = static_cast<Xform*>(line.transform)->GetMatrix();
        MtxConcat(own, m);
    }
    return m;
}

// The block's space to its parent's: its own transform and, under a blend
// on a path, the step that places it, which the blend does not concatenate.
// A group with its own matrix concatenates it (into the port, or into the
// PostScript's matrix) before its members draw, so the page matrix there
// would move the glyphs by the group's transform twice.
FixedMatrix ToParentSpace(TextBlock* block) {
    FixedMatrix m = kIdentityMatrix;
    block->GetBlockMatrix(&m);
    FixedMatrix step = kIdentityMatrix;
    if (auto* parent = ObjectCast<Element>(block->GetParent());
        parent && parent->IsKindOf(classid::kNewBlend) && parent->GetStepMatrix(block, &step)) {
        MtxConcat(m, step);  // the block's own, then the step
        m = step;
    }
    return m;
}

// A page rectangle brought into block space through the inverse matrix.
FixedRect ToBlock(const FixedRect& page, const FixedMatrix& inverse) {
    FixedPoint corners[4];
    MtxTransformRect(inverse, page.x0, page.y0, page.x1, page.y1, corners);
    FixedRect r{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const FixedPoint& c : corners)
        FixedRectExtend(r, c);
    return r;
}

bool Meets(const FixedRect& a, const FixedRect& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// Whether the environment inverts what it draws (an unbuffered view's).
bool EnvironmentActive(DrawEnv* environment) {
    auto* zero = environment && environment->IsKindOf(classid::kDrawEnvZero) ? static_cast<DrawEnvZero*>(environment)
                                                                              : nullptr;
    return zero && zero->IsActive();
}

// Whether the block's handles are drawn after its text while it is edited.
bool HandlesWhileEditing(const TextBlock* block) {
    return (GetPrefBool("ShowTextHandlesWhenRulerIsHidden") || GetPrefBool("TextRulersVisible")) &&
           GetTagInt(block, tag::kAutoExpand) == 0;
}

}  // namespace text_block_draw_detail

using namespace text_block_draw_detail;

Fixed TextBlock::TabGap(const LineTable* lines, int32_t index, int32_t count, char16_t* leader) const {
    if (leader)
        *leader = 0;
    if (!lines || index < 0 || index + 1 >= count)
        return 0;
    LineDesc segment, next;
    lines->GetLine(index, &segment);
    lines->GetLine(index + 1, &next);
    if (next.y != segment.y)
        return 0;
    // Left to right the next segment lies to the right; a mirrored
    // (right-to-left) line runs its segments leftwards, so in the
    // right-to-left edition a next record to the left counts too.
    const bool rightward = next.x > segment.x;
    const bool mirrored = IsRightToLeftEdition() && next.x < segment.x;
    if (!rightward && !mirrored)
        return 0;
    Fixed gap = 0;
    if (!mirrored) {
        gap = next.x - segment.x;
        if (segment.count != 1)
            gap -= segment.width;
    } else if (segment.count == 1) {
        gap = segment.width;
    } else {
        gap = segment.x - static_cast<Fixed>((static_cast<int64_t>(next.boxLeft) + next.boxRight + next.width) / 2);
    }
    // The double-byte editions keep the next segment's first character
    // clear of the gap (a leader stops short of it).
    if (IsCJKEdition() && index + 2 < count && next.count > 0) {
        if (const TString* text = GetText()) {
            OPtr<VDict> release;
            const VDict* defaults = GetTextDefaults(&release);
            const PlacedLine placed = PlaceComposedLine(text, next, defaults);
            if (!placed.advances.empty())
                gap += placed.advances.front();
        }
    }
    if (leader)
        *leader = static_cast<char16_t>(gap > 0 && (segment.flags & lineflag::kLeader) ? segment.leader : next.leader);
    return std::max<Fixed>(gap, 0);
}

void TextBlock::DrawText(int32_t first, int32_t count, int32_t selectionStart, int32_t selectionCount,
                         const FixedRect* update, DrawInfo& context, bool applyMatrix, DrawEnv* environment) {
    TString* text = GetText();
    if (!text)
        return;
    // A block that was never composed, or whose text changed while nothing
    // recomposed it, is composed before it shows.
    if (!Lines() || GetTagBool(this, tag::kRecompose))
        Recompose(-1, 0);
    LineTable* lines = Lines();
    if (!lines)
        return;
    (void)environment;
    PortNewPath();
    BlockPortScope port;
    SelectionKeeper selection(text);
    FixedMatrix m = kIdentityMatrix;
    GetMatrix(&m, nullptr, true);
    FixedMatrix inverse = kIdentityMatrix;
    MtxInvert(m, inverse);
    FixedRect damage{};
    if (update)
        damage = ToBlock(*update, inverse);
    // Each line's matrix is taken from the space the port is in. With
    // applyMatrix the port is brought from the page into the block's space
    // here (the editor draws onto the page), so the lines add only their
    // own; drawn as an element it is the parent's space (ToParentSpace).
    // Adding the page matrix to the lines as well would apply the block's
    // and every enclosing group's matrix twice.
    FixedMatrix drawn = kIdentityMatrix;
    if (applyMatrix)
        PortConcat(m);
    else
        drawn = ToParentSpace(this);
    OPtr<VDict> release;
    VDict* defaults = GetTextDefaults(&release);

    // Greeking: the size below which a line shows as a bar, in block units.
    Fixed greekHeight = -kFixedOne;
    if ((selectionStart < 0 || selectionCount < 0) && context.greekSize > 0) {
        const FixedPoint page = MtxTransformDelta(drawn, 0, kFixedOne);
        FixedPoint device{};
        PortTransformDelta(page.x, page.y, device);
        int64_t perUnit = FixedVectorLength(device.x, device.y);
        if (const Fixed scale = GetTagFixed(defaults, tag::kTextScale); scale != 0)
            perUnit = static_cast<int64_t>(perUnit) * scale >> 16;
        perUnit = std::max<int64_t>(perUnit, 65);
        greekHeight = static_cast<Fixed>(std::min<int64_t>((static_cast<int64_t>(context.greekSize) << 16) / perUnit,
                                                           INT32_MAX));
    }

    // While the text is being edited the frame is drawn once more under the
    // lines, without its outline.
    if (selection.Had()) {
        PutTagBool(this, tag::kBorderless, true);
        text->ClearSelection();
        PortSetGray(0);
        FigureShape request;
        request.kind = 0;
        request.element = this;
        request.evenOdd = IsEvenOdd();
        const int16_t mode = context.drawMode;
        if (mode == kDrawWeb)
            context.drawMode = kDrawPreview;
        FigureDrawDispatch(context, request);
        context.drawMode = mode;
        PutTagBool(this, tag::kBorderless, false);
    }
    if (selectionStart >= 0)
        text->SetSelection(selectionStart, std::max(selectionCount, 0));

    const int32_t counted = lines->CountLines();
    const int64_t rangeEnd = static_cast<int64_t>(first) + std::max(count, 0);
    for (int32_t i = 0; i < counted; ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        char16_t leaderChar = 0;
        Fixed gap = 0;
        if ((d.flags & lineflag::kLeader) ||
            (context.drawMode > 1 && (d.flags & lineflag::kTabSegment) && i + 1 < lines->GetCount()))
            gap = TabGap(lines, i, lines->GetCount(), &leaderChar);
        FixedRect ink{d.boxLeft, d.boxBottom, std::max(d.boxRight, d.x + d.width + gap), d.boxTop};
        if (update && !Meets(ink, damage))
            continue;
        if (d.first > rangeEnd)
            break;
        if (d.first + d.count <= first)
            continue;
        const FixedMatrix lineMatrix = LineMatrix(d, drawn);
        if (d.height < greekHeight) {
            // A grey bar over the lower half of the line's ascent.
            BlockPortScope bar;
            PortConcat(lineMatrix);
            PortSetGray(kFixedOne / 2);
            const Fixed ascent = d.height - d.descent;
            PortFillRect(FixedRect{d.x, d.y, d.x + std::max<Fixed>(d.naturalWidth ? d.naturalWidth : d.width, 1),
                                   d.y + ascent / 2});
            continue;
        }
        Fixed natural = d.naturalWidth;
        text->RenderLineAt(d.first, static_cast<int16_t>(d.count), lineMatrix, d.x, d.y, d.width, defaults, context,
                           &natural, gap, leaderChar, d.height / 2 - d.descent, &d);
        if (d.naturalWidth == 0)
            lines->RecordAt(i).naturalWidth = std::max<Fixed>(natural, 1);
    }
    // The handles over the text while it is edited, drawn in page space.
    if (update && environment && HandlesWhileEditing(this)) {
        PortPop();
        DrawFrameFeedback();
        PortPush();
        if (applyMatrix)
            PortConcat(m);
    }
    // A caret, or a range marked through an inverting environment, goes
    // over the lines just drawn. Without an environment the caller marks
    // the selection itself.
    // The caret maps from the space the call began in: the page with
    // applyMatrix, else the parent's.
    if (environment && selectionStart >= 0 &&
        (selectionCount == 0 || (selectionCount > 0 && EnvironmentActive(environment)))) {
        PortPop();
        PortPush();
        DrawCaret(selectionStart, selectionCount, applyMatrix, environment, update);
    }
}

void TextBlock::DrawHighlight(int32_t selectionStart, int32_t selectionCount) {
    TString* text = GetText();
    const LineTable* lines = Lines();
    if (!text || !lines || selectionStart < 0 || selectionCount <= 0)
        return;
    FixedMatrix m = kIdentityMatrix;
    GetMatrix(&m, nullptr, true);
    OPtr<VDict> release;
    VDict* defaults = GetTextDefaults(&release);
    const int64_t selectionEnd = static_cast<int64_t>(selectionStart) + selectionCount;
    const int32_t counted = lines->CountLines();
    for (int32_t i = 0; i < counted; ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        if (d.first >= selectionEnd || static_cast<int64_t>(d.first) + d.count <= selectionStart)
            continue;
        BlockPortScope line;
        PortConcat(LineMatrix(d, m));
        text->HiliteLineAt(d, selectionStart, selectionCount, defaults, 0, false);
    }
}

namespace text_block_draw_detail {

FixedRect InkBox(const LineDesc& d, Fixed gap) {
    return FixedRect{d.boxLeft, d.boxBottom, std::max(d.boxRight, d.x + d.width + gap), d.boxTop};
}

void Unite(FixedRect* into, bool* any, const FixedRect& box) {
    if (!*any)
        *into = box;
    else
        *into = FixedRect{std::min(into->x0, box.x0), std::min(into->y0, box.y0), std::max(into->x1, box.x1),
                          std::max(into->y1, box.y1)};
    *any = true;
}

}  // namespace text_block_draw_detail

void TextBlock::DrawCaret(int32_t first, int32_t length, bool concat, DrawEnv* environment, const FixedRect* clip) {
    if (static_cast<int64_t>(first) + length < 0 || (length <= 0 && first < 0))
        return;
    TString* text = GetText();
    const LineTable* lines = Lines();
    if (!text || !lines)
        return;
    SelectionKeeper selection(text);
    text->SetSelection(first, std::max(length, 0));
    BlockPortScope port;
    FixedMatrix page = kIdentityMatrix;
    GetMatrix(&page, nullptr, true);
    FixedMatrix m = kIdentityMatrix;
    if (concat)
        m = page;
    else
        GetBlockMatrix(&m);
    FixedMatrix inverse = kIdentityMatrix;
    MtxInvert(page, inverse);
    const FixedRect limit = clip ? ToBlock(*clip, inverse) : FixedRect{};
    if (!environment || EnvironmentActive(environment)) {
        PortSetGray(0);
        PortSetPenMode(1);
    }
    OPtr<VDict> release;
    VDict* defaults = GetTextDefaults(&release);
    const int64_t end = static_cast<int64_t>(first) + std::max(length, 0);
    const bool everyLine = IsRightToLeftEdition();
    const int32_t counted = lines->CountLines();
    for (int32_t i = 0; i < counted; ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        if (!everyLine && d.first > end + 1)
            break;
        const int64_t lineEnd = static_cast<int64_t>(d.first) + d.count;
        if (lineEnd <= first && !(length <= 0 && lineEnd == first && i + 1 == counted))
            continue;
        if (length <= 0 && d.first > first)
            break;
        if (clip && !Meets(InkBox(d, 0), limit))
            continue;
        BlockPortScope line;
        PortConcat(LineMatrix(d, m));
        if (length > 0) {
            text->HiliteLineAt(d, first, length, defaults, 0, false);
            continue;
        }
        // A caret: a bar at the position's x over the line's band, as wide
        // as the range bounds give it.
        const PlacedLine placed = PlaceComposedLine(text, d, defaults);
        const Fixed x = placed.x + placed.OffsetOf(std::max(first - d.first, 0));
        const Fixed w = std::max<Fixed>(d.height / 72, kFixedOne);
        PortFillRect(FixedRect{x - w, d.y - d.descent, x + w, d.y + FixedMul(d.height, 49152)});
        break;
    }
}

void TextBlock::DrawFrameFeedback() {
    try {
        NewGuard<DrawEnvDouble> environment(NewDrawEnvDouble());
        environment->SetDrawMode(2);
        environment->SetHiliteSelectedPaths(true);
        DrawInPort(nullptr, environment.get());
    } catch (const ExceptionRec&) {
        // The handles are simply not drawn.
    }
}

int32_t TextBlock::HasVisibleBorder() {
    return GetTagBool(this, tag::kDisplayBorder) && GetAttr(PropKey(Key::kStroke)) ? 1 : 0;
}

void TextBlock::GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) {
    if (PluginWriterFeeding() && IsUnlinked()) {
        OPtr<List> paths(ConvertToPaths());
        if (paths && paths->Count() > 0) {
            bool any = false;
            FixedRect all{};
            for (int32_t i = 0; i < paths->Count(); ++i) {
                auto* element = ObjectCast<Element>(paths->At(i));
                if (!element)
                    continue;
                FixedRect box{};
                element->GetBBoxXformed(false, matrix, &box);
                if (!any)
                    all = box;
                else
                    FixedRectUnion(all, box, all);
                any = true;
            }
            if (any) {
                *out = all;
                return;
            }
        }
    }
    TextFormatter::GetBBoxXformed(withStroke, matrix, out);
}

// ---- Redraw while editing


void TextBlock::RenderLines(int32_t first, int32_t length, DrawInfo& context, DrawEnv* environment, int32_t mode,
                            const FixedRect* damage) {
    (void)environment;
    TString* text = GetText();
    LineTable* lines = Lines();
    if (length < 1 || !text || !lines)
        return;
    bool erase = mode != 0 && !(mode & 4);
    BlockPortScope port;
    SelectionKeeper selection(text);
    FixedMatrix m = kIdentityMatrix;
    GetMatrix(&m, nullptr, true);
    FixedMatrix inverse = kIdentityMatrix;
    MtxInvert(m, inverse);
    PortConcat(m);
    const FixedRect limit = damage ? ToBlock(*damage, inverse) : FixedRect{INT32_MIN / 2, INT32_MIN / 2,
                                                                            INT32_MAX / 2, INT32_MAX / 2};
    OPtr<VDict> release;
    VDict* defaults = GetTextDefaults(&release);
    const int32_t count = lines->CountLines();
    auto* old = ObjectCast<LineTable>(GetTagObject(this, tag::kPreviousLines));
    const int32_t oldCount = old ? old->CountLines() : 0;
    const Fixed contentTop = GetTagFixed(this, tag::kOriginY) - GetTagFixed(this, tag::kInsetTop);
    FixedRect eraseArea{};
    bool eraseAny = false;
    int64_t end = static_cast<int64_t>(first) + length;
    if (mode == 0) {
        erase = false;
        first = 0;
        end = 320000;
        FixedRect bounds{};
        GetTextBounds(&bounds, true);
        if (bounds.x1 > bounds.x0)
            Unite(&eraseArea, &eraseAny, bounds);
    }
    // Whites out a box (block space) and notes how far it reached beyond
    // the block's box.
    const auto whiteOut = [&](const FixedRect& box) {
        PortSetGray(kFixedOne);
        PortFillRect(box);
        FixedRect own{};
        GetBBox(1, &own);
        const FixedRect page = ToBlock(box, m);
        const Fixed reach = std::max({std::abs(page.x0 - own.x0), std::abs(page.y0 - own.y0),
                                      std::abs(page.x1 - own.x1), std::abs(page.y1 - own.y1)});
        if (reach > GetTagFixed(this, tag::kExtraDamage))
            PutTagFixed(this, tag::kExtraDamage, reach);
    };
    // The first and last lines the range touches, and what they cover now
    // and covered before.
    int32_t from = -1, to = -1;
    for (int32_t i = 0; i < count; ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        // A line touches when the range reaches into it (or it starts at
        // the range's start); the range's end is exclusive, so the line
        // after a paragraph end the range closes on is left alone.
        const bool touches = (first < d.first + d.count || d.first == first) && d.first < end;
        if (!touches)
            continue;
        if (from < 0)
            from = i;
        to = i;
    }
    if (from < 0) {
        from = std::max(count - 1, 0);
        to = from;
    }
    FixedRect touched{};
    bool touchedAny = false;
    for (int32_t i = from; i <= to && i < count; ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        Unite(&touched, &touchedAny, InkBox(d, 0));
        if (i < oldCount) {
            LineDesc o;
            old->GetLine(i, &o);
            Unite(&touched, &touchedAny, InkBox(o, 0));
            if (mode == 0)
                Unite(&eraseArea, &eraseAny, InkBox(o, 0));
        }
    }
    if (old) {
        for (int32_t i = count; i < oldCount; ++i) {
            LineDesc o;
            old->GetLine(i, &o);
            if (mode == 0)
                Unite(&eraseArea, &eraseAny, InkBox(o, 0));
            if (to == count - 1) {
                Unite(&touched, &touchedAny, InkBox(o, 0));
                if (erase)
                    whiteOut(InkBox(o, 0));
            }
        }
    }
    if (mode == 0) {
        FixedRect marker{};
        AddMarkerBounds(&marker);
        if (marker.x1 > marker.x0)
            Unite(&eraseArea, &eraseAny, ToBlock(marker, inverse));
        if (eraseAny) {
            eraseArea.y1 = std::min(eraseArea.y1, contentTop);
            FixedRect clipped{};
            if (FixedRectIntersect(eraseArea, limit, clipped))
                whiteOut(clipped);
        }
    }
    // Erasing takes in every line whose box meets what the edit touched.
    if (erase)
        for (int32_t i = 0; i < count; ++i) {
            LineDesc d;
            lines->GetLine(i, &d);
            if (Meets(InkBox(d, TabGap(lines, i, lines->GetCount(), nullptr)), touched)) {
                from = std::min(from, i);
                to = std::max(to, i);
            }
        }
    // A caret drawn before the edit may stand beside a line's box (at its
    // start, or past its last glyph): the erase reaches the caret's half
    // width and a device pixel further on either side.
    FixedPoint pixel{};
    PortInverseTransformDelta(kFixedOne, kFixedOne, pixel);
    const Fixed pixelWidth = std::abs(pixel.x);
    Fixed bottomLimit = INT32_MIN / 2;
    for (int32_t i = from; i <= to && i < count; ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        char16_t leaderChar = 0;
        const Fixed gap = TabGap(lines, i, lines->GetCount(), &leaderChar);
        FixedRect box = InkBox(d, gap);
        if (erase && i < oldCount) {
            LineDesc o;
            old->GetLine(i, &o);
            bool any = true;
            Unite(&box, &any, InkBox(o, 0));
        }
        box.y1 = std::min(box.y1, contentTop);
        if (!Meets(box, limit))
            continue;
        if (erase) {
            // Never wipe what the line above drew.
            FixedRect wipe = box;
            const Fixed caretReach = std::max<Fixed>(d.height / 72, kFixedOne) + pixelWidth;
            wipe.x0 -= caretReach;
            wipe.x1 += caretReach;
            if (bottomLimit > INT32_MIN / 2)
                wipe.y1 = std::min(wipe.y1, bottomLimit);
            if (wipe.y1 > wipe.y0)
                whiteOut(wipe);
            if ((d.flags & lineflag::kRowEnd) || (d.flags & 0x84) == 0x84)
                bottomLimit = box.y0;
        }
        // The line repaints over the screen: the box above is all the
        // clearing it gets, so that its glyphs never wipe the line above.
        PortSetGray(0);
        text->PaintLineAt(d.first, static_cast<int16_t>(d.count), LineMatrix(d, kIdentityMatrix), d.x, d.y, d.width,
                          defaults, context, &d, false, gap, leaderChar, d.height / 2 - d.descent);
    }
    PortPop();
    PortPush();
    // The frame figure over the redrawn lines, as the text's drawing gives
    // it while the text is edited; a rectangular column shows its border
    // here when DisplayBorder asks for it, so that a border the white-outs
    // cut through is whole again.
    {
        PutTagBool(this, tag::kBorderless, !GetTagBool(this, tag::kDisplayBorder));
        text->ClearSelection();
        PortSetGray(0);
        FigureShape request;
        request.kind = 0;
        request.element = this;
        request.evenOdd = IsEvenOdd();
        const int16_t drawMode = context.drawMode;
        if (drawMode == kDrawWeb)
            context.drawMode = kDrawPreview;
        try {
            FigureDrawDispatch(context, request);
        } catch (...) {
            context.drawMode = drawMode;
            PutTagBool(this, tag::kBorderless, false);
            throw;
        }
        context.drawMode = drawMode;
        PutTagBool(this, tag::kBorderless, false);
        selection.Restore();
    }
    // The handles again over the redrawn lines, and the selection marked
    // over them. Both are placed in page space (the handles are page points,
    // the caret takes the page matrix), so the port leaves the block's space.
    PortPop();
    PortPush();
    if (environment && HandlesWhileEditing(this))
        DrawFrameFeedback();
    // With bit 3 the caller marks the selection itself (the editing state
    // draws its caret after the lines).
    int32_t selectionStart = 0, selectionLength = 0;
    if (!(mode & kRenderLinesCallerMarks) && selection.Had() && text->GetSelection(&selectionStart, &selectionLength))
        DrawCaret(selectionStart, selectionLength, true, environment, damage);
}

// ---- Selection feedback

int16_t TextBlock::MarkerKind() const {
    if (Next())
        return 18;
    const TString* text = GetText();
    const uint16_t shown = static_cast<uint16_t>(GetTagInt(this, tag::kFirstChar) +
                                                 GetTagInt(const_cast<TextBlock*>(this), tag::kComposedCount));
    const uint16_t length = static_cast<uint16_t>(text ? text->PositionCount() : 0);
    return shown < length ? 16 : 17;
}

void TextBlock::DrawSelection(FixedRect* widen, DrawEnv* environment) {
    if (!environment)
        return;
    FixedPoint points[9];
    GetFramePoints(points, widen);
    const int32_t sizing = GetTagInt(this, tag::kAutoExpand);
    if (sizing != 0) {
        for (int32_t i : {0, 3, 1, 2, 6})
            environment->DrawHandle(5, points[i].x, points[i].y);
        environment->DrawHandle((sizing & 4) ? 0 : 5, points[8].x, points[8].y);
        environment->DrawHandle((sizing & 2) ? 0 : 5, points[7].x, points[7].y);
        environment->DrawHandle((sizing & 2) ? 0 : 5, points[5].x, points[5].y);
    } else {
        int16_t count = 0;
        FixedPoint handles[9];
        GetHandles(&count, handles);
        for (int32_t i = 0; i < count; ++i)
            if (i != 4)
                environment->DrawHandle(5, handles[i].x, handles[i].y);
    }
    // A feedback environment above level 1 shows the frame's outline.
    if (auto* zero = environment->IsKindOf(classid::kDrawEnvZero) ? static_cast<DrawEnvZero*>(environment) : nullptr;
        zero && zero->GetDrawMode() > 1) {
        zero->NewPath(nullptr);
        zero->MoveTo(points[0]);
        for (int i : {1, 2, 3})
            zero->LineTo(points[i]);
        zero->ClosePath();
        zero->StrokeKeepDash();
    }
    const int16_t kind = MarkerKind();
    environment->DrawHandle(kind, points[4].x, points[4].y);
    if (kind == 18)
        DrawLinkCurve(Next(), points[4].x, points[4].y, widen, environment);
    PutTagBool(this, tag::kOverflowShown, kind == 16);
}

void TextBlock::DrawInPort(FixedRect* widen, DrawEnv* environment) {
    // The frame points are page points already (the element matrix is in
    // them), so nothing is concatenated here.
    BlockPortScope port;
    try {
        DrawSelection(widen, environment);
    } catch (const ExceptionRec&) {
    }
}

void TextBlock::CollectHandles(FixedRect* box, DrawEnv* environment) { DrawInPort(box, environment); }

void TextBlock::DrawLinkCurve(TextFormatter* next, Fixed markerX, Fixed markerY, FixedRect* widen,
                              DrawEnv* environment) {
    auto* target = next && next->IsKindOf(classid::kTextBlock) ? static_cast<TextBlock*>(next) : nullptr;
    if (!target)
        return;
    // Page space: the marker point is in page space already.
    const FixedPoint m{markerX, markerY};
    FixedPoint q{};
    target->NearestHandle(m.x, m.y, &q);
    FixedPoint d{};
    PortInverseTransformDelta(5 * kFixedOne, 5 * kFixedOne, d);
    d.x = std::abs(d.x);
    d.y = std::abs(d.y);
    const FixedPoint s{m.x < q.x ? m.x + d.x : m.x - d.x, m.y + d.y};
    Fixed dx = q.x - s.x, dy = q.y - s.y;
    if (dx == 0)
        dx = 1;
    if (dy == 0)
        dy = 1;
    const Fixed adx = std::abs(dx) >> 1, ady = std::abs(dy) >> 1;  // halves
    FixedPoint c1 = s, c2 = q;
    if (dy <= 0) {
        if (-dy < std::abs(dx)) {
            c1.x = s.x + dx;
            if (std::abs(dy) < adx)
                c1.y = s.y + adx + dy;
        } else {
            c1.y = s.y + dy;
            if (std::abs(dx) < ady)
                c1.x = dx < 0 ? s.x + dx + ady : s.x + dx - ady;
        }
    } else {
        c1.x = s.x + dx;
        if (dy < adx)
            c1.y = s.y + dy - adx;
    }
    if (std::abs(dy) < std::abs(dx)) {
        c2.x = q.x - dx;
        if (std::abs(dy) < adx)
            c2.y = dy <= 0 ? q.y - (adx + dy) : q.y + (adx - dy);
    } else {
        c2.y = q.y - dy;
        if (std::abs(dx) < ady)
            c2.x = dx <= 0 ? q.x - (ady + dx) : q.x + (ady - dx);
    }
    if (auto* env = environment && environment->IsKindOf(classid::kDrawEnvZero) ? static_cast<DrawEnvZero*>(environment)
                                                                                 : nullptr) {
        env->NewPath(nullptr);
        env->MoveTo(s);
        const FixedPoint curve[3] = {c1, c2, q};
        env->CurveTo(curve);
        env->StrokeKeepDash();
    }
    if (widen)
        for (const FixedPoint& p : {s, c1, c2, q})
            FixedRectExtend(*widen, p);
}

// ---- PostScript

void TextBlock::WritePS(PSEmitter* emitter) {
    if (!emitter)
        return;
    // Rendered as a picture for an application that takes no text: an
    // unlinked block writes its outlines; under the clipboard's switch a
    // block that cannot be written so writes nothing.
    if (const OutlineRendering rendering = CurrentOutlineRendering(); rendering != OutlineRendering::kNone) {
        if (IsUnlinked()) {
            OPtr<List> paths(ConvertToPaths());
            if (paths && paths->Count() > 0) {
                for (int32_t i = 0; i < paths->Count(); ++i)
                    if (auto* element = ObjectCast<Element>(paths->At(i)))
                        element->WritePS(emitter);
                return;
            }
        }
        if (rendering == OutlineRendering::kClipboard)
            return;
    }
    // The block's halftone holds for its frame and its lines; it is closed
    // again on every way out, also for a block without lines.
    Object* halftone = GetAttr(PropKey(Key::kHalftone));
    emitter->SetState(kPSHalftone, &halftone);
    struct HalftoneEnd {
        PSEmitter* emitter;
        Object** halftone;
        ~HalftoneEnd() {
            try {
                emitter->SetState(kPSEndHalftone, halftone);
                emitter->InvalidateState();
            } catch (...) {
                // Unwinding already: the job is abandoned anyway.
            }
        }
    } halftoneEnd{emitter, &halftone};
    PutTagBool(this, tag::kBorderless, !GetTagBool(this, tag::kDisplayBorder));
    try {
        FigureWritePS(this, emitter);
    } catch (...) {
        PutTagBool(this, tag::kBorderless, false);
        throw;
    }
    PutTagBool(this, tag::kBorderless, false);
    TString* text = GetText();
    if (!text)
        return;
    if (!Lines() || GetTagBool(this, tag::kRecompose))
        Recompose(-1, 0);
    const LineTable* lines = Lines();
    if (!lines || lines->CountLines() == 0)
        return;
    // The lines' own state stays inside them: a save/restore pair when the
    // emitter's flags ask for whole saves (bit 2), else gsave/grestore.
    const bool wholeSave = (emitter->GetFlags() & 4) != 0;
    emitter->SetState(wholeSave ? kPSSave : kPSGsave);
    struct LinesEnd {
        PSEmitter* emitter;
        bool wholeSave;
        ~LinesEnd() {
            try {
                emitter->SetState(wholeSave ? kPSRestore : kPSGrestore);
            } catch (...) {
                // Unwinding already: the job is abandoned anyway.
            }
        }
    } linesEnd{emitter, wholeSave};
    // In the PostScript's current matrix, which the parents have set.
    const FixedMatrix m = ToParentSpace(this);
    OPtr<VDict> release;
    VDict* defaults = GetTextDefaults(&release);
    const int32_t counted = lines->CountLines();
    for (int32_t i = 0; i < counted; ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        char16_t leaderChar = 0;
        Fixed gap = 0;
        if ((d.flags & lineflag::kLeader) || ((d.flags & lineflag::kTabSegment) && i + 1 < lines->GetCount()))
            gap = TabGap(lines, i, lines->GetCount(), &leaderChar);
        text->WriteLinePS(emitter, d, LineMatrix(d, m), defaults, gap, leaderChar);
    }
}

void TextBlock::PrepareWritePS(PSEmitter* emitter, FixedRect* rect, int32_t pass) {
    if (!emitter)
        return;
    if (pass > 0)
        emitter->NeedResource(69);
    for (const char* name : {"contents", "fill", "stroke"})
        if (Object* attribute = GetAttr(MNameIntern(name)))
            if (auto* mp = ObjectCast<MpObject>(attribute))
                mp->CollectPSUsage(emitter, rect, pass);
    // The line writer's procedures and the fonts the runs name.
    if (TString* text = GetText())
        text->NotePSResources(emitter, nullptr, false);
    // Written as outlines, the block needs what its paths need.
    if (CurrentOutlineRendering() != OutlineRendering::kNone && IsUnlinked()) {
        OPtr<List> paths(ConvertToPaths());
        for (int32_t i = 0; paths && i < paths->Count(); ++i)
            if (auto* element = ObjectCast<Element>(paths->At(i)))
                element->CollectPSUsage(emitter, rect, pass);
    }
}

void TextBlock::CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) {
    TextFormatter::CollectPSUsage(emitter, rect, flag);
    PrepareWritePS(emitter, rect, flag);
}

}  // namespace iw

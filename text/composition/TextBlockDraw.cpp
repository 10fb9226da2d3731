// TextBlock: drawing the composed lines, the selection feedback (handles,
// overflow marker, link curve) and PostScript output.

#include <algorithm>
#include <cstdlib>

#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Element.h"
#include "Core/Db/Figure.h"
#include "Core/Db/Xform.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Paint/Procedure.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "text/TString.h"
#include "text/TextFormatter.h"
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
    ~SelectionKeeper() {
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
    if (next.y != segment.y || next.x <= segment.x)
        return 0;
    Fixed gap = next.x - segment.x;
    if (segment.count != 1)
        gap -= segment.width;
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
    if (applyMatrix)
        PortConcat(m);
    OPtr<VDict> release;
    VDict* defaults = GetTextDefaults(&release);

    // Greeking: the size below which a line shows as a bar, in block units.
    Fixed greekHeight = -kFixedOne;
    if ((selectionStart < 0 || selectionCount < 0) && context.greekSize > 0) {
        const FixedPoint page = MtxTransformDelta(m, 0, kFixedOne);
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
        const FixedMatrix lineMatrix = LineMatrix(d, m);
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

// ---- Redraw while editing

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
        const bool touches = (first < d.first + d.count || d.first == first) && d.first <= end;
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
    FixedMatrix m = kIdentityMatrix;
    GetMatrix(&m, nullptr, true);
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
    emitter->InvalidateState();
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
}

void TextBlock::CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) {
    TextFormatter::CollectPSUsage(emitter, rect, flag);
    PrepareWritePS(emitter, rect, flag);
}

}  // namespace iw

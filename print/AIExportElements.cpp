// The Illustrator export's element writers: the colour comments, the
// dispatch of an element to its writer, groups, compound paths, clipping,
// figures with their painting state and path points, gradient bands,
// pattern definitions, placed art and symbol instances.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Core/Db/ArrowPath.h"
#include "Core/Db/Block.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/Element.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Figure.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/Group.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Import.h"
#include "Core/Db/Layer.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Symbols.h"
#include "Core/Db/TileFill.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorConvert.h"
#include "Core/Paint/Halftone.h"
#include "Core/Paint/LinePat.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropertyNames.h"
#include "print/AIExport.h"

namespace iw {

namespace aielements_detail {

constexpr TagId kNameTag = 801;

// Restores a value of the context when the scope ends, also on an error.
template <class T>
struct Restore {
    T& slot;
    T saved;
    // Saves without changing anything, for callers that work out the new value afterwards and
    // assign the slot themselves, as WriteGroup and WriteSymbolInstance do.
    explicit Restore(T& s) : slot(s), saved(s) {}
    // The member initialisers run before the body, so saved holds the old value by the time the
    // slot is overwritten.
    Restore(T& s, T value) : slot(s), saved(s) { slot = value; }
    ~Restore() { slot = saved; }
};

// The Color6 a procedure paints with. A null procedure, an object that is no Procedure, or a
// colour of another class gives the context's default colour, which may itself be null when none
// was set.
Object* ColorOf(Object* procedure, AIExportContext& ctx) {
    Object* color = nullptr;
    if (auto* p = ObjectCast<Procedure>(procedure))
        p->AccessColor(&color, 0, true);
    if (!color || !color->IsKindOf(classid::kColor6))
        color = ctx.defaultColor;
    return color;
}

void CmykOf(Object* color, uint16_t out[4]) {
    // Full black is filled in first and stands when the colour is null or no Color6, so the
    // callers get four defined inks in any case.
    out[0] = out[1] = out[2] = 0;
    out[3] = 65535;
    if (auto* c = ObjectCast<Color6>(color))
        c->GetCMYK(out);
}

// A process colour of the inks, for code 5 and the gradient bands.
OPtr<Color6> ProcessColor(const uint16_t cmyk[4]) {
    // The caller receives the owning pointer and must hold it for as long as the raw pointer taken
    // from it is in use. A failed allocation raises instead of returning null.
    OPtr<Color6> c(NewColor6());
    if (!c)
        Raise(err::kMemory);
    c->SetCMYK(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
    return c;
}

// Sets a fill or stroke colour in the emitter. Code 5 gets a fresh process colour made of the four
// inks, so a named colour loses its name there; the other codes hand over the colour object
// itself. SetState takes the address of the value, hence the local pointer.
void SetColorState(AIExportContext& ctx, int32_t kind, Object* color) {
    if (ctx.code == 5) {
        uint16_t cmyk[4];
        CmykOf(color, cmyk);
        OPtr<Color6> process = ProcessColor(cmyk);
        Object* value = process.get();
        ctx.emitter->SetState(kind, &value);
        return;
    }
    ctx.emitter->SetState(kind, &color);
}

void Line(AIExportContext& ctx, std::string_view text) {
    WriteAILine(ctx.stream, text);
}

// Callers append the operator letter or another pair directly to the result and add no blank of
// their own.
std::string Pair(Fixed x, Fixed y) {
    char buffer[32];
    FormatNumberPair(buffer, x, y);
    return buffer;
}

// Just these two classes are drawn as bands. Any other fill that is not a tile goes through
// WritePaint as one flat colour.
bool IsGradient(Object* fill) {
    return fill && (fill->IsKindOf(classid::kTaperedFill) || fill->IsKindOf(classid::kRadialFill));
}

// A text element can also count as a figure, so WriteAIElement asks this before its kFigure
// branches; otherwise text would be written as a bare path.
bool IsTextKind(Element* e) {
    return e->IsKindOf(classid::kTextBlock) || e->IsKindOf(classid::kTextColumn) ||
           e->IsKindOf(classid::kTFOnPath) || e->IsKindOf(classid::kTextInPath) ||
           e->IsKindOf(classid::kTextFormatter);
}

// The path proper, written through the outline walk.
class PathPointWriter : public OutlineSink {
public:
    // paintOp is '0', '2', '4' or '6' (see PaintOp), or 0 when no operator is to be written
    // between or after the subpaths. lineBack is set for rectangles and makes ClosePath draw the
    // closing edge.
    PathPointWriter(AIExportContext& ctx, char paintOp, bool lineBack) : ctx_(ctx), paint_(paintOp), back_(lineBack) {}
    // A subpath is painted when the next one starts, because its operator depends on whether
    // ClosePath came in between. The last subpath has no successor, so WritePathPoints has to call
    // EndSubpath for it.
    void MoveTo(Fixed x, Fixed y) override {
        if (started_)
            EndSubpath();
        Line(ctx_, Pair(x, y) + "m");
        started_ = true;
        closed_ = false;
        // The start point is kept so that ClosePath can tell whether the pen is already back
        // there.
        sx_ = x, sy_ = y;
        lx_ = x, ly_ = y;
        Note(x, y);
    }
    // The middle of the points written: the mapped centre of a rectangle
    // or an oval, which are symmetric about it.
    FixedPoint Centre() const { return FixedPoint{x0_ / 2 + x1_ / 2, y0_ / 2 + y1_ / 2}; }
    void LineTo(Fixed x, Fixed y) override {
        Line(ctx_, Pair(x, y) + "L");
        lx_ = x, ly_ = y;
        Note(x, y);
    }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        Line(ctx_, Pair(c1x, c1y) + Pair(c2x, c2y) + Pair(x, y) + "C");
        lx_ = x, ly_ = y;
        // Just the end point counts for the middle, not the two control points. That is enough for
        // the symmetric shapes Centre is meant for, whose end points lie evenly about the centre.
        Note(x, y);
    }
    // Writes no operator of its own: the closed state is recorded here and picks the letter in
    // EndSubpath, or "h" in WritePathPoints.
    void ClosePath() override {
        closed_ = true;
        // A rectangle ends with a line back to its start (once: the walk
        // may have drawn it already).
        if (back_ && (lx_ != sx_ || ly_ != sy_))
            Line(ctx_, Pair(sx_, sy_) + "L");
    }
    // False when the walk delivered no point, in which case nothing has been written and the
    // middle has no meaning.
    bool Started() const { return started_; }
    // Tells about the latest subpath, since MoveTo clears the flag again.
    bool Closed() const { return closed_; }
    // The paint operator of the subpath that ends (subpaths of outlines
    // are painted one by one).
    void EndSubpath() {
        if (paint_)
            Line(ctx_, std::string(1, PaintOp(paint_, closed_)));
    }
    // Adds 2 for a stroke and 4 for a fill to '0', then 1 when the path is open. With both, templ
    // is '6': a closed path takes index 6, "b", an open one index 7, "B". With neither, the path
    // ends with "n" or "N". Passing 0 instead of a digit would index outside the table, so callers
    // test for it first.
    static char PaintOp(char templ, bool closed) {
        // templ holds the index without the open bit.
        static const char kOps[] = "nNsSfFbB";
        return kOps[(templ - '0') + (closed ? 0 : 1)];
    }

private:
    AIExportContext& ctx_;
    char paint_;
    bool back_;
    bool started_ = false, closed_ = false;
    void Note(Fixed x, Fixed y) {
        x0_ = std::min(x0_, x), x1_ = std::max(x1_, x), y0_ = std::min(y0_, y), y1_ = std::max(y1_, y);
    }
    Fixed sx_ = 0, sy_ = 0, lx_ = 0, ly_ = 0;
    // The limits start inverted so that the first Note sets both ends. Centre halves the limits
    // before adding them, because the sum of two large Fixed values could overflow; this costs at
    // most a rounding of the last bits.
    Fixed x0_ = INT32_MAX, y0_ = INT32_MAX, x1_ = INT32_MIN, y1_ = INT32_MIN;
};

// What WritePaint has to know about one path. The pointers are borrowed: whoever fills in the
// record keeps the element, fill and stroke alive until the call returns.
struct PaintRecord {
    Element* element = nullptr;
    Object* fill = nullptr;
    Object* stroke = nullptr;
    bool bands = false;     // gradient bands follow
    bool clips = false;     // the path clips what follows
    bool arrow = false;     // an arrowhead: the width untransformed
};

// The stroke width after the matrix, as one number even when the matrix scales the two axes
// differently. A matrix that does not classify as general leaves the width as it is.
Fixed StrokeWidthFor(Fixed width, const FixedMatrix& m) {
    // MtxClassify gets a copy because the matrix passed in is const.
    FixedMatrix copy = m;
    if (MtxClassify(copy) != kMtxKindGeneral)
        return width;
    const double w = FixedToDouble(width);
    double a, b, c, d;
    // With the float flag the entries hold the bits of a float, not 16.16 numbers, and reading
    // them the wrong way would give nonsense.
    if (m.flags & kMtxFloat)
        a = MtxBitsFloat(m.a), b = MtxBitsFloat(m.b), c = MtxBitsFloat(m.c), d = MtxBitsFloat(m.d);
    else
        a = FixedToDouble(m.a), b = FixedToDouble(m.b), c = FixedToDouble(m.c), d = FixedToDouble(m.d);
    // The diagonal (5w, 5w) is mapped and its length divided by the square root of 50, which is
    // the multiplication by sqrt(0.02). For w = 3 and a uniform scale of 2 the mapped vector is
    // (30, 30), its length about 42.43, and the result 6.
    const double x = 5 * w * a + 5 * w * c, y = 5 * w * b + 5 * w * d;
    return DoubleToFixed(std::sqrt(x * x + y * y) * std::sqrt(0.02));
}

// Writes those stroke parameters that differ from the ones written last. The last* values start at
// kUnknown, which no 32-bit value can equal, so the first stroke writes its width, join, cap and
// miter limit. A stroke that is no Procedure writes nothing and leaves the cache alone.
void WriteLineParams(AIExportContext& ctx, Object* stroke, const FixedMatrix& figureMatrix, bool arrow) {
    auto* proc = ObjectCast<Procedure>(stroke);
    if (!proc)
        return;
    LineParams lp;
    proc->GetLineParams(&lp, true);
    Fixed width = arrow ? lp.width : StrokeWidthFor(lp.width, figureMatrix);
    // The limit applies after the scaling, and the cache compares the limited value, so two
    // strokes that both exceed it share one "w" line.
    width = std::min<Fixed>(width, 1296 * kFixedOne);
    if (ctx.lastWidth != width) {
        Line(ctx, FormatAINumber(width) + "w");
        ctx.lastWidth = width;
    }
    if (ctx.lastJoin != lp.join) {
        Line(ctx, std::to_string(lp.join) + " j");
        ctx.lastJoin = lp.join;
    }
    if (ctx.lastCap != lp.cap) {
        Line(ctx, std::to_string(lp.cap) + " J");
        ctx.lastCap = lp.cap;
    }
    // PostScript accepts no miter limit below 1, so smaller values are raised to it.
    const Fixed miter = std::max(lp.miterLimit, kFixedOne);
    if (ctx.lastMiter != miter) {
        Line(ctx, FormatAINumber(miter) + "M");
        ctx.lastMiter = miter;
    }
    // Without a dash pattern the list stays empty and the offset 0, which gives "[] 0 d", a solid
    // line. This is written as well when the stroke before was dashed, as the operator keeps its
    // value until changed.
    std::string dashes, offset = "0 ";
    if (auto* pattern = ObjectCast<LinePat>(lp.dash)) {
        Fixed lengths[6];
        const int16_t n = pattern->GetDashes(6, lengths);
        for (int16_t i = 0; i < n; ++i)
            dashes += FormatAINumber(lengths[i]);
        // Each number ends with a blank, and the last one is dropped before the bracket: lengths 3
        // and 2 give "[3 2] 0 d".
        if (!dashes.empty())
            dashes.pop_back();
        offset = FormatAINumber(pattern->GetOffset());
    }
    // This text serves as the cache key and is not what goes to the file; the template puts a
    // blank after the bracket.
    std::string dashLine = "[" + dashes + "]" + offset + "d";
    if (ctx.lastDashText != dashLine) {
        WriteAITemplateLine(ctx.stream, "[^8] ^9d", [&](char k) -> std::string {
            if (k == '8')
                return dashes;
            if (k == '9')
                return offset;
            return {};
        });
        ctx.lastDashText = dashLine;
    }
}

// Writes the path of the record's element and its closing operators, and returns the middle of the
// points, or (0, 0) for an empty path. The colours and line parameters must have been written
// before, since the painting operator comes last.
FixedPoint WritePathPoints(PaintRecord& r, AIExportContext& ctx, bool paintFill, bool paintStroke) {
    Element* e = r.element;
    if (!ctx.guideMode && (paintFill || paintStroke)) {
        int16_t flat = 0;
        e->AccessFlatness(&flat, true);
        // Limits the flatness to 0 to 100 before it is compared and written.
        flat = std::min<int16_t>(std::max<int16_t>(flat, 0), 100);
        if (ctx.lastFlatness != flat) {
            Line(ctx, std::to_string(flat) + " i");
            ctx.lastFlatness = flat;
        }
    }
    const bool lineBack = e->IsKindOf(classid::kFigure) ? static_cast<Figure*>(e)->IsRectangle() : false;
    // A path becomes a clip for its own clipped contents, for gradient bands, or as part of a
    // compound that clips. Inside a pattern tile and in code 5 no clip is written, and the path is
    // painted like any other.
    const bool clipping = (r.clips || r.bands || ctx.compoundClip) && !ctx.inTile && ctx.code != 5;
    // The operator index without the open bit, as a digit.
    const char paint = ctx.guideMode ? 0 : char('0' + (paintStroke ? 2 : 0) + (paintFill ? 4 : 0));
    // While clipping, the writer gets 0 so that it does not paint the subpaths one by one. A
    // painting operator between them would end the path, and the clip would then cover the last
    // subpath alone.
    PathPointWriter writer(ctx, clipping ? 0 : paint, lineBack);
    e->PathForAll(&ctx.matrix, writer);
    if (!writer.Started())
        return FixedPoint{};
    if (clipping) {
        // The clip operator stands between the closing of the path and its painting operator. A
        // closed path without fill or stroke gives "h", "W", "n"; with a stroke it gives "h", "W",
        // "s".
        Line(ctx, writer.Closed() || !e->IsKindOf(classid::kPath) ? "h" : "H");
        Line(ctx, "W");
        if (paint)
            Line(ctx, std::string(1, PathPointWriter::PaintOp(paint, writer.Closed())));
        return writer.Centre();
    }
    writer.EndSubpath();
    return writer.Centre();
}

void WriteBands(PaintRecord& r, AIExportContext& ctx);

// Two numbers separated by a blank, without the blank after them.
std::string NumberPair(Fixed a, Fixed b) {
    // Both numbers end with a blank. The inner one separates them, and the loop removes the outer
    // one, because the template of the pattern operator has its own blanks.
    std::string text = FormatAINumber(a) + FormatAINumber(b);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Paints one path in a fixed order: colours and overprints, line parameters, the path, then the
// gradient bands that the path clips. In a pattern tile the output is instead a pair of PostScript
// strings, the painting state in "( ... ) @" and the path in "( ... ) &". Returns the centre for
// the point WriteFigure adds to rectangles and ovals.
FixedPoint WritePaint(PaintRecord& r, AIExportContext& ctx) {
    const bool tile = ctx.inTile && !ctx.inLens;
    if (tile) {
        if (r.bands && !ctx.oldFormat)
            Line(ctx, "u");
        // A tile's strings are split into several arrays. The counter rises once per path string,
        // so after 128 paths the array is closed and a new one opened before the next pair starts.
        if (ctx.tileStrings >= 128) {
            Line(ctx, "] [");
            ctx.tileStrings = 0;
        }
        Line(ctx, "(");
        // The fill rule goes inside the state string here, because WriteAIElement leaves its own
        // XR line out while a tile is written.
        if (ctx.code != 2)
            Line(ctx, std::string(r.element->IsEvenOdd() ? "1" : "0") + " XR");
    }
    Object* fill = r.fill;
    bool paintFill = false;
    // A gradient sets no fill colour here; WriteBands sets one for each band after the path has
    // become the clip.
    if (fill && !r.bands) {
        if (fill->IsKindOf(classid::kTileFill) && ctx.code != 5) {
            auto* tileFill = static_cast<TileFill*>(fill);
            // The names come from WriteAIPatternDefinitions, which has to run first. A tile fill
            // without an entry leaves paintFill false, so the path is written without a fill. The
            // same holds for tile fills in code 5, which has no patterns.
            auto it = ctx.patterns.find(tileFill);
            if (it != ctx.patterns.end()) {
                // The tile's placement, then the element's own matrix; a
                // turned tile turns first.
                const TileLayout layout = tileFill->ComputeLayout(r.element);
                FixedMatrix pm = tileFill->GetMatrix();
                if (layout.angle != 0) {
                    FixedMatrix turn;
                    MtxSetRotate(turn, layout.angle);
                    MtxConcat(turn, pm);
                }
                FixedMatrix own = kIdentityMatrix;
                r.element->AccessTransform(&own, true);
                MtxConcat(own, pm);
                // The offsets and scales come from the layout, while ^5 and ^6 are constant; a
                // turned tile shows in the matrix of ^7 alone. An unturned tile may read "(Tile_1)
                // 0 0 1 1 0 0 0 0 0 [1 0 0 1 0 0] p".
                WriteAITemplateLine(ctx.stream, "(^2) ^3 ^4 ^5 ^6 ^7 p", [&](char k) -> std::string {
                    switch (k) {
                    case '2': return it->second;
                    case '3': return NumberPair(layout.offsetX, layout.offsetY);
                    case '4': return NumberPair(layout.scaleX, layout.scaleY);
                    case '5': return "0";
                    case '6': return "0 0 0 0";
                    case '7': return FormatAIMatrix(pm);
                    default: return {};
                    }
                });
                paintFill = true;
            }
        } else if (!fill->IsKindOf(classid::kTileFill)) {
            SetColorState(ctx, kPSFillColorAI, ColorOf(fill, ctx));
            if (ctx.code != 5) {
                uint8_t over = 0;
                if (auto* p = ObjectCast<Procedure>(fill))
                    over = static_cast<uint8_t>(p->AccessFlags(nullptr) & 1);
                // The overprint is set for each fill, also when it is off, so that the state of an
                // earlier element does not carry over. Code 5 gets no overprint.
                ctx.emitter->SetState(kPSFillOverprintAI, &over);
            }
            paintFill = true;
        }
    }
    const bool paintStroke = r.stroke != nullptr;
    if (paintStroke && !(ctx.inTile && ctx.inLens)) {
        SetColorState(ctx, kPSStrokeColorAI, ColorOf(r.stroke, ctx));
        if (ctx.code != 5) {
            uint8_t over = 0;
            if (auto* p = ObjectCast<Procedure>(r.stroke))
                over = static_cast<uint8_t>(p->AccessFlags(nullptr) & 1);
            ctx.emitter->SetState(kPSStrokeOverprintAI, &over);
        }
    }
    if (tile) {
        // Ends the state string and opens the path string, so the line parameters written below go
        // in with the path.
        Line(ctx, ") @");
        Line(ctx, "(");
    }
    if (paintStroke && !ctx.guideMode) {
        // The matrix that maps the figure: its own, then the context's.
        FixedMatrix own = kIdentityMatrix;
        r.element->AccessTransform(&own, true);
        FixedMatrix c = ctx.matrix;
        // MtxConcat leaves its result in the second argument: the first matrix applied first, then
        // the second. Here that is the figure's own transform followed by the page's, and it
        // serves the stroke width.
        MtxConcat(own, c);
        WriteLineParams(ctx, r.stroke, c, r.arrow);
    }
    const FixedPoint centre = WritePathPoints(r, ctx, paintFill, paintStroke);
    if (tile) {
        Line(ctx, ") &");
        ++ctx.tileStrings;
    }
    if (r.bands && !ctx.oldFormat) {
        WriteBands(r, ctx);
        if (tile)
            Line(ctx, "U");
    }
    return centre;
}

// A closed path of the corners, or of an oval's four curves, painted with
// the fill colour (one band).
void WriteBandShape(AIExportContext& ctx, const FixedMatrix& m, const FixedRect& r, bool oval) {
    // The corners are mapped one at a time, so under a turned matrix the band is written as the
    // turned quadrilateral and needs no matrix in the file.
    auto p = [&](double x, double y) {
        const FixedPoint q = MtxTransformPoint(m, DoubleToFixed(x), DoubleToFixed(y));
        return Pair(q.x, q.y);
    };
    const double x0 = FixedToDouble(r.x0), y0 = FixedToDouble(r.y0), x1 = FixedToDouble(r.x1), y1 = FixedToDouble(r.y1);
    if (!oval) {
        Line(ctx, p(x0, y0) + "m");
        Line(ctx, p(x1, y0) + "L");
        Line(ctx, p(x1, y1) + "L");
        Line(ctx, p(x0, y1) + "L");
        Line(ctx, p(x0, y0) + "L");
        Line(ctx, "f");
        return;
    }
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, rx = (x1 - x0) / 2, ry = (y1 - y0) / 2;
    // The handle length with which one Bézier curve comes closest to a quarter circle of radius 1,
    // 4/3 * (sqrt(2) - 1). With a radius of 100 the control points lie about 55.2 from the ends of
    // the curve.
    constexpr double k = 0.5522847498;
    Line(ctx, p(cx + rx, cy) + "m");
    Line(ctx, p(cx + rx, cy + k * ry) + p(cx + k * rx, cy + ry) + p(cx, cy + ry) + "C");
    Line(ctx, p(cx - k * rx, cy + ry) + p(cx - rx, cy + k * ry) + p(cx - rx, cy) + "C");
    Line(ctx, p(cx - rx, cy - k * ry) + p(cx - k * rx, cy - ry) + p(cx, cy - ry) + "C");
    Line(ctx, p(cx + k * rx, cy - ry) + p(cx + rx, cy - k * ry) + p(cx + rx, cy) + "C");
    Line(ctx, "f");
}

// Draws a gradient as n flat shapes inside the clip that the path or compound has just set;
// without that clip the bands would spill over the element's outline. Code 5 returns at once. The
// bands form one group, "u" to "U".
void WriteBands(PaintRecord& r, AIExportContext& ctx) {
    auto* gradient = ObjectCast<Procedure>(r.fill);
    if (!gradient || ctx.code == 5)
        return;
    Restore<bool> noNesting(ctx.bandsAllowed, false);
    Line(ctx, "u");
    auto usable = [&](Object* c) { return c && c->IsKindOf(classid::kColor6) ? c : ctx.defaultColor; };
    auto* g = static_cast<GradientFill*>(gradient);
    Object* startColor = usable(g->GetColor());
    Object* endColor = usable(g->GetColor2());
    uint16_t s[4], e[4];
    CmykOf(startColor, s);
    CmykOf(endColor, e);
    // The element's screen decides how many grey levels the output has.
    Fixed screenAngle = 0, screenFrequency = 0;
    // Without a halftone the frequency stays 0, which makes AIGradientSteps use 45 degrees and 60
    // lines.
    if (auto* screen = ObjectCast<Halftone>(r.element->GetAttr(PropKey(Key::kHalftone)))) {
        Object* spot = nullptr;
        screen->GetScreen(&spot, &screenAngle, &screenFrequency);
    }
    int32_t n = AIGradientSteps(s, e, screenAngle, screenFrequency, ctx.resolution);
    const bool tapered = r.fill->IsKindOf(classid::kTaperedFill);
    int16_t taper = 0;
    Fixed angle = 0;
    FixedRect bounds{};
    // Radial fills draw with the page's matrix as it stands; for linear fills it is replaced below
    // by one that also turns the bands back.
    FixedMatrix bandMatrix = ctx.matrix;
    FixedPoint centre{};
    Fixed radius = 0;
    if (tapered) {
        auto* t = static_cast<TaperedFill*>(r.fill);
        angle = t->GetAngle();
        taper = t->GetRampKind();
        FixedRect plain{};
        r.element->GetBBox(0, &plain);
        const Fixed cx = (plain.x0 + plain.x1) / 2, cy = (plain.y0 + plain.y1) / 2;
        // Bounds under a turn by minus the angle about the centre; the bands
        // are turned back by the angle.
        FixedMatrix turn, step;
        // Builds the turn about the centre in three steps: the centre to the origin, the turn, and
        // back. After each MtxConcat the product is in step and is copied to turn for the next
        // one.
        MtxSetTranslate(turn, -cx, -cy);
        MtxSetRotate(step, -angle);
        MtxConcat(turn, step);
        turn = step;
        MtxSetTranslate(step, cx, cy);
        MtxConcat(turn, step);
        turn = step;
        // Under this turn the gradient runs along x, so the bands can be plain upright slices
        // between x0 and x1 that reach from y0 to y1.
        r.element->GetBBoxXformed(false, &turn, &bounds);
        // The inverse turn followed by the page's matrix takes the slices back to the direction of
        // the gradient and on into file space.
        FixedMatrix undo;
        MtxInvert(turn, undo);
        FixedMatrix c = ctx.matrix;
        MtxConcat(undo, c);
        bandMatrix = c;
        // The logarithmic ramp changes much faster at its start than at its end, so it gets four
        // times the bands, up to 256: 32 become 128.
        if (taper == 2)
            n = std::min(n * 4, 256);
    } else {
        auto* radial = static_cast<RadialFill*>(r.fill);
        FixedPoint boundsCentre{};
        radial->GetCenterAndRadius(r.element, &centre, &radius, &boundsCentre);
    }
    // With at least two bands the first and the last are different ones, so both end colours are
    // painted and n - 1 is no zero divisor.
    n = std::max(n, 2);
    for (int32_t i = 0; i < n; ++i) {
        const double t0 = n > 1 ? double(i) / double(n - 1) : 0;
        // Ramp 2 maps 0 to 0 and 1 to 1 but runs ahead in between: halfway, log10(5.5) gives about
        // 0.74.
        const double t = tapered && taper == 2 ? std::log10(1 + 9 * t0) : t0;
        const bool first = i == 0, last = i == n - 1;
        // The first and last bands use the fill's own colour objects rather than mixed inks, and
        // comment lines with the gradient's data are written around them. For PostScript these
        // "%%" lines have no effect. An angle of 45 with ramp 2 gives "%%IW3_Note: 45 2 FG".
        if (!ctx.inTile && first) {
            SetColorState(ctx, kPSFillColorAI, startColor);
            if (tapered)
                WriteAITemplateLine(ctx.stream, "^0 ^1^2FG", [&](char k) -> std::string {
                    if (k == '0')
                        return "%%IW3_Note:";
                    if (k == '1')
                        return FormatAINumber(angle);
                    if (k == '2')
                        return std::to_string(taper) + " ";
                    return {};
                });
            else
                WriteAITemplateLine(ctx.stream, "^0 ^5FR", [&](char k) -> std::string {
                    if (k == '0')
                        return "%%IW3_Note:";
                    if (k == '5')
                    {
                        // The note carries the centre in file space, mapped like the bands
                        // themselves.
                        const FixedPoint c = MtxTransformPoint(ctx.matrix, centre.x, centre.y);
                        return FormatAINumber(c.x) + FormatAINumber(c.y);
                    }
                    return {};
                });
        } else if (!ctx.inTile && last) {
            Line(ctx, "%%IW3_Mark:");
            SetColorState(ctx, kPSFillColorAI, endColor);
            Line(ctx, "%%IW3_Note: Ft");
        } else {
            // Each ink is interpolated by itself and rounded to the nearest value: halfway from 0
            // to 65535 is 32767.5, which becomes 32768. The clamp keeps the result inside 16 bits
            // before the cast.
            uint16_t inks[4];
            for (int k = 0; k < 4; ++k)
                inks[k] = static_cast<uint16_t>(
                    std::clamp<long>(std::lround(s[k] + t * (double(e[k]) - double(s[k]))), 0L, 65535L));
            OPtr<Color6> band = ProcessColor(inks);
            SetColorState(ctx, kPSFillColorAI, band.get());
        }
        if (tapered) {
            // The integer division drops a remainder, so the last slice ends at x1 itself. A width
            // of 1000 units in 3 bands gives slices of 333, and without this the final unit would
            // stay unpainted.
            const Fixed w = (bounds.x1 - bounds.x0) / n;
            FixedRect b{bounds.x0 + i * w, bounds.y0, i == n - 1 ? bounds.x1 : bounds.x0 + (i + 1) * w, bounds.y1};
            WriteBandShape(ctx, bandMatrix, b, false);
        } else {
            // Discs painted from the largest to the smallest, each covering the middle of the one
            // before. Radius 100 with four bands gives 100, 75, 50 and 25, with the start colour
            // outside and the end colour inside. In the opposite order the last disc would hide
            // the others.
            const Fixed w = radius / n;
            const Fixed rr = radius - i * w;
            WriteBandShape(ctx, ctx.matrix, FixedRect{centre.x - rr, centre.y - rr, centre.x + rr, centre.y + rr}, true);
        }
    }
    if (!ctx.inTile)
        Line(ctx, "%%IW3_Mark:");
    Line(ctx, "U");
}

void WriteChildren(Element* group, AIExportContext& ctx, int16_t from = 0) {
    // Clip groups pass 1 for from, because their member 0 is the clipping path and has been
    // written already. Members that are null are passed over.
    for (int16_t i = from; i < group->GetCount(); ++i)
        if (Element* child = group->GetElem(i))
            WriteAIElement(child, ctx);
}

void WriteFigure(Element* e, AIExportContext& ctx, Element* clipGroup);

// What a lens fill shows: the artwork beneath the element seen through the
// lens (a group, already placed by the lens matrix) and the paper through
// the lens as the fill the element paints itself with.
struct LensArtwork {
    OPtr<Element> expanded;      // the element's copy that holds both
    // This and contents point into the expanded copy, so the struct has to live until both have
    // been written.
    Object* fill = nullptr;      // the substitute fill, or null
    Element* contents = nullptr;  // the artwork, or null
};

LensArtwork ResolveLens(Element* e, Object* fill, const AIExportContext& ctx) {
    LensArtwork out;
    auto* lens = ObjectCast<LensFill>(fill);
    // Inside another lens, a tile, a stroke copy or guide mode a lens is not resolved. The result
    // is empty, and the callers then treat the element as having no fill.
    if (!lens || ctx.inLens || ctx.inTile || ctx.strokeCopy || ctx.guideMode)
        return out;
    out.expanded = OPtr<Element>(lens->Expand(e, nullptr, 0, false));
    if (!out.expanded)
        return out;
    Object* substitute = out.expanded->GetAttr(PropKey(Key::kFill));
    // A substitute that is a lens again is refused; the element then has no fill of its own, but
    // its contents are still written.
    if (substitute && substitute->IsKindOf(classid::kProcedure) && !substitute->IsKindOf(classid::kLensFill))
        out.fill = substitute;
    auto* contents = ObjectCast<Element>(out.expanded->GetAttr(PropKey(Key::kContents)));
    if (contents && contents->GetCount() > 0)
        out.contents = contents;
    return out;
}

// The lens artwork inside the element's clip: "u", its elements with the
// lens active and the symbol matrix reset, "U".
void WriteLensContents(Element* contents, AIExportContext& ctx) {
    // With inLens set, a lens fill inside the artwork is not expanded again, which also bounds the
    // recursion.
    Restore<bool> lensOn(ctx.inLens, true);
    Restore<FixedMatrix> symbolMatrix(ctx.symbolMatrix, kIdentityMatrix);
    Line(ctx, "u");
    for (int16_t i = 0; i < contents->GetCount(); ++i)
        if (Element* child = contents->GetElem(i))
            WriteAIElement(child, ctx);
    Line(ctx, "U");
}

void WriteStrokeCopy(Element* e, AIExportContext& ctx) {
    // The flag makes WriteFigure drop the fill and the clipped contents, and keeps both writers
    // from asking for another stroke copy. Without it the copy would start a copy of itself
    // without end. A compound has its subpaths written one by one.
    Restore<bool> copy(ctx.strokeCopy, true);
    if (e->IsKindOf(classid::kFigure))
        WriteFigure(e, ctx, nullptr);
    else
        WriteChildren(e, ctx);
}

// The arrowheads of an open figure's stroke, start first (one interned
// arrowhead may serve both ends).
std::vector<std::pair<ArrowPath*, bool>> ArrowheadsOf(Element* e, Object* stroke) {
    std::vector<std::pair<ArrowPath*, bool>> arrows;
    auto* proc = ObjectCast<Procedure>(stroke);
    // Ends exist just on open paths; closed ones, text, lists and compounds give an empty result.
    if (!proc || e->IsClosed() || e->IsKindOf(classid::kTextColumn) || e->IsKindOf(classid::kTextInPath) ||
        e->IsKindOf(classid::kElemList) || e->IsKindOf(classid::kCompositePath) || !e->IsKindOf(classid::kPath))
        return arrows;
    LineParams params;
    proc->GetLineParams(&params, true);
    if (!params.isStroke)
        return arrows;
    if (auto* start = ObjectCast<ArrowPath>(params.startArrow))
        arrows.emplace_back(start, true);
    if (auto* end = ObjectCast<ArrowPath>(params.endArrow))
        arrows.emplace_back(end, false);
    return arrows;
}

// One arrowhead as a path of its own: mapped by its placement at the end
// of the figure (then the figure's own transform and the context's
// matrix), filled with the stroke's colour when it is a filled arrowhead
// and outlined with a copy of the stroke when it is an outlined one.
void WriteArrowhead(Element* figure, Procedure* stroke, ArrowPath* arrow, bool atStart, bool first,
                    AIExportContext& ctx) {
    FixedMatrix placement = kIdentityMatrix;
    // The placement is worked out from the figure's path as it is before its own transform, which
    // is why that transform is concatenated afterwards.
    arrow->PlaceAtEnd(figure, atStart, &placement, first);
    FixedMatrix own = kIdentityMatrix;
    figure->AccessTransform(&own, true);
    MtxConcat(placement, own);  // the placement, then the figure's transform
    FixedMatrix mapped = ctx.matrix;
    MtxConcat(own, mapped);
    Restore<FixedMatrix> matrix(ctx.matrix, mapped);
    const uint16_t flags = arrow->GetArrowFlags();
    // These two own the derived fill and stroke until WritePaint returns; the record merely
    // borrows them. An arrowhead with neither flag set writes nothing.
    OPtr<Procedure> fill((flags & kArrowFill) ? StrokeToFill(stroke) : nullptr);
    OPtr<Procedure> outline((flags & kArrowStroke) ? ArrowStroke(arrow, stroke) : nullptr);
    PaintRecord r;
    r.element = arrow;
    r.fill = fill.get();
    r.stroke = outline.get();
    // ctx.matrix now contains the placement, so the stroke's width is taken as it is and not
    // scaled by that matrix.
    r.arrow = true;
    if (r.fill || r.stroke)
        WritePaint(r, ctx);
}

// Writes a figure, alone or as the clipping path of clipGroup. A gradient or clipped contents
// needs the path as a clip between "q" and "Q", while a plain figure is painted directly. In codes
// 0 and 2 a stroke combined with such a clip is left out at first and written over the result at
// the end.
void WriteFigure(Element* e, AIExportContext& ctx, Element* clipGroup) {
    Object* fill = e->GetAttr(PropKey(Key::kFill));
    Object* stroke = e->GetAttr(PropKey(Key::kStroke));
    // Attributes of another class cannot be painted and count as absent.
    if (fill && !fill->IsKindOf(classid::kProcedure))
        fill = nullptr;
    if (stroke && !stroke->IsKindOf(classid::kProcedure))
        stroke = nullptr;
    // Member 0 is the clipping path itself, so a group of one member has nothing to clip.
    bool hasClip = clipGroup && clipGroup->GetCount() > 1;
    if (ctx.strokeCopy || ctx.guideMode) {
        fill = nullptr;
        hasClip = false;
    }
    LensArtwork lens;
    if (fill && fill->IsKindOf(classid::kLensFill)) {
        lens = ResolveLens(e, fill, ctx);
        fill = lens.fill;
        if (lens.contents)
            hasClip = true;
    }
    // In code 5 a gradient fill is dropped altogether, and the figure keeps its stroke alone.
    const bool gradient = IsGradient(fill) && ctx.code != 5;
    if (IsGradient(fill) && ctx.code == 5)
        fill = nullptr;
    // Contents written after the path would cover the inner half of its stroke. The stroke is
    // therefore taken out of this pass, and an outer group is opened to hold the result and the
    // stroke copy together. For code 2 a stroked gradient runs "u", "q", path, "W", bands, "Q",
    // stroke copy, "U".
    const bool skip = stroke && (hasClip || gradient) && !ctx.inLens && (ctx.code == 0 || ctx.code == 2);
    if (skip) {
        if (ctx.code == 0)
            Line(ctx, "%IW7_BeginSkip");
        Line(ctx, "u");
        if (ctx.code == 0)
            Line(ctx, "%IW7_EndSkip");
    }
    const bool rectOrOval =
        e->IsKindOf(classid::kOval) || (e->IsKindOf(classid::kFigure) && static_cast<Figure*>(e)->IsRectangle());
    bool centreGroup = false, arrowGroup = false, q = false;
    // A figure that clips nothing may get a group of its own, either for the centre point or for
    // its arrowheads, but not both, since arrowheads belong to open paths.
    if ((!hasClip && !gradient) || ctx.inTile || ctx.inLens) {
        if (rectOrOval && ctx.bandsAllowed && !ctx.inTile && !ctx.guideMode && !ctx.textMode) {
            Line(ctx, "u");
            centreGroup = true;
        } else if (!ctx.inTile && !ctx.guideMode && !ctx.textMode && stroke) {
            // The arrowheads go first, in a group with the path.
            const auto arrows = ArrowheadsOf(e, stroke);
            if (!arrows.empty()) {
                Line(ctx, "u");
                arrowGroup = true;
                bool first = true;
                for (const auto& [arrow, atStart] : arrows) {
                    WriteArrowhead(e, static_cast<Procedure*>(stroke), arrow, atStart, first, ctx);
                    // Just the first arrowhead is placed with first set, even when one ArrowPath
                    // object serves both ends.
                    first = false;
                }
            }
        }
    } else if (ctx.code != 5) {
        // Saves the graphics state so that the clip ends at the matching "Q" below. Code 5 skips
        // both, as WritePathPoints sets no clip there.
        Line(ctx, "q");
        q = true;
    }
    PaintRecord r;
    r.element = e;
    r.fill = fill;
    r.stroke = skip ? nullptr : stroke;
    // In a pattern tile a gradient gets no bands; WritePaint then fills the path with the single
    // colour that ColorOf finds.
    r.bands = gradient && !ctx.inTile;
    r.clips = hasClip;
    FixedPoint centre{};
    if (r.fill || r.stroke) {
        centre = WritePaint(r, ctx);
    } else {
        if (ctx.inTile) {
            // A path without paint still needs a state string before its path string, as
            // WritePaint writes them in pairs. The black set here stays invisible, because such a
            // path ends with "n" or "N".
            Line(ctx, "( 0 O 0 R 0 0 0 1 k 0 0 0 1 K ) @");
            Line(ctx, "(");
        }
        centre = WritePathPoints(r, ctx, false, false);
        if (ctx.inTile) {
            Line(ctx, ") &");
            ++ctx.tileStrings;
        }
    }
    if (centreGroup) {
        // The centre is a path of one point with an open operator, "B" for a figure with fill and
        // stroke, so that it carries the same painting as the figure it is grouped with.
        Line(ctx, Pair(centre.x, centre.y) + "m");
        Line(ctx, std::string(1, PathPointWriter::PaintOp(char('0' + (stroke ? 2 : 0) + (fill ? 4 : 0)), false)));
        Line(ctx, "U");
    }
    if (arrowGroup)
        Line(ctx, "U");
    if (lens.contents) {
        WriteLensContents(lens.contents, ctx);
    } else if (hasClip) {
        Line(ctx, "u");
        WriteChildren(clipGroup, ctx, 1);
        Line(ctx, "U");
    }
    if (q)
        Line(ctx, "Q");
    // In guide mode the path has been written without a painting operator, and this line takes its
    // place.
    if (ctx.guideMode)
        Line(ctx, "(N) *");
    if (skip) {
        if (ctx.code == 0)
            Line(ctx, "%IW7_BeginSkip");
        // Comes after "Q", when the clip is gone, so the full width of the stroke shows above the
        // contents.
        WriteStrokeCopy(e, ctx);
        Line(ctx, "U");
        if (ctx.code == 0)
            Line(ctx, "%IW7_EndSkip");
    }
}

// The compound counterpart of WriteFigure. The subpaths are written as members between "*u" and
// "*U", and the bands or the contents follow once, after all subpaths have been added to the clip.
void WriteCompound(Element* e, AIExportContext& ctx, Element* clipGroup) {
    bool hasClip = clipGroup && clipGroup->GetCount() > 1;
    Object* fill = e->GetAttr(PropKey(Key::kFill));
    Object* stroke = e->GetAttr(PropKey(Key::kStroke));
    LensArtwork lens;
    if (fill && fill->IsKindOf(classid::kLensFill)) {
        lens = ResolveLens(e, fill, ctx);
        fill = lens.fill;
        if (lens.contents)
            hasClip = true;
    }
    const bool gradient = IsGradient(fill) && ctx.code != 5;
    const bool skip = stroke && (hasClip || gradient) && (ctx.code == 0 || ctx.code == 2) && !ctx.strokeCopy;
    bool q = false;
    if (hasClip || gradient) {
        if (skip) {
            if (ctx.code == 0)
                Line(ctx, "%IW7_BeginSkip");
            Line(ctx, "u");
            if (ctx.code == 0)
                Line(ctx, "%IW7_EndSkip");
        }
        if (!ctx.inTile) {
            Line(ctx, "q");
            q = true;
        }
    }
    Line(ctx, "*u");
    {
        // Makes each member emit the clip operator in WritePathPoints. The scope ends before the
        // artwork is written; otherwise the paths of that artwork would become clips too.
        Restore<bool> clip(ctx.compoundClip, ctx.compoundClip || hasClip || gradient);
        // Subpaths of a compound whose lens is resolved here only clip.
        Restore<bool> lensOn(ctx.inLens, ctx.inLens || lens.contents != nullptr);
        WriteChildren(e, ctx);
    }
    Line(ctx, "*U");
    if (gradient && !ctx.inTile) {
        PaintRecord r;
        // The bands are measured on the whole compound, so the gradient runs across all its
        // subpaths instead of starting anew in each.
        r.element = e;
        r.fill = fill;
        r.bands = true;
        WriteBands(r, ctx);
    }
    if (lens.contents) {
        WriteLensContents(lens.contents, ctx);
    } else if (hasClip) {
        Line(ctx, "u");
        WriteChildren(clipGroup, ctx, 1);
        Line(ctx, "U");
    }
    if (q)
        Line(ctx, "Q");
    if (skip) {
        if (ctx.code == 0)
            Line(ctx, "%IW7_BeginSkip");
        WriteStrokeCopy(e, ctx);
        Line(ctx, "U");
        if (ctx.code == 0)
            Line(ctx, "%IW7_EndSkip");
    }
}

void WriteGroup(Element* e, AIExportContext& ctx) {
    // The members see the group's transform through ctx.matrix, and the guard takes it off again
    // when the group ends, also on an error.
    Restore<FixedMatrix> matrix(ctx.matrix);
    if (!e->IsKindOf(classid::kCompositePath) && !e->IsKindOf(classid::kNewBlend)) {
        FixedMatrix own = kIdentityMatrix;
        if (e->AccessTransform(&own, true)) {
            FixedMatrix m = ctx.matrix;
            MtxConcat(own, m);
            ctx.matrix = m;
        }
    }
    // Within a tile or a guide the members are written without group lines, since a bare "u" would
    // fall between the strings of the tile.
    const bool grouped = !ctx.inTile && !ctx.guideMode;
    if (grouped)
        Line(ctx, "u");
    WriteChildren(e, ctx);
    if (grouped)
        Line(ctx, "U");
}

// The linked file's full path (a reader finds the file again from any
// folder), or its name alone when the path is too long; empty without a
// link.
std::string LinkedFilePath(Import* placed) {
    std::string path;
    MFile* file = placed->GetLinkedFile();
    if (!file)
        return path;
    try {
        file->GetPath(path);
    } catch (const ExceptionRec&) {
        file->GetName(path);
    }
    return path;
}

void WritePlacedEPS(Element* e, AIExportContext& ctx) {
    auto* placed = static_cast<Import*>(e);
    FixedMatrix m = kIdentityMatrix, inverse;
    placed->GetMatrices(&m, &inverse);
    FixedMatrix c = ctx.matrix;
    MtxConcat(m, c);
    const FixedRect& b = placed->GetBounds();
    const std::string escaped = EscapeAIString(LinkedFilePath(placed));
    // The first numbers end with a blank, so none stands before the parenthesis: "[1 0 0 1 0 0] 0
    // 0 200 100 (art.eps)`". The final "~" closes what this line opens, and the same escaped path
    // is repeated in between for the include comment.
    WriteAITemplateLine(ctx.stream, "^0 ^1(^5)`", [&](char k) -> std::string {
        if (k == '0')
            return FormatAIMatrix(c);
        if (k == '1')
            return FormatAINumber(b.x0) + FormatAINumber(b.y0) + FormatAINumber(b.x1) + FormatAINumber(b.y1);
        if (k == '5')
            return escaped;
        return {};
    });
    WriteAILine(ctx.stream, "%%IncludeFile:" + escaped);
    WriteAILine(ctx.stream, "~");
}

void WritePlacedImage(Element* e, AIExportContext& ctx) {
    // The clipboard form is written with code 2, so the code alone cannot tell it apart and the
    // flag is asked as well. In the remaining flavours a placed image leaves nothing in the file.
    if (!(ctx.code == 0 || ctx.clipboard))
        return;
    auto* image = static_cast<ImageImport*>(e);
    FixedMatrix m = kIdentityMatrix, inverse;
    image->GetMatrices(&m, &inverse);
    FixedMatrix c = ctx.matrix;
    MtxConcat(m, c);
    const ImageImport::Crop& crop = image->GetCrop();
    const FixedRect& b = image->GetBounds();
    // An image never sized from its content (a link not yet read) spans one
    // pixel per unit of its rectangle.
    const int32_t w = crop.width > 0 ? crop.width : std::max(1, static_cast<int32_t>(std::lround(FixedToDouble(b.x1 - b.x0))));
    const int32_t h = crop.height > 0 ? crop.height : std::max(1, static_cast<int32_t>(std::lround(FixedToDouble(b.y1 - b.y0))));
    // The placement's scale goes into the image matrix: pixels to points.
    // The raster lies below the matrix's origin (rows run down from its top
    // edge), so the origin is the rectangle's top.
    FixedMatrix pixels;
    // Points per pixel: a rectangle 200 points wide with 400 pixels gives 0.5. Width and height
    // are at least 1 here, so an empty rectangle does not lead to a division by zero.
    const double sx = FixedToDouble(b.x1 - b.x0) / w, sy = FixedToDouble(b.y1 - b.y0) / h;
    // h * sy is the height of the rectangle, so the vertical shift comes out as its top edge, y1.
    MtxSetFloatValues(pixels, sx, 0, 0, sy, FixedToDouble(b.x0), FixedToDouble(b.y0) + h * sy);
    MtxConcat(pixels, c);
    const std::string name = LinkedFilePath(image);
    auto values = [&](char k) -> std::string {
        switch (k) {
        case '5': return EscapeAIString(name);
        case '6': return FormatAIMatrix(c);
        case '7': return std::to_string(w) + " " + std::to_string(h) + " 0";
        case '8':
            return "0 0 " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(w) + " " +
                   std::to_string(h) + " " + std::to_string(crop.cropWidth) + " " + std::to_string(crop.cropHeight) +
                   " 0 0 0 0";
        default: return {};
        }
    };
    // The lines go out in this order through one provider; those without "^" pass unchanged. Just
    // the link's path and the geometry are written, no pixels.
    for (const char* l : {"%AI5_File:", "%AI5_BeginRaster", "(^5) 0 XG", "^6 ^7 Xh", "^6 ^8", "XF", "XH",
                          "%AI5_EndRaster", "N", "/Adobe_TIFF_RenderIntent (Image Gamut Mapping) XT",
                          "/Adobe_TIFF_ProfileName (Generic Monitor) XT", "/Adobe_TIFF_UseEmbeddedProf (false) XT",
                          "/Adobe_TIFF_ColorManageInfo (true) XT"})
        WriteAITemplateLine(ctx.stream, l, values);
}

// Writes the symbol's own artwork in place of the instance. An instance without a symbol, or a
// symbol without contents, writes nothing.
void WriteSymbolInstance(Element* e, AIExportContext& ctx) {
    auto* instance = static_cast<SymbolInstance*>(e);
    SymbolClass* symbol = instance->GetSymbol();
    Element* art = symbol ? symbol->GetContents() : nullptr;
    if (!art)
        return;
    Restore<FixedMatrix> matrix(ctx.matrix);
    Restore<FixedMatrix> symbolMatrix(ctx.symbolMatrix);
    FixedMatrix own = kIdentityMatrix;
    instance->AccessTransform(&own, true);
    // symbolMatrix collects the transforms of nested instances alone, the inner one applied first,
    // while ctx.matrix takes the same transform on top of the page and group matrices. Both guards
    // put the old values back for the next element.
    FixedMatrix s = ctx.symbolMatrix;
    MtxConcat(own, s);
    ctx.symbolMatrix = s;
    FixedMatrix m = ctx.matrix;
    MtxConcat(own, m);
    ctx.matrix = m;
    WriteAIElement(art, ctx);
}

bool CountsAsLocked(Element* e, const AIExportContext& ctx) {
    // Codes 0 and 1 look at the element's own flag, codes 2 to 4 at IsLocked, and code 5 has no
    // lock lines at all.
    if (ctx.code == 0 || ctx.code == 1)
        return (e->GetFlags() & kElemLocked) != 0;
    if (ctx.code >= 2 && ctx.code <= 4)
        return e->IsLocked();
    return false;
}

// Writes the lock lines around one element.
struct LockScope {
    AIExportContext& ctx;
    bool counted = false;
    // Locks nest, but just the outermost one writes "1 A" and, in Close, "0 A"; a locked member of
    // a locked group merely changes the depth.
    LockScope(AIExportContext& c, Element* e) : ctx(c) {
        if (ctx.inTile || !CountsAsLocked(e, ctx))
            return;
        if (ctx.lockDepth == 0)
            Line(ctx, "1 A");
        ++ctx.lockDepth;
        counted = true;
    }
    void Close() {
        if (!counted)
            return;
        counted = false;
        if (--ctx.lockDepth == 0)
            Line(ctx, "0 A");
    }
    // Reached with counted still set when an error leaves the element early. The depth is put
    // right, but no line is written, because output from a destructor could raise a second error
    // while the first is under way.
    ~LockScope() {
        if (counted)
            --ctx.lockDepth;
    }
};

}  // namespace aielements_detail

// Counts the grey levels of one halftone cell and takes the share that the largest ink difference
// covers. At 800 dots and the default screen the cell is 13.33 dots, both sides round up to 10,
// and that gives 201 levels. A full ink difference then yields 203 bands, equal colours the
// minimum of 2.
int32_t AIGradientSteps(const uint16_t start[4], const uint16_t end[4], Fixed angle, Fixed frequency,
                        int32_t resolution) {
    double a = 45, f = 60;
    if (frequency > 0) {
        a = FixedToDouble(angle);
        f = FixedToDouble(frequency);
    }
    const double r = resolution / f;
    const double pi = 3.14159265358979323846;
    // The small amount taken off before rounding up hides floating-point noise: the cosine of 90
    // degrees comes out as about 6e-17 and would otherwise count as a whole dot.
    const double cr = std::ceil(std::fabs(std::cos(a * pi / 180) * r) - 1e-9);
    const double sr = std::ceil(std::fabs(std::sin(a * pi / 180) * r) - 1e-9);
    const auto levels = static_cast<int64_t>(cr * cr + sr * sr + 1);
    int64_t c = 0;
    for (int i = 0; i < 4; ++i)
        c = std::max<int64_t>(c, std::abs(int64_t(start[i]) - int64_t(end[i])));
    // 64-bit arithmetic, as a fine screen at a high resolution makes the product too large for 32
    // bits.
    const int64_t n = (levels * c + 32768) / 65536 + 2;
    return static_cast<int32_t>(std::min<int64_t>(n, 256));
}

// The dispatcher that the group, symbol, lens and pattern writers call back for their members. The
// tests run from special to general, so a new kind that is also a figure or holds members has to
// be tested before those branches. Null and hidden elements write nothing.
void WriteAIElement(Element* e, AIExportContext& ctx) {
    using namespace aielements_detail;
    if (!e || e->IsHidden())
        return;
    // A brush stroke becomes plain artwork: the element without its stroke
    // and the artwork the brush paints along it, as one group.
    if (Object* stroke = e->GetAttr(PropKey(Key::kStroke)); stroke && stroke->IsKindOf(classid::kBrushStroke)) {
        if (const auto artwork = GetBrushHooks().getBrushArtwork) {
            // The hook hands out one reference; the artwork is the
            // element's cache, so the group takes a copy of it.
            OPtr<Element> painted(artwork(stroke, e));
            if (painted)
                painted->Release();
            if (painted) {
                OPtr<Element> plain(static_cast<Element*>(e->Clone()));
                // Without this the call below would find the brush stroke again and never end.
                plain->RemoveAttr(PropKey(Key::kStroke));
                OPtr<Element> copy(static_cast<Element*>(painted->Clone()));
                OPtr<Group> both(NewGroup());
                // The plain element goes in first, so the brush artwork lies above its fill.
                both->InsertElem(plain.get(), kAppendIndex);
                both->InsertElem(copy.get(), kAppendIndex);
                WriteAIElement(both.get(), ctx);
                return;
            }
        }
    }
    LockScope lock(ctx, e);
    if (!ctx.inTile && ctx.code != 2) {
        // The rule is written for each element, also for those that have none, so an even-odd
        // setting does not reach the next element.
        const bool rule = (e->IsKindOf(classid::kFigure) || e->IsKindOf(classid::kCompositePath) ||
                           e->IsKindOf(classid::kTextBlock)) &&
                          e->IsEvenOdd();
        Line(ctx, rule ? "1 XR" : "0 XR");
    }
    if (e->IsKindOf(classid::kCompositePath) && ctx.code <= 3) {
        WriteCompound(e, ctx, nullptr);
    } else if (e->IsKindOf(classid::kClipGroup) && e->GetCount() > 0) {
        // Member 0 clips the others. A figure or a compound path can serve as a clip here.
        Element* clip = e->GetElem(0);
        if (clip && clip->IsKindOf(classid::kFigure) && !IsTextKind(clip))
            WriteFigure(clip, ctx, e);
        else if (clip && clip->IsKindOf(classid::kCompositePath))
            WriteCompound(clip, ctx, e);
        else {
            // Anything else, such as text, is written as ordinary artwork, followed by the
            // remaining members as a group without a clip.
            WriteAIElement(clip, ctx);
            Line(ctx, "u");
            WriteChildren(e, ctx, 1);
            Line(ctx, "U");
        }
    } else if (e->IsKindOf(classid::kNewBlend)) {
        // The keys with every step between them, as one group.
        OPtr<Group> steps = static_cast<NewBlend*>(e)->ExpandToGroup();
        if (steps)
            WriteAIElement(steps.get(), ctx);
    } else if (e->IsKindOf(classid::kEnvelope)) {
        // What the envelope shows: its distorted result, not its outline.
        if (Element* result = static_cast<Envelope*>(e)->GetResult())
            WriteAIElement(result, ctx);
    } else if (IsTextKind(e)) {
        WriteAIText(e, ctx);
    } else if (e->IsKindOf(classid::kImageImport)) {
        WritePlacedImage(e, ctx);
    } else if (e->IsKindOf(classid::kEPSImport)) {
        WritePlacedEPS(e, ctx);
    } else if (e->IsKindOf(classid::kSymbolInstance)) {
        WriteSymbolInstance(e, ctx);
    } else if (e->IsKindOf(classid::kFigure)) {
        WriteFigure(e, ctx, nullptr);
    } else if (e->IsKindOf(classid::kLayer)) {
        WriteChildren(e, ctx);
    } else if (e->GetCount() > 0) {
        // Groups, link groups, blends (their steps) and envelopes (their
        // result) hold what they show as members.
        WriteGroup(e, ctx);
    }
    // Writes the closing lock line on the normal path; the destructor deliberately does not.
    lock.Close();
}

void WriteAIColorComments(AIExportContext& ctx) {
    using namespace aielements_detail;
    MList* colors = ctx.block ? ctx.block->GetColorList() : nullptr;
    if (!colors)
        return;
    // One comment keyword: the text for its first colour and for the following ones, which colours
    // belong to it (spot inks, those with an RGB or a CMYK model), and whether the flavour wants
    // it.
    struct Kind {
        const char* first;
        const char* more;
        bool spot, rgb, cmykModel, wanted;
    };
    const bool c0 = ctx.code == 0;
    // Code 0 sorts colours by their model, so one that has both flags is listed under both
    // keywords. The other flavours list the inks of each colour without asking for the model.
    const Kind kinds[] = {
        {"%%DocumentCustomColors: (^1)", "%%+ (^1)", true, false, false, true},
        {"%%CMYKCustomColor: ^0 (^1)", "%%+ ^0 (^1)", true, false, false, !c0},
        {"%%RGBCustomColor: ^0 (^1)", "%%+ ^0 (^1)", true, true, false, c0},
        {"%%CMYKCustomColor: ^0 (^1)", "%%+ ^0 (^1)", true, false, true, c0},
        {"%%CMYKProcessColor: ^0 (^1)", "%%+ ^0 (^1)", false, false, false, !c0},
        {"%%RGBProcessColor: ^0 (^1)", "%%+ ^0 (^1)", false, true, false, c0},
        {"%%CMYKProcessColor: ^0 (^1)", "%%+ ^0 (^1)", false, false, true, c0},
    };
    for (const Kind& kind : kinds) {
        if (!kind.wanted)
            continue;
        // Starts anew for each keyword: the first match writes the keyword, later ones "%%+", and
        // without a match the comment is left out entirely.
        bool firstWritten = false;
        for (int32_t i = 0; i < colors->Count(); ++i) {
            auto* color = ObjectCast<Color6>(colors->At(i));
            if (!color || color->IsTint() || color->IsRegistration())
                continue;
            if (!(color->IsNormalInk() || color->IsFromEPS()))
                continue;
            SpotRecord spot;
            // A spot colour of another kind than kSpotInk is listed among the process colours.
            const bool isSpot = color->IsSpot(&spot) && spot.kind == kSpotInk;
            if (isSpot != kind.spot)
                continue;
            const uint16_t model = color->GetModelFlags();
            if (kind.rgb && !(model & kColorModelRGB))
                continue;
            if (kind.cmykModel && !(model & kColorModelCMYK))
                continue;
            std::string components;
            if (kind.rgb) {
                uint16_t rgb[3];
                color->GetRGB(rgb);
                components = FormatRgbPlain(rgb);
            } else {
                uint16_t cmyk[4];
                color->GetCMYK(cmyk);
                components = FormatCmyk(cmyk, false);
            }
            std::string name = AINameText(color->GetName());
            if (name.empty())
                name = color->GetNameText();
            WriteAITemplateLine(ctx.stream, firstWritten ? kind.more : kind.first, [&](char k) -> std::string {
                if (k == '0')
                    return components;
                if (k == '1')
                    return EscapeAIString(name);
                return {};
            });
            firstWritten = true;
        }
    }
}

namespace aielements_detail {

// Walks the element and all its members, depth first. Each tile procedure is entered once, in the
// order of first use, so elements that share a fill share one definition.
void FindPatterns(Element* e, AIExportContext& ctx, std::vector<TileFill*>& found) {
    if (!e)
        return;
    Object* fill = e->GetAttr(PropKey(Key::kFill));
    if (auto* tile = ObjectCast<TileFill>(fill))
        if (std::find(found.begin(), found.end(), tile) == found.end())
            found.push_back(tile);
    for (int16_t i = 0; i < e->GetCount(); ++i)
        FindPatterns(e->GetElem(i), ctx, found);
}

}  // namespace aielements_detail

// Has to run before the artwork, because WritePaint looks up the names stored here. Layers that
// are not written as artwork are passed over, so no definition is made for a tile used just there.
void WriteAIPatternDefinitions(AIExportContext& ctx) {
    using namespace aielements_detail;
    if (ctx.code == 5 || !ctx.block)
        return;
    std::vector<TileFill*> found;
    MList* layers = ctx.block->GetLayerList();
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || layer->IsPagesLayer() || layer->IsGuidesLayer() || !layer->IsVisible() || !layer->IsForeground())
            continue;
        for (int16_t k = 0; k < layer->GetCount(); ++k)
            FindPatterns(layer->GetElem(k), ctx, found);
    }
    const std::string prefix = ctx.oldFormat ? "%%" : "%AI3_";
    for (TileFill* tile : found) {
        Element* art = tile->GetTile();
        if (!art)
            continue;
        char hex[16];
        // The counter is written in hexadecimal and belongs to the context, so names do not repeat
        // within one export: the first is "Tile_1", the twenty-sixth "Tile_1a".
        std::snprintf(hex, sizeof hex, "%x", ++ctx.patternCounter);
        const std::string name = std::string("Tile_") + hex;
        ctx.patterns[tile] = name;
        FixedRect b{};
        art->GetBBox(1, &b);
        WriteAILine(ctx.stream, prefix + "BeginPattern: (" + name + ")");
        // The tile's bounds are given relative to the origin. The bracket opened here is closed by
        // "] E" below, or in between by the "] [" that WritePaint writes in a long tile.
        WriteAILine(ctx.stream, "(" + name + ") " + FormatAINumber(b.x0 - ctx.origin.x) +
                                    FormatAINumber(b.y0 - ctx.origin.y) + FormatAINumber(b.x1 - ctx.origin.x) +
                                    FormatAINumber(b.y1 - ctx.origin.y) + "[");
        WriteAILine(ctx.stream, prefix + "Tile");
        {
            Restore<bool> tileMode(ctx.inTile, true);
            // Each tile starts its own count, since its first array has just been opened.
            Restore<int32_t> strings(ctx.tileStrings, 0);
            // Caching is off for the length of the tile, where each path has a state string of its
            // own. It must be on again for the artwork that follows, hence the catch block that
            // restores it and passes the error on.
            ctx.emitter->SetCaching(false);
            try {
                WriteAIElement(art, ctx);
            } catch (...) {
                ctx.emitter->SetCaching(true);
                throw;
            }
            ctx.emitter->SetCaching(true);
        }
        // Text attributes written inside the tile do not hold outside it, so the next text has to
        // write all of its own again.
        ctx.text.Reset();
        WriteAILine(ctx.stream, "] E");
        WriteAILine(ctx.stream, prefix + "EndPattern");
    }
}

}  // namespace iw

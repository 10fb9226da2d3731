/*
 * Turns one character's glyph outline into path elements, and registers that maker as the fonts'
 * CharToPaths hook during static initialisation. A call goes from the font reference to its face,
 * reads the outline, passes its points through the face's matrix and replays the contours into a
 * path handle, whose elements are returned. Nothing is kept between calls.
 */
#include "text/GlyphPaths.h"

#include "Core/Db/PathOps.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Db/Element.h"
#include "Core/Render/CIwFont.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "platform/font.h"

namespace iw {

namespace glyphpaths_detail {

[[maybe_unused]] const bool kInstalled = [] {
    SetCharToPathsHook(GlyphOutlinePaths);
    return true;
}();

}  // namespace glyphpaths_detail

Object* GlyphOutlinePaths(KVXFont* font, uint16_t code) {
    if (!font)
        return nullptr;
    CIwFont* face = nullptr;
    font->GetFont(&face);
    if (!face)
        return nullptr;
    OPtr<CIwFont> hold(face);
    // The holder has its own reference by now, so the one GetFont gave out can go; releasing first
    // could free a face still needed below.
    ReleaseObj(face);
    constexpr int32_t kEm = 256;
    plat::Font handle;
    face->GetFontHandle(kEm, &handle);
    plat::GlyphOutline outline;
    // Just the low byte selects the glyph: code 0x141 asks for 0x41.
    if (handle.empty() || !handle.glyphOutline(code & 0xFF, &outline) || outline.contours.empty())
        return nullptr;
    FixedMatrix m{};
    face->GetMatrix(&m);
    double v[6];
    MatrixGetDoubleValues(m, v);
    // Brings em units to 1 and applies the matrix's linear part; v[4] and v[5] stay out, so a
    // translation has no effect. With v[0] = 12 and v[2] = 0, x = 128 becomes 6.
    const auto at = [&](const plat::GlyphOutline::Point& p) {
        const double x = p.x / kEm, y = p.y / kEm;
        return std::pair<double, double>{v[0] * x + v[2] * y, v[1] * x + v[3] * y};
    };
    PHandle* ph = PHandleNew();
    if (!ph)
        return nullptr;
    for (const auto& contour : outline.contours) {
        auto current = at(contour.start);
        PHandleMoveTo(ph, DoubleToFixed(current.first), DoubleToFixed(current.second));
        for (const auto& piece : contour.pieces) {
            if (piece.kind == plat::GlyphOutline::Kind::Line) {
                current = at(piece.points[0]);
                PHandleLineTo(ph, DoubleToFixed(current.first), DoubleToFixed(current.second));
                continue;
            }
            double c1[2], c2[2];
            std::pair<double, double> end;
            if (piece.kind == plat::GlyphOutline::Kind::Conic) {
                const auto q = at(piece.points[0]);
                end = at(piece.points[1]);
                const double p0[2] = {current.first, current.second}, qq[2] = {q.first, q.second},
                             p3[2] = {end.first, end.second};
                // The conversion needs the curve's start as well as its one control point, hence
                // the running transformed end in current.
                QuadraticToCubic(p0, qq, p3, c1, c2);
            } else {
                const auto a = at(piece.points[0]), b = at(piece.points[1]);
                end = at(piece.points[2]);
                c1[0] = a.first, c1[1] = a.second, c2[0] = b.first, c2[1] = b.second;
            }
            PHandleCurveTo(ph, DoubleToFixed(c1[0]), DoubleToFixed(c1[1]), DoubleToFixed(c2[0]), DoubleToFixed(c2[1]),
                           DoubleToFixed(end.first), DoubleToFixed(end.second));
            current = end;
        }
        PHandleClosePath(ph);
    }
    OPtr<Element> paths = AdoptPHandleElems(ph, nullptr, false);
    return RetainObj(paths.get());
}

}  // namespace iw

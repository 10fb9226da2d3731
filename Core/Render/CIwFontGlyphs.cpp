// Glyphs of a face drawn by their index: the vertical forms of East-Asian
// characters, which have no code in the face's character set. The run starts
// at the port's current point; the device shows it when it can turn the
// face's text as the port asks, otherwise the glyphs' outlines are filled.

#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/Render/CIwFont.h"
#include "Core/Render/CIwFontAffine.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/UserInterrupt.h"
#include "platform/constants.h"
#include "platform/font.h"
#include "platform/gfx.h"

namespace iw {

namespace ciwfont_detail {
// The outline preferences' hook (CIwFont.cpp).
FaceDrawSettingsHook& DrawSettingsHook();
}  // namespace ciwfont_detail


using namespace ciwfont_detail;

int32_t CIwFont::ShowGlyphs(int32_t charX, int32_t charY, int16_t count, const uint32_t* glyphs,
                            const Fixed* advances, bool stroke) {
    if (!glyphs || !advances)
        return kFontResultPointer;
    if (count < 1)
        return kFontResultOk;
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    PortFrame* frame = PortCurrentFrame();
    if (!dc || !frame || IsEscapeKeyDown() || (matrix_.flags & kMtxFloat))
        return kFontResultOk;
    const Affine emToUser = ToAffine(matrix_).Linear();
    const Affine userToPath = ToAffine(frame->userMatrix);
    const Affine pathToDevice = PathToDevice(*frame);
    const Affine userLinear = userToPath.Linear();
    const Affine deviceLinear = pathToDevice.Linear();
    const Affine emToDevice = Then(Then(emToUser, userLinear), deviceLinear);
    const FixedPoint startPath = (frame->flags & kPortNoCurrentPoint) ? FixedPoint{0, 0} : frame->currentPoint;
    FixedPoint startUser{0, 0};
    if (!(frame->flags & kPortNoCurrentPoint))
        PortGetCurrentPoint(startUser);
    // Each glyph's origin along the run in ems, the adjustments in user units.
    std::vector<double> alongEm(static_cast<size_t>(count));
    double totalEm = 0;
    for (int16_t i = 0; i < count; ++i) {
        alongEm[static_cast<size_t>(i)] = totalEm;
        totalEm += FixedToDouble(advances[i]);
    }
    const double addX = FixedToDouble(charX), addY = FixedToDouble(charY);
    // A glyph's origin in user space.
    const auto originUser = [&](int16_t i) {
        const double em = alongEm[static_cast<size_t>(i)];
        const auto [dx, dy] = emToUser.Delta(em, 0);
        return std::pair{FixedToDouble(startUser.x) + dx + addX * i, FixedToDouble(startUser.y) + dy + addY * i};
    };

    // The device's glyph output: a turn the device shows as an escapement.
    const double size = std::hypot(emToDevice.c, emToDevice.d);
    const double across = std::hypot(emToDevice.a, emToDevice.b);
    int32_t escapement = 0;
    // Outlines where the face's text would be drawn as outlines too: the
    // preferences for devices that are no display and for metafiles, and a
    // two-colour device asked for a colour that is neither black nor white.
    const FaceDrawSettingsHook settingsHook = ciwfont_detail::DrawSettingsHook();
    const FaceDrawSettings settings = settingsHook ? settingsHook() : FaceDrawSettings{};
    const uint16_t* colour = frame->color;
    const bool blackOrWhite = (colour[0] == 0 && colour[1] == 0 && colour[2] == 0) ||
                              (colour[0] == 0xFFFF && colour[1] == 0xFFFF && colour[2] == 0xFFFF);
    const bool outlinesAsked = (settings.convertTextNonPS && dc->caps(plat::TECHNOLOGY) != plat::DT_RASDISPLAY) ||
                               (dc->caps(plat::NUMCOLORS) == 2 && !blackOrWhite) ||
                               ((canvas->GetKind() & kCanvasKindMetafile) && settings.convertInWmf) ||
                               ((canvas->GetKind() & kCanvasKindEnhancedMetafile) && settings.convertInEmf);
    bool device = !stroke && !outlinesAsked && size >= 1 && std::fabs(across - size) < 0.5 &&
                  !(canvas->GetKind() & kCanvasKindPrinter);
    if (device) {
        FixedMatrix turn{};
        MtxSetValues(turn, ToFixed(emToDevice.a), ToFixed(emToDevice.b), ToFixed(emToDevice.c),
                     ToFixed(emToDevice.d), 0, 0);
        device = GetTextRotation(turn, &escapement);
    }
    plat::Font font;
    if (device) {
        CreateFontHandle(-Round(size), 0, style_, escapement, &font);
        device = !font.empty() && (IsOutlineFont(font) || font.emPixels() == Round(size));
    }
    if (device) {
        // Placed as the face's text output places its characters: the top
        // of the cell, the ascent back from the baseline across the turned
        // line, so that a glyph by index lands on the pixels its character
        // would.
        const plat::TextMetrics tm = font.metrics();
        const double turn = escapement / 10.0 * M_PI / 180.0;
        const double offX = escapement ? -std::sin(turn) * tm.ascent : 0.0;
        const double offY = escapement ? -std::cos(turn) * tm.ascent : double(-tm.ascent);
        const plat::Font old = dc->font();
        dc->setFont(font);
        const uint32_t align = dc->setTextAlign(plat::TA_LEFT | plat::TA_TOP);
        const int mode = dc->setBkMode(static_cast<int>(plat::TRANSPARENT));
        for (int16_t i = 0; i < count; ++i) {
            const auto [ux, uy] = originUser(i);
            const auto [px, py] = userToPath.Map(ux, uy);
            const auto [dx, dy] = pathToDevice.Map(px, py);
            const double x = dx + offX, y = dy + offY;
            dc->glyphOut(plat::Point{Round(x), Round(y)}, 0, nullptr, &glyphs[i], 1);
        }
        dc->setBkMode(mode);
        dc->setTextAlign(align);
        dc->setFont(old);
    } else {
        // Outlines, read at an em of 256 units and scaled by the face.
        constexpr double kGlyphOutlineEm = 256;
        CreateFontHandle(-static_cast<int32_t>(kGlyphOutlineEm), 0, style_, 0, &font);
        for (int16_t i = 0; i < count && !font.empty(); ++i) {
            plat::GlyphOutline outline;
            if (!font.glyphOutlineOfGlyph(glyphs[i], &outline) || outline.contours.empty())
                continue;
            const auto [ox, oy] = originUser(i);
            const auto at = [&, ox = ox, oy = oy](const plat::GlyphOutline::Point& p) {
                const double ex = p.x / kGlyphOutlineEm, ey = p.y / kGlyphOutlineEm;
                const auto [dx, dy] = emToUser.Delta(ex, ey);
                return std::pair{ox + dx, oy + dy};
            };
            PortPaintGlyphOutline(outline, at, stroke);
        }
    }
    // The current point ends after the run.
    const auto [runX, runY] = emToUser.Delta(totalEm, 0);
    const auto [endX, endY] = userLinear.Delta(runX + addX * count, runY + addY * count);
    PortSetCurrentPoint(startPath.x + ToFixed(endX), startPath.y + ToFixed(endY));
    return kFontResultOk;
}

}  // namespace iw

#include "Core/Render/CIwFont.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/AppResources.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "platform/constants.h"
#include "platform/font.h"
#include "platform/gfx.h"

namespace iw {

namespace ciwfont_detail {

struct DefaultFontState : RuntimeState {
    OPtr<CIwFont> font;
};

// An affine map in doubles: (x, y) -> (a x + c y + tx, b x + d y + ty).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

Affine ToAffine(const FixedMatrix& m) {
    double v[6];
    MatrixGetDoubleValues(m, v);
    return Affine{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// first followed by second.
Affine Then(const Affine& first, const Affine& second) {
    return Affine{second.a * first.a + second.c * first.b, second.b * first.a + second.d * first.b,
                  second.a * first.c + second.c * first.d, second.b * first.c + second.d * first.d,
                  second.a * first.tx + second.c * first.ty + second.tx,
                  second.b * first.tx + second.d * first.ty + second.ty};
}

// Path space (where the frame keeps its current point) to device pixels.
Affine PathToDevice(const PortFrame& f) {
    return (f.flags & kPortTransformedPaths) ? ToAffine(f.pathMatrix) : Affine{};
}

int32_t Round(double v) {
    return static_cast<int32_t>(std::lround(std::clamp(v, -1.0e9, 1.0e9)));
}

// The face's typeface: the application's default font (the face carries no
// family of its own yet) at the given character height, in the face's style.
plat::LogFont FaceLogFont(int16_t style, int32_t height, int32_t width) {
    plat::LogFont lf;
    lf.height = -height;
    lf.width = width;
    lf.weight = (style == 1 || style == 3) ? 700 : 400;
    lf.italic = (style == 2 || style == 3) ? 1 : 0;
    if (MName* name = GetDefaultFont())
        lf.faceName = std::string(static_cast<MString*>(name)->GetText().substr(0, plat::kMaxFaceNameBytes));
    return lf;
}

// Em units per character of a run: the face's width of each character plus
// the adjustments (given in user units, brought to em units by the face
// matrix's a).
std::vector<double> EmAdvances(int16_t style, double faceA, int16_t count, const char* bytes, int32_t charX,
                               int32_t spaceChar, int32_t spaceX, const int32_t* added) {
    constexpr int32_t kMeasureHeight = 1000;
    const plat::Font measure = plat::createFont(FaceLogFont(style, kMeasureHeight, 0));
    std::vector<double> advances(static_cast<size_t>(count));
    for (int16_t i = 0; i < count; ++i) {
        const auto code = static_cast<uint8_t>(bytes[i]);
        const double width = measure.empty() ? 0.0 : measure.advance(code) / double(kMeasureHeight);
        int64_t adjust = int64_t{charX} + (added ? added[i] : 0);
        if (code == static_cast<uint8_t>(spaceChar))
            adjust += spaceX;
        advances[static_cast<size_t>(i)] = width + (faceA != 0 ? FixedToDouble(static_cast<Fixed>(std::clamp<int64_t>(
                                                                       adjust, INT32_MIN, INT32_MAX))) /
                                                                       faceA
                                                                 : 0.0);
    }
    return advances;
}

int32_t ShowRun(int16_t count, const char* bytes) {
    if (count < 1 || !bytes)
        return kFontResultOk;
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    PortFrame* frame = PortCurrentFrame();
    if (!dc || !frame)
        return kFontResultOk;
    FixedPoint p{0, 0};
    if (!(frame->flags & kPortNoCurrentPoint)) {
        p = frame->currentPoint;
        if (frame->flags & kPortTransformedPaths)
            p = MtxTransformPoint(frame->pathMatrix, p.x, p.y);
    }
    const uint32_t align = dc->setTextAlign(plat::TA_BASELINE | plat::TA_LEFT);
    const int mode = dc->setBkMode(static_cast<int>(plat::TRANSPARENT));
    dc->textOut(plat::Point{static_cast<int32_t>((int64_t{p.x} + kFixedHalf) >> 16),
                            static_cast<int32_t>((int64_t{p.y} + kFixedHalf) >> 16)},
                std::string_view(bytes, static_cast<size_t>(count)));
    dc->setBkMode(mode);
    dc->setTextAlign(align);
    return kFontResultOk;
}

}  // namespace ciwfont_detail

int32_t CIwFont::Clone(CIwFont** out) const {
    if (!out)
        return kFontResultPointer;
    try {
        *out = static_cast<CIwFont*>(RetainObj(Object::Clone()));
    } catch (const ExceptionRec&) {
        *out = nullptr;
        return kFontResultFail;
    }
    return kFontResultOk;
}

int32_t CIwFont::GetMatrix(FixedMatrix* out) const {
    if (!out)
        return kFontResultPointer;
    *out = matrix_;
    return kFontResultOk;
}

int32_t CIwFont::SetMatrix(const FixedMatrix& matrix) {
    matrix_ = matrix;
    return kFontResultOk;
}

int32_t CIwFont::DrawText(int32_t, int32_t, int32_t, int32_t, int32_t, int16_t count, const char* bytes) {
    return ciwfont_detail::ShowRun(count, bytes);
}

int32_t CIwFont::ShowText(int32_t, int32_t, int32_t, int32_t, int32_t, int16_t count, const char* bytes) {
    return ciwfont_detail::ShowRun(count, bytes);
}

int32_t CIwFont::DrawPositionedText(const FixedRect& rect, int16_t count, const char* bytes, int32_t charX, int32_t,
                                    int32_t spaceChar, int32_t spaceX, int32_t, int32_t opaque, const int32_t* added,
                                    plat::DC* dc) {
    using namespace ciwfont_detail;
    if (!bytes)
        return kFontResultPointer;
    if (count < 1)
        return kFontResultOk;
    PortFrame* frame = PortCurrentFrame();
    if (!dc || !frame)
        return kFontResultFail;
    // User space to device, the em square to device, and where the run starts.
    const Affine toPath = ToAffine(frame->userMatrix);
    const Affine toDevice = Then(toPath, PathToDevice(*frame));
    const Affine face = ToAffine(matrix_);
    const Affine em = Then(face, toDevice);
    const FixedPoint startPath = (frame->flags & kPortNoCurrentPoint) ? FixedPoint{0, 0} : frame->currentPoint;
    const std::vector<double> advances = EmAdvances(style_, face.a, count, bytes, charX, spaceChar, spaceX, added);
    double total = 0;
    for (double w : advances)
        total += w;

    if (em.b == 0 && em.c == 0 && em.a > 0 && em.d != 0) {
        // Straight text: one clipped output per 100 characters at whole pixels.
        const auto corner = [&toDevice](Fixed x, Fixed y) {
            const double ux = FixedToDouble(x), uy = FixedToDouble(y);
            return std::pair{toDevice.a * ux + toDevice.c * uy + toDevice.tx,
                             toDevice.b * ux + toDevice.d * uy + toDevice.ty};
        };
        const auto [x0, y0] = corner(rect.x0, rect.y0);
        const auto [x1, y1] = corner(rect.x1, rect.y1);
        const plat::Rect clip{Round(std::min(x0, x1)), Round(std::min(y0, y1)), Round(std::max(x0, x1)),
                              Round(std::max(y0, y1))};
        const int32_t size = Round(std::fabs(em.d));
        if (size >= 1) {
            const Affine pathToDevice = PathToDevice(*frame);
            const double px = FixedToDouble(startPath.x), py = FixedToDouble(startPath.y);
            const double startX = pathToDevice.a * px + pathToDevice.c * py + pathToDevice.tx;
            const double startY = pathToDevice.b * px + pathToDevice.d * py + pathToDevice.ty;
            int32_t width = 0;
            if (std::fabs(em.a - size) >= 0.5) {
                const plat::Font measure = plat::createFont(FaceLogFont(style_, 1000, 0));
                width = measure.empty() ? 0 : Round(measure.metrics().aveCharWidth / 1000.0 * em.a);
            }
            const plat::Font font = plat::createFont(FaceLogFont(style_, size, std::max(width, 0)));
            std::vector<int32_t> dx(advances.size());
            std::vector<int32_t> xs(advances.size());
            double x = startX;
            for (size_t i = 0; i < advances.size(); ++i) {
                xs[i] = Round(x);
                x += advances[i] * em.a;
                dx[i] = Round(x) - xs[i];
            }
            const plat::Font oldFont = dc->font();
            dc->setFont(font);
            const uint32_t align = dc->setTextAlign(plat::TA_BASELINE | plat::TA_LEFT);
            dc->setBkMode(static_cast<int>(plat::TRANSPARENT));
            const plat::Color back = dc->setBkColor(plat::rgb(255, 255, 255));
            const uint32_t options = plat::ETO_CLIPPED | (opaque == 1 ? plat::ETO_OPAQUE : 0u);
            constexpr size_t kChunk = 100;
            for (size_t from = 0; from < advances.size(); from += kChunk) {
                const size_t n = std::min(kChunk, advances.size() - from);
                dc->extTextOut(plat::Point{xs[from], Round(startY)}, options, &clip,
                               std::string_view(bytes + from, n), dx.data() + from);
            }
            dc->setBkMode(static_cast<int>(plat::OPAQUE));
            dc->setBkColor(back);
            dc->setTextAlign(align);
            dc->setFont(oldFont);
        }
    } else {
        // Turned or skewed: each character through the port's text drawing
        // at its position along the face's baseline.
        if (opaque == 1) {
            PortSaver saver;
            PortSetColor(0xFFFF, 0xFFFF, 0xFFFF);
            PortFillRect(rect);
        }
        double along = 0;
        const int32_t none[5] = {0, 0, 0, 0, 0};
        for (int16_t i = 0; i < count; ++i) {
            const double ux = face.a * along, uy = face.b * along;
            PortSetCurrentPoint(startPath.x + DoubleToFixed(toPath.a * ux + toPath.c * uy),
                                startPath.y + DoubleToFixed(toPath.b * ux + toPath.d * uy));
            const char one[2] = {bytes[i], 0};
            PortDrawText(none, one);
            along += advances[static_cast<size_t>(i)];
        }
    }
    // The current point ends after the run, whether or not it showed.
    const double ux = face.a * total, uy = face.b * total;
    frame = PortCurrentFrame();
    frame->currentPoint = FixedPoint{startPath.x + DoubleToFixed(toPath.a * ux + toPath.c * uy),
                                     startPath.y + DoubleToFixed(toPath.b * ux + toPath.d * uy)};
    frame->flags &= ~kPortNoCurrentPoint;
    return kFontResultOk;
}

int32_t GetDefaultFontObject(CIwFont** out) {
    if (!out)
        return kFontResultPointer;
    auto& state = Runtime::Get().State<ciwfont_detail::DefaultFontState>();
    try {
        if (!state.font)
            state.font = NewObject<CIwFont>();
    } catch (const ExceptionRec&) {
        *out = nullptr;
        return kFontResultFail;
    }
    *out = static_cast<CIwFont*>(RetainObj(state.font.get()));
    return kFontResultOk;
}

void RefreshFonts() {
    Runtime::Get().State<ciwfont_detail::DefaultFontState>().font.reset();
}

}  // namespace iw

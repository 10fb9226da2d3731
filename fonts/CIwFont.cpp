/*
 * Draws text runs at the current port's position and hands out copies of a face and one shared
 * default face. Both draw operations of the font go through ShowRun, which takes the canvas, its
 * device context and the current point from the port rather than from the font. Failures to create
 * an object are turned into result codes, so those exceptions do not reach the caller.
 */
#include "fonts/CIwFont.h"

#include <string_view>

#include "Core/Object/Runtime.h"
#include "Win/Code/Canvas.h"
#include "Win/Code/DrawPort.h"
#include "platform/gfx.h"

namespace iw {

namespace ciwfont_detail {

struct DefaultFontState : RuntimeState {
    OPtr<CIwFont> font;
};

// An empty run, a missing canvas or device context and a missing frame all count as success with
// nothing drawn.
int32_t ShowRun(int16_t count, const char* bytes) {
    if (count < 1 || !bytes)
        return kFontResultOk;
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    PortFrame* frame = PortCurrentFrame();
    if (!dc || !frame)
        return kFontResultOk;
    // Without a current point the run is drawn at the origin.
    FixedPoint p{0, 0};
    if (!(frame->flags & kPortNoCurrentPoint)) {
        p = frame->currentPoint;
        if (frame->flags & kPortTransformedPaths)
            p = MtxTransformPoint(frame->pathMatrix, p.x, p.y);
    }
    // Baseline and left alignment make the point the start of the text's baseline. The old
    // alignment and background mode are put back afterwards, as the device context is shared with
    // other drawing.
    const uint32_t align = dc->setTextAlign(plat::TA_BASELINE | plat::TA_LEFT);
    const int mode = dc->setBkMode(static_cast<int>(plat::TRANSPARENT));
    // Rounds 16.16 to the nearest pixel: 10.5 becomes 11. The sum is made in 64 bits so that
    // adding the half cannot overflow near the top of the range.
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

int32_t GetDefaultFontObject(CIwFont** out) {
    if (!out)
        return kFontResultPointer;
    // The runtime state keeps one reference and the caller gets another to the same object, so a
    // SetMatrix through one holder is seen by the others. A failed creation leaves the state empty
    // and is tried again next time.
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

}  // namespace iw

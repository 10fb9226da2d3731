// Random path records through the drawing port: fill, even-odd fill, clip
// (the region builder), hit tests and strokes, thin, wide and dashed, in
// direct and transformed-path mode. Nothing may crash; the work is bounded
// by the input's size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Core/Object/ExceptionRec.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "fuzz/fresh_runtime.h"
#include "platform/gfx.h"

namespace {

// Reading past the end gives zeros and no error, so a short input still fills in a whole setup and
// whole operands; Done() is what ends the record loop.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
    // The high byte is read in a statement of its own because C++ leaves the order of the operands
    // of | open. Bytes FF 00 give -256.
    int32_t Word() {
        const int32_t hi = Byte();
        return static_cast<int16_t>((hi << 8) | Byte());
    }
    bool Done() const { return pos >= size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw;
    if (size > 4096)
        return 0;
    fuzz::FreshRuntime fresh;
    PortInit();
    plat::Bitmap bitmap = plat::Bitmap::create(64, 64, 32);
    std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(bitmap);
    CanvasContext context;
    context.dc = dc.get();
    OPtr<MCanvas> canvas(NewMCanvasForContext(&context));
    Reader in{data, size};
    // The first bytes choose the mapping (scale above 3 is transformed-path
    // mode), the pen and the dash.
    const Fixed scale = (in.Byte() % 64 + 1) * kFixedOne / 8;
    // The scale just read runs from 1/8 to 8 in steps of 1/8; a byte of 24 gives 25/8, the first
    // value above 3.
    const FixedRect bounds{0, 0, 64 * kFixedOne, 64 * kFixedOne};
    canvas->SetMapping(in.Word() * kFixedOne / 16, in.Word() * kFixedOne / 16, scale, scale, bounds, bounds);
    PortPush();
    PortSetCanvas(canvas.get());
    PortCurrentFrame()->lineWidth = in.Byte() * kFixedOne / 4;
    PortSetLineCap(static_cast<int16_t>(in.Byte() % 3));
    PortSetLineJoin(static_cast<int16_t>(in.Byte() % 3));
    // The remainder is 0 to 13, so the count cannot pass the 13 entries of the array.
    const uint8_t dashCount = in.Byte() % 14;
    Fixed dash[13];
    for (uint8_t i = 0; i < dashCount; ++i)
        dash[i] = in.Byte() * kFixedOne / 8;
    PortSetDash(dashCount, dash, 0);
    int records = 0;
    // The size limit alone would allow thousands of records, since one without operands takes a
    // single byte; the cap bounds the painting as well.
    while (!in.Done() && records < 400) {
        ++records;
        const uint8_t op = in.Byte();
        // Quarter units of a signed word: about -8192 to 8191, far outside the 64 by 64 bitmap on
        // every side.
        auto coord = [&in]() { return in.Word() * (kFixedOne / 4); };
        switch (op % 12) {
        case 0:
            PortMoveTo(coord(), coord());
            break;
        case 1:
        case 2:
            PortLineTo(coord(), coord());
            break;
        case 3: {
            // Separate declarators are evaluated left to right, so the six values take their bytes
            // in input order.
            const Fixed a = coord(), b = coord(), c = coord(), d = coord(), e = coord(), f = coord();
            PortCurveTo(a, b, c, d, e, f);
            break;
        }
        case 4:
            PortClosePath();
            break;
        case 5:
            PortInFill(coord(), coord());
            PortInEoFill(coord(), coord());
            PortInStroke(coord(), coord());
            break;
        case 6:
            PortPush();
            PortEoClip();
            PortFill();
            PortPop();
            break;
        case 7:
            PortPush();
            PortStroke();
            PortPop();
            break;
        case 8:
            PortPush();
            PortEoFill();
            PortPop();
            break;
        case 9:
            PortFrameRect(FixedRect{coord(), coord(), coord(), coord()});
            break;
        case 10:
            // The top bit does not depend on the remainder that chose this case: op 10 passes
            // false, op 130 passes true.
            PortSetPolygonStroke((op & 0x80) != 0);
            break;
        default:
            PortRotate(in.Word() * kFixedOne);
            break;
        }
    }
    // Strokes whatever path the last records left unpainted.
    PortStroke();
    PortShutdown();
    return 0;
}

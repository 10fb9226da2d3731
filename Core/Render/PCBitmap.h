#pragma once
// PCBitmap: the pixels of a drawing port canvas captured into a packed
// device-independent bitmap that image code reads top-down (the auto-trace
// tool renders its source into a canvas and captures it this way).

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

class MCanvas;

// Where the captured pixels lie: the first (top) row, its row bytes, two
// zero words, and the size in 16.16.
struct PCPixelRecord {
    uint8_t* firstPixel = nullptr;
    uint16_t rowBytes = 0;
    uint16_t zero1 = 0;
    uint16_t zero2 = 0;
    Fixed width = 0;
    Fixed height = 0;
};

class PCBitmap : public Object {
    IW_OBJECT_CLASS(PCBitmap, classid::kPCBitmap)
    IW_CLONEABLE(PCBitmap)
public:
    PCBitmap() = default;
    PCBitmap(const PCBitmap& other);
    PCBitmap& operator=(const PCBitmap&) = delete;
    ~PCBitmap() override;

    // Converts the bitmap selected into the canvas's device context into a
    // DIB of `depth` bits (1, 4, 8, 24 or 32; 8 with the display palette),
    // rows turned so that the first is the top one, and fills `record`.
    // For depth 8 `paletteRgb` (when given) receives the 256 palette
    // entries as red, green, blue. Keeps the pixels and a reference to the
    // canvas. Raises -108 when the canvas has no device context or bitmap
    // or the DIB cannot be made.
    void Capture(int32_t classId, MCanvas* canvas, PCPixelRecord* record, int16_t depth,
                 std::vector<uint8_t>* paletteRgb);

    const std::vector<uint8_t>& GetDIB() const { return dib_; }
    MCanvas* GetCanvas() const { return canvas_; }

private:
    std::vector<uint8_t> dib_;
    MCanvas* canvas_ = nullptr;  // retained
};

// A new capture; -108 raised when it cannot be made (nothing is kept).
PCBitmap* NewPCBitmap(MCanvas* canvas, PCPixelRecord* record, int16_t depth, std::vector<uint8_t>* paletteRgb);

}  // namespace iw

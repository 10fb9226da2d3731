/*
 * Finds the colour under a view point by going through the plug-in callback tables.
 * SampleViewColor gets the view's own colour from the installed probe and asks FindImageAt for a
 * placed image. If there is one, it hands over to SampleImageColor, which maps the point into the
 * image, opens a single pixel row, scales the samples to 16 bits and has the callback make the
 * colour. Failures and exceptions while reading an image come back as an empty result, and two
 * guard objects return the borrowed interfaces and the open row. The state kept between calls is
 * the probe pointer.
 */
#include "Core/Mutant/ImageColorSampling.h"

#include <algorithm>
#include <cstring>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Paint/Color6.h"

namespace iw {

namespace imagecolorsampling_detail {

inline constexpr int32_t kMaxSampleBits = 31;

struct ProbeState {
    ViewColorProbe probe = nullptr;
};

// Built on first use and shared by SetViewColorProbe and SampleViewColor. The probe starts null,
// which means the view reports no colour.
ProbeState& TheViewColorProbeState() {
    static ProbeState state;
    return state;
}

// Copies the bytes out instead of casting the pointer, so the offset needs no alignment. T must be
// trivially copyable, and offset plus its size must stay within the record.
template <class T>
T Field(const TiffInfoRecord& info, int32_t offset) {
    T value;
    std::memcpy(&value, info.bytes + offset, sizeof value);
    return value;
}

// bits bits from the bit offset of a row, most significant bit first.
uint32_t SampleBitField(const uint8_t* row, uint64_t bitOffset, int32_t bits) {
    // Each step shifts in one bit, bit 0 of the row being the top bit of byte 0. With bits 4 and
    // bitOffset 4, a first byte of 0x3A gives its low half, 10. Fields may cross byte boundaries.
    uint64_t value = 0;
    for (int32_t i = 0; i < bits; ++i) {
        const uint64_t bit = bitOffset + static_cast<uint64_t>(i);
        value = (value << 1) | ((row[bit >> 3] >> (7 - (bit & 7))) & 1u);
    }
    return static_cast<uint32_t>(value);
}

// A sample of b bits as a 16-bit value (full intensity 65536).
int32_t Scale16(uint32_t sample, int32_t bits) {
    // The maximum is the all-ones sample, so bits must be at least 1 or the division is by zero.
    // At 8 bits, 255 gives 65536 and 128 gives 32896 (rounded down). The product is formed in 64
    // bits because a 31-bit sample times 65536 would not fit in 32.
    const uint64_t max = (uint64_t{1} << bits) - 1;
    return static_cast<int32_t>(uint64_t{sample} * 65536u / max);
}

// The companion interfaces of a callback object, asked for once and
// released on every way out. A missing one stays null.
class Companions {
public:
    // A null callback is accepted and leaves all four pointers null. Users test the pointer they
    // need, since a host may serve some of these interfaces and not others.
    explicit Companions(::IPexIwCallback* callback) {
        Ask(callback, &PexIID_IPexIw60Callback, &iw60);
        Ask(callback, &PexIID_IPexIw80Callback, &iw80);
        Ask(callback, &PexIID_IPexIwFixMath, &math);
        Ask(callback, &PexIID_IPexIwMtx, &mtx);
    }
    ~Companions() {
        Drop(iw60);
        Drop(iw80);
        Drop(math);
        Drop(mtx);
    }
    Companions(const Companions&) = delete;
    Companions& operator=(const Companions&) = delete;

    ::IPexIw60Callback* iw60 = nullptr;
    ::IPexIw80Callback* iw80 = nullptr;
    ::IPexIwFixMath* math = nullptr;
    ::IPexIwMtx* mtx = nullptr;

private:
    template <class T>
    static void Ask(::IPexIwCallback* callback, const PexGuid* iid, T** out) {
        void* made = nullptr;
        // An answer of 0 means success; on other answers the member keeps its null and Drop later
        // skips it.
        if (callback && callback->vtbl->QueryInterface(callback, iid, &made) == 0)
            *out = static_cast<T*>(made);
    }
    template <class T>
    static void Drop(T* object) {
        if (object)
            object->vtbl->Release(object);
    }
};

// The open row of an image, closed on every way out.
class OpenRow {
public:
    // The row pointers are filled into planes, so samples must be read while this object lives. A
    // zero answer means the row did not open, and the destructor then closes nothing.
    OpenRow(::IPexIwCallback* callback, ::ElemHandle image, int32_t row) : callback_(callback), image_(image) {
        open_ = callback->vtbl->IWIOpenTiffRowData(callback, image, row, planes) != 0;
    }
    ~OpenRow() {
        if (open_)
            callback_->vtbl->IWICloseTiffRowData(callback_, image_, 0, planes);
    }
    // A copy would close the same row a second time.
    OpenRow(const OpenRow&) = delete;
    OpenRow& operator=(const OpenRow&) = delete;
    bool IsOpen() const { return open_; }
    uint8_t* planes[kRowPlanes] = {};

private:
    ::IPexIwCallback* callback_;
    ::ElemHandle image_;
    bool open_ = false;
};

PexFixedMatrix ToPex(const FixedMatrix& m) {
    PexFixedMatrix out;
    // Checks the size alone; the copy also relies on both structs holding their fields in the same
    // order.
    static_assert(sizeof out == sizeof m);
    std::memcpy(&out, &m, sizeof out);
    return out;
}

// A colour the callback made: the caller's reference.
OPtr<Color6> Made(void* color) {
    return OPtr<Color6>(static_cast<Color6*>(color));
}

// Writes dx and dy only when it returns true. Both are distances from the left and top edges;
// since y grows upwards here, the vertical one is taken from y1. A missing matrix interface fails
// even for an untransformed image.
bool MapPoint(::IPexIwCallback* callback, ::IPexIwMtx* mtx, ::ElemHandle image, FixedPoint point,
              const FixedRect& bounds, Fixed* dx, Fixed* dy) {
    PexFixedMatrix matrix = ToPex(kIdentityMatrix);
    if (!mtx || !callback->vtbl->IWIImportGetMatrix(callback, image, &matrix))
        return false;
    if (mtx->vtbl->MtxIsIdentityFlag(mtx, &matrix)) {
        // An image placed without transformation fills its bounding box.
        *dx = point.x - bounds.x0;
        *dy = bounds.y1 - point.y;
        return true;
    }
    // A transformed image's bounding box no longer matches its pixel grid, so the point is taken
    // back through the inverse matrix and measured in the image's own rectangle. A matrix that
    // cannot be inverted gives false.
    PexFixedMatrix inverse{};
    PexFixedPoint topLeft{}, bottomRight{};
    if (!mtx->vtbl->MtxInverse(mtx, &matrix, &inverse) ||
        !callback->vtbl->IWIImportGetRect(callback, image, &topLeft, &bottomRight))
        return false;
    const FixedRect rect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    const PexFixedPoint from{point.x, point.y};
    PexFixedPoint mapped{};
    mtx->vtbl->MtxMapPoint(mtx, &inverse, &from, &mapped);
    // A point can lie in the bounding box of a rotated image and still miss the image, for example
    // near a corner of the box. Points on the edges count as inside.
    if (mapped.x < rect.x0 || mapped.x > rect.x1 || mapped.y < rect.y0 || mapped.y > rect.y1)
        return false;
    *dx = mapped.x - rect.x0;
    *dy = rect.y1 - mapped.y;
    return true;
}

}  // namespace imagecolorsampling_detail

// Replaces the earlier probe; null switches the view's colour off.
void SetViewColorProbe(ViewColorProbe probe) {
    imagecolorsampling_detail::TheViewColorProbeState().probe = probe;
}

::ElemHandle FindImageAt(::IPexIwCallback* callback, Fixed x, Fixed y) {
    if (!callback)
        return nullptr;
    try {
        const PexFixedPoint point{x, y};
        ::ElemHandle element = callback->vtbl->IWIFindElemAtPoint(callback, &point);
        // The one element the callback finds decides the answer: if it is of another type, the
        // result is null and nothing beneath it is looked for.
        if (element && callback->vtbl->IWIElemType(callback, element) == kIWIElemPlacedImage)
            return element;
    } catch (...) {
    }
    return nullptr;
}

bool MapPointToImage(::IPexIwCallback* callback, ::ElemHandle image, FixedPoint point, const FixedRect& bounds,
                     Fixed* dx, Fixed* dy) {
    if (!callback)
        return false;
    try {
        imagecolorsampling_detail::Companions companions(callback);
        return imagecolorsampling_detail::MapPoint(callback, companions.mtx, image, point, bounds, dx, dy);
    } catch (...) {
        return false;
    }
}

OPtr<Color6> SampleImageColor(::IPexIwCallback* callback, ::ElemHandle image, Fixed x, Fixed y,
                              const uint16_t tint[4]) {
    using namespace imagecolorsampling_detail;
    if (!callback || !image)
        return {};
    try {
        Companions companions(callback);
        ::IPexIwFixMath* math = companions.math;
        ::IPexIw80Callback* callback80 = companions.iw80;
        // These two are needed for every image. The matrix interface is tested in MapPoint, and
        // the 6.0 callback just where an RGB colour is made.
        if (!math || !callback80 || callback->vtbl->IWIElemType(callback, image) != kIWIElemPlacedImage)
            return {};
        PexFixedPoint topLeft{}, bottomRight{};
        if (!callback->vtbl->IWIElemBBox(callback, image, &topLeft, &bottomRight))
            return {};
        // Orders the corners, so that the inside test and the height measured from y1 work
        // whichever way round the callback reports them.
        const FixedRect box{std::min(topLeft.x, bottomRight.x), std::min(topLeft.y, bottomRight.y),
                            std::max(topLeft.x, bottomRight.x), std::max(topLeft.y, bottomRight.y)};
        if (x < box.x0 || x > box.x1 || y < box.y0 || y > box.y1)
            return {};
        TiffInfoRecord info;
        if (!callback->vtbl->IWIGetTiffInfo(callback, image, info.bytes))
            return {};
        const auto width = Field<int32_t>(info, tiffinfo::kWidth);
        const auto height = Field<int32_t>(info, tiffinfo::kHeight);
        const auto hres = Field<Fixed>(info, tiffinfo::kHorizontalRes);
        const auto vres = Field<Fixed>(info, tiffinfo::kVerticalRes);
        const auto kind = Field<int16_t>(info, tiffinfo::kColorKind);
        const auto samples = Field<int16_t>(info, tiffinfo::kSamples);
        const auto bits = Field<int16_t>(info, tiffinfo::kBits);
        const bool planar = info.bytes[tiffinfo::kPlanar] == 1;
        // Guards the arithmetic below: a zero resolution would be a divisor, a zero size would
        // give clamp an upper bound below its lower one, and zero bits would break Scale16.
        if (width <= 0 || height <= 0 || hres <= 0 || vres <= 0 || bits < 1 || bits > kMaxSampleBits)
            return {};
        // Kind 3 reads four samples (CMYK), kind 2 three (RGB), kinds 0 and 1 a single grey one.
        // An image may carry more samples per pixel; the extra ones are stepped over.
        const int32_t needed = kind == 3 ? 4 : kind == 2 ? 3 : 1;
        if (kind < 0 || kind > 3 || samples < needed)
            return {};

        Fixed dx = x - box.x0;
        Fixed dy = box.y1 - y;
        if (!MapPoint(callback, companions.mtx, image, FixedPoint{x, y}, box, &dx, &dy))
            return {};
        auto div = [math](Fixed a, Fixed b) { return math->vtbl->FixMathDiv(math, a, b); };
        auto mul = [math](Fixed a, Fixed b) { return math->vtbl->FixMathMul(math, a, b); };
        auto round = [math](Fixed a) { return math->vtbl->FixMathRoundWhole(math, a); };
        // Crop offsets are in pixels, so dividing by the resolution brings them to the units of dx
        // and dy: 30 pixels at 2.0 pixels per unit add 15.0.
        if (PexCropInfo crop{}; callback80->vtbl->IWIGetCropInfo(callback80, image, &crop)) {
            dx += div(crop.cropOffsetX * kFixedOne, hres);
            dy += div(crop.cropOffsetY * kFixedOne, vres);
        }
        // Taking off half a pixel turns the rounding below into picking the pixel that contains
        // the point. At 2.0 pixels per unit, dx 10.3 becomes 10.05, then 20.1, and so column 20;
        // without it, 20.6 would round to 21.
        dx -= div(kFixedOne, hres) / 2;
        dy -= div(kFixedOne, vres) / 2;
        // The pixel under the point, kept inside the image.
        const int32_t row = std::clamp(round(mul(dy, vres)) >> 16, 0, height - 1);
        // The clamp matters at the edges: in a 100-pixel row, a point on the right edge comes to
        // 99.5, which can round to 100 and is brought back to 99.
        const int32_t column = std::clamp(round(mul(dx, hres)) >> 16, 0, width - 1);

        // Declared after companions, so the row is closed before the interfaces are released.
        OpenRow open(callback, image, row);
        if (!open.IsOpen())
            return {};
        uint32_t values[4] = {};
        for (int32_t k = 0; k < needed; ++k) {
            const uint8_t* plane = planar ? open.planes[k] : open.planes[0];
            if (!plane)
                return {};
            // Interleaved rows hold all samples of a pixel side by side: column 5, 4 samples, k 2
            // is index 22. A planar row has one plane per sample and is indexed by column alone.
            // The index is 64-bit because it is multiplied by the bit depth next.
            const uint64_t index = planar ? static_cast<uint64_t>(column)
                                          : static_cast<uint64_t>(column) * static_cast<uint64_t>(samples) +
                                                static_cast<uint64_t>(k);
            values[k] = bits == 8 ? plane[index] : SampleBitField(plane, index * static_cast<uint64_t>(bits), bits);
        }

        auto cmyk = [callback](int32_t c, int32_t m, int32_t y, int32_t k) {
            return callback->vtbl->IWINewCMYKColor(callback, c, m, y, k);
        };
        void* made = nullptr;
        if (kind == 3) {
            made = cmyk(Scale16(values[0], bits), Scale16(values[1], bits), Scale16(values[2], bits),
                        Scale16(values[3], bits));
        } else if (kind == 2) {
            const int32_t r = Scale16(values[0], bits), g = Scale16(values[1], bits), b = Scale16(values[2], bits);
            // Interleaved RGB at other depths is made as CMYK instead, each ink being the
            // complement of its light and black staying 0; full red then gives no cyan.
            if (bits == 8 || planar) {
                ::IPexIw60Callback* callback60 = companions.iw60;
                if (!callback60)
                    return {};
                made = callback60->vtbl->IWINewRGBProcessColor(callback60, r, g, b);
            } else {
                made = cmyk(65536 - r, 65536 - g, 65536 - b, 0);
            }
        } else {
            uint32_t sample = values[0];
            int32_t depth = bits;
            // The map is indexed by the raw sample and holds bytes, so from here the value counts
            // as 8 bits deep whatever the image's own depth.
            if (info.bytes[tiffinfo::kGreyMapPresent] && bits <= 8) {
                sample = info.bytes[tiffinfo::kGreyMap + sample];
                depth = 8;
            }
            // Kind 0 counts its samples from black: complemented, they
            // become the amount of ink.
            if (kind == 0)
                sample = static_cast<uint32_t>((uint64_t{1} << depth) - 1) - sample;
            // The grey value becomes a share of each tint ink. An 8-bit kind 0 sample of 64 is
            // complemented to 191, which scales to 49087, about 0.749, so an ink of 32768 comes
            // out near 24543.
            const Fixed fraction = Scale16(sample, depth);
            made = cmyk(mul(tint[0], fraction), mul(tint[1], fraction), mul(tint[2], fraction), mul(tint[3], fraction));
        }
        return Made(made);
    } catch (...) {
        return {};
    }
}

OPtr<Color6> SampleViewColor(GrafView* view, Fixed x, Fixed y) {
    if (!view)
        return {};
    ::IPexIwCallback* callback = nullptr;
    try {
        callback = GetHostIwCallback();
    } catch (...) {
    }
    // Without a host callback the result is empty, and the probe is not asked.
    if (!callback)
        return {};
    OPtr<Object> viewColor;
    if (ViewColorProbe probe = imagecolorsampling_detail::TheViewColorProbeState().probe)
        viewColor = probe(view, x, y);
    // Stays all zero when the view reports no Color6, and a grey pixel then gets zero for all four
    // inks.
    uint16_t tint[4] = {0, 0, 0, 0};
    auto* color = ObjectCast<Color6>(viewColor.get());
    if (color)
        color->GetCMYK(tint);
    ::ElemHandle image = FindImageAt(callback, x, y);
    if (!image)
        return OPtr<Color6>(color);
    // Once an image is found its answer is final: if sampling fails, the result is empty and the
    // view's colour does not take its place.
    return SampleImageColor(callback, image, x, y, tint);
}

}  // namespace iw

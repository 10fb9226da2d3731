/*
 * Rewrites runs of 4-byte image pixels in place: first through the lens effects, then, with colour
 * management on, to display colours. InitImageLibrary hands both filters to the raster library as
 * callbacks. An ImageProfileScope, alive around the drawing of an RGB image, puts its transform in
 * the shared gImageXform, which the RGB filter reads. The filters answer 0 in the managed modes
 * and 1 otherwise.
 */
#include "Core/Paint/LensPixelFilters.h"

#include <algorithm>

#include "Core/ImageLib/RasterLibrary.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Paint/LensEffects.h"

namespace iw {

namespace {

// Multiplying by 257 repeats the byte in both halves, so 255 becomes exactly 65535. Narrow takes
// the high half back: 128 becomes 32896 and then 128 again, so a value that no effect touches
// survives the round trip.
uint16_t Wide(uint8_t v) { return static_cast<uint16_t>(v * 257); }
uint8_t Narrow(uint16_t v) { return static_cast<uint8_t>(v >> 8); }

bool Managed() {
    const int mode = CmGetMode();
    return mode == 2 || mode == 3 || mode == 4;
}

// The transform of the image being drawn (ImageProfileScope).
CmXformRef gImageXform;

// The RGB of 4-byte pixels through the image's transform, a run at a time
// in planes.
void ConvertThroughImageProfile(uint8_t* pixels, uint32_t count) {
    // The planes live on the stack, so a long run is cut up: 600 pixels go as 256, 256 and 88.
    constexpr uint32_t kRun = 256;
    uint8_t planes[3][kRun];
    for (uint32_t done = 0; done < count; done += kRun) {
        const uint32_t n = std::min(kRun, count - done);
        uint8_t* run = pixels + size_t{done} * 4;
        for (uint32_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                planes[k][i] = run[size_t{i} * 4 + k];
        if (!CmRGBRowToRGB(planes[0], planes[1], planes[2], n, gImageXform))
            return;
        for (uint32_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                run[size_t{i} * 4 + k] = planes[k][i];
    }
}

}  // namespace

// The transform in force is saved before it is cleared, so scopes can nest. Clearing comes ahead
// of the early returns, so an image without a usable profile does not pick up the transform of an
// enclosing scope.
ImageProfileScope::ImageProfileScope(CmProfile profile) : previous_(gImageXform) {
    gImageXform = {};
    if (!profile || CmGetMode() != kCmProfiles)
        return;
    CmEnsureProfiles();
    const CmProfileRef source{1, profile};
    if (!CmProfileIsSpace(source, 0))
        return;
    CmProfileRef& monitor = CmMonitorProfile().IsOpen() ? CmMonitorProfile() : CmDefaultMonitorProfile();
    const int simulates = CmGetMonitorSimulates();
    const CmProfileRef* printer =
        simulates == 1 ? &CmCompositeProfile() : simulates == 2 ? &CmSeparationProfile() : nullptr;
    // The proof through the simulated printer is tried first. When no printer is simulated, its
    // profile is not open or the proof cannot be built, the direct transform to the monitor is
    // used.
    bool built = false;
    if (printer && printer->IsOpen())
        built = CmBuildProofXform(xform_, source, *printer, monitor);
    if (!built)
        built = CmBuildXform(xform_, source, monitor);
    if (built)
        gImageXform = xform_;
}

// The shared transform is put back before this scope's own is freed, so later pixels cannot reach
// a freed one. Nested scopes must therefore end in the reverse of their order of construction.
ImageProfileScope::~ImageProfileScope() {
    gImageXform = previous_;
    CmFreeXform(xform_);
}

int LensRgbPixelFilter(uint8_t* pixels, uint32_t count, void*) {
    const bool lens = HasColorLensEffect();
    const bool managed = Managed();
    if (!lens && !managed)
        return 1;
    // An image with its own profile converts from it to the monitor's
    // colours (after the lens effects: the lens acts on the image's own
    // values). Otherwise the display rule changes colours only while the
    // monitor simulates the printer, and the run needs no work per pixel
    // but its mark.
    const bool profiled = managed && CmGetMode() == kCmProfiles && gImageXform.IsBuilt();
    // At most one of profiled and convert holds, so a pixel is never converted to display colours
    // twice.
    const bool convert = managed && CmGetMode() != 4 && !profiled && CmGetMonitorSimulates() != 0;
    if (!lens && !convert) {
        if (profiled)
            ConvertThroughImageProfile(pixels, count);
        for (uint32_t i = 0; i < count; ++i)
            pixels[size_t{i} * 4 + 3] = 0;
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + size_t{i} * 4;
        uint16_t rgb[3] = {Wide(p[0]), Wide(p[1]), Wide(p[2])};
        if (lens)
            ApplyLensEffectsRGB(rgb, rgb, 0);
        if (convert) {
            uint16_t display[3];
            CmRGBToDisplay(rgb, display);
            for (int k = 0; k < 3; ++k)
                rgb[k] = display[k];
        }
        for (int k = 0; k < 3; ++k)
            p[k] = Narrow(rgb[k]);
        if (managed)
            p[3] = 0;
    }
    if (profiled)
        ConvertThroughImageProfile(pixels, count);
    return managed ? 0 : 1;
}

int LensCmykPixelFilter(uint8_t* pixels, uint32_t count, void*) {
    const bool lens = HasColorLensEffect();
    const bool managed = Managed();
    if (!lens && !managed)
        return 1;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + size_t{i} * 4;
        uint16_t cmyk[4] = {Wide(p[0]), Wide(p[1]), Wide(p[2]), Wide(p[3])};
        if (lens)
            ApplyLensEffectsCMYK(cmyk, cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
        if (managed) {
            uint16_t rgb[3];
            if (CmGetMode() == 4) {
                // No transform: the plain conversion of the inks.
                for (int k = 0; k < 3; ++k) {
                    // The sum is kept in 32 bits because ink plus black can pass 65535. Cyan 10000
                    // with black 5000 gives red 50535; cyan 40000 with black 30000 sums to 70000
                    // and gives 0.
                    const uint32_t ink = cmyk[k] + uint32_t{cmyk[3]};
                    rgb[k] = static_cast<uint16_t>(ink >= 65535 ? 0 : 65535 - ink);
                }
            } else {
                CmCompositeToMonitor(cmyk, rgb);
            }
            for (int k = 0; k < 3; ++k)
                p[k] = Narrow(rgb[k]);
            p[3] = 0;
        } else {
            for (int k = 0; k < 4; ++k)
                p[k] = Narrow(cmyk[k]);
        }
    }
    return managed ? 0 : 1;
}

void InitImageLibrary() {
    // The handle lasts for the process, and a non-null one turns later calls into no-ops.
    static Handle library = nullptr;
    if (!library)
        RasterLibInit(&library, &LensCmykPixelFilter, &LensRgbPixelFilter);
}

}  // namespace iw

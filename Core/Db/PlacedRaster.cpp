#include "Core/Db/PlacedRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Core/ImageLib/TiffIO.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/ImageDraw.h"

namespace iw {
namespace {

ImageMemorySettings MemorySettingsFromPrefs() {
    ImageMemorySettings settings;
    settings.custom = GetPrefBool("CustomImageRAMCache");
    settings.smart = GetPrefBool("SmartImageRAMCache");
    if (MString* size = GetPrefValue("ImageCacheSize")) {
        const std::string text = size->GetString();
        const long kb = std::strtol(text.c_str(), nullptr, 10);
        settings.cacheKilobytes = kb > 0 ? static_cast<uint32_t>(std::min(kb, 1L << 20)) : 32;
    }
    return settings;
}

// Keeps the engine's context for one drawing and disposes it.
struct ContextHolder {
    Handle context = nullptr;
    ~ContextHolder() {
        if (context)
            ImgDrawDispose(context);
    }
};

}  // namespace

void InstallImageMemorySettings() { SetImageMemorySettingsHook(&MemorySettingsFromPrefs); }

bool DrawPlacedRaster(MStream* display, MStream* full, uint32_t fileType, const RasterImageInfo& info,
                      const PlacedRasterGeometry& g, const uint16_t* colour, int16_t mode) {
    if (!display || info.width == 0 || info.height == 0 || g.cropWidth == 0 || g.cropHeight == 0)
        return false;
    const double corners[4][2] = {{g.left, g.top},
                                  {g.left + g.acrossX, g.top + g.acrossY},
                                  {g.left + g.downX, g.top + g.downY},
                                  {g.left + g.acrossX + g.downX, g.top + g.acrossY + g.downY}};
    double lo[2] = {corners[0][0], corners[0][1]}, hi[2] = {lo[0], lo[1]};
    for (const auto& p : corners)
        for (int k = 0; k < 2; ++k) {
            if (!std::isfinite(p[k]) || std::abs(p[k]) > kPlacedRasterMaxDevice)
                return true;  // nothing to show, and nothing to say about it
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    const ImgDrawRect destination{static_cast<int32_t>(std::lround(lo[0])), static_cast<int32_t>(std::lround(lo[1])),
                                  static_cast<int32_t>(std::lround(hi[0])), static_cast<int32_t>(std::lround(hi[1]))};
    if (destination.right <= destination.left || destination.bottom <= destination.top)
        return true;
    PortSetGray(0);
    PortForceFocus();
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    if (!dc)
        return false;
    // The clip: the port's clip bounds within the destination.
    ImgDrawRect clip = destination;
    if (dc->hasClip()) {
        plat::Rect box;
        dc->clipBox(box);
        clip = {std::max(box.left, destination.left), std::max(box.top, destination.top),
                std::min(box.right, destination.right), std::min(box.bottom, destination.bottom)};
        if (clip.right <= clip.left || clip.bottom <= clip.top)
            return true;
    }

    TiffIOContext preferred = StreamIO(display);
    TiffIOContext alternative = full && full != display ? StreamIO(full) : preferred;
    ContextHolder holder;
    if (ImgDrawNew(nullptr, &holder.context))
        return false;
    const Handle c = holder.context;
    using namespace imgdraw;
    const bool print = mode == 5;
    const int32_t yes = 1, no = 0;
    const int32_t kind = print ? 1 : 9;
    const int32_t band = mode >= 2 && !print ? 1 : 0;
    const int32_t atLeastTwo = mode >= 2 ? 1 : 0;
    const int16_t ten = 10000, four = 4, nine = print ? 1 : 1;
    const uint16_t dpi = 72;
    uint8_t rgb[3] = {0, 0, 0};
    if (colour && (colour[0] || colour[1] || colour[2]))
        for (int k = 0; k < 3; ++k)
            rgb[k] = static_cast<uint8_t>(colour[k] >> 8);
    const uint8_t white[3] = {255, 255, 255};
    const uint32_t type = fileType;
    uint16_t status = 0;
    for (const auto& [selector, value] : std::initializer_list<std::pair<int16_t, const void*>>{
             {kAlternativeSource, &alternative}, {kPreferredSource, &preferred}, {kFileType, &type},
             {kOpenSources, nullptr}, {kTransparent, &no}, {kBandSwitch, &atLeastTwo}, {kBandRows, &ten},
             {kBandSix, &four}, {kDeviceResolution, &dpi}, {kBandTen, &band}, {kOutputKind, &kind},
             {kPrinting, print ? &yes : &no}, {kBandNine, &nine}, {kKeepColour, &yes}, {kImageColour, rgb},
             {kBackground, white}}) {
        status = ImgDrawSetOption(c, selector, value);
        if (status)
            return false;
    }
    // The pixel-to-device matrix of the whole image's pixel grid.
    const double a = g.acrossX / g.cropWidth, b = g.acrossY / g.cropWidth;
    const double cc = g.downX / g.cropHeight, d = g.downY / g.cropHeight;
    const double tx = g.left - g.cropLeft * a - g.cropTop * cc, ty = g.top - g.cropLeft * b - g.cropTop * d;
    constexpr double kStraight = 1.0 / 65536;
    if (std::abs(b) > kStraight || std::abs(cc) > kStraight || a < 0 || d < 0) {
        auto fixed = [](double v) { return static_cast<int32_t>(std::clamp(std::lround(v * 65536.0), -2147483647L, 2147483647L)); };
        const FixedAffine matrix{fixed(a), fixed(b), fixed(cc), fixed(d), fixed(tx), fixed(ty)};
        const int16_t one = 1;
        if (ImgDrawSetOption(c, kMatrix, &matrix) || ImgDrawSetOption(c, kResampling, &one))
            return false;
    }
    ImgDrawPort port;
    port.dc = dc;
    const ImgDrawRect bounds{0, 0, static_cast<int32_t>(info.width), static_cast<int32_t>(info.height)};
    const ImgDrawRect crop{static_cast<int32_t>(g.cropLeft), static_cast<int32_t>(g.cropTop),
                           static_cast<int32_t>(g.cropLeft + g.cropWidth), static_cast<int32_t>(g.cropTop + g.cropHeight)};
    status = ImgDrawToPort(c, bounds, crop, destination, clip, port);
    // A destination one pixel thin has nothing to show.
    const bool thin = destination.right - destination.left <= 1 || destination.bottom - destination.top <= 1;
    return status == 0 || (status == kImgDrawBadValue && thin);
}

}  // namespace iw

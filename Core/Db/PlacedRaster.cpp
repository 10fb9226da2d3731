#include "Core/Db/PlacedRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/ImageCachesCommon.h"
#include "Core/ImageLib/RasterLibrary.h"
#include "Core/ImageLib/TiffIO.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Paint/Halftone.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Paint/LensPixelFilters.h"
#include "Core/Props/Data.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/ImageDraw.h"
#include "Core/Render/ImageDrawPS.h"
#include "platform/constants.h"
#include "platform/gfx.h"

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

PlacedRasterReport gReport;

// The six values of a matrix as doubles (16.16 or float matrices).
void MatrixValues(const FixedMatrix& m, double v[6]) {
    const int32_t raw[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    for (int k = 0; k < 6; ++k)
        v[k] = (m.flags & kMtxFloat) ? double(MtxBitsFloat(raw[k])) : raw[k] / 65536.0;
}

// p then q (row vectors: x' = a x + c y + tx).
void Concat(const double p[6], const double q[6], double out[6]) {
    const double r[6] = {p[0] * q[0] + p[1] * q[2],         p[0] * q[1] + p[1] * q[3],
                         p[2] * q[0] + p[3] * q[2],         p[2] * q[1] + p[3] * q[3],
                         p[4] * q[0] + p[5] * q[2] + q[4], p[4] * q[1] + p[5] * q[3] + q[5]};
    std::memcpy(out, r, sizeof r);
}

int32_t ToFixed(double v) { return static_cast<int32_t>(std::clamp(std::lround(v * 65536.0), -2147483647L, 2147483647L)); }

[[noreturn]] void NothingToShow() { Raise(0); }

void Check(uint16_t status) {
    if (status)
        Raise(status);
}

// Everything a drawing opened, released in reverse order when it ends or
// an error passes.
struct DrawingScope {
    MStream* opened[2] = {};
    Handle context = nullptr;
    Handle image = nullptr;
    CmProfile profile = nullptr;
    std::unique_ptr<ImageProfileScope> colour;  // the image's pixels through its profile
    bool pushed = false;
    ~DrawingScope() {
        if (image)
            RasterCloseImage(image);
        colour.reset();
        if (profile)
            CmCloseProfile(profile);
        if (pushed)
            PortPop();
        if (context)
            ImgDrawDispose(context);
        for (MStream* s : opened)
            if (s)
                s->Close();
    }
};

// The profile a drawing of an RGB image takes as its source: the list
// entry named by the reference, or with the name "-" the image's own.
CmProfile FindImageProfile(Object* reference, const TiffIOContext& preferred, const TiffIOContext& alternative,
                           uint32_t fileType, bool* embedded) {
    *embedded = false;
    // A file descriptor naming a profile file, or the text the element
    // keeps ("- " and the description for the image's own profile).
    std::string name;
    if (auto* descriptor = ObjectCast<FileDescriptor>(reference))
        name = descriptor->GetPathText();
    else if (auto* text = ObjectCast<MString>(reference))
        name = text->GetString();
    if (name.empty())
        if (MString* fallback = GetPrefValue("ImageProfile"))
            name = fallback->GetString();
    if (name.empty())
        return nullptr;
    if (name == "-" || name.rfind("- ", 0) == 0) {
        // The displayed image's profile; a reduced copy that does not carry
        // it takes the full image's.
        Handle icc = nullptr;
        for (const TiffIOContext* io : {&preferred, &alternative}) {
            Handle image = nullptr;
            uint32_t type = io == &preferred ? fileType : 0;
            if (RasterOpenImage(nullptr, &image, *io, &type) || !image)
                continue;
            RasterGetAttribute(image, attr::kColourProfile, &icc, sizeof icc);
            RasterCloseImage(image);
            if (icc)
                break;
        }
        if (!icc)
            return nullptr;
        CmProfile profile = CmOpenProfile(HandleDeref(icc), HandleSize(icc));
        HandleDispose(icc);
        *embedded = profile != nullptr;
        return profile;
    }
    for (const CmProfileEntry& entry : CmProfileList())
        if (entry.description == name || entry.path.filename() == name)
            return CmOpenProfile(entry.path);
    return nullptr;
}

}  // namespace

CmProfile OpenPlacedImageProfile(Object* reference, MStream* source, bool* embedded) {
    bool own = false;
    if (!embedded)
        embedded = &own;
    *embedded = false;
    if (!source)
        return nullptr;
    source->Open(0);
    try {
        const TiffIOContext io = StreamIO(source);
        CmProfile profile = FindImageProfile(reference, io, io, 0, embedded);
        source->Close();
        return profile;
    } catch (...) {
        source->Close();
        throw;
    }
}

namespace {
const PlacedRasterPostScript* gPostScript = nullptr;

int32_t WritePostScriptBytes(void* user, const char* bytes, size_t count) {
    const auto* output = static_cast<const PlacedRasterPostScript*>(user);
    return output->write ? output->write(std::string_view(bytes, count)) : 0;
}
}  // namespace

PlacedRasterPostScriptScope::PlacedRasterPostScriptScope(PlacedRasterPostScript output)
    : output_(std::move(output)), previous_(gPostScript) {
    gPostScript = &output_;
}

PlacedRasterPostScriptScope::~PlacedRasterPostScriptScope() { gPostScript = previous_; }

namespace {
PlacedRasterPrintSettingsReader gPrintSettingsReader = nullptr;
Object* gPrintJob = nullptr;
}  // namespace

void SetPlacedRasterPrintSettingsHook(PlacedRasterPrintSettingsReader reader) { gPrintSettingsReader = reader; }

PlacedRasterPrintJob::PlacedRasterPrintJob(Object* job) : previous_(gPrintJob) { gPrintJob = job; }
PlacedRasterPrintJob::~PlacedRasterPrintJob() { gPrintJob = previous_; }

bool CurrentPlacedRasterPrintSettings(PlacedRasterPrintSettings* out) {
    *out = PlacedRasterPrintSettings{};
    if (!gPrintJob || !gPrintSettingsReader)
        return false;
    if (gPrintSettingsReader(gPrintJob, out))
        return true;
    *out = PlacedRasterPrintSettings{};
    return false;
}

void InstallImageMemorySettings() { SetImageMemorySettingsHook(&MemorySettingsFromPrefs); }

const PlacedRasterReport& LastPlacedRasterReport() { return gReport; }

uint32_t PlacedGreyMap(Object* greyMap, uint16_t bits, uint16_t out[16]) {
    const uint32_t n = bits == 1 ? 2 : 16;
    auto* data = ObjectCast<Data>(greyMap);
    if (data && data->GetByteCount() >= static_cast<int32_t>(2 * n)) {
        uint8_t bytes[32];
        data->ReadBytes(0, static_cast<int32_t>(2 * n), bytes);
        for (uint32_t i = 0; i < n; ++i)
            out[i] = LoadBE16(bytes + 2 * i);
    } else {
        for (uint32_t i = 0; i < n; ++i)
            out[i] = static_cast<uint16_t>(i * 200 / (n - 1));
    }
    return n;
}

PlacedScreen PlacedScreenOf(Object* halftone, uint16_t bits, bool transparent) {
    PlacedScreen screen;
    Object* spot = nullptr;
    Fixed angle = 0, frequency = 0;
    if (auto* h = ObjectCast<Halftone>(halftone))
        h->GetScreen(&spot, &angle, &frequency);
    const bool angleSet = angle != 0, frequencySet = frequency != 0;
    screen.frequency = frequencySet ? static_cast<float>(FixedToDouble(frequency)) : 0.0f;
    screen.angle = angleSet ? static_cast<float>(360.0 - FixedToDouble(angle)) : 32767.0f;
    auto* name = ObjectCast<MName>(spot);
    const std::string spotName = name ? name->GetString() : std::string();
    screen.spotKind = spotName == "Line" ? 2 : 1;
    if (bits == 1 || transparent)
        screen.mode = 1;
    else
        screen.mode = (spotName.empty() || spotName == "Default") && !angleSet && !frequencySet ? 3 : 2;
    return screen;
}

namespace {

// The largest drawing kept, in pixels (16 MB at 32 bits), and the most all
// kept drawings hold together: past it, images are drawn by the engine at
// every paint until kept drawings are given up (their images' sources
// change, their size changes, or the images go).
constexpr int64_t kMaxScreenCopyPixels = 4 * 1024 * 1024;
constexpr int64_t kScreenCopyBudgetBytes = 96 * 1024 * 1024;
int64_t gScreenCopyBytes = 0;
bool gScreenCopies = true;

}  // namespace

struct PlacedScreenCopy::State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { gScreenCopyBytes -= heldBytes; }
    std::vector<int64_t> key;
    // False when the engine left pixels of the destination unwritten: such a
    // drawing is not copied.
    bool usable = false;
    plat::Bitmap pixels;
    int64_t heldBytes = 0;
};

namespace {

// What the pixel filters make of a fixed row of colours: lens effects and
// display colour adjustments change it, so a kept drawing made under other
// filters is not copied.
uint64_t PixelFilterFingerprint() {
    const RasterPixelFilter filter = RasterRgbFilter();
    if (!filter)
        return 0;
    uint8_t row[4 * 27];
    for (int i = 0; i < 27; ++i) {
        row[4 * i] = static_cast<uint8_t>((i % 3) * 127);
        row[4 * i + 1] = static_cast<uint8_t>((i / 3 % 3) * 127);
        row[4 * i + 2] = static_cast<uint8_t>((i / 9) * 127);
        row[4 * i + 3] = 0;
    }
    filter(row, 27, nullptr);
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : row)
        h = (h ^ b) * 1099511628211ull;
    return h | 1;
}

constexpr uint32_t kUnwritten = 0xA5010203u;

// Draws the image through the engine into a bitmap of the destination's
// size, filled beforehand with a value the engine never writes (its unused
// byte set): where it is left, the engine wrote nothing, and the drawing is
// not kept (state->usable stays false). The bitmap holds the drawing either
// way; an empty one when no device context could be made.
plat::Bitmap DrawScreenCopy(Handle c, const ImgDrawRect& bounds, const ImgDrawRect& cropRect, int32_t w, int32_t h,
                            PlacedScreenCopy::State* state) {
    plat::Bitmap drawn = plat::Bitmap::create(w, h, 32);
    for (int32_t y = 0; y < h; ++y)
        std::fill_n(reinterpret_cast<uint32_t*>(drawn.row(y)), w, kUnwritten);
    std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(drawn);
    if (!dc)
        return plat::Bitmap();
    ImgDrawPort target;
    target.dc = dc.get();
    const ImgDrawRect whole{0, 0, w, h};
    Check(ImgDrawToPort(c, bounds, cropRect, whole, whole, target));
    bool complete = !DrawAborted();
    for (int32_t y = 0; y < h && complete; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(drawn.row(y));
        complete = std::find(row, row + w, kUnwritten) == row + w;
    }
    if (complete) {
        state->usable = true;
        state->pixels = drawn;
        state->heldBytes = int64_t{w} * h * 4;
        gScreenCopyBytes += state->heldBytes;
    }
    return drawn;
}

// Copies the drawing's pixels within the clip (device pixels) to the device
// at the destination's corner: all of them, or with `writtenOnly` the runs
// the engine wrote.
void CopyScreenDrawing(plat::DC* dc, const plat::Bitmap& drawn, const ImgDrawRect& destination,
                       const ImgDrawRect& clip, bool writtenOnly) {
    std::unique_ptr<plat::DC> source = plat::DC::onBitmap(drawn);
    if (!source)
        return;
    if (!writtenOnly) {
        dc->bitBlt(plat::Rect{clip.left, clip.top, clip.right, clip.bottom}, source.get(),
                   plat::Point{clip.left - destination.left, clip.top - destination.top}, plat::SRCCOPY);
        return;
    }
    for (int32_t y = clip.top; y < clip.bottom; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(drawn.row(y - destination.top));
        int32_t x = clip.left;
        while (x < clip.right) {
            while (x < clip.right && row[x - destination.left] == kUnwritten)
                ++x;
            const int32_t start = x;
            while (x < clip.right && row[x - destination.left] != kUnwritten)
                ++x;
            if (x > start)
                dc->bitBlt(plat::Rect{start, y, x, y + 1}, source.get(),
                           plat::Point{start - destination.left, y - destination.top}, plat::SRCCOPY);
        }
    }
}

}  // namespace

void UsePlacedScreenCopiesForTesting(bool use) { gScreenCopies = use; }

bool DrawPlacedRaster(MStream* display, MStream* full, Object* greyMap, Object* halftone, uint32_t fileType,
                      const RasterImageInfo* infoIn, const FixedMatrix* placement, const uint16_t* colour,
                      bool transparent, int16_t mode, Object* profileRef, bool lensBackground,
                      PlacedScreenCopy* screenCopy) {
    gReport = PlacedRasterReport{};
    if (!display)
        Raise(err::kMemory);
    DrawingScope scope;
    // 1. The drawing state and the sources.
    PortPush();
    scope.pushed = true;
    display->Open(0);
    scope.opened[0] = display;
    // The full image is opened for writing, to keep the grey map and screen
    // in its file; a file that cannot be written (read-only media, a
    // locked file) is still drawn, without them.
    bool writable = full != nullptr;
    if (full && full != display) {
        try {
            full->Open(2);
        } catch (const ExceptionRec&) {
            full->Open(0);
            writable = false;
        }
        scope.opened[1] = full;
    }
    TiffIOContext preferred = StreamIO(display);
    TiffIOContext alternative = full ? StreamIO(full) : preferred;

    // 2. The summary.
    RasterImageInfo info{};
    if (infoIn)
        info = *infoIn;
    else
        Check(ReadRasterImageInfo(preferred, fileType, &info));
    if (info.width == 0 || info.height == 0 || info.pixelsPerPointX <= 0 || info.pixelsPerPointY <= 0)
        Raise(kRasterBadValue);
    RasterCrop crop = info.crop;
    if (crop.visibleWidth == 0 || crop.visibleHeight == 0)
        crop = RasterCrop{static_cast<uint16_t>(std::min<uint32_t>(info.width, 0xFFFF)),
                          static_cast<uint16_t>(std::min<uint32_t>(info.height, 0xFFFF)),
                          static_cast<uint16_t>(std::min<uint32_t>(info.width, 0xFFFF)),
                          static_cast<uint16_t>(std::min<uint32_t>(info.height, 0xFFFF)), 0, 0};

    // 3. The colour profile of RGB images.
    const int cmMode = CmGetMode();
    if ((cmMode == kCmProfiles || cmMode == kCmDisplay) && info.kind == 2) {
        bool embedded = false;
        scope.profile = FindImageProfile(profileRef, preferred, alternative, fileType, &embedded);
        gReport.embeddedProfile = embedded;
        // The pixel filters convert from it to the monitor's colours for
        // this drawing.
        if (scope.profile) {
            scope.colour = std::make_unique<ImageProfileScope>(scope.profile);
            gReport.profileConverts = scope.colour->Converts();
        }
    }

    // 4. Transparency only for one-channel images.
    if (info.kind != 0 && info.kind != 1)
        transparent = false;

    // 5. Grey map and screen, written into the full-resolution image.
    if (full && (info.kind == 0 || info.kind == 1)) {
        uint32_t sniffed = 0;  // no type: the format is taken from the first bytes
        Handle image = nullptr;
        Check(RasterOpenImage(nullptr, &image, alternative, &sniffed));
        if (!image)
            Raise(err::kMemory);
        scope.image = image;
        uint16_t map[16];
        const uint32_t n = PlacedGreyMap(greyMap, info.bits, map);
        const PlacedScreen screen = PlacedScreenOf(halftone, info.bits, transparent);
        // Attributes an image cannot hold (a PNG or BMP file, a palette
        // image) are passed over: the drawing does not depend on them.
        auto store = [&](int16_t selector, const void* value, size_t size) {
            const uint16_t status = RasterSetAttribute(image, selector, value, size, writable ? &alternative : nullptr);
            if (status && status != kRasterNotApplicable)
                Raise(status);
        };
        store(attr::kGreyMap, map, 2 * n);
        store(attr::kScreenFrequency, &screen.frequency, 4);
        store(attr::kScreenAngle, &screen.angle, 4);
        store(attr::kSpotKind, &screen.spotKind, 2);
        store(attr::kScreenMode, &screen.mode, 2);
        RasterCloseImage(image);
        scope.image = nullptr;
    }

    // 6. The port's colour and state on the device.
    PortSetGray(0);
    PortForceFocus();
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    if (!dc)
        Raise(err::kMemory);

    // 7. The engine's context.
    Check(ImgDrawNew(nullptr, &scope.context));
    const Handle c = scope.context;
    using namespace imgdraw;
    const bool print = mode == kPlacedRasterPrintMode;
    const PlacedRasterPostScript* postScript = print ? gPostScript : nullptr;
    const int32_t kind = postScript ? (postScript->colour ? 5 : 6) : print ? 1 : 9;
    const int32_t transparentFlag = transparent ? 1 : 0;
    const int32_t atLeastTwo = mode >= 2 ? 1 : 0;
    const int32_t bandTen = mode >= 2 && !print ? 1 : 0;
    const int32_t printing = print ? 1 : 0;
    const int16_t ten = 10000, four = 4, nine = 1;
    ImgDrawAbortProc abort = &DrawAbortCheck;
    ClearDrawAborted();
    Check(ImgDrawSetOption(c, kAbortProc, &abort));
    Check(ImgDrawSetOption(c, kAlternativeSource, full ? &alternative : &preferred));
    Check(ImgDrawSetOption(c, kPreferredSource, &preferred));
    Check(ImgDrawSetOption(c, kFileType, &fileType));
    Check(ImgDrawSetOption(c, kOpenSources, nullptr));
    Check(ImgDrawSetOption(c, kTransparent, &transparentFlag));
    Check(ImgDrawSetOption(c, kBandSwitch, &atLeastTwo));
    Check(ImgDrawSetOption(c, kBandRows, &ten));
    Check(ImgDrawSetOption(c, kBandSix, &four));
    if (dc->hasClip() && !postScript) {
        const plat::Region region = dc->clipRegion();
        Check(ImgDrawSetOption(c, kClipRegion, &region));
    }
    ImgDrawPSOutput psOutput;
    if (postScript) {
        psOutput.write = &WritePostScriptBytes;
        psOutput.user = const_cast<PlacedRasterPostScript*>(postScript);
        const int32_t raw = postScript->rawData ? 1 : 0, colourSwitch = postScript->colour ? 1 : 0,
                      omit = postScript->omitData ? 1 : 0, separating = postScript->separating ? 1 : 0;
        Check(ImgDrawSetOption(c, kPostScriptOutput, &psOutput));
        Check(ImgDrawSetOption(c, kRawData, &raw));
        Check(ImgDrawSetOption(c, kColourSwitch, &colourSwitch));
        Check(ImgDrawSetOption(c, kOmitData, &omit));
        if (!postScript->opiFileName.empty())
            Check(ImgDrawSetOption(c, kOpiFileName, postScript->opiFileName.c_str()));
        Check(ImgDrawSetOption(c, kSeparating, &separating));
        if (postScript->separating)
            Check(ImgDrawSetOption(c, kPlateName, postScript->plate.c_str()));
    }
    // The port's matrix: user space to device pixels.
    double port[6];
    MatrixValues(PortCurrentFrame() ? PortCurrentFrame()->userMatrix : kIdentityMatrix, port);
    const double devicePixelsPerPoint = std::sqrt(std::abs(port[0] * port[3] - port[1] * port[2]));
    // Print drawing takes the job's resolution, plates and colour mode.
    PlacedRasterPrintSettings job;
    const bool jobSettings = print && CurrentPlacedRasterPrintSettings(&job);
    const long dpi = postScript ? postScript->resolution
                     : jobSettings && job.resolution > 0 ? job.resolution
                                                         : std::lround(devicePixelsPerPoint * 72);
    const auto deviceDpi = static_cast<int16_t>(std::clamp(dpi, 1L, 32767L));
    Check(ImgDrawSetOption(c, kDeviceResolution, &deviceDpi));
    Check(ImgDrawSetOption(c, kBandTen, &bandTen));
    Check(ImgDrawSetOption(c, kOutputKind, &kind));
    Check(ImgDrawSetOption(c, kPrinting, &printing));
    if (print)
        Check(ImgDrawSetOption(c, kBandNine, &nine));
    if (jobSettings) {
        const int32_t separating = job.separating ? 1 : 0;
        Check(ImgDrawSetOption(c, kSeparating, &separating));
        if (job.separating)
            Check(ImgDrawSetOption(c, kPlateName, job.plate.c_str()));
    }
    const int32_t keepColour = jobSettings && !job.keepColour ? 0 : 1;
    Check(ImgDrawSetOption(c, kKeepColour, &keepColour));
    // The element's grey map also reaches the engine directly: a file that
    // holds no place for it (no private tags) is drawn through it all the same.
    if (greyMap && (info.kind == 0 || info.kind == 1) && !info.palette) {
        ImgDrawGreyLevels levels;
        levels.count = static_cast<uint16_t>(PlacedGreyMap(greyMap, info.bits, levels.levels));
        Check(ImgDrawSetOption(c, kGreyLevels, &levels));
    }
    gReport.deviceResolution = deviceDpi;
    gReport.separating = jobSettings && job.separating;
    gReport.plate = jobSettings && job.separating ? job.plate : std::string();
    gReport.keepColour = keepColour != 0;
    uint8_t rgb[3] = {0, 0, 0};
    if (colour && (colour[0] || colour[1] || colour[2]))
        for (int k = 0; k < 3; ++k)
            rgb[k] = static_cast<uint8_t>(colour[k] >> 8);
    Check(ImgDrawSetOption(c, kImageColour, rgb));
    uint8_t background[3] = {255, 255, 255};
    if (lensBackground) {
        const uint16_t white[3] = {65535, 65535, 65535};
        uint16_t through[3];
        ApplyLensEffectsRGB(through, white, mode);
        for (int k = 0; k < 3; ++k)
            background[k] = static_cast<uint8_t>(through[k] >> 8);
    }
    Check(ImgDrawSetOption(c, kBackground, background));
    gReport.outputKind = kind;

    // 8. Geometry: the crop in points with the origin at the image's
    // bottom left, and the user-to-device matrix.
    const double ppx = FixedToDouble(info.pixelsPerPointX), ppy = FixedToDouble(info.pixelsPerPointY);
    const double left = crop.left / ppx, right = left + crop.visibleWidth / ppx;
    const double top = (double(info.height) - crop.top) / ppy, bottom = top - crop.visibleHeight / ppy;
    double userToDevice[6];
    std::memcpy(userToDevice, port, sizeof port);
    if (placement) {
        double m[6];
        MatrixValues(*placement, m);
        Concat(m, port, userToDevice);
    }
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (double x : {left, right})
        for (double y : {top, bottom}) {
            const double p[2] = {x * userToDevice[0] + y * userToDevice[2] + userToDevice[4],
                                 x * userToDevice[1] + y * userToDevice[3] + userToDevice[5]};
            for (int k = 0; k < 2; ++k) {
                if (!std::isfinite(p[k]) || std::abs(p[k]) > kPlacedRasterMaxDevice)
                    NothingToShow();
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        }
    ImgDrawRect destination{static_cast<int32_t>(std::floor(lo[0] + 0.5)), static_cast<int32_t>(std::floor(lo[1] + 0.5)),
                            static_cast<int32_t>(std::floor(hi[0] + 0.5)), static_cast<int32_t>(std::floor(hi[1] + 0.5))};
    if (postScript) {
        // In points the rounding would cut pixels off the edges: the
        // PostScript output places the image by its matrix and takes the
        // rectangle only as the part to write.
        destination = {static_cast<int32_t>(std::floor(lo[0])) - 1, static_cast<int32_t>(std::floor(lo[1])) - 1,
                       static_cast<int32_t>(std::ceil(hi[0])) + 1, static_cast<int32_t>(std::ceil(hi[1])) + 1};
        // The OPI position: the four corners on the page, lower left first.
        float corners[8];
        const double pts[4][2] = {{left, bottom}, {left, top}, {right, top}, {right, bottom}};
        for (int i = 0; i < 4; ++i) {
            corners[2 * i] = static_cast<float>(pts[i][0] * userToDevice[0] + pts[i][1] * userToDevice[2] + userToDevice[4]);
            corners[2 * i + 1] = static_cast<float>(pts[i][0] * userToDevice[1] + pts[i][1] * userToDevice[3] + userToDevice[5]);
        }
        Check(ImgDrawSetOption(c, kImagePosition, corners));
    }
    if (destination.right <= destination.left || destination.bottom <= destination.top)
        NothingToShow();
    // Pixels to device: pixel rows go down, points up.
    const double dpiX = FixedToDouble(info.dpiX) > 0 ? FixedToDouble(info.dpiX) : ppx * 72;
    const double dpiY = FixedToDouble(info.dpiY) > 0 ? FixedToDouble(info.dpiY) : ppy * 72;
    const double heightPt = info.height * 72.0 / dpiY;
    const double toPoints[6] = {72.0 / dpiX, 0, 0, -72.0 / dpiY, 0, heightPt};
    double pixelToDevice[6];
    Concat(toPoints, userToDevice, pixelToDevice);
    constexpr double kStraight = 1.0 / 65536;
    if (std::abs(pixelToDevice[1]) > kStraight || std::abs(pixelToDevice[2]) > kStraight || pixelToDevice[0] < 0 ||
        pixelToDevice[3] < 0) {
        const FixedAffine matrix{ToFixed(pixelToDevice[0]), ToFixed(pixelToDevice[1]), ToFixed(pixelToDevice[2]),
                                 ToFixed(pixelToDevice[3]), ToFixed(pixelToDevice[4]), ToFixed(pixelToDevice[5])};
        const int16_t one = 1;
        Check(ImgDrawSetOption(c, kMatrix, &matrix));
        Check(ImgDrawSetOption(c, kResampling, &one));
        gReport.matrixGiven = true;
    }

    // 9. The clip: the port's clip bounds within the destination.
    ImgDrawRect clip = destination;
    if (dc->hasClip() && !postScript) {
        plat::Rect box;
        dc->clipBox(box);
        clip = {std::max(box.left, destination.left), std::max(box.top, destination.top),
                std::min(box.right, destination.right), std::min(box.bottom, destination.bottom)};
    }
    if (clip.right <= clip.left || clip.bottom <= clip.top)
        NothingToShow();

    // 10. Print snapping onto whole multiples of the crop.
    const ImgDrawRect cropRect{crop.left, crop.top, crop.left + crop.visibleWidth, crop.top + crop.visibleHeight};
    if (!postScript)
        SnapDestRectToScale(kind, &clip, &destination, cropRect);

    // 11. and 12. Draw.
    if (destination.right <= destination.left || destination.bottom <= destination.top)
        NothingToShow();
    gReport.destination[0] = destination.left;
    gReport.destination[1] = destination.top;
    gReport.destination[2] = destination.right;
    gReport.destination[3] = destination.bottom;
    gReport.clip[0] = clip.left;
    gReport.clip[1] = clip.top;
    gReport.clip[2] = clip.right;
    gReport.clip[3] = clip.bottom;
    ImgDrawPort target;
    target.dc = dc;
    const ImgDrawRect bounds{0, 0, static_cast<int32_t>(info.width), static_cast<int32_t>(info.height)};
    const int32_t w = destination.right - destination.left, h = destination.bottom - destination.top;
    if (screenCopy && gScreenCopies && !print && !transparent && !gReport.matrixGiven && dc->bitmap().bpp() == 32 &&
        int64_t{w} * h <= kMaxScreenCopyPixels) {
        const std::vector<int64_t> key = {w, h, cropRect.left, cropRect.top, cropRect.right, cropRect.bottom,
                                          bounds.right, bounds.bottom, int64_t{fileType}, int64_t{info.kind},
                                          int64_t{info.bits}, int64_t{deviceDpi}, keepColour, rgb[0], rgb[1], rgb[2],
                                          background[0], background[1], background[2], mode, cmMode,
                                          gReport.profileConverts ? 1 : 0,
                                          static_cast<int64_t>(PixelFilterFingerprint()),
                                          static_cast<int64_t>(display->GetSize())};
        if (screenCopy->state_ && screenCopy->state_->key != key)
            screenCopy->Forget();
        if (!screenCopy->state_ && gScreenCopyBytes + int64_t{w} * h * 4 <= kScreenCopyBudgetBytes) {
            // Drawn by the engine this once, into the copy; the engine's
            // context serves one drawing, so the device gets the copy's
            // pixels whether it is kept or not.
            auto state = std::make_shared<PlacedScreenCopy::State>();
            state->key = key;
            const plat::Bitmap drawn = DrawScreenCopy(c, bounds, cropRect, w, h, state.get());
            if (!drawn.empty()) {
                CopyScreenDrawing(dc, drawn, destination, clip, !state->usable);
                if (!DrawAborted())
                    screenCopy->state_ = std::move(state);
                gReport.drawn = true;
                return true;
            }
        } else if (screenCopy->state_ && screenCopy->state_->usable) {
            CopyScreenDrawing(dc, screenCopy->state_->pixels, destination, clip, false);
            gReport.drawn = true;
            return true;
        }
    }
    if (postScript) {
        // The PostScript output's own answers (0x5101: nothing to write, or
        // a pixel format it cannot write) are the caller's to judge.
        gReport.postScriptResult = ImgDrawToPort(c, bounds, cropRect, destination, clip, target);
        gReport.drawn = gReport.postScriptResult == 0;
        return gReport.drawn;
    }
    Check(ImgDrawToPort(c, bounds, cropRect, destination, clip, target));
    gReport.drawn = true;
    // 13. The scope releases the profile, the state, the context and the
    // streams.
    return true;
}

}  // namespace iw

/*
 * Writes a placed raster image into a PostScript job by one of two routes. WritePlacedRasterPS
 * gathers the image's facts and the covered pixel area into a RasterPSWriter, lets
 * ChooseRasterPSMode pick the sample layout, then emits optional OPI comments and either a
 * placeholder or the pixel data, which WriteData converts row by row into planes.
 * WritePlacedRasterThroughEngine instead runs DrawPlacedRaster inside a PostScript scope whose
 * callback feeds the same emitter. Both start by resetting the shared report, and
 * SetRasterDataCounts decides whether WriteData brackets the data with its byte count.
 */
#include "Core/Db/PlacedRasterPS.h"

#include "Core/Object/Filter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/ImageCaches.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/PlacedRaster.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "Core/Render/DrawPort.h"
#include "Core/ImageLib/PackBits.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Resources/AppResources.h"

namespace iw {
namespace {

// Bit 0 makes WriteData bracket the image data with the begin and end templates and expand the
// count escape; the other bits are not read here.
uint32_t gRasterDataCounts = 0;
// Cleared at the start of both write functions and filled as they go, so an early return leaves
// wrote unset. LastPlacedRasterPSReport hands out a reference to this object, so a caller that
// needs the values beyond the next write has to copy them.
PlacedRasterPSReport gRasterPSReport;

// Template numbers.
constexpr int32_t kRpsTplGsave = 0;
constexpr int32_t kRpsTplGrestore = 1;
// Each operator base is followed by two more numbers: WriteData adds one for binary data and one
// for language level 2. With four components, hexadecimal level 1 gives 197, binary level 2 gives
// 199, and binary level 1 and hexadecimal level 2 share 198. A renumbering must keep the three in
// a row.
constexpr int32_t kRpsTplOperatorOne = 191;
constexpr int32_t kRpsTplOperatorThree = 194;
constexpr int32_t kRpsTplOperatorFour = 197;
// The data templates come in pairs: the number named here is the set-up, and the next one (201 for
// 200, 217 for 216) is the text WriteData puts directly before the first row.
constexpr int32_t kRpsTplPlateData = 200;
constexpr int32_t kRpsTplGreyData = 202;
constexpr int32_t kRpsTplMaskData = 204;
constexpr int32_t kRpsTplPlanesData = 206;
constexpr int32_t kRpsTplSpotData = 208;
constexpr int32_t kRpsTplBeginData = 210;
constexpr int32_t kRpsTplEndData = 211;
constexpr int32_t kRpsTplOPIBegin = 212;
constexpr int32_t kRpsTplOPIEnd = 213;
constexpr int32_t kRpsTplMaskBackground = 270;
constexpr int32_t kRpsTplMaskBackgroundLevel1 = 269;
constexpr int32_t kRpsTplPlateDataLevel1 = 216;
constexpr int32_t kRpsTplSeparated = 271;
constexpr int32_t kRpsTplOPIObject = 300;

constexpr char kRpsHexDigits[] = "0123456789ABCDEF";

// std::to_chars ignores the locale, so the decimal separator is a point, as PostScript requires. A
// value that is not finite becomes 0, and a tiny negative such as -0.0000001, which would print as
// "-0.000000", becomes plain zero.
std::string RpsFixed6(double v) {
    if (!std::isfinite(v))
        v = 0;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    std::string s(buf, r.ptr);
    if (s == "-0.000000")
        s = "0.000000";
    return s;
}

std::string RpsDecimal(int64_t v) { return std::to_string(v); }

// a x b / 255 rounded, 0 when either is 0.
int32_t RpsMul255(int32_t a, int32_t b) {
    if (a == 0 || b == 0)
        return 0;
    // The shifts replace a division by 255: for 200 and 100, p is 20000 and (20000 + 128 + 78) >>
    // 8 gives 78, where the exact value is 78.43. 255 x 255 gives 255 again, so full ink stays
    // full.
    const int32_t p = a * b;
    return (p + 128 + (p >> 8)) >> 8;
}

struct RpsMatrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

// A FixedMatrix holds either fixed-point numbers or, with kMtxFloat set, the bit patterns of
// floats in the same fields. Reading one form as the other would give meaningless coefficients, so
// the flag is tested before the conversion.
RpsMatrix RpsToReal(const FixedMatrix& m) {
    if (m.flags & kMtxFloat)
        return {MtxBitsFloat(m.a), MtxBitsFloat(m.b), MtxBitsFloat(m.c),
                MtxBitsFloat(m.d), MtxBitsFloat(m.tx), MtxBitsFloat(m.ty)};
    return {FixedToDouble(m.a), FixedToDouble(m.b), FixedToDouble(m.c),
            FixedToDouble(m.d), FixedToDouble(m.tx), FixedToDouble(m.ty)};
}

std::array<double, 2> RpsApply(const RpsMatrix& m, double x, double y) {
    return {m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty};
}

// The inverse; the identity when the matrix cannot be inverted.
RpsMatrix RpsInvert(const RpsMatrix& m) {
    const double det = m.a * m.d - m.b * m.c;
    if (det == 0 || !std::isfinite(det))
        return {};
    RpsMatrix r;
    r.a = m.d / det;
    r.b = -m.b / det;
    r.c = -m.c / det;
    r.d = m.a / det;
    // The translation goes through the already inverted linear part, so r.a to r.d must be set
    // before these two lines. With a = d = 2 and tx = 10, r.a is 0.5 and r.tx is -5, which sends
    // 10 back to 0.
    r.tx = -(r.a * m.tx + r.c * m.ty);
    r.ty = -(r.b * m.tx + r.d * m.ty);
    return r;
}

// One sample of bits bits starting bitPos bits into row.
uint32_t RpsSampleAt(const uint8_t* row, uint64_t bitPos, uint16_t bits) {
    if (bits == 8)
        return row[bitPos >> 3];
    const uint8_t byte = row[bitPos >> 3];
    // bits is 1, 2 or 4 here, so a sample never straddles two bytes. Samples lie most significant
    // first: a 2-bit sample at bit 4 of its byte is shifted down by 8 - 2 - 4 = 2.
    const unsigned shift = 8 - bits - static_cast<unsigned>(bitPos & 7);
    return (byte >> shift) & ((1u << bits) - 1);
}

// Packs samples of bits bits, most significant first.
void RpsPackSamples(const std::vector<uint8_t>& samples, uint16_t bits, std::vector<uint8_t>& out) {
    if (bits == 8) {
        out = samples;
        return;
    }
    // out is replaced, not appended to, and the row is padded with zero bits to a whole byte, as
    // PostScript image rows must be. Three 4-bit samples 5, 10 and 3 give the two bytes 5A 30. The
    // samples must already fit in bits, since higher bits would spill into the sample before.
    out.assign((samples.size() * bits + 7) / 8, 0);
    uint64_t pos = 0;
    for (uint8_t s : samples) {
        out[pos >> 3] |= static_cast<uint8_t>(s << (8 - bits - (pos & 7)));
        pos += bits;
    }
}

// Maps a 16-bit ink amount to PostScript's range of 0 to 1 with three decimals: 65535 gives
// "1.000" and 32768 gives "0.500".
std::string RpsInkReal(uint16_t v) {
    char buf[32];
    const double x = v == 65535 ? 1.0 : v / 65535.0;
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 3);
    return std::string(buf, r.ptr);
}

std::string RpsCmykText(Color6* colour) {
    if (!colour)
        return "0 0 0 1";
    uint16_t c[4];
    colour->GetCMYK(c);
    return RpsInkReal(c[0]) + " " + RpsInkReal(c[1]) + " " + RpsInkReal(c[2]) + " " + RpsInkReal(c[3]);
}

// Takes the colour's own name, then the program's list string, then "Black", so the result is
// never empty and can go straight into a comment or a PostScript string once it has passed
// PSCommentSafe.
std::string RpsColourName(Color6* colour) {
    if (colour) {
        const std::string name = colour->GetNameText();
        if (!name.empty())
            return name;
    }
    std::string fallback = LoadListString(20163, 5);
    return fallback.empty() ? std::string("Black") : fallback;
}

struct RpsArea {
    uint32_t left = 0, top = 0, width = 0, height = 0;
};

// Turns a rectangle in the image's own points (y upwards) into pixel columns and rows counted from
// the top left of bounds. The start is rounded down and the size up, so that partly covered pixels
// are included: at 2 pixels per point, x from 10.25 to 20.5 gives left 20 and width 21. The size
// is cut at the image's far edges, and an area with width 0 tells the caller that there is nothing
// to write.
RpsArea RpsAreaOf(const FixedRect& rect, const FixedRect& bounds, const RasterImageInfo& info) {
    RpsArea a;
    const double ppx = FixedToDouble(info.pixelsPerPointX);
    const double ppy = FixedToDouble(info.pixelsPerPointY);
    const double left = std::floor(FixedToDouble(rect.x0 - bounds.x0) * ppx);
    const double top = std::floor(FixedToDouble(bounds.y1 - rect.y1) * ppy);
    const double width = std::ceil(FixedToDouble(rect.x1 - rect.x0) * ppx);
    const double height = std::ceil(FixedToDouble(rect.y1 - rect.y0) * ppy);
    if (!(width >= 1) || !(height >= 1))
        return a;
    const double l = std::max(0.0, left), t = std::max(0.0, top);
    if (l >= info.width || t >= info.height)
        return a;
    a.left = static_cast<uint32_t>(l);
    a.top = static_cast<uint32_t>(t);
    a.width = static_cast<uint32_t>(std::min<double>(width, info.width - a.left));
    a.height = static_cast<uint32_t>(std::min<double>(height, info.height - a.top));
    return a;
}

// RGB to the separation printer's inks for one image. Under colour
// management through profiles (modes 3 and 4) the transform goes from the
// image's profile (the one "ImageSources" names, or its own) to the
// separation profile, and is released with the image; without one the
// monitor's profile stands for the image's. Other modes keep the program's
// conversion tables.
class RpsSeparation {
public:
    RpsSeparation(Cache* cache, Object* reference) {
        const int mode = CmGetMode();
        managed_ = mode == kCmProfiles || mode == kCmDisplay;
        if (!managed_)
            return;
        OPtr<MStream> source(cache->GetImageSource());
        profile_ = OpenPlacedImageProfile(reference, source.get(), nullptr);
        if (!profile_)
            return;
        const CmProfileRef image{1, profile_};
        // A profile of another colour space cannot serve as the source for these pixels, so no
        // transform is built and Convert falls back to its other conversions. The profile stays in
        // profile_ and the destructor still closes it.
        if (!CmProfileIsSpace(image, 0))
            return;
        CmEnsureProfiles();
        const CmProfileRef& printer =
            CmSeparationProfile().IsOpen() ? CmSeparationProfile() : CmDefaultSeparationProfile();
        CmBuildXform(xform_, image, printer);
    }
    // The transform goes before the profile it was built from. This also runs when the constructor
    // returned early, with xform_ not built and perhaps no profile.
    ~RpsSeparation() {
        CmFreeXform(xform_);
        if (profile_)
            CmCloseProfile(profile_);
    }
    RpsSeparation(const RpsSeparation&) = delete;
    RpsSeparation& operator=(const RpsSeparation&) = delete;
    bool FromImageProfile() const { return xform_.IsBuilt(); }

    void Convert(const uint16_t rgb[3], uint16_t cmyk[4]) {
        // Neighbouring pixels are often equal, so the last conversion is kept and repeated without
        // going through colour management. The result must therefore depend on rgb alone for the
        // life of the object.
        if (haveLast_ && std::equal(rgb, rgb + 3, lastRgb_)) {
            std::copy(lastCmyk_, lastCmyk_ + 4, cmyk);
            return;
        }
        // The image's own transform comes first. Without one, kCmProfiles mode converts from the
        // monitor's profile, and everything else, kCmDisplay mode included, uses the plain ink
        // conversion.
        if (xform_.IsBuilt())
            CmXformRGBToCMYKOrPlain(xform_, rgb, cmyk);
        else if (managed_ && CmGetMode() == kCmProfiles)
            CmMonitorToSeparation(rgb, cmyk);
        else
            CmRgbToInks(rgb, cmyk);
        std::copy(rgb, rgb + 3, lastRgb_);
        std::copy(cmyk, cmyk + 4, lastCmyk_);
        haveLast_ = true;
    }

private:
    bool managed_ = false;
    CmProfile profile_ = nullptr;
    CmXformRef xform_;
    bool haveLast_ = false;
    uint16_t lastRgb_[3] = {}, lastCmyk_[4] = {};
};

// Ends the cache's row access on every way out.
struct RpsRowAccess {
    Cache* cache;
    explicit RpsRowAccess(Cache* c) : cache(c) { cache->OpenRows(); }
    ~RpsRowAccess() { cache->ReleaseRows(); }
};

}  // namespace

// Answers the previous flags, so a caller can put them back after its job.
uint32_t SetRasterDataCounts(uint32_t flags) {
    const uint32_t before = gRasterDataCounts;
    gRasterDataCounts = flags;
    return before;
}

const PlacedRasterPSReport& LastPlacedRasterPSReport() { return gRasterPSReport; }

// Picks how the pixels are written from facts alone, without touching the image or the job. Kind 2
// takes the RGB modes and kind 3 the CMYK modes; other images have one channel and go by
// transparency and ink. Modes that compute new ink or grey values ask for 8 bits, while those that
// pass or tint the samples keep the image's depth.
RasterPSModeChoice ChooseRasterPSMode(const RasterPSModeQuery& q) {
    RasterPSModeChoice c;
    const uint16_t imageBits = q.bits;
    auto set = [&](RasterPSMode mode, uint16_t components, uint16_t bits) {
        c.mode = mode;
        c.components = components;
        c.bits = bits;
    };
    if (q.imageKind == 2) {
        // Grey printing is tested before separation, so a job with both set gets a grey plane
        // rather than a plate.
        if (q.printGrey)
            set(kRasterPSRgbGrey, 1, 8);
        else if (q.separated)
            set(kRasterPSRgbPlate, 1, 8);
        else if (q.rgbToCmyk)
            set(kRasterPSRgbToCmyk, 4, 8);
        else
            set(kRasterPSRgb, q.samples, imageBits);
        return c;
    }
    if (q.imageKind == 3) {
        if (q.printGrey)
            set(kRasterPSCmykGrey, 1, 8);
        else if (q.separated)
            set(kRasterPSCmykPlate, 1, imageBits);
        else
            set(kRasterPSCmyk, q.samples, imageBits);
        return c;
    }
    if (q.transparent) {
        set(kRasterPSMask, 1, 1);
        return c;
    }
    switch (q.colour) {
    case RasterColourKind::kNone: set(kRasterPSGrey, 1, imageBits); break;
    case RasterColourKind::kProcess:
        if (q.printGrey)
            set(kRasterPSProcessGrey, 1, imageBits);
        else if (q.separated)
            set(kRasterPSProcessPlate, 1, 8);
        else
            set(kRasterPSProcessCmyk, 4, 8);
        break;
    case RasterColourKind::kSpot:
        // On its own plate the ink is written as a plain plate. A level-2 job with the same ink on
        // another plate still gets kRasterPSSpot, because there the ink's colour space decides
        // where it lands.
        if (q.separated && q.ownPlate)
            set(kRasterPSSpotPlate, 1, imageBits);
        else if (q.levelOne) {
            // Level 1 has no ink colour spaces: the ink's tints are written
            // as their process equivalent, in grey where the job is not in
            // colour, on the process plates of a separated job.
            if (q.separated)
                set(kRasterPSProcessPlate, 1, 8);
            else if (q.printGrey)
                set(kRasterPSProcessGrey, 1, imageBits);
            else
                set(kRasterPSProcessCmyk, 4, 8);
        } else
            set(kRasterPSSpot, 1, imageBits);
        break;
    case RasterColourKind::kKind5: set(kRasterPSKind5, 1, imageBits); break;
    }
    // An opaque one-bit image in one of these modes is written as a mask, with maskFallback
    // telling WriteData to emit the background template first. A one-bit grey image without colour
    // thus goes from kRasterPSGrey to kRasterPSMask with 1 component of 1 bit. The process plate
    // is not in the list and keeps its 8-bit plane, and an active lens prevents the change because
    // it tints the white too.
    const bool fallbackMode = c.mode == kRasterPSGrey || c.mode == kRasterPSProcessCmyk ||
                              c.mode == kRasterPSProcessGrey || c.mode == kRasterPSSpot ||
                              c.mode == kRasterPSSpotPlate;
    if (fallbackMode && q.bits == 1 && q.samples == 1 && !q.lensActive && !q.noMaskFallback) {
        set(kRasterPSMask, 1, 1);
        c.maskFallback = true;
    }
    return c;
}

// Breaks the line after every 32 bytes (64 digits) and ends a shorter last line as well, so that
// the output finishes with one line end and empty input gives an empty string. RasterPlaneRowBytes
// must predict exactly this length.
std::string RasterHexRow(const uint8_t* bytes, size_t count) {
    std::string out;
    out.reserve(count * 2 + (count / 32 + 1) * 2);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(kRpsHexDigits[bytes[i] >> 4]);
        out.push_back(kRpsHexDigits[bytes[i] & 15]);
        if ((i + 1) % 32 == 0)
            out.append("\r\n");
    }
    if (count % 32 != 0)
        out.append("\r\n");
    return out;
}

// The length of one packed plane row as it is written, line ends included. A row of 100 8-bit
// samples in hexadecimal takes 200 digits, 3 x 2 bytes for the full lines and 2 for the rest, 208
// in all; 64 samples take 132, since the second full line already ends the row. The byte count
// announced before the data relies on it.
uint64_t RasterPlaneRowBytes(uint32_t width, uint16_t bits, bool hex) {
    const uint64_t bytes = (uint64_t{width} * bits + 7) / 8;
    if (!hex)
        return bytes;
    return 2 * bytes + 2 * (bytes / 32) + (bytes % 32 != 0 ? 2 : 0);
}

std::string OPIGreyMapComment(const uint8_t table[256]) {
    std::string out;
    std::string line = "%ALDImageGrayMap:";
    for (int i = 0; i < 256; ++i) {
        // 257 stretches 0..255 to 0..65535 exactly. A value that would bring the line to 81
        // characters starts a continuation line with "%%+", so lines hold at most 80 characters
        // before the line end.
        const std::string value = " " + std::to_string(table[i] * 257);
        if (line.size() + value.size() >= 81) {
            out += line + "\r\n";
            line = "%%+";
        }
        line += value;
    }
    out += line + "\r\n";
    return out;
}

// Makes text fit for a one-line comment: control characters become spaces, since a line end inside
// a name would end the comment and turn the rest into PostScript code. With inString, parentheses
// and backslashes are escaped so that they cannot close the string. The test is made on the
// unsigned value, so bytes from 128 upwards pass unchanged.
std::string PSCommentSafe(std::string_view text, bool inString) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 32 || u == 127) {
            out.push_back(' ');
            continue;
        }
        if (inString && (ch == '(' || ch == ')' || ch == '\\'))
            out.push_back('\\');
        out.push_back(ch);
    }
    return out;
}

// Scales the darkness of one sample by u, where 255 keeps it and 0 gives white. Kind 1 images are
// inverted first, then the grey table is applied on the 0..255 scale, and the answer is again a
// sample of bits bits with the maximum as white. An 8-bit kind 0 sample of 100 at u = 128 has
// darkness 155, tinted to 78, and returns 177; a 4-bit sample of 5 has darkness 10, tinted to 5,
// and returns 10.
uint8_t TintSample(uint8_t sample, uint16_t bits, int16_t imageKind, const uint8_t* greyTable, int32_t u) {
    const int32_t max = (1 << bits) - 1;
    int32_t s = std::min<int32_t>(sample, max);
    if (imageKind == 1)
        s = max - s;
    int32_t s8 = s * 255 / max;
    if (greyTable)
        s8 = greyTable[s8];
    u = std::clamp(u, 0, 255);
    if (bits == 8) {
        const int32_t d = (255 - s8) * u;
        return static_cast<uint8_t>(255 - ((d + 128 + (d >> 8)) >> 8));
    }
    // Narrower samples are tinted on their own range, so that a tint looks
    // the same whatever the image's depth.
    const int32_t sb = (s8 * max + 127) / 255;
    const int32_t d = max - sb;
    const int32_t dt = (d * u + 127) / 255;
    return static_cast<uint8_t>(max - dt);
}

namespace {

// The state of one write, which WritePlacedRasterPS fills before it calls a method. It keeps a
// reference to the request and a plain pointer to the emitter, so both must outlive it. It is
// brace-initialised there in member order, so a new or moved field needs the same change in that
// list.
struct RasterPSWriter {
    const PlacedRasterPSRequest& rq;
    PSEmitter* out;
    RasterImageInfo info{};
    FixedRect bounds{};
    RpsMatrix placement;
    RpsArea area;
    Color6* colour = nullptr;
    RasterPSModeChoice choice;
    std::vector<uint8_t> greyTable;  // empty without one
    uint16_t colourSamples = 1;

    std::array<FixedPoint, 4> Corners() const {
        // 1 top left, 2 top right, 3 bottom right, 4 bottom left (y upwards).
        const double x0 = FixedToDouble(rq.rect.x0), x1 = FixedToDouble(rq.rect.x1);
        const double y0 = FixedToDouble(rq.rect.y0), y1 = FixedToDouble(rq.rect.y1);
        const double pts[4][2] = {{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
        std::array<FixedPoint, 4> r{};
        for (int i = 0; i < 4; ++i) {
            const auto p = RpsApply(placement, pts[i][0], pts[i][1]);
            r[i] = FixedPoint{DoubleToFixed(p[0]), DoubleToFixed(p[1])};
        }
        return r;
    }

    // Expands one escape character of the OPI templates; an unknown character gives nothing. The
    // choice, area, colour and colourSamples must be set before, because several escapes read
    // them.
    std::string OpiEscape(char which) {
        auto corners = Corners();
        switch (which) {
        case 'Z': return rq.fileName.empty() ? std::string("Untitled") : PSCommentSafe(rq.fileName, false);
        case '1': return RpsDecimal(info.width);
        case '2': return RpsDecimal(info.height);
        case '3': return RpsDecimal(area.left);
        case '4': return RpsDecimal(area.top);
        case '5': return RpsDecimal(int64_t{area.left} + area.width);
        case '6': return RpsDecimal(int64_t{area.top} + area.height);
        case '7': {
            std::string s;
            // The corners go out as bottom left, top left, top right, bottom right, relative to
            // the request's offset, whereas Corners starts at the top left.
            for (int i : {3, 0, 1, 2}) {
                s += PSNumber(FixedToDouble(corners[i].x - rq.offset.x)) + " ";
                s += PSNumber(FixedToDouble(corners[i].y - rq.offset.y)) + " ";
            }
            return s;
        }
        // Pixels per point times 72 points per inch is the resolution in dots per inch.
        case 'A': return RpsDecimal(std::lround(FixedToDouble(info.pixelsPerPointX) * 72));
        case 'B': return RpsDecimal(std::lround(FixedToDouble(info.pixelsPerPointY) * 72));
        case 'C': return RpsCmykText(colour);
        case 'D': return PSCommentSafe(RpsColourName(colour), true);
        case 'E': return RpsDecimal(choice.mode == kRasterPSRgbToCmyk ? 4 : colourSamples);
        case 'F': return RpsDecimal(info.bits);
        case 'G': return rq.transparent ? "true" : "false";
        case 'H':
            if (!colour)
                return {};
            {
                // A tint is reported in two parts: the base colour here and its strength under
                // 'J'. Writing the tinted colour here would apply the tint twice when the comments
                // are read back.
                Color6* base = colour->IsTint() && colour->GetBaseColor() ? colour->GetBaseColor() : colour;
                return "%ALDImageColor: " + RpsCmykText(base) + " (" + PSCommentSafe(RpsColourName(base), true) + ")\n";
            }
        case 'J':
            if (!colour || !colour->IsTint())
                return {};
            return "%ALDImageTint: " + RpsInkReal(colour->GetTint()) + "\n";
        case 'K': {
            const char* type = "Intrinsic";
            if (colour) {
                if (colour->IsSpot(nullptr))
                    type = "Spot";
                else
                    type = "Process";
            }
            return std::string("%ALDImageColorType: ") + type + "\n";
        }
        case 'L': return rq.overprint ? "true" : "false";
        default: return {};
        }
    }

    // The user space to pixel matrix of the written area.
    RpsMatrix ImageMatrix() const {
        // A user point goes back through the placement into the image's points, then into pixels
        // with y turned to run downwards from the top of bounds, less the area's corner. With an
        // identity placement, 2 pixels per point, bounds from x = 0 to a top of y = 100 and an
        // area at 0,0, the matrix is [2 0 0 -2 0 200] and the point (10, 90) lands on pixel (20,
        // 20).
        const RpsMatrix q = RpsInvert(placement);
        const double ppx = FixedToDouble(info.pixelsPerPointX);
        const double ppy = FixedToDouble(info.pixelsPerPointY);
        const double bx = FixedToDouble(bounds.x0), by = FixedToDouble(bounds.y1);
        RpsMatrix m;
        m.a = ppx * q.a;
        m.c = ppx * q.c;
        m.tx = ppx * (q.tx - bx) - area.left;
        m.b = -ppy * q.b;
        m.d = -ppy * q.d;
        m.ty = ppy * (by - q.ty) - area.top;
        return m;
    }

    // Draws the outline of the placed image with both diagonals, for OPI output whose pixel data
    // is left out.
    void WritePlaceholder() {
        auto p = Corners();
        auto xy = [&](int i) {
            return RpsFixed6(FixedToDouble(p[i].x)) + " " + RpsFixed6(FixedToDouble(p[i].y));
        };
        out->Write(" gsave newpath ");
        out->Write(" " + xy(0) + " moveto " + xy(1) + " lineto " + xy(2) + " lineto " + xy(3) +
                   " lineto closepath ");
        out->Write(" 0.25 setlinewidth 0 setgray stroke  ");
        out->Write(" " + xy(0) + " moveto " + xy(2) + " lineto " + xy(1) + " moveto " + xy(3) + " lineto  ");
        out->Write(" stroke grestore ");
        out->Write("\r\n");
        // The text above changed the path, line width and grey behind the emitter's back, so its
        // record of the current state is dropped.
        out->InvalidateState();
    }

    void WriteData();
};

// Writes the pixel data in the chosen mode. It checks depth and plate, works out the tint and
// inks, emits the set-up template, then renders rows of the area into one byte-per-sample plane
// per component. The planes are packed, compressed if asked, and written as hexadecimal or binary.
// The order in the job is set-up, optional begin comment, start text, rows, end markers, optional
// end comment. It raises kAssertion for an unsupported depth or plate and kCancel when drawing is
// aborted.
void RasterPSWriter::WriteData() {
    const RasterPSMode mode = choice.mode;
    const uint16_t comps = choice.components;
    const uint16_t outBits = choice.bits;
    const bool hex = !rq.rawData;
    const bool oneChannel = info.kind == 0 || info.kind == 1;
    if (oneChannel && !(info.bits == 1 || info.bits == 2 || info.bits == 4 || info.bits == 8))
        Raise(err::kAssertion);
    // The colour modes below multiply samples by 257 or subtract them from 255, which holds for
    // 8-bit samples only. Palette images pass because their rows are read as 8-bit samples.
    if (!oneChannel && info.bits != 8 && !info.palette)
        Raise(err::kAssertion);
    const bool plateMode = mode == kRasterPSProcessPlate || mode == kRasterPSRgbPlate || mode == kRasterPSCmykPlate;
    // Plate -1 is a spot plate: a process or colour image has no ink there
    // and its plane knocks out as white.
    if (plateMode && (rq.plate < -1 || rq.plate > 5))
        Raise(err::kAssertion);

    // The ink darkness of the tint table.
    int32_t u = 255;
    uint16_t inks[6] = {};
    if (colour) {
        uint16_t cmyk[4];
        colour->GetCMYK(cmyk);
        if (rq.hexachrome)
            colour->GetSixInks(inks);
        else
            std::copy(cmyk, cmyk + 4, inks);
        if (mode == kRasterPSProcessGrey) {
            // The weights add up to 65534 of 65536, so cyan, magenta and yellow together count as
            // nearly full darkness, and black is added whole. Full cyan alone gives 76 of 255, and
            // full black gives 255. The sum can pass 65535, hence the limit.
            const int64_t w = (19660LL * cmyk[0] + 38666LL * cmyk[1] + 7208LL * cmyk[2]) / 65536 + cmyk[3];
            u = static_cast<int32_t>(std::min<int64_t>(w, 65535) * 255 / 65535);
        } else if (mode == kRasterPSSpot || mode == kRasterPSSpotPlate || mode == kRasterPSKind5) {
            // The ink itself is named by the colour space, so the samples carry only its tint:
            // 32768 gives 127 of 255.
            u = colour->GetTint() * 255 / 65535;
        }
    }
    const uint8_t* grey = greyTable.empty() ? nullptr : greyTable.data();

    // Templates.
    const int32_t opBase = comps == 4 ? kRpsTplOperatorFour : comps == 3 ? kRpsTplOperatorThree : kRpsTplOperatorOne;
    std::string opName;
    // A level-2 device reads the rows with readstring from a filter on the
    // job: hexadecimal through /ASCIIHexDecode, compressed rows through
    // /RunLengthDecode (binary data on its own is the job's file itself).
    const bool level2 = rq.languageLevel >= 2;
    const bool compress = level2 && rq.compress;
    RunPostResource(opName, opBase + (rq.rawData ? 1 : 0) + (level2 ? 1 : 0));
    // The name is inserted in the middle of other templates through escape '5', so line ends and
    // spaces from the resource text must go.
    while (!opName.empty() && (opName.back() == '\n' || opName.back() == '\r' || opName.back() == ' '))
        opName.pop_back();
    gRasterPSReport.readOperator = opName;
    int32_t dataTpl = kRpsTplPlateData;
    switch (mode) {
    case kRasterPSMask: dataTpl = kRpsTplMaskData; break;
    case kRasterPSProcessCmyk:
    case kRasterPSRgb:
    case kRasterPSRgbToCmyk:
    case kRasterPSCmyk: dataTpl = kRpsTplPlanesData; break;
    case kRasterPSGrey:
    case kRasterPSProcessGrey:
    case kRasterPSRgbGrey:
    case kRasterPSCmykGrey: dataTpl = kRpsTplGreyData; break;
    case kRasterPSSpot: dataTpl = kRpsTplSpotData; break;
    // A plate's plane, 0 full ink: level 1 has no colorant spaces and puts
    // the plane in the plate's process channel.
    default: dataTpl = level2 ? kRpsTplPlateData : kRpsTplPlateDataLevel1; break;
    }
    const uint64_t planeBytes = (uint64_t{area.width} * outBits + 7) / 8;
    const RpsMatrix m = ImageMatrix();
    const std::string matrixText = "[" + PSNumber(m.a) + " " + PSNumber(m.b) + " " + PSNumber(m.c) + " " +
                                   PSNumber(m.d) + " " + PSNumber(m.tx) + " " + PSNumber(m.ty) + "]";
    uint64_t count = 0;
    auto escapes = [&](char which) -> std::string {
        switch (which) {
        case '0': return RpsDecimal(static_cast<int64_t>(planeBytes));
        case '1': return RpsDecimal(area.width);
        case '2': return RpsDecimal(area.height);
        case '3': return RpsDecimal(outBits);
        case '4': return matrixText;
        case '5': return opName;
        case '6': return RpsDecimal(comps);
        case '7': return (gRasterDataCounts & 1) ? RpsDecimal(static_cast<int64_t>(count)) + " " : std::string();
        case '8': return RpsCmykText(colour);
        case '9': return PSCommentSafe(RpsColourName(colour), true);
        case 'A': return "[" + RpsCmykText(colour) + "]";
        case 'B': return "true";
        case 'C': return "false";
        case 'T': return hex ? "Hex" : "Binary";
        case 'Q':
            if (!level2)
                return {};
            // Each filter reads from the one named before it, so hexadecimal is decoded first and
            // the run lengths after it, the reverse of the order in which encode and put produce
            // them. Escape 'S' must name the same source.
            return std::string("/IwImSrc currentfile ") + (hex ? "/ASCIIHexDecode filter " : "") +
                   (compress ? "/RunLengthDecode filter " : "") + "def ";
        case 'S': return level2 ? "IwImSrc" : "currentfile";
        case 'N':
            // The plate's process channel of a level-1 plate plane: cyan,
            // magenta and yellow their own, everything else black.
            return std::to_string(mode != kRasterPSSpotPlate && rq.plate >= 0 && rq.plate < 3 ? rq.plate : 3);
        case 'P': {
            // A spot ink's image paints in the ink's own colorant, so that
            // it lands on the ink's plate and nowhere else (a separating
            // device, or the job's plate pages, pick it out) and shows the
            // ink's process equivalent on a composite device.
            if (std::string space; (mode == kRasterPSSpot || mode == kRasterPSSpotPlate) &&
                                   SpotInkColorSpace(colour, &space))
                return space;
            // The plate's own colorant: a plate page keeps only that ink,
            // further inks and spot plates show theirs as black.
            static const char* const kSpaces[3] = {
                "[/Separation /Cyan /DeviceCMYK {0 0 0}]", "[/Separation /Magenta /DeviceCMYK {0 exch 0 0}]",
                "[/Separation /Yellow /DeviceCMYK {0 0 3 -1 roll 0}]"};
            if (rq.plate >= 0 && rq.plate < 3)
                return kSpaces[rq.plate];
            return "[/Separation /Black /DeviceCMYK {0 0 0 4 -1 roll}]";
        }
        default: return {};
        }
    };

    if (choice.maskFallback) {
        out->WriteTemplate(kRpsTplGsave);
        out->WriteTemplate(rq.languageLevel >= 2 ? kRpsTplMaskBackground : kRpsTplMaskBackgroundLevel1, escapes);
        out->WriteTemplate(kRpsTplGrestore);
    }
    if (mode == kRasterPSMask) {
        // The mask paints in the image colour, black without one.
        OPtr<Color6> black;
        if (!colour) {
            black = NewColor6();
            black->SetCMYK(0, 0, 0, 65535);
        }
        // Level 1 has no ink colour spaces: a spot ink paints its process
        // equivalent.
        OPtr<Color6> process;
        if (colour && !level2 && colour->IsSpot(nullptr)) {
            uint16_t cmyk[4];
            colour->GetCMYK(cmyk);
            process = NewColor6();
            process->SetCMYK(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
        }
        Object* ink = process ? process.get() : colour ? colour : black.get();
        out->SetState(kPSColor, &ink);
    }
    out->WriteTemplate(dataTpl, escapes);
    std::string start;
    // Expanded into a string rather than written at once, because its length is part of the count
    // that the begin template announces before it.
    RunPostResource(start, dataTpl + 1, escapes);
    const bool counted = (gRasterDataCounts & 1) != 0;

    std::unique_ptr<RpsSeparation> separation;
    if (mode == kRasterPSRgbToCmyk || mode == kRasterPSRgbPlate) {
        separation = std::make_unique<RpsSeparation>(rq.cache, rq.profileRef);
        gRasterPSReport.imageProfile = separation->FromImageProfile();
    }
    // Rows are open from here to the end of the function; the destructor releases them when the
    // loop raises kCancel or the emitter throws.
    RpsRowAccess access(rq.cache);
    auto* raster = static_cast<RasterCache*>(rq.cache);
    // A palette image is read as 8-bit triples in one interleaved row, whatever its stored depth,
    // so the depth, the sample count and the plane layout are overridden together.
    const uint16_t srcBits = info.palette ? 8 : info.bits;
    const uint16_t srcSamples = info.palette ? 3 : info.samples;
    const bool planar = info.separatePlanes && !info.palette;
    std::vector<std::vector<uint8_t>> planes(comps, std::vector<uint8_t>(area.width));
    // Under a colour lens the pixels pass through its effects as the
    // lens's other contents do; a one-channel image's white takes the
    // lens's ink on white.
    const bool lens = HasColorLensEffect();
    uint8_t lensInk[4] = {0, 0, 0, 0};
    if (lens) {
        uint16_t white[4];
        ApplyLensEffectsCMYK(white, 0, 0, 0, 0);
        // The lens's effect on no ink at all, on the 0..255 scale: the ink that the white parts of
        // a one-channel image take.
        for (int p = 0; p < 4; ++p)
            lensInk[p] = static_cast<uint8_t>(white[p] >> 8);
    }
    std::vector<uint8_t> packed;
    // Every plane row in order to the sink.
    auto rowsPass = [&](const std::function<void(const std::vector<uint8_t>&)>& sink) {
    for (uint32_t y = 0; y < area.height; ++y) {
        // Asked once in 64 rows to keep the check cheap. An image of fewer than 64 rows is never
        // interrupted here.
        if (y % 64 == 63 && DrawAbortCheck())
            Raise(err::kCancel);
        const uint8_t* pointers[5] = {};
        const uint16_t status = raster->ReadRowPointers(area.top + y, pointers);
        // Reads component c of column x of the area. Interleaved rows step by srcSamples, which
        // still counts an additional sample, so that one is skipped rather than read as colour. A
        // row that reports an error, or a plane without a pointer, gives 0.
        auto sample = [&](uint32_t x, uint16_t c) -> uint32_t {
            const uint32_t col = area.left + x;
            if (status != 0)
                return 0;
            if (planar) {
                const uint8_t* p = c < 5 ? pointers[c] : nullptr;
                return p ? RpsSampleAt(p, uint64_t{col} * srcBits, srcBits) : 0;
            }
            if (!pointers[0])
                return 0;
            return RpsSampleAt(pointers[0], (uint64_t{col} * srcSamples + c) * srcBits, srcBits);
        };
        for (uint32_t x = 0; x < area.width; ++x) {
            switch (mode) {
            case kRasterPSGrey:
            case kRasterPSProcessGrey:
            case kRasterPSSpot:
            case kRasterPSSpotPlate:
            case kRasterPSKind5:
                planes[0][x] = TintSample(static_cast<uint8_t>(sample(x, 0)), srcBits, info.kind, grey, u);
                break;
            case kRasterPSMask: {
                const uint8_t v = TintSample(static_cast<uint8_t>(sample(x, 0)), srcBits, info.kind, grey, 255);
                // The tinted sample is widened to 0..255 and cut in the middle: 0 to 127 gives bit
                // 0 (dark) and 128 to 255 gives bit 1 (light). Deeper transparent images are
                // reduced to one bit here.
                const int32_t v8 = v * 255 / ((1 << srcBits) - 1);
                planes[0][x] = static_cast<uint8_t>(v8 >> 7);
                break;
            }
            case kRasterPSProcessCmyk:
            case kRasterPSProcessPlate: {
                const uint8_t v = TintSample(static_cast<uint8_t>(sample(x, 0)), srcBits, info.kind, grey, 255);
                const int32_t s8 = v * 255 / ((1 << srcBits) - 1);
                // Dark parts take the image's ink k and light parts the lens's ink, each in
                // proportion. With s8 = 55, k = 200 and a lens ink of 51, the ink is 157 + 11 =
                // 168. The sum is limited to 255 so that it does not wrap when narrowed to a byte.
                auto ink = [&](int p, int32_t k) {
                    int32_t v = RpsMul255(255 - s8, k);
                    if (lens && p < 4)
                        v = std::min(255, v + RpsMul255(s8, lensInk[p]));
                    return v;
                };
                if (mode == kRasterPSProcessCmyk) {
                    for (int p = 0; p < 4; ++p)
                        planes[p][x] = static_cast<uint8_t>(ink(p, inks[p] >> 8));
                } else {
                    // Plates 4 and 5 carry ink only for a six-ink job. On a spot plate the index 4
                    // passed to ink() keeps the lens's process inks out, and k = 0 leaves the
                    // plane at 255, which is white.
                    const int32_t k =
                        rq.plate >= 0 && (rq.plate < 4 || rq.hexachrome) ? inks[rq.plate] >> 8 : 0;
                    planes[0][x] = static_cast<uint8_t>(255 - ink(rq.plate >= 0 ? rq.plate : 4, k));
                }
                break;
            }
            case kRasterPSRgb:
                for (uint16_t c = 0; c < comps; ++c)
                    planes[c][x] = static_cast<uint8_t>(sample(x, c));
                if (lens && comps >= 3 && outBits == 8) {
                    // 257 widens 0..255 to 0..65535, and (v + 128) / 257 goes back with rounding,
                    // so a sample the lens leaves alone returns unchanged: 200 becomes 51400 and
                    // then 200 again.
                    uint16_t rgb[3] = {static_cast<uint16_t>(planes[0][x] * 257),
                                       static_cast<uint16_t>(planes[1][x] * 257),
                                       static_cast<uint16_t>(planes[2][x] * 257)};
                    ApplyLensEffectsRGB(rgb, rgb, 0);
                    for (int c = 0; c < 3; ++c)
                        planes[c][x] = static_cast<uint8_t>((rgb[c] + 128) / 257);
                }
                break;
            case kRasterPSRgbToCmyk:
            case kRasterPSRgbPlate: {
                const uint16_t rgb[3] = {static_cast<uint16_t>(sample(x, 0) * 257),
                                         static_cast<uint16_t>(sample(x, 1) * 257),
                                         static_cast<uint16_t>(sample(x, 2) * 257)};
                uint16_t cmyk[4];
                separation->Convert(rgb, cmyk);
                if (mode == kRasterPSRgbToCmyk) {
                    for (int p = 0; p < 4; ++p)
                        planes[p][x] = static_cast<uint8_t>((cmyk[p] + 128) / 257);
                } else {
                    // Plates outside the four process inks get no ink, so the plane is written as
                    // 255 there, in line with 0 meaning full ink.
                    const int32_t ink = rq.plate >= 0 && rq.plate < 4 ? (cmyk[rq.plate] + 128) / 257 : 0;
                    planes[0][x] = static_cast<uint8_t>(255 - ink);
                }
                break;
            }
            case kRasterPSRgbGrey: {
                // The weights add up to 256, so white stays 255. The triple 200, 100, 50 gives
                // 31900 / 256 = 124.
                const int32_t g = (77 * static_cast<int32_t>(sample(x, 0)) + 151 * static_cast<int32_t>(sample(x, 1)) +
                                   28 * static_cast<int32_t>(sample(x, 2))) / 256;
                planes[0][x] = static_cast<uint8_t>(std::clamp(g, 0, 255));
                break;
            }
            case kRasterPSCmyk:
                for (uint16_t c = 0; c < comps; ++c)
                    planes[c][x] = static_cast<uint8_t>(sample(x, c));
                if (lens && comps >= 4 && outBits == 8) {
                    uint16_t cmyk[4];
                    ApplyLensEffectsCMYK(cmyk, static_cast<uint16_t>(planes[0][x] * 257),
                                         static_cast<uint16_t>(planes[1][x] * 257),
                                         static_cast<uint16_t>(planes[2][x] * 257),
                                         static_cast<uint16_t>(planes[3][x] * 257));
                    for (int c = 0; c < 4; ++c)
                        planes[c][x] = static_cast<uint8_t>((cmyk[c] + 128) / 257);
                }
                break;
            case kRasterPSCmykGrey: {
                // Ink is taken away from white. The weights add up to 256 but are divided by 255,
                // so full cyan, magenta and yellow give 255 - 256 = -1 even before black is
                // subtracted; the clamp brings that to 0.
                const int32_t g = 255 - (77 * static_cast<int32_t>(sample(x, 0)) +
                                         151 * static_cast<int32_t>(sample(x, 1)) +
                                         28 * static_cast<int32_t>(sample(x, 2))) / 255 -
                                  static_cast<int32_t>(sample(x, 3));
                planes[0][x] = static_cast<uint8_t>(std::clamp(g, 0, 255));
                break;
            }
            case kRasterPSCmykPlate:
                planes[0][x] =
                    static_cast<uint8_t>(255 - (rq.plate >= 0 && rq.plate < 4 ? sample(x, static_cast<uint16_t>(rq.plate)) : 0));
                break;
            }
        }
        for (uint16_t c = 0; c < comps; ++c) {
            RpsPackSamples(planes[c], outBits, packed);
            sink(packed);
        }
    }
    };

    // The bytes of the data as they go out: hexadecimal or binary, run-length
    // encoded first when compressed, the filters' end-of-data markers last.
    std::vector<uint8_t> coded;
    // Each plane row is compressed on its own, so runs do not cross rows. The result refers to
    // coded, which the next call overwrites, so a sink has to use it before asking for another
    // row. Uncompressed data is returned as it came.
    auto encode = [&](const std::vector<uint8_t>& bytes) -> const std::vector<uint8_t>& {
        if (!compress)
            return bytes;
        coded.resize(PackBitsBound(bytes.size()) + 2);
        const uint8_t* in = bytes.data();
        uint8_t* to = coded.data();
        for (size_t left = bytes.size(); left > 0;) {
            // PackBitsRows takes a 16-bit length, so long rows go in pieces. Their size is the
            // largest multiple of kPackBitsPieceMax that fits, which cuts between the coder's own
            // pieces rather than inside one.
            const auto piece = static_cast<uint16_t>(std::min<size_t>(left, 65535 - 65535 % kPackBitsPieceMax));
            PackBitsRows(in, to, coded.size() - static_cast<size_t>(to - coded.data()), piece);
            left -= piece;
        }
        coded.resize(static_cast<size_t>(to - coded.data()));
        return coded;
    };
    auto sizeOf = [&](size_t n) -> uint64_t { return hex ? RasterPlaneRowBytes(static_cast<uint32_t>(n), 8, true) : n; };
    auto put = [&](const std::vector<uint8_t>& bytes) {
        if (bytes.empty())
            return;
        if (hex)
            out->Write(RasterHexRow(bytes.data(), bytes.size()));
        else
            out->Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
    // The byte 128 ends the data for /RunLengthDecode, as ">" does for /ASCIIHexDecode. In
    // hexadecimal it goes out as a line of its own, "80" and a line end, the 4 bytes that
    // sizeOf(1) gives.
    const std::vector<uint8_t> runEnd = {128};
    uint64_t dataSize = 0;
    // A counted compressed image is rendered twice, once to measure and once to write, so both
    // passes must yield the same bytes. Uncompressed data follows from the dimensions: 10 rows of
    // 4 planes, 100 8-bit samples wide, take 10 x 4 x 208 = 8320 bytes in hexadecimal, and 8321
    // with the ">" of level 2.
    if (compress) {
        // The compressed size is known only once the rows were encoded.
        if (counted)
            rowsPass([&](const std::vector<uint8_t>& row) { dataSize += sizeOf(encode(row).size()); });
        dataSize += sizeOf(1);
    } else {
        dataSize = uint64_t{area.height} * comps * RasterPlaneRowBytes(area.width, outBits, hex);
    }
    if (level2 && hex)
        dataSize += 1;  // ">"
    // Set before the begin template is written, because escapes holds count by reference and
    // expands it there. It covers the start text, the rows and the end markers.
    count = start.size() + dataSize;
    gRasterPSReport.dataBytes = count;
    if (counted)
        out->WriteTemplate(kRpsTplBeginData, escapes);
    out->Write(start);
    rowsPass([&](const std::vector<uint8_t>& row) { put(encode(row)); });
    if (compress)
        put(runEnd);
    if (level2 && hex)
        out->Write(">");
    // The line end lets %%EndData begin a line after binary data too.
    out->Write("\r\n");
    if (counted)
        out->WriteTemplate(kRpsTplEndData, escapes);
    out->InvalidateState();
}

// A TIFF cache is accepted whatever the data type says; the other caches need one of the four
// listed types.
bool RpsIsRasterType(MName* type, Cache* cache) {
    if (type == DataTypeTIFF() || type == DataTypePNG() || type == DataTypeLRG() || type == DataTypeBMP())
        return true;
    return cache && cache->IsKindOf(classid::kTIFFCache);
}

}  // namespace

// Returns without output when the cache is not one of the three raster kinds, the image has no
// size or bounds, or the rectangle covers no pixel. The writer is completed step by step: area
// needs the info, bounds and rectangle, and the choice needs the colour and sample count. The OPI
// comments come after the choice, since one of their escapes reads its mode.
void WritePlacedRasterPS(const PlacedRasterPSRequest& rq) {
    gRasterPSReport = PlacedRasterPSReport{};
    if (!rq.cache || !rq.emitter || !(rq.cache->IsKindOf(classid::kTIFFCache) || rq.cache->IsKindOf(classid::kPNGCache) ||
                                     rq.cache->IsKindOf(classid::kLRGCache)))
        return;
    RasterPSWriter w{rq, rq.emitter, {}, {}, {}, {}, nullptr, {}, {}, 1};
    if (!rq.cache->GetImageInfo(&w.info) || w.info.width == 0 || w.info.height == 0)
        return;
    if (!rq.cache->GetBounds(&w.bounds))
        return;
    w.placement = RpsToReal(rq.matrix);
    w.area = RpsAreaOf(rq.rect, w.bounds, w.info);
    if (w.area.width < 1 || w.area.height < 1)
        return;
    const bool colourImage = w.info.kind == 2 || w.info.kind == 3;
    // A colour image brings its own colours, so the element's colour is dropped and the OPI colour
    // escapes fall back to their answers for none.
    w.colour = colourImage ? nullptr : rq.colour;
    w.colourSamples = w.info.palette ? 3 : w.info.samples;
    // The additional sample is not a colour component: four samples with one additional are
    // written as three. The reading stride still uses info.samples.
    if (w.info.additionalSamples && w.colourSamples > 1 && !w.info.palette)
        --w.colourSamples;
    uint8_t table[256];
    // The static_cast relies on the check for the three cache kinds at the top. An empty greyTable
    // stands for no table.
    if (auto* raster = static_cast<RasterCache*>(rq.cache); raster->GetTransferTable(table))
        w.greyTable.assign(table, table + 256);

    RasterPSModeQuery q;
    q.imageKind = w.info.kind;
    q.samples = w.colourSamples;
    q.bits = w.info.palette ? 8 : w.info.bits;
    if (w.colour) {
        // A spot ink paints in its own colorant; a spot printed as its
        // process equivalent takes the process modes.
        std::string space;
        q.colour = w.colour->IsSpot(nullptr) && SpotInkColorSpace(w.colour, &space) ? RasterColourKind::kSpot
                                                                                    : RasterColourKind::kProcess;
    }
    q.separated = rq.separated;
    q.ownPlate = rq.separated && rq.plate < 0;
    q.printGrey = rq.printGrey;
    q.lensActive = HasColorLensEffect();
    q.transparent = rq.transparent;
    q.rgbToCmyk = rq.rgbToCmyk;
    q.levelOne = rq.languageLevel < 2;
    w.choice = ChooseRasterPSMode(q);
    gRasterPSReport.choice = w.choice;
    gRasterPSReport.left = w.area.left;
    gRasterPSReport.top = w.area.top;
    gRasterPSReport.width = w.area.width;
    gRasterPSReport.height = w.area.height;

    PSEmitter* out = rq.emitter;
    if (rq.separated)
        out->WriteTemplate(kRpsTplSeparated);
    auto opi = [&w](char c) { return w.OpiEscape(c); };
    if (rq.opiComments) {
        out->WriteTemplate(kRpsTplOPIBegin, opi);
        if (rq.cache->IsKindOf(classid::kTIFFCache) && !w.greyTable.empty() && !rq.disableGreyMap)
            out->Write(OPIGreyMapComment(w.greyTable.data()));
        out->WriteTemplate(kRpsTplOPIObject, opi);
    }
    // Without the data, OPI comments get the placeholder in the image's place. With data asked for
    // but a type that is not raster, neither is written.
    if (!rq.includeData && rq.opiComments)
        w.WritePlaceholder();
    else if (rq.includeData && RpsIsRasterType(rq.dataType, rq.cache)) {
        if (rq.quoting) {
            // The data templates and rows go through the quoting filter;
            // the emitter's own stream comes back after them, also on errors.
            OPtr<MStream> plain(out->GetStream());
            OPtr<StripFilter> quote(NewStripFilter(plain.get()));
            out->SetStream(quote.get());
            try {
                w.WriteData();
            } catch (...) {
                // The filter is released when this block is left, so the emitter must be back on
                // its own stream before the exception travels on.
                out->SetStream(plain.get());
                throw;
            }
            out->SetStream(plain.get());
        } else {
            w.WriteData();
        }
    }
    if (rq.opiComments)
        out->WriteTemplate(kRpsTplOPIEnd, opi);
    gRasterPSReport.wrote = true;
}

// Tells in advance whether WriteData would accept the image's depth; the two conditions must be
// changed together.
bool PlacedRasterPSWrites(const RasterImageInfo& info) {
    if (info.palette)
        return true;
    if (info.kind == 0 || info.kind == 1)
        return info.bits == 1 || info.bits == 2 || info.bits == 4 || info.bits == 8;
    return info.bits == 8;
}

// Lets the drawing engine produce the PostScript instead of this file's templates, with the
// emitter as its output. Answers false when the cache or emitter is null, the image cannot be
// read, or the engine finds nothing to show; other failures are raised. The image information is
// passed along so that the engine need not read it from the source again.
bool WritePlacedRasterThroughEngine(const PlacedRasterPSRequest& rq) {
    gRasterPSReport = PlacedRasterPSReport{};
    if (!rq.cache || !rq.emitter)
        return false;
    RasterImageInfo info{};
    if (!rq.cache->GetImageInfo(&info) || info.width == 0 || info.height == 0)
        return false;
    OPtr<MStream> source(rq.cache->GetImageSource());
    if (!source)
        return false;
    PSEmitter* out = rq.emitter;
    PlacedRasterPostScript ps;
    int32_t failure = 0;
    // Turns an emitter's exception into a result code for the engine and keeps the error for
    // later. A code of 0 is replaced by kWriteFailed, because 0 in failure means that nothing went
    // wrong.
    ps.write = [out, &failure](std::string_view bytes) -> int32_t {
        try {
            out->Write(bytes);
        } catch (const ExceptionRec& e) {
            failure = e.code() ? e.code() : err::kWriteFailed;
            return 1;
        }
        return 0;
    };
    // The output writes a colour image in colour only as 8-bit samples;
    // others go as grey, which it converts from 4-bit samples too.
    ps.colour = !rq.printGrey && PlacedRasterPSWrites(info);
    ps.rawData = rq.rawData;
    if (rq.opiComments)
        ps.opiFileName = rq.fileName.empty() ? std::string("Untitled") : PSCommentSafe(rq.fileName, false);
    // Data can be left out only when OPI comments name the image to be put in its place.
    ps.omitData = rq.opiComments && !rq.includeData;
    ps.separating = rq.separated;
    static const char* const kPlates[6] = {"Process Cyan", "Process Magenta", "Process Yellow",
                                           "Process Black", "Process Orange", "Process Green"};
    if (rq.separated && rq.plate >= 0 && rq.plate < 6)
        ps.plate = kPlates[rq.plate];
    // An unknown resolution counts as 300, and the limit keeps the value within 1 to 16383 before
    // it is narrowed to 16 bits.
    ps.resolution = static_cast<uint16_t>(std::clamp<int>(out->GetResolution() > 0 ? out->GetResolution() : 300, 1, 16383));
    Object* greyMap = nullptr;
    Object* halftone = nullptr;
    if (auto* raster = ObjectCast<RasterCache>(rq.cache)) {
        greyMap = raster->GetGreyMap();
        halftone = raster->GetHalftone();
    }
    uint16_t rgb[3] = {0, 0, 0};
    bool tinted = false;
    // DrawPlacedRaster takes an image colour for grey and one-bit images; for the others null is
    // passed below.
    if (rq.colour && (info.kind == 0 || info.kind == 1)) {
        rq.colour->GetRGB(rgb);
        tinted = true;
    }
    // A port whose user space is the job's: the engine's device space.
    OPtr<OffscreenCanvas> canvas(NewOffscreenCanvas(FixedPoint{0, 0}, FixedPoint{kFixedOne, kFixedOne},
                                                    FixedRect{0, 0, kFixedOne, kFixedOne}, 32));
    // Must be open before the drawing call: it is what makes print mode hand the image to ps.write
    // instead of rasterising it.
    PlacedRasterPostScriptScope scope(ps);
    bool wrote = false;
    PortPush();
    try {
        PortSetCanvas(canvas.get());
        PortSetMatrix(kIdentityMatrix);
        wrote = DrawPlacedRaster(source.get(), nullptr, greyMap, halftone, 0, &info, &rq.matrix, tinted ? rgb : nullptr,
                                 rq.transparent, kPlacedRasterPrintMode, rq.profileRef, false);
    } catch (const ExceptionRec& e) {
        // The port pushed above is popped on this path as on the normal one, and the emitter
        // forgets its recorded state because the engine may already have written part of its
        // output.
        PortPop();
        out->InvalidateState();
        if (e.code() == 0)
            return false;  // nothing of it on the page
        throw;
    }
    PortPop();
    out->InvalidateState();
    // Reached when the drawing returned normally although a write had failed; the emitter's own
    // error is raised now instead of reporting success.
    if (failure)
        Raise(failure);
    gRasterPSReport.wrote = wrote;
    return wrote;
}

}  // namespace iw

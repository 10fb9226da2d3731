/*
 * Writes one raster image as PostScript through a caller-supplied output function: a header,
 * optional OPI comments, the setup operators, then the pixel rows as hex or binary. EmitImagePS
 * first settles the kind of output, the visible rectangle and the averaging step, because sizes
 * and the byte count are written ahead of the data. It then reads the source rows one by one,
 * averages them in blocks and writes each finished row. InstallImagePSOutput registers a front end
 * that fills in missing spot functions from the language resources before calling it.
 */
#include "Core/Paint/ImagePSWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "Core/ImageLib/PixelRows.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/resources.h"

namespace iw {
namespace {

// Reset at the start of each EmitImagePS call and filled in as it goes, so after an early return
// the later fields keep their defaults.
ImagePSReport gImagePSReport;

constexpr char kImgHexDigits[] = "0123456789ABCDEF";
constexpr size_t kHexBytesPerLine = 39;
constexpr size_t kBinaryPiece = 256;

// std::to_chars ignores the locale, so the decimal point is a full stop as PostScript needs.
// Infinities and NaN are written as zero.
std::string ImgFixed(double v, int decimals) {
    if (!std::isfinite(v))
        v = 0;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string s(buf, r.ptr);
    // Rounding can leave a minus sign on a zero; "-0.000" becomes "0.000".
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-')
        s.erase(0, 1);
    return s;
}

// Follows PostScript's order: x' = a*x + c*y + tx and y' = b*x + d*y + ty.
struct ImgMatrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

ImgMatrix ImgConcat(const ImgMatrix& m, const ImgMatrix& n) {  // m followed by n
    return {m.a * n.a + m.b * n.c,         m.a * n.b + m.b * n.d,         m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d,         m.tx * n.a + m.ty * n.c + n.tx, m.tx * n.b + m.ty * n.d + n.ty};
}

bool ImgInvert(const ImgMatrix& m, ImgMatrix* out) {
    const double det = m.a * m.d - m.b * m.c;
    if (det == 0 || !std::isfinite(det))
        return false;
    ImgMatrix r;
    r.a = m.d / det;
    r.b = -m.b / det;
    r.c = -m.c / det;
    r.d = m.a / det;
    r.tx = -(r.a * m.tx + r.c * m.ty);
    r.ty = -(r.b * m.tx + r.d * m.ty);
    *out = r;
    return true;
}

ImgMatrix FromArray(const double v[6]) { return {v[0], v[1], v[2], v[3], v[4], v[5]}; }

std::string MatrixText(const ImgMatrix& m) {
    return "[" + ImgFixed(m.a, 6) + " " + ImgFixed(m.b, 6) + " " + ImgFixed(m.c, 6) + " " + ImgFixed(m.d, 6) + " " +
           ImgFixed(m.tx, 6) + " " + ImgFixed(m.ty, 6) + "] concat\n";
}

// A name in a PostScript string: control characters become blanks and
// the string's delimiters are escaped.
std::string StringSafe(std::string_view text) {
    std::string out;
    for (char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 32 || u == 127) {
            out.push_back(' ');
            continue;
        }
        if (ch == '(' || ch == ')' || ch == '\\')
            out.push_back('\\');
        out.push_back(ch);
    }
    return out;
}

// A line break would end the PostScript comment and let the rest of the text run as code. Nothing
// is escaped, because brackets have no meaning inside a comment.
std::string CommentSafe(std::string_view text) {
    std::string out;
    for (char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        out.push_back(u < 32 || u == 127 ? ' ' : ch);
    }
    return out;
}

uint32_t SampleOf(const uint8_t* row, uint64_t bitPos, uint16_t bits) {
    if (bits == 8)
        return row[bitPos >> 3];
    if (bits == 16)
        return row[bitPos >> 3];  // the high byte of a big-endian sample
    // Samples are packed from the high bits down: with 4 bits, position 0 needs a shift of 4 and
    // position 4 a shift of 0.
    const unsigned shift = 8 - bits - static_cast<unsigned>(bitPos & 7);
    return (row[bitPos >> 3] >> shift) & ((1u << bits) - 1);
}

// Keeps the first error and turns later writes into no-ops, so the code below can write without
// testing each call.
struct Emitter {
    const ImagePSContext& c;
    int32_t status = 0;

    bool Out(std::string_view text) {
        if (status != 0 || text.empty())
            return status == 0;
        status = c.output ? c.output(text) : 0;
        return status == 0;
    }
};

}  // namespace

const ImagePSReport& LastImagePSReport() { return gImagePSReport; }

std::string ImagePSInk(uint16_t v) {
    if (v == 65535)
        return "1.000";
    return ImgFixed(v / 65535.0 + 0.0005, 3);
}

// Returns 0 or the first error; nothing visible and an unsupported pixel format both give
// kImagePSBadValue. The steps do not run in the order of their numbers: the header goes out before
// the checks that can end the job, so those paths have to close IMdict again to keep the output
// balanced.
uint16_t EmitImagePS(const ImagePSContext& c) {
    gImagePSReport = ImagePSReport{};
    Emitter e{c};
    const bool mapGrey = [&] {
        if (c.photometric != 3)
            return false;
        const size_t n = c.colourMap.size() / 3;
        for (size_t i = 0; i < n; ++i)
            if (c.colourMap[i] != c.colourMap[n + i] || c.colourMap[i] != c.colourMap[2 * n + i])
                return false;
        return n > 0;
    }();
    // 1. The kind of output.
    enum { kMask, kDirect, kLookup } kind = kLookup;
    // The mask test comes first. Colour is written directly only when colour is switched on and no
    // separation is being made; otherwise a colour image becomes one channel through kLookup.
    if (c.bits == 1 && c.screenMode == 1)
        kind = kMask;
    else if (c.colourSwitch && !c.separating && (c.photometric == 2 || c.photometric == 5 || (c.photometric == 3 && !mapGrey)))
        kind = kDirect;
    gImagePSReport.kind = kind;
    // Alpha is the last sample of a pixel: four samples with alpha leave three for colour. A
    // single sample stays a colour sample even when alpha is set.
    const uint16_t colourSamples =
        static_cast<uint16_t>(c.alpha && c.samples > 1 ? c.samples - 1 : c.samples);

    // 2. The image matrix: pixels of the image to device space.
    ImgMatrix m;
    // A rotation matrix is used as it stands, and only when there is no transform.
    if (c.hasTransform || !c.hasRotation) {
        const double cw = std::max(1e-9, double(c.crop.right - c.crop.left));
        const double ch = std::max(1e-9, double(c.crop.bottom - c.crop.top));
        double dw = c.destination.right - c.destination.left, dh = c.destination.bottom - c.destination.top;
        if (dw == 0)
            dw = 0.00005;
        if (dh == 0)
            dh = 0.00005;
        // The crop is mapped onto the destination: a crop from 10 to 110 on a destination from 0
        // to 200 gives scale 2 and offset -20, so column 10 lands on 0.
        m = {dw / cw, 0, 0, dh / ch, c.destination.left - c.crop.left * dw / cw, c.destination.top - c.crop.top * dh / ch};
        if (c.hasTransform)
            m = ImgConcat(m, FromArray(c.transform));
    } else {
        m = FromArray(c.rotation);
    }
    ImgMatrix inverse;
    const bool invertible = ImgInvert(m, &inverse);

    // 3. The visible part, in rows and columns of the image.
    double x0 = c.crop.left, y0 = c.crop.top, x1 = c.crop.right, y1 = c.crop.bottom;
    // If the matrix cannot be inverted, the clip is ignored and the whole crop counts as visible.
    if (invertible) {
        const double px[4] = {double(c.clip.left), double(c.clip.right), double(c.clip.right), double(c.clip.left)};
        const double py[4] = {double(c.clip.top), double(c.clip.top), double(c.clip.bottom), double(c.clip.bottom)};
        double lx = 1e300, ly = 1e300, hx = -1e300, hy = -1e300;
        // All four clip corners are taken back to image space, since under rotation or skew any of
        // them can be an extreme. The box is then rounded outwards to keep pixels that are partly
        // visible.
        for (int k = 0; k < 4; ++k) {
            const double ix = inverse.a * px[k] + inverse.c * py[k] + inverse.tx;
            const double iy = inverse.b * px[k] + inverse.d * py[k] + inverse.ty;
            lx = std::min(lx, ix), hx = std::max(hx, ix), ly = std::min(ly, iy), hy = std::max(hy, iy);
        }
        x0 = std::max(x0, std::floor(lx)), y0 = std::max(y0, std::floor(ly));
        x1 = std::min(x1, std::ceil(hx)), y1 = std::min(y1, std::ceil(hy));
    }
    x0 = std::max(0.0, x0), y0 = std::max(0.0, y0);
    x1 = std::min<double>(c.width, x1), y1 = std::min<double>(c.height, y1);

    // 6. The header.
    e.Out("IMdict begin\n");
    // Saves the current matrix in _IMmtx; it is set again before the image matrix and once more
    // when the object closes.
    e.Out("_IMmtx currentmatrix pop\n");
    if ((c.outputKind == 2 || c.outputKind == 6) && !c.prolog.empty())
        e.Out(c.prolog);
    if (!(x1 > x0 && y1 > y0) || c.width == 0 || c.height == 0) {
        // Nothing visible: the dictionary opened above is closed again.
        e.Out("end\n");
        return e.status ? static_cast<uint16_t>(e.status) : kImagePSBadValue;
    }
    const auto col0 = static_cast<uint32_t>(x0), row0 = static_cast<uint32_t>(y0);
    const auto cols = static_cast<uint32_t>(x1) - col0, rows = static_cast<uint32_t>(y1) - row0;
    gImagePSReport.firstColumn = col0;
    gImagePSReport.firstRow = row0;
    gImagePSReport.columns = cols;
    gImagePSReport.rows = rows;

    // Pixel formats the conversions take.
    const bool colourImage = c.photometric == 2 || c.photometric == 5;
    // An output error takes precedence over the format error. Direct colour copies whole bytes,
    // hence 8 bits here; the grey reduction below also takes 4, which it expands.
    if (kind == kDirect && colourImage && c.bits != 8)
        return e.Out("end\n") ? kImagePSBadValue : static_cast<uint16_t>(e.status);
    if (kind == kLookup && colourImage && c.bits != 8 && c.bits != 4)
        return e.Out("end\n") ? kImagePSBadValue : static_cast<uint16_t>(e.status);
    if (!(c.bits == 1 || c.bits == 2 || c.bits == 4 || c.bits == 8))
        return e.Out("end\n") ? kImagePSBadValue : static_cast<uint16_t>(e.status);

    // 4. Downsampling.
    uint32_t step = 1;
    if (c.downsample && c.photometric != 3) {
        const double target = (kind == kMask || c.bits == 1) ? std::max(c.outputResolutionX, c.outputResolutionY)
                                                             : 53.0 * c.downsampleFactor;
        const double clipW = std::max(1, c.clip.right - c.clip.left) / std::max(1e-9, c.deviceValue);
        const double clipH = std::max(1, c.clip.bottom - c.clip.top) / std::max(1e-9, c.deviceValue);
        const double effective = std::min(cols / clipW, rows / clipH);
        // The ratio is rounded: 300 against a target of 106 gives 2.83 and a step of 3, while a
        // ratio of 1.4 gives 1 and leaves the image as it is.
        if (target > 0 && effective > target)
            step = static_cast<uint32_t>(std::clamp<long>(std::lround(effective / target), 1, 16));
    }
    const uint32_t w = std::max<uint32_t>(1, cols / step), h = std::max<uint32_t>(1, rows / step);
    gImagePSReport.step = step;
    gImagePSReport.writtenWidth = w;
    gImagePSReport.writtenHeight = h;

    // Components and bits of the written rows.
    uint16_t components = 1, bps = 8;
    const char* op = "IMnormalimage";
    if (kind == kMask) {
        bps = 1;
        op = "IMimagemask";
    } else if (kind == kDirect) {
        components = c.photometric == 5 ? 4 : 3;
        op = c.photometric == 5 ? "IMcmykimage" : "IMrgbimage";
    } else {
        op = c.inkMode == 4 ? "IMseparationimage" : "IMnormalimage";
    }

    // 5. The grey levels of one-channel images (255 white), from the colour
    // map, the grey ramp of narrower samples and the context's grey table.
    uint8_t lookup[256];
    const uint32_t maxSample = (1u << std::min<uint16_t>(c.bits, 8)) - 1;
    // Narrow samples are spread over 0 to 255, so 2 of a two-bit image gives 170. Indices above
    // the largest sample repeat its level.
    for (uint32_t s = 0; s < 256; ++s) {
        const uint32_t v = std::min(s, maxSample);
        uint32_t grey;
        // Reading red is enough, because maps with real colour are converted pixel by pixel
        // further down and do not use this table.
        if (c.photometric == 3 && !c.colourMap.empty() && v < c.colourMap.size() / 3)
            grey = c.colourMap[v] >> 8;
        else
            grey = v * 255 / maxSample;
        // Photometric 0 counts upwards from white, so the level is turned round before the grey
        // table, which is therefore indexed by brightness.
        if (c.photometric == 0)
            grey = 255 - grey;
        if (c.greyTable.size() == 256 && c.photometric != 3)
            grey = c.greyTable[grey];
        lookup[s] = static_cast<uint8_t>(grey);
    }
    // Chosen so that a written 1 marks the darker of the two samples; a map whose second entry is
    // brighter than its first makes sample 0 the dark one.
    const bool invertMask = c.photometric == 3 && c.colourMap.size() >= 6 ? c.colourMap[1] >= c.colourMap[0]
                                                                           : c.photometric == 1;

    // 7. OPI comments.
    const bool opi = !c.opiFileName.empty();
    if (opi) {
        std::string t = "\n%ALDImageFileName: " + CommentSafe(c.opiFileName) + "\n";
        if (!c.imageId.empty())
            t += "%ALDImageID: " + CommentSafe(c.imageId) + "\n";
        t += "%ALDImageDimensions: " + std::to_string(c.width) + " " + std::to_string(c.height) + "\n";
        const std::string l = std::to_string(col0), tp = std::to_string(row0), r = std::to_string(col0 + cols),
                          b = std::to_string(row0 + rows);
        t += "%ALDImageCropRect: " + l + " " + tp + " " + r + " " + b + "\n";
        t += "%ALDImageCropFixed: " + ImgFixed(col0, 5) + " " + ImgFixed(row0, 5) + " " + ImgFixed(col0 + cols, 5) + " " +
             ImgFixed(row0 + rows, 5) + "\n";
        t += "%ALDImagePosition:";
        for (double v : c.position)
            t += " " + ImgFixed(v, 3);
        t += "\n";
        if (c.resolutionX > 0 && c.resolutionY > 0)
            t += "%ALDImageResolution: " + ImgFixed(c.resolutionX, 3) + " " + ImgFixed(c.resolutionY, 3) + "\n";
        const bool greyMapped = c.photometric != 2 && c.photometric != 5 && (c.photometric != 3 || mapGrey);
        if (greyMapped) {
            static const char* const kTypes[5] = {"Intrinsic", "Spot", "Process", "Separation", "Separation"};
            t += std::string("%ALDImageColorType: ") + kTypes[std::clamp<int>(c.inkMode, 0, 4)] + "\n";
            t += "%ALDImageColor: " + ImagePSInk(c.ink[0]) + " " + ImagePSInk(c.ink[1]) + " " + ImagePSInk(c.ink[2]) + " " +
                 ImagePSInk(c.ink[3]) + " (" + StringSafe(c.inkName) + ")\n";
            t += "%ALDImageTint: " + ImagePSInk(c.tint) + "\n";
            t += std::string("%ALDImageOverprint: ") + (c.overprint ? "true" : "false") + "\n";
        }
        t += "%ALDImageType: " + std::to_string(colourSamples) + " " + std::to_string(c.bits) + "\n";
        if (colourSamples == 1 && greyMapped) {
            const uint32_t n = 1u << std::min<uint16_t>(c.bits, 8);
            t += "%ALDImageGrayMap:";
            for (uint32_t i = 0; i < n; ++i) {
                if (i > 0 && i % 16 == 0)
                    t += "\n%%+";
                t += " " + std::to_string(lookup[i * 255 / (n - 1)] * 257u);
            }
            t += "\n";
        }
        for (size_t k = 0; k < c.asciiTags.size() && k < kOpiAsciiTagsMax; ++k) {
            std::string text = c.asciiTags[k].second;
            for (char& ch : text)
                if (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) > 126)
                    ch = '?';
            t += "%ALDImageAsciiTag" + std::to_string(c.asciiTags[k].first) + ": ";
            bool first = true;
            while (!text.empty()) {
                size_t cut = text.size();
                if (cut > kOpiAsciiPieceMax) {
                    // Starting the search one character early lets the space stay at the end of
                    // the piece without passing the limit, so the pieces joined together give the
                    // whole text again. A stretch without a space is cut at the limit.
                    const size_t space = text.rfind(' ', kOpiAsciiPieceMax - 1);
                    cut = space == std::string::npos ? kOpiAsciiPieceMax : space + 1;
                }
                if (!first)
                    t += "%%+ ";
                t += text.substr(0, cut) + "\n";
                text.erase(0, cut);
                first = false;
            }
            if (first)
                t += "\n";
        }
        e.Out(t);
    }

    // 8 to 10: the object.
    e.Out("%%BeginObject: image\n");
    // Clears the error for a moment so that the closing lines are still tried after a failure,
    // which keeps the dictionary and the matrix balanced. The earlier error wins over one met
    // here.
    auto close = [&]() -> uint16_t {
        const int32_t before = e.status;
        e.status = 0;
        if (c.output) {
            // After an error the comments start a line of their own.
            if (before != 0)
                e.status = c.output("\n");
            for (const char* text : {"%%EndObject\n", "_IMmtx setmatrix\n", "end\n"})
                if (e.status == 0)
                    e.status = c.output(text);
        }
        const int32_t result = before ? before : e.status;
        return static_cast<uint16_t>(result);
    };
    if (opi && c.omitData)
        return close();

    // The matrix of the written rows: the visible part's origin and the
    // block scale folded in.
    const ImgMatrix written = ImgConcat({double(step), 0, 0, double(step), double(col0), double(row0)}, m);
    e.Out("_IMmtx setmatrix\n");
    // At step 2 with a first column of 10, written column 5 falls on image column 20.
    e.Out(MatrixText(written));
    const std::string T = "true", F = "false";
    const std::string raw = c.rawData ? T : F;
    // Fills the written image's area with white, in units of written pixels, and takes the place
    // of the pixel data in the branches that return after it.
    auto knockOut = [&] {
        const std::string wd = std::to_string(w), hd = std::to_string(h);
        e.Out("1 setgray 0 0 moveto 0 " + hd + " lineto " + wd + " " + hd + " lineto " + wd + " 0 lineto closepath fill\n");
    };
    if (c.separating && c.knockedOut && kind != kMask) {
        if (c.inkMode == 3 && !colourImage)
            e.Out("false SetImOverprint\nnull 0.0 true SetImColor\n");
        knockOut();
        return close();
    }
    if (kind == kMask) {
        if (c.inkMode == 3 || c.inkMode == 4 || c.knockedOut) {
            e.Out("false SetImOverprint  null " + ImgFixed(c.inkMode == 4 ? c.tint / 65535.0 : 0.0, 3) +
                  " true SetImColor\n");
        } else {
            e.Out(std::string(c.overprint ? "true" : "false") + " SetImOverprint  " + ImagePSInk(c.ink[0]) + " " +
                  ImagePSInk(c.ink[1]) + " " + ImagePSInk(c.ink[2]) + " " + ImagePSInk(c.ink[3]) + " (" +
                  StringSafe(c.inkName) + ") " + ImagePSInk(c.tint) + " " + (c.inkMode == 2 ? T : F) +
                  " SetImColor\n");
        }
        // Just the operands go out here; the operator name follows %%BeginData, because the pixels
        // have to come straight after it.
        e.Out(raw + " " + std::to_string(w) + " " + std::to_string(h) + " " + T + "  ");
    } else if (kind == kDirect) {
        e.Out(raw + " " + std::to_string(w) + " " + std::to_string(h) + " 8 ");
    } else {
        // Each of the next three steps replaces one of the three values of currentscreen and keeps
        // the other two. Here the stack holds frequency, angle and procedure; the first roll
        // brings the frequency up to be dropped, and the second puts the new one at the bottom.
        if (c.screenFrequency != 0)
            e.Out("currentscreen 3 -1 roll pop " + std::to_string(c.screenFrequency) + " 3 1 roll setscreen\n");
        if (c.screenAngle != 32767)
            e.Out("currentscreen exch pop " + std::to_string(c.screenAngle) + " exch setscreen\n");
        // Kind 1 keeps the current spot function, and so does an empty text.
        if (c.spotKind != 1) {
            std::string spot = c.spotKind == 2 ? c.spotFunction2 : c.spotFunction1;
            if (spot.size() > kSpotFunctionMax)
                spot.resize(kSpotFunctionMax);
            if (!spot.empty())
                e.Out("currentscreen pop\n" + spot + " setscreen\n");
        }
        if (c.inkMode == 3) {
            knockOut();
            return close();
        }
        e.Out(raw + " " + std::to_string(w) + " " + std::to_string(h) + " 8 ");
        if (c.inkMode == 4) {
            e.Out(std::string(c.overprint ? T : F) + " ");
        } else {
            e.Out(std::string(c.overprint ? T : F) + " " + ImagePSInk(c.ink[0]) + " " + ImagePSInk(c.ink[1]) + " " +
                  ImagePSInk(c.ink[2]) + " " + ImagePSInk(c.ink[3]) + " (" + StringSafe(c.inkName) + ") " +
                  ImagePSInk(c.tint) + " " + (c.inkMode == 0 || c.inkMode == 2 ? T : F) + " ");
        }
    }

    // The data section.
    const uint64_t rowBytes = (uint64_t{bps} * components * w + 7) / 8;
    // Rows are padded to whole bytes. In hex each byte takes two digits, and each started group of
    // 39 bytes adds a line end: 100 bytes give 200 + 3 = 203.
    const uint64_t perRow = c.rawData ? rowBytes : 2 * rowBytes + (rowBytes + kHexBytesPerLine - 1) / kHexBytesPerLine;
    const std::string opName(op);
    // The two extra bytes are the blank after the operator and one line end, written before hex
    // rows but after binary ones. The count has to match what is written below, since readers use
    // it to skip the data.
    const uint64_t count = uint64_t{h} * perRow + opName.size() + 2;
    gImagePSReport.byteCount = count;
    e.Out("\n%%BeginData: " + std::to_string(count) + " " + (c.rawData ? "Binary Bytes" : "Hex Bytes") + "\n");
    e.Out(opName + " ");
    if (!c.rawData)
        e.Out("\n");

    std::vector<uint8_t> source, packed(static_cast<size_t>(rowBytes));
    std::vector<uint32_t> sums(static_cast<size_t>(w) * components);
    std::vector<uint8_t> pixel(8);
    std::string hex;
    for (uint32_t y = 0; y < h && e.status == 0; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (uint32_t dy = 0; dy < step; ++dy) {
            source.clear();
            const uint16_t got = c.readRow ? c.readRow(row0 + y * step + dy, source) : kImagePSBadValue;
            // The row has to hold the full image width, not just the visible columns, because
            // samples are addressed from its start.
            const uint64_t needBits = uint64_t{c.width} * c.samples * c.bits;
            if (got != 0 || source.size() * 8 < needBits) {
                e.status = got ? got : kImagePSBadValue;
                break;
            }
            for (uint32_t x = 0; x < w; ++x) {
                for (uint32_t dx = 0; dx < step; ++dx) {
                    const uint64_t col = col0 + uint64_t{x} * step + dx;
                    auto sample = [&](uint16_t k) {
                        return SampleOf(source.data(), (col * c.samples + k) * c.bits, c.bits);
                    };
                    uint32_t v[4] = {};
                    for (uint16_t k = 0; k < colourSamples && k < 4; ++k) {
                        v[k] = sample(k);
                        if (c.bits == 4)
                            v[k] *= 17;
                    }
                    if (c.alpha && c.samples > colourSamples && (colourImage || c.photometric <= 1)) {
                        const uint32_t a = c.bits == 4 ? sample(colourSamples) * 17 : sample(colourSamples);
                        // Blends towards paper. Ink values are scaled down by alpha, so 0 leaves
                        // no ink; light values get 255 - a added, so 0 gives white. With v = 100
                        // and a = 128 the result is 227, and the min keeps it within 255.
                        for (uint16_t k = 0; k < colourSamples && k < 4; ++k)
                            v[k] = c.photometric == 5 ? v[k] * a / 255 : std::min(v[k], a) + (255 - a);
                    }
                    uint32_t out[4] = {};
                    if (kind == kMask) {
                        out[0] = sample(0);
                    } else if (kind == kDirect) {
                        if (c.photometric == 3) {
                            const size_t n = c.colourMap.size() / 3;
                            const uint32_t i = sample(0);
                            for (int k = 0; k < 3; ++k)
                                out[k] = i < n ? c.colourMap[k * n + i] >> 8 : 0;
                        } else {
                            for (int k = 0; k < components; ++k)
                                out[k] = v[k];
                        }
                    } else if (c.photometric == 2) {
                        // The weights add up to 256, so white stays 255 after the shift.
                        out[0] = (77 * v[0] + 151 * v[1] + 28 * v[2]) >> 8;
                    } else if (c.photometric == 5) {
                        if (c.processPlate >= 0 && c.processPlate < 4) {
                            // Ink counts upwards from paper, so the chosen plate is inverted to a
                            // grey level, where 255 is white.
                            out[0] = 255 - v[c.processPlate];
                        } else {
                            // With no plate chosen, black is taken off each channel together with
                            // its own ink and the result is held at 0: ink 200 with black 100
                            // gives 0, not -45.
                            const int32_t r = std::max<int32_t>(0, 255 - int32_t(v[0]) - int32_t(v[3]));
                            const int32_t g = std::max<int32_t>(0, 255 - int32_t(v[1]) - int32_t(v[3]));
                            const int32_t b = std::max<int32_t>(0, 255 - int32_t(v[2]) - int32_t(v[3]));
                            out[0] = static_cast<uint32_t>((77 * r + 151 * g + 28 * b) >> 8);
                        }
                    } else if (c.photometric == 3 && !mapGrey) {
                        const size_t n = c.colourMap.size() / 3;
                        const uint32_t i = sample(0);
                        const uint32_t r = i < n ? c.colourMap[i] >> 8 : 0, g = i < n ? c.colourMap[n + i] >> 8 : 0,
                                       b = i < n ? c.colourMap[2 * n + i] >> 8 : 0;
                        out[0] = (77 * r + 151 * g + 28 * b) >> 8;
                    } else {
                        out[0] = lookup[std::min<uint32_t>(sample(0), 255)];
                    }
                    for (int k = 0; k < components; ++k)
                        sums[size_t{x} * components + k] += out[k];
                }
            }
        }
        if (e.status != 0)
            break;
        // Pack the averaged row.
        std::fill(packed.begin(), packed.end(), 0);
        const uint32_t blocks = step * step;
        for (uint32_t x = 0; x < w; ++x) {
            if (kind == kMask) {
                // The majority decides, with a tie counting as 1: two set samples out of four are
                // enough.
                const uint32_t bit = (2 * sums[x] >= blocks) ? 1 : 0;
                const uint32_t value = invertMask ? bit ^ 1 : bit;
                packed[x >> 3] |= static_cast<uint8_t>(value << (7 - (x & 7)));
            } else {
                // Adding half the block size rounds to the nearest level: a sum of 10 over 4
                // samples gives 3.
                for (int k = 0; k < components; ++k)
                    packed[size_t{x} * components + k] =
                        static_cast<uint8_t>((sums[size_t{x} * components + k] + blocks / 2) / blocks);
            }
        }
        if (c.rawData) {
            for (size_t at = 0; at < packed.size() && e.status == 0; at += kBinaryPiece)
                e.Out(std::string_view(reinterpret_cast<const char*>(packed.data()) + at,
                                       std::min(kBinaryPiece, packed.size() - at)));
        } else {
            hex.clear();
            for (size_t i = 0; i < packed.size(); ++i) {
                hex.push_back(kImgHexDigits[packed[i] >> 4]);
                hex.push_back(kImgHexDigits[packed[i] & 15]);
                // The last byte ends its line too, so each row starts on a new one, as perRow
                // assumes.
                if ((i + 1) % kHexBytesPerLine == 0 || i + 1 == packed.size())
                    hex.push_back('\n');
            }
            e.Out(hex);
        }
    }
    if (c.rawData)
        e.Out("\n");
    e.Out("%%EndData\n");
    return close();
}

namespace {

std::string SpotFunctionText(int32_t id) {
    std::string text;
    // Without a language module the text stays empty, and EmitImagePS then leaves the spot
    // function as it is.
    if (const plat::Module* module = GetLanguageModule())
        module->string(static_cast<uint32_t>(id), text);
    if (text.size() > kSpotFunctionMax)
        text.resize(kSpotFunctionMax);
    return text;
}

uint16_t EngineImageOutput(const ImagePSContext& context) {
    // The copy below is made only when a spot function is missing and may be used, since the
    // context passed in is const.
    if (context.spotKind == 1 || (!context.spotFunction1.empty() && !context.spotFunction2.empty()))
        return EmitImagePS(context);
    ImagePSContext withSpots = context;
    if (withSpots.spotFunction1.empty())
        withSpots.spotFunction1 = SpotFunctionText(20937);
    if (withSpots.spotFunction2.empty())
        withSpots.spotFunction2 = SpotFunctionText(20938);
    return EmitImagePS(withSpots);
}

}  // namespace

void InstallImagePSOutput() { SetImgDrawPostScriptOutput(&EngineImageOutput); }

}  // namespace iw

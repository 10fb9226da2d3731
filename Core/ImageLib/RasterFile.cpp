/*
 * Recognises raster files by declared type or leading bytes, opens them into a RasterFileContext
 * and delivers rows as bytes, pixels or RGB. RasterFileOpen sniffs the format and calls the
 * matching opener; RasterFileReadRowChecked then dispatches on the context's format code.
 * RasterFileReadRowBytes and RasterFileReadPixels sit on top and hide failed rows behind a fill
 * pattern, while ReadRasterImageRgb reports the failure. A context is initialised before it is
 * opened and closed afterwards, even when opening failed. Formats that are not built in go through
 * one list of installed readers shared by the whole process.
 */
#include "Core/ImageLib/RasterFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Core/ImageLib/BmpReader.h"
#include "Core/ImageLib/LrgFormat.h"
#include "Core/ImageLib/CallbackSource.h"
#include "Core/Geometry/PlaneGeometry.h"
#include "Core/ImageLib/PngReader.h"
#include "Core/ImageLib/RasterLibrary.h"
#include "Core/ImageLib/TiffCoders.h"
#include "Core/ImageLib/TiffReader.h"
#include "Core/ImageLib/TiffStrips.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"

namespace iw {

namespace {

// Either function may be null: a format with an opener alone can be opened but has no rows to
// read, and OpenFormat and the row reader test their own pointer before calling.
struct InstalledReader {
    uint16_t format = 0;
    RasterFormatOpener opener = nullptr;
    RasterFormatRowReader rowReader = nullptr;
};

// The readers installed at start-up; a handful at most, so a plain list.
std::vector<InstalledReader>& InstalledReaders() {
    static std::vector<InstalledReader> readers;
    return readers;
}

// The pointer leads into the vector, so it holds only until SetRasterFormatReader next changes the
// list. Callers here use it at once and do not store it.
const InstalledReader* InstalledFor(uint16_t format) {
    for (const InstalledReader& r : InstalledReaders())
        if (r.format == format)
            return &r;
    return nullptr;
}

// Keeps the low 16 bits of the entry's first value, which suits tags such as bits per sample but
// not image dimensions; those are read with TiffFirstValue directly.
uint16_t ShortEntry(const RasterFileContext& context, int slotIndex) {
    return static_cast<uint16_t>(TiffFirstValue(context.entries[slotIndex]));
}

uint16_t OpenFormat(const TiffIOContext& io, RasterFileContext* context, uint16_t format) {
    switch (format) {
    case kMacPaintFormat:
        return MacPaintOpen(io, context);
    case kBmpFormat:
        return BmpOpen(io, context);
    case kLrgFormat:
        return LrgOpen(io, context);
    case kPngFormat:
        return PngOpen(io, context);
    case kTiffFormatLittle:
    case kTiffFormatBig:
        return TiffReadHeader(io, context);
    default:
        // Installed readers are consulted after the built-in codes, which SetRasterFormatReader
        // refuses, so the two sets cannot overlap.
        if (const InstalledReader* r = InstalledFor(format); r && r->opener)
            return r->opener(io, context);
        return kRasterUnrecognised;
    }
}

// Stands in for a row that could not be read. Bilevel rows alternate between 0x55 and 0xAA, which
// gives a one-pixel checkerboard; other depths are filled with zero bytes. A sample count of 0 is
// treated like 1 here.
void FillPattern(const RasterFileContext& context, uint32_t row, uint32_t byteCount, uint8_t* buffer) {
    const bool bilevel = ShortEntry(context, slot::kBitsPerSample) == 1 && ShortEntry(context, slot::kSamplesPerPixel) <= 1;
    std::memset(buffer, bilevel ? (row % 2 ? 0xAA : 0x55) : 0, byteCount);
}

Fixed ToFixed(double value) { return DoubleToFixed(value); }

}  // namespace

bool SetRasterFormatReader(uint16_t format, RasterFormatOpener opener, RasterFormatRowReader rowReader) {
    switch (format) {
    case kMacPaintFormat:
    case kBmpFormat:
    case kLrgFormat:
    case kPngFormat:
    case kTiffFormatLittle:
    case kTiffFormatBig:
    case kCallbackSourceFormat:
        return false;
    default:
        break;
    }
    std::vector<InstalledReader>& readers = InstalledReaders();
    // Removing the old entry first keeps at most one reader per format, so InstalledFor need not
    // choose between duplicates. Passing two null functions therefore uninstalls the format.
    std::erase_if(readers, [format](const InstalledReader& r) { return r.format == format; });
    if (opener || rowReader)
        readers.push_back({format, opener, rowReader});
    return true;
}

uint32_t DetectImageType(const uint8_t* bytes, size_t size) {
    // The explicit length matters because the TIFF marks contain a zero byte, at which a string
    // comparison would stop. Testing the size first keeps short input from being read past its
    // end.
    auto starts = [&](const char* text, size_t n) { return size >= n && std::memcmp(bytes, text, n) == 0; };
    if (starts("II*\0", 4) || starts("MM\0*", 4))
        return kFileTypeTIF;
    if (starts("BM", 2))
        return kFileTypeBMP;
    if (IsPngSignature(bytes, size))
        return kFileTypePNG;
    if (starts(kLrgMagic, kLrgMagicSize))
        return kFileTypeINS;
    return 0;
}

uint32_t DetectImageType(MStream* stream) {
    uint8_t first[64] = {};
    stream->Seek(0);
    int32_t count = sizeof first;
    stream->Read(&count, first);
    const uint32_t type = DetectImageType(first, static_cast<size_t>(std::max(count, 0)));
    // Fewer than 64 bytes means the stream has ended, so there is no larger layout left to
    // examine.
    if (type != 0 || count < static_cast<int32_t>(sizeof first))
        return type;
    // No magic: a MacPaint file is known by its whole layout.
    std::vector<uint8_t> whole(65536);
    // The first read moved the position, and the MacPaint check needs the data from its first
    // byte. The buffer holds 65536 bytes, one more than the largest size IsMacPaintData accepts,
    // so a longer file fills it and is rejected rather than judged by its truncated start.
    stream->Seek(0);
    int32_t all = static_cast<int32_t>(whole.size());
    stream->Read(&all, whole.data());
    return all > 0 && IsMacPaintData(whole.data(), static_cast<size_t>(all)) ? kFileTypePNT : 0;
}

// MacPaint data has no distinctive magic, so the proof is that every row unpacks. The decoded
// pixels are thrown away; what counts is how many packed bytes each row consumed, since that
// locates the next one. Bytes left over after the last row do not matter.
bool IsMacPaintData(const uint8_t* bytes, size_t size) {
    if (size < kMacPaintHeaderBytes || size >= 65536 || LoadBE32(bytes) > 3)
        return false;
    size_t at = kMacPaintHeaderBytes;
    uint8_t row[kMacPaintRowBytes];
    for (uint32_t r = 0; r < kMacPaintHeight; ++r) {
        size_t consumed = 0;
        if (PackBitsDecodeRow(bytes + at, size - at, row, kMacPaintRowBytes, &consumed) != 0)
            return false;
        at += consumed;
    }
    return true;
}

// Maps a declared file type to a format code, or works both out from the first four bytes when the
// type is none of the listed ones. In the second case the type is written back through fileType,
// so the pointer must not be null.
uint16_t RasterFileSniff(const uint8_t first[4], uint32_t* fileType) {
    switch (*fileType) {
    case kFileTypeTIF:
        // The two byte-order letters themselves serve as the TIFF format code. They are not
        // checked here; a value other than the known codes falls to the default branch of
        // OpenFormat.
        return LoadLE16(first);
    case kFileTypePNT:
        return kMacPaintFormat;
    case kFileTypePCX:
    case kFileTypePCC:
        return kPcxFormat;
    case kFileTypeOBM:
        return kRawBitmapFormat;
    case kFileTypeBMP:
        return kBmpFormat;
    case kFileTypeINS:
        return kLrgFormat;
    case kFileTypePNG:
        return kPngFormat;
    default:
        break;
    }
    // Compares all four bytes, including the zero inside the big-endian TIFF mark.
    auto is = [&](const char* text) { return std::memcmp(first, text, 4) == 0; };
    if ((first[0] == 'I' && first[1] == 'I' && LoadLE16(first + 2) == 42) || is("MM\0*")) {
        *fileType = kFileTypeTIF;
        return LoadLE16(first);
    }
    if (first[0] == 0x0A) {
        *fileType = kFileTypePCX;
        return kPcxFormat;
    }
    if (first[0] == 'B' && first[1] == 'M') {
        *fileType = kFileTypeBMP;
        return kBmpFormat;
    }
    if (is("ZORV")) {
        *fileType = kFileTypeINS;
        return kLrgFormat;
    }
    if (first[0] == 0x89 && first[1] == 'P' && first[2] == 'N' && first[3] == 'G') {
        *fileType = kFileTypePNG;
        return kPngFormat;
    }
    *fileType = kFileTypeINS;
    // Data without a known mark is handed to the callback source instead of being refused here;
    // whether it can be opened is decided by CallbackSourceOpen.
    return kCallbackSourceFormat;
}

uint16_t RasterFileOpen(const TiffIOContext& io, uint32_t* fileType, RasterFileContext* context) {
    uint16_t status = 0;
    // With client data the image comes from a callback, so io is not touched and fileType may be
    // null. Otherwise a null fileType ends in kRasterUnrecognised before the sniffing would
    // dereference it.
    if (context->clientData) {
        context->formatCode = kCallbackSourceFormat;
        status = CallbackSourceOpen(nullptr, context);
    } else {
        uint8_t first[4] = {};
        status = TiffIOReadExact(io, 0, 4, first);
        if (status == 0 && !fileType)
            status = kRasterUnrecognised;
        if (status == 0) {
            const uint16_t format = RasterFileSniff(first, fileType);
            status = format == kCallbackSourceFormat ? CallbackSourceOpen(nullptr, context)
                                                     : OpenFormat(io, context, format);
            // An opener's refusal becomes the general status, so callers have one code to test for
            // an unknown file.
            if (status == kRasterNotThisFormat)
                status = kRasterUnrecognised;
        }
    }
    // Runs after a failed open as well. The default is written into the value while present stays
    // unset, so code can still tell that the file did not give this entry.
    TagEntry& screenMode = context->entries[slot::kScreenMode];
    if (!screenMode.present) {
        const uint16_t mode = ShortEntry(*context, slot::kBitsPerSample) == 1 ? 1 : 3;
        std::memcpy(screenMode.value, &mode, sizeof mode);
    }
    return status;
}

// The strict row read: errors come back to the caller and no pattern is written. The context must
// have been opened, because its format code selects the reader and its length entry bounds the
// row.
uint16_t RasterFileReadRowChecked(const TiffIOContext& io, RasterFileContext* context, uint32_t row,
                                  uint32_t firstByte, uint32_t byteCount, uint8_t* buffer) {
    if ((row & 0x80000000u) != 0 || row >= TiffFirstValue(context->entries[slot::kImageLength]))
        return kRasterRowOutOfRange;
    switch (context->formatCode) {
    case kBmpFormat:
        return BmpReadRow(io, context, row, firstByte, byteCount, buffer);
    case kLrgFormat:
        return LrgReadRow(io, context, row, firstByte, byteCount, buffer);
    case kPngFormat: {
        uint16_t status = 0;
        // Row decoding is started by the first row read rather than on opening. A missing
        // formatPrivate is the sign that it has not started yet.
        if (!context->formatPrivate)
            status = PngStartRows(context, io);
        if (status == 0)
            status = PngReadRowBytes(context, row, firstByte, byteCount, buffer);
        return status;
    }
    case kTiffFormatLittle:
    case kTiffFormatBig:
        return TiffReadRowBytes(io, context, row, firstByte, byteCount, buffer);
    case kMacPaintFormat:
        return MacPaintReadRow(io, context, row, firstByte, byteCount, buffer);
    case kCallbackSourceFormat: {
        // The procedure delivers whole pixels: the byte range becomes the
        // columns it holds completely. Four-byte pixels arrive as three
        // bytes of red, green and blue, whatever the entries say.
        const uint64_t bitsPerPixel =
            context->mode == kSourceModeXrgb
                ? 24
                : uint64_t{ShortEntry(*context, slot::kSamplesPerPixel)} * ShortEntry(*context, slot::kBitsPerSample);
        // Guards the divisions below against entries that are absent or zero.
        if (bitsPerPixel == 0)
            return kRasterUnrecognised;
        const uint64_t width = TiffFirstValue(context->entries[slot::kImageWidth]);
        const uint64_t first = uint64_t{firstByte} * 8 / bitsPerPixel;
        // The end rounds down, dropping a trailing partial pixel, and is held to the image width.
        // With 24-bit pixels, firstByte 3 and byteCount 7 give first = 1 and end = 80 / 24 = 3, so
        // columns 1 and 2 are fetched.
        const uint64_t end = std::min(width, (uint64_t{firstByte} + byteCount) * 8 / bitsPerPixel);
        // No whole column lies in the range; the call succeeds and leaves the buffer as it was.
        if (first >= end)
            return 0;
        return CallbackSourceReadRow(nullptr, context, row, static_cast<uint32_t>(first), static_cast<uint32_t>(end),
                                     buffer);
    }
    default:
        if (const InstalledReader* r = InstalledFor(context->formatCode); r && r->rowReader)
            return r->rowReader(io, context, row, firstByte, byteCount, buffer);
        return kRasterUnrecognised;
    }
}

uint16_t RasterFileReadRowBytes(const TiffIOContext& io, RasterFileContext* context, uint32_t row,
                                uint32_t firstByte, uint32_t byteCount, uint8_t* buffer) {
    // The pattern overwrites the full byte range, including anything a reader stored before it
    // failed. The result is 0 in either case, so callers that must know about errors use
    // RasterFileReadRowChecked.
    if (RasterFileReadRowChecked(io, context, row, firstByte, byteCount, buffer) != 0)
        FillPattern(*context, row, byteCount, buffer);
    return 0;
}

void RasterFileClose(RasterFileContext* context) {
    // PNG row decoding is ended first, while the context it works on still exists.
    if (context->formatCode == kPngFormat)
        PngEndRows(context);
    RasterFileContextRelease(context);
}

void ReadImageInfoFromData(MStream* stream, uint32_t fileType, RasterImageInfo* info) {
    // A stream that was already open stays open; one opened here is closed again on each way out,
    // which is why the catch block closes it before rethrowing and why Raise comes after the
    // close.
    const bool open = !stream->IsOpen();
    if (open)
        stream->Open(kStreamRead);
    uint16_t status = 0;
    try {
        status = ReadRasterImageInfo(StreamIO(stream), fileType, info);
    } catch (...) {
        if (open)
            stream->Close();
        throw;
    }
    if (open)
        stream->Close();
    if (status != 0)
        Raise(status);
}

uint16_t ReadRasterImageInfo(const TiffIOContext& io, uint32_t fileType, RasterImageInfo* info) {
    *info = RasterImageInfo{};
    // Through the image library: the attributes an image cache keeps.
    uint32_t type = fileType;
    Handle image = nullptr;
    // On failure info keeps the defaults assigned above, and there is no image to close.
    if (const uint16_t status = RasterOpenImage(nullptr, &image, io, &type))
        return status;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, planar = 1;
    double dpiX = 0, dpiY = 0;
    RasterGetAttribute(image, attr::kWidth, &width, sizeof width);
    RasterGetAttribute(image, attr::kHeight, &height, sizeof height);
    RasterGetAttribute(image, attr::kBitsPerSample, &bits, sizeof bits);
    RasterGetAttribute(image, attr::kSamplesPerPixel, &samples, sizeof samples);
    RasterGetAttribute(image, attr::kPhotometric, &photometric, sizeof photometric);
    RasterGetAttribute(image, attr::kXResolution, &dpiX, sizeof dpiX);
    RasterGetAttribute(image, attr::kYResolution, &dpiY, sizeof dpiY);
    RasterGetAttribute(image, attr::kPlanarConfig, &planar, sizeof planar);
    // Resolutions the file does not give read as 72 from the record; an
    // image cache takes 96 for images without any.
    const RasterImageRecord* record = RasterImageOf(image);
    if (!record->entries[slot::kXResolution].present)
        dpiX = 0;
    if (!record->entries[slot::kYResolution].present)
        dpiY = 0;
    RasterCloseImage(image);
    // Separate planes make a difference only with more than one sample; a one-sample image marked
    // planar counts as interleaved.
    const bool separate = planar == 2 && samples > 1;
    // Written as a negated comparison so that a NaN takes the default too, along with zero and
    // negative values. The divisions further down rely on a positive result.
    if (!(dpiX > 0))
        dpiX = 96;
    if (!(dpiY > 0))
        dpiY = 96;

    info->width = width;
    info->height = height;
    info->bits = bits;
    info->samples = samples;
    // Rounds up to whole bytes: ten one-bit pixels of one sample give (10 + 7) / 8 = 2. The
    // product is formed in 64 bits so that a wide image does not overflow on the way.
    info->rowBytes = static_cast<uint32_t>((uint64_t{samples} * bits * width + 7) / 8);
    // Follows the TIFF photometric values: 1 gives kind 0, RGB (2) and palette (3) give kind 2,
    // CMYK (5) gives kind 3, and the rest, including 0, give kind 1. A palette image thus counts
    // as colour although it stores one sample per pixel.
    info->kind = photometric == 1 ? 0 : photometric == 2 || photometric == 3 ? 2 : photometric == 5 ? 3 : 1;
    const uint16_t colorSamples = info->kind == 2 ? 3 : info->kind == 3 ? 4 : 1;
    info->separatePlanes = separate;
    info->planes = separate ? colorSamples : 1;
    info->additionalSamples = samples > colorSamples;
    info->palette = photometric == 3;
    info->dpiX = ToFixed(dpiX);
    info->dpiY = ToFixed(dpiY);
    info->pixelsPerPointX = ToFixed(dpiX / 72.0);
    info->pixelsPerPointY = ToFixed(dpiY / 72.0);
    // Pixels become points of 1/72 inch: 960 pixels at 96 per inch are 720 points.
    info->widthPt = ToFixed(width * 72.0 / dpiX);
    info->heightPt = ToFixed(height * 72.0 / dpiY);
    info->crop = {static_cast<uint16_t>(width), static_cast<uint16_t>(height), static_cast<uint16_t>(width),
                  static_cast<uint16_t>(height), 0, 0};
    info->fileType = type;
    return 0;
}

namespace {

// Converts the opened image row by row into out.
uint16_t DecodeRgb(const TiffIOContext& io, RasterFileContext& context, uint64_t maxPixels, RasterRgbImage* out) {
    // An installed format qualifies only with a row reader, as an opener alone yields no pixels.
    // Formats outside this list, the callback source among them, are refused before any memory is
    // allocated.
    const InstalledReader* installed = InstalledFor(context.formatCode);
    if (context.formatCode != kBmpFormat && context.formatCode != kPngFormat &&
        context.formatCode != kTiffFormatLittle && context.formatCode != kTiffFormatBig &&
        context.formatCode != kMacPaintFormat &&
        !(installed && installed->rowReader))
        return kRasterUnrecognised;
    const uint32_t width = TiffFirstValue(context.entries[slot::kImageWidth]);
    const uint32_t height = TiffFirstValue(context.entries[slot::kImageLength]);
    const uint16_t bits = ShortEntry(context, slot::kBitsPerSample);
    const uint16_t samples = std::max<uint16_t>(ShortEntry(context, slot::kSamplesPerPixel), 1);
    const uint16_t photometric = ShortEntry(context, slot::kPhotometric);
    // The limit is tested in 64 bits and before the output is allocated, so the dimensions in a
    // file cannot demand more than maxPixels pixels.
    if (width == 0 || height == 0 || uint64_t{width} * height > maxPixels)
        return kRasterBadValue;
    // Samples beyond the colour ones (alpha and others) are skipped.
    const bool rgb = photometric == 2 && samples >= 3 && bits == 8;
    // Ink values are complemented and reduced by black: cyan 100 with black 50 leaves red 105,
    // while cyan 200 with black 100 would be -45 and is held at 0.
    const bool cmyk = photometric == 5 && samples >= 4 && bits == 8;
    const bool oneChannel = (bits == 1 || bits == 2 || bits == 4 || bits == 6 || bits == 8) &&
                            (photometric == 0 || photometric == 1 || (photometric == 3 && samples == 1));
    if (!rgb && !cmyk && !oneChannel)
        return kRasterBadValue;
    const uint64_t rowBytes64 = (uint64_t{samples} * bits * width + 7) / 8;
    if (rowBytes64 > kMaxRasterRowBytes)
        return kRasterBadValue;

    // The colour of each value of a one-channel pixel.
    std::vector<uint8_t> table;
    if (oneChannel) {
        // There are three bytes per possible sample value, so a lookup by sample needs no range
        // check. Values beyond a short colour map keep the initial black.
        const uint32_t levels = 1u << bits;
        table.assign(size_t{levels} * 3, 0);
        if (photometric == 3) {
            const TagEntry& map = context.entries[slot::kColorMap];
            // The map holds all reds, then all greens, then all blues, so a third of its count is
            // both the number of colours and the distance between planes. The upper byte of each
            // 16-bit value is kept.
            const uint32_t entries = map.present ? map.count / 3 : 0;
            const auto* values = static_cast<const uint16_t*>(TiffEntryValues(map));
            if (!values || entries == 0)
                return kRasterBadValue;
            for (uint32_t v = 0; v < levels && v < entries; ++v)
                for (uint32_t c = 0; c < 3; ++c)
                    table[v * 3 + c] = static_cast<uint8_t>(values[c * entries + v] >> 8);
        } else {
            for (uint32_t v = 0; v < levels; ++v) {
                // Spreads the levels over 0..255: with 2 bits, value 1 becomes 85. Where
                // photometric is 0 the scale runs the other way and the same value becomes 170.
                const auto grey = static_cast<uint8_t>(v * 255 / (levels - 1));
                std::memset(&table[v * 3], photometric == 0 ? 255 - grey : grey, 3);
            }
        }
    }

    const auto rowBytes = static_cast<uint32_t>(rowBytes64);
    std::vector<uint8_t> row(rowBytes);
    out->rgb.assign(size_t{width} * height * 3, 0);
    for (uint32_t y = 0; y < height; ++y) {
        // A failed row ends the decoding. Rows already converted remain in out, and
        // ReadRasterImageRgb clears them.
        if (const uint16_t status = RasterFileReadRowChecked(io, &context, y, 0, rowBytes, row.data()))
            return status;
        uint8_t* to = &out->rgb[size_t{y} * width * 3];
        for (uint32_t x = 0; x < width; ++x, to += 3) {
            const uint8_t* pixel = &row[size_t{x} * samples];
            if (rgb) {
                std::memcpy(to, pixel, 3);
            } else if (cmyk) {
                // Black is taken off each channel in full, as the program's
                // plain CMYK-to-RGB conversion does.
                for (int c = 0; c < 3; ++c)
                    to[c] = static_cast<uint8_t>(std::max(0, 255 - pixel[c] - pixel[3]));
            } else {
                // The index counts samples, not pixels, so multiplying by samples picks the first
                // one of the pixel and passes over the others.
                const uint32_t value = PackedSampleAt(row.data(), uint64_t{x} * samples, bits);
                std::memcpy(to, &table[value * 3], 3);
            }
        }
    }
    out->width = width;
    out->height = height;
    return 0;
}

}  // namespace

// Decodes a whole image to RGB, or leaves out empty: a failing status and an exception both reset
// it, so no partly filled picture reaches the caller.
uint16_t ReadRasterImageRgb(const TiffIOContext& io, uint32_t fileType, uint64_t maxPixels, RasterRgbImage* out) {
    *out = RasterRgbImage{};
    RasterFileContext context;
    RasterFileContextInit(&context);
    uint32_t type = fileType;
    uint16_t status = RasterFileOpen(io, &type, &context);
    if (status == 0) {
        try {
            status = DecodeRgb(io, context, maxPixels, out);
        } catch (...) {
            // The context is released by hand and not by a destructor, so an exception from the
            // row buffers or a reader has to pass through here.
            RasterFileClose(&context);
            *out = RasterRgbImage{};
            throw;
        }
    }
    // Also reached when opening failed, to release whatever the opener had already attached to the
    // context.
    RasterFileClose(&context);
    if (status != 0)
        *out = RasterRgbImage{};
    return status;
}

// --- MacPaint

namespace {

// Packed rows vary in length, so a row can be found only by decoding those before it. This cursor
// remembers how far that has gone; when row is above 0, unpackRow holds row - 1.
struct MacPaintState {
    uint32_t row = 0;       // the next row to decode
    uint32_t position = 0;  // its offset in the file
};

// Gives null unless the context was opened as MacPaint and holds both its cursor and the file
// data. The size test keeps a smaller block from being read as the state.
MacPaintState* MacPaintStateOf(RasterFileContext* context) {
    if (context->formatCode != kMacPaintFormat || !context->formatPrivate || !context->fileData ||
        HandleSize(context->formatPrivate) < sizeof(MacPaintState))
        return nullptr;
    return static_cast<MacPaintState*>(HandleDeref(context->formatPrivate));
}

}  // namespace

// Loads the entire file into the context and describes it with TIFF entries, so that general code
// can treat it like any other image. Buffers are attached to the context as they are allocated; an
// early return leaves them for RasterFileClose.
uint16_t MacPaintOpen(const TiffIOContext& io, RasterFileContext* context) {
    uint32_t size = 0;
    if (!io.proc || io.proc(kTiffIOSize, io.context, 0, 0, nullptr, &size) != 0)
        return kRasterBadValue;
    // The same bounds as in IsMacPaintData. They also keep the later allocation below 64 KB.
    if (size >= 65536)
        return kMacPaintTooLarge;
    if (size < kMacPaintHeaderBytes)
        return kTiffIOFailed;
    void* data = nullptr;
    if (const uint16_t status = AllocHandleBuffer(size, &context->fileData, &data))
        return status;
    if (const uint16_t status = TiffIOReadExact(io, 0, size, data))
        return status;
    uint16_t status = 0;
    // Does nothing once an entry has failed, so the first error survives the run of calls. The
    // tags are the standard TIFF ones: 256 and 257 for the dimensions, 259 compression, 262
    // photometric, 258 bits per sample and 277 samples per pixel.
    const auto set = [&](uint16_t tag, uint16_t value) {
        if (status == 0)
            status = TiffSetEntryValue(tag, kTiffShort, 1, &value, &context->entries[TiffSlotOfTag(tag)]);
    };
    set(256, kMacPaintWidth);
    set(257, kMacPaintHeight);
    set(259, kMacPaintCompression);
    set(262, 0);
    set(258, 1);
    set(277, 1);
    const float resolution = 72.0f;
    if (status == 0)
        status = TiffSetEntryValue(282, kTiffFloat, 1, &resolution, &context->entries[slot::kXResolution]);
    if (status == 0)
        status = TiffSetEntryValue(283, kTiffFloat, 1, &resolution, &context->entries[slot::kYResolution]);
    if (status != 0)
        return status;
    context->samplesPerPixel = 1;
    context->colourSamples = 1;
    void* state = nullptr;
    if (const uint16_t s = AllocHandleBuffer(sizeof(MacPaintState), &context->formatPrivate, &state))
        return s;
    *static_cast<MacPaintState*>(state) = MacPaintState{0, kMacPaintHeaderBytes};
    void* row = nullptr;
    if (const uint16_t s = AllocHandleBuffer(kMacPaintRowBytes, &context->unpackRow, &row))
        return s;
    // Set last: until then MacPaintStateOf rejects the context, so a half-opened file cannot be
    // read as MacPaint.
    context->formatCode = kMacPaintFormat;
    return 0;
}

// Reads forward cheaply and backward by starting over. With state->row at 5, row 4 comes from the
// buffer, row 5 decodes one row, and row 3 rewinds and decodes rows 0 to 3 again.
uint16_t MacPaintReadRow(const TiffIOContext&, RasterFileContext* context, uint32_t row, uint32_t firstByte,
                         uint32_t byteCount, uint8_t* buffer) {
    MacPaintState* state = MacPaintStateOf(context);
    // firstByte is tested before it is subtracted, as the unsigned difference would otherwise wrap
    // and let a large byteCount through.
    if (!state || !context->unpackRow || row >= kMacPaintHeight || firstByte > kMacPaintRowBytes ||
        byteCount > kMacPaintRowBytes - firstByte)
        return kRasterBadValue;
    auto* decoded = static_cast<uint8_t*>(HandleDeref(context->unpackRow));
    // The row buffer holds the row before state->row once one is decoded.
    if (state->row > 0 && row + 1 == state->row) {
        std::memcpy(buffer, decoded + firstByte, byteCount);
        return 0;
    }
    // Packed rows cannot be walked backwards, so the cursor returns to the first row after the
    // header.
    if (row < state->row)
        *state = MacPaintState{0, kMacPaintHeaderBytes};
    const auto* file = static_cast<const uint8_t*>(HandleDeref(context->fileData));
    const size_t size = HandleSize(context->fileData);
    while (state->row <= row) {
        size_t consumed = 0;
        // Keeps size - state->position from wrapping in the call below.
        if (state->position > size)
            return kRasterBadValue;
        // A failed decode may have overwritten part of the row buffer. Resetting the cursor sets
        // row to 0, which stops the shortcut above from serving that buffer as a finished row.
        if (const uint16_t status =
                PackBitsDecodeRow(file + state->position, size - state->position, decoded, kMacPaintRowBytes, &consumed)) {
            *state = MacPaintState{0, kMacPaintHeaderBytes};
            return status;
        }
        state->position += static_cast<uint32_t>(consumed);
        ++state->row;
    }
    std::memcpy(buffer, decoded + firstByte, byteCount);
    return 0;
}

// --- Pixels of a row

uint16_t RasterFileReadPixels(const TiffIOContext& io, RasterFileContext* context, uint32_t row, uint8_t* buffer,
                              uint32_t firstPixel, uint32_t endPixel) {
    if (endPixel <= firstPixel)
        return 0;
    if (context->formatCode == kCallbackSourceFormat) {
        if (CallbackSourceReadRow(nullptr, context, row, firstPixel, endPixel, buffer) != 0)
            FillPattern(*context, row, endPixel - firstPixel, buffer);
        return 0;
    }
    const uint64_t b = uint64_t{std::max<uint16_t>(ShortEntry(*context, slot::kSamplesPerPixel), 1)} *
                       ShortEntry(*context, slot::kBitsPerSample);
    // The range is widened to whole bytes and d is the number of unwanted leading bits. One-bit
    // pixels 10 to 19 give first = 1, d = 2 and count = (10 + 2 + 7) / 8 = 2.
    const uint64_t first = uint64_t{firstPixel} * b / 8;
    const uint32_t d = static_cast<uint32_t>((uint64_t{firstPixel} * b) % 8);
    const uint64_t count = (uint64_t{endPixel - firstPixel} * b + d + 7) / 8;
    if (first > UINT32_MAX || count > UINT32_MAX)
        return 0;
    // The buffer must hold count bytes, which can be one more than the pixels need: one-bit pixels
    // 7 and 8 span two bytes before the shift.
    RasterFileReadRowBytes(io, context, row, static_cast<uint32_t>(first), static_cast<uint32_t>(count), buffer);
    if (d != 0)
        ShiftBitsLeft(static_cast<uint16_t>(d), static_cast<uint32_t>(count), buffer);
    return 0;
}

// --- Row conversions

uint16_t UnpackSamplesToBytes(uint16_t bits, uint32_t count, const uint8_t* source, uint8_t* destination) {
    switch (bits) {
    case 1:
        for (uint32_t i = 0; i < count; ++i)
            destination[i] = (source[i / 8] >> (7 - i % 8)) & 1;
        return 0;
    case 4:
        for (uint32_t i = 0; i < count; ++i)
            destination[i] = i % 2 ? source[i / 2] & 0x0F : source[i / 2] >> 4;
        return 0;
    case 8:
        if (source != destination)
            std::memmove(destination, source, count);
        return 0;
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
        for (uint32_t i = 0; i < count; ++i)
            destination[i] = static_cast<uint8_t>(PackedSampleAt(source, i, bits));
        return 0;
    default:
        return kRasterBadValue;
    }
}

uint16_t PackBytesToSamples(uint16_t bits, uint32_t count, const uint8_t* source, uint8_t* destination) {
    if (bits == 8) {
        if (source != destination)
            std::memmove(destination, source, count);
        return 0;
    }
    if (bits == 0 || bits > 8)
        return kRasterBadValue;
    // Packing in place reads each byte before the packed row reaches it.
    const uint64_t bytes = (uint64_t{count} * bits + 7) / 8;
    uint32_t acc = 0;
    int held = 0;
    uint64_t out = 0;
    const uint32_t mask = (1u << bits) - 1;
    for (uint32_t i = 0; i < count; ++i) {
        // One-bit output treats any nonzero byte as set, while deeper samples keep their low bits
        // and drop the rest.
        const uint32_t v = bits == 1 ? (source[i] != 0) : source[i] & mask;
        acc = acc << bits | v;
        held += bits;
        // At most 7 bits wait in acc, so one sample completes at most one byte. With 6 bits,
        // samples 1 and 2 make acc = 66 with 12 bits held; 66 >> 4 = 4 is written and the low four
        // bits remain.
        if (held >= 8) {
            held -= 8;
            destination[out++] = static_cast<uint8_t>(acc >> held);
            acc &= (1u << held) - 1;
        }
    }
    // The last bits move to the top of their byte and the rest is zero. In the example above the
    // remaining 2 becomes 32.
    if (held > 0 && out < bytes)
        destination[out] = static_cast<uint8_t>(acc << (8 - held));
    return 0;
}

uint16_t UnpackSamplesToWords(uint16_t bits, uint32_t count, uint16_t bitOffset, const uint8_t* source,
                              uint16_t* destination) {
    // Accepts the offsets at which a row of that depth may begin here; 6-bit samples may begin at
    // any bit of the first byte. Depths 3, 5 and 7 are refused, unlike in UnpackSamplesToBytes.
    const bool offsetFits = (bits == 1 && bitOffset < 8) || (bits == 2 && bitOffset % 2 == 0 && bitOffset < 8) ||
                            (bits == 4 && (bitOffset == 0 || bitOffset == 4)) || (bits == 6 && bitOffset < 8) ||
                            (bits == 8 && bitOffset == 0);
    if (!offsetFits)
        return kRasterBadValue;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = bitOffset + uint64_t{i} * bits;
        uint32_t v = 0;
        // Collects the sample bit by bit, so it may straddle two bytes: at 6 bits and offset 4,
        // sample 0 takes bits 4 to 9.
        for (uint16_t k = 0; k < bits; ++k)
            v = v << 1 | PackedSampleAt(source, at + k, 1);
        destination[i] = static_cast<uint16_t>(v);
    }
    return 0;
}

// Keeps the upper four bits of each byte, two to a byte: 0xA7 and 0x3C become 0xA3. It can work in
// place, because the write index never passes the read index.
void PackHighNibbles(uint32_t count, const uint8_t* source, uint8_t* destination) {
    // Comparing i + 1 with count, rather than i with count - 1, keeps a count of 0 from wrapping.
    // An odd last byte is handled below and leaves a zero low nibble.
    for (uint32_t i = 0; i + 1 < count; i += 2)
        destination[i / 2] = static_cast<uint8_t>((source[i] & 0xF0) | source[i + 1] >> 4);
    if (count % 2)
        destination[count / 2] = source[count - 1] & 0xF0;
}

void ExpandNibblesHigh(uint32_t count, uint16_t bitOffset, const uint8_t* source, uint8_t* destination) {
    // Offset 4 begins at the low nibble of the first byte; other values count as 0. From 0xA3 at
    // offset 0 come 0xA0 and 0x30.
    const uint32_t start = bitOffset == 4 ? 1 : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t nibble = i + start;
        const uint8_t b = source[nibble / 2];
        destination[i] = static_cast<uint8_t>(nibble % 2 ? b << 4 : b & 0xF0);
    }
}

void ShiftBitsLeft(uint16_t shift, uint32_t count, uint8_t* row) {
    if (shift == 0 || shift >= 8)
        return;
    // Runs front to back because each byte takes its low bits from the next one, which must still
    // be unshifted. Zeros enter at the end: 0x12 0x34 shifted by 4 becomes 0x23 0x40.
    for (uint32_t i = 0; i < count; ++i)
        row[i] = static_cast<uint8_t>(row[i] << shift | (i + 1 < count ? row[i + 1] >> (8 - shift) : 0));
}

void ShiftBitsRight(uint16_t shift, uint32_t count, uint8_t* row) {
    if (shift == 0 || shift >= 8)
        return;
    // Runs back to front, since each byte takes its high bits from the one before it. 0x12 0x34
    // shifted by 4 becomes 0x01 0x23, and the bits pushed past the end are lost. The countdown
    // form also copes with a count of 0.
    for (uint32_t i = count; i-- > 0;)
        row[i] = static_cast<uint8_t>(row[i] >> shift | (i > 0 ? row[i - 1] << (8 - shift) : 0));
}

}  // namespace iw

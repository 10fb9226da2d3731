#include "Core/ImageLib/RasterFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Core/ImageLib/BmpReader.h"
#include "Core/ImageLib/CallbackSource.h"
#include "Core/ImageLib/PngReader.h"
#include "Core/ImageLib/TiffReader.h"
#include "Core/ImageLib/TiffStrips.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/MStream.h"

namespace iw {

namespace {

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

const InstalledReader* InstalledFor(uint16_t format) {
    for (const InstalledReader& r : InstalledReaders())
        if (r.format == format)
            return &r;
    return nullptr;
}

uint16_t ShortEntry(const RasterFileContext& context, int slotIndex) {
    return static_cast<uint16_t>(TiffFirstValue(context.entries[slotIndex]));
}

uint16_t OpenFormat(const TiffIOContext& io, RasterFileContext* context, uint16_t format) {
    switch (format) {
    case kBmpFormat:
        return BmpOpen(io, context);
    case kPngFormat:
        return PngOpen(io, context);
    case kTiffFormatLittle:
    case kTiffFormatBig:
        return TiffReadHeader(io, context);
    default:
        if (const InstalledReader* r = InstalledFor(format); r && r->opener)
            return r->opener(io, context);
        return kRasterUnrecognised;
    }
}

void FillPattern(const RasterFileContext& context, uint32_t row, uint32_t byteCount, uint8_t* buffer) {
    const bool bilevel = ShortEntry(context, slot::kBitsPerSample) == 1 && ShortEntry(context, slot::kSamplesPerPixel) <= 1;
    std::memset(buffer, bilevel ? (row % 2 ? 0xAA : 0x55) : 0, byteCount);
}

Fixed ToFixed(double value) { return DoubleToFixed(value); }

}  // namespace

bool SetRasterFormatReader(uint16_t format, RasterFormatOpener opener, RasterFormatRowReader rowReader) {
    switch (format) {
    case kBmpFormat:
    case kPngFormat:
    case kTiffFormatLittle:
    case kTiffFormatBig:
    case kCallbackSourceFormat:
        return false;
    default:
        break;
    }
    std::vector<InstalledReader>& readers = InstalledReaders();
    std::erase_if(readers, [format](const InstalledReader& r) { return r.format == format; });
    if (opener || rowReader)
        readers.push_back({format, opener, rowReader});
    return true;
}

uint32_t DetectImageType(const uint8_t* bytes, size_t size) {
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
    return DetectImageType(first, static_cast<size_t>(std::max(count, 0)));
}

uint16_t RasterFileSniff(const uint8_t first[4], uint32_t* fileType) {
    switch (*fileType) {
    case kFileTypeTIF:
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
    return kCallbackSourceFormat;
}

uint16_t RasterFileOpen(const TiffIOContext& io, uint32_t* fileType, RasterFileContext* context) {
    uint16_t status = 0;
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
            if (status == kRasterNotThisFormat)
                status = kRasterUnrecognised;
        }
    }
    TagEntry& screenMode = context->entries[slot::kScreenMode];
    if (!screenMode.present) {
        const uint16_t mode = ShortEntry(*context, slot::kBitsPerSample) == 1 ? 1 : 3;
        std::memcpy(screenMode.value, &mode, sizeof mode);
    }
    return status;
}

uint16_t RasterFileReadRowChecked(const TiffIOContext& io, RasterFileContext* context, uint32_t row,
                                  uint32_t firstByte, uint32_t byteCount, uint8_t* buffer) {
    if ((row & 0x80000000u) != 0 || row >= TiffFirstValue(context->entries[slot::kImageLength]))
        return kRasterRowOutOfRange;
    switch (context->formatCode) {
    case kBmpFormat:
        return BmpReadRow(io, context, row, firstByte, byteCount, buffer);
    case kPngFormat: {
        uint16_t status = 0;
        if (!context->formatPrivate)
            status = PngStartRows(context, io);
        if (status == 0)
            status = PngReadRowBytes(context, row, firstByte, byteCount, buffer);
        return status;
    }
    case kTiffFormatLittle:
    case kTiffFormatBig:
        return TiffReadRowBytes(io, context, row, firstByte, byteCount, buffer);
    case kCallbackSourceFormat: {
        // The procedure delivers whole pixels: the byte range becomes the
        // columns it holds completely. Four-byte pixels arrive as three
        // bytes of red, green and blue, whatever the entries say.
        const uint64_t bitsPerPixel =
            context->mode == kSourceModeXrgb
                ? 24
                : uint64_t{ShortEntry(*context, slot::kSamplesPerPixel)} * ShortEntry(*context, slot::kBitsPerSample);
        if (bitsPerPixel == 0)
            return kRasterUnrecognised;
        const uint64_t width = TiffFirstValue(context->entries[slot::kImageWidth]);
        const uint64_t first = uint64_t{firstByte} * 8 / bitsPerPixel;
        const uint64_t end = std::min(width, (uint64_t{firstByte} + byteCount) * 8 / bitsPerPixel);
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
    if (RasterFileReadRowChecked(io, context, row, firstByte, byteCount, buffer) != 0)
        FillPattern(*context, row, byteCount, buffer);
    return 0;
}

void RasterFileClose(RasterFileContext* context) {
    if (context->formatCode == kPngFormat)
        PngEndRows(context);
    RasterFileContextRelease(context);
}

uint16_t ReadRasterImageInfo(const TiffIOContext& io, uint32_t fileType, RasterImageInfo* info) {
    *info = RasterImageInfo{};
    RasterFileContext context;
    RasterFileContextInit(&context);
    uint32_t type = fileType;
    const uint16_t status = RasterFileOpen(io, &type, &context);
    if (status != 0) {
        RasterFileClose(&context);
        return status;
    }
    const uint32_t width = TiffFirstValue(context.entries[slot::kImageWidth]);
    const uint32_t height = TiffFirstValue(context.entries[slot::kImageLength]);
    const uint16_t bits = ShortEntry(context, slot::kBitsPerSample);
    const uint16_t samples = ShortEntry(context, slot::kSamplesPerPixel);
    const uint16_t photometric = ShortEntry(context, slot::kPhotometric);
    const bool separate = ShortEntry(context, slot::kPlanarConfig) == 2 && samples > 1;
    double dpiX = TiffFirstFloat(context.entries[slot::kXResolution], 0);
    double dpiY = TiffFirstFloat(context.entries[slot::kYResolution], 0);
    if (!(dpiX > 0))
        dpiX = 96;
    if (!(dpiY > 0))
        dpiY = 96;
    RasterFileClose(&context);

    info->width = width;
    info->height = height;
    info->bits = bits;
    info->samples = samples;
    info->rowBytes = static_cast<uint32_t>((uint64_t{samples} * bits * width + 7) / 8);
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
    const InstalledReader* installed = InstalledFor(context.formatCode);
    if (context.formatCode != kBmpFormat && context.formatCode != kPngFormat &&
        context.formatCode != kTiffFormatLittle && context.formatCode != kTiffFormatBig &&
        !(installed && installed->rowReader))
        return kRasterUnrecognised;
    const uint32_t width = TiffFirstValue(context.entries[slot::kImageWidth]);
    const uint32_t height = TiffFirstValue(context.entries[slot::kImageLength]);
    const uint16_t bits = ShortEntry(context, slot::kBitsPerSample);
    const uint16_t samples = std::max<uint16_t>(ShortEntry(context, slot::kSamplesPerPixel), 1);
    const uint16_t photometric = ShortEntry(context, slot::kPhotometric);
    if (width == 0 || height == 0 || uint64_t{width} * height > maxPixels)
        return kRasterBadValue;
    // Samples beyond the colour ones (alpha and others) are skipped.
    const bool rgb = photometric == 2 && samples >= 3 && bits == 8;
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
        const uint32_t levels = 1u << bits;
        table.assign(size_t{levels} * 3, 0);
        if (photometric == 3) {
            const TagEntry& map = context.entries[slot::kColorMap];
            const uint32_t entries = map.present ? map.count / 3 : 0;
            const auto* values = static_cast<const uint16_t*>(TiffEntryValues(map));
            if (!values || entries == 0)
                return kRasterBadValue;
            for (uint32_t v = 0; v < levels && v < entries; ++v)
                for (uint32_t c = 0; c < 3; ++c)
                    table[v * 3 + c] = static_cast<uint8_t>(values[c * entries + v] >> 8);
        } else {
            for (uint32_t v = 0; v < levels; ++v) {
                const auto grey = static_cast<uint8_t>(v * 255 / (levels - 1));
                std::memset(&table[v * 3], photometric == 0 ? 255 - grey : grey, 3);
            }
        }
    }

    const auto rowBytes = static_cast<uint32_t>(rowBytes64);
    std::vector<uint8_t> row(rowBytes);
    out->rgb.assign(size_t{width} * height * 3, 0);
    for (uint32_t y = 0; y < height; ++y) {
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
            RasterFileClose(&context);
            *out = RasterRgbImage{};
            throw;
        }
    }
    RasterFileClose(&context);
    if (status != 0)
        *out = RasterRgbImage{};
    return status;
}

}  // namespace iw

#include "Core/ImageLib/PngReader.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>

#include "Core/Geometry/PlaneGeometry.h"

// libpng reports errors by longjmp: the functions below that set a jump
// point hold only plain data across libpng calls, so that nothing with a
// destructor is skipped.

namespace iw {

namespace {

struct PngReadState {
    png_structp png;
    png_infop info;
    TiffIOContext io;
    uint32_t offset;
    int passes;
    bool decodeStarted;  // libpng has been asked for rows since the header was read
    uint32_t height;
    uint32_t rowBytes;
    Handle band;
    Handle rowPointers;
    Handle scratchRow;   // interlaced images: the rows outside the band
    int64_t bandFirst;
    uint32_t bandRows;   // rows the band can hold
    uint32_t bandCount;  // rows it holds
    uint32_t rowsRead;   // rows libpng has delivered so far
};

void ReadProc(png_structp png, png_bytep data, size_t length) {
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (length > UINT32_MAX || TiffIOReadExact(state->io, state->offset, static_cast<uint32_t>(length), data) != 0)
        png_error(png, "read past the end");
    state->offset += static_cast<uint32_t>(length);
}

[[noreturn]] void ErrorProc(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WarningProc(png_structp, png_const_charp) {}

bool CreateStructs(PngReadState* state) {
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorProc, WarningProc);
    if (!state->png)
        return false;
    state->info = png_create_info_struct(state->png);
    if (!state->info) {
        png_destroy_read_struct(&state->png, nullptr, nullptr);
        return false;
    }
    png_set_read_fn(state->png, state, ReadProc);
    return true;
}

void DestroyStructs(PngReadState* state) {
    if (state->png)
        png_destroy_read_struct(&state->png, state->info ? &state->info : nullptr, nullptr);
    state->png = nullptr;
    state->info = nullptr;
}

// The transformations of the row reader: 8-bit samples, one byte per palette
// index, alpha composited onto the background.
void SetTransforms(png_structp png, png_infop info) {
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    if (depth > 8)
        png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_packing(png);
    if (type & PNG_COLOR_MASK_ALPHA) {
        // Compositing works on the stored sample values: the file's gamma
        // is taken as the screen's, so that no gamma conversion changes the
        // colours (the other image formats are drawn without one too).
        png_set_gamma(png, 1.0, 1.0);
        png_color_16p background = nullptr;
        if (png_get_bKGD(png, info, &background) && background) {
            png_set_background(png, background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
        } else {
            png_color_16 white{};
            const auto top = static_cast<png_uint_16>((1u << depth) - 1);
            white.red = white.green = white.blue = white.gray = top;
            png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
        }
    }
}

// Reads the header; with rows, the interlace handling of the row reader is
// turned on too (its number of passes goes to the state).
uint16_t ReadHeaderInto(PngReadState* state, PngHeader* header, bool rows) {
    if (setjmp(png_jmpbuf(state->png)))
        return kPngFailed;
    png_read_info(state->png, state->info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    png_get_IHDR(state->png, state->info, &width, &height, &header->bitDepth, &header->colorType, &header->interlace,
                 nullptr, nullptr);
    header->width = width;
    header->height = height;
    png_uint_32 resX = 0;
    png_uint_32 resY = 0;
    int unit = 0;
    if (png_get_pHYs(state->png, state->info, &resX, &resY, &unit)) {
        header->pixelsPerUnitX = resX;
        header->pixelsPerUnitY = resY;
        header->unit = unit;
    }
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(state->png, state->info, &palette, &count) && palette) {
        header->paletteSize = std::clamp(count, 0, 256);
        for (int i = 0; i < header->paletteSize; ++i) {
            header->palette[i][0] = palette[i].red;
            header->palette[i][1] = palette[i].green;
            header->palette[i][2] = palette[i].blue;
        }
    }
    SetTransforms(state->png, state->info);
    state->passes = 1;
    if (rows && header->interlace != PNG_INTERLACE_NONE)
        state->passes = png_set_interlace_handling(state->png);
    png_read_update_info(state->png, state->info);
    header->rowBytes = static_cast<uint32_t>(png_get_rowbytes(state->png, state->info));
    return 0;
}

PngReadState* PngStateOf(RasterFileContext* context) {
    if (context->formatCode != kPngFormat || !context->formatPrivate ||
        HandleSize(context->formatPrivate) < sizeof(PngReadState))
        return nullptr;
    return static_cast<PngReadState*>(HandleDeref(context->formatPrivate));
}

// Whether the decoded image is larger than the reader accepts.
bool PngTooLarge(uint32_t rowBytes, uint32_t height) {
    return uint64_t{rowBytes} * height > kPngMaxDecodedBytes;
}

// Starts decoding again from the file's first byte, with the same
// transformations; the image must still be the one the band was sized for.
uint16_t RestartDecode(PngReadState* state) {
    DestroyStructs(state);
    state->offset = 0;
    state->decodeStarted = false;
    PngHeader header;
    if (!CreateStructs(state))
        return kPngNoMemory;
    if (ReadHeaderInto(state, &header, true) != 0 || header.height != state->height ||
        header.rowBytes != state->rowBytes || state->passes <= 1)
        return kPngFailed;
    return 0;
}

// Decodes the band of an interlaced image that holds row: all passes over
// every row, keeping only the band's rows (the others go through one
// scratch row). libpng's errors give 0xFFFF.
uint16_t FillInterlacedBand(PngReadState* state, uint32_t row) {
    const uint32_t first = row / state->bandRows * state->bandRows;
    const uint32_t count = std::min(state->bandRows, state->height - first);
    if (state->decodeStarted) {
        if (const uint16_t status = RestartDecode(state))
            return status;
    }
    state->decodeStarted = true;
    state->bandFirst = -1;
    state->bandCount = 0;
    auto* rows = static_cast<png_bytep*>(HandleDeref(state->rowPointers));
    auto* scratch = static_cast<png_bytep>(HandleDeref(state->scratchRow));
    std::memset(rows[0], 0, size_t{count} * state->rowBytes);
    if (setjmp(png_jmpbuf(state->png)))
        return kPngFailed;
    const uint32_t end = first + count;
    for (int pass = 0; pass < state->passes; ++pass) {
        // The last pass can stop at the band's end; earlier ones must be
        // read through to reach the next pass's data.
        const uint32_t stop = pass + 1 == state->passes ? end : state->height;
        for (uint32_t y = 0; y < stop; ++y)
            png_read_row(state->png, y >= first && y < end ? rows[y - first] : scratch, nullptr);
    }
    state->bandFirst = first;
    state->bandCount = count;
    return 0;
}

// Reads rows into the band until it holds row; libpng errors give 0xFFFF.
uint16_t FillBand(PngReadState* state, uint32_t row) {
    if (row >= state->bandFirst && row < state->bandFirst + state->bandCount)
        return 0;
    if (state->passes > 1)
        return FillInterlacedBand(state, row);
    auto* rows = static_cast<png_bytep*>(HandleDeref(state->rowPointers));
    if (setjmp(png_jmpbuf(state->png)))
        return kPngFailed;
    state->decodeStarted = true;
    while (row >= state->bandFirst + state->bandCount) {
        const uint32_t n = std::min(state->bandRows, state->height - state->rowsRead);
        if (n == 0)
            return kPngFailed;
        png_read_rows(state->png, rows, nullptr, n);
        state->bandFirst = state->rowsRead;
        state->bandCount = n;
        state->rowsRead += n;
    }
    return 0;
}

// Decodes every row through one scratch row and reads on to the image end,
// so that a file cut short or with damaged image data (a bad checksum, a
// broken compressed stream, a missing end chunk) is refused when it is
// opened rather than drawn with rows of the fill pattern. row must hold
// rowBytes bytes.
uint16_t DecodeThrough(PngReadState* state, uint32_t height, png_bytep row) {
    if (setjmp(png_jmpbuf(state->png)))
        return kPngFailed;
    for (int pass = 0; pass < state->passes; ++pass)
        for (uint32_t y = 0; y < height; ++y)
            png_read_row(state->png, row, nullptr);
    png_read_end(state->png, nullptr);
    return 0;
}

// Whether the whole file decodes, for a header within the reader's limits
// (a larger one is refused by its caller without decoding).
uint16_t CheckImageData(const TiffIOContext& io) {
    PngReadState state{};
    state.io = io;
    if (!CreateStructs(&state))
        return kPngNoMemory;
    PngHeader header;
    uint16_t status = ReadHeaderInto(&state, &header, true);
    if (status == 0 && header.width > 0 && header.height > 0 && header.width <= kPngMaxDimension &&
        header.height <= kPngMaxDimension && header.rowBytes > 0 && !PngTooLarge(header.rowBytes, header.height)) {
        void* block = nullptr;
        Handle row = nullptr;
        if (AllocHandleBuffer(header.rowBytes, &row, &block) != 0) {
            status = kPngNoMemory;
        } else {
            status = DecodeThrough(&state, header.height, static_cast<png_bytep>(block));
            ReleaseHandleBuffer(row);
        }
    }
    DestroyStructs(&state);
    return status;
}

uint16_t PngSetShort(RasterFileContext* context, uint16_t tag, uint16_t value) {
    return TiffSetEntryValue(tag, kTiffShort, 1, &value, &context->entries[TiffSlotOfTag(tag)]);
}

}  // namespace

bool IsPngSignature(const uint8_t* bytes, size_t size) {
    return size >= 8 && png_sig_cmp(bytes, 0, 8) == 0;
}

uint16_t PngReadHeader(const TiffIOContext& io, PngHeader* header) {
    *header = PngHeader{};
    PngReadState state{};
    state.io = io;
    if (!CreateStructs(&state))
        return kPngNoMemory;
    uint16_t status = ReadHeaderInto(&state, header, false);
    DestroyStructs(&state);
    if (status == 0)
        status = CheckImageData(io);
    if (status != 0)
        *header = PngHeader{};
    return status;
}

uint16_t PngOpen(const TiffIOContext& io, RasterFileContext* context) {
    PngHeader header;
    if (const uint16_t status = PngReadHeader(io, &header))
        return status;
    if (header.width == 0 || header.height == 0 || header.width > kPngMaxDimension ||
        header.height > kPngMaxDimension)
        return kRasterBadValue;
    if (PngTooLarge(header.rowBytes, header.height))
        return kPngTooLarge;
    const bool palette = header.colorType == PNG_COLOR_TYPE_PALETTE;
    const bool color = (header.colorType & PNG_COLOR_MASK_COLOR) != 0;
    const auto bits = static_cast<uint16_t>(palette ? 8 : std::clamp(header.bitDepth, 1, 8));
    uint16_t samples = color ? 3 : 1;
    const uint16_t photometric = palette ? 3 : color ? 2 : 1;

    uint16_t status = 0;
    auto set = [&](uint16_t result) {
        if (status == 0)
            status = result;
    };
    if (palette) {
        uint16_t map[768] = {};
        for (int i = 0; i < header.paletteSize; ++i) {
            map[i] = static_cast<uint16_t>(header.palette[i][0] << 8);
            map[256 + i] = static_cast<uint16_t>(header.palette[i][1] << 8);
            map[512 + i] = static_cast<uint16_t>(header.palette[i][2] << 8);
        }
        set(TiffSetEntryValue(320, kTiffShort, 768, map, &context->entries[slot::kColorMap]));
        samples = 1;
    }
    set(PngSetShort(context, 258, bits));
    set(PngSetShort(context, 277, samples));
    set(PngSetShort(context, 262, photometric));
    set(PngSetShort(context, 296, 2));
    float resX = 72.0f;
    float resY = 72.0f;
    if (header.unit == PNG_RESOLUTION_METER && header.pixelsPerUnitX && header.pixelsPerUnitY) {
        resX = static_cast<float>(header.pixelsPerUnitX * 72.0 / 2834.0);
        resY = static_cast<float>(header.pixelsPerUnitY * 72.0 / 2834.0);
    }
    set(TiffSetEntryValue(282, kTiffFloat, 1, &resX, &context->entries[slot::kXResolution]));
    set(TiffSetEntryValue(283, kTiffFloat, 1, &resY, &context->entries[slot::kYResolution]));
    set(TiffSetEntryValue(256, kTiffLong, 1, &header.width, &context->entries[slot::kImageWidth]));
    set(TiffSetEntryValue(257, kTiffLong, 1, &header.height, &context->entries[slot::kImageLength]));
    if (status == 0) {
        context->samplesPerPixel = samples;
        context->formatCode = kPngFormat;
    }
    return status;
}

uint16_t PngStartRows(RasterFileContext* context, const TiffIOContext& io) {
    if (context->formatPrivate)
        return kPngNoMemory;
    void* block = nullptr;
    if (AllocHandleBuffer(sizeof(PngReadState), &context->formatPrivate, &block) != 0)
        return kPngNoMemory;
    auto* state = static_cast<PngReadState*>(block);
    *state = PngReadState{};
    state->io = io;
    state->bandFirst = -1;
    context->formatCode = kPngFormat;
    PngHeader header;
    if (!CreateStructs(state) || ReadHeaderInto(state, &header, true) != 0 || header.rowBytes == 0 ||
        header.height == 0 || header.height > kPngMaxDimension || header.width > kPngMaxDimension) {
        PngEndRows(context);
        return kPngFailed;
    }
    if (PngTooLarge(header.rowBytes, header.height)) {
        PngEndRows(context);
        return kPngTooLarge;
    }
    state->height = header.height;
    state->rowBytes = header.rowBytes;
    uint32_t rows = 0;
    if (state->passes > 1) {
        rows = std::max(kPngInterlacedBandBytes / header.rowBytes, 1u);
    } else {
        rows = kPngBandBytes / header.rowBytes;
        if (rows <= 8)
            rows = 8;
    }
    state->bandRows = std::min(rows, header.height);
    void* band = nullptr;
    void* pointers = nullptr;
    void* scratch = nullptr;
    if (AllocHandleBuffer(size_t{state->bandRows} * state->rowBytes, &state->band, &band) != 0 ||
        AllocHandleBuffer(sizeof(png_bytep) * state->bandRows, &state->rowPointers, &pointers) != 0 ||
        (state->passes > 1 && AllocHandleBuffer(state->rowBytes, &state->scratchRow, &scratch) != 0)) {
        PngEndRows(context);
        return kPngNoMemory;
    }
    for (uint32_t i = 0; i < state->bandRows; ++i)
        static_cast<png_bytep*>(pointers)[i] = static_cast<png_bytep>(band) + size_t{i} * state->rowBytes;
    return 0;
}

uint16_t PngReadRowBytes(RasterFileContext* context, uint32_t row, uint32_t firstByte, uint32_t byteCount,
                         uint8_t* buffer) {
    PngReadState* state = PngStateOf(context);
    if (!state || !state->png || row >= state->height || firstByte > state->rowBytes ||
        byteCount > state->rowBytes - firstByte)
        return kPngFailed;
    if (state->passes <= 1) {
        if (state->bandFirst < 0) {
            state->bandFirst = 0;
            state->bandCount = 0;
        }
        if (row < state->bandFirst)
            return kPngFailed;
    }
    if (FillBand(state, row) != 0) {
        DestroyStructs(state);
        return kPngFailed;
    }
    const auto* band = static_cast<const uint8_t*>(HandleDeref(state->band));
    std::memcpy(buffer, band + (row - state->bandFirst) * size_t{state->rowBytes} + firstByte, byteCount);
    return 0;
}

void PngEndRows(RasterFileContext* context) {
    PngReadState* state = PngStateOf(context);
    if (!state)
        return;
    DestroyStructs(state);
    ReleaseHandleBuffer(state->band);
    ReleaseHandleBuffer(state->rowPointers);
    ReleaseHandleBuffer(state->scratchRow);
    ReleaseHandleBuffer(context->formatPrivate);
    context->formatPrivate = nullptr;
}

}  // namespace iw

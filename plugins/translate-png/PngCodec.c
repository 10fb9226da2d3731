/* The PNG translator's pictures: the bounded walk, libpng's decoding (its
 * errors jump back to DecodeRows alone) and its encoding through the
 * memory interface of its simplified API. */
#include "PngCodec.h"

#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

#include <png.h>

static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

static uint32_t Be32(const uint8_t* p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

/* The format's CRC-32 (polynomial 0xEDB88320), over a chunk's type and data. */
static uint32_t Crc(const uint8_t* p, size_t n) {
    static uint32_t table[256];
    static int made = 0;
    uint32_t c = 0xFFFFFFFFu;
    size_t i;
    if (!made) {
        for (uint32_t k = 0; k < 256; ++k) {
            uint32_t v = k;
            for (int b = 0; b < 8; ++b)
                v = (v & 1u) ? 0xEDB88320u ^ (v >> 1) : v >> 1;
            table[k] = v;
        }
        made = 1;
    }
    for (i = 0; i < n; ++i)
        c = table[(c ^ p[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

static int IsLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

static int DepthFits(int32_t colourType, int32_t depth) {
    switch (colourType) {
        case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6: return depth == 8 || depth == 16;
        default: return 0;
    }
}

int PngScan(const uint8_t* bytes, size_t size, PngLayout* layout) {
    PngLayout l;
    size_t at = 8;
    int sawHeader = 0, sawEnd = 0, dataEnded = 0, tooLarge = 0;
    memset(&l, 0, sizeof l);
    if (!bytes || size < 8 || memcmp(bytes, kSignature, 8) != 0)
        return PNGCODEC_MALFORMED;
    while (!sawEnd) {
        if (size - at < 12)
            return PNGCODEC_MALFORMED;
        const uint32_t length = Be32(bytes + at);
        const uint8_t* type = bytes + at + 4;
        if (length > 0x7FFFFFFFu || (size_t)length > size - at - 12)
            return PNGCODEC_MALFORMED;
        if (!IsLetter(type[0]) || !IsLetter(type[1]) || !IsLetter(type[2]) || !IsLetter(type[3]))
            return PNGCODEC_MALFORMED;
        const uint8_t* data = type + 4;
        if (Crc(type, (size_t)length + 4) != Be32(data + length))
            return PNGCODEC_MALFORMED;
        const int isData = memcmp(type, "IDAT", 4) == 0;
        if (!sawHeader) {
            if (memcmp(type, "IHDR", 4) != 0 || length != 13)
                return PNGCODEC_MALFORMED;
            const uint32_t w = Be32(data), h = Be32(data + 4);
            l.bitDepth = data[8];
            l.colourType = data[9];
            l.interlaced = data[12];
            if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu || !DepthFits(l.colourType, l.bitDepth) ||
                data[10] != 0 || data[11] != 0 || data[12] > 1)
                return PNGCODEC_MALFORMED;
            /* Past the limits is told apart from malformed, but only once
             * the rest of the file has been found well formed. */
            if (w > PNG_CODEC_MAX_SIDE || h > PNG_CODEC_MAX_SIDE || (uint64_t)w * h > PNG_CODEC_MAX_PIXELS)
                tooLarge = 1;
            l.width = (int32_t)w;
            l.height = (int32_t)h;
            sawHeader = 1;
        } else if (memcmp(type, "IHDR", 4) == 0) {
            return PNGCODEC_MALFORMED;
        } else if (memcmp(type, "PLTE", 4) == 0) {
            const uint32_t most = l.colourType == 3 ? (1u << l.bitDepth) : 256u;
            if (l.paletteEntries || l.dataChunks || l.colourType == 0 || l.colourType == 4 || length == 0 ||
                length % 3 != 0 || length / 3 > most)
                return PNGCODEC_MALFORMED;
            l.paletteEntries = (int32_t)(length / 3);
        } else if (isData) {
            if (dataEnded || (l.colourType == 3 && !l.paletteEntries))
                return PNGCODEC_MALFORMED;
            ++l.dataChunks;
        } else if (memcmp(type, "IEND", 4) == 0) {
            if (length != 0 || !l.dataChunks)
                return PNGCODEC_MALFORMED;
            sawEnd = 1;
        } else if (!(type[0] & 0x20)) {
            /* An unknown critical chunk: its meaning cannot be skipped. */
            return PNGCODEC_MALFORMED;
        }
        if (!isData && l.dataChunks)
            dataEnded = 1;
        at += (size_t)length + 12;
    }
    if (tooLarge)
        return PNGCODEC_TOO_LARGE;
    *layout = l;
    return PNGCODEC_OK;
}

/* Where libpng's reading takes its bytes from: the span already walked. */
typedef struct Source {
    const uint8_t* bytes;
    size_t size, at;
} Source;

static void ReadBytes(png_structp png, png_bytep out, size_t count) {
    Source* s = (Source*)png_get_io_ptr(png);
    if (count > s->size - s->at)
        png_error(png, "read past the end");
    memcpy(out, s->bytes + s->at, count);
    s->at += count;
}

/* libpng's errors jump back to the frame that set the jump, silently; its
 * warnings are not shown. */
static void Refuse(png_structp png, png_const_charp message) {
    (void)message;
    png_longjmp(png, 1);
}
static void Quiet(png_structp png, png_const_charp message) {
    (void)png;
    (void)message;
}

/* Decodes the walked file into pixels, which the caller allocated; 0 when
 * libpng refused it. Samples are taken as they stand, with no gamma applied:
 * 16-bit ones are scaled to 8 bits, palettes and grey expanded to red, green,
 * blue, a transparent colour or palette entries given their alpha, and
 * opaque images given alpha 255. */
static int DecodeRows(const uint8_t* bytes, size_t size, const PngLayout* layout, uint8_t* pixels) {
    Source source = {bytes, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, Refuse, Quiet);
    png_infop info = NULL;
    png_bytep* volatile rows = NULL;
    volatile int ok = 0;
    if (!png)
        return 0;
    if (!(info = png_create_info_struct(png))) {
        png_destroy_read_struct(&png, NULL, NULL);
        return 0;
    }
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &source, ReadBytes);
        /* The walk has checked every CRC and the chunk limits already. */
        png_set_user_limits(png, PNG_CODEC_MAX_SIDE, PNG_CODEC_MAX_SIDE);
        png_read_info(png, info);
        if ((int32_t)png_get_image_width(png, info) != layout->width ||
            (int32_t)png_get_image_height(png, info) != layout->height)
            png_error(png, "size changed");
        png_set_expand(png);
        png_set_scale_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != (size_t)layout->width * 4)
            png_error(png, "unexpected row size");
        rows = (png_bytep*)malloc(sizeof(png_bytep) * (size_t)layout->height);
        if (!rows)
            png_error(png, "no memory");
        for (int32_t y = 0; y < layout->height; ++y)
            rows[y] = pixels + (size_t)y * (size_t)layout->width * 4;
        png_read_image(png, rows);
        ok = 1;
    }
    free(rows);
    png_destroy_read_struct(&png, &info, NULL);
    return ok;
}

int PngDecode(const uint8_t* bytes, size_t size, uint8_t** rgba, int32_t* width, int32_t* height) {
    PngLayout layout;
    uint8_t* pixels;
    int result;
    *rgba = NULL;
    if (size > PNG_CODEC_MAX_FILE)
        return PNGCODEC_TOO_LARGE;
    if ((result = PngScan(bytes, size, &layout)) != PNGCODEC_OK)
        return result;
    pixels = (uint8_t*)malloc((size_t)layout.width * (size_t)layout.height * 4);
    if (!pixels)
        return PNGCODEC_NO_MEMORY;
    if (!DecodeRows(bytes, size, &layout, pixels)) {
        free(pixels);
        return PNGCODEC_MALFORMED;
    }
    *rgba = pixels;
    *width = layout.width;
    *height = layout.height;
    return PNGCODEC_OK;
}

int PngEncode(const uint8_t* pixels, int32_t width, int32_t height, int hasAlpha, uint8_t** out, size_t* outSize) {
    png_image image;
    png_alloc_size_t needed = 0;
    uint8_t* buffer;
    const png_int_32 stride = (png_int_32)((hasAlpha ? 4 : 3) * width);
    *out = NULL;
    *outSize = 0;
    if (!pixels || width < 1 || height < 1)
        return PNGCODEC_MALFORMED;
    if (width > PNG_CODEC_MAX_SIDE || height > PNG_CODEC_MAX_SIDE || (int64_t)width * height > PNG_CODEC_MAX_PIXELS)
        return PNGCODEC_TOO_LARGE;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)width;
    image.height = (png_uint_32)height;
    image.format = hasAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    /* The first call measures, the second writes. */
    if (!png_image_write_to_memory(&image, NULL, &needed, 0, pixels, stride, NULL))
        return PNGCODEC_MALFORMED;
    if (needed > PNG_CODEC_MAX_FILE)
        return PNGCODEC_TOO_LARGE;
    if (!(buffer = (uint8_t*)malloc(needed)))
        return PNGCODEC_NO_MEMORY;
    if (!png_image_write_to_memory(&image, buffer, &needed, 0, pixels, stride, NULL)) {
        free(buffer);
        return PNGCODEC_NO_MEMORY;
    }
    *out = buffer;
    *outSize = needed;
    return PNGCODEC_OK;
}

/* GIF pictures to and from red, green, blue, alpha pixels, on giflib.
 *
 * Reading takes the first image of a file: a bounded walk of the file's
 * blocks (GifScan) checks the logical screen, the colour tables, every
 * extension's sub-blocks, the first image descriptor, its LZW code size and
 * the chain of its data blocks against the bytes there are, before anything
 * is allocated; giflib then decodes that image, and the result is the
 * logical screen with the image placed on it (parts of the screen the image
 * leaves uncovered, and pixels of the transparent index, have alpha 0).
 *
 * Writing gives a GIF89a file of one image: an exact colour table when the
 * picture has few enough colours, else giflib's median-cut reduction to
 * 256; pixels whose alpha is below 128 take a transparent index. */
#ifndef IW_GIF_CODEC_H
#define IW_GIF_CODEC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Limits, checked before allocating: the longest side and the most pixels
 * of a logical screen read, and the largest file read or written. */
#define GIF_MAX_SIDE 8000
#define GIF_MAX_PIXELS (16 * 1024 * 1024)
#define GIF_MAX_FILE (64 * 1024 * 1024)

/* Results. */
#define GIFCODEC_OK 0
#define GIFCODEC_MALFORMED 1 /* not a GIF, a block that runs past the end, bad fields, data that does not decode */
#define GIFCODEC_TOO_LARGE 2 /* a screen or file past the limits above */
#define GIFCODEC_NO_MEMORY 3

/* What the walk found of the file and its first image. */
typedef struct GifLayout {
    int32_t screenWidth, screenHeight;
    int32_t left, top, width, height; /* the first image, inside the screen */
    int32_t interlaced;
    int32_t codeSize;         /* the LZW minimum code size, 1 to 8 */
    int32_t globalColours;    /* entries of the global table, 0 when absent */
    int32_t localColours;     /* entries of the image's own table, 0 when absent */
    int32_t transparentIndex; /* -1 when the image has none */
} GifLayout;

/* Walks the file up to the end of the first image's data. GIFCODEC_MALFORMED for
 * a wrong signature, a block or table that runs past the end, a screen or
 * image of zero width or height, an image outside the screen, a code size
 * outside 1..8, no colour table at all, or no image before the trailer;
 * GIFCODEC_TOO_LARGE for a screen past GIF_MAX_SIDE or GIF_MAX_PIXELS. *layout is
 * filled only on GIFCODEC_OK. */
int GifScan(const uint8_t* bytes, size_t size, GifLayout* layout);

/* Decodes the first image onto its logical screen: *rgba (malloc'ed,
 * 4 x width x height bytes, rows top first) and the screen's size. Index
 * values past the colour table's end give black. Results as GifScan's,
 * plus GIFCODEC_MALFORMED for image data that ends before the image does and
 * GIFCODEC_NO_MEMORY; nothing is left allocated on failure. */
int GifDecode(const uint8_t* bytes, size_t size, uint8_t** rgba, int32_t* width, int32_t* height);

/* Encodes width x height pixels (rows top first, 4 bytes a pixel, or 3 when
 * hasAlpha is 0) as a GIF file: *out (malloc'ed) and its size. GIFCODEC_TOO_LARGE
 * for a side past 65535 or a result past GIF_MAX_FILE, GIFCODEC_MALFORMED for a
 * side under 1. */
int GifEncode(const uint8_t* pixels, int32_t width, int32_t height, int hasAlpha, uint8_t** out, size_t* outSize);

#ifdef __cplusplus
}
#endif

#endif /* IW_GIF_CODEC_H */

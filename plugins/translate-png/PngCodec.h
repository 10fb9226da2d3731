/* PNG pictures to and from red, green, blue, alpha pixels, on libpng.
 *
 * Reading: a bounded walk of the file's chunks (PngScan) checks the
 * signature, every chunk's length against the bytes there are and its CRC,
 * the header (dimensions, bit depth and colour type), the palette's place
 * and size, the run of image data chunks and the closing chunk, before
 * anything is allocated; libpng then decodes the image to 8-bit red, green,
 * blue, alpha (16-bit samples are reduced, palettes and grey expanded, a
 * transparent colour given alpha 0).
 *
 * Writing gives an 8-bit PNG of one image, red, green, blue with alpha or
 * without, not interlaced. */
#ifndef IW_PNG_CODEC_H
#define IW_PNG_CODEC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Limits, checked before allocating: the longest side and the most pixels
 * of an image read or written, and the largest file read or written. */
#define PNG_CODEC_MAX_SIDE 32767
#define PNG_CODEC_MAX_PIXELS (64 * 1024 * 1024)
#define PNG_CODEC_MAX_FILE (256 * 1024 * 1024)

/* Results. */
#define PNGCODEC_OK 0
#define PNGCODEC_MALFORMED 1 /* not a PNG, a chunk past the end, a bad CRC or field, data that does not decode */
#define PNGCODEC_TOO_LARGE 2 /* an image or file past the limits above */
#define PNGCODEC_NO_MEMORY 3

/* What the walk found. */
typedef struct PngLayout {
    int32_t width, height;
    int32_t bitDepth, colourType, interlaced;
    int32_t paletteEntries; /* 0 when there is no palette */
    int32_t dataChunks;     /* image data chunks, at least 1 */
} PngLayout;

/* Walks the whole file. PNGCODEC_MALFORMED for a wrong signature, a chunk
 * whose length runs past the end or past 2^31 - 1, a wrong CRC, a first
 * chunk that is not a 13-byte header, a zero side, a bit depth and colour
 * type the format does not pair, compression, filter or interlace methods
 * other than 0, 0 and 0 or 1, a palette missing (colour type 3), misplaced,
 * repeated, not a multiple of 3 or longer than the bit depth allows, image
 * data chunks not in one run, an unknown critical chunk, or no closing
 * chunk; PNGCODEC_TOO_LARGE for a side past PNG_CODEC_MAX_SIDE or pixels
 * past PNG_CODEC_MAX_PIXELS. *layout is filled only on PNGCODEC_OK. */
int PngScan(const uint8_t* bytes, size_t size, PngLayout* layout);

/* Decodes the image: *rgba (malloc'ed, 4 x width x height bytes, rows top
 * first) and its size. Results as PngScan's, plus PNGCODEC_MALFORMED for
 * image data that does not decode or ends before the image does, and
 * PNGCODEC_NO_MEMORY; nothing is left allocated on failure. */
int PngDecode(const uint8_t* bytes, size_t size, uint8_t** rgba, int32_t* width, int32_t* height);

/* Encodes width x height pixels (rows top first, 4 bytes a pixel, or 3 when
 * hasAlpha is 0) as a PNG file: *out (malloc'ed) and its size.
 * PNGCODEC_TOO_LARGE for a side or pixel count past the limits or a result
 * past PNG_CODEC_MAX_FILE, PNGCODEC_MALFORMED for a side under 1. */
int PngEncode(const uint8_t* pixels, int32_t width, int32_t height, int hasAlpha, uint8_t** out, size_t* outSize);

#ifdef __cplusplus
}
#endif

#endif /* IW_PNG_CODEC_H */

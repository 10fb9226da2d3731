/* The records of the page, drawing and glyph operations plug-ins call
 * (IWIGetPageRect, IWINewPage, IWISetPageRect, IWISetPageRectWithOffset,
 * IWIDraw, IWIGetGlyphOutline).
 *
 * Plain C. Records keep the field order of the 32-bit original; the
 * pointer-sized fields of the draw record (the target and the element
 * handle) move the fields after them, and the offsets on 64-bit Linux are
 * asserted at the end of this header, with the original's beside each
 * field. 16.16 fixed-point values are 32-bit. */
#ifndef IW_PEX_DRAW_RECORDS_H
#define IW_PEX_DRAW_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "PexSdk.h"

#ifdef __cplusplus
extern "C" {
#endif

struct PexElemRecord;

/* A page's rectangle and bleed, 24 bytes: reserved is 0 on output and
 * ignored on input; x0, y0, x1, y1 the page rectangle (x1 > x0, y1 > y0,
 * y growing upwards) and bleed, all 16.16 points. */
typedef struct PexPageInfo {
    int32_t reserved; /* 0 */
    int32_t x0;       /* 4 */
    int32_t y0;       /* 8 */
    int32_t x1;       /* 12 */
    int32_t y1;       /* 16 */
    int32_t bleed;    /* 20 */
} PexPageInfo;

/* Pixel formats of a draw target. */
#define PEX_PIXELS_ARGB32 0 /* 32-bit premultiplied ARGB, native-endian 0xAARRGGBB words */
#define PEX_PIXELS_GREY8 1  /* 8-bit grey, 0 black, 255 white */
/* The largest side of a draw target, in pixels. */
#define PEX_DRAW_TARGET_MAX 16384

/* The pixels IWIDraw draws into, owned by the plug-in. Rows run top down,
 * rowBytes apart (a multiple of 4 for ARGB32, at least width pixels). The
 * target is an opaque surface, as a device context is: drawing composes
 * over what the plug-in put there, and after IWIDraw every ARGB32 pixel of
 * the canvas rectangle has alpha 255 (its colour the old colour over
 * black, then the drawing over it). resolution is in dots per inch (0 for
 * 72); the drawing itself is placed by the draw record's matrix. */
typedef struct PexDrawTarget {
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    int32_t format; /* PEX_PIXELS_... */
    uint8_t* pixels;
    int32_t resolution;
    int32_t reserved;
} PexDrawTarget;

/* Draw styles of the draw record. */
#define PEX_DRAW_OUTLINES 0 /* outlines only */
#define PEX_DRAW_PRINT 1    /* draw mode 6 */
#define PEX_DRAW_EXPORT 2   /* draw mode 5 */

/* The draw record of IWIDraw. The matrix maps document coordinates (points,
 * y up) to the target's pixels (y down, 0, 0 its top-left pixel's corner);
 * the canvas rectangle is in those pixels and must lie inside the target;
 * the cull rectangle is in document coordinates. */
typedef struct PexDrawRecord {
    int32_t version;              /* 32-bit offset 0: 0 */
    PexDrawTarget* target;        /* 4 */
    int32_t canvasLeft;           /* 8 */
    int32_t canvasTop;            /* 12 */
    int32_t canvasRight;          /* 16 */
    int32_t canvasBottom;         /* 20 */
    PexFixedMatrix matrix;        /* 24 */
    int32_t cullLeft;             /* 52 */
    int32_t cullTop;              /* 56 */
    int32_t cullRight;            /* 60 */
    int32_t cullBottom;           /* 64 */
    struct PexElemRecord* element; /* 68: 0 draws the document (or the selection) */
    int32_t options;              /* 72 */
    int32_t style;                /* 76: PEX_DRAW_... */
    uint8_t styleFlag;            /* 80: with styles 1 and 2 */
    uint8_t cull;                 /* 81: skip elements whose bounds miss the cull rectangle */
    uint8_t selection;            /* 82: draw the selection instead of the document */
    uint8_t reserved;             /* 83 */
} PexDrawRecord;

#ifdef __cplusplus
}  // extern "C"
#endif

#ifdef __cplusplus
#define IW_PEX_ASSERT static_assert
#else
#define IW_PEX_ASSERT _Static_assert
#endif
IW_PEX_ASSERT(sizeof(PexPageInfo) == 24, "page information record");
IW_PEX_ASSERT(offsetof(PexPageInfo, bleed) == 20, "page information record");
IW_PEX_ASSERT(offsetof(PexDrawRecord, target) == sizeof(void*), "draw record");
IW_PEX_ASSERT(offsetof(PexDrawRecord, canvasLeft) == 2 * sizeof(void*), "draw record");
IW_PEX_ASSERT(offsetof(PexDrawRecord, matrix) == 2 * sizeof(void*) + 16, "draw record");
IW_PEX_ASSERT(offsetof(PexDrawRecord, cullLeft) == 2 * sizeof(void*) + 44, "draw record");
IW_PEX_ASSERT(offsetof(PexDrawRecord, element) % sizeof(void*) == 0, "draw record");
IW_PEX_ASSERT(offsetof(PexDrawRecord, options) == offsetof(PexDrawRecord, element) + sizeof(void*), "draw record");
IW_PEX_ASSERT(offsetof(PexDrawRecord, styleFlag) == offsetof(PexDrawRecord, options) + 8, "draw record");
IW_PEX_ASSERT(offsetof(PexDrawRecord, reserved) == offsetof(PexDrawRecord, options) + 11, "draw record");
#undef IW_PEX_ASSERT

#endif /* IW_PEX_DRAW_RECORDS_H */

/* The records and callbacks of the arc, arrowhead, run-around and window
 * menu operations plug-ins call (IWIGetArcPath, IWINewArcPath,
 * IWIArrowPathForAll, IWIArrowPathForAllEx, IWICreateRunAround,
 * IWIZoomViewToRect, IWISetWindowMenuItem).
 *
 * Plain C. 16.16 fixed-point values are 32-bit; offsets on 64-bit Linux are
 * asserted at the end of this header. */
#ifndef IW_PEX_SHAPE_RECORDS_H
#define IW_PEX_SHAPE_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "PexSdk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A rectangle in 16.16 page coordinates, 16 bytes. */
typedef struct PexFixedRect {
    int32_t x0, y0, x1, y1;
} PexFixedRect;

/* One point of an arc as IWIGetArcPath writes it, 28 bytes: the incoming
 * handle, the anchor and the outgoing handle (the order IWIPathInsertTriple
 * takes them), then a field the host never writes. */
typedef struct PexArcTriple {
    PexFixedPoint in;
    PexFixedPoint anchor;
    PexFixedPoint out;
    int32_t unused;
} PexArcTriple;
/* Room for one arc's records: IWIGetArcPath writes at most 6 (the start,
 * three quarters, a remainder and the centre of a pie). */
#define PEX_ARC_MAX_TRIPLES 7
/* IWIGetArcPath / IWINewArcPath flags: 2 adds the centre (a pie slice);
 * IWINewArcPath closes the path for any flag (1 a chord). */
#define PEX_ARC_CHORD 1
#define PEX_ARC_PIE 2

/* Text run-around standoffs, 16.16 points, 16 bytes: left, top, right,
 * bottom. */
typedef struct PexRunAround {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} PexRunAround;

/* The arrowhead walks' line-parameter (and begin) callback: fill and stroke
 * flags as 0 or 1, the miter limit (16.16), cap and join, the user value. */
typedef int32_t (*PexArrowParamsProc)(int32_t fill, int32_t stroke, int32_t miterLimit, int32_t cap, int32_t join,
                                      void* user);
/* The end callback of IWIArrowPathForAllEx. */
typedef int32_t (*PexArrowEndProc)(int32_t fill, int32_t stroke, void* user);

/* A plug-in window's item in the Window menu (IWISetWindowMenuItem): the
 * menu path ("\" between levels, one put in front when missing), an
 * optional sub-path (null for none), the item's title ("..." appended when
 * it does not end with it) and the item's position in its menu. */
typedef struct PexWindowMenuItem {
    const char* path;
    const char* subPath;
    const char* title;
    int16_t id;
} PexWindowMenuItem;

#ifdef __cplusplus
}  // extern "C"
static_assert(sizeof(PexFixedRect) == 16);
static_assert(sizeof(PexArcTriple) == 28);
static_assert(offsetof(PexArcTriple, anchor) == 8);
static_assert(offsetof(PexArcTriple, out) == 16);
static_assert(sizeof(PexRunAround) == 16);
static_assert(offsetof(PexWindowMenuItem, id) == 24);
#endif

#endif

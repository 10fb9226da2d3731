/* The point record of paths (28 bytes, native byte order), as the host
 * stores it and as plug-ins meet it in path records: the point type, the
 * point's flag byte, its handle flag byte, then the anchor, the incoming
 * handle and the outgoing handle in 16.16 coordinates of the path's own
 * space. The triple operations (IWIPathGetTriple and the rest) hand the
 * three points over in page coordinates and the two flag bytes as the
 * PEX_TRIPLE_... bits.
 *
 * Plain C. */
#ifndef IW_PEX_PATH_POINT_H
#define IW_PEX_PATH_POINT_H

#include <stddef.h>
#include <stdint.h>

#include "PexSdk.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PexPathPoint {
    int16_t type;         /* offset 0: bits 0-3 0 corner, 1 connector, 2 curve */
    uint8_t flags;        /* offset 2: bit 2 the point's mark */
    uint8_t handleFlags;  /* offset 3: 9 fixed handles, 27 automatic */
    PexFixedPoint anchor; /* offset 4 */
    PexFixedPoint in;     /* offset 12 */
    PexFixedPoint out;    /* offset 20 */
} PexPathPoint;

/* Triple flags (IWIPathGetTripleFlags, IWIPathSetTripleFlags,
 * IWIPathInsertTriple). */
#define PEX_TRIPLE_CORNER 0x01
#define PEX_TRIPLE_CONNECTOR 0x02
#define PEX_TRIPLE_CURVE 0x04
#define PEX_TRIPLE_AUTO_HANDLES 0x08
#define PEX_TRIPLE_POINT_MARK 0x10

/* Path flags (IWIPathGetFlags, IWIPathSetFlags). */
#define PEX_PATH_EVEN_ODD 0x01
#define PEX_PATH_FILL_OPEN 0x02

#ifdef __cplusplus
}  // extern "C"
#endif

#ifdef __cplusplus
static_assert(sizeof(PexPathPoint) == 28, "the point record is 28 bytes");
static_assert(offsetof(PexPathPoint, flags) == 2, "flag byte");
static_assert(offsetof(PexPathPoint, handleFlags) == 3, "handle flag byte");
static_assert(offsetof(PexPathPoint, anchor) == 4, "anchor");
static_assert(offsetof(PexPathPoint, in) == 12, "incoming handle");
static_assert(offsetof(PexPathPoint, out) == 20, "outgoing handle");
#else
_Static_assert(sizeof(PexPathPoint) == 28, "the point record is 28 bytes");
_Static_assert(offsetof(PexPathPoint, anchor) == 4, "anchor");
_Static_assert(offsetof(PexPathPoint, out) == 20, "outgoing handle");
#endif

#endif /* IW_PEX_PATH_POINT_H */

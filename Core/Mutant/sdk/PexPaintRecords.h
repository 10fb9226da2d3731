/* The records plug-ins fill in to make fills and strokes and that the host
 * fills in when it reads them back (IWINew...Fill, IWIGet...Rec,
 * IWIInit...Rec).
 *
 * Plain C. Each record keeps the field order and types of the 32-bit
 * original; colour pointers and element handles are pointer-sized, so the
 * offsets on 64-bit Linux differ from the original's, which stand beside
 * every field. 16.16 fixed-point values are 32-bit. */
#ifndef IW_PEX_PAINT_RECORDS_H
#define IW_PEX_PAINT_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "PexSdk.h"

#ifdef __cplusplus
extern "C" {
#endif

struct PexElemRecord;

/* The most dash lengths of a stroke record, and of middle stops of a
 * multi-colour fill record (which holds 2 to 32 stops in all). */
#define PEX_MAX_DASHES 8
#define PEX_MAX_MIDDLE_STOPS 30
#define PEX_MAX_STOPS 32

typedef struct PexBasicFillRec {
    void* color;       /* 32-bit offset 0 */
    uint8_t overprint; /* 4 */
} PexBasicFillRec;

typedef struct PexBasicStrokeRec {
    void* color;                    /* 0 */
    int32_t width;                  /* 4: points, 16.16 */
    int32_t miterLimit;             /* 8 */
    int32_t dash[PEX_MAX_DASHES];   /* 12: lengths, on and off in turn */
    int16_t dashCount;              /* 44: 0 to 8 */
    int16_t reserved;               /* 46 */
    struct PexElemRecord* arrow1;   /* 48: the start's arrowhead or null */
    struct PexElemRecord* arrow2;   /* 52: the end's */
    int16_t lineCap;                /* 56 */
    int16_t lineJoin;               /* 58 */
    uint8_t overprint;              /* 60 */
} PexBasicStrokeRec;

typedef struct PexGradFillRec {
    void* color;         /* 0 */
    void* color2;        /* 4 */
    int32_t angle;       /* 8: degrees, 16.16 */
    uint8_t logarithmic; /* 12: 0 linear */
} PexGradFillRec;

typedef struct PexRadialFillRec {
    void* color;     /* 0: outer */
    void* color2;    /* 4: inner */
    int32_t centerX; /* 8: 0.5 is the middle */
    int32_t centerY; /* 12 */
} PexRadialFillRec;

typedef struct PexPatternFillRec {
    void* color;        /* 0 */
    uint8_t pattern[8]; /* 4: the rows of an 8 x 8 bit pattern */
} PexPatternFillRec;

typedef struct PexPatternStrokeRec {
    void* color;        /* 0 */
    int32_t width;      /* 4 */
    uint8_t pattern[8]; /* 8 */
} PexPatternStrokeRec;

typedef struct PexExtGradFillRec {
    void* color;                                /* 0: the stop at 0 */
    void* color2;                               /* 4: the stop at 1.0 */
    int32_t angle;                              /* 8 */
    uint8_t logarithmic;                        /* 12 */
    void* colors[PEX_MAX_MIDDLE_STOPS];         /* 16: the middle stops' colours */
    int32_t positions[PEX_MAX_MIDDLE_STOPS];    /* 136: each strictly inside 0..1.0 */
    int32_t values[PEX_MAX_MIDDLE_STOPS];       /* 256: -1.0 when the host writes */
    uint8_t reserved[8];                        /* 376 */
    int16_t stopCount;                          /* 384: 2 to 32, the ends included */
    uint8_t overprint;                          /* 386 */
} PexExtGradFillRec;

typedef struct PexExtRadialFillRec {
    void* color;                                /* 0 */
    void* color2;                               /* 4 */
    int32_t centerX;                            /* 8: clamped to 0..1.0 */
    int32_t centerY;                            /* 12 */
    void* colors[PEX_MAX_MIDDLE_STOPS];         /* 16 */
    int32_t positions[PEX_MAX_MIDDLE_STOPS];    /* 136 */
    int32_t values[PEX_MAX_MIDDLE_STOPS];       /* 256 */
    uint8_t reserved[8];                        /* 376 */
    uint8_t overprint;                          /* 384 */
    int16_t stopCount;                          /* 386 */
} PexExtRadialFillRec;

typedef struct PexContourFillRec {
    PexExtRadialFillRec radial; /* 0 */
    int16_t taper;              /* 388 */
} PexContourFillRec;

/* A tiled fill's tile: its contents (a group element), scales, angle,
 * offsets and the additional matrix. */
typedef struct PexTiledFillRec {
    struct PexElemRecord* contents; /* 0 */
    int32_t scaleX;                 /* 4 */
    int32_t scaleY;                 /* 8 */
    int32_t angle;                  /* 12: degrees */
    int32_t offsetX;                /* 16 */
    int32_t offsetY;                /* 20 */
    PexFixedMatrix matrix;          /* 24: 28 bytes */
} PexTiledFillRec;

/* What the tiling of one element comes to. */
typedef struct PexTileOutputRec {
    struct PexElemRecord* contents; /* 0 */
    int32_t width;                  /* 4: the contents' bounds */
    int32_t height;                 /* 8 */
    PexFixedMatrix matrix;          /* 12: the contents onto the first tile */
    int32_t columns;                /* 40 */
    int32_t rows;                   /* 44 */
} PexTileOutputRec;

#ifdef __cplusplus
}  // extern "C"

static_assert(offsetof(PexBasicFillRec, overprint) == 8);
static_assert(offsetof(PexBasicStrokeRec, width) == 8);
static_assert(offsetof(PexBasicStrokeRec, miterLimit) == 12);
static_assert(offsetof(PexBasicStrokeRec, dash) == 16);
static_assert(offsetof(PexBasicStrokeRec, dashCount) == 48);
static_assert(offsetof(PexBasicStrokeRec, arrow1) == 56);
static_assert(offsetof(PexBasicStrokeRec, arrow2) == 64);
static_assert(offsetof(PexBasicStrokeRec, lineCap) == 72);
static_assert(offsetof(PexBasicStrokeRec, lineJoin) == 74);
static_assert(offsetof(PexBasicStrokeRec, overprint) == 76);
static_assert(offsetof(PexGradFillRec, angle) == 16);
static_assert(offsetof(PexGradFillRec, logarithmic) == 20);
static_assert(offsetof(PexRadialFillRec, centerX) == 16);
static_assert(offsetof(PexRadialFillRec, centerY) == 20);
static_assert(offsetof(PexPatternFillRec, pattern) == 8);
static_assert(offsetof(PexPatternStrokeRec, width) == 8);
static_assert(offsetof(PexPatternStrokeRec, pattern) == 12);
static_assert(offsetof(PexExtGradFillRec, colors) == 24);
static_assert(offsetof(PexExtGradFillRec, positions) == 264);
static_assert(offsetof(PexExtGradFillRec, values) == 384);
static_assert(offsetof(PexExtGradFillRec, stopCount) == 512);
static_assert(offsetof(PexExtGradFillRec, overprint) == 514);
static_assert(offsetof(PexExtRadialFillRec, overprint) == 512);
static_assert(offsetof(PexExtRadialFillRec, stopCount) == 514);
static_assert(offsetof(PexContourFillRec, taper) == 520);
static_assert(offsetof(PexTiledFillRec, scaleX) == 8);
static_assert(offsetof(PexTiledFillRec, offsetY) == 24);
static_assert(offsetof(PexTiledFillRec, matrix) == 28);
static_assert(sizeof(PexFixedMatrix) == 28);
static_assert(offsetof(PexTileOutputRec, width) == 8);
static_assert(offsetof(PexTileOutputRec, matrix) == 16);
static_assert(offsetof(PexTileOutputRec, columns) == 44);
static_assert(offsetof(PexTileOutputRec, rows) == 48);
#endif

#endif /* IW_PEX_PAINT_RECORDS_H */

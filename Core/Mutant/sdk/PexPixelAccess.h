#ifndef PEX_PIXEL_ACCESS_H
#define PEX_PIXEL_ACCESS_H
/* The pixels of a placed image for plug-ins, and the pixel-filter items
 * the host runs over the selected images. C99. */
#include "Core/Mutant/sdk/PexSdk.h"

#ifdef __cplusplus
extern "C" {
#endif

PEX_GUID(PexIID_IPexPixelFilter, 0x525FA910, 0x649C, 0x11CE, 0x98, 0x64, 0, 0, 0, 0, 0, 0x01);
PEX_GUID(PexIID_IPexPixelFilterSettings, 0xB025BCB0, 0x649C, 0x11CE, 0x98, 0x64, 0, 0, 0, 0, 0, 0x01);

/* The image description PixelAccessGetInfo fills (native byte order). */
enum {
    PEX_PIXINFO_VERSION = 0,     /* 32-bit, set by the caller: 1 ends at 284, 2 and above 292 bytes */
    PEX_PIXINFO_WIDTH = 4,       /* 32-bit, the visible width */
    PEX_PIXINFO_HEIGHT = 8,      /* 32-bit */
    PEX_PIXINFO_RES_X = 12,      /* 32-bit whole pixels an inch */
    PEX_PIXINFO_RES_Y = 16,
    PEX_PIXINFO_SPACE = 20,      /* 16-bit: 0 grey, 1 inverted grey, 2 indexed, 3 RGB, 4 CMYK */
    PEX_PIXINFO_DEPTH = 22,      /* 16-bit: 1 or 8 */
    PEX_PIXINFO_COMPONENTS = 24, /* 16-bit */
    PEX_PIXINFO_ALPHA = 26,      /* 8-bit, 0 */
    PEX_PIXINFO_HAS_MAP = 27,    /* 8-bit */
    PEX_PIXINFO_MAP = 28,        /* 256 bytes */
    PEX_PIXINFO_FIXED_RES_X = 284,
    PEX_PIXINFO_FIXED_RES_Y = 288,
    PEX_PIXINFO_BYTES = 292
};

/* Results of a filter's image. */
#define PEX_E_FILTER_SKIPPED ((PexResult)0x800455F0)
#define PEX_E_FILTER_CANCELLED ((PexResult)0x800455F1)

/* IPexPixelAccess itself is in PexCallbacks.h. */

/* A pixel filter: loaded once for a run, started, continued until it says
 * it is done and finished on each image, unloaded at the end. */
typedef struct IPexPixelFilter IPexPixelFilter;
typedef struct IPexPixelFilterVtbl {
    PEX_UNKNOWN_SLOTS(IPexPixelFilter);
    PexResult (*FilterLoad)(IPexPixelFilter* self);                                  /* 3 */
    PexResult (*FilterStart)(IPexPixelFilter* self, IPexPixelAccess* image);         /* 4 */
    PexResult (*FilterContinue)(IPexPixelFilter* self, int32_t* done);               /* 5 */
    PexResult (*FilterFinish)(IPexPixelFilter* self);                                /* 6 */
    PexResult (*FilterUnload)(IPexPixelFilter* self);                                /* 7 */
    PexResult (*FilterAbout)(IPexPixelFilter* self);                                 /* 8 */
} IPexPixelFilterVtbl;
struct IPexPixelFilter {
    const IPexPixelFilterVtbl* vtbl;
};

typedef struct IPexPixelFilterSettings IPexPixelFilterSettings;
typedef struct IPexPixelFilterSettingsVtbl {
    PEX_UNKNOWN_SLOTS(IPexPixelFilterSettings);
    /* Non-zero ends the run before any image is changed. */
    PexResult (*SettingsAsk)(IPexPixelFilterSettings* self, IPexPixelAccess* image); /* 3 */
} IPexPixelFilterSettingsVtbl;
struct IPexPixelFilterSettings {
    const IPexPixelFilterSettingsVtbl* vtbl;
};

#ifdef __cplusplus
}
#endif
#endif

/* The host's drawing port for plug-in gadgets (IPexCPGraf) and its gadget
 * resources (IPexCPRes), both interfaces of one host class. Plug-ins reach
 * the one host port through IPexIwCallback::IWIGetCPGraf (slot 275) and ask
 * it for IPexCPRes.
 *
 * Coordinates are 32-bit device units of the current port; a rectangle is
 * left, top, right, bottom; a colour is 0x00BBGGRR. A device context, a
 * region, a bitmap and a module are handles the host gave out (void*); an
 * icon is the host's 32-bit icon handle carried in the pointer (the value
 * toolbar items answer from GetIcon and GetButtonIcon); a window is the
 * host's window id. Resources with module null are the host's own; a name
 * "#n" asks for the resource numbered n. Without a current port the
 * drawing operations do nothing and the queries answer their neutral value.
 * At most five ports are open at a time. */
#ifndef IW_PEX_CPGRAF_H
#define IW_PEX_CPGRAF_H

#include "PexSdk.h"

#ifdef __cplusplus
extern "C" {
#endif

// Declares the C-callable tables through which a plug-in draws into the host's current port and
// loads or disposes of icons and bitmaps. Each interface is a struct holding one pointer to a
// table of functions, and the object itself is passed back as self. Colours, font, pen, pattern
// and clip are set through their own slots and kept between calls, so drawing slots take little
// more than coordinates. Handles loaded through IPexCPRes are of the kind the drawing slots
// accept. Slot positions are the binary contract: both sides must be built with the same order and
// signatures.
PEX_GUID(PexCLSID_CPGraf, 0xABB05BA6, 0x0017, 0xC12E, 0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
// A plug-in that asks for this identifier goes on to call by the slot positions below, so the
// table may not change shape under the same value.
PEX_GUID(PexIID_IPexCPGraf, 0xABB05BA6, 0x0017, 0xC131, 0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexCPRes, 0xABB311C9, 0x000A, 0x3D57, 0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);

// The polygon slots take a pointer to the first point and a count of points, not of coordinates: a
// triangle is three of these, 24 bytes, passed with count 3.
typedef struct PexPoint32 {
    int32_t x, y;
} PexPoint32;

// Named ahead of its definition because the slots take IPexCPGraf* while the struct in turn needs
// the finished table type.
typedef struct IPexCPGraf IPexCPGraf;
// A call goes through the table with the object repeated, as in port->vtbl->CPMoveTo(port, x, y).
// A slot's number times the pointer size is its byte offset, so with 8-byte pointers slot 68 lies
// at 544. Inserting, removing or swapping an entry makes plug-ins already built call the wrong
// function.
typedef struct IPexCPGrafVtbl {
    // Fills slots 0 to 2, which is why the numbering below starts at 3; the interface name gives
    // these slots their self type.
    PEX_UNKNOWN_SLOTS(IPexCPGraf);
    // Red is the low byte: 0x00336699 splits into red 0x99, green 0x66 and blue 0x33. CPMakeColor
    // (slot 53) goes the other way.
    uint32_t (*CPSplitColor)(IPexCPGraf* self, uint32_t color, uint8_t* red, uint8_t* green, uint8_t* blue); /* 3 */
    void (*CPClearPattern)(IPexCPGraf* self);                                                            /* 4 */
    void* (*CPGetClipRgn)(IPexCPGraf* self);                                                             /* 5 */
    void (*CPDrawChar)(IPexCPGraf* self, int32_t x, int32_t y, int32_t character, int32_t transparent);  /* 6 */
    // The icon pointer carries a number and not an address, so it must never be dereferenced. The
    // last argument has no effect but belongs to the signature and must still be passed.
    void (*CPDrawIcon)(IPexCPGraf* self, void* icon, const PexRect32* rect, int32_t ignored);            /* 7 */
    int32_t (*CPDrawIconResource)(IPexCPGraf* self, void* module, const char* name, const PexRect32* rect); /* 8 */
    void (*CPDrawLine)(IPexCPGraf* self, int32_t x1, int32_t y1, int32_t x2, int32_t y2);                /* 9 */
    // rect is input and const, while used is written by the host, so the two need separate
    // variables if the caller wants to keep its own rectangle.
    void (*CPDrawBitmap)(IPexCPGraf* self, void* bitmap, const PexRect32* rect, int32_t horizontal, int32_t vertical,
                         PexRect32* used);                                                              /* 10 */
    int32_t (*CPDrawBitmapResource)(IPexCPGraf* self, void* module, const char* name, const PexRect32* rect,
                                    int32_t horizontal, int32_t vertical, PexRect32* used);             /* 11 */
    void (*CPDrawString)(IPexCPGraf* self, int32_t x, int32_t y, const char* text, int32_t transparent); /* 12 */
    void (*CPDrawTextInRect)(IPexCPGraf* self, const PexRect32* rect, const char* text, int32_t transparent,
                             int32_t alignment);                                                        /* 13 */
    void (*CPEraseOval)(IPexCPGraf* self, const PexRect32* rect);                                        /* 14 */
    void (*CPErasePoly)(IPexCPGraf* self, const PexPoint32* points, int32_t count);                      /* 15 */
    void (*CPErasePort)(IPexCPGraf* self);                                                               /* 16 */
    void (*CPEraseRect)(IPexCPGraf* self, const PexRect32* rect);                                        /* 17 */
    void (*CPEraseRgn)(IPexCPGraf* self, void* region);                                                  /* 18 */
    void (*CPEraseRoundRect)(IPexCPGraf* self, const PexRect32* rect, int32_t width, int32_t height);    /* 19 */
    void (*CPExcludeClipRect)(IPexCPGraf* self, const PexRect32* rect);                                  /* 20 */
    void (*CPFillOval)(IPexCPGraf* self, const PexRect32* rect);                                         /* 21 */
    void (*CPFillPoly)(IPexCPGraf* self, const PexPoint32* points, int32_t count);                       /* 22 */
    void (*CPFillRect)(IPexCPGraf* self, const PexRect32* rect);                                         /* 23 */
    void (*CPFillRgn)(IPexCPGraf* self, void* region);                                                   /* 24 */
    void (*CPFillRoundRect)(IPexCPGraf* self, const PexRect32* rect, int32_t width, int32_t height);     /* 25 */
    void (*CPFrameOval)(IPexCPGraf* self, const PexRect32* rect);                                        /* 26 */
    void (*CPFramePoly)(IPexCPGraf* self, const PexPoint32* points, int32_t count);                      /* 27 */
    void (*CPFrameRect)(IPexCPGraf* self, const PexRect32* rect);                                        /* 28 */
    void (*CPFrameRgn)(IPexCPGraf* self, void* region);                                                  /* 29 */
    void (*CPFrameRoundRect)(IPexCPGraf* self, const PexRect32* rect, int32_t width, int32_t height);    /* 30 */
    uint32_t (*CPGetBackColor)(IPexCPGraf* self);                                                        /* 31 */
    int32_t (*CPGetCharWidth)(IPexCPGraf* self, int32_t character);                                      /* 32 */
    void (*CPGetClipRect)(IPexCPGraf* self, PexRect32* rect);                                            /* 33 */
    int32_t (*CPGetDepth)(IPexCPGraf* self);                                                             /* 34 */
    void (*CPGetFontInfo)(IPexCPGraf* self, char* face, int32_t* style, int16_t* size);                  /* 35 */
    int32_t (*CPGetFontMetrics)(IPexCPGraf* self, int16_t* ascent, int16_t* descent, int16_t* leading,
                                int16_t* lineHeight);                                                   /* 36 */
    void* (*CPGetPatternBitmap)(IPexCPGraf* self);                                                       /* 37 */
    void* (*CPGetNativePort)(IPexCPGraf* self);                                                          /* 38 */
    void (*CPGetPenSize)(IPexCPGraf* self, int16_t* width, uint32_t* color);                             /* 39 */
    uint32_t (*CPGetPixel)(IPexCPGraf* self, int32_t x, int32_t y);                                      /* 40 */
    void (*CPGetPortRect)(IPexCPGraf* self, PexRect32* rect);                                            /* 41 */
    void (*CPGetPenPos)(IPexCPGraf* self, int16_t* x, int16_t* y);                                       /* 42 */
    int32_t (*CPGetPenMode)(IPexCPGraf* self);                                                           /* 43 */
    // Unlike CPGetDepth, this slot has two arguments that are ignored; callers still have to
    // supply them to match the signature.
    int32_t (*CPGetColorDepth)(IPexCPGraf* self, int32_t ignored1, int32_t ignored2);                    /* 44 */
    int32_t (*CPStringWidth)(IPexCPGraf* self, const char* text);                                        /* 45 */
    void (*CPIntersectClipRect)(IPexCPGraf* self, const PexRect32* rect);                                /* 46 */
    void (*CPInvertOval)(IPexCPGraf* self, const PexRect32* rect);                                       /* 47 */
    void (*CPInvertPoly)(IPexCPGraf* self, const PexPoint32* points, int32_t count);                     /* 48 */
    void (*CPInvertRect)(IPexCPGraf* self, const PexRect32* rect);                                       /* 49 */
    void (*CPInvertRgn)(IPexCPGraf* self, void* region);                                                 /* 50 */
    void (*CPInvertRoundRect)(IPexCPGraf* self, const PexRect32* rect, int32_t width, int32_t height);   /* 51 */
    // Takes only the end point, since the start is the current pen position that CPMoveTo sets;
    // CPDrawLine is given both ends instead.
    void (*CPLineTo)(IPexCPGraf* self, int32_t x, int32_t y);                                            /* 52 */
    uint32_t (*CPMakeColor)(IPexCPGraf* self, int32_t red, int32_t green, int32_t blue);                 /* 53 */
    uint32_t (*CPMakeGray)(IPexCPGraf* self, int32_t percent);                                           /* 54 */
    void (*CPMoveTo)(IPexCPGraf* self, int32_t x, int32_t y);                                            /* 55 */
    // Counterpart of CPInitPort: the device context is named again, together with a previous
    // handle. As the number of open ports is limited, each one opened has to be released.
    void (*CPReleasePort)(IPexCPGraf* self, void* dc, void* previous);                                   /* 56 */
    // Counterpart of CPGetPortForWindow, identified by the window id where CPReleasePort takes a
    // device context.
    int32_t (*CPReleaseWindowPort)(IPexCPGraf* self, uint32_t window, void* previous);                  /* 57 */
    void (*CPSetBackColor)(IPexCPGraf* self, uint32_t color);                                            /* 58 */
    int32_t (*CPSetClipRect)(IPexCPGraf* self, const PexRect32* rect);                                   /* 59 */
    int32_t (*CPSetClipRgn)(IPexCPGraf* self, void* region);                                             /* 60 */
    int32_t (*CPSetFont)(IPexCPGraf* self, const char* face, int32_t style, int32_t size);               /* 61 */
    int32_t (*CPSetPatternBitmap)(IPexCPGraf* self, void* bitmap);                                       /* 62 */
    int32_t (*CPSetPatternResource)(IPexCPGraf* self, void* module, const char* name);                   /* 63 */
    // Width and colour are set together, so a caller that wants to change just one must pass the
    // other again; CPGetPenSize (slot 39) reads back both.
    uint32_t (*CPSetForeColor)(IPexCPGraf* self, int32_t penWidth, uint32_t color);                      /* 64 */
    void (*CPSetPixel)(IPexCPGraf* self, int32_t x, int32_t y, uint32_t color);                          /* 65 */
    void (*CPSetPenMode)(IPexCPGraf* self, int32_t mode);                                                /* 66 */
    void* (*CPInitPort)(IPexCPGraf* self, void* dc);                                                     /* 67 */
    void* (*CPGetPortForWindow)(IPexCPGraf* self, uint32_t window);                                      /* 68 */
} IPexCPGrafVtbl;
// Plug-ins see nothing of the object but its table pointer, so they hold it by pointer and never
// copy or allocate one.
struct IPexCPGraf {
    const IPexCPGrafVtbl* vtbl;
};

typedef struct IPexCPRes IPexCPRes;
typedef struct IPexCPResVtbl {
    PEX_UNKNOWN_SLOTS(IPexCPRes);
    // Takes the address of the caller's handle variable, not the handle, so the host is able to
    // change that variable. Passing the handle itself would compile without a cast, because void*
    // converts to void** in C.
    void (*CPResDisposeIcon)(IPexCPRes* self, void** icon);                                      /* 3 */
    void (*CPResDisposeObject)(IPexCPRes* self, void** object);                                  /* 4 */
    // The two reserved slots hold their places: without them CPResLoadIcon would move from slot 7
    // to 5 and built plug-ins would miss it.
    int32_t (*CPResReserved1)(IPexCPRes* self, void* ignored);                                   /* 5 */
    int32_t (*CPResReserved2)(IPexCPRes* self, void* ignored);                                   /* 6 */
    // A name such as "#12" asks for resource number 12 of the module.
    void* (*CPResLoadIcon)(IPexCPRes* self, void* module, const char* name);                     /* 7 */
    void* (*CPResLoadBitmap)(IPexCPRes* self, void* module, const char* name, int32_t number);   /* 8 */
} IPexCPResVtbl;
struct IPexCPRes {
    const IPexCPResVtbl* vtbl;
};

#ifdef __cplusplus
}  // extern "C"
// The 3 shared slots and the 66 numbered 3 to 68 make 69. This catches an added or lost slot when
// compiled as C++, but not two slots swapped, which leave the size unchanged.
static_assert(sizeof(IPexCPGrafVtbl) == 69 * sizeof(void*));
// Here 3 shared slots and 6 of its own make 9.
static_assert(sizeof(IPexCPResVtbl) == 9 * sizeof(void*));
#endif

#endif /* IW_PEX_CPGRAF_H */

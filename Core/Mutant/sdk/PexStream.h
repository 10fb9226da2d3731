/* The host's byte streams as components see them (IPexStream): files and
 * memory the host opened or made, handed to readers, writers and
 * format-translation components.
 *
 * Open modes: 0 read, 1 read and write, 2 write. Access kinds: 0 forbids
 * positioning (PexStreamSetPos and PexStreamGetEnd answer
 * PEX_E_POSITION), 1 and 2 allow it. Every slot from PexStreamClose on
 * answers PEX_E_NOTOPEN while the stream is not open, and a host failure
 * as the host's own error code. Counts and positions are 32-bit. */
#ifndef IW_PEX_STREAM_H
#define IW_PEX_STREAM_H

#include "PexSdk.h"

#ifdef __cplusplus
extern "C" {
#endif

PEX_GUID(PexCLSID_MStream, 0x78F99E8C, 0x96BE, 0x11CF, 0xA0, 0xD7, 0x08, 0x00, 0x07, 0x2F, 0x98, 0x6B);
PEX_GUID(PexIID_IPexStream, 0xAC734D52, 0x005D, 0x042A, 0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);

typedef struct IPexStream IPexStream;
typedef struct IPexStreamVtbl {
    PEX_UNKNOWN_SLOTS(IPexStream);
    /* PEX_E_WRONGSTATE without a host stream, PEX_E_ALREADYOPEN when open,
     * PEX_E_ACCESS for another mode, PEX_E_POSITION for another access. */
    PexResult (*PexStreamOpen)(IPexStream* self, int32_t mode, int32_t access); /* 3 */
    PexResult (*PexStreamClose)(IPexStream* self);                               /* 4 */
    /* PEX_E_EOF when the end came before count bytes; *got (when given)
     * holds the bytes delivered. */
    PexResult (*PexStreamRead)(IPexStream* self, void* buffer, int32_t count, int32_t* got); /* 5 */
    /* As the read, the position then put back: the bytes stay unread. */
    PexResult (*PexStreamPeek)(IPexStream* self, void* buffer, int32_t count, int32_t* got); /* 6 */
    /* PEX_E_EOF when fewer bytes than asked were written. */
    PexResult (*PexStreamWrite)(IPexStream* self, const void* buffer, int32_t count, int32_t* written); /* 7 */
    PexResult (*PexStreamGetPos)(IPexStream* self, int32_t* position);                                 /* 8 */
    PexResult (*PexStreamSetPos)(IPexStream* self, int32_t position);                                  /* 9 */
    PexResult (*PexStreamGetEnd)(IPexStream* self, int32_t* size);                                     /* 10 */
    PexResult (*PexStreamFlush)(IPexStream* self);                                                     /* 11 */
    PexResult (*PexStreamGetModes)(IPexStream* self, int32_t* mode, int32_t* access);                  /* 12 */
} IPexStreamVtbl;
struct IPexStream {
    const IPexStreamVtbl* vtbl;
};

#ifdef __cplusplus
}  // extern "C"
static_assert(sizeof(IPexStreamVtbl) == 13 * sizeof(void*));
#endif

#endif /* IW_PEX_STREAM_H */

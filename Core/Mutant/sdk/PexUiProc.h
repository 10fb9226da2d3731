/* The event procedure of a plug-in dialog, item or gadget: the host's
 * dialog layer hands it every event of the windows it is bound to.
 *
 * Slot 3 initialises the procedure from a record its maker defines; slot 4
 * is the event: the window, the layer's event code (1026 .. 1079,
 * 2026 .. 2029, or a platform message the layer passes unchanged) and the
 * two parameters, which are pointer-sized because some events carry
 * addresses. The host ignores the event's answer.
 */
#ifndef IW_PEX_UIPROC_H
#define IW_PEX_UIPROC_H

#include "Core/Mutant/sdk/PexSdk.h"

#ifdef __cplusplus
extern "C" {
#endif

PEX_GUID(PexIID_IPexUiProc, 0xAB9F0ADC, 0x17DC, 0x6B7F, 0x2E, 0xD7, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexCLSID_IWColorWell, 0xABB2CB43, 0x0008, 0x40B5, 0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);

typedef struct IPexUiProc IPexUiProc;
typedef struct IPexUiProcVtbl {
    PEX_UNKNOWN_SLOTS(IPexUiProc);
    intptr_t (*Init)(IPexUiProc* self, void* record);                                              /* 3 */
    intptr_t (*Event)(IPexUiProc* self, uint32_t window, int32_t code, intptr_t first, intptr_t second); /* 4 */
} IPexUiProcVtbl;
struct IPexUiProc {
    const IPexUiProcVtbl* vtbl;
};

#ifdef __cplusplus
}
#endif

#endif

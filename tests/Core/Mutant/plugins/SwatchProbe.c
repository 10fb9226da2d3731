/* Reaches the host's swatch drags and the view's part through the callback
 * table alone: one exported entry the host's tests call with the callback
 * object, a colour and a document point. Plain C99 against the SDK. */
#include <stddef.h>

#include "Core/Mutant/sdk/PexSdk.h"

#define EXPORT __attribute__((visibility("default")))

/* The part under the point (slot 178), then the located drop (slot 272),
 * then, when asked, the plain drag (slot 176). Answers slot 272's result. */
EXPORT int32_t SwatchProbe(IPexIwCallback* cb, void* color, int32_t x, int32_t y, ElemHandle* part,
                           PexFixedPoint* dropped, int32_t plainDrag) {
    PexFixedPoint at;
    int32_t located;
    at.x = x;
    at.y = y;
    if (part)
        *part = cb->vtbl->IWIViewHitElem(cb, &at);
    located = cb->vtbl->IWIElemMeasure(cb, color, dropped);
    if (plainDrag)
        cb->vtbl->IWIShowPanel(cb, color);
    return located;
}

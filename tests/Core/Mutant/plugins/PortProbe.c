/* Draws through the host's drawing port as a plug-in gadget does, with the
 * callback table alone (plain C99 against the SDK): one exported entry the
 * host's tests call with the callback object and a device context the host
 * registered. It opens a port on the context, fills a red square at
 * (10, 10)-(30, 30), frames a blue square at (40, 10)-(60, 30) with a
 * one-unit pen, draws a green line from (10, 40) to (60, 40), gives the
 * port back and answers the width of "Probe" in the port's font (0 when
 * the port could not be had). */
#include <stddef.h>

#include "Core/Mutant/sdk/PexCPGraf.h"

#define EXPORT __attribute__((visibility("default")))

EXPORT int32_t PortProbe(IPexIwCallback* cb, void* dc) {
    IPexCPGraf* port = (IPexCPGraf*)cb->vtbl->IWIGetCPGraf(cb);
    IPexCPRes* res = NULL;
    PexRect32 r;
    void* previous;
    int32_t width;
    if (!port)
        return 0;
    /* The port's second interface answers on the same object. */
    if (port->vtbl->QueryInterface(port, &PexIID_IPexCPRes, (void**)&res) == 0 && res)
        res->vtbl->Release(res);
    previous = port->vtbl->CPInitPort(port, dc);
    if (port->vtbl->CPGetNativePort(port) != dc) {
        port->vtbl->Release(port);
        return 0;
    }
    port->vtbl->CPSetForeColor(port, 1, port->vtbl->CPMakeColor(port, 255, 0, 0));
    r.left = 10;
    r.top = 10;
    r.right = 30;
    r.bottom = 30;
    port->vtbl->CPFillRect(port, &r);
    port->vtbl->CPSetForeColor(port, 1, port->vtbl->CPMakeColor(port, 0, 0, 255));
    r.left = 40;
    r.right = 60;
    port->vtbl->CPFrameRect(port, &r);
    port->vtbl->CPSetForeColor(port, 1, port->vtbl->CPMakeColor(port, 0, 128, 0));
    port->vtbl->CPDrawLine(port, 10, 40, 60, 40);
    width = port->vtbl->CPStringWidth(port, "Probe");
    port->vtbl->CPReleasePort(port, dc, previous);
    port->vtbl->Release(port);
    return width;
}

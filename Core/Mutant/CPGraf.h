#pragma once
// The host's drawing port for plug-in gadgets: the drawing-port class
// (CPGraf) of the host class table with its two interfaces, IPexCPGraf and
// IPexCPRes (sdk/PexCPGraf.h). One instance serves the whole host
// (GetHostCPGraf), so plug-ins, the plug-in dialog layer and the host's own
// gadgets share one table of five ports.
//
// A port is a device context made current with its own brush, pen, font,
// clip and optional pattern bitmap; the brush, pen and font the context had
// before are selected back when the port is released. Plug-ins hold the
// host's objects only as handles: device contexts, regions, bitmaps and
// icons the port handed out (or the host registered) are looked up before
// use, and anything else is ignored. Without a current port every drawing
// operation does nothing and every query answers its neutral value.

#include <cstdint>

#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/sdk/PexCPGraf.h"

namespace plat {
class DC;
}  // namespace plat

namespace iw {

inline constexpr int32_t kCPGrafPortCount = 5;

// The class's interfaces and its instance form, for the host class table.
std::span<const HostInterfaceRecord> CPGrafInterfaces();
uint32_t CPGrafInstanceSize();
PexResult CPGrafInstanceInit(PexInstanceHeader* instance);
void CPGrafInstanceDestroy(PexInstanceHeader* instance);

// The host's port (made on first use through the runtime; null without a
// session). The host keeps its reference until the component system stops.
// A failure to make it raises the runtime's result.
::IPexCPGraf* GetHostCPGraf();
void ReleaseHostCPGraf();
// Drops the host's pointer without releasing it (the session went).
void ForgetHostCPGraf();

// A device context of the host (a gadget's window or a memory context)
// that plug-ins may hand to CPInitPort while it is registered; the host
// unregisters it before the context goes.
void AddCPGrafDeviceContext(plat::DC* dc);
void RemoveCPGrafDeviceContext(plat::DC* dc);

}  // namespace iw

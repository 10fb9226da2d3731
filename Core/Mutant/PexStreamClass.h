#pragma once
// The host's stream class of the host class table: one host MStream behind
// the component interface IPexStream (sdk/PexStream.h). The instance owns a
// reference to its stream until it goes; closing through the interface
// closes the host stream but keeps it.
//
// The interface object keeps, in the spare fields of HostInterfaceObject,
// the open flag (active), the mode as the component asked for it (current)
// and the access kind (total).

#include <cstdint>
#include <span>

#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/sdk/PexStream.h"

namespace iw {

class MStream;

// The class's interfaces and its instance form, for the host class table.
std::span<const HostInterfaceRecord> PexStreamInterfaces();
uint32_t PexStreamInstanceSize();
PexResult PexStreamInstanceInit(PexInstanceHeader* instance);
void PexStreamInstanceDestroy(PexInstanceHeader* instance);

// A new stream instance of the running session over the stream (a
// reference added), its interface closed for the component to open:
// 0, or the runtime's result with *out null (also PEX_E_MISSING for a null
// stream or without a session).
PexResult WrapMStream(MStream* stream, ::IPexStream** out);
// The same for a stream the host has already opened: the interface is open
// with the mode and access kind 1.
PexResult WrapOpenMStream(MStream* stream, int32_t mode, ::IPexStream** out);

}  // namespace iw

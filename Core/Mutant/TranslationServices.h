#pragma once
// The translation services: the built-in component class the host and
// translator plug-ins meet through (sdk/PexTranslate.h). It offers what the
// format-translation readers and writers rely on and nothing more:
//
// - IPexConvertUtils: empty sources, a source attached to a file path or to
//   a component stream, file specs made from a path and disposed of again.
//   A path of PEX_PATH_BUFFER bytes or more (with its NUL) is refused with
//   PEX_E_SIZE, never cut.
// - IPexDictFactory: empty settings dictionaries of the session.
// - IPexConverterList: the registered translators: every registry entry of
//   the session whose interface is IPexTranslatorDesc, in registry order,
//   then the translators a test added.
//
// A source's stream is the file's host stream behind IPexStream (opened for
// reading on first use) or the attached stream; GetStream answers it at its
// start.

#include <cstdint>
#include <span>

#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/sdk/PexTranslate.h"

namespace iw {

std::span<const HostInterfaceRecord> TranslationServicesInterfaces();
uint32_t TranslationServicesInstanceSize();
PexResult TranslationServicesInstanceInit(PexInstanceHeader* instance);
void TranslationServicesInstanceDestroy(PexInstanceHeader* instance);

// The source class (made by the services' NewSource).
PEX_GUID(PexCLSID_TransSource, 0xF3C0E04A, 0x33C0, 0x11CF, 0xB9, 0x6E, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
std::span<const HostInterfaceRecord> TransSourceInterfaces();
uint32_t TransSourceInstanceSize();
PexResult TransSourceInstanceInit(PexInstanceHeader* instance);
void TransSourceInstanceDestroy(PexInstanceHeader* instance);

// A translator description listed after the registry's (a reference kept
// until ClearTranslatorsForTesting).
void AddTranslatorForTesting(IPexTranslatorDesc* translator);
void ClearTranslatorsForTesting();

// The services' interface of the running session: 0, or the runtime's code
// with *out null (PEX_E_MISSING without a session).
PexResult CreateTranslationServices(const PexGuid* iid, void** out);

}  // namespace iw

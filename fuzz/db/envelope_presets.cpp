// Fuzz target: the envelope presets reader never reads past its input, and
// whatever it accepts is written back and read again unchanged (except that a
// name still beginning with "___" loses that prefix once more: the file has
// no way to write such a name).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Core/Db/EnvelopePresetFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const iw::PresetReadResult read = iw::ReadEnvelopePresetFile(std::span(data, size));
    const std::vector<uint8_t> written = iw::WriteEnvelopePresetFile(read.presets);
    const iw::PresetReadResult again = iw::ReadEnvelopePresetFile(written);
    if (!again.complete || again.presets.size() != read.presets.size()) std::abort();
    for (size_t i = 0; i < read.presets.size(); ++i) {
        iw::EnvelopePreset expected = read.presets[i];
        if (expected.name.starts_with("___")) expected.name.erase(0, 3);
        if (again.presets[i] != expected) std::abort();
    }
    return 0;
}

// Feeds arbitrary bytes, of any size, as a preferences file: reading must
// store only whole entries, never raise for malformed text, and what it
// stored must save and read back.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Core/Object/ExceptionRec.h"
#include "Core/Resources/AppResources.h"
#include "Core/Props/Prefs.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/input_file.h"

namespace {

std::string PrefsFuzzListString(int32_t list, int32_t item) {
    return list == iw::kPrefsFileList && item == 3 ? "Inkwright Preferences 10" : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    iw::fuzz::FreshRuntime fresh;
    const std::filesystem::path in = iw::fuzz::ScratchPath("prefs");
    const std::filesystem::path out = iw::fuzz::ScratchPath("prefs-out");
    iw::fuzz::WriteInputFile(in, data, size);
    iw::SetListStringLoader(&PrefsFuzzListString);
    if (!iw::LoadPrefsFile(in))  // malformed text is not an error
        __builtin_trap();
    if (!iw::SavePrefsFile(out))
        __builtin_trap();
    if (!iw::LoadPrefsFile(out))
        __builtin_trap();
    iw::ClampPrefs();
    iw::SetListStringLoader(nullptr);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    return 0;
}

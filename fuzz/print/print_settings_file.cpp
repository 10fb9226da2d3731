// Fuzz target: the print settings file reader on any bytes. A file either
// reads whole (and then reads the same again after it is written back) or
// is refused with the settings exactly as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fresh_runtime.h"
#include "fuzz/input_file.h"
#include "print/PrintDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    iw::fuzz::FreshRuntime fresh;
    const std::filesystem::path path = iw::fuzz::ScratchPath("print_settings_file", ".prp");
    if (!iw::fuzz::WriteInputFile(path, data, size))
        return 0;
    iw::OPtr<iw::PrintDoc> settings(iw::PrintDoc::Create(nullptr, nullptr, false, false, false));
    iw::OPtr<iw::PrintDoc> before(iw::PrintDoc::Create(nullptr, nullptr, false, false, false));
    if (!settings->ReadSettings(path.string())) {
        if (!iw::SamePrintSettings(settings.get(), before.get()))
            std::abort();
        return 0;
    }
    const std::filesystem::path again = iw::fuzz::ScratchPath("print_settings_file_again", ".prp");
    if (!settings->WriteSettings(again.string()))
        return 0;
    iw::OPtr<iw::PrintDoc> back(iw::PrintDoc::Create(nullptr, nullptr, false, false, false));
    if (!back->ReadSettings(again.string()) || !iw::SamePrintSettings(back.get(), settings.get()))
        std::abort();
    return 0;
}

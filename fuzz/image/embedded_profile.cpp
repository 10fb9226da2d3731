// Fuzz target: ICC profiles of any bytes, as a placed TIFF image's embedded
// profile (ImageImport::ReadEmbeddedProfile, in the mode that uses
// profiles) and as a profile file listed for the colour settings
// (CmListProfile). Nothing is read outside the input; a listed profile has
// a description of at most 259 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Core/Db/ImageImport.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Props/Data.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/image/image_input.h"
#include "fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw;
    if (size > (1u << 20))
        return 0;
    fuzz::FreshRuntime fresh;
    {
        CmScopedMode profiles(kCmProfiles);
        OPtr<ImageImport> image = fuzz::ImageOfInput(data, size);
        try {
            image->GetDataType();
            image->ReadEmbeddedProfile();
        } catch (const ExceptionRec&) {
        }
    }
    const std::filesystem::path file = fuzz::ScratchPath("profile", ".icc");
    fuzz::WriteInputFile(file, data, size);
    CmClearProfileList();
    if (CmListProfile(file) && (CmProfileList().empty() || CmProfileList().back().description.size() > 259))
        std::abort();
    CmClearProfileList();
    std::filesystem::remove(file);
    return 0;
}

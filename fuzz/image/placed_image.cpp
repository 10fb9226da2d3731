// Fuzz target: a placed image element whose embedded content is any bytes
// finds its data type, makes its preview and sizes itself from it without
// reading out of bounds; a second refresh with the crop kept stays inside
// the image.
#include <cstddef>
#include <cstdint>

#include "Core/Db/ImageImport.h"
#include "Core/Props/Data.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Db/Cache.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/image/image_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw;
    if (size > (1u << 20))
        return 0;
    fuzz::FreshRuntime fresh;
    {
        OPtr<ImageImport> image = fuzz::ImageOfInput(data, size);
        try {
            image->GetDataType();
            image->PurgeData(true);
            image->SetShortProp(nullptr, 0, 0);
            image->SetImportFlags(image->GetImportFlags() | kImportKeepCrop);
            image->PurgeData(true);
            image->GetTypeText();
        } catch (const ExceptionRec&) {
        }
    }
    return 0;
}

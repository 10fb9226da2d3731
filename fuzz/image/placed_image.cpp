// Fuzz target: a placed image element whose embedded content is any bytes
// finds its data type, makes its preview and sizes itself from it without
// reading out of bounds; a second refresh with the crop kept stays inside
// the image. The preview is then built at every display level (the
// reduced copy's conversion), its clipping path made, and the image drawn
// into a small bitmap, plain and turned, clipped to its path.
#include <cstddef>
#include <cstdint>

#include "Core/Db/ImageCaches.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/Data.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawPort.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/image/image_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw;
    if (size > (1u << 20))
        return 0;
    fuzz::FreshRuntime fresh;
    PortInit();
    {
        OPtr<ImageImport> image = fuzz::ImageOfInput(data, size);
        try {
            image->GetDataType();
            image->PurgeData(true);
            image->SetShortProp(nullptr, 0, 0);
            image->SetImportFlags(image->GetImportFlags() | kImportKeepCrop);
            image->PurgeData(true);
            image->GetTypeText();
            Cache* preview = image->GetPreview(false);
            if (auto* tiff = ObjectCast<TIFFCache>(preview)) {
                for (int level = 1; level <= 4; ++level)
                    tiff->BuildPreview(true, level);
                if (Object* path = tiff->GetClipPath())
                    ReleaseObj(path);
                RasterImageInfo info{};
                tiff->GetImageInfo(&info);
            }
            const FixedRect box{0, 0, 24 * kFixedOne, 24 * kFixedOne};
            SetPrefByName("ImageDisplayResolution", "1");
            DrawElementsToBitmap(image.get(), box, kFixedOne, 24, 24);
            FixedMatrix turned = kIdentityMatrix;
            MtxSetRotate(turned, 30 * kFixedOne);
            image->SetMatrix(turned);
            SetPrefByName("ImageDisplayResolution", "4");
            DrawElementsToBitmap(image.get(), box, 2 * kFixedOne, 48, 48);
        } catch (const ExceptionRec&) {
        }
    }
    PortShutdown();
    return 0;
}

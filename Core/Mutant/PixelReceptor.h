#pragma once
// The host's pixel receptor: the IPexReceptorPixels a reading translator
// pushes a picture into. It takes red, green, blue (format 0) or red,
// green, blue, alpha (format 1, composited over white) rows in either row
// order, and at the end places them as one image element in the document
// under construction of its owner (the reader's transfer record), on its
// default layer, its bottom-left corner at the origin.
//
// Limits, checked before anything is allocated: kMaxReceptorSide pixels a
// side and kMaxReceptorBytes bytes of pixels; a larger picture, a row
// outside the picture or shorter than a row is refused with PEX_E_SIZE.

#include <cstdint>
#include <span>

#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/sdk/PexTranslate.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/MString.h"
#include "Core/Object/Object.h"

namespace iw {

inline constexpr int32_t kMaxReceptorSide = 8000;
inline constexpr int64_t kMaxReceptorBytes = int64_t(256) << 20;

// What a format-translation read shares with the receptor while it runs.
struct VobTransferInfo {
    IPexTranslatorDesc* translator = nullptr;  // one reference
    OPtr<MString> fileName;                     // only during a read from a file
    int32_t argument = 0;                       // the caller's, passed through
    OPtr<IWDocHeader> document;                 // the document being built
    int32_t imagesPlaced = 0;
};

std::span<const HostInterfaceRecord> PixelReceptorInterfaces();
uint32_t PixelReceptorInstanceSize();
PexResult PixelReceptorInstanceInit(PexInstanceHeader* instance);
void PixelReceptorInstanceDestroy(PexInstanceHeader* instance);

}  // namespace iw

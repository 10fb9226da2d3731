#pragma once
// The host's receptor class (PexCLSID_HostReceptor), with two interfaces:
//
// - IPexReceptorPixels (its id is the pixel format's): a reading translator
//   chooses a colour type, sends the 2088-byte image header, one row at a
//   time, then the end. The receptor keeps the image description the TIFF
//   writer takes (version 2: size, resolution, colour type, bits, stored
//   samples, alpha flag) and a buffer of the stored rows: RGB keeps 3
//   samples a pixel (channels beyond them are dropped), RGB with alpha 4
//   (the alpha written as an associated extra sample), indexed images their
//   index and three colour tables, CMYK 4, grey 1. At the end the rows
//   become an uncompressed TIFF in an embedded image element of the owner's
//   document, on its default layer, bottom-left corner at the origin.
// - IPexReceptorDataObject: holds one data object a component delivers,
//   with a status word (1 at first) that a put sets to 0, or to 0x412C1
//   once after that status was set (a partial result so far).
//
// Limits, checked before anything is allocated: kMaxReceptorSide pixels a
// side and kMaxReceptorBytes bytes of stored pixels (PEX_E_SIZE); a colour
// type, channel count or depth the TIFF writer cannot take is refused when
// the header arrives (PEX_E_MISSING) rather than at the end; a row outside
// the image is refused and nothing written (PEX_E_MISSING). Out of memory
// is PEX_E_OUTOFMEMORY and no image.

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

// The status a data-object receptor keeps after a partial result.
inline constexpr int32_t kReceptorPartial = 0x412C1;

// What a format-translation read shares with the receptor while it runs
// (the receptor's owner record).
struct VobTransferInfo {
    IPexTranslatorDesc* translator = nullptr;  // one reference
    OPtr<MString> fileName;                     // only during a read from a file
    int32_t argument = 0;                       // the caller's, passed through
    OPtr<IWDocHeader> document;                 // the document being built
    int32_t imagesPlaced = 0;
};

// The colour type ReceptorPixelsChooseType picks from a component's list:
// the first entry that is 8 (grey), 2 (indexed) or 4 (CMYK), scanning in
// order and stopping at an entry 0 (RGB); 0 when none is found.
int32_t ReceptorChooseColourType(const int32_t* types, int32_t count);

// The next this many encodings of a receptor's image fail as out of memory
// on their first attempt, so that the spill to a temporary file runs.
void FailReceptorEncodingsForTesting(int32_t count);

std::span<const HostInterfaceRecord> PixelReceptorInterfaces();
uint32_t PixelReceptorInstanceSize();
PexResult PixelReceptorInstanceInit(PexInstanceHeader* instance);
void PixelReceptorInstanceDestroy(PexInstanceHeader* instance);

}  // namespace iw

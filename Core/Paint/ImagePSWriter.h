#pragma once
// The PostScript of an image that the placed-image drawing engine prints to
// a PostScript output kind (2, 5 or 6): the image as an object of the job,
// optionally preceded by its OPI 1.3 comments, with the data inline as
// binary or hexadecimal bytes, one row at a time, through the procedures of
// the IMdict prolog (template 340 of the language resources).
//
// EmitImagePS answers 0 or a 16-bit code: 0x5101 when nothing of the image
// is visible or its pixels cannot be written in the kind asked for, any
// non-zero answer of the output procedure (which stops the image at once).
// Once "%%BeginObject" was written, "%%EndObject", "_IMmtx setmatrix" and
// "end" always follow, also after an output error.

#include <cstdint>
#include <string>

#include "Core/Render/ImageDrawPS.h"

namespace iw {

inline constexpr uint16_t kImagePSBadValue = 0x5101;
// Template of the IMdict prolog procedures, and their level-1 form (same
// operands, level-1 operators only).
inline constexpr int32_t kIMdictTemplate = 340;
inline constexpr int32_t kIMdictTemplateLevel1 = 341;
// The longest spot-function text of the language resources.
inline constexpr size_t kSpotFunctionMax = 239;
// The most ASCII tags written as OPI comments, and the longest piece of one
// comment line.
inline constexpr size_t kOpiAsciiTagsMax = 10;
inline constexpr size_t kOpiAsciiPieceMax = 230;

uint16_t EmitImagePS(const ImagePSContext& context);

// Makes EmitImagePS the drawing engine's PostScript image output (with the
// spot-function texts of string resources 20937 and 20938 where the
// context has none); the program installs it at start-up.
void InstallImagePSOutput();

// What the last EmitImagePS wrote, for its callers' tests.
struct ImagePSReport {
    int kind = 0;                // 0 mask, 1 direct, 2 lookup
    uint32_t firstRow = 0, firstColumn = 0, rows = 0, columns = 0;  // the visible part
    uint32_t writtenWidth = 0, writtenHeight = 0;
    uint32_t step = 1;           // the downsampling step
    uint64_t byteCount = 0;
};
const ImagePSReport& LastImagePSReport();

// Ink values as PostScript reals: v / 65535 + 0.0005 with three decimals.
std::string ImagePSInk(uint16_t v);

}  // namespace iw

#pragma once
// The writer feeder: the host's IPexReader that a writing translator pulls
// a document's pixels from. Asked to deliver the pixel format into the
// translator's pixel receptor, it renders the document (or, in selection
// mode, the current document's selection) band by band at the export
// resolution, optionally oversampled and with an alpha channel, and pushes
// the rows into the receptor.
//
// The export preferences: "VOBOverSampling" (1 to 4; other values are
// clamped into that range, because the box filter has weights only for
// those, and lowered for a picture so wide that the oversampled bands would
// pass the renderer's largest side), "VOBResolution" (pixels per inch; 0 or
// less counts as 72),
// "VOBUseAlpha" (offer red, green, blue, alpha first), "VOBAlphaUnmultiplied"
// (colours taken back from white under partial alpha) and "VOBBgAlpha"
// (alpha scaled by the brightness of the background layers).
//
// The rendering itself is the shell's (the clipboard's DIB renderer): it is
// installed at start-up with SetWriterFeederRenderer. Without it every band
// fails and the feed answers PEX_E_OUTOFMEMORY.

#include <cstdint>
#include <span>
#include <vector>

#include "Core/Geometry/FixedRect.h"
#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/sdk/PexTranslate.h"

namespace iw {

class Object;

// One rendering pass of a sub-band: the rectangle of the exported document
// (header) drawn at the resolution (16.16 pixels per inch) into exactly
// width x height pixels, 24 bits, with the drawing mode (5 colour, 4
// coverage, 2 with background layers for the background pass). The answer
// is a whole BMP file (file header, information header, rows bottom first),
// empty when nothing could be drawn. Raises ExceptionRec 0 or
// PEX_E_CANCELLED when the user cancelled.
struct FeederPass {
    Object* header = nullptr;
    Fixed resolution = 0;
    FixedRect rect{};
    int16_t drawMode = 5;
    bool backgroundLayers = false;
    int32_t width = 0;
    int32_t height = 0;
};
using FeederRenderer = std::vector<uint8_t> (*)(const FeederPass& pass);
void SetWriterFeederRenderer(FeederRenderer renderer);

// The feeder class of the host class table.
std::span<const HostInterfaceRecord> WriterFeederInterfaces();
uint32_t WriterFeederInstanceSize();
PexResult WriterFeederInstanceInit(PexInstanceHeader* instance);
void WriterFeederInstanceDestroy(PexInstanceHeader* instance);

// A new feeder of the running session bound to the document header (a
// reference kept; null for a feeder that only serves a settings dialog):
// 0, or the runtime's code with *out null. With a page (a reference kept)
// the feed covers that page only.
PexResult NewWriterFeeder(Object* header, IPexReader** out, Object* page = nullptr);

// The area exported and its picture size at the resolution (pixels per
// inch): with a page (a document exported page by page) the bounds of the
// artwork on that page clipped to its bleed, or the page's rectangle when
// nothing lies on it; else the selection's visual boxes when the current document is in
// selection mode and has a selection, else the bounds of the header's
// visible foreground elements within (-36, -36, 16128, 16128) points. Each
// side counts at least one point; columns and rows are at least 1.
struct ExportArea {
    FixedRect area{};
    int32_t columns = 0;
    int32_t rows = 0;
};
ExportArea ComputeExportArea(Object* header, int32_t resolution, Object* page = nullptr);

// The box filter over an s x s box of 3-byte pixels (blue, green, red as a
// DIB stores them) whose corner is at box, rows stride bytes apart: the
// weighted sums of red, green and blue and the weight total (1, 4, 16, 36).
struct BoxSums {
    uint32_t red = 0, green = 0, blue = 0, total = 1;
};
BoxSums BoxFilterSum(const uint8_t* box, int32_t stride, int32_t s);
void DownsamplePixel(const BoxSums& sums, uint8_t* pixel);
void AlphaFromCoverage(const BoxSums& coverage, bool unmultiply, uint8_t* pixel);
void ScaleAlphaByBackground(const BoxSums& background, uint8_t* pixel);
// Moves the first three bytes of each of the row's four-byte pixels to
// consecutive three-byte places from the row's start.
void PackRGBRow(uint8_t* row, int32_t columns);

// The receptor's image header for the feed (PEX_IMAGE_HEADER_SIZE bytes).
std::vector<uint8_t> FeederImageHeader(int32_t rows, int32_t columns, int32_t resolution, int32_t format);

// One band rendered into a buffer of rows x rowBytes bytes (top row
// first): empty when it failed, with *cancelled set when the user
// cancelled. Bands of more than 10 rows are drawn in 2^s sub-bands.
std::vector<uint8_t> RenderBand(Object* header, int32_t s, int32_t resolution, int32_t rowBytes, int32_t rows,
                                int32_t columns, int32_t format, const FixedRect& band, bool* cancelled);

// The whole feed into the receptor (PexPixelReceptor): 0, the receptor's
// refusal, PEX_E_CANCELLED after a cancel or PEX_E_OUTOFMEMORY when a band
// could not be drawn.
PexResult FeedPixels(Object* header, PexPixelReceptor* receptor, Object* page = nullptr);

}  // namespace iw

#pragma once
// What the preview caches of placed raster images (TIFFCache.h, PNGCache.h)
// share: the element's grey map ("LightControl") and screen ("halftone")
// objects they keep, the grey transfer table made from the grey map, row
// access to the pixels for plug-ins, the clipping path of an image's path
// resource, and the drawing helpers of the placed-image drawing (print
// snapping, the abort check).

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Db/Cache.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Render/ImageDraw.h"

namespace iw {

class Data;
class Element;
class ImageImport;
class MName;

// --- The grey transfer table

// The 256-entry grey transfer table of a grey map (a Data of n big-endian
// 16-bit values on a 0 to 200 scale). A curve of at most 2 values, or
// whose first 16 values form at most 4 runs, is read as steps (entry i is
// value i >> 7 for 2 values, i >> 4 otherwise, scaled to 0..255); any other
// curve is interpolated over the 256 entries. False (out untouched) without
// a grey map or with fewer than 2 values.
bool TransferTableFromGreyMap(const Object* greyMap, uint8_t out[256]);
// Whether the curve is read as steps (see above).
bool IsSimpleGreyCurve(const uint16_t* values, uint32_t count);
// The 256 entries of a cache's transfer table (empty without one), for the
// PostScript of placed images.
std::vector<int32_t> CacheTransferList(Cache* cache);

// The grey map stored in an image's file (tag 32771), as a new Data of 4
// bytes (one-bit images) or 32 bytes; null when the image cannot be read
// or holds none.
OPtr<Data> ReadGreyMapData(MStream* stream);

// --- The element's crop

// The image element's crop, kept on the element's own pixel grid, brought onto
// the image drawn (info's size): the visible part into info.crop and its
// offset as a translation before the placement. False when nothing of the
// image is visible; an element without a crop changes nothing.
bool ApplyElementCrop(const ImageImport& element, RasterImageInfo& info, FixedMatrix& placement);

// --- Row access for plug-ins

struct ImageRowReader {
    Handle image = nullptr;       // opened through the raster library
    OPtr<MStream> stream;
    RasterImageInfo info;
    std::vector<uint8_t> row;      // the file's row
    std::vector<uint8_t> expanded; // palette images: 3 bytes a pixel
    std::vector<uint16_t> colourMap;  // palette images: 3 x 2^bits values
    bool palette = false;
    ~ImageRowReader();
};
// Opens the rows of the image in the stream (retained): with info null the
// summary is read first. Null when the image cannot be opened.
std::unique_ptr<ImageRowReader> OpenImageRows(MStream* stream, uint32_t fileType, const RasterImageInfo* info);
// Reads a row; pointers receives five row pointers (palette images: the
// expanded RGB row alone; images in separate planes: one a plane; others
// the row alone), the rest null. The library's code, or 0.
uint16_t ReadImageRow(ImageRowReader* reader, uint32_t row, const uint8_t* pointers[5]);
void CloseImageRows(std::unique_ptr<ImageRowReader>& reader);

// --- Clipping paths

// One knot of an image's clipping path, in points of the image with the
// origin at its bottom left.
struct ClipKnot {
    FixedPoint before, anchor, after;
};
using ClipSubpath = std::vector<ClipKnot>;
// The subpaths of a path resource (26-byte records: selectors 0 and 3 start
// a subpath, 1, 2, 4 and 5 are knots of 8.24 fractions of the image's
// height and width, others are skipped) over an image of the size in
// points. A trailing partial record is ignored.
std::vector<ClipSubpath> ClipPathKnots(const uint8_t* records, size_t size, Fixed widthPt, Fixed heightPt);
// The knots as a closed compound path element, each point through matrix;
// null without knots. Retained once for the caller, who releases it.
Element* ClipPathElement(const std::vector<ClipSubpath>& subpaths, const FixedMatrix& matrix);
// Clips the current port to the knots, each point through matrix and then
// the port's matrix.
void ClipPortToKnots(const std::vector<ClipSubpath>& subpaths, const FixedMatrix& matrix);

// --- Placed-image drawing helpers

// Device pixels per point of the image's own space: the scale of the
// placement times that of the current port's matrix (the square roots of
// their determinants); 0 for a degenerate one.
double PlacementDeviceScale(const FixedMatrix& placement);

// Print snapping of a destination (b) that equals the clip (a): for output
// kinds other than 0, 8, 9 and 11, when b's width (height) is one pixel more
// or less than its multiple of the source's width (height), b's right
// (bottom) edge moves onto the multiple and a takes b; a difference of more
// than one pixel, or a multiple of 0, changes nothing.
void SnapDestRectToScale(int32_t outputKind, ImgDrawRect* a, ImgDrawRect* b, const ImgDrawRect& source);
// The abort check of placed-image drawing: asks whether the user asked to
// stop, and remembers it (DrawAborted).
int16_t DrawAbortCheck();
bool DrawAborted();
void ClearDrawAborted();

// --- The common part of the caches

// Keeps the element's "LightControl" and "halftone" objects (retained) and
// the row reader of plug-in access.
class RasterCache : public Cache {
public:
    RasterCache() = default;
    ~RasterCache() override;

    // "LightControl" or "halftone": kept (retained, the previous released),
    // true; other keys false.
    bool SetAttribute(MName* key, Object* object);
    // A change of the element's "LightControl" or "halftone" is taken from
    // the element.
    bool OfferAttrChange(MName* name) override;
    // The transfer table of the kept grey map; false without one.
    bool GetTransferTable(uint8_t out[256]);
    const uint8_t* MakeTransferTable() override;
    Object* GetGreyMap() const { return greyMap_.get(); }
    Object* GetHalftone() const { return halftone_.get(); }

    // Row access on the full image.
    void OpenRows() override;
    void ReleaseRows() override;
    // Copies the row (palette images expanded to RGB; separate planes one
    // after another) into out, which holds the info's row bytes (x 3 for
    // palette images).
    void ReadRow(int32_t row, uint8_t* out) override;
    uint16_t ReadRowPointers(uint32_t row, const uint8_t* pointers[5]);
    bool RowsOpen() const { return rows_ != nullptr; }

protected:
    RasterCache(const RasterCache& other);
    void SwapMembers(Object& other) override;
    // Takes the element's two objects.
    void FetchElementObjects();
    // The source and type the rows read from.
    virtual OPtr<MStream> RowSource() = 0;
    virtual uint32_t RowFileType() = 0;
    // The image colour of a grey or one-bit image: the element's fill
    // colour; false without a fill.
    bool ImageColour(uint16_t out[3]);

    ImageImport* Element() const;

private:
    OPtr<Object> greyMap_;
    OPtr<Object> halftone_;
    std::unique_ptr<ImageRowReader> rows_;
    std::array<uint8_t, 256> table_{};
};

}  // namespace iw

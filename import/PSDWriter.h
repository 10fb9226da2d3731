#pragma once
// PSDWrt: the Photoshop document writer ("DataTypePhotoshop5"): one page of
// the current document, or its selection, as a version 1 file of 8 bits a
// channel in RGB, CMYK or Grayscale: the 26-byte header, the resolution
// resource, an optional layer section with one layer a document layer, and
// the merged image, channel rows compressed with PackBits. All numbers are
// big-endian.
//
// Write raises 38 for an image beyond kPSDMaxSide pixels a side or beyond
// kPSDMaxRasterBytes of rendered rows (nothing written), -108 when the
// merged image cannot be rendered; the stream then holds what was written.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Db/Writer.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class DocMan;
class Element;
class IWDocHeader;

// Version 1 files hold at most 30,000 pixels a side.
inline constexpr int64_t kPSDMaxSide = 30000;
inline constexpr int64_t kPSDMaxRasterBytes = int64_t{1} << 31;

enum PSDColorMode : int32_t { kPSDCmyk = 0, kPSDRgb = 1, kPSDGray = 2 };

class PSDWrt : public Writer {
    IW_OBJECT_CLASS(PSDWrt, classid::kPSDWrt)
    IW_CLONEABLE(PSDWrt)
public:
    PSDWrt() = default;

    // 3: the options button and the page range of the export dialog.
    int32_t GetFlags(MName*) override { return 3; }
    bool IsAvailable() override { return true; }
    // The export dialog's Options button: the options dialog that the
    // shell installs (SetPSDOptionsDialog); nothing without one.
    void ShowOptions(Object* argument) override;
    void Write(MName* dataType, MStream* stream, Object* header, Object* page, MFile* file) override;

    void SetColorMode(int32_t mode);
    int32_t GetColorMode() const { return colorMode_; }
    int16_t GetChannelCount() const { return channelCount_; }
    int16_t GetPsdMode() const { return psdMode_; }
    int16_t resolution = 72;
    int16_t supersample = 2;
    bool writeLayers = false;

    // Set by each Write.
    int32_t pixelWidth = 0, pixelHeight = 0, rowBytes = 0;
    FixedRect bounds{};

    // The channel data of rows x columns RGBA pixels as planes (colour
    // planes of the mode, then the coverage when asked), each row packed
    // with PackBits: the compressed rows of every plane and their sizes.
    // Without memory for the packing the planes come unpacked (packed
    // false, no counts), and the file holds them with compression 0.
    struct Planes {
        std::vector<std::vector<uint8_t>> data;      // one a plane, the rows' packed bytes
        std::vector<std::vector<uint16_t>> counts;   // one a plane, a size a row
        bool packed = true;
    };
    Planes SplitAndPack(const std::vector<uint8_t>& rgba, int32_t rows, int32_t columns, int32_t stride,
                        bool coverage) const;

protected:
    PSDWrt(const PSDWrt& other);

private:
    Planes SplitAndPackRows(const std::vector<uint8_t>& rgba, int32_t rows, int32_t columns, int32_t stride,
                            bool coverage) const;
    Planes SplitRaw(const std::vector<uint8_t>& rgba, int32_t rows, int32_t columns, int32_t stride,
                    bool coverage) const;

    int32_t colorMode_ = kPSDRgb;
    int16_t channelCount_ = 3;
    int16_t psdMode_ = 3;
};

// Makes the packing of every plane fail as when its memory cannot be had,
// so that tests see the uncompressed files.
void SetPSDPackingFailsForTesting(bool fails);

// The options dialog of the export, installed by the shell.
using PSDOptionsDialog = void (*)(PSDWrt* writer);
void SetPSDOptionsDialog(PSDOptionsDialog dialog);

// The grey of an RGB pixel: L = (14 R + 45 G + 5 B) >> 6 on 16-bit values,
// as white tinted toward black by L; equal components keep their value.
uint8_t PSDGrayFromRGB(uint8_t r, uint8_t g, uint8_t b);

}  // namespace iw

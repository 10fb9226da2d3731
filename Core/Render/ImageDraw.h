#pragma once
// The placed-image drawing engine: puts a raster image opened through the
// raster image library into a drawing context (screen, offscreen bitmap or
// a printer driven through its raster driver). It crops, scales, rotates,
// tints, separates into plates and clips, and hands the device rows to the
// band output in tiles whose working memory stays inside a budget.
//
// C-style: an opaque context in a movable block, options set one at a time
// by selector, 16-bit results (0 success; 0x4001 no memory, 0x4002 a block
// cannot be locked, 0x5101 bad argument or nothing to draw, 0xffff no
// tiling fits the budget; codes of the raster library pass through). The
// engine knows devices and image sources, never document elements.

#include <cstddef>
#include <cstdint>

#include "Core/ImageLib/TiffIO.h"
#include "Core/Math/FixedAffine.h"
#include "Core/Object/Memory.h"
#include "platform/gfx.h"

namespace iw {

inline constexpr uint16_t kImgDrawNoMemory = 0x4001;
inline constexpr uint16_t kImgDrawLockFailed = 0x4002;
inline constexpr uint16_t kImgDrawBadValue = 0x5101;
inline constexpr uint16_t kImgDrawNoTiling = 0xffff;

// Option selectors the engine acts on (others are stored or ignored).
namespace imgdraw {
inline constexpr int16_t kOutputKind = 1;        // 32-bit: 9 screen, 1 print drawing, 2 (as 6), 5, 6 PostScript
inline constexpr int16_t kImageColour = 2;       // 3 bytes R, G, B
inline constexpr int16_t kBackground = 3;        // 3 bytes R, G, B
inline constexpr int16_t kBandSwitch = 4;        // 32-bit, band output
inline constexpr int16_t kBandRows = 5;          // 16-bit, band output
inline constexpr int16_t kBandSix = 6;           // 16-bit, band output
inline constexpr int16_t kDeviceResolution = 7;  // 16-bit dpi
inline constexpr int16_t kBandNine = 9;          // 16-bit, band output
inline constexpr int16_t kBandTen = 10;          // 32-bit, band output
inline constexpr int16_t kPrinting = 20;         // 32-bit flag
inline constexpr int16_t kSeparating = 21;       // 32-bit flag
inline constexpr int16_t kHorizontalResolution = 24;  // 16-bit, 1 to 16383
inline constexpr int16_t kVerticalResolution = 25;    // 16-bit, 1 to 16383
inline constexpr int16_t kAllowDeviceStretch = 39;
inline constexpr int16_t kForceDeviceStretch = 40;
inline constexpr int16_t kAbortProc = 43;
inline constexpr int16_t kSkippedProc = 44;
inline constexpr int16_t kMatrix = 45;           // six 16.16 values
inline constexpr int16_t kResampling = 46;       // 16-bit
inline constexpr int16_t kSmoothing = 47;        // 16-bit
inline constexpr int16_t kTransparent = 48;      // 32-bit, band output
inline constexpr int16_t kTint = 52;             // unsigned 16-bit, 65535 full strength
inline constexpr int16_t kGreyPalette = 54;      // 32-bit flag
inline constexpr int16_t kKeepColour = 55;       // 32-bit flag
inline constexpr int16_t kInkMode = 57;          // 16-bit
inline constexpr int16_t kPlateName = 58;        // a zero-ended string
inline constexpr int16_t kInkName = 59;          // a zero-ended string
inline constexpr int16_t kInk = 60;              // four unsigned 16-bit C, M, Y, K
inline constexpr int16_t kOverprint = 61;        // 32-bit flag
inline constexpr int16_t kPreferredSource = 63;  // TiffIOContext*
inline constexpr int16_t kAlternativeSource = 64;
inline constexpr int16_t kFileType = 65;         // 32-bit file type
inline constexpr int16_t kReaderUserValue = 66;
inline constexpr int16_t kReaderCallback = 67;
inline constexpr int16_t kOpenSources = 68;
inline constexpr int16_t kCloseSources = 69;
inline constexpr int16_t kImageIndex = 70;       // 16-bit, default -1
inline constexpr int16_t kPreferPreferred = 73;  // 32-bit flag: never draw the alternative image
inline constexpr int16_t kSecondTransform = 74;  // 48 bytes
inline constexpr int16_t kPalette = 75;          // a block of at least 1024 bytes
inline constexpr int16_t kClipRegion = 76;       // a plat::Region
// An ImgDrawGreyLevels*: the grey map of a grey image, drawn as the grey
// ramp through it in place of any private colour map the file or its
// reduced copy holds (files without private tags cannot keep the map);
// colour and palette images ignore it. Numbered apart from the engine's
// own options, which end at 76.
inline constexpr int16_t kGreyLevels = 100;
// An ImgDrawPSOutput*: where a drawing to a PostScript output kind writes
// (Core/Render/ImageDrawPS.h). Without it those kinds answer 0x5101.
inline constexpr int16_t kPostScriptOutput = 101;
// The options the PostScript image output reads (kept, no effect on the
// raster steps).
inline constexpr int16_t kRawData = 27;          // 32-bit: binary data, not hexadecimal
inline constexpr int16_t kOpiFileName = 28;      // a zero-ended string
inline constexpr int16_t kImagePosition = 30;    // eight 32-bit reals: the four corners
inline constexpr int16_t kColourSwitch = 31;     // 32-bit: colour images stay in colour
inline constexpr int16_t kOmitData = 32;         // 32-bit: OPI comments without the data
inline constexpr int16_t kExtraProlog = 38;      // a zero-ended string
inline constexpr int16_t kDownsample = 41;       // 32-bit
inline constexpr int16_t kDownsampleFactor = 42; // a 32-bit real, default 2.0
inline constexpr int16_t kDeviceValue = 62;      // 16-bit
}  // namespace imgdraw

// 2 to 16 levels from black to white, each 0 (black) to 200 (white).
struct ImgDrawGreyLevels {
    uint16_t count = 0;
    uint16_t levels[16] = {};
};

// Ink modes.
inline constexpr int16_t kInkProcessBlack = 0;
inline constexpr int16_t kInkSpot = 1;
inline constexpr int16_t kInkProcess = 2;
inline constexpr int16_t kInkNone = 3;
inline constexpr int16_t kInkTintOnly = 4;

struct ImgDrawRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const ImgDrawRect&, const ImgDrawRect&) = default;
};

// The port record of a drawing: "VPORT" with its zero, version 1, the
// drawing context.
struct ImgDrawPort {
    char name[6] = {'V', 'P', 'O', 'R', 'T', 0};
    uint16_t version = 1;
    plat::DC* dc = nullptr;
};

// The abort check (1 stops the drawing) and the receiver of the device
// rectangles an aborted screen drawing left out.
using ImgDrawAbortProc = int16_t (*)();
using ImgDrawSkippedProc = void (*)(const ImgDrawRect& deviceRect);

// What the memory budget depends on besides the drawing target: the
// preferences "CustomImageRAMCache", "SmartImageRAMCache" and
// "ImageCacheSize" (kilobytes). The program installs the reader at start-up
// (the preferences sit above this folder); without it the budget is that of
// "CustomImageRAMCache" not set.
struct ImageMemorySettings {
    bool custom = false;
    bool smart = false;
    uint32_t cacheKilobytes = 32;
};
using ImageMemorySettingsHook = ImageMemorySettings (*)();
void SetImageMemorySettingsHook(ImageMemorySettingsHook hook);

// The budget of a drawing's working memory: 16 MB while a plain software
// raster surface is current; else 32768 bytes without "CustomImageRAMCache";
// with "SmartImageRAMCache" the largest power of two not above half the
// available memory; else "ImageCacheSize" kilobytes; at most 16 MB and at
// least 32768 bytes.
uint32_t ImgDrawMemoryBudget();
// The available physical memory in bytes (MemAvailable, else sysconf).
uint64_t ImgDrawAvailableMemory();

uint16_t ImgDrawNew(Handle library, Handle* context);
uint16_t ImgDrawSetOption(Handle context, int16_t selector, const void* value);
uint16_t ImgDrawToPort(Handle context, const ImgDrawRect& imageBounds, const ImgDrawRect& crop,
                       const ImgDrawRect& destination, const ImgDrawRect& clip, const ImgDrawPort& port);
uint16_t ImgDrawDispose(Handle context);

// What a context records of its last drawing, for the drawing's caller and
// the tests.
struct ImgDrawReport {
    uint32_t budget = 0;
    uint32_t peakWorkingBytes = 0;  // the most the working buffers held at once
    uint16_t columns = 0, rows = 0; // the tiling
    uint16_t margin = 0;
    bool bandMode = false;
    bool deviceStretch = false;
    bool aborted = false;
    bool drewAlternative = false;   // the alternative image was drawn
    bool drewSubImage = false;      // the preferred image's reduced-resolution sub-image was drawn
    bool knockedOut = false;
    bool skippedPlate = false;
    uint16_t plateValue = 0;
    uint16_t ink[4] = {};
    int16_t inkMode = 0;
    uint32_t deviceRowsPut = 0;
    uint16_t depthClass = 0;    // 1 one bit, 2 grey, 3 colour
    uint16_t deviceFormat = 0;  // 0 true colour, 1 monochrome, 2 palette (option 75)
    uint32_t bandsDrawn = 0;    // bands put through the banded image drawing
};
uint16_t ImgDrawGetReport(Handle context, ImgDrawReport* out);
// Off: every band goes to the device row by row, as turned images do (the
// tests compare both ways' pixels).
void UseImageBandsForTesting(bool use);

// The row bookkeeping of a drawing's context: the tile buffer's rows (a
// table of row pointers rowBytes apart), the rectangle of image pixels
// they hold, and the position inside the current strip of device rows
// (the band the band output is filling).
struct ImgDrawRowState {
    uint8_t* base = nullptr;
    uint8_t** rows = nullptr;
    uint32_t rowCount = 0;
    uint32_t rowBytes = 0;
    ImgDrawRect rowRect;
    uint32_t stripRows = 1;
    uint32_t stripRow = 0;
};
// Points the count entries of rows at base, base + rowBytes, ...
void SetRowOffsets(ImgDrawRowState* state, uint8_t* base, uint8_t** rows, uint32_t count, uint32_t rowBytes);
// The image pixels the rows hold next; false (nothing changed) when they
// need more rows than the table or more bytes a row than bytesPerPixel x
// width allows.
bool SetRowSize(ImgDrawRowState* state, const ImgDrawRect& rect, uint32_t bytesPerPixel);
// Starts a strip of rows device rows (at least 1).
void StartStrip(ImgDrawRowState* state, uint32_t rows);
// Moves on one row inside the strip; true when that row filled it (the
// position is then back at its start).
bool NextStripRow(ImgDrawRowState* state);

// The plate value of an image (the amount of its ink on the named plate)
// and the ink it is drawn with, from its colour kind: cmyk for four-colour
// images, rgbOrColourMap for RGB images and one-channel images whose map is
// not grey.
struct ImgDrawInk {
    uint16_t ink[4] = {0, 0, 0, 65535};
    int16_t mode = 2;
    uint16_t tint = 65535;
    bool overprint = false;
    bool inkModeGiven = false, inkNameGiven = false, inkGiven = false, colourGiven = false;
    const char* inkName = "Black";
};
uint16_t ImgDrawPlateValue(bool cmyk, bool rgbOrColourMap, const char* plate, const ImgDrawInk& ink);
// The ink set-up of every drawing (in place).
void ImgDrawSetUpInk(bool cmyk, bool rgb, const char* plate, ImgDrawInk* ink, char* nameOut, size_t nameSize);

}  // namespace iw

#pragma once
// The helpers the DXF reader shares: line reading on the input stream,
// resolution of an entity's layer, colour and line type against its layer
// and the block insertion that contains it, the choice of document layer,
// and the translation of DXF colour numbers and line types into the
// document's colours, fills and strokes through the building interface.
//
// The reader's state is process-wide (one DXF import at a time): the
// stream size noted at the start, the binary flag, the insertion stack, the
// default-layer name and the stroke and fill switches of "DXFPrefs".

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"

namespace iw {

class DBIF;
class MStream;

// DXF colour numbers with a meaning of their own.
inline constexpr int16_t kDxfColorByBlock = 0;
inline constexpr int16_t kDxfColorByLayer = 256;
// Line-type modes of DXFResolveAttributes.
inline constexpr int16_t kDxfLineTypeByBlock = 0;
inline constexpr int16_t kDxfLineTypeByLayer = 256;
inline constexpr int16_t kDxfLineTypeNamed = 1;

// The scratch buffer of DXFReadLine, the largest fixed-size field, and the
// smallest destination of a text line or string.
inline constexpr int32_t kDxfScratchBytes = 260;
inline constexpr int32_t kDxfLineBytes = 257;
// The deepest nesting of block insertions.
inline constexpr int32_t kDxfMaxInsertDepth = 64;

// Errors: a line without terminator (or a refused count), and a read at the
// end of the stream.
inline constexpr int32_t kDxfErrBadLine = 18;
inline constexpr int32_t kDxfErrAtEnd = -203;

// A line type of the LTYPE table.
struct DxfLineTypeRec {
    std::string name;
    uint16_t flags = 0;
    int16_t alignment = 0;
    // Number of dash elements used (group 73); 0 is solid.
    int16_t count = 0;
    double patternLength = 0;
    // 16.16 lengths in points, in file order; gaps negative, dots 0.
    std::vector<Fixed> dashes;
};

// A layer of the LAYER table.
struct DxfLayerRec {
    std::string name;
    // Bit 0: frozen (hidden).
    uint16_t flags = 0;
    // Negative for a layer that is off.
    int16_t color = 0;
    const DxfLineTypeRec* lineType = nullptr;
};

// The attributes every entity carries.
struct DxfEntity {
    const DxfLayerRec* layer = nullptr;
    double thickness = 0;
    int16_t color = kDxfColorByLayer;
    const DxfLineTypeRec* lineType = nullptr;
};

// A red, green and blue triple, 0 to 65535.
struct DxfRGB {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    friend bool operator==(const DxfRGB&, const DxfRGB&) = default;
};

// The reader's state shared with the helpers.
struct DxfReaderState {
    int32_t streamSize = 0;
    // 1 once the binary sentinel has been read.
    int16_t binary = 0;
    // Entries 1 to 64 are the insertions being expanded, the innermost at
    // depth; depth 0: none.
    DxfEntity insertions[kDxfMaxInsertDepth + 1];
    int16_t depth = 0;
    // The document's foreground layer name; DXF layer "0" maps to it.
    std::string defaultLayerName;
    // "DXFPrefs": colours 7 to 9 black (on) or white (off).
    bool strokeSwitch = true;
    bool fillSwitch = true;
};
DxfReaderState& TheDxfReaderState();

// Notes the stream's size as the end for DXFReadLine; always 0.
int16_t DXFNoteStreamSize(MStream* stream);
// Seeks to the position; true when at the end.
bool DXFSeek(MStream* stream, int32_t position);
bool DXFRewind(MStream* stream);
// Reads one text line (count null), a NUL-terminated binary string (count
// not positive) or a fixed-size field of *count bytes (at most 260; more
// raises 18). The destination holds at least 257 bytes, and the count for a
// fixed-size field. advance 1 consumes, 0 peeks. Answers the number of
// bytes stored (without the terminating NUL of a line). A read at the end
// raises -203; a line or string without terminator raises 18.
int16_t DXFReadLine(MStream* stream, char* destination, int16_t advance, const int32_t* count);

// Resolves BYLAYER and BYBLOCK colour and line type, and layer "0" inside
// an insertion, in place.
void DXFResolveAttributes(DxfEntity* attributes, int16_t lineTypeMode);
// Makes the document layer of the DXF layer current (nothing without one).
void DXFSelectLayer(DBIF* builder, const DxfLayerRec* layer);
// The element on top loses its stroke and fill.
void DXFClearFillAndStroke(DBIF* builder);
// Pushes the document colour of a DXF colour number; use 0 strokes and
// text, other values fills; apply gives it to the procedure below.
void DXFPushColor(DBIF* builder, int16_t color, int16_t apply, int16_t use);
// Each fraction times 65535, truncated.
void DXFFractionsToRGB(double red, double green, double blue, DxfRGB* out);
// The colour wheel of the colour numbers 10 to 249.
void DXFWheelColor(int16_t color, DxfRGB* out);
// The DXF colour number as RGB, with the switch of the use for 7 to 9.
DxfRGB DXFColorToRGB(int16_t color, bool switchOn);
// Gives the element on top a stroke of the width (16.16 points) with the
// entity's line type and colour.
void DXFApplyStroke(DBIF* builder, DxfEntity attributes, Fixed width);
// Gives the element on top a fill of the entity's colour.
void DXFApplyFill(DBIF* builder, DxfEntity attributes);

}  // namespace iw

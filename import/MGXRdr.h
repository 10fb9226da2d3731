#pragma once
// MGXRdr: the reader of Micrografx drawings. The stream is a run of records
// (a length byte, 255 meaning a 16-bit length follows, then a type byte and
// the body); the first must be of type 255. The record handlers share the
// two state records below for one read; the drawing operations turn their
// fills, pens, colours, arcs and text runs into document content through
// the document-building interface.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Db/BuildingUtilities.h"
#include "Core/Db/Reader.h"
#include "Core/Math/FixedMath.h"
#include "Core/Props/ElementTypes.h"
#include "import/AllRdr.h"

namespace iw {

class Block;
class DBIF;
class Layer;
class MStream;

namespace classid {
inline constexpr int32_t kMGXRdr = 474;
}  // namespace classid

class MGXRdr : public EdgeRdr {
    IW_OBJECT_CLASS(MGXRdr, classid::kMGXRdr)
public:
    MGXRdr() = default;
    // The data type is not used. Raises -1 for a stream that does not
    // begin with a record of type 255, and the handlers' codes.
    OPtr<Object> ReadStream(MName* dataType, MStream* stream) override;
    // The record handlers are not part of the program yet: the file
    // dialogs do not offer the type, whose drawings would open empty.
    bool IsFormatBuilt() override { return false; }
};

MGXRdr* NewMGXRdr();

// One gradient of the drawing's gradient table.
struct MgxGradient {
    bool radial = false;
    int16_t angleTenths = 0;  // tenths of a degree
};

// State A: the drawing's current values.
struct MgxStateA {
    RGBRec16 color{255, 255, 255};  // the current colour
    int16_t layerVisible = 1;
    Fixed unitDivisor = kFixedOne;
    Fixed extentX = kFixedOne, extentY = kFixedOne;
    Fixed scale = kFixedOne;
    int16_t dispatchIndex = -1;
    Fixed textSize = 18 * kFixedOne;
    Layer* defaultLayer = nullptr;  // chosen by the layer records (not retained)
    std::vector<MgxGradient> gradients;
    std::vector<std::string> fonts;  // the font table's names
    int16_t fontIndex = 0;
    // The text run being gathered, its style flags (bit 0 bold, bit 1
    // italic), its colour when set, and where it starts in the block.
    std::string run;
    uint8_t styleFlags = 0;
    bool textColorSet = false;
    RGBRec16 textColor{};
    int32_t runStart = 0;
    Fixed leading = 0;
    // The rotation of the current object about its centre (16.16 degrees).
    Fixed rotation = 0;
    FixedPoint rotationCentre{0, 0};
    // The current path object the arcs go into, when there is one.
    std::vector<PathPoint>* path = nullptr;
};

// State B: three indices of the handlers.
struct MgxStateB {
    int16_t indices[3] = {-1, -1, -1};
};

// A Micrografx pen: style (low four bits: 0 solid, 1 to 4 dashed, 5 none),
// colour, line ends (low four bits the cap, high four the join), width.
struct MgxPen {
    uint8_t style = 0;
    RGBRec16 color{};
    uint8_t ends = 0;
    Fixed width = 0;
};

// The state of the read in progress (null outside a read).
MgxStateA* MgxState();
MgxStateB* MgxStateBRecord();

int32_t MgxReadFile(DBIF* dbif, Block* block, MStream* stream);
void MgxInitState();
void MgxReadRecords(DBIF* dbif, MStream* stream, Block* block);
// The length byte (255: a 16-bit little-endian length follows) and the
// type byte; false when the stream gives no more bytes.
bool MgxReadRecordHeader(MStream* stream, uint8_t* type, int32_t* length);
// One record; 2 at the end of the drawing.
uint8_t MgxDispatchRecord(DBIF* dbif, MStream* stream, uint8_t type, int32_t length, Block* block);

void MgxPenToStroke(DBIF* dbif, const MgxPen& pen);
void MgxApplyRGB(DBIF* dbif, const RGBRec16& rgb, bool apply, int16_t number);

// The drawing operations.
void MgxSetFill(DBIF* dbif, uint8_t code, uint32_t packedColor);
void MgxAppendSmoothPoint(DBIF* dbif, Fixed x0, Fixed y0, Fixed x1, Fixed y1, bool smoothIn, bool smoothOut);
int32_t MgxVectorAngle(Fixed x, Fixed y, Fixed cx, Fixed cy);
FixedPoint MgxEllipsePoint(double degrees, Fixed cx, Fixed cy, Fixed rx, Fixed ry);
int16_t MgxArcToPath(DBIF* dbif, Fixed x0, Fixed y0, Fixed x1, Fixed y1, Fixed left, Fixed top, Fixed right,
                     Fixed bottom, int16_t kind);
void MgxFlushTextRun(DBIF* dbif);
void MgxApplyTextColor(DBIF* dbif);
// The point turned by the angle about the centre.
FixedPoint MgxRotatePoint(Fixed degrees, Fixed cx, Fixed cy, Fixed x, Fixed y);
// The fill given to the current text run.
void MgxTextFill(DBIF* dbif, Object* fill);

}  // namespace iw

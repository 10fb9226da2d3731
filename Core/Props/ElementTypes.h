#pragma once
// Records and small interfaces handed through the element protocol: the
// transform record, the 28-byte path point, the outline walker, the hit and
// copy requests, the point sinks of handle reporting, and the element tags
// and flags.

#include <cstdint>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Tag.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class DrawEnv;
class DocumentContext;
class Element;
class MList;

// --- Tags of elements
namespace tag {
inline constexpr TagId kName = 801;          // a layer's or style's name
inline constexpr TagId kRunaround = 1633;    // attribute "Runaround"
inline constexpr TagId kRandomSeed = 1643;   // attribute "RandomSeed", kept as a decimal text
inline constexpr TagId kChangePending = 17994;
inline constexpr TagId kFigureCapability = 18018;  // 0 Element, 1 Figure (read only)
inline constexpr TagId kAlwaysOne = 18034;   // read only
inline constexpr TagId kAlwaysZero = 18035;  // read only
inline constexpr TagId kOriginalLens = 18041;
inline constexpr TagId kTextOnPathSwitch = 4866;
inline constexpr TagId kTextMatrix = 4921;
inline constexpr TagId kTextPath = 5073;
inline constexpr TagId kTextPathFill = 21226;
}  // namespace tag

// --- The element flags word (tag 1603); other bits are kept as read.
inline constexpr uint16_t kElemLocked = 0x1;
inline constexpr uint16_t kElemChangePending = 0x2;
inline constexpr uint16_t kElemGuide = 0x8;
inline constexpr uint16_t kElemKeyline = 0x10;

inline constexpr uint16_t kNoIndexInParent = 0xFFFF;
inline constexpr int16_t kAppendIndex = 0x7FFF;

// The empty box of unions: (32000, 32000, -32000, -32000).
inline constexpr FixedRect kEmptyUnionBox{32000 * kFixedOne, 32000 * kFixedOne, -32000 * kFixedOne,
                                          -32000 * kFixedOne};
// The document area of an element without a document: -36.0 to 16128.0.
inline constexpr FixedRect kDefaultDocBounds{-36 * kFixedOne, -36 * kFixedOne, 16128 * kFixedOne,
                                             16128 * kFixedOne};

// --- Transform record: the matrix and the options word.
inline constexpr uint16_t kXformFills = 0x1;
inline constexpr uint16_t kXformStrokes = 0x2;
inline constexpr uint16_t kXformContents = 0x4;
inline constexpr uint16_t kXformMapped = 0x8;        // rectangle mappings; clip-contents drags
inline constexpr uint16_t kXformInPlace = 0x10;      // contents transformed in place
inline constexpr uint16_t kXformClippedCopy = 0x20;  // copies made by CopyIfInRect
inline constexpr uint16_t kXformLensCenters = 0x40;

struct TransformRecord {
    FixedMatrix matrix = kIdentityMatrix;
    uint16_t options = 0;
};

// The most handles an element reports (GetHandles).
inline constexpr int16_t kMaxHandles = 16;

// Part codes of hits and drags.
inline constexpr int32_t kPartNone = 0;
inline constexpr int32_t kPartHandleBase = 0x100001;  // + handle number
inline constexpr int32_t kPartWhole = -1;
inline constexpr int32_t kPartWholeCopy = -2;
inline constexpr int32_t kPartSpecial3 = -3;
inline constexpr int32_t kPartContents = -7;          // contents or lens-centre handle
inline constexpr int32_t kPartOutlineBits = 0x0F000000;

// --- The 28-byte point record of paths.
struct PathPoint {
    int16_t kind = 0;          // bits 0-3 point kind (0 corner, 1 connector, 2 curve); above: pen width
    uint8_t marks = 0;         // run-time state, never stored; 0x04 selected
    uint8_t handleModes = 0;   // bits 0-2 out-handle mode, bits 3-5 in-handle mode
    FixedPoint anchor{};
    FixedPoint in{};
    FixedPoint out{};
};
static_assert(sizeof(PathPoint) == 28);
inline constexpr uint8_t kPointSelected = 0x04;

// --- The outline walk (PathForAll): points already mapped by the walk's
// matrix.
class OutlineSink {
public:
    virtual void MoveTo(Fixed x, Fixed y) = 0;
    virtual void LineTo(Fixed x, Fixed y) = 0;
    virtual void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) = 0;
    virtual void ClosePath() = 0;

protected:
    ~OutlineSink() = default;
};

// --- Handle and point reporting (ReportPoints, ReportPartDrag).
class PointSink {
public:
    // A characteristic point of the kind at (x, y).
    virtual void ReportPoint(int16_t kind, Fixed x, Fixed y) = 0;
    // A dragged part: its new position (x1, y1) and where it started.
    virtual void ReportDrag(Fixed x1, Fixed y1, Fixed x0, Fixed y0) { (void)x1, (void)y1, (void)x0, (void)y0; }
    // The drawing environment the points are marked in when the sink draws
    // selection marks (an element then draws its own marks into it); null
    // for a sink that only collects points.
    virtual DrawEnv* MarksEnv() { return nullptr; }

protected:
    ~PointSink() = default;
};

// --- The hit request of FindHit and HitsPoint.
struct HitRequest {
    Fixed x = 0, y = 0;       // the point
    Fixed tolerance = 0;
    FixedRect rect{};         // the search rectangle around the point
    int16_t mode = 2;         // 0 outline view; 3 also the inside of unfilled closed outlines
    DocumentContext* context = nullptr;
};
// A request for (x, y) with its search rectangle x ± tolerance, y ± tolerance.
HitRequest MakeHitRequest(Fixed x, Fixed y, Fixed tolerance, int16_t mode = 2);

// --- The request of CopyIfInRect.
struct CopyRequest {
    FixedRect rect{};
    TransformRecord transform;
    Element* excluded = nullptr;
    MList* allowed = nullptr;  // optional: only elements under these are copied
};

// Callbacks of ForEachPoint and ForEachContents.
using PointCallback = int32_t (*)(Fixed x, Fixed y, void* user);
using ContentsCallback = void (*)(Object* contents, void* user);

}  // namespace iw

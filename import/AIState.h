#pragma once
// The working state of one Illustrator import and the operations its
// modules share. One import runs at a time, on the main thread; every
// module (tokenizer, header, body, colours, text, placed art) works on the
// one AIImportState that IllustratorImport makes for the read.
//
// Error codes raised inside an import (as ExceptionRec):
//   14 the data is not a file this reader can read (the reader declines),
//   10 groups nested deeper than the import holds,
//    5 the group structure is broken,
//    0 the user asked to stop (the read ends as a success).

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"

namespace iw {

class Block;
class Color6;
class DBIF;
class MStream;
class Object;

namespace ai {

// --- Error codes
inline constexpr int32_t kErrNotIllustrator = 14;
inline constexpr int32_t kErrTooDeep = 10;
inline constexpr int32_t kErrGroupStructure = 5;

// --- Limits
inline constexpr int32_t kMaxOperands = 20;       // a 21st push is error 14
inline constexpr int32_t kBodyOperands = 19;      // the body drops numbers beyond these
inline constexpr size_t kMaxTokenChars = 255;     // a token of 256 or more is error 14
inline constexpr int32_t kMaxOpenGroups = 46;     // more is error 5
inline constexpr int32_t kDeepGroupStart = 37;    // a group begun this deep is error 10
inline constexpr int32_t kDeepContent = 26;       // content this deep at the end is error 10
inline constexpr int32_t kClipSaveEntries = 30;   // the clip save stack (three per clip group)
inline constexpr int32_t kMaxGradientStops = 32;
inline constexpr int32_t kMaxDashes = 8;
inline constexpr int32_t kMaxTabStops = 255;
inline constexpr int32_t kMaxLeadingRecords = 20;
// Caps on converted gradients: bands of one interval, shapes of one gradient.
inline constexpr int32_t kMaxBandsPerInterval = 1024;
inline constexpr int32_t kMaxShapesPerGradient = 32000;
inline constexpr size_t kMaxRasterName = 260;
// Points read from the file are kept within +-16,384 points (far beyond any
// page or pasteboard), so that the difference of two points always fits.
inline constexpr Fixed kMaxCoord = (1 << 30) - 1;

// A 64-bit result kept within the 16.16 range.
constexpr Fixed ClampFixed(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<Fixed>(v);
}
constexpr Fixed ClampCoord(int64_t v) { return v > kMaxCoord ? kMaxCoord : v < -kMaxCoord ? -kMaxCoord : static_cast<Fixed>(v); }

// --- Token types
enum Token : int32_t {
    kTokOther = 0,
    kTokOpenArray = 1,
    kTokCloseArray = 2,
    kTokStrayParen = 6,
    kTokHex = 7,
    kTokStrayGreater = 8,
    kTokComment = 22,
    kTokNumber = 31,
    kTokName = 32,
    kTokString = 34,
    kTokEnd = 99,
};

// Character classes of the tokenizer.
inline constexpr int32_t kClassLineEnd = 11;
inline constexpr int32_t kClassEnd = 99;
int32_t CharClass(uint8_t c);

struct GradientStop {
    uint16_t ink[4] = {0, 0, 0, 0};
    Fixed ramp = 0;     // 0..1.0
    Fixed midpoint = 0; // 1.0 the middle
};
struct GradientRecord {
    int16_t type = 0;   // 0 linear, 1 radial
    int16_t count = 0;
    bool simple = false;
    std::vector<GradientStop> stops;
};

struct TabStop {
    Fixed position = 0;
    int16_t kind = 0;
};

// One retained object pointer owned by the state.
class Held {
public:
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { Reset(nullptr); }
    // Retains o.
    void Set(Object* o);
    void Reset(Object* o) { Set(o); }
    Object* get() const { return p_; }

private:
    Object* p_ = nullptr;
};

struct AIImportState {
    // Input
    MStream* stream = nullptr;
    uint8_t buffer[512] = {};
    int32_t bufPos = 0, bufCount = 0;
    int64_t remaining = 0;
    int32_t pushBack = -1;
    // Tokenizer
    int32_t charClass = kClassLineEnd;
    int32_t lastClass = kClassLineEnd;
    int32_t lastChar = '\n';
    bool lineStart = true;
    int32_t tokenType = kTokEnd;
    std::string token;
    std::string text;  // the string text
    int32_t encoding = 0;
    std::map<std::string, uint8_t> glyphCodes;
    std::map<std::string, int32_t> fontEncodings;
    std::vector<std::vector<uint8_t>> encodings;  // index n - 1 holds re-encoding n
    // Operand stack
    Fixed operands[kMaxOperands] = {};
    int32_t operandCount = 0;
    int32_t arrayCount = 0;
    bool inArray = false;
    // Creator kind
    int16_t creatorKind = 2;
    // Geometry
    Fixed pageWidth = 0, pageHeight = 0;
    Fixed dx = 0, dy = 0;
    FixedRect crop{};
    bool hasCrop = false;
    // Graphic state
    Fixed lineWidth = kFixedOne;
    Fixed miterLimit = 253212;
    int32_t lineCap = 0, lineJoin = 0;
    int32_t dashCount = 0;
    Fixed dashes[kMaxDashes] = {};
    Fixed dashPhase = 0;
    int32_t flatness = 0;
    bool fillOverprint = false, strokeOverprint = false;
    bool locked = false;
    bool paintFill = false, paintStroke = false, paintGuide = false;
    bool evenOdd = false;
    Held fillColor;    // Color6, or a tiled fill after "p"
    Held strokeColor;  // Color6
    Held black;
    // Path under construction
    struct Pending {
        FixedPoint anchor{}, in{};
        int16_t kind = 0;
        bool active = false;
    } pending;
    FixedPoint firstPoint{}, currentPoint{};
    int32_t pointCount = 0;
    FixedPoint anchors[4] = {}, ins[4] = {}, outs[4] = {};
    int32_t segmentKinds = 0;  // bit 1 lines, bit 2 smooth curves, 4 after a corner curve
    uint16_t pathFlags = 0;
    bool painted = false;
    bool emptyPathDropped = false;
    // Group stack
    int32_t depth = 0;
    int32_t counts[kMaxOpenGroups + 1] = {};
    Object* shapeAt[kMaxOpenGroups + 1] = {};  // borrowed: a recognised first element of the level
    int32_t deepestContent = 0;
    int32_t compoundDepth = 0;
    int32_t clipFlags = 0;  // 1 in a clip group, 2 clip pending, 4 compound in clip, 8 contents open
    int32_t clipContents = 0;
    int32_t clipLevel = 0;
    int32_t clipSave[kClipSaveEntries] = {};
    int32_t clipSaveCount = 0;
    // Layers
    bool layerVisible = true, layerPrinting = true, layerLocked = false;
    bool layerSeen = false;
    std::string defaultLayer, backgroundLayer;
    // Colours, patterns, gradients
    std::map<std::string, Held> colors;    // colour key to colour
    std::map<std::string, Held> patterns;  // name to tiled fill
    std::map<std::string, GradientRecord> gradients;
    std::string patternName;
    int16_t fillKind = 0;  // 0 solid, 3 gradient
    std::string gradientName;
    FixedMatrix matrix = kIdentityMatrix;
    FixedMatrix gradientMatrix = kIdentityMatrix;
    Fixed gradientLength = 0, gradientAngle = 0;
    FixedPoint gradientOrigin{};
    Fixed resolution = 300 * kFixedOne;
    // Text
    std::string fontName = "Helvetica";
    Fixed fontSize = 12 * kFixedOne;
    Fixed ascent = 9 * kFixedOne, descent = -3 * kFixedOne;
    Fixed leading = 943718;  // 14.4
    Fixed paraLeading = 0;
    Fixed kern = 0;
    bool autoKern = false;
    Fixed tracking = 0, charSpacing = 0;
    Fixed hScale = kFixedOne, vScale = kFixedOne;
    // The character frame's metrics of "Xu" (paragraph tags 6052 and 6044)
    // and its flag (5923), applied at the next run in the CJK editions.
    Fixed cjkAmount2 = kFixedOne, cjkAmount1 = kFixedOne;
    bool cjkFlag = false, cjkMetricsRead = false;
    // The double-byte character set of the current font (0: single-byte),
    // found once per font name.
    std::string charsetFont;
    int32_t fontCharset = 0;
    // Right-to-left editions: whether the current font runs right to left,
    // found once per font name.
    std::string directionFont;
    bool fontRightToLeft = false;
    // Vertical text ("Tv"), and the run marks of "TV" (vertical run) and
    // "TY" (upright run) in the CJK editions.
    int16_t verticalText = 0;
    bool cjkVerticalRun = false, cjkUprightRun = false;
    // A "TV" or "TY" was read: the runs' group mode (5971) is set from the
    // next run on.
    bool cjkDirectionRead = false;
    // The column's width before a quarter turn of vertical text in the
    // single-byte editions (negative: not turned).
    Fixed turnedWidth = -1;
    Fixed rise = 0;
    Fixed indents[3] = {};
    // Until "TW" and "TC" say otherwise: the spacing of "80 100 200 TW" and
    // "0 0 0 TC" (normal letters; the first run applies every attribute, and
    // zeros there set the letters on top of each other).
    Fixed wordSpacing[3] = {52429, kFixedOne, 2 * kFixedOne};
    Fixed letterSpacing[3] = {kFixedOne, kFixedOne, kFixedOne};
    int32_t alignment = 0;
    Fixed alignCompanion = kFixedOne;
    bool hanging = false;
    int32_t renderMode = 0;
    FixedPoint textOffset{};
    bool hasTextOffset = false;
    Fixed pathStart = 0;
    bool hasPathStart = false;
    std::vector<TabStop> tabs;
    bool hasTabs = false;
    int16_t textKind = 0;
    bool textOpen = false, columnStarted = false;
    int32_t textChars = 0, frameCount = 0;
    uint32_t textFlags = 0;
    Held frame;  // the path of area or path text
    int32_t framePoints = 0;
    bool frameRect = false, frameOval = false, ovalDirection = false, frameClosed = false;
    FixedPoint frameCorners[4] = {};
    bool framePainted = false;
    Held column;
    bool runHadReturn = false;
    Fixed lastLeading = -1;
    // The leadings applied in the text object: (first character, leading
    // in points), at most kMaxLeadingRecords.
    static constexpr size_t kMaxLeadingRecords = 20;
    std::vector<std::pair<int32_t, Fixed>> leadingRecords;
    bool runaround = false;
    Fixed runaroundDistances[2] = {};
    Held runaroundText;
    std::vector<Held*> textObjects;  // owned
    std::string oldBlock;
    bool oldBlockPending = false;
    // Placed art
    bool placing = false;
    std::string rasterName;
    bool rasterTransparent = false;
    // Run
    DBIF* dbif = nullptr;
    Block* block = nullptr;
    int32_t linesSkipped = 0;

    ~AIImportState();
};

}  // namespace ai
}  // namespace iw

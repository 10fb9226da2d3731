#pragma once
// The DXF import: the module state of one import and the operations of its
// layers, lowest first. The group reader pairs group codes with values in
// both encodings (text lines, or 16-bit little-endian codes after the
// binary sentinel); the section driver walks HEADER, TABLES, BLOCKS and
// ENTITIES in their order; the coordinate pipeline takes a point from its
// object coordinate system through the block inserts being expanded, the
// view and the page fit to 16.16 page points; the builders turn entity
// records into elements through the document-building interface.
//
// One DXF import runs at a time, on the main thread: every operation here
// reaches the state through TheDxfImport(). DxfParseFile resets it at the
// start and frees the tables on every way out.
//
// Faults are ExceptionRec codes: 18 a file that is not well formed (a token
// too long or without line end, a code-0 line that is not exactly "0" in a
// text file, an unexpected keyword, a section out of order), -203 a read at
// or beyond the end, -108 memory (or the expansion budget below), 7037 a
// point behind the eye of a central projection (the entity is left out).

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "import/DXFHelpers.h"

namespace iw {

class DBIF;
class MStream;

// A point seen behind the eye of the central projection.
inline constexpr int32_t kDxfErrBehindEye = 7037;
// The longest token: 256 characters and a terminating NUL.
inline constexpr int32_t kDxfTokenBytes = 256;
// Entities built inside block expansions in one import. Blocks that insert
// each other several times grow the work exponentially with their nesting;
// past this budget the import ends with -108 as out of memory.
inline constexpr int64_t kDxfMaxExpandedEntities = 2'000'000;
// Page coordinates, sizes and widths are held within this many points
// (the largest page is 56 inches, 4032 points).
inline constexpr double kDxfFarthestPoint = 8000;
// Degrees to radians.
inline constexpr double kDxfRadiansPerDegree = 0.017453292522222223;
inline constexpr double kDxfDegreesPerRadian = 57.29577950560105;

// Keyword ids (DxfKeywordId); -1 for any other text.
enum DxfKeyword : int16_t {
    kDxfSection = 1, kDxfHeader, kDxfLimMin, kDxfLimMax, kDxfEndSec, kDxfTables, kDxfTable, kDxfLType,
    kDxfLayer, kDxfEndTab, kDxfBlocks, kDxfEntities, kDxfLine, kDxfInsert, kDxfTrace, kDxfPolyline,
    kDxfVertex, kDxfSolid, kDxfSeqEnd, kDxfCircle, kDxfArc, kDxfEof, kDxfAcadVer, kDxfCeColor,
    kDxfCeLType, kDxfAppId, kDxfDimStyle, kDxfStyle, kDxfUcs, kDxfView, kDxfVport, kDxfPoint, kDxfText,
    kDxfShape, kDxfBlock, kDxfEndBlk, kDxfAttDef, kDxfAttrib, kDxf3DFace, kDxfViewport, kDxfDimension,
    kDxfExtMin, kDxfExtMax, kDxfLtScale, kDxfPdMode, kDxfPdSize, kDxfSplFrame, kDxfDwgMgr, kDxfMText,
    kDxfLwPolyline, kDxfEllipse,
};
inline constexpr int32_t kDxfKeywordCount = 51;

struct DxfVec {
    double x = 0, y = 0, z = 0;
};
// 3 by 3, row by row; a point is transformed as a column vector.
struct DxfMat {
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// The head of every entity record: the attributes the helpers resolve,
// the extrusion and the line-type mode of group 6.
struct DxfHead {
    DxfEntity attr;
    DxfVec extrusion;
    double extrusionLength = 0;
    int16_t lineTypeMode = kDxfLineTypeByLayer;
};

struct DxfStyleRec {
    std::string name;
    uint16_t flags = 0;
    double fixedHeight = 0, widthFactor = 0, obliqueAngle = 0;
    int16_t generation = 0;
    // The primary font file; "txt" for a name longer than 12 characters.
    std::string fontFile;
};

struct DxfBlockRec {
    // The first code-0 line after the block's head.
    int32_t bodyPosition = 0;
    // Empty when the name has 32 or more characters (flags then 128).
    std::string name;
    uint16_t flags = 0;
    DxfVec base;
};

struct DxfInsertRec {
    DxfHead head;
    const DxfBlockRec* block = nullptr;
    DxfVec at;
    double sx = 1, sy = 1, sz = 1, rotation = 0;
    int16_t columns = 1, rows = 1;
    double columnSpacing = 0, rowSpacing = 0;
    DxfMat object;
    DxfMat rotScale;
};

struct DxfHeaderVars {
    DxfVec extMin, extMax;
    double ltScale = 1;
    int16_t pdMode = 0;
    double pdSize = 0;
    int16_t splFrame = 0;
};

// A 16.16 page point.
struct DxfPagePoint {
    Fixed x = 0, y = 0;
};

struct DxfImportContext {
    MStream* stream = nullptr;
    DBIF* dbif = nullptr;
    bool binary = false;
    int32_t fileSize = 0;
    // 0 nothing read, 1 HEADER, 2 TABLES, 3 BLOCKS, 4 ENTITIES.
    int16_t sectionState = 0;

    // The pair just read: its code, where its code started, the value as
    // text (strings and text files), and as numbers.
    int32_t code = 0;
    int32_t pairStart = 0;
    char value[kDxfScratchBytes + 1] = {};
    double number = 0;
    int32_t integer = 0;

    DxfHeaderVars header;
    std::deque<DxfLineTypeRec> lineTypes;
    std::deque<DxfLayerRec> layers;
    std::deque<DxfStyleRec> styles;
    std::deque<DxfBlockRec> blocks;

    DxfMat object;
    DxfMat view;
    int16_t viewMode = 0;
    DxfVec viewDirection, viewTarget;
    double viewTwist = 0;
    DxfVec eye{0, 0, 1};
    double targetDepth = 1;
    double fitScale = 1, offsetX = 0, offsetY = 0;

    // The inserts being expanded, innermost last.
    std::vector<const DxfInsertRec*> inserts;
    int64_t expanded = 0;

    // "DXFPrefs" position 1: invisible attributes are imported.
    bool importInvisible = true;
};
DxfImportContext& TheDxfImport();

// --- Group reader and section driver
void DxfInitKeywords();
int16_t DxfKeywordId(const char* text);
// The binary value size of the code: 8 a little-endian double, 4 and 2
// signed integers, 1 a flag byte, 0 a NUL-terminated string, and the two
// kinds below.
inline constexpr int32_t kDxfValueChunk = -1;   // a length byte, then the bytes
inline constexpr int32_t kDxfValueInt64 = -8;   // an 8-byte integer
int32_t DxfValueType(int32_t code);
void DxfCheckZeroCode(const char* codeLine);
// Reads the next group code and its value into the context.
void DxfNextPair();
// Reads pairs up to and including the next code-0 pair.
void DxfSkipToZero();
void DxfSkipSection();
void DxfResetState();
void DxfFreeTables();
// Reads the whole file into the document of builder; throws on a fault
// after the tables are freed.
void DxfParseFile(MStream* stream, DBIF* builder);
// The value of the pair as a 16-bit number (clamped).
int16_t DxfValue16();

// --- Header and tables
void DxfReadHeader();
void DxfReadTables();
const DxfLayerRec* DxfFindLayer(const char* name);
const DxfLineTypeRec* DxfFindLineType(const char* name);
const DxfStyleRec* DxfFindStyle(const char* name);
// Group 6 of an entity: the line-type mode and record (caseless: INSERT).
void DxfReadLineTypeGroup(DxfHead* head, bool caseless);
// Computes the extrusion length and resolves BYLAYER and BYBLOCK.
void DxfFinishHead(DxfHead* head, bool withLength);

// --- Coordinate pipeline and page fit
DxfMat DxfArbitraryAxis(const DxfVec& extrusion, double length);
DxfMat DxfRotScaleMatrix(double degrees, double sx, double sy, double sz);
DxfMat DxfViewMatrix(const DxfVec& unitDirection, double twistDegrees);
DxfVec DxfMatVec(const DxfMat& m, const DxfVec& v);
DxfMat DxfTranspose(const DxfMat& m);
double DxfVecLength(const DxfVec& v);
// Maps a point of the innermost block's world to the page: inches and
// 16.16 points (either may be null). Throws 7037 behind the eye.
void DxfToPage(DxfVec p, DxfVec* world, double* inchX, double* inchY, DxfPagePoint* page);
// The current object matrix, then DxfToPage.
DxfPagePoint DxfObjectToPage(const DxfVec& p);
// The page offset of the entity's thickness at the world point; true when
// the entity is extruded.
bool DxfThicknessOffset(const DxfHead& head, const DxfVec& world, DxfPagePoint* offset);
Fixed DxfUnitsToFixed(double inches);
// A 16.16 value held within the representable range; NaN gives 0.
Fixed DxfToFixed(double v);
void DxfSetupView(const DxfVec& direction, const DxfVec& target, double twist, int16_t mode);
void DxfFitPage();

// --- Entities
void DxfReadEntities();
// Reads and builds the entity whose keyword is the pair just read; leaves
// the next code-0 pair read. Answers whether the entity was handled (not a
// skipped kind) and, for an INSERT, whether the expansion produced.
bool DxfDispatchEntity();

// --- Builders shared by the entity kinds
void DxfClearPaint();
void DxfBeginPath();
void DxfAppendCorner(DxfPagePoint p);
void DxfExtrude(const DxfHead& head, DxfPagePoint offset, const std::vector<DxfPagePoint>& connectors,
                bool stroked);

struct DxfCircleRec {
    DxfHead head;
    DxfVec center;
    double radius = 0;  // the axis ratio of an ELLIPSE
    DxfVec majorAxis;
    bool ellipse = false;
};
void DxfBuildCircle(const DxfCircleRec& circle);
bool DxfFitEllipse(const double p[3][2], Fixed* a, Fixed* b, double* theta);

// An arc run of DxfArcToBeziers.
inline constexpr int16_t kDxfArcClockwise = 1;
inline constexpr int16_t kDxfArcToFirst = 2;
inline constexpr int16_t kDxfArcConnectors = 4;
struct DxfArcRun {
    DxfVec center;
    double radius = 0;
    Fixed startAngle = 0;
    // The path point where the arc starts (polyline mode), else -1.
    int16_t startIndex = -1;
    Fixed sweep = 0;
    const DxfPagePoint* end = nullptr;
    int16_t flags = 0;
    std::vector<DxfPagePoint>* connectors = nullptr;
};
int32_t DxfArcToBeziers(const DxfArcRun& run);

void DxfReadPolyline(bool compact);
void DxfReadText(bool mtext);
// Replaces control codes in place; answers the new length.
int32_t DxfDecodeText(char* text);
void DxfReadInsert(bool* produced);
void DxfReadBlocks();
const DxfBlockRec* DxfFindBlock(const char* name);

}  // namespace iw

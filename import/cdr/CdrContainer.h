#pragma once
// The RIFF container of CorelDRAW drawings (form "CDR "): chunk kinds, the
// length conversion, the per-import state and the walk over the chunk lists.
//
// Every chunk's data is checked against the bytes its list still holds and
// against the bytes the stream has left before anything is allocated, read
// or skipped; a chunk that claims more than its parent gives
// kCdrBadLength. The data of an ordinary chunk is read whole into memory
// and its reader works on a bounded cursor (CdrBuf), so a reader can never
// run past its own chunk.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"

namespace iw {

class DBIF;
class MStream;
class Object;

namespace cdr {

// The reader's error codes (texts in string list 1403).
inline constexpr int32_t kCdrNotThisForm = 1;  // not a RIFF file of form "CDR ": no message
inline constexpr int32_t kCdrShort = 2;        // the stream ends inside a chunk or record
inline constexpr int32_t kCdrFontBound = 3;    // a font name bound to two font numbers
inline constexpr int32_t kCdrMissingResource = 7;  // a known font name or the ink table missing
inline constexpr int32_t kCdrColorModel = 8;   // a colour record of an unknown model
inline constexpr int32_t kCdrSpotIndex = 9;    // a spot-colour index below 1
inline constexpr int32_t kCdrNoStyles = 10;    // text before any "tspc" chunk
inline constexpr int32_t kCdrNoFonts = 11;     // text before any "ftbl" chunk
inline constexpr int32_t kCdrRecordType = 12;  // an object record type outside the table
inline constexpr int32_t kCdrTextOutline = 13;  // artistic text under an envelope gives no outline
inline constexpr int32_t kCdrBehind = 14;      // a record or effect offset behind the position
inline constexpr int32_t kCdrBadLength = 15;   // a length or count beyond its enclosing chunk
inline constexpr int32_t kCdrOutside = 16;     // an object placed beyond the drawing area
inline constexpr int32_t kCdrErrorList = 1403;
// The colour library of spot colours: the names (string list) and the inks
// (data resource: four 16-bit values an entry, cyan, magenta, yellow,
// black, the low byte of each the percentage).
inline constexpr int32_t kCdrSpotNameList = 1401;
inline constexpr int32_t kCdrSpotInkTable = 1402;
// Points either side of the origin an object may reach.
inline constexpr double kCdrMaxCoordinate = 16000.0;

// The deepest nesting of LIST chunks walked.
inline constexpr int kCdrMaxDepth = 64;
// The most envelopes in force at once (enclosing groups and the object).
inline constexpr size_t kCdrMaxEnvelopes = 64;
// The mesh of an envelope: a ring of four sides of six segments, its first
// corner repeated at the end.
inline constexpr int kCdrMeshPoints = 25;

// Chunk kinds: the identifier compared exactly (letter case counts).
enum CdrKind : int16_t {
    kCkOther = 0, kCkArrt, kCkArrw, kCkBmp, kCkBmpf, kCkBmpt, kCkBpft, kCkCdr, kCkDoc, kCkFlgs, kCkFtbl,
    kCkGobj, kCkGrp, kCkGuid, kCkId, kCkImhd, kCkInfo, kCkLayr, kCkList, kCkLnkg, kCkLnkt, kCkLobj,
    kCkMcfg, kCkOle, kCkObj, kCkPage, kCkPtrt, kCkRiff, kCkSpnd, kCkTspc, kCkTxth, kCkUsfn, kCkVrsn
};
int16_t CdrChunkKind(const char id[4]);

// A length in thousandths of an inch (its low 16 bits, signed) as 16.16
// points, the fraction rounded to tenths of a point.
Fixed CdrConv(int32_t v);

// Object-flags bits.
inline constexpr uint32_t kCdrFlagObject = 0x2200, kCdrFlagLayer = 0x8000;

struct CdrKnownFont {
    int16_t number = 0;  // 0: not yet bound
    std::string name;    // at most 19 characters
};
struct CdrFontEntry {
    int16_t id = 0;
    std::string name;
};
struct CdrStyle {
    int16_t id = 0;
    int16_t fontId = 0;
    int16_t size = 0;  // thousandths of an inch
    uint8_t flags = 0;
    bool defined = false;  // false for entries before the first record read
};
struct CdrLink {
    int16_t id = 0;
    char kind = 0;
    int16_t a = 0, b = 0, c = 0;
};
struct CdrBitmap {
    int16_t number = 0;
    std::vector<uint8_t> data;
};
struct CdrArrowhead {
    int16_t number = 0;
    Object* path = nullptr;  // retained by the table
    bool closed = false;
};
// One envelope in force: the source rectangle's two corners and the four
// sides as seven points each (two cubic segments), all mapped through the
// envelope matrix. Side A runs from the first mesh corner to the fourth, B
// from the second to the third, C from the first to the second, D from the
// fourth to the third.
struct CdrEnvelopeRecord {
    FixedPoint first{}, second{};
    FixedPoint sides[4][7] = {};
};

// The per-import state.
struct CdrContext {
    std::vector<CdrKnownFont> knownFonts;  // 42 entries
    std::vector<CdrFontEntry> fonts;       // "ftbl"
    std::vector<CdrStyle> styles;          // "tspc"
    bool hasStyles = false;
    std::vector<CdrLink> links;  // "lnkt"
    bool hasLinks = false;
    std::vector<CdrBitmap> bitmaps;  // "bmp "
    bool hasFonts = false;
    std::vector<CdrArrowhead> arrowheads;  // "arrw"
    Fixed pageHalfWidth = 0, pageHalfHeight = 0;
    Object* pendingLink = nullptr;  // retained while held back
    int16_t fitText[12] = {};
    // An OLE object's record waits for its "ole " chunk, with the matrix
    // the object was under.
    bool olePending = false;
    FixedMatrix oleMatrix = kIdentityMatrix;
    // The envelope stack, outermost first.
    std::vector<CdrEnvelopeRecord> envelopes;
    // Layers the file named, in the order they came.
    std::vector<std::string> layers;
    int32_t objectsRead = 0;  // elements ended into the document
    // The named colours this import made (retained), and the names of the
    // colours the document had before.
    std::map<std::string, Object*> namedColors;
    std::set<std::string> documentColorNames;
    bool documentColorsKnown = false;
};

// Releases what the context holds (the pending element, the arrowhead
// paths); harmless twice.
void CdrFreeTables(CdrContext* context);

// A bounded cursor over one chunk's data. Reads past the end raise
// kCdrBadLength: the record claims more than its chunk holds.
class CdrBuf {
public:
    CdrBuf(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Pos() const { return pos_; }
    size_t Left() const { return size_ - pos_; }
    size_t Size() const { return size_; }
    void Need(size_t n) const;
    uint8_t Byte();
    int16_t Short();
    uint16_t UShort() { return static_cast<uint16_t>(Short()); }
    int32_t Long();
    void Skip(size_t n);
    // Moves to an offset counted from the start (at most the end).
    void SeekTo(size_t offset);
    const uint8_t* Here() const { return data_ + pos_; }
    // A zero-terminated text of a field of n bytes.
    std::string Text(size_t n);

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The stream the walk reads, with its position counted here and the bytes
// the stream holds (when it tells its size) checked before every read.
class CdrIn {
public:
    explicit CdrIn(MStream* stream);
    void Read(void* buffer, int32_t n);  // kCdrShort when the stream ends
    int32_t Long();
    void Skip(int64_t n);
    void ReadInto(std::vector<uint8_t>* out, int64_t n);
    int64_t Position() const { return pos_; }
    void SeekTo(int64_t position);
    // Bytes left when the stream tells its size; -1 when it does not.
    int64_t Left() const { return size_ > 0 ? size_ - pos_ : -1; }
    MStream* Stream() const { return stream_; }

private:
    MStream* stream_;
    int64_t pos_ = 0;
    int64_t size_ = 0;
};

// The state one list level carries.
struct CdrLevel {
    FixedMatrix matrix = kIdentityMatrix;
    bool inGroup = false;
    int16_t linkId = 0;
    bool envelopeScope = false;
};

// Checks the header and walks the top-level list.
void CdrReadFile(DBIF* dbif, CdrIn& in, CdrContext* context);
// One list level of `remaining` bytes.
void CdrReadChunks(CdrIn& in, DBIF* dbif, int64_t remaining, uint32_t* flags, CdrContext* context,
                   const FixedMatrix& matrix, bool inGroup, int depth);

// The chunk readers of the document tables (one chunk's data each).
void CdrLoadFontNames(CdrContext* context);
void CdrReadFlags(CdrBuf& b, uint32_t* flags);
void CdrReadFontTable(CdrBuf& b, CdrContext* context);
void CdrReadTextStyles(CdrBuf& b, CdrContext* context);
void CdrReadUserFonts(CdrBuf& b, CdrContext* context);
void CdrReadLinkTable(CdrBuf& b, CdrContext* context);
void CdrReadBitmapChunk(CdrBuf& b, CdrContext* context);
// An "ole " chunk after an OLE object's record: its bytes behind the
// object's 28-byte matrix record become a data list of the document's
// "WINDOWS_OLE_IMPORTS" list. Without a waiting record nothing is kept.
void CdrReadOleData(CdrBuf& b, DBIF* dbif, CdrContext* context);
// An "arrw" chunk: the arrowhead path is built with the curve node rules
// and filed in the arrowhead table under its number.
void CdrReadArrowhead(CdrBuf& b, DBIF* dbif, CdrContext* context);
void CdrReadGuides(CdrBuf& b, DBIF* dbif, const CdrContext& context);
void CdrReadLayer(CdrBuf& b, DBIF* dbif, uint32_t flags, CdrContext* context);
// The page record; the level's matrix takes the page's half sizes.
void CdrReadPageSetup(CdrBuf& b, DBIF* dbif, FixedMatrix* matrix, CdrContext* context);
// The paper code of a paper kind; 0 (custom: the file's own size) for
// kinds 0 and above 9.
int16_t CdrPaperCode(uint8_t kind);

// A curve point in file units.
struct CdrCurvePoint {
    int16_t x, y;
};
// The point kind, or 0 when the corner at c between p and n is not near
// enough to straight (differences and products taken in 16 bits, as stored).
int16_t CdrNearlyStraight(CdrCurvePoint p, CdrCurvePoint c, CdrCurvePoint n, int16_t kind);

// The library name of spot colour n ("PANTONE <name> CV"), empty when the
// list has no item n; kCdrSpotIndex below 1.
std::string CdrSpotName(int16_t index);
// The inks of spot colour n in percent; false (percent unchanged) when the
// table holds no entry n. kCdrMissingResource without the table,
// kCdrSpotIndex below 1.
bool CdrSpotInks(int16_t index, int32_t percent[4]);

// One object record ("lobj" read as an object).
void CdrReadObject(CdrBuf& b, DBIF* dbif, CdrContext* context, CdrLevel* level);
// At the end of the walk: an element still held back for pairing is added.
void CdrFlushPendingLink(DBIF* dbif, CdrContext* context);

}  // namespace cdr
}  // namespace iw

// The DXF group reader, the section driver, the HEADER variables and the
// tables (line types, layers, text styles, the first viewport).

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <strings.h>

#include "Core/Db/DBIF.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"
#include "import/DXFImport.h"

namespace iw {

namespace dxfparse_detail {

// Reads a DXF file as a run of code and value pairs and fills the state of the import from it.
// DxfParseFile resets that state, detects the encoding and hands each named section to its reader.
// DxfNextPair leaves every pair in the shared context, so a reader must use a pair before it asks
// for the next one. The HEADER and TABLES readers check sectionState on entry and advance it on
// success, because dash lengths depend on the header's line-type scale. The records of the tables
// are then found by name through the lookups here.
struct Keyword {
    const char* name;
    int16_t id;
};

// The keyword table, ids from 1 in table order.
constexpr const char* kKeywordNames[kDxfKeywordCount] = {
    "SECTION", "HEADER",   "$LIMMIN",  "$LIMMAX",  "ENDSEC",  "TABLES",   "TABLE",    "LTYPE",    "LAYER",
    "ENDTAB",  "BLOCKS",   "ENTITIES", "LINE",     "INSERT",  "TRACE",    "POLYLINE", "VERTEX",   "SOLID",
    "SEQEND",  "CIRCLE",   "ARC",      "EOF",      "$ACADVER", "$CECOLOR", "$CELTYPE", "APPID",    "DIMSTYLE",
    "STYLE",   "UCS",      "VIEW",     "VPORT",    "POINT",   "TEXT",     "SHAPE",    "BLOCK",    "ENDBLK",
    "ATTDEF",  "ATTRIB",   "3DFACE",   "VIEWPORT", "DIMENSION", "$EXTMIN", "$EXTMAX",  "$LTSCALE", "$PDMODE",
    "$PDSIZE", "$SPLFRAME", "DWGMGR",  "MTEXT",    "LWPOLYLINE", "ELLIPSE",
};

// Static storage starts zeroed, so a null name in the first entry means the table has not been
// filled yet; DxfKeywordId relies on that.
Keyword gKeywords[kDxfKeywordCount];

// A decimal number at the start of the text (after blanks); trailing
// characters are ignored; 0 without digits.
double ParseDouble(const char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    // std::from_chars accepts a minus sign but no leading plus, so "+2.5" would read as 0 without
    // this step.
    if (*text == '+')
        ++text;
    double v = 0;
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, v);
    if (result.ec != std::errc())
        return 0;
    // std::from_chars also accepts "inf" and "nan"; they become 0 here so that no coordinate or
    // scale starts out non-finite.
    if (!std::isfinite(v))
        return 0;
    return v;
}

// Reads the leading digits and stops at the first other character: "62abc" gives 62, "2.7" gives
// 2, and text without digits gives 0.
int32_t ParseInt(const char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        v = v * 10 + (*text - '0');
        // Holding the value at the 32-bit maximum after each digit keeps even a very long digit
        // run from overflowing the 64-bit accumulator.
        if (v > std::numeric_limits<int32_t>::max())
            v = std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(negative ? -v : v);
}

// Reads a token: a text line (count null), a NUL-terminated string (count
// 0) or count bytes, which must all be there.
int16_t ReadToken(char* into, const int32_t* count) {
    DxfImportContext& dxf = TheDxfImport();
    const int16_t n = DXFReadLine(dxf.stream, into, 1, count);
    // DXFReadLine may store fewer bytes than a fixed-size field asks for. Decoding such a field
    // would use bytes that were never read, so a short read counts as the end of the file.
    if (count && *count > 0 && n != *count)
        Raise(kDxfErrAtEnd);
    return n;
}

uint32_t Le16(const char* b) {
    // The casts to uint8_t prevent sign extension where char is signed: bytes 2C 01 give 0x2C +
    // 0x100 = 300, and a low byte of 80 stays 128.
    return static_cast<uint32_t>(static_cast<uint8_t>(b[0])) | static_cast<uint32_t>(static_cast<uint8_t>(b[1])) << 8;
}

// The entry currently read in each table.
enum class TableKind { kLineType, kLayer, kStyle, kViewPort, kOther };

}  // namespace dxfparse_detail

DxfImportContext& TheDxfImport() {
    // One context lives for the whole process and keeps its contents between imports, which is why
    // DxfParseFile starts with DxfResetState.
    static DxfImportContext context;
    return context;
}

void DxfInitKeywords() {
    using namespace dxfparse_detail;
    // The id is the position plus one, so the name table and the DxfKeyword enumeration must keep
    // the same order: "SECTION" at index 0 becomes kDxfSection, 1. A name added to one alone
    // shifts every id after it.
    for (int16_t i = 0; i < kDxfKeywordCount; ++i)
        gKeywords[i] = Keyword{kKeywordNames[i], static_cast<int16_t>(i + 1)};
}

int16_t DxfKeywordId(const char* text) {
    using namespace dxfparse_detail;
    // Fills the table on first use, since strcmp on the null names would crash. The comparison
    // below is case-sensitive, so "section" gives -1.
    if (!gKeywords[0].name)
        DxfInitKeywords();
    for (const Keyword& k : gKeywords)
        if (std::strcmp(k.name, text) == 0)
            return k.id;
    return -1;
}

// Needed for binary files only, where nothing separates one value from the next: a wrong size here
// would make every later pair start at the wrong byte. The ranges do not overlap, so the order of
// the tests is free.
int32_t DxfValueType(int32_t code) {
    const auto in = [code](int32_t lo, int32_t hi) { return code >= lo && code <= hi; };
    if (in(10, 59) || in(110, 149) || in(210, 239) || in(460, 469) || in(1010, 1059))
        return 8;
    if (in(60, 79) || in(170, 179) || in(270, 289) || in(370, 389) || in(400, 409) || in(1060, 1070))
        return 2;
    if (in(90, 99) || in(420, 429) || in(440, 459) || code == 1071)
        return 4;
    if (in(160, 169))
        return kDxfValueInt64;
    if (in(290, 299))
        return 1;
    if (in(310, 319) || code == 1004)
        return kDxfValueChunk;
    // Names, texts, handles (5, 102, 105, 300-369, 390-399 ...) and comments.
    return 0;
}

// ParseInt answers 0 for a line without digits, so text such as "abc" would pass for a code 0; the
// exact comparison turns it into an error. Binary codes are numbers already and need no check.
void DxfCheckZeroCode(const char* codeLine) {
    if (!TheDxfImport().binary && std::strcmp(codeLine, "0") != 0)
        Raise(kDxfErrBadLine);
}

int16_t DxfValue16() {
    // Clamps instead of truncating: 70000 becomes 32767, where a plain cast would wrap it to 4464.
    return static_cast<int16_t>(std::clamp<int32_t>(TheDxfImport().integer, INT16_MIN, INT16_MAX));
}

void DxfNextPair() {
    using namespace dxfparse_detail;
    DxfImportContext& dxf = TheDxfImport();
    char line[kDxfScratchBytes + 1];
    // Taken before the code is read, so that seeking back to it reads the whole pair again.
    dxf.pairStart = dxf.stream->GetPosition();
    if (dxf.binary) {
        const int32_t two = 2;
        ReadToken(line, &two);
        dxf.code = static_cast<int32_t>(Le16(line));
    } else {
        ReadToken(line, nullptr);
        dxf.code = ParseInt(line);
        if (dxf.code == 0)
            DxfCheckZeroCode(line);
    }
    // Clears what the previous pair left. Numeric binary values never fill the text, and a reader
    // that compares it must not see an old string.
    dxf.value[0] = 0;
    dxf.number = 0;
    dxf.integer = 0;
    if (!dxf.binary) {
        ReadToken(dxf.value, nullptr);
        // The text is converted both ways because the code's type is not consulted here: "2.7"
        // gives number 2.7 and integer 2, and a name usually gives 0 for both. The value of a code
        // 0 is a keyword, so its numbers stay 0.
        if (dxf.code != 0) {
            dxf.number = ParseDouble(dxf.value);
            dxf.integer = ParseInt(dxf.value);
        }
        return;
    }
    const int32_t kind = dxf.code == 0 ? 0 : DxfValueType(dxf.code);
    char bytes[kDxfScratchBytes + 1];
    if (kind == 8) {
        const int32_t eight = 8;
        ReadToken(bytes, &eight);
        uint64_t bits = 0;
        // Assembles the bits from the last byte to the first, so the little-endian file value
        // comes out right on a host of either byte order.
        for (int i = 7; i >= 0; --i)
            bits = bits << 8 | static_cast<uint8_t>(bytes[i]);
        const double v = std::bit_cast<double>(bits);
        dxf.number = std::isfinite(v) ? v : 0;
        // The clamp comes before the cast because converting a double outside the range of int32_t
        // is undefined.
        dxf.integer = static_cast<int32_t>(std::clamp(dxf.number, -2147483648.0, 2147483647.0));
    } else if (kind == 2) {
        const int32_t two = 2;
        ReadToken(bytes, &two);
        // Going through int16_t restores the sign: bytes FF FF give -1, not 65535.
        dxf.integer = static_cast<int16_t>(Le16(bytes));
        dxf.number = dxf.integer;
    } else if (kind == 4) {
        const int32_t four = 4;
        ReadToken(bytes, &four);
        dxf.integer = static_cast<int32_t>(Le16(bytes) | Le16(bytes + 2) << 16);
        dxf.number = dxf.integer;
    } else if (kind == kDxfValueInt64) {
        // All eight bytes have to be consumed to stay aligned with the next pair; only the low 32
        // bits are kept.
        const int32_t eight = 8;
        ReadToken(bytes, &eight);
        dxf.integer = static_cast<int32_t>(Le16(bytes) | Le16(bytes + 2) << 16);
        dxf.number = dxf.integer;
    } else if (kind == 1) {
        const int32_t one = 1;
        ReadToken(bytes, &one);
        dxf.integer = static_cast<uint8_t>(bytes[0]);
        dxf.number = dxf.integer;
    } else if (kind == kDxfValueChunk) {
        const int32_t one = 1;
        ReadToken(bytes, &one);
        // The length byte limits a chunk to 255 bytes, which fits the buffer. The bytes are read
        // only to move past them, so the pair ends with empty text and zero numbers.
        const int32_t length = static_cast<uint8_t>(bytes[0]);
        // A count of 0 means a NUL-terminated string to DXFReadLine, so an empty chunk must not
        // make this call: it would swallow part of the next pair.
        if (length > 0)
            ReadToken(bytes, &length);
    } else {
        const int32_t zero = 0;
        ReadToken(dxf.value, &zero);
    }
}

void DxfSkipToZero() {
    // Reads before testing, so a code-0 pair already in the context does not end the skip. The
    // pair that does end it stays in the context for the caller.
    do
        DxfNextPair();
    while (TheDxfImport().code != 0);
}

void DxfSkipSection() {
    // Tokens one by one: the pairing of codes and values does not matter
    // here, only the keyword that ends the section.
    DxfImportContext& dxf = TheDxfImport();
    char token[kDxfScratchBytes + 1];
    for (;;) {
        dxf.pairStart = dxf.stream->GetPosition();
        if (dxf.binary) {
            // Binary pairs are sized by their codes.
            DxfNextPair();
            if (dxf.code == 0 && (std::strcmp(dxf.value, "ENDSEC") == 0 || std::strcmp(dxf.value, "EOF") == 0))
                return;
            continue;
        }
        dxfparse_detail::ReadToken(token, nullptr);
        if (std::strcmp(token, "ENDSEC") == 0 || std::strcmp(token, "EOF") == 0) {
            // Leaves the context as DxfNextPair would after the closing pair, so callers see the
            // same result in both encodings.
            dxf.code = 0;
            std::strcpy(dxf.value, token);
            return;
        }
    }
}

// Restores the defaults that hold when a file has no viewport: identity matrices, an eye at (0, 0,
// 1) and a fit scale of 1. Stream, builder and encoding are set by DxfParseFile afterwards;
// importInvisible, the default layer name and the colour switches are settings and are left alone.
void DxfResetState() {
    DxfImportContext& dxf = TheDxfImport();
    dxf.sectionState = 0;
    dxf.header = DxfHeaderVars{};
    dxf.lineTypes.clear();
    dxf.layers.clear();
    dxf.styles.clear();
    dxf.blocks.clear();
    dxf.object = DxfMat{};
    dxf.view = DxfMat{};
    dxf.viewMode = 0;
    dxf.viewDirection = DxfVec{};
    dxf.viewTarget = DxfVec{};
    dxf.viewTwist = 0;
    dxf.eye = DxfVec{0, 0, 1};
    dxf.targetDepth = 1;
    dxf.fitScale = 1;
    dxf.offsetX = dxf.offsetY = 0;
    dxf.inserts.clear();
    dxf.expanded = 0;
    DxfReaderState& shared = TheDxfReaderState();
    for (DxfEntity& e : shared.insertions)
        e = DxfEntity{};
    shared.depth = 0;
}

void DxfFreeTables() {
    DxfImportContext& dxf = TheDxfImport();
    // The inserts and the shared insertion entries hold plain pointers to records, so they are
    // emptied together with the tables; otherwise they would dangle after the import.
    dxf.inserts.clear();
    dxf.lineTypes.clear();
    dxf.layers.clear();
    dxf.styles.clear();
    dxf.blocks.clear();
    DxfReaderState& shared = TheDxfReaderState();
    for (DxfEntity& e : shared.insertions)
        e = DxfEntity{};
    shared.depth = 0;
    dxf.stream = nullptr;
    dxf.dbif = nullptr;
}

void DxfParseFile(MStream* stream, DBIF* builder) {
    DxfImportContext& dxf = TheDxfImport();
    // The destructor frees the tables on a normal return and when an exception leaves the
    // function, so no section reader has to clean up.
    struct FreeOnExit {
        ~FreeOnExit() { DxfFreeTables(); }
    } freeOnExit;
    DxfResetState();
    dxf.stream = stream;
    dxf.dbif = builder;
    dxf.binary = false;
    TheDxfReaderState().binary = 0;
    DXFNoteStreamSize(stream);
    dxf.fileSize = TheDxfReaderState().streamSize;
    DXFRewind(stream);
    DxfInitKeywords();

    char first[kDxfScratchBytes + 1];
    // Peeks without consuming, so a text file is still at its first pair when the main loop
    // starts.
    DXFReadLine(stream, first, 0, nullptr);
    if (std::strcmp(first, "AutoCAD Binary DXF") == 0) {
        // The sentinel is the 18 characters compared above followed by CR, LF, 0x1A and NUL, 22
        // bytes in all. Reading it by count puts the stream exactly on the first binary code.
        const int32_t sentinel = 22;
        dxfparse_detail::ReadToken(first, &sentinel);
        dxf.binary = true;
        // The helpers keep their own copy of the encoding flag, so both have to be set together.
        TheDxfReaderState().binary = 1;
    }

    for (;;) {
        DxfNextPair();
        // Pairs with other codes between sections, such as 999 comments, are passed over.
        if (dxf.code != 0)
            continue;
        const int16_t id = DxfKeywordId(dxf.value);
        if (id == kDxfEof)
            break;
        if (id != kDxfSection)
            Raise(kDxfErrBadLine);
        do
            DxfNextPair();
        while (dxf.code != 2);
        switch (DxfKeywordId(dxf.value)) {
        case kDxfHeader: DxfReadHeader(); break;
        case kDxfTables: DxfReadTables(); break;
        case kDxfBlocks: DxfReadBlocks(); break;
        case kDxfEntities: DxfReadEntities(); break;
        default: DxfSkipSection(); break;
        }
    }
}

// --- HEADER

void DxfReadHeader() {
    // A code 9 names a variable and the pairs after it are stored under that name: after $EXTMIN,
    // codes 10, 20 and 30 set x, y and z. HEADER must come before the other ordered sections and
    // may appear once, which the test for state 0 enforces.
    DxfImportContext& dxf = TheDxfImport();
    if (dxf.sectionState != 0)
        Raise(kDxfErrBadLine);
    DxfHeaderVars& h = dxf.header;
    // Variables the file does not mention keep these defaults, for example a line-type scale of 1.
    h = DxfHeaderVars{};
    int16_t variable = -1;
    for (;;) {
        DxfNextPair();
        const int32_t code = dxf.code;
        if (code == 0) {
            if (std::strcmp(dxf.value, "ENDSEC") != 0)
                Raise(kDxfErrBadLine);
            break;
        }
        if (code == 9) {
            variable = DxfKeywordId(dxf.value);
            continue;
        }
        bool taken = true;
        switch (variable) {
        case kDxfExtMin:
        case kDxfExtMax: {
            DxfVec& v = variable == kDxfExtMin ? h.extMin : h.extMax;
            if (code == 10)
                v.x = dxf.number;
            else if (code == 20)
                v.y = dxf.number;
            else if (code == 30)
                v.z = dxf.number;
            else
                taken = false;
            break;
        }
        case kDxfLtScale:
            taken = code == 40;
            if (taken)
                h.ltScale = dxf.number;
            break;
        case kDxfPdMode:
            taken = code == 70;
            if (taken)
                h.pdMode = DxfValue16();
            break;
        case kDxfPdSize:
            taken = code == 40;
            if (taken)
                h.pdSize = dxf.number;
            break;
        case kDxfSplFrame:
            taken = code == 70;
            if (taken)
                h.splFrame = DxfValue16();
            break;
        case kDxfLimMin:
        // The limits and the three variables below are recognised, but their values are not
        // stored.
        case kDxfLimMax: taken = code == 10 || code == 20; break;
        case kDxfAcadVer: taken = code == 1; break;
        case kDxfCeColor: taken = code == 62; break;
        case kDxfCeLType: taken = code == 6 || code == 1; break;
        default: taken = false; break;
        }
        // The first code that is not one of the variable's groups ends it.
        if (!taken)
            variable = -1;
    }
    if (h.pdMode < 0 || h.pdMode > 100)
        h.pdMode = 0;
    // A negative size is relative and is scaled by 0.045, so -10 gives 0.45. Zero gets the same
    // 0.225 as -5 would, and a positive size stays as read. The result is never negative.
    if (h.pdSize < 0)
        h.pdSize = -h.pdSize * 0.045;
    else if (h.pdSize == 0)
        h.pdSize = 0.225;
    dxf.sectionState = 1;
}

// --- TABLES

const DxfLayerRec* DxfFindLayer(const char* name) {
    // Ignores case, and the first of several layers with the same name wins. The pointer stays
    // valid while more layers are added, because a deque does not move its elements when it grows
    // at the end; it ends with DxfFreeTables.
    for (const DxfLayerRec& l : TheDxfImport().layers)
        if (strcasecmp(l.name.c_str(), name) == 0)
            return &l;
    return nullptr;
}

const DxfLineTypeRec* DxfFindLineType(const char* name) {
    for (const DxfLineTypeRec& l : TheDxfImport().lineTypes)
        if (strcasecmp(l.name.c_str(), name) == 0)
            return &l;
    return nullptr;
}

const DxfStyleRec* DxfFindStyle(const char* name) {
    for (const DxfStyleRec& s : TheDxfImport().styles)
        if (strcasecmp(s.name.c_str(), name) == 0)
            return &s;
    return nullptr;
}

void DxfReadLineTypeGroup(DxfHead* head, bool caseless) {
    // The flag governs only the two reserved words; the table lookup ignores case either way. An
    // unknown name still sets the named mode, with a null line type.
    const char* name = TheDxfImport().value;
    const auto same = [&](const char* word) {
        return caseless ? strcasecmp(name, word) == 0 : std::strcmp(name, word) == 0;
    };
    if (same("BYLAYER")) {
        head->lineTypeMode = kDxfLineTypeByLayer;
    } else if (same("BYBLOCK")) {
        head->lineTypeMode = kDxfLineTypeByBlock;
    } else {
        head->lineTypeMode = kDxfLineTypeNamed;
        head->attr.lineType = DxfFindLineType(name);
    }
}

void DxfFinishHead(DxfHead* head, bool withLength) {
    // Call this once the groups of the entity are read: the resolution overwrites colour and line
    // type in place, and a group stored later would escape it. Without withLength the extrusion
    // length keeps its old value.
    if (withLength)
        head->extrusionLength = DxfVecLength(head->extrusion);
    DXFResolveAttributes(&head->attr, head->lineTypeMode);
}

namespace dxfparse_detail {

void ReadTable(TableKind kind) {
    DxfImportContext& dxf = TheDxfImport();
    // Indexed by TableKind, so the order must match the enumeration. kOther has no entry here and
    // is handled before the lookup.
    static constexpr const char* kEntryKeywords[] = {"LTYPE", "LAYER", "STYLE", "VPORT"};
    bool inEntry = false;
    bool firstViewPort = true;
    bool viewPortRead = false;
    DxfVec direction{0, 0, 1}, target;
    double twist = 0;
    int16_t mode = 0;
    // Runs when a layer's groups are complete, since colour and flags may come in either order. A
    // negative colour marks a layer that is off: -3 becomes colour 3 with the hidden bit set.
    // INT16_MIN has no positive counterpart in 16 bits and becomes INT16_MAX.
    const auto endLayer = [&] {
        if (kind == TableKind::kLayer && inEntry) {
            DxfLayerRec& layer = dxf.layers.back();
            if (layer.color < 0) {
                layer.color = static_cast<int16_t>(layer.color == INT16_MIN ? INT16_MAX : -layer.color);
                layer.flags |= 1;
            }
        }
    };
    for (;;) {
        DxfNextPair();
        const int32_t code = dxf.code;
        if (code == 0) {
            // Must come before the ENDTAB test, or the last layer would be missed, and before the
            // next record is added, because it works on the last element.
            endLayer();
            if (std::strcmp(dxf.value, "ENDTAB") == 0)
                break;
            if (kind == TableKind::kOther) {
                inEntry = false;
                continue;
            }
            if (std::strcmp(dxf.value, kEntryKeywords[static_cast<int>(kind)]) != 0)
                Raise(kDxfErrBadLine);
            inEntry = true;
            switch (kind) {
            case TableKind::kLineType: dxf.lineTypes.emplace_back(); break;
            case TableKind::kLayer: dxf.layers.emplace_back(); break;
            case TableKind::kStyle: dxf.styles.emplace_back(); break;
            case TableKind::kViewPort:
                // Only the first viewport defines the view; the groups of later entries are read
                // and ignored.
                if (viewPortRead)
                    firstViewPort = false;
                viewPortRead = true;
                break;
            default: break;
            }
            continue;
        }
        // Groups between the table's name and its first entry, such as the entry count, belong to
        // no record; without this test back() could be called on an empty deque.
        if (!inEntry)
            continue;
        switch (kind) {
        case TableKind::kLineType: {
            // Each dash is scaled by the header's line-type scale as it is stored, while
            // patternLength stays as read.
            DxfLineTypeRec& t = dxf.lineTypes.back();
            if (code == 2)
                t.name = dxf.value;
            else if (code == 70)
                t.flags = static_cast<uint16_t>(DxfValue16());
            else if (code == 72)
                t.alignment = DxfValue16();
            else if (code == 73)
                t.count = DxfValue16();
            else if (code == 40)
                t.patternLength = dxf.number;
            else if (code == 49)
                t.dashes.push_back(DxfUnitsToFixed(dxf.number * dxf.header.ltScale));
            break;
        }
        case TableKind::kLayer: {
            // A layer finds its line type only if the LTYPE table came earlier in the file;
            // otherwise the pointer is null. Of the flags only bit 0 is kept.
            DxfLayerRec& l = dxf.layers.back();
            if (code == 2)
                l.name = dxf.value;
            else if (code == 70)
                l.flags = static_cast<uint16_t>((l.flags & 1) | (DxfValue16() & 1));
            else if (code == 62)
                l.color = DxfValue16();
            else if (code == 6)
                l.lineType = DxfFindLineType(dxf.value);
            break;
        }
        case TableKind::kStyle: {
            DxfStyleRec& s = dxf.styles.back();
            if (code == 2)
                s.name = dxf.value;
            else if (code == 70)
                s.flags = static_cast<uint16_t>(DxfValue16());
            else if (code == 40)
                s.fixedHeight = dxf.number;
            else if (code == 41)
                s.widthFactor = dxf.number;
            else if (code == 50)
                s.obliqueAngle = dxf.number;
            else if (code == 71)
                s.generation = DxfValue16();
            else if (code == 3)
                s.fontFile = std::strlen(dxf.value) > 12 ? std::string("txt") : std::string(dxf.value);
            break;
        }
        case TableKind::kViewPort:
            if (!firstViewPort)
                break;
            switch (code) {
            case 16: direction.x = dxf.number; break;
            case 26: direction.y = dxf.number; break;
            case 36: direction.z = dxf.number; break;
            case 17: target.x = dxf.number; break;
            case 27: target.y = dxf.number; break;
            case 37: target.z = dxf.number; break;
            case 51: twist = dxf.number; break;
            case 71: mode = DxfValue16(); break;
            default: break;
            }
            break;
        default: break;
        }
    }
    // Waits for the end of the table because direction, target and twist arrive as separate
    // groups. A table without entries leaves the default view in place.
    if (kind == TableKind::kViewPort && viewPortRead)
        DxfSetupView(direction, target, twist, mode);
}

}  // namespace dxfparse_detail

void DxfReadTables() {
    using namespace dxfparse_detail;
    DxfImportContext& dxf = TheDxfImport();
    // Passes only directly after HEADER, so a second TABLES section or one without a header raises
    // 18.
    if (dxf.sectionState != 1)
        Raise(kDxfErrBadLine);
    for (;;) {
        DxfNextPair();
        if (dxf.code != 0)
            continue;
        const int16_t id = DxfKeywordId(dxf.value);
        if (id == kDxfEndSec)
            break;
        if (id != kDxfTable)
            Raise(kDxfErrBadLine);
        do {
            DxfNextPair();
            // A code 0 before the code 2 means the table has no name; reading on would take the
            // name from some later record.
            if (dxf.code == 0)
                Raise(kDxfErrBadLine);
        } while (dxf.code != 2);
        switch (DxfKeywordId(dxf.value)) {
        case kDxfLType: ReadTable(TableKind::kLineType); break;
        case kDxfLayer: ReadTable(TableKind::kLayer); break;
        case kDxfStyle: ReadTable(TableKind::kStyle); break;
        case kDxfVport: ReadTable(TableKind::kViewPort); break;
        default: ReadTable(TableKind::kOther); break;
        }
    }
    // Comes after the loop so that any viewport has already gone through DxfSetupView; it also
    // runs when the file has none.
    DxfFitPage();
    dxf.sectionState = 2;
}

}  // namespace iw

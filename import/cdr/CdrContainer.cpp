/*
 * Walks the nested chunk lists of a drawing and hands each known chunk to its reader. CdrReadFile
 * checks the header and starts CdrReadChunks, which calls itself for the lists it enters. CdrIn
 * takes bytes from the stream, and CdrBuf limits a reader to one chunk already in memory. The
 * context and the flags word are shared by all levels, so a chunk can affect objects in later
 * lists, while a CdrLevel lives only as long as its list. Errors leave through Raise, and the walk
 * does not call CdrFreeTables itself, so that is left to the caller.
 */
#include "import/cdr/CdrContainer.h"

#include <algorithm>
#include <cstring>

#include "Core/Db/DBIF.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"
#include "Core/Object/Object.h"

namespace iw::cdr {

// The result is the table position plus one, so kIds must stay in the order of CdrKind: "bmp " at
// index 2 gives 3, kCkBmp. Exactly four bytes are compared, trailing spaces included, and id needs
// no terminating zero.
int16_t CdrChunkKind(const char id[4]) {
    static constexpr const char* kIds[] = {"arrt", "arrw", "bmp ", "bmpf", "bmpt", "bpft", "CDR ", "doc ",
                                           "flgs", "ftbl", "gobj", "grp ", "guid", "id  ", "imhd", "INFO",
                                           "layr", "LIST", "lnkg", "lnkt", "lobj", "mcfg", "ole ", "obj ",
                                           "page", "ptrt", "RIFF", "spnd", "tspc", "txth", "usfn", "vrsn"};
    for (size_t i = 0; i < std::size(kIds); ++i)
        if (std::memcmp(id, kIds[i], 4) == 0)
            return static_cast<int16_t>(i + 1);
    return kCkOther;
}

Fixed CdrConv(int32_t v) {
    // Only the low 16 bits of the field take part, as a signed length.
    const int32_t low = static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
    // One thousandth of an inch is 72/1000 = 9/125 point. Dividing before multiplying by 9 keeps
    // the steps within 32 bits, since even -32768 * 65536 still fits.
    int32_t t = (low * 65536) / 125;
    t *= 9;
    // For negative values the masks split t into the next lower whole number and a positive
    // fraction, so adding the two parts is right for both signs.
    const int32_t fraction = t & 0xFFFF;
    // For 100, t is 471852 (7.19989 points) with fraction 13100; ten times that rounds to 2.0, a
    // tenth of which is 13107, giving 7.2 points. A fraction that rounds up to ten tenths becomes
    // 65536, and the addition carries it into the whole part.
    const int32_t tenths = FixedRoundWhole(fraction * 10) / 10;
    return static_cast<Fixed>(static_cast<uint32_t>(t) & 0xFFFF0000u) + tenths;
}

// The pending link, arrowhead paths and named colours are references the context owns, so each is
// released before its entry goes. The known fonts, layer names, page half sizes and object count
// are left as they are.
void CdrFreeTables(CdrContext* context) {
    if (!context)
        return;
    if (context->pendingLink) {
        context->pendingLink->Release();
        context->pendingLink = nullptr;
    }
    context->fonts.clear();
    context->styles.clear();
    context->links.clear();
    context->bitmaps.clear();
    for (auto& arrow : context->arrowheads)
        if (arrow.path)
            arrow.path->Release();
    context->arrowheads.clear();
    context->envelopes.clear();
    for (auto& [name, color] : context->namedColors)
        color->Release();
    context->namedColors.clear();
    context->documentColorNames.clear();
    context->documentColorsKnown = false;
    context->hasStyles = context->hasLinks = context->hasFonts = false;
    context->olePending = false;
}

// ---- CdrBuf

void CdrBuf::Need(size_t n) const {
    // pos_ never passes size_, so the subtraction cannot wrap, whereas pos_ + n could for a huge
    // n.
    if (n > size_ - pos_)
        Raise(kCdrBadLength);
}

uint8_t CdrBuf::Byte() {
    Need(1);
    return data_[pos_++];
}

int16_t CdrBuf::Short() {
    Need(2);
    const uint16_t v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return static_cast<int16_t>(v);
}

int32_t CdrBuf::Long() {
    Need(4);
    const uint32_t v = static_cast<uint32_t>(data_[pos_]) | static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
                       static_cast<uint32_t>(data_[pos_ + 2]) << 16 | static_cast<uint32_t>(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return static_cast<int32_t>(v);
}

void CdrBuf::Skip(size_t n) {
    Need(n);
    pos_ += n;
}

void CdrBuf::SeekTo(size_t offset) {
    if (offset > size_)
        Raise(kCdrBadLength);
    pos_ = offset;
}

// The cursor moves over the whole field of n bytes even when the text ends earlier, so the next
// read starts at the following field. A field without a zero gives all n bytes.
std::string CdrBuf::Text(size_t n) {
    Need(n);
    const char* start = reinterpret_cast<const char*>(data_ + pos_);
    const size_t length = strnlen(start, n);
    pos_ += n;
    return std::string(start, length);
}

// ---- CdrIn

CdrIn::CdrIn(MStream* stream) : stream_(stream) {
    // Positions are those of the stream, which need not start at 0. A size of 0 counts as unknown
    // and turns off the checks made ahead of reading; Read then notices the end only from the
    // count it gets back.
    pos_ = stream->GetPosition();
    size_ = stream->GetSize();
}

void CdrIn::Read(void* buffer, int32_t n) {
    if (n <= 0)
        return;
    if (size_ > 0 && n > size_ - pos_)
        Raise(kCdrShort);
    // The count goes in as the bytes wanted and comes back as the bytes delivered; a short
    // delivery is an error, never a partial result.
    int32_t got = n;
    stream_->Read(&got, buffer);
    if (got != n)
        Raise(kCdrShort);
    pos_ += n;
}

int32_t CdrIn::Long() {
    uint8_t b[4];
    Read(b, 4);
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

void CdrIn::Skip(int64_t n) {
    if (n <= 0)
        return;
    if (size_ > 0 && n > size_ - pos_)
        Raise(kCdrShort);
    // Skipping reads the bytes and drops them, so that pos_ stays in step and a stream of unknown
    // size still reports a false length.
    uint8_t piece[260];
    while (n > 0) {
        const int32_t step = static_cast<int32_t>(std::min<int64_t>(n, sizeof piece));
        Read(piece, step);
        n -= step;
    }
}

void CdrIn::ReadInto(std::vector<uint8_t>* out, int64_t n) {
    out->clear();
    if (n <= 0)
        return;
    // Never allocate beyond what the stream holds; a stream that does not
    // tell its size is read in pieces so a false length fails before it
    // costs memory.
    if (size_ > 0 && n > size_ - pos_)
        Raise(kCdrShort);
    constexpr int64_t kPiece = 1 << 16;
    while (n > 0) {
        const int32_t step = static_cast<int32_t>(std::min<int64_t>(n, kPiece));
        const size_t at = out->size();
        out->resize(at + static_cast<size_t>(step));
        Read(out->data() + at, step);
        n -= step;
    }
}

void CdrIn::SeekTo(int64_t position) {
    if (position < 0 || (size_ > 0 && position > size_))
        Raise(kCdrShort);
    // Seek answers whether the position is at the end, not whether it moved.
    stream_->Seek(static_cast<int32_t>(position));
    // The position is read back because that is the only sign that the move succeeded; pos_
    // changes only after it is confirmed.
    if (stream_->GetPosition() != position)
        Raise(kCdrShort);
    pos_ = position;
}

// ---- The walk

namespace {

// The readers whose chunks are read into memory first.
bool HasChunkReader(int16_t kind) {
    switch (kind) {
    case kCkArrw: case kCkBmp: case kCkFlgs: case kCkFtbl: case kCkGuid: case kCkLnkt: case kCkOle:
    case kCkSpnd: case kCkTspc: case kCkUsfn: case kCkLobj:
        return true;
    default:
        return false;
    }
}

bool IsWalkedList(int16_t kind) {
    switch (kind) {
    case kCkArrt: case kCkBmpt: case kCkDoc: case kCkGobj: case kCkLayr: case kCkObj: case kCkPage:
    case kCkGrp: case kCkLnkg:
        return true;
    default:
        return false;
    }
}

// The page record sits 280 bytes before the end of the page list's data:
// its 32-bit length, then the record.
constexpr int64_t kPageRecordBack = 280;

// Looks ahead for the page record, because the page's matrix is needed before the objects in the
// list are read. With n = 1000 the record's length field is at start + 720. The stream must be
// able to seek both ways.
void ReadPageList(CdrIn& in, DBIF* dbif, int64_t n, FixedMatrix* matrix, CdrContext* context) {
    if (n < kPageRecordBack)
        Raise(kCdrBadLength);
    const int64_t start = in.Position();
    in.SeekTo(start + n - kPageRecordBack);
    const int64_t length = static_cast<uint32_t>(in.Long());
    // The record must fit in the 276 bytes behind its own length field.
    if (length > kPageRecordBack - 4)
        Raise(kCdrBadLength);
    std::vector<uint8_t> record;
    in.ReadInto(&record, length);
    CdrBuf b(record.data(), record.size());
    CdrReadPageSetup(b, dbif, matrix, context);
    MtxClassify(*matrix);
    // Back to the first chunk, so that the caller walks the list from its start with the byte
    // count it already has.
    in.SeekTo(start);
}

}  // namespace

// remaining is this list's own budget. A chunk that would overdraw it raises, so a list that
// returns normally has used exactly its bytes and the parent, which has already deducted them,
// continues at the right place.
void CdrReadChunks(CdrIn& in, DBIF* dbif, int64_t remaining, uint32_t* flags, CdrContext* context,
                   const FixedMatrix& matrix, bool inGroup, int depth) {
    // Each nested list is a recursive call, so this bounds the stack a deeply nested file can use.
    if (depth > kCdrMaxDepth)
        Raise(kCdrBadLength);
    CdrLevel level;
    level.matrix = matrix;
    level.inGroup = inGroup;
    // Reused by the chunks of this level: the next ReadInto overwrites it, so a reader must copy
    // whatever it keeps beyond its call.
    std::vector<uint8_t> data;
    // The top level reads at least one chunk; a nested list whose count is
    // used up (an empty list) ends at once.
    bool first = depth == 0;
    while (remaining > 0 || first) {
        first = false;
        char id[4];
        in.Read(id, 4);
        remaining -= 4;
        const int16_t kind = CdrChunkKind(id);
        const int64_t n = static_cast<uint32_t>(in.Long());
        // The chunk's data and its pad byte (LIST chunks have none) must
        // fit in what the list has left.
        const int64_t pad = kind != kCkList && (n & 1) ? 1 : 0;
        // The 4 is the length field just read, which is not yet deducted. A chunk of 5 bytes needs
        // 5 + 4 + 1 = 10 here. The sums are 64-bit, so a length near 4 GB cannot wrap.
        if (n + 4 + pad > remaining)
            Raise(kCdrBadLength);
        remaining -= n + 4;
        if (kind == kCkList) {
            if (n < 4)
                Raise(kCdrBadLength);
            char type[4];
            in.Read(type, 4);
            // A list's length includes its 4-byte type, so only the rest belongs to the chunks
            // inside.
            const int64_t sub = n - 4;
            const int16_t listKind = CdrChunkKind(type);
            if (!IsWalkedList(listKind)) {
                in.Skip(sub);
                continue;
            }
            FixedMatrix levelMatrix = level.matrix;
            if (listKind == kCkPage) {
                // The page matrix is written to the level itself, so it also holds for lists and
                // objects that follow the page at this level.
                ReadPageList(in, dbif, sub, &level.matrix, context);
                levelMatrix = level.matrix;
            }
            const bool group = listKind == kCkGrp || listKind == kCkLnkg;
            // The group is opened before the walk and ended after it, so the elements made by the
            // nested chunks are collected in it.
            if (group)
                dbif->NewGroup(true);
            CdrReadChunks(in, dbif, sub, flags, context, levelMatrix, group, depth + 1);
            if (group) {
                context->objectsRead++;
                dbif->EndElem(false, false);
            }
            continue;
        }
        if (!HasChunkReader(kind)) {
            in.Skip(n);
        } else {
            in.ReadInto(&data, n);
            CdrBuf b(data.data(), data.size());
            switch (kind) {
            case kCkFlgs: CdrReadFlags(b, flags); break;
            case kCkSpnd: level.linkId = b.Short(); break;
            case kCkFtbl: CdrReadFontTable(b, context); break;
            case kCkTspc: CdrReadTextStyles(b, context); break;
            case kCkUsfn: CdrReadUserFonts(b, context); break;
            case kCkLnkt: CdrReadLinkTable(b, context); break;
            case kCkBmp: CdrReadBitmapChunk(b, context); break;
            case kCkGuid: CdrReadGuides(b, dbif, *context); break;
            case kCkArrw: CdrReadArrowhead(b, dbif, context); break;
            case kCkOle: CdrReadOleData(b, dbif, context); break;
            case kCkLobj: {
                const uint32_t word = *flags & 0xFFFF;
                // Either bit of kCdrFlagObject is enough. Inside a group the record is read as an
                // object whatever the flags say; outside, a record with neither object nor layer
                // bits is ignored.
                if ((word & kCdrFlagObject) || level.inGroup)
                    CdrReadObject(b, dbif, context, &level);
                else if (word & kCdrFlagLayer)
                    CdrReadLayer(b, dbif, word, context);
                break;
            }
            default:
                break;
            }
        }
        if (pad) {
            in.Skip(1);
            remaining -= 1;
        }
    }
    // An envelope tied to this list ends with it; otherwise it would go on warping the objects
    // after the list.
    if (level.envelopeScope && !context->envelopes.empty())
        context->envelopes.pop_back();
}

void CdrReadFile(DBIF* dbif, CdrIn& in, CdrContext* context) {
    CdrLoadFontNames(context);
    char magic[4];
    uint8_t raw[4];
    // A stream too short for the header is not a file of this form.
    try {
        in.Read(magic, 4);
        if (std::memcmp(magic, "RIFF", 4) != 0)
            Raise(kCdrNotThisForm);
        in.Read(raw, 4);
        in.Read(magic, 4);
        if (std::memcmp(magic, "CDR ", 4) != 0)
            Raise(kCdrNotThisForm);
    } catch (const ExceptionRec& e) {
        // Only the short-stream error is translated; other errors, including kCdrNotThisForm
        // raised above, pass on unchanged.
        if (e.code() == kCdrShort)
            Raise(kCdrNotThisForm);
        throw;
    }
    const int64_t length = static_cast<int64_t>(static_cast<uint32_t>(raw[0]) | static_cast<uint32_t>(raw[1]) << 8 |
                                                static_cast<uint32_t>(raw[2]) << 16 |
                                                static_cast<uint32_t>(raw[3]) << 24);
    // With no flag set, an "lobj" outside a group is ignored until a "flgs" chunk has been read.
    uint32_t flags = 0;
    FixedMatrix matrix{0, 0, kFixedOne, 0, 0, kFixedOne, 0, 0};
    MtxClassify(matrix);
    // The RIFF length counts the 4-byte form type, which has already been read.
    CdrReadChunks(in, dbif, length - 4, &flags, context, matrix, false, 0);
    CdrFlushPendingLink(dbif, context);
}

}  // namespace iw::cdr

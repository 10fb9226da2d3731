// The document tables and setup chunks of a CorelDRAW drawing: fonts, text
// styles, user-font bindings, links, bitmaps, page setup, layers, guides.

#include <climits>
#include <cstdlib>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Props/Data.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Resources/AppResources.h"
#include "import/cdr/CdrContainer.h"

namespace iw::cdr {

namespace {
constexpr int32_t kKnownFontList = 1400;
constexpr int kKnownFontCount = 42;
constexpr int32_t kMissingResource = 7;
constexpr size_t kFontEntryBytes = 36, kUserFontBytes = 152;
}  // namespace

// Must run before CdrReadUserFonts, which can bind numbers only to names already listed here. A
// second call replaces the list and drops all bindings made so far.
void CdrLoadFontNames(CdrContext* context) {
    context->knownFonts.assign(kKnownFontCount, CdrKnownFont{});
    for (int i = 0; i < kKnownFontCount; ++i) {
        std::string name;
        try {
            // String numbers in the list start at 1, so slot 0 takes string 1 and slot 41 takes
            // string 42. A failed load is treated like an empty string, and both end in
            // kMissingResource.
            name = LoadListString(kKnownFontList, i + 1);
        } catch (const ExceptionRec&) {
            name.clear();
        }
        if (name.empty())
            Raise(kMissingResource);
        if (name.size() > 19)
            name.resize(19);
        context->knownFonts[static_cast<size_t>(i)].name = name;
    }
}

// A short chunk is accepted and its absent high bytes read as zero. The bytes 08 01 give 0x0108,
// the two bits that together make CdrReadLayer hide a layer.
void CdrReadFlags(CdrBuf& b, uint32_t* flags) {
    // At most four bytes, little-endian, into the word.
    uint32_t word = 0;
    const size_t n = std::min<size_t>(b.Left(), 4);
    for (size_t i = 0; i < n; ++i)
        word |= static_cast<uint32_t>(b.Byte()) << (8 * i);
    *flags = word;
}

void CdrReadFontTable(CdrBuf& b, CdrContext* context) {
    context->fonts.clear();
    // The count comes from the whole chunk size, so the cursor has to be at the start. Trailing
    // bytes short of a full entry are ignored.
    const size_t count = b.Size() / kFontEntryBytes;
    for (size_t i = 0; i < count; ++i) {
        CdrFontEntry entry;
        entry.id = b.Short();
        entry.name = b.Text(kFontEntryBytes - 2);
        // Repeated ids are kept in file order, and FontNameFor takes the first match.
        context->fonts.push_back(std::move(entry));
    }
    // Set even when the table is empty, because CdrStyleFont asks whether a table was read, not
    // whether it has entries.
    context->hasFonts = true;
}

// Consecutive equal ids share one 12-byte record, and entries with skipId have none. With skipId
// 9, the ids 5, 5, 9, 7 read two records: the first serves entries 0 to 2, the second entry 3.
// Reading a record for a repeated id would put all later ones out of step.
void CdrReadTextStyles(CdrBuf& b, CdrContext* context) {
    const int16_t skipId = b.Short();
    const int16_t count = b.Short();
    b.Skip(2);
    if (count < 0)
        Raise(kCdrBadLength);
    // The ids, then the records; the count is checked against the chunk
    // before the table is made.
    b.Need(static_cast<size_t>(count + 1) * 2);
    // One id more than count is stored. The extra entry gets no record and stays undefined.
    std::vector<CdrStyle> table(static_cast<size_t>(count) + 1);
    for (auto& entry : table)
        entry.id = b.Short();
    // Six header bytes and count + 1 ids end on a multiple of four only when count is even. With
    // count 3 they end at 14, and the skip moves the records to 16.
    if (count & 1)
        b.Skip(2);
    CdrStyle last;
    int32_t previous = -1;
    for (int16_t k = 0; k < count; ++k) {
        const int16_t id = table[static_cast<size_t>(k)].id;
        if (id != previous && id != skipId) {
            b.Skip(2);
            last.fontId = b.Short();
            last.size = b.Short();
            last.flags = b.Byte();
            b.Skip(5);
            last.defined = true;
            previous = id;
        }
        // Entries before the first record read keep the default style
        // (defined false); the others repeat the last record.
        CdrStyle& entry = table[static_cast<size_t>(k)];
        // The copy of the last record would overwrite the entry's own id, so the id is saved and
        // put back.
        const int16_t keep = entry.id;
        entry = last;
        entry.id = keep;
    }
    // The table is handed over after the last read, so a chunk that raises midway leaves the
    // earlier styles in place.
    context->styles = std::move(table);
    context->hasStyles = true;
}

// Each record is 152 bytes: number, gap of 2, name of 20, gap of 128. Names that match no known
// font are passed over.
void CdrReadUserFonts(CdrBuf& b, CdrContext* context) {
    const size_t count = b.Size() / kUserFontBytes;
    for (size_t i = 0; i < count; ++i) {
        const int16_t number = b.Short();
        b.Skip(2);
        const std::string name = b.Text(20);
        b.Skip(128);
        for (auto& known : context->knownFonts) {
            if (known.name != name)
                continue;
            // Number 0 means not yet bound. Binding the same number again is accepted, while a
            // different one raises.
            if (known.number != 0 && known.number != number)
                Raise(kCdrFontBound);
            known.number = number;
            break;
        }
    }
}

void CdrReadLinkTable(CdrBuf& b, CdrContext* context) {
    b.Skip(2);
    const int16_t count = b.Short();
    b.Skip(2);
    const int16_t header = b.Short();
    if (count < 0 || header < 8)
        Raise(kCdrBadLength);
    // The header length includes the eight bytes read so far, so a header of 12 leaves 4 to skip.
    b.Skip(static_cast<size_t>(header - 8));
    // Each entry is at least three bytes: a count the chunk cannot hold is
    // refused before the table is made.
    b.Need(static_cast<size_t>(count) * 3);
    std::vector<CdrLink> links(static_cast<size_t>(count));
    for (auto& link : links) {
        link.id = b.Short();
        link.kind = static_cast<char>(b.Byte());
        // The kind decides how many bytes follow the first three: six for 'e', two for 'f', five
        // for 'h' and none for other kinds. A wrong size here would shift all later entries.
        if (link.kind == 'e') {
            link.a = b.Short();
            link.b = b.Short();
            link.c = b.Short();
        } else if (link.kind == 'f') {
            link.a = b.Short();
        } else if (link.kind == 'h') {
            b.Skip(3);
            link.a = b.Short();
        }
    }
    context->links = std::move(links);
    context->hasLinks = true;
}

void CdrReadBitmapChunk(CdrBuf& b, CdrContext* context) {
    CdrBitmap bitmap;
    bitmap.number = b.Short();
    // The rest of the chunk is copied, since the context keeps bitmaps after this buffer has been
    // read.
    bitmap.data.assign(b.Here(), b.Here() + b.Left());
    b.Skip(b.Left());
    context->bitmaps.push_back(std::move(bitmap));
}

void CdrReadOleData(CdrBuf& b, DBIF* dbif, CdrContext* context) {
    if (!context->olePending)
        return;
    // The pending mark is cleared before anything can return or raise, so the waiting matrix
    // serves one data chunk at most.
    context->olePending = false;
    Block* block = dbif->GetBlock();
    if (!block)
        return;
    const size_t n = b.Left();
    // 28 is the size of the matrix record built below, 4 bytes of flags and zero plus six 4-byte
    // entries. The limit keeps the total within int32_t.
    if (n > static_cast<size_t>(INT32_MAX) - 28)
        Raise(kCdrBadLength);
    // The matrix record as the object system lays it out: the flag word,
    // a zero word, then a, b, c, d, tx, ty; little-endian.
    std::vector<uint8_t> head;
    auto put16 = [&head](uint16_t v) {
        head.push_back(static_cast<uint8_t>(v));
        head.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto put32 = [&](int32_t v) {
        put16(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF));
        put16(static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16));
    };
    const FixedMatrix& m = context->oleMatrix;
    put16(m.flags);
    put16(0);
    // The entries go out as raw 32-bit values. The flag word written first tells whether they are
    // floats or 16.16.
    for (int32_t v : {m.a, m.b, m.c, m.d, m.tx, m.ty})
        put32(v);
    OPtr<DataList> data(NewDataList(static_cast<int32_t>(n + head.size())));
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(head.size()), head.data());
    if (n > 0)
        BlobWriteBytes(data.get(), static_cast<int32_t>(head.size()), static_cast<int32_t>(n), b.Here());
    b.Skip(n);
    MName* key = MNameIntern("WINDOWS_OLE_IMPORTS");
    auto* list = ObjectCast<MList>(block->GetAttr(key));
    // The first import creates the list on the block, and later ones append to it.
    if (!list) {
        OPtr<MList> made(NewMList(classid::kDataList));
        block->SetAttr(key, made.get());
        list = made.get();
    }
    list->Append(data.get());
}

// Positions are relative to the page centre, so CdrReadPageSetup has to fill in the half sizes
// first. With a half width of 400, a converted position of 100 without the 0x80 bit lands at 300;
// with the bit, the position is added to the half height.
void CdrReadGuides(CdrBuf& b, DBIF* dbif, const CdrContext& context) {
    const int16_t count = b.Short();
    b.Skip(2);
    if (count < 0)
        Raise(kCdrBadLength);
    b.Need(static_cast<size_t>(count) * 3);
    for (int16_t i = 0; i < count; ++i) {
        const int16_t position = b.Short();
        const uint8_t flag = b.Byte();
        if (flag & 0x80)
            dbif->AddGuide(true, CdrConv(position) + context.pageHalfHeight);
        else
            dbif->AddGuide(false, context.pageHalfWidth - CdrConv(position));
    }
}

void CdrReadLayer(CdrBuf& b, DBIF* dbif, uint32_t flags, CdrContext* context) {
    const int16_t length = b.Short();
    b.Skip(23);
    // The length covers the 25 bytes already read, so 31 means a six-byte name and 25 an empty
    // one. Checking first keeps the subtraction from going negative and becoming a huge size_t.
    if (length < 25)
        Raise(kCdrBadLength);
    std::string name = b.Text(static_cast<size_t>(length - 25));
    if (name.size() > 259)
        name.resize(259);
    // A layer is hidden only when both bits are set; either one alone leaves it visible.
    const bool visible = !((flags & 0x0100) && (flags & 0x0008));
    const bool locked = (flags & 0x0010) != 0;
    dbif->UseLayer(name.c_str(), true, true, visible, locked);
    context->layers.push_back(name);
}

int16_t CdrPaperCode(uint8_t kind) {
    static constexpr int16_t kCodes[] = {0, 2, 6, 10, 7, 4, 8, 5, 9, 9};
    // Kinds past the end of the table give 0, the same code as kind 0.
    return kind < std::size(kCodes) ? kCodes[kind] : 0;
}

void CdrReadPageSetup(CdrBuf& b, DBIF* dbif, FixedMatrix* matrix, CdrContext* context) {
    const uint8_t kind = b.Byte();
    const uint8_t orientation = b.Byte();
    b.Skip(8);
    const int16_t halfWidth = b.Short();
    const int16_t halfHeight = b.Short();
    // Widened before abs, because the negation of -32768 does not fit in 16 bits.
    const Fixed hw = CdrConv(std::abs(static_cast<int32_t>(halfWidth)));
    const Fixed hh = CdrConv(std::abs(static_cast<int32_t>(halfHeight)));
    context->pageHalfWidth = hw;
    context->pageHalfHeight = hh;
    // The drawing's origin is the page centre. Moving by half the page puts it at the corner, and
    // the other matrix entries stay as the caller set them.
    matrix->tx = hw;
    matrix->ty = hh;
    dbif->SetPaper(nullptr, orientation == 0);
    dbif->SetPageSizeKind(FixedPoint{2 * hw, 2 * hh}, CdrPaperCode(kind));
    dbif->SetUnits(2);
}

}  // namespace iw::cdr

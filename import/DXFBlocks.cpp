// DXF blocks and inserts: the BLOCKS section notes where each block's
// entities begin; an INSERT reads them again there, through the insert's
// transformation, into a new group.

#include <cstring>
#include <strings.h>

#include "Core/Db/DBIF.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"
#include "import/DXFImport.h"

namespace iw {

namespace dxfblocks_detail {

// A block whose name has this many characters or more is never inserted.
constexpr size_t kLongestBlockName = 31;
// Kept in the flags of a block record in place of its group 70 value; DxfFindBlock passes over
// records that carry it.
constexpr uint16_t kNameTooLong = 128;

// The insert on the stack while its block is expanded, taken off on
// every way out.
class InsertScope {
public:
    // Stores the address of the insert, which must outlive the scope; DxfReadInsert keeps it in
    // its own frame. The slot index is the depth after the push, so the outermost insert uses slot
    // 1.
    explicit InsertScope(const DxfInsertRec& insert) {
        DxfImportContext& dxf = TheDxfImport();
        dxf.inserts.push_back(&insert);
        DxfReaderState& shared = TheDxfReaderState();
        shared.depth = static_cast<int16_t>(dxf.inserts.size());
        shared.insertions[shared.depth] = insert.head.attr;
    }
    ~InsertScope() {
        DxfImportContext& dxf = TheDxfImport();
        DxfReaderState& shared = TheDxfReaderState();
        // The slot is cleared while depth still names it, before the pop lowers the depth.
        shared.insertions[shared.depth] = DxfEntity{};
        dxf.inserts.pop_back();
        shared.depth = static_cast<int16_t>(dxf.inserts.size());
    }
    InsertScope(const InsertScope&) = delete;
    InsertScope& operator=(const InsertScope&) = delete;
};

// Needs the stream already at the block's body. Reads its entities into a new group and answers
// whether one of them produced something; an insert that gave nothing is dropped again with its
// group.
bool ExpandBlock(const DxfInsertRec& insert) {
    DxfImportContext& dxf = TheDxfImport();
    InsertScope scope(insert);
    dxf.dbif->NewGroup(false);
    DxfNextPair();
    while (dxf.code == 999)
        DxfNextPair();
    if (dxf.code != 0)
        Raise(kDxfErrBadLine);
    bool produced = false;
    for (;;) {
        // No pair is read in this loop: the dispatch stops on the code 0 pair that opens the next
        // entity, which is the keyword tested here.
        const int16_t id = DxfKeywordId(dxf.value);
        if (id == kDxfEndBlk)
            break;
        // A body runs to its ENDBLK; the end of the section or the file
        // before it is a broken file.
        if (id == kDxfEndSec || id == kDxfEof || id == kDxfBlock || id == kDxfSection)
            Raise(kDxfErrBadLine);
        // The call stands first in the expression; behind a true produced it would be skipped and
        // the loop would stay on the same keyword.
        produced = DxfDispatchEntity() || produced;
    }
    if (produced)
        dxf.dbif->EndElem(true, false);
    else
        dxf.dbif->Pop();
    return produced;
}

}  // namespace dxfblocks_detail

// Names match without regard to case, and the first of two equal names wins. The record stays in
// the import context; null means no such block.
const DxfBlockRec* DxfFindBlock(const char* name) {
    for (const DxfBlockRec& b : TheDxfImport().blocks)
        if (b.flags != dxfblocks_detail::kNameTooLong && strcasecmp(b.name.c_str(), name) == 0)
            return &b;
    return nullptr;
}

void DxfReadBlocks() {
    using namespace dxfblocks_detail;
    DxfImportContext& dxf = TheDxfImport();
    // The section is accepted in state 2 alone and leaves state 3 behind.
    if (dxf.sectionState != 2)
        Raise(kDxfErrBadLine);
    DxfNextPair();
    for (;;) {
        if (dxf.code != 0) {
            DxfNextPair();
            continue;
        }
        const int16_t id = DxfKeywordId(dxf.value);
        if (id == kDxfEndSec)
            break;
        if (id != kDxfBlock) {
            DxfNextPair();
            continue;
        }
        // The loop below takes the pairs of the BLOCK itself. The body is not built here: the
        // outer loop passes over its entities until the next BLOCK or ENDSEC.
        DxfBlockRec& block = dxf.blocks.emplace_back();
        bool tooLong = false;
        for (;;) {
            DxfNextPair();
            if (dxf.code == 0) {
                // The start of the pair, not the position after it, so a seek there reads the
                // first entity's keyword again. For an empty block that keyword is ENDBLK.
                block.bodyPosition = dxf.pairStart;
                break;
            }
            switch (dxf.code) {
            case 2:
                tooLong = std::strlen(dxf.value) > kLongestBlockName;
                block.name = tooLong ? std::string() : std::string(dxf.value);
                break;
            case 10: block.base.x = dxf.number; break;
            case 20: block.base.y = dxf.number; break;
            case 30: block.base.z = dxf.number; break;
            case 70: block.flags = static_cast<uint16_t>(DxfValue16()); break;
            default: break;
            }
        }
        // Set after the pairs, because a group 70 that follows the name would overwrite it.
        if (tooLong)
            block.flags = kNameTooLong;
    }
    dxf.sectionState = 3;
}

void DxfReadInsert(bool* produced) {
    using namespace dxfblocks_detail;
    DxfImportContext& dxf = TheDxfImport();
    *produced = false;
    DxfInsertRec insert;
    for (;;) {
        DxfNextPair();
        const int32_t code = dxf.code;
        if (code == 0)
            break;
        switch (code) {
        case 6: DxfReadLineTypeGroup(&insert.head, true); break;
        case 8: insert.head.attr.layer = DxfFindLayer(dxf.value); break;
        case 62: insert.head.attr.color = DxfValue16(); break;
        case 210: insert.head.extrusion.x = dxf.number; break;
        case 220: insert.head.extrusion.y = dxf.number; break;
        case 230: insert.head.extrusion.z = dxf.number; break;
        // A name not found among the blocks read so far gives null, and the insert is left out
        // below.
        case 2: insert.block = DxfFindBlock(dxf.value); break;
        case 10: insert.at.x = dxf.number; break;
        case 20: insert.at.y = dxf.number; break;
        case 30: insert.at.z = dxf.number; break;
        case 41: insert.sx = dxf.number; break;
        case 42: insert.sy = dxf.number; break;
        case 43: insert.sz = dxf.number; break;
        case 50: insert.rotation = dxf.number; break;
        case 70: insert.columns = DxfValue16(); break;
        case 71: insert.rows = DxfValue16(); break;
        case 44: insert.columnSpacing = dxf.number; break;
        case 45: insert.rowSpacing = dxf.number; break;
        default: break;
        }
    }
    // These returns come before any seek, so the closing pair of the INSERT is still current and
    // the caller goes on from it.
    if (!insert.block || !insert.head.attr.layer ||
        dxf.inserts.size() >= static_cast<size_t>(kDxfMaxInsertDepth))
        return;
    // Stops recursion: if A inserts B and B inserts A, the inner A is skipped. An exact comparison
    // is enough, since both names come from block records.
    for (const DxfInsertRec* outer : dxf.inserts)
        if (outer->block && outer->block->name == insert.block->name)
            return;
    insert.head.extrusionLength = DxfVecLength(insert.head.extrusion);
    insert.object = DxfArbitraryAxis(insert.head.extrusion, insert.head.extrusionLength);
    insert.rotScale = DxfRotScaleMatrix(insert.rotation, insert.sx, insert.sy, insert.sz);
    DxfFinishHead(&insert.head, false);
    // The pair that ended the INSERT is read again after the expansion.
    const int32_t resume = dxf.stream->GetPosition();
    const int32_t resumePair = dxf.pairStart;
    char keyword[sizeof dxf.value];
    // The keyword has to be copied, as the pairs of the block overwrite dxf.value.
    std::memcpy(keyword, dxf.value, sizeof keyword);
    DXFSeek(dxf.stream, insert.block->bodyPosition);
    const int16_t depth = dxf.dbif->GetDepth();
    try {
        *produced = ExpandBlock(insert);
    } catch (const ExceptionRec& e) {
        // InsertScope has already taken the insert off the stack when this runs. The pops remove
        // the open group and whatever lies above it; other errors go on to the caller.
        if (e.code() != kDxfErrBehindEye)
            throw;
        const int16_t now = dxf.dbif->GetDepth();
        if (now > depth)
            dxf.dbif->Pop(static_cast<int16_t>(now - depth));
        *produced = false;
    }
    DXFSeek(dxf.stream, resume);
    // The seek returns to the position after the closing pair, so the pair itself is put back by
    // hand and the caller finds the next entity as if no block had been read.
    dxf.code = 0;
    dxf.pairStart = resumePair;
    std::memcpy(dxf.value, keyword, sizeof keyword);
}

}  // namespace iw

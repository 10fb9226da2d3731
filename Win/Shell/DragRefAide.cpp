#include "Win/Shell/DragRefAide.h"
#include "Win/Shell/ClipPng.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppResources.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Shell/ClipFormats.h"
#include "Win/Shell/ClipRenderings.h"
#include "Win/Shell/IwApp.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"
#include "Core/Command/PasteBd.h"
#include "platform/clipboard.h"
#include "platform/constants.h"
#include "platform/dnd.h"
#include "platform/gfx.h"

namespace iw {

namespace dragrefaide_detail {

MList* TypeList(const char* key) {
    BlackBoard* app = GetAppBoard();
    return app ? ObjectCast<MList>(app->Lookup(MNameIntern(key))) : nullptr;
}

// A memory block the stream reads or that a stream allocated, freed
// however the use ends.
struct BlockHolder {
    Handle block = nullptr;
    ~BlockHolder() {
        if (block)
            HandleDispose(block);
    }
};

// The paste board's picture types: items of string list 20120.
constexpr int32_t kDataTypeList = 20120, kEpsPreviewItem = 4;

MName* ListType(int32_t item) {
    const std::string name = LoadListString(kDataTypeList, item);
    return name.empty() ? nullptr : MNameIntern(name);
}

uint32_t ReadLE(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The dropped bitmap (a packed DIB) decoded with the dropped palette and
// written again as a packed DIB with its file header, as the bitmap readers
// take it. -16 (bad data) when the bitmap cannot be decoded.
std::vector<uint8_t> RebuildDroppedBitmap(const std::vector<uint8_t>& dib, const std::vector<uint8_t>* palette) {
    const std::vector<uint8_t> mapped = palette ? ApplyDroppedPalette(dib, *palette) : dib;
    const plat::Bitmap bitmap = plat::Bitmap::fromPackedDib(mapped.data(), mapped.size());
    if (bitmap.empty())
        Raise(err::kBadData);
    // True colour, so the colours the palette gave are kept as they are.
    std::vector<uint8_t> rebuilt = BitmapToPackedDIB(bitmap, 24, 0, true);
    if (rebuilt.empty())
        Raise(err::kBadData);
    return rebuilt;
}

}  // namespace dragrefaide_detail

std::vector<uint8_t> ApplyDroppedPalette(const std::vector<uint8_t>& dib, const std::vector<uint8_t>& palette) {
    using dragrefaide_detail::ReadLE;
    // BITMAPINFOHEADER: size 4, width 4, height 4, planes 2, bit count 2,
    // compression 4, image size 4, resolutions 8, colours used 4, important 4.
    constexpr size_t kInfoHeader = 40;
    if (dib.size() < kInfoHeader || palette.size() < 4)
        return dib;
    const uint32_t headerSize = ReadLE(dib.data(), 4);
    const uint32_t bitCount = ReadLE(dib.data() + 14, 2);
    if (headerSize < kInfoHeader || headerSize > dib.size() || bitCount == 0 || bitCount > 8)
        return dib;
    const uint32_t used = ReadLE(dib.data() + 32, 4);
    const uint32_t tableCount = used != 0 && used <= (1u << bitCount) ? used : (1u << bitCount);
    if (headerSize + uint64_t{tableCount} * 4 > dib.size())
        return dib;
    // LOGPALETTE: version 2, entry count 2, entries of red, green, blue,
    // flags; a count past the data is cut to what is there.
    const size_t entries = std::min<size_t>(ReadLE(palette.data() + 2, 2), (palette.size() - 4) / 4);
    if (entries == 0)
        return dib;
    std::vector<uint8_t> out = dib;
    for (uint32_t i = 0; i < tableCount; ++i) {
        uint8_t* quad = out.data() + headerSize + i * 4;  // blue, green, red, reserved
        int64_t best = std::numeric_limits<int64_t>::max();
        size_t pick = 0;
        for (size_t e = 0; e < entries; ++e) {
            const uint8_t* pe = palette.data() + 4 + e * 4;
            const int64_t dr = int64_t{pe[0]} - quad[2], dg = int64_t{pe[1]} - quad[1], db = int64_t{pe[2]} - quad[0];
            const int64_t d = dr * dr + dg * dg + db * db;
            if (d < best) {
                best = d;
                pick = e;
            }
        }
        const uint8_t* pe = palette.data() + 4 + pick * 4;
        quad[0] = pe[2];
        quad[1] = pe[1];
        quad[2] = pe[0];
    }
    return out;
}

MName* DragRenderedType(uint32_t format) {
    MName* eps = MNameIntern("DataTypeEPS");
    if (format != 0 && format == TransferClipFormat(eps)) {
        if (GetPrefBool("Photoshop3Paste"))
            return MNameIntern("DataTypeAICB");
        if (GetPrefBool("Photoshop4RGBPaste"))
            return MNameIntern("DataTypePhotoshop4RGB");
        return eps;
    }
    return ClipFormatToDataType(format);
}

IW_REGISTER_CLASS(DragRefAide);

DragRefAide* NewDragRefAide() {
    auto* aide = new DragRefAide();
    try {
        aide->InitAide(classid::kDragRefAide);
    } catch (...) {
        delete aide;
        throw;
    }
    return aide;
}

MName* FindDropFormat(const plat::DragData& data, uint32_t* format) {
    MList* types = dragrefaide_detail::TypeList("DragImportTypes");
    for (int32_t i = 0; types && i < types->Count(); ++i) {
        auto* type = ObjectCast<MName>(types->At(i));
        const uint32_t f = DataTypeToClipFormat(type);
        if (f != 0 && data.has(f)) {
            if (format)
                *format = f;
            return type;
        }
    }
    return nullptr;
}

Object* FindDragImporter(const plat::DragData& data) {
    MName* type = FindDropFormat(data, nullptr);
    MList* readers = type ? ReadersFor(type) : nullptr;
    return readers && readers->Count() > 0 ? readers->At(0) : nullptr;
}

std::vector<uint32_t> DragExportFormats() {
    std::vector<uint32_t> formats;
    MList* types = dragrefaide_detail::TypeList("DragExportTypes");
    for (int32_t i = 0; types && i < types->Count(); ++i)
        if (const uint32_t f = DataTypeToClipFormat(ObjectCast<MName>(types->At(i))); f != 0)
            formats.push_back(f);
    return formats;
}

bool DragRefAide::CanLoadDataObject() const {
    return data_ && FindDropFormat(*data_, nullptr) != nullptr;
}

void DragRefAide::LoadFromDataObject(PasteBd* board) {
    if (!board)
        return;
    uint32_t format = 0;
    MName* type = data_ ? FindDropFormat(*data_, &format) : nullptr;
    if (!type) {
        // Nothing on offer that a drop takes: nothing is pasted.
        board->ClearContents();
        return;
    }
    using namespace dragrefaide_detail;
    std::vector<uint8_t> bytes;
    if (!data_->get(format, bytes) || bytes.empty())
        return;
    if (format == plat::CF_BITMAP || format == plat::CF_DIB) {
        // A bitmap comes with the palette it was drawn with when the source
        // offers one; it is decoded with it and arrives as a bitmap again.
        std::vector<uint8_t> palette;
        const bool withPalette = data_->has(plat::CF_PALETTE) && data_->get(plat::CF_PALETTE, palette);
        bytes = RebuildDroppedBitmap(bytes, withPalette ? &palette : nullptr);
    } else if (type == MNameIntern("DataTypeASCII")) {
        // Plain text ends at its first zero byte.
        bytes.erase(std::find(bytes.begin(), bytes.end(), uint8_t{0}), bytes.end());
        if (bytes.empty())
            return;
    }
    // EPS with a preview is read by the EPS readers.
    MName* readAs = type == ListType(kEpsPreviewItem) ? MNameIntern("DataTypeEPS") : type;
    if (!HasReadersFor(readAs))
        return;
    BlockHolder block;
    block.block = HandleNew(bytes.size(), false);
    if (!block.block)
        Raise(err::kMemory);
    std::memcpy(HandleDeref(block.block), bytes.data(), bytes.size());
    // Read as a paste reads: the readers of the type in turn, the winning
    // reader's after-read step on the document (its links, colour profiles
    // and fonts), and the mark of data from another program. The stream
    // is closed whether the reading ends or fails; the block goes with the
    // holder.
    OPtr<PCStream> stream(NewPCStream(block.block));
    struct Closer {
        PCStream* stream;
        ~Closer() { stream->Close(); }
    } closer{stream.get()};
    if (format == plat::CF_METAFILEPICT || format == plat::CF_ENHMETAFILE)
        stream->SetNoUnlock();
    board->ReadData(readAs, stream.get());
}

bool DragRefAide::RenderToDataObject(PasteBd* board, uint32_t format, std::vector<uint8_t>& out) {
    Object* contents = board ? board->GetHeldContents() : nullptr;
    // Pictures are drawn, not written: the metafiles and the bitmap as a
    // packed DIB at 72 dots per inch, 24 bits.
    switch (format) {
        case plat::CF_ENHMETAFILE:
        case plat::CF_METAFILEPICT:
            if (!contents)
                return false;
            // A dragged metafile carries the document when the preferences
            // ask for it.
            out = RenderMetafile(contents, board->GetDocument(), format == plat::CF_ENHMETAFILE);
            return !out.empty();
        case plat::CF_BITMAP:
        case plat::CF_DIB:
            if (!contents)
                return false;
            out = RenderToDIB(contents, nullptr, 24, 0, nullptr, false);
            return !out.empty();
        default:
            break;
    }
    MName* type = DragRenderedType(format);
    if (ClipboardDrawsPNG(type)) {
        if (!contents)
            return false;
        out = RenderPNG(contents, board->GetDocument());
        return !out.empty();
    }
    MList* writers = type ? WritersFor(type) : nullptr;
    auto* writer = writers && writers->Count() > 0 ? dynamic_cast<Writer*>(writers->At(0)) : nullptr;
    if (!contents || !writer)
        return false;
    OPtr<Object> hold(contents);
    dragrefaide_detail::BlockHolder block;
    OPtr<PCStream> stream(NewPCStream(nullptr));
    try {
        stream->Open(kStreamWrite);
        writer->Write(type, stream.get(), contents, nullptr, nullptr);
    } catch (...) {
        block.block = stream->GetHandle();
        stream->Close();
        throw;
    }
    block.block = stream->GetHandle();
    const int32_t size = stream->GetSize();
    stream->Close();
    if (!block.block || size <= 0)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(HandleDeref(block.block));
    out.assign(bytes, bytes + size);
    return true;
}

OPtr<PasteBd> NewPasterForDrag(BlackBoard* appBoard, DragRefAide* reference) {
    // The reference is the board's aide, so that a copy into the board
    // stays off the desktop clipboard.
    OPtr<PasteBd> board(NewPasteBdForAide(appBoard, reference));
    if (reference)
        reference->LoadFromDataObject(board.get());
    return board;
}

}  // namespace iw

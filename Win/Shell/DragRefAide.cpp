#include "Win/Shell/DragRefAide.h"
#include "Win/Shell/ClipPng.h"

#include <cstring>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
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

}  // namespace dragrefaide_detail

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
    std::vector<uint8_t> bytes;
    if (!HasReadersFor(type) || !data_->get(format, bytes) || bytes.empty())
        return;
    dragrefaide_detail::BlockHolder block;
    block.block = HandleNew(bytes.size(), false);
    if (!block.block)
        Raise(err::kMemory);
    std::memcpy(HandleDeref(block.block), bytes.data(), bytes.size());
    // Read as a paste reads: the readers of the type in turn, the winning
    // reader's after-read step on the document (its links, colour profiles
    // and fonts), and the mark of data from another program.
    OPtr<PCStream> stream(NewPCStream(block.block));
    board->ReadData(type, stream.get());
    stream->Close();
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
    MName* type = ClipFormatToDataType(format);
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

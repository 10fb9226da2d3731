/*
 * Holds the application's copied contents and the record of the last attribute copy, and links
 * them to the desktop clipboard through an aide. A copy enters by Put, which stores the contents,
 * lets the aide offer them and then republishes the board's Pasteboard value; a paste asks
 * GetContents, where the aide may refresh them first. Writers run inside a scope that raises
 * shared write values and restores them. Making the manager also installs the hook that drops
 * closing documents as the contents' source.
 */
#include "Core/Command/PasteBd.h"
#include "Core/Props/ContainerServices.h"

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OutlineWriteSwitches.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MetaClass.h"

#include <utility>

namespace iw {

IW_REGISTER_CLASS(PasteBd);
IW_REGISTER_CLASS(OLEPasteBd);

namespace paste_bd_detail {

struct PasteBdState : RuntimeState {
    OPtr<PasteBd> board;
};

struct ClipboardWriteRuntime : RuntimeState {
    ClipboardWriteState values;
};

// The application board's "Pasteboard" stored again with its own value:
// its listeners (the menu manager) hear that the clipboard changed.
void RepublishPasteboard() {
    BlackBoard* board = GetAppBoard();
    MName* key = MNameIntern("Pasteboard");
    // Without a board that declares the key nothing is stored, so this does not create the value
    // by itself.
    if (board && board->DeclaringBoard(key))
        board->Set(key, board->Lookup(key));
}

// Raises the clipboard-write values for one write and lowers them again,
// also when the writer raises.
class ClipboardWriteScope {
public:
    // The old values are copied before the new ones are set, so a write nested in another gives
    // the outer write its values back. Only the Photoshop 4 RGB type switches outline rendering;
    // other types keep the current one.
    ClipboardWriteScope(MName* dataType, Object* object)
        : saved_(GetClipboardWriteState()),
          outlines_(dataType == MNameIntern("DataTypePhotoshop4RGB") ? OutlineRendering::kClipboard
                                                                      : CurrentOutlineRendering()) {
        ClipboardWriteState& values = GetClipboardWriteState();
        values.writing = true;
        values.photoshop4Rgb = dataType == MNameIntern("DataTypePhotoshop4RGB");
        values.object = object;
    }
    ~ClipboardWriteScope() {
        ClipboardWriteState& values = GetClipboardWriteState();
        // The failure flag outlives the restore so that the caller can read it after the write.
        // Neither end of the scope lowers it, so a caller that tests one write has to clear it
        // beforehand.
        const bool failed = values.writerFailed;
        values = saved_;
        values.writerFailed = failed;
    }
    ClipboardWriteScope(const ClipboardWriteScope&) = delete;
    ClipboardWriteScope& operator=(const ClipboardWriteScope&) = delete;

private:
    ClipboardWriteState saved_;
    OutlineRenderingScope outlines_;  // text blocks write outlines into the picture
    ContainerWriteScope container_;
};

}  // namespace paste_bd_detail

void NotifyClipboardChanged() {
    paste_bd_detail::RepublishPasteboard();
}

ClipboardWriteState& GetClipboardWriteState() {
    return Runtime::Get().State<paste_bd_detail::ClipboardWriteRuntime>().values;
}

PasteBd::~PasteBd() {
    contents_.reset();
}

void PasteBd::SwapMembers(Object& other) {
    VeltoManager::SwapMembers(other);
    auto& o = static_cast<PasteBd&>(other);
    std::swap(attributes_, o.attributes_);
    std::swap(contents_, o.contents_);
    std::swap(document_, o.document_);
    std::swap(cutFlag_, o.cutFlag_);
    std::swap(puts_, o.puts_);
    std::swap(busy_, o.busy_);
}

// The state is first looked up without creating it, so the closing hook is installed just when a
// manager has to be made. The reference must not be kept across a runtime reset.
PasteBd& PasteBd::Get() {
    Runtime& runtime = Runtime::Get();
    if (auto* state = runtime.StateIfPresent<paste_bd_detail::PasteBdState>(); state && state->board)
        return *state->board;
    // The clipboard, once made, hears of every document that closes.
    SetDocumentClosingHook(&ForgetClipboardSource);
    auto& state = runtime.State<paste_bd_detail::PasteBdState>();
    state.board = OPtr<PasteBd>(NewPasteBd(GetAppBoard()));
    return *state.board;
}

Object* PasteBd::CreateAide() {
    Object* made = nullptr;
    try {
        made = NewObjectByClassId(classid::kPasteBdAide);
    } catch (const ExceptionRec& e) {
        // Running out of memory is passed on, since it says nothing about whether the class can be
        // made; other errors mean a manager without an aide.
        if (e.code() == err::kMemory)
            throw;
        return nullptr;  // the shell is not part of this program
    }
    auto* aide = dynamic_cast<VeltoAide*>(made);
    if (!aide) {
        delete made;
        return nullptr;
    }
    try {
        aide->InitAide(classid::kPasteBdAide);
    } catch (...) {
        delete aide;
        throw;
    }
    return aide;
}

// The aide is told even when the document is not the current source, because it may still hold it
// for its own renderings.
void PasteBd::ForgetDocument(DocMan* document) {
    if (document_ == document)
        document_ = nullptr;
    if (auto* transfer = dynamic_cast<PasteBdTransfer*>(PeekAide()))
        transfer->ForgetDocument(document);
}

PasteBdTransfer* PasteBd::Transfer() {
    return dynamic_cast<PasteBdTransfer*>(GetAide());
}

// The aide is fetched before anything changes, so a manager without one raises with its old
// contents and source intact. Listeners are told last, so that they find the new contents when
// they ask whether they can paste.
void PasteBd::Put(Object* contents, MList* types, Object* selection, DocMan* document, bool writeNow) {
    Object* aide = GetAide();
    if (!aide)
        Raise(err::kMemory);
    document_ = document;
    SetContents(contents);
    ++puts_;
    if (writeNow)
        if (auto* transfer = dynamic_cast<PasteBdTransfer*>(aide))
            transfer->WriteTransfer(types, selection, document);
    paste_bd_detail::RepublishPasteboard();
}

void OLEPasteBd::Put(Object* contents, MList*, Object*, DocMan*, bool) {
    SetContents(contents);
}

Object* PasteBd::GetContents(bool refresh, Object* types) {
    if (refresh)
        if (PasteBdTransfer* transfer = Transfer())
            transfer->ReadTransfer(ObjectCast<MList>(types));
    // Fetched after the aide has read, because that read may have replaced the contents.
    return contents_.get();
}

void PasteBd::WriteContents(MName* dataType, MStream* stream) {
    if (!contents_ || !stream)
        return;
    paste_bd_detail::ClipboardWriteScope scope(dataType, contents_.get());
    WriterFindByName(classid::kWriter, dataType, stream, contents_.get());
}

void PasteBd::ReadData(MName* dataType, MStream* stream) {
    // Emptied before reading, so that a failed or refused read cannot leave older contents to be
    // pasted as the new data.
    ClearContents();
    OPtr<Object> read = FindReaderByType(classid::kReader, dataType, stream);
    if (!read)
        return;
    if (dataType != MNameIntern("DataTypeIPTC"))
        if (auto* header = ObjectCast<IWDocHeader>(read.get()))
            if (auto* props = ObjectCast<Fileable>(header->GetPropDict())) {
                MName* mark = MNameIntern("DataPasteSource");
                // PasteCmd.cpp tests only whether the key is present, so the name serves as its
                // own value.
                props->Set(mark, mark);
            }
    SetContents(read.get());
}

bool PasteBd::AideCall(bool preferredOnly) {
    if (PasteBdTransfer* transfer = Transfer())
        return transfer->CanReadTransfer(preferredOnly);
    return !LayerElements().empty();
}

// Values are cloned so that later edits to the element do not reach the record. A null element or
// a missing attribute gives a null entry. The new record replaces the old one last, so an error
// while copying leaves the old one in force.
void PasteBd::CopyAttributes(Element* element) {
    OPtr<MDict> record(NewMDict());
    record->Set(PropKey(Key::kContents), nullptr);
    OPtr<MString> yes(NewMString("Yes"));
    record->Set(PropKey(Key::kNote), yes.get());
    for (Key key : {Key::kFill, Key::kStroke, Key::kHalftone}) {
        Object* value = element ? element->GetAttr(PropKey(key)) : nullptr;
        OPtr<Object> copy(value ? value->Clone() : nullptr);
        record->Set(PropKey(key), copy.get());
    }
    attributes_ = std::move(record);
}

// The clones are appended in the order given. Going through Put with no source document means that
// an aide is needed and listeners are told, as for a normal copy.
void PasteBd::PutElements(const std::vector<Element*>& elements) {
    OPtr<Object> contents(NewClipboardDocument());
    Block* block = ClipboardBlock(contents.get());
    Layer* layer = block->GetDefaultLayer();
    for (Element* e : elements) {
        OPtr<Element> copy(static_cast<Element*>(e->Clone()));
        copy->Attach(layer, copy->GetAttrList());
        layer->InsertElem(copy.get(), kAppendIndex);
    }
    Put(contents.get(), nullptr, nullptr, nullptr);
}

std::vector<OPtr<Element>> PasteBd::LayerElements() const {
    std::vector<OPtr<Element>> out;
    Block* block = ClipboardBlock(contents_.get());
    MList* layers = block ? block->GetLayers() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        // Guides and pages layers are passed over, so contents with nothing outside them count as
        // empty in AideCall.
        if (!layer || layer->IsGuidesLayer() || layer->IsPagesLayer())
            continue;
        for (int16_t k = 0; k < layer->GetCount(); ++k)
            out.emplace_back(layer->GetElem(k));
    }
    return out;
}

// The put count is kept and listeners are not told.
void PasteBd::Clear() {
    contents_.reset();
    attributes_.reset();
    document_ = nullptr;
    cutFlag_ = 0;
    busy_ = false;
}

// Looks the state up without creating it, so closing a document does not bring a clipboard into
// being.
void ForgetClipboardSource(DocMan* document) {
    if (auto* state = Runtime::Get().StateIfPresent<paste_bd_detail::PasteBdState>(); state && state->board)
        state->board->ForgetDocument(document);
}

void SetClipboardBusy(PasteBd* service, bool busy) {
    if (service)
        service->SetBusy(busy);
}

PasteBd* NewPasteBd(BlackBoard* board) {
    return NewObjectWith<PasteBd>([board](PasteBd& made) { made.SetBoard(board); });
}

PasteBd* NewPasteBdForAide(BlackBoard* board, VeltoAide* aide) {
    PasteBd* made = NewPasteBd(board);
    if (aide)
        made->SetAide(aide);
    return made;
}

Block* ClipboardBlock(Object* contents) {
    auto* header = ObjectCast<IWDocHeader>(contents);
    return header ? ObjectCast<Block>(header->GetBlock()) : nullptr;
}

Object* NewClipboardDocument() {
    CurrentDocContextScope scope(nullptr);
    NewGuard<IWDocHeader> header(NewIWDocHeader());
    // PasteCmd can match layers by name for kinds 2 to 4, so contents made here qualify.
    TagValue kind = TagValue::Int(4);
    header->PutTag(tag::kHeaderVersion, &kind);
    Block* block = ObjectCast<Block>(header->GetBlock());
    if (!block)
        Raise(err::kMemory);
    OPtr<Layer> layer(NewLayer(kLayerVisible | kLayerForeground, nullptr));
    block->GetLayers()->RemoveAll();
    block->GetLayers()->Append(layer.get());
    // Set after the append so that the default is a layer of the list; PutElements inserts into
    // it.
    block->SetDefaultLayer(layer.get());
    block->GetColorList()->RemoveAll();
    return header.Hand();
}

}  // namespace iw

// Feeds arbitrary bytes to the native container reader as a symbol file:
// the root library is taken from the document (or is the root itself), its
// symbols are listed as the import dialog lists them, start listening to
// their nested symbols, gather what they use and name a new item. Damaged
// data must be refused with an ExceptionRec, never read out of bounds.
//
// A document's fields may form reference cycles, which its counts keep
// alive (the document model breaks them when a document closes). So that
// leaks are still found, the target empties every object it read afterwards
// by exchanging its contents with a fresh object of its class; the fresh
// runtime then requires that no object is left alive.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Block.h"
#include "Core/Db/Pages.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/MList.h"
#include "Core/Object/Memory.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/PCStream.h"
#include "fuzz/fresh_runtime.h"
#include "symbols/SymbolFiles.h"

namespace {

constexpr size_t kMaxInput = size_t(1) << 20;

// The generation's filer, remembering every object read.
template <class Base>
class GatheringFiler : public Base {
public:
    explicit GatheringFiler(std::vector<iw::OPtr<iw::Object>>* read) : read_(read) {}
    iw::Object* ReadSubstitute(iw::Object* object, bool* keep) override {
        read_->emplace_back(object);
        return Base::ReadSubstitute(object, keep);
    }

private:
    std::vector<iw::OPtr<iw::Object>>* read_;
};

iw::Filer* FilerLike(const iw::Filer& chosen, std::vector<iw::OPtr<iw::Object>>* read) {
    iw::Filer* filer = nullptr;
    if (chosen.IsKindOf(527))
        filer = new GatheringFiler<iw::KVX5Filer>(read);
    else if (chosen.IsKindOf(10))
        filer = new GatheringFiler<iw::KVX4Filer>(read);
    else if (chosen.IsKindOf(8))
        filer = new GatheringFiler<iw::KVX3Filer>(read);
    else
        filer = new GatheringFiler<iw::KVX1Filer>(read);
    filer->SetMagic(chosen.GetMagic());
    return filer;
}

// Takes every list out of its style's ring of dependents, as the style
// editing does before it exchanges a style's contents. The ring links stay
// in the members and the style holds each member once: emptying a member
// before its style would move the member's links into the fresh object and
// cut the ring short, and the style would then release only part of it.
void LeaveStyleRings(std::vector<iw::OPtr<iw::Object>>& objects) {
    for (iw::OPtr<iw::Object>& object : objects) {
        auto* style = iw::ObjectCast<iw::PropLst>(object.get());
        if (!style || !style->GetDependents())
            continue;
        std::vector<iw::OPtr<iw::PropLst>> ring;
        iw::PropLst* head = style->GetDependents();
        iw::PropLst* list = head;
        do {
            ring.emplace_back(list);
            list = list->GetNextDependent();
        } while (list && list != head);
        for (const iw::OPtr<iw::PropLst>& member : ring)
            style->RemoveDependent(member.get(), 0);
    }
}

// Moves each object's contents into a fresh object of its class, which then
// goes with everything it held.
void Empty(std::vector<iw::OPtr<iw::Object>>& objects) {
    LeaveStyleRings(objects);
    // A page's guide group names the page; the header breaks that link when
    // it goes, before its contents are emptied one by one here.
    for (iw::OPtr<iw::Object>& object : objects)
        if (auto* header = iw::ObjectCast<iw::IWDocHeader>(object.get()))
            if (iw::MList* pages = header->GetPageList())
                for (int32_t i = 0; i < pages->Count(); ++i)
                    iw::PageSetMasterInstance(pages->At(i), nullptr);
    for (iw::OPtr<iw::Object>& object : objects) {
        try {
            iw::OPtr<iw::Object> fresh = iw::NewObjectByClassId(object->GetClassId());
            object->Swap(*fresh);
        } catch (const iw::ExceptionRec&) {
            // A class without its code here cannot be read either.
        }
    }
    objects.clear();
}

iw::SymbolLibrary* RootLibrary(iw::Object* root) {
    if (auto* library = iw::ObjectCast<iw::SymbolLibrary>(root))
        return library;
    auto* header = iw::ObjectCast<iw::IWDocHeader>(root);
    auto* block = header ? iw::ObjectCast<iw::Block>(header->GetBlock()) : nullptr;
    return block ? iw::ObjectCast<iw::SymbolLibrary>(block->PeekSymbolLibrary()) : nullptr;
}

void ReadSymbolFile(const uint8_t* data, size_t size, std::vector<iw::OPtr<iw::Object>>* read) {
    iw::Handle block = iw::HandleNew(size, false);
    if (!block)
        return;
    if (size > 0)
        std::memcpy(iw::HandleDeref(block), data, size);
    iw::OPtr<iw::PCStream> stream = iw::NewPCStream(block);
    try {
        stream->Open(iw::kStreamRead);
        iw::CPtr<iw::Filer> chosen = iw::ReadWithKVXFiler(stream.get());
        iw::CPtr<iw::Filer> filer = FilerLike(*chosen, read);
        iw::OPtr<iw::Object> root;
        try {
            root = filer->Read(stream.get());
        } catch (const iw::ExceptionRec&) {
            for (int32_t i = 0; i < filer->GetObjectCount(); ++i) {
                iw::Object* made = nullptr;
                filer->GetSlot(i, nullptr, &made);
                if (made)
                    read->emplace_back(made);
            }
            throw;
        }
        if (iw::SymbolLibrary* library = RootLibrary(root.get())) {
            iw::SymbolLibrary::ListenToNested(library);
            const std::vector<iw::SymbolClass*> symbols = iw::SymbolsOfTree(library);
            (void)iw::WithUsedSymbols(symbols);
            (void)iw::SymbolLibrary::MakeUniqueName(library, iw::classid::kSymbolClass, 0);
            for (iw::SymbolClass* symbol : symbols)
                if (symbol->GetName())
                    (void)iw::SymbolLibrary::MakeCopyName(library, symbol->GetName(), true);
        }
    } catch (const iw::ExceptionRec&) {
        // Refused: the expected outcome for most inputs.
    }
    stream.reset();
    iw::HandleDispose(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput)
        return 0;
    iw::fuzz::FreshRuntime fresh;
    iw::CreateSharedFlateEncoder();
    std::vector<iw::OPtr<iw::Object>> read;
    ReadSymbolFile(data, size, &read);
    Empty(read);
    return 0;
}

// Feeds arbitrary bytes to the native container reader as a document that
// holds brushes and brush tips: every brush read reports its widest tip,
// makes its preview and is asked about its symbols; every element read whose
// stroke is a brush generates its artwork and its released form. Damaged
// fields (tip lists of other classes, tips without symbols, out-of-range
// modes, counts and spacings) must be refused with an ExceptionRec or
// generate bounded artwork, never read out of bounds.
//
// As in the symbol file target, every object read is emptied afterwards by
// exchanging its contents with a fresh object of its class, so that cycles
// the document model would break at closing do not hide leaks.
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
#include "Core/Db/BrushStroke.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropertyNames.h"
#include "symbols/Brush.h"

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

// Asks each brush and each brushed element read what the program asks of
// them when it draws, prints or releases the artwork.
void Exercise(const std::vector<iw::OPtr<iw::Object>>& read) {
    std::vector<iw::Brush*> brushes;
    for (const iw::OPtr<iw::Object>& object : read) {
        if (auto* brush = iw::ObjectCast<iw::Brush>(object.get())) {
            brushes.push_back(brush);
            (void)brush->GetMaxTipExtent();
            (void)iw::MakeBrushPreview(brush);
        } else if (auto* library = iw::ObjectCast<iw::SymbolLibrary>(object.get())) {
            (void)iw::LibraryHasSymbols(library);
        }
    }
    for (const iw::OPtr<iw::Object>& object : read) {
        if (auto* symbol = iw::ObjectCast<iw::SymbolClass>(object.get()))
            for (iw::Brush* brush : brushes) {
                (void)iw::BrushUsesSymbol(symbol, brush);
                (void)iw::BrushContainsSymbol(symbol, brush);
            }
        auto* element = iw::ObjectCast<iw::Element>(object.get());
        if (!element || !iw::ElementHasBrush(element, nullptr))
            continue;
        auto* stroke = iw::ObjectCast<iw::BrushStroke>(element->GetAttr(iw::PropKey(iw::Key::kStroke)));
        if (!stroke)
            continue;
        // Artwork a file brings along is dropped first, so that the brush
        // read generates it afresh.
        iw::ClearBrushArtwork(element);
        (void)iw::GetBrushArtwork(iw::ObjectCast<iw::Brush>(stroke->GetBrush()), element, stroke->GetScale());
        (void)iw::GenerateReleasedBrush(element);
        iw::ClearBrushArtwork(element);
    }
    for (const iw::OPtr<iw::Object>& object : read)
        if (auto* style = iw::ObjectCast<iw::PropLst>(object.get()))
            for (const iw::OPtr<iw::Object>& other : read)
                if (other->IsKindOf(iw::classid::kMDict))
                    (void)iw::StyleAllowsStroke(style, other.get());
}

void ReadBrushDocument(const uint8_t* data, size_t size, std::vector<iw::OPtr<iw::Object>>* read) {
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
        Exercise(*read);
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
    ReadBrushDocument(data, size, &read);
    Empty(read);
    return 0;
}

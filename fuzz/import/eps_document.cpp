// Fuzz target: an EPS file opened as a document, whole, as the user opens
// one: the DOS EPS header, the bounding box, the placed EPS and the colours
// it brings into the document. Any bytes either give a document of one
// placed EPS whose box starts at the origin and whose colours are all in
// the document's list, or raise 13; nothing is read out of bounds and no
// object outlives the document. Inputs of any size reach the reader whole
// (fuzz/input_blob.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Core/Db/Block.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Data.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Geometry/FixedRect.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/input_blob.h"
#include "import/EPSImport.h"
#include "import/EPSRdr.h"

namespace {

// The placed EPS of a document the reader made; aborts when the document is
// not one placed EPS on the default layer.
iw::EPSImport* PlacedEps(iw::Object* document, iw::Block** block) {
    auto* header = iw::ObjectCast<iw::IWDocHeader>(document);
    *block = header ? iw::ObjectCast<iw::Block>(header->GetBlock()) : nullptr;
    iw::Layer* layer = *block ? (*block)->GetDefaultLayer() : nullptr;
    if (!layer || layer->GetCount() != 1)
        std::abort();
    auto* eps = iw::ObjectCast<iw::EPSImport>(layer->GetElem(0));
    if (!eps)
        std::abort();
    return eps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw;
    if (size > fuzz::kMaxBlobInput)
        return 0;
    fuzz::FreshRuntime fresh;
    OPtr<DataStream> stream = fuzz::InputStream(data, size);
    if (!stream)
        return 0;
    OPtr<EPSRdr> reader(NewObject<EPSRdr>());
    OPtr<Object> document;
    try {
        document = reader->ReadStream(DataTypeEPS(), stream.get());
    } catch (const ExceptionRec& e) {
        if (e.code() != kErrNotEps)
            std::abort();
        return 0;
    }
    Block* block = nullptr;
    EPSImport* eps = PlacedEps(document.get(), &block);
    FixedRect box{};
    eps->GetBBox(2, &box);
    if (box.x0 != 0 || box.y0 != 0 || box.x1 <= 0 || box.y1 <= 0)
        std::abort();
    // Every colour the EPS brought in is one of the document's.
    MList* colors = block->GetColorList();
    if (auto* used = ObjectCast<MList>(eps->GetAttr(PropKey(Key::kEPSColors))))
        for (int32_t i = 0; i < used->Count(); ++i)
            if (!colors || colors->IndexOf(used->At(i)) < 0)
                std::abort();
    return 0;
}

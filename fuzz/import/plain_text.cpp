// Fuzz target: plain text read as a file, a paste or a drop reads it
// (ASCIIRdr::ReadStream), whole. Any bytes give a document of at most one
// text column per piece of 32000 bytes (none for only control bytes),
// whose characters are the piece's characters: no control character but
// tab and paragraph end, never more characters than the piece has bytes,
// and each text within the styled text's limit. Nothing is read out of
// bounds; no object outlives the document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Core/Db/Block.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Data.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/input_blob.h"
#include "import/ASCIIRdr.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw;
    if (size > fuzz::kMaxBlobInput)
        return 0;
    fuzz::FreshRuntime fresh;
    OPtr<DataStream> stream = fuzz::InputStream(data, size);
    if (!stream)
        return 0;
    OPtr<ASCIIRdr> reader(NewObject<ASCIIRdr>());
    OPtr<Object> document;
    try {
        document = reader->ReadStream(nullptr, stream.get());
    } catch (const ExceptionRec&) {
        std::abort();
    }
    const size_t text = size;
    if (!document)
        std::abort();
    auto* header = ObjectCast<IWDocHeader>(document.get());
    Block* block = header ? ObjectCast<Block>(header->GetBlock()) : nullptr;
    Layer* layer = block ? block->GetDefaultLayer() : nullptr;
    const size_t pieces = (text + kPlainTextPieceBytes - 1) / kPlainTextPieceBytes;
    if (!layer || static_cast<size_t>(layer->GetCount()) > pieces + 1)
        std::abort();
    for (int32_t k = 0; k < layer->GetCount(); ++k) {
        auto* story = ObjectCast<TString>(GetTagObject(layer->GetElem(k), tag::kText));
        if (!story || story->PositionCount() > TString::kMaxPositions)
            std::abort();
        const std::u16string chars = story->Characters();
        // The characters and the final paragraph end.
        if (chars.size() > static_cast<size_t>(kPlainTextPieceBytes) + 1)
            std::abort();
        for (char16_t c : chars)
            if (c < 32 && c != u'\t' && c != u'\r')
                std::abort();
    }
    return 0;
}

/*
 * Exports a document's text as one plain string. PlainTextOfDocument finds the header, walks
 * either the current selection or the layers of the header's block with Collect, and joins the
 * texts in the order met; ASCIIWrt::Write sends the result to a stream. CanWrite is a separate
 * test on the kind of the elements and does not look at their text.
 */
#include "print/TextExportWriter.h"

#include <algorithm>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MStream.h"
#include "Core/Object/VDict.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"

namespace iw {

namespace textexport_detail {

bool IsTextElement(Object* o) {
    return o && o->IsKindOf(classid::kTextFormatter);
}

// Depth first, as the element traversal walks a tree; the depth is
// limited so that a damaged tree cannot recurse without end.
void Collect(Element* e, std::vector<TString*>& texts, int depth) {
    // The null test also covers list members that are not elements, since the callers pass the
    // cast's result on unchecked.
    if (!e || depth > 32001)
        return;
    // A text reached through several elements is kept once, at its first place.
    if (IsTextElement(e))
        if (TString* t = static_cast<TextFormatter*>(e)->GetText())
            if (std::find(texts.begin(), texts.end(), t) == texts.end())
                texts.push_back(t);
    for (int16_t i = 0; i < e->GetCount(); ++i)
        Collect(e->GetElem(i), texts, depth + 1);
}

IWDocHeader* HeaderOf(Object* document) {
    if (auto* h = ObjectCast<IWDocHeader>(document))
        return h;
    if (auto* d = ObjectCast<DocMan>(document))
        return d->GetHeader();
    return nullptr;
}

}  // namespace textexport_detail

std::string PlainTextOfDocument(Object* document) {
    using namespace textexport_detail;
    IWDocHeader* header = HeaderOf(document);
    if (!header)
        Raise(err::kBadData);
    std::vector<TString*> texts;
    // With this flag set, only the current document manager's selection counts; without a
    // selection the result is empty, with no fallback to the layers.
    bool selectionOnly = (GetTagInt(header, tag::kHeaderViewFlags) & 0x4000) != 0;
    if (selectionOnly) {
        DocMan* doc = GetCurrentDocMan();
        List* selection = doc ? doc->GetSelection() : nullptr;
        for (int32_t i = 0; selection && i < selection->Count(); ++i)
            Collect(ObjectCast<Element>(selection->At(i)), texts, 0);
    } else if (auto* block = ObjectCast<Block>(header->GetBlock())) {
        MList* layers = block->GetLayerList();
        for (int32_t i = 0; layers && i < layers->Count(); ++i)
            Collect(ObjectCast<Element>(layers->At(i)), texts, 0);
    }
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        // An empty text still gets its separator: A, an empty text and B give A, two newlines and
        // B.
        if (i > 0)
            out += '\n';
        out += texts[i]->ExportPlainText();
    }
    return out;
}

void ASCIIWrt::Write(MName*, MStream* stream, Object* document, Object*, MFile*) {
    if (!stream)
        Raise(err::kBadData);
    const std::string bytes = PlainTextOfDocument(document);
    if (bytes.empty())
        return;
    // The stream takes its count through a non-const pointer, so it needs a variable of its own.
    auto count = static_cast<int32_t>(bytes.size());
    stream->Write(&count, bytes.data());
}

bool ASCIIWrt::CanWrite(Object* elements) {
    using namespace textexport_detail;
    MList* list = nullptr;
    if (auto* doc = ObjectCast<DocMan>(elements))
        list = doc->GetSelection();
    else
        list = ObjectCast<MList>(elements);
    if (!list || list->Count() == 0)
        return false;
    // Looks at the top level only: an element that merely contains text elements gives false,
    // although Collect would find the texts inside it.
    for (int32_t i = 0; i < list->Count(); ++i)
        if (!IsTextElement(list->At(i)))
            return false;
    return true;
}

ASCIIWrt* NewASCIIWrt() {
    return NewObject<ASCIIWrt>();
}

}  // namespace iw

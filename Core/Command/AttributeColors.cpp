#include "Core/Command/AttributeColors.h"

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/Object.h"
#include "Core/Props/AttributedCopy.h"
#include "Core/Props/PropLst.h"

namespace iw {

std::vector<Object*> MapRecordColorsToDocument(MDict* record, DocMan* document, bool addMissing) {
    std::vector<Object*> added;
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* colors = block ? block->GetColorList() : nullptr;
    if (!record || !colors)
        return added;
    CurrentDocContextScope scope(document);
    for (Key key : {Key::kFill, Key::kStroke}) {
        Object* value = record->Lookup(PropKey(key));
        if (!value)
            continue;
        const int32_t before = colors->Count();
        // A fill or stroke copies its colours for another document by
        // name: the document's colour of that name, else a copy appended
        // to its list.
        OPtr<Object> mapped(CloneIfAttributed(value, document, block, nullptr, document));
        const int32_t grown = colors->Count() - before;
        if (grown > 0 && !addMissing) {
            // Taken out again: the value keeps the colours it has.
            for (int32_t i = colors->Count() - 1; i >= before; --i)
                colors->Remove(colors->At(i));
            continue;
        }
        for (int32_t i = before; i < colors->Count(); ++i)
            added.push_back(colors->At(i));
        if (mapped && mapped.get() != value)
            record->Set(PropKey(key), mapped.get());
    }
    return added;
}

}  // namespace iw

#pragma once
// Text columns in a document as the editing tests build them: a styled text
// of one font made from the characters, in a column of the frame on the
// layer, and a selection of elements set on the document.

#include <initializer_list>
#include <string_view>

#include "Core/Db/DocMan.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace iw::test {

// A column of the characters in one font (family, plain style, size) on
// the layer, inserted at the layer's end; the document holds it.
inline TextFormatter* AddTextColumn(DocMan* doc, Element* layer, std::u16string_view chars, Fixed size,
                                    const FixedRect& frame, std::string_view family = "Serif") {
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern(family), 0, size));
    PutTagObject(tags.get(), tag::kFont, font.get());
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    OPtr<TextFormatter> block;
    {
        CurrentDocContextScope scope(doc);
        block = NewTextColumn(layer, text.get(), frame);
    }
    doc->InsertElement(block.get(), layer, kAppendIndex);
    return block.get();
}

// The elements become the document's selection.
inline void SelectElements(DocMan* doc, std::initializer_list<Element*> elements) {
    OPtr<List> list(NewList(classid::kElement));
    for (Element* e : elements)
        list->Append(e);
    doc->SetSelection(list.get(), false);
}

}  // namespace iw::test

// Builders of the documents that tests write, open and draw: a shared CMYK
// ink, a rectangle filled with one ink, a fresh native document with its
// default content, and a document manager holding such content. Header
// only: the support library goes into every test program, and only the
// programs that include this one link the document model.
#pragma once

#include <cstdint>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MName.h"
#include "Core/Object/Object.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"

namespace iw::testdoc {

// The shared (interned) colour of the CMYK values; the caller holds one
// reference to it.
inline Color6* SharedCmyk(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
    Color6* color = NewColor6();
    color->SetCMYK(c, m, y, k);
    Color6* shared = InternColor(color);
    if (shared != color) {
        color->Retain();
        color->Release();
    }
    return shared;
}

// A rectangle path filled with the ink, made outside any document.
inline Path* FilledRect(const FixedRect& rect, Color6* ink) {
    Path* path = nullptr;
    {
        CurrentDocContextScope scope(nullptr);
        path = NewRectPath(rect);
    }
    OPtr<BasicFill> fill(MakeBasicFill(ink));
    path->SetAttr(PropKey(Key::kFill), fill.get());
    return path;
}

// A native document with its default content (the header's pages and the
// block's layers), bound to the file when one is given.
struct NativeDocument {
    OPtr<IWDoc> binding;
    IWDocHeader* header = nullptr;
    Block* block = nullptr;
};
inline NativeDocument NewNativeDocument(Object* file = nullptr) {
    NativeDocument made;
    made.binding = OPtr<IWDoc>(IWDoc::Create(nullptr, file));
    made.binding->NewContent(false);
    made.header = dynamic_cast<IWDocHeader*>(made.binding->GetRoot());
    made.block = made.header ? dynamic_cast<Block*>(made.header->GetBlock()) : nullptr;
    return made;
}

// The stored view word without its keyline bit: the document opens in
// preview, showing its fills.
inline void ShowInPreview(IWDocHeader* header) {
    header->shorts[IWDocHeader::kViewFlags] =
        static_cast<int16_t>(header->shorts[IWDocHeader::kViewFlags] & ~0x1);
}

// A document manager holding fresh native content of the native type,
// taken from a binding (to the file when one is given).
inline OPtr<DocMan> NewNativeDocMan(Object* file = nullptr) {
    OPtr<DocMan> doc(DocMan::Create());
    OPtr<IWDoc> binding(IWDoc::Create(nullptr, file));
    binding->SetFormat(MNameIntern("DataTypeIPTC"));
    {
        CurrentDocContextScope scope(doc.get());
        binding->NewContent(false);
    }
    doc->TakeContent(binding.get());
    return doc;
}

}  // namespace iw::testdoc

// Document helpers the tests that edit a document share: a rectangle
// added, a selection published as the idle time would, the document's
// container bytes, an element's transformed bounds.
#pragma once

#include <cstdint>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "tests/Core/Object/StreamTestSupport.h"

namespace apptest {

// A rectangle path (points) appended to the parent, the default layer
// without one.
inline iw::Path* AddRectPath(iw::DocMan* doc, double x, double y, double w, double h, iw::Element* parent = nullptr) {
    auto fx = [](double v) { return iw::Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); };
    iw::OPtr<iw::Path> p;
    {
        iw::CurrentDocContextScope scope(doc);
        p = iw::NewRectPath(iw::FixedRect{fx(x), fx(y), fx(x + w), fx(y + h)});
    }
    doc->InsertElement(p.get(), parent ? parent : doc->GetDefaultLayer(), iw::kAppendIndex);
    return p.get();
}

// The elements selected, then what the idle time would publish.
inline void SelectAndPublish(iw::DocMan* doc, const std::vector<iw::Element*>& elements) {
    iw::OPtr<iw::List> list(iw::NewList(iw::classid::kElement));
    for (iw::Element* e : elements)
        list->Append(e);
    doc->SetSelection(list.get(), true);
    doc->NotifyChanges(true);
}

// The document's block written as a "KVX3" container with serials from 0.
inline std::vector<uint8_t> DocumentBytes(iw::DocMan* doc) {
    iw::OPtr<iw::KVX3Filer> filer(new iw::KVX3Filer());
    filer->SetMagic("KVX3");
    iw::OPtr<iw::testing::MemoryTestStream> stream = new iw::testing::MemoryTestStream();
    iw::Block* block = doc->AccessBlock();
    const int32_t serials = block->GetSerialCounter();
    block->SetSerialCounter(0);
    filer->Write(block, stream.get());
    block->SetSerialCounter(serials);
    return stream->bytes;
}

// The element's transformed bounds.
inline iw::FixedRect XformedBox(iw::Element* e) {
    iw::FixedRect r{};
    e->GetBBoxXformed(false, nullptr, &r);
    return r;
}

}  // namespace apptest

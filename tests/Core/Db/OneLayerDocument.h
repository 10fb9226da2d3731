#pragma once
// A new document (the header's defaults) with one visible foreground layer,
// its default layer: the small documents the model tests build, save and
// open.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMath.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "ContainerRoundTrip.h"

namespace iw::test {

struct OneLayerDocument {
    OPtr<IWDocHeader> header;
    Block* block = nullptr;
    Layer* layer = nullptr;  // held by the block's layer list
};

inline OneLayerDocument NewOneLayerDocument() {
    OneLayerDocument d;
    d.header = NewIWDocHeaderWithDefaults();
    d.block = static_cast<Block*>(d.header->GetBlock());
    OPtr<Layer> layer(NewLayer(kLayerVisible | kLayerForeground, NewMString("Foreground")));
    d.block->GetLayerList()->Append(layer.get());
    d.block->SetDefaultLayer(layer.get());
    d.layer = layer.get();
    return d;
}

// The i-th of a row of 10-point squares 20 points apart.
inline OPtr<Path> RowRect(int i) {
    const Fixed x = i * 20 * kFixedOne;
    return OPtr<Path>(NewRectPath(FixedRect{x, 0, x + 10 * kFixedOne, 10 * kFixedOne}));
}

// A new group of the members, in order.
inline OPtr<Group> GroupOf(std::initializer_list<Element*> members) {
    OPtr<Group> g(NewGroup());
    for (Element* m : members)
        g->InsertElem(m, kAppendIndex);
    return g;
}

// Such a document opened from container bytes: its block, its first layer
// and the last entry of its style list (null when that is not a style).
struct OpenedOneLayerDocument {
    OPtr<Object> root;
    Block* block = nullptr;
    Layer* layer = nullptr;
    StylePropLst* style = nullptr;
};

inline OpenedOneLayerDocument OpenOneLayerDocument(const std::vector<uint8_t>& bytes) {
    OpenedOneLayerDocument o;
    o.root = OpenContainer(bytes);
    o.block = static_cast<Block*>(static_cast<IWDocHeader*>(o.root.get())->GetBlock());
    o.layer = static_cast<Layer*>(o.block->GetLayerList()->At(0));
    MList* styles = o.block->GetStyleList();
    o.style = ObjectCast<StylePropLst>(styles->At(styles->Count() - 1));
    return o;
}

}  // namespace iw::test

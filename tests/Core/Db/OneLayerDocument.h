#pragma once
// A new document (the header's defaults) with one visible foreground layer,
// its default layer: the small documents the model tests build, save and
// open.

#include "Core/Db/Block.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"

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

}  // namespace iw::test

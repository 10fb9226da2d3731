// A document's layer list holds layers only: the document's walks, its
// manager (numbering, ordering, selection) and the preview written on save
// take every entry for a layer. A damaged container can name any object
// where a layer belongs, and a layer list stored after its block (an entry
// leading back to the block, or damaged numbers) is still empty when the
// block's record is read. Such documents are refused with 4.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "ModelFixtures.h"
#include "OneLayerDocument.h"
#include "NumbersExchanged.h"
#include "support/ContainerBytes.h"
#include "support/RaisedCode.h"

namespace iw::layer_list_read_test {
namespace {

class LayerListReadTest : public testing::PropListModelTest {};

// Every reference to the document's one layer changed to every object
// that is not a layer (its rectangle, colours, lists...): what opens still
// holds only layers in its layer list (the opening helper takes the first
// entry for a layer), the rest is refused with 4.
TEST_F(LayerListReadTest, ANonLayerInTheLayerListIsRefused) {
    auto [header, block, layer] = test::NewOneLayerDocument();
    OPtr<Path> rect(NewRectPath(FixedRect{0, 0, 10 * kFixedOne, 10 * kFixedOne}));
    layer->InsertElem(rect.get(), kAppendIndex);
    const std::vector<uint8_t> saved = test::SaveKVX5(header.get(), 0);
    EXPECT_NE(test::OpenOneLayerDocument(saved).layer, nullptr);
    const std::vector<test::ContainerDamage> damaged = test::NumbersExchanged(
        saved, [](const MetaClass* record) { return record->IsKindOf(classid::kLayer); },
        [](const MetaClass* record) { return !record->IsKindOf(classid::kLayer); });
    ASSERT_FALSE(damaged.empty());
    int refused = 0;
    for (const test::ContainerDamage& damage : damaged) {
        const std::string& label = damage.what;
        const std::vector<uint8_t>& bytes = damage.bytes;
        OPtr<Object> root;
        const int32_t code = test::RaisedCode([&] { root = test::OpenContainer(bytes); });
        if (code != 0) {
            EXPECT_EQ(code, err::kBadData) << label;
            ++refused;
            continue;
        }
        // A document manager takes the opened content (numbering every
        // element of every layer), as opening a file does.
        OPtr<DocMan> doc(DocMan::Create());
        OPtr<IWDoc> binding(IWDoc::Create(nullptr, nullptr));
        binding->SetRoot(root.get());
        EXPECT_EQ(test::RaisedCode([&] { doc->TakeContent(binding.get()); }), 0) << label;
        doc->Close();
        const test::OpenedOneLayerDocument opened = test::OpenOneLayerDocument(bytes);
        MList* layers = opened.block->GetLayerList();
        for (int32_t i = 0; i < layers->Count(); ++i)
            EXPECT_NE(ObjectCast<Layer>(layers->At(i)), nullptr) << label << ", entry " << i;
    }
    EXPECT_GT(refused, 0);
}

// A block whose layer list is stored after it: the list's last entry is a
// list holding the block, so the writer reaches the block through the
// layer list. That entry is not a layer: refused once the list is read.
TEST_F(LayerListReadTest, ALayerListReadAfterItsBlockIsChecked) {
    for (const bool withHolder : {false, true}) {
        OPtr<Block> block(NewBlock());
        MList* layers = block->GetLayerList();
        OPtr<Layer> layer(NewLayer(kLayerVisible | kLayerForeground, nullptr));
        layers->Append(layer.get());
        OPtr<MList> holder(NewMList());
        holder->Append(block.get());
        OPtr<MList> root(NewMList());
        root->Append(layers);
        if (withHolder)
            layers->Append(holder.get());
        else
            root->Append(holder.get());
        const std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
        if (withHolder)
            layers->RemoveAt(layers->Count() - 1);
        OPtr<Object> opened;
        EXPECT_EQ(test::RaisedCode([&] { opened = testing::ReadContainer("KVX5", bytes); }), withHolder ? err::kBadData : 0)
            << withHolder;
        auto* list = opened ? ObjectCast<MList>(ObjectCast<MList>(opened.get())->At(0)) : nullptr;
        for (int32_t i = 0; list && i < list->Count(); ++i)
            EXPECT_NE(ObjectCast<Layer>(list->At(i)), nullptr) << i;
    }
}

}  // namespace
}  // namespace iw::layer_list_read_test

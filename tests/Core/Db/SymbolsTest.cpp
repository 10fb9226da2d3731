// Symbols and master pages: their stored form through the native container
// (names, matrices, pages and the instance lists that reading rebuilds), and
// the geometry an instance takes from its symbol's contents.

#include <gtest/gtest.h>

#include <array>

#include "ContainerRoundTrip.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "ModelFixtures.h"
#include "support/FixedLiterals.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"

namespace iw::symbols_test {
namespace {

using testlit::F;

std::array<Fixed, 4> Corners(const FixedRect& r) {
    return {r.x0, r.y0, r.x1, r.y1};
}

class Symbols : public testing::ModelTest {};

// A master page used by one page, and the master page's artwork of one
// layer shown on that page by a layer instance, read back from a container
// of generation 5 (the older generations store a layer instance as its
// artwork: GenerationConversionsTest).
TEST_F(Symbols, MasterPagesAndTheirInstancesSurviveTheContainer) {
    for (const char* magic : {"KVX5"}) {
        SCOPED_TRACE(magic);
        OPtr<VMpObj> page(NewPageRecord(kPaperCustom, 0, false, F(200), F(100)));
        PutTagFixed(page.get(), tag::kPageX, F(400));
        PutTagFixed(page.get(), tag::kPageY, F(100));
        for (TagId id : {tag::kPageGuideGroup, tag::kPageGuides})
            PutTagObject(page.get(), id, nullptr);

        OPtr<Object> masterName(NewUString("A-Master"));
        OPtr<MasterPageSymbolClass> master(NewMasterPageSymbolClass(masterName.get(), nullptr));
        OPtr<MasterPageSymbolInstance> use(NewMasterPageSymbolInstance(master.get(), page.get()));
        master->RegisterInstance(use.get());

        OPtr<MasterPageLayerElement> artwork(NewMasterPageLayerElement());
        OPtr<Path> furniture(NewRectPath(FixedRect{F(10), F(10), F(30), F(20)}));
        artwork->GetChildren()->Append(furniture.get());
        OPtr<Object> layerName(NewUString("Foreground"));
        OPtr<SymbolClass> layerSymbol(NewSymbolClass(layerName.get(), artwork.get()));
        FixedMatrix move;
        MtxSetTranslate(move, F(400), F(100));
        OPtr<MasterPageLayerInstance> shown(NewMasterPageLayerInstance(layerSymbol.get(), move, page.get()));

        OPtr<MList> root(NewMList(classid::kObject));
        root->Append(master.get());
        root->Append(shown.get());
        root->Append(layerSymbol.get());
        OPtr<Object> read = test::ContainerRoundTrip(root.get(), magic);
        auto* list = ObjectCast<MList>(read.get());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->Count(), 3);

        auto* master2 = ObjectCast<MasterPageSymbolClass>(list->At(0));
        auto* shown2 = ObjectCast<MasterPageLayerInstance>(list->At(1));
        auto* symbol2 = ObjectCast<SymbolClass>(list->At(2));
        ASSERT_NE(master2, nullptr);
        ASSERT_NE(shown2, nullptr);
        ASSERT_NE(symbol2, nullptr);
        EXPECT_EQ(shown2->GetClassId(), classid::kMasterPageLayerInstance);
        EXPECT_TRUE(shown2->IsKindOf(classid::kSymbolInstance));

        // The master page stores its instance list; the page comes with it.
        ASSERT_NE(master2->GetInstances(), nullptr);
        ASSERT_EQ(master2->GetInstances()->Count(), 1);
        auto* use2 = ObjectCast<MasterPageSymbolInstance>(master2->GetInstances()->At(0));
        ASSERT_NE(use2, nullptr);
        EXPECT_EQ(use2->GetSymbol(), master2);
        Object* page2 = use2->GetPage();
        ASSERT_NE(page2, nullptr);
        EXPECT_EQ(GetTagFixed(page2, tag::kPageX), F(400));
        EXPECT_EQ(master2->FindInstanceForPage(page2), use2);
        EXPECT_EQ(master2->FindInstanceForPage(page.get()), nullptr);
        EXPECT_EQ(ObjectCast<UString>(master2->GetName())->GetString(), "A-Master");

        // The layer instance: its symbol, matrix and page; reading it
        // registered it with its symbol, whose list is not stored.
        EXPECT_EQ(shown2->GetSymbol(), symbol2);
        EXPECT_EQ(shown2->GetPage(), page2) << "one page record for both references";
        FixedMatrix expected;
        MtxSetTranslate(expected, F(400), F(100));
        EXPECT_TRUE(MtxEqual(shown2->GetInstanceMatrix(), expected));
        EXPECT_EQ(symbol2->GetUseCount(), 1);
        EXPECT_EQ(symbol2->GetInstances()->At(0), shown2);
        auto* artwork2 = ObjectCast<MasterPageLayerElement>(symbol2->GetContents());
        ASSERT_NE(artwork2, nullptr);
        EXPECT_EQ(artwork2->GetParent(), symbol2) << "the contents name their symbol";
        ASSERT_EQ(artwork2->ChildCount(), 1);
        FixedRect box{};
        shown2->GetBBox(2, &box);
        EXPECT_EQ(Corners(box), Corners(FixedRect{F(410), F(110), F(430), F(120)}));
    }
}

TEST_F(Symbols, AnInstanceMeasuresItsSymbolThroughItsMatrix) {
    OPtr<Path> shape(NewRectPath(FixedRect{F(0), F(0), F(20), F(10)}));
    OPtr<SymbolClass> symbol(NewSymbolClass(nullptr, shape.get()));
    OPtr<SymbolInstance> instance(NewSymbolInstance(symbol.get()));
    FixedMatrix m;
    MtxSetScale(m, F(2), F(3));
    instance->SetInstanceMatrix(m);
    FixedRect box{};
    instance->GetBBox(2, &box);
    EXPECT_EQ(Corners(box), Corners(FixedRect{F(0), F(0), F(40), F(30)}));

    // Moving the instance changes only its matrix: the contents are shared.
    TransformRecord moveBy;
    MtxSetTranslate(moveBy.matrix, F(5), F(7));
    instance->Transform(moveBy, -1, 0);
    instance->GetBBox(2, &box);
    EXPECT_EQ(Corners(box), Corners(FixedRect{F(5), F(7), F(45), F(37)}));
    FixedRect shapeBox{};
    shape->GetBBox(2, &shapeBox);
    EXPECT_EQ(Corners(shapeBox), Corners(FixedRect{F(0), F(0), F(20), F(10)}));

    // An instance has no fill or stroke of its own.
    TagValue fill = TagValue::Obj(symbol.get());
    instance->PutTag(tag::kFill, &fill);
    TagValue got;
    instance->GetTag(tag::kFill, &got);
    EXPECT_EQ(got.AsObject(), nullptr);

    // An empty or inverted contents box: (-1, -1, 1, 1) in symbol space for
    // a symbol instance, 0..0 on the inverted axis for a layer instance.
    const FixedRect inverted{F(10), F(10), F(5), F(20)};
    EXPECT_EQ(Corners(instance->NormalizeBounds(inverted)), Corners(FixedRect{F(-1), F(-1), F(1), F(1)}));
    OPtr<MasterPageLayerInstance> layerInstance(NewMasterPageLayerInstance(symbol.get(), kIdentityMatrix, nullptr));
    EXPECT_EQ(Corners(layerInstance->NormalizeBounds(inverted)), Corners(FixedRect{0, F(10), 0, F(20)}));
    int32_t hit = layerInstance->HitTest(F(5), F(5), F(1), nullptr, nullptr);
    EXPECT_EQ(hit, 0) << "a layer instance is never hit";

    // Registration counts each instance once.
    symbol->RegisterInstance(instance.get());
    symbol->RegisterInstance(instance.get());
    symbol->AddBrushUse();
    EXPECT_EQ(symbol->GetUseCount(), 2);
    symbol->UnregisterInstance(instance.get());
    symbol->UnregisterInstance(instance.get());
    EXPECT_EQ(symbol->GetUseCount(), 1);
}

TEST_F(Symbols, ASymbolTakesOnlyAStringAsItsName) {
    OPtr<SymbolClass> symbol(NewSymbolClass(nullptr, nullptr));
    OPtr<Object> name(NewUString("Star"));
    TagValue value = TagValue::Obj(name.get());
    symbol->PutTag(tag::kName, &value);
    TagValue got;
    symbol->GetTag(tag::kName, &got);
    EXPECT_EQ(got.AsObject(), name.get());
    OPtr<MList> notAString(NewMList());
    value = TagValue::Obj(notAString.get());
    symbol->PutTag(tag::kName, &value);
    symbol->GetTag(tag::kName, &got);
    EXPECT_EQ(got.AsObject(), name.get()) << "ignored";
}

}  // namespace
}  // namespace iw::symbols_test

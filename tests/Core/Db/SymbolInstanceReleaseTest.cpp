// An instance names its symbol without holding it (the symbol's instance
// list holds the instance), so an instance can outlive its symbol: a read
// refused late releases the symbol with the other objects of the read
// while a half-read record still holds an instance (a lens fill whose
// snapshot reference names the instance). Once the symbol is gone the
// instance names no symbol, and releasing the refused read touches nothing
// freed (ASan) and leaves nothing alive.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Db/Symbols.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Object.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "ContainerRoundTrip.h"
#include "ElemTestUtil.h"
#include "FilledRects.h"
#include "ModelFixtures.h"
#include "NumbersExchanged.h"
#include "OneLayerDocument.h"
#include "Core/Props/VMpObj.h"
#include "support/RaisedCode.h"

namespace iw::symbol_instance_release_test {
namespace {

using test::RowRect;
using test::GroupOf;

class SymbolInstanceReleaseTest : public testing::PropListModelTest {};

OPtr<Group> TwoRects(int first) {
    return GroupOf({RowRect(first).get(), RowRect(first + 1).get()});
}

OPtr<SymbolClass> Symbol() {
    OPtr<Object> name(NewUString("Symbol"));
    return OPtr<SymbolClass>(NewSymbolClass(name.get(), TwoRects(0).get()));
}

// One layer: an instance of a symbol of two rectangles, a rectangle filled
// with a tiled fill of two rectangles, one filled with a snapshot lens of
// two rectangles, and a plain rectangle.
std::vector<uint8_t> DocumentWithAnInstanceAndFills() {
    auto [header, block, layer] = test::NewOneLayerDocument();
    OPtr<SymbolClass> symbol = Symbol();
    static_cast<MList*>(block->GetSymbolLibrary())->Append(symbol.get());
    OPtr<SymbolInstance> instance(NewSymbolInstance(symbol.get()));
    layer->InsertElem(instance.get(), kAppendIndex);
    layer->InsertElem(test::TileFilledRect(4, TwoRects(2).get()).get(), kAppendIndex);
    layer->InsertElem(test::LensFilledRect(7, TwoRects(5).get()).get(), kAppendIndex);
    layer->InsertElem(RowRect(8).get(), kAppendIndex);
    return test::SaveKVX5(header.get(), 0);
}

bool IsElement(const MetaClass* record) {
    return record->IsKindOf(classid::kElement);
}

// Opens the bytes and releases what the open made. Some damaged documents
// that open keep rings alive after their release, which is not what this
// test checks: the count is checked for refused ones only.
test::CountedOpen OpenAndRelease(const std::vector<uint8_t>& bytes) {
    return test::CountOpen([&] { OPtr<Object> root = test::OpenContainer(bytes); });
}

// Opens every damaged copy with open (a counted open); each refusal is bad
// data (4) and leaves nothing alive. Answers how many were refused.
int CheckRefusals(const std::vector<test::ContainerDamage>& damaged,
                  const std::function<test::CountedOpen(const test::ContainerDamage&)>& open) {
    int refused = 0;
    for (const test::ContainerDamage& damage : damaged) {
        const test::CountedOpen o = open(damage);
        if (o.code == 0)
            continue;
        ++refused;
        EXPECT_EQ(o.code, err::kBadData) << damage.what;
        EXPECT_EQ(o.leftAlive, 0) << damage.what;
    }
    return refused;
}

// An instance listed by its symbol stops naming the symbol when the symbol
// goes, also when the symbol's contents were exchanged with another symbol
// first (as the release of a refused read empties objects): the instances
// then name the symbol that holds their list.
TEST_F(SymbolInstanceReleaseTest, AnInstanceNamesNoSymbolOnceItsSymbolIsGone) {
    OPtr<SymbolInstance> instance;
    {
        OPtr<SymbolClass> symbol = Symbol();
        instance = OPtr<SymbolInstance>(NewSymbolInstance(symbol.get()));
        symbol->RegisterInstance(instance.get());
        EXPECT_EQ(instance->GetSymbol(), symbol.get());
    }
    EXPECT_EQ(instance->GetSymbol(), nullptr);
    EXPECT_EQ(instance->GetContents(), nullptr);

    OPtr<SymbolClass> symbol = Symbol();
    OPtr<SymbolClass> other = Symbol();
    instance = OPtr<SymbolInstance>(NewSymbolInstance(symbol.get()));
    symbol->RegisterInstance(instance.get());
    OPtr<SymbolInstance> otherInstance(NewSymbolInstance(other.get()));
    other->RegisterInstance(otherInstance.get());
    symbol->Swap(*other);
    EXPECT_EQ(instance->GetSymbol(), other.get());
    EXPECT_EQ(otherInstance->GetSymbol(), symbol.get());
    EXPECT_EQ(other->GetInstances()->IndexOf(instance.get()), 0);
    other = nullptr;
    EXPECT_EQ(instance->GetSymbol(), nullptr);
    EXPECT_EQ(otherInstance->GetSymbol(), symbol.get());
    // An instance that names another symbol is left as it is.
    OPtr<SymbolClass> third = Symbol();
    third->RegisterInstance(otherInstance.get());
    third = nullptr;
    EXPECT_EQ(otherInstance->GetSymbol(), symbol.get());
}

// Every reference to an element changed to every other element. Among the
// refused documents are ones whose lens snapshot names the instance (the
// lens check refuses it after the symbol's record was read): each refusal
// is bad data (4), and its release leaves nothing alive and touches no
// freed object.
TEST_F(SymbolInstanceReleaseTest, RefusedReadsWithAnInstanceReleaseEverything) {
    const std::vector<uint8_t> saved = DocumentWithAnInstanceAndFills();
    const test::CountedOpen intact = OpenAndRelease(saved);
    ASSERT_EQ(intact.code, 0);
    EXPECT_EQ(intact.leftAlive, 0);
    EXPECT_GT(CheckRefusals(test::NumbersExchanged(saved, IsElement, IsElement),
                            [](const test::ContainerDamage& damage) { return OpenAndRelease(damage.bytes); }),
              0);
}

// Two master pages, the first with an instance on a page (the master pages
// store their instance lists), the second without, and a padding of
// strings so that the container holds enough objects.
std::vector<uint8_t> TwoMasterPages() {
    OPtr<VMpObj> page(NewPageRecord(kPaperCustom, 0, false, 200 * kFixedOne, 100 * kFixedOne));
    for (TagId id : {tag::kPageGuideGroup, tag::kPageGuides})
        PutTagObject(page.get(), id, nullptr);
    OPtr<Object> nameA(NewUString("A-Master"));
    OPtr<Object> nameB(NewUString("B-Master"));
    OPtr<MasterPageSymbolClass> a(NewMasterPageSymbolClass(nameA.get(), nullptr));
    OPtr<MasterPageSymbolClass> b(NewMasterPageSymbolClass(nameB.get(), nullptr));
    OPtr<MasterPageSymbolInstance> use(NewMasterPageSymbolInstance(a.get(), page.get()));
    a->RegisterInstance(use.get());
    OPtr<MList> root(NewMList(classid::kObject));
    root->Append(a.get());
    root->Append(b.get());
    for (int i = 0; i < 8; ++i)
        root->Append(OPtr<Object>(NewUString("padding")).get());
    return test::SaveKVX5(root.get(), 0);
}

bool IsMasterPage(const MetaClass* record) {
    return record->IsKindOf(classid::kMasterPageSymbolClass);
}

// An instance read that names a symbol which stores its instance list must
// be in that list: the symbol's count of uses would miss it, and the symbol
// would go (deleted as unused, or released first) while the instance still
// names it. Every reference to a master page changed to the other one:
// those that leave the instance unlisted are refused (4) and leave nothing
// alive; what opens has every instance listed by the symbol it names.
TEST_F(SymbolInstanceReleaseTest, AnInstanceItsSymbolDoesNotListIsRefused) {
    const std::vector<uint8_t> saved = TwoMasterPages();
    ASSERT_EQ(OpenAndRelease(saved).code, 0);
    const auto open = [](const test::ContainerDamage& damage) {
        return test::CountOpen([&] {
            OPtr<Object> root = test::OpenContainer(damage.bytes);
            auto* list = ObjectCast<MList>(root.get());
            ASSERT_NE(list, nullptr);
            for (int32_t i = 0; i < 2; ++i) {
                auto* master = ObjectCast<MasterPageSymbolClass>(list->At(i));
                ASSERT_NE(master, nullptr) << damage.what;
                for (int32_t k = 0; master->GetInstances() && k < master->GetInstances()->Count(); ++k) {
                    auto* instance = ObjectCast<SymbolInstance>(master->GetInstances()->At(k));
                    ASSERT_NE(instance, nullptr) << damage.what;
                    SymbolClass* named = instance->GetSymbol();
                    ASSERT_NE(named, nullptr) << damage.what;
                    EXPECT_GE(named->GetInstances()->IndexOf(instance), 0) << damage.what;
                }
            }
            // The second master page deleted: whatever names it is told.
            OPtr<Object> held(list->At(0));
            list->RemoveAt(1);
            auto* kept = ObjectCast<SymbolClass>(list->At(0));
            for (int32_t k = 0; kept->GetInstances() && k < kept->GetInstances()->Count(); ++k)
                if (auto* instance = ObjectCast<SymbolInstance>(kept->GetInstances()->At(k)))
                    (void)instance->GetContents();
        });
    };
    EXPECT_GT(CheckRefusals(test::NumbersExchanged(saved, IsMasterPage, IsMasterPage), open), 0);
}

}  // namespace
}  // namespace iw::symbol_instance_release_test

#include <gtest/gtest.h>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Paint/Procedure.h"
#include "Core/Object/MList.h"
#include "Core/Object/UserAbort.h"
#include "DocManTestUtil.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {
namespace {

using test::AddLayer;
using test::PlaceRect;
using test::R;

class BlockWalksTest : public test::ElementTest {};

TEST_F(BlockWalksTest, ColorDistanceTable) {
    struct Case {
        RGBColor16 a, b;
        int32_t distance;
    };
    const Case cases[] = {
        {{65535, 0, 0}, {0, 0, 0}, 511},
        {{0, 0, 0}, {65535, 0, 0}, 511},
        {{1000, 2000, 3000}, {1000, 2000, 3000}, 0},
        {{65535, 0, 65535}, {0, 65535, 0}, 1023},
        {{200, 0, 0}, {72, 0, 0}, 1},
        {{199, 0, 0}, {72, 0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorDistance(c.a, c.b), c.distance);
}

TEST_F(BlockWalksTest, BoundsFollowTheLayerFilters) {
    DocMan doc;
    Layer* hidden = doc.GetDefaultLayer();
    hidden->SetLayerFlags(kLayerForeground);
    PlaceRect(doc, hidden, 10, 10, 20, 20);
    Layer* guides = AddLayer(doc, kLayerVisible | kLayerForeground | kLayerGuides);
    PlaceRect(doc, guides, -30, -30, 500, 500);
    Block* block = doc.AccessBlock();
    FixedRect visible = kEmptyFixedRect;
    block->GetElementBounds(false, true, false, &visible, nullptr);
    EXPECT_TRUE(FixedRectIsEmpty(visible));
    FixedRect all = kEmptyFixedRect;
    block->GetElementBounds(false, false, false, &all, nullptr);
    EXPECT_EQ(all.x0, test::F(10));
    EXPECT_EQ(all.x1, test::F(20));  // the guides layer never counts
    FixedRect clipped = kEmptyFixedRect;
    const FixedRect clip = R(15, 0, 100, 100);
    block->UnionLayerBounds(0, &clip, &clipped);
    EXPECT_EQ(clipped.x0, test::F(15));
    Layer* background = AddLayer(doc, kLayerVisible);
    PlaceRect(doc, background, 50, 50, 60, 60);
    FixedRect foreground = kEmptyFixedRect;
    block->GetElementBounds(false, false, true, &foreground, nullptr);
    EXPECT_EQ(foreground.x1, test::F(20));
}

TEST_F(BlockWalksTest, ThePrescanVisitsOnlyTheLayersThatPrint) {
    DocMan doc;
    Layer* shown = doc.GetDefaultLayer();  // visible foreground
    PlaceRect(doc, shown, 0, 0, 10, 10);
    PlaceRect(doc, shown, 20, 0, 30, 10);
    Layer* hidden = AddLayer(doc, kLayerForeground);
    PlaceRect(doc, hidden, 100, 0, 110, 10);
    Layer* background = AddLayer(doc, kLayerVisible);
    PlaceRect(doc, background, 200, 0, 210, 10);
    Layer* guides = AddLayer(doc, kLayerVisible | kLayerForeground | kLayerGuides);
    PlaceRect(doc, guides, 300, 0, 310, 10);
    struct Case {
        int32_t emitterFlags;
        int32_t counted;
        Fixed right;
    };
    // Without flag 8 a hidden foreground layer prints; background and
    // guides layers never do.
    const Case cases[] = {{0, 3, test::F(110)}, {kEmitVisibleLayersOnly, 2, test::F(30)}};
    for (const Case& c : cases) {
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 1, c.emitterFlags));
        emitter->SetFlags(c.emitterFlags);
        FixedRect rect = R(-5, -5, -1, -1);
        doc.AccessBlock()->CollectPSUsage(emitter.get(), &rect, 0);
        EXPECT_EQ(emitter->ElementsCounted(), c.counted) << c.emitterFlags;
        EXPECT_EQ(rect.x0, test::F(0)) << c.emitterFlags;
        EXPECT_EQ(rect.x1, c.right) << c.emitterFlags;
    }
    // A filtered layer does nothing, also without emitter.
    FixedRect untouched = R(1, 2, 3, 4);
    background->CollectPSUsage(nullptr, &untouched, 0);
    EXPECT_EQ(untouched.x1, test::F(3));
}

TEST_F(BlockWalksTest, LinkingAttributesReachesEveryLayer) {
    DocMan doc;
    OPtr<StylePropLst> style(NewStylePropLst(nullptr));
    Layer* second = AddLayer(doc, kLayerVisible | kLayerForeground);
    std::vector<PropLst*> lists;
    for (Layer* layer : {doc.GetDefaultLayer(), second}) {
        Path* p = PlaceRect(doc, layer, 0, 0, 10, 10);
        p->GetAttrList()->SetParent(style.get());
        p->GetAttrList()->AttachToParent(0);
        lists.push_back(p->GetAttrList());
    }
    auto attached = [](PropLst* list) { return list->GetNextDependent() || list->GetPrevDependent(); };
    for (PropLst* list : lists)
        ASSERT_TRUE(attached(list));
    doc.AccessBlock()->LinkAttrs(false, 0);
    for (PropLst* list : lists)
        EXPECT_FALSE(attached(list));
    doc.AccessBlock()->LinkAttrs(true, 0);
    for (PropLst* list : lists)
        EXPECT_TRUE(attached(list));
}

// A tiled fill as the walks see it: a fill of the tiled-fill class whose
// "tile" property is its artwork.
class TileArtFill : public Procedure {
    IW_OBJECT_CLASS(TileArtFill, classid::kTileProc)
public:
    OPtr<Element> tile;
    Object* GetObjectProp(MName* name, int32_t index) override {
        if (name == PropName(Prop::kTile) && index == 0)
            return tile.get();
        return Procedure::GetObjectProp(name, index);
    }
};

TEST_F(BlockWalksTest, StyleUsersInsideATiledFillCountForTheFilledElement) {
    DocMan doc;
    OPtr<StylePropLst> style(NewStylePropLst(nullptr));
    doc.AccessBlock()->GetStyleList()->Append(style.get());
    Path* filled = PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 10, 10);
    // The tile's artwork: a group whose member uses the style.
    OPtr<Group> art(NewGroup());
    OPtr<Path> member(test::RectPath(0, 0, 2, 2));
    member->GetAttrList()->SetParent(style.get());
    art->InsertElem(member.get(), kAppendIndex);
    OPtr<TileArtFill> fill(NewObject<TileArtFill>());
    fill->tile = art.get();
    filled->GetAttrList()->Put(PropKey(Key::kFill), fill.get());
    std::vector<Element*> found;
    auto collect = [](Element* e, void* out) {
        static_cast<std::vector<Element*>*>(out)->push_back(e);
        return true;
    };
    EXPECT_EQ(doc.AccessBlock()->ForEachStyleUser(style.get(), 0, collect, &found), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], filled);
    // Only users of the style itself are called back with bit 0 set.
    found.clear();
    EXPECT_EQ(doc.AccessBlock()->ForEachStyleUser(style.get(), 1, collect, &found), 1);
    EXPECT_TRUE(found.empty());
}

TEST_F(BlockWalksTest, AnAbortWhileWritingLayersRaisesZero) {
    DocMan doc;
    PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 1, 1);
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 1, 0));
    LatchUserAbort();
    try {
        doc.AccessBlock()->WritePSLayers(nullptr, emitter.get());
        ADD_FAILURE() << "no abort";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 0);
    }
    ResetUserAbort();
}

TEST_F(BlockWalksTest, StyleUsersAndColourGrowth) {
    DocMan doc;
    OPtr<StylePropLst> style(NewStylePropLst(nullptr));
    doc.AccessBlock()->GetStyleList()->Append(style.get());
    Path* user = PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 10, 10);
    user->GetAttrList()->SetParent(style.get());
    PlaceRect(doc, doc.GetDefaultLayer(), 30, 0, 40, 10);
    std::vector<Element*> found;
    auto collect = [](Element* e, void* out) {
        static_cast<std::vector<Element*>*>(out)->push_back(e);
        return true;
    };
    EXPECT_EQ(doc.AccessBlock()->ForEachStyleUser(style.get(), 0, collect, &found), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], user);
    OPtr<StylePropLst> stranger(NewStylePropLst(nullptr));
    EXPECT_EQ(doc.AccessBlock()->ForEachStyleUser(stranger.get(), 0, collect, &found), -1);

    // A group is always similar; it pulls the rectangle over itself.
    OPtr<Group> group(NewGroup());
    doc.InsertElement(group.get(), doc.GetDefaultLayer(), kAppendIndex);
    PlaceRect(doc, group.get(), 8, 8, 70, 12);
    FixedRect rect = R(0, 0, 10, 10);
    doc.AccessBlock()->GrowRectBySimilarColor(&rect, RGBColor16{0, 0, 0}, 0, true);
    EXPECT_GE(rect.x1, test::F(70));

    OPtr<Group> copies(NewGroup());
    doc.AccessBlock()->CopyElementsInRect(copies.get(), R(-1, -1, 11, 11), true);
    EXPECT_EQ(copies->GetCount(), 2);  // the first rectangle and the group
}

}  // namespace
}  // namespace iw

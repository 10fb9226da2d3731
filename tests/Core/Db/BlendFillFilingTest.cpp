// Blends, tiled fills and lens fills with snapshots written into native
// containers of every generation and read back. With IW_FUZZ_SEED_DIR set
// the containers are also written there as seeds of the native-container
// fuzz target.

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Core/Db/ContainerRoundTrip.h"
#include "Core/Db/ElemTestUtil.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/MList.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/TileFill.h"
#include "Core/Render/LensEffects.h"
#include "Core/Props/Prefs.h"

namespace iw::test {
namespace {

// Builds small object trees in memory, sends them through a native container with
// ContainerRoundTrip, and checks on the tree read back which fills, flags and records survived.
// The live tree is reused for every generation within a test, so writing one generation must not
// change what the next one writes.
class BlendFillFilingTest : public ElementTest {
protected:
    void SetUp() override {
        ElementTest::SetUp();
        RegisterPrefs();
    }
    // The container bytes of the root (and a seed file when asked).
    static void MaybeWriteSeed(Object* root, const char* magic, const std::string& name) {
        const char* dir = std::getenv("IW_FUZZ_SEED_DIR");
        if (!dir)
            return;
        // The fourth character of the magic is the generation digit: "KVX3" takes the older filer
        // and "KVX5" the newer. The magic must therefore have at least four characters.
        CPtr<Filer> filer = magic[3] >= '5' ? static_cast<Filer*>(new KVX5Filer()) : static_cast<Filer*>(new KVX3Filer());
        filer->SetMagic(magic);
        OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
        filer->Write(root, out.get());
        // The magic ends the file name, as in blend_tile_lens_KVX3, so generations do not
        // overwrite each other. The stream creates no directories, so dir must already exist.
        std::ofstream file(std::string(dir) + "/" + name + "_" + magic, std::ios::binary);
        file.write(reinterpret_cast<const char*>(out->bytes.data()), static_cast<std::streamsize>(out->bytes.size()));
    }
};

TEST_F(BlendFillFilingTest, BlendWithTiledAndLensKeysRoundTrips) {
    OPtr<Path> a(Polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true));
    OPtr<Path> b(Polyline({{100, 0}, {110, 0}, {110, 10}, {100, 10}}, true));
    OPtr<BasicFill> fa(Fill(0, 0, 0, 65535)), fb(Fill(65535, 0, 0, 0));
    a->SetAttr(PropKey(Key::kFill), fa.get());
    b->SetAttr(PropKey(Key::kFill), fb.get());
    PathPoint p;
    // With true the point is fetched into p, with false it is stored back, so the mark reaches the
    // path only through the second call. It is set before the blend is made, and the second key's
    // start point is expected to be this point, 2.
    b->AccessPoint(2, &p, true);
    p.marks |= kPointSelected;
    b->AccessPoint(2, &p, false);
    OPtr<NewBlend> blend(NewNewBlend());
    OPtr<MList> keys(NewMList());
    keys->Append(a.get());
    keys->Append(b.get());
    blend->InitFromList(keys.get(), nullptr);
    blend->SetShortProp(PropName(Prop::kSteps), 0, 3);
    blend->SetIntProp(PropName(Prop::kStart), 0, 25 * kFixedOne);
    blend->SetIntProp(PropName(Prop::kFinish), 0, 75 * kFixedOne);
    blend->SetKeyRecords(nullptr, false, false);
    // Comes after the keys, steps, range and key records are set, so that the blend is built from
    // their final values.
    blend->Rebuild();

    // A tiled square and a lens square with a snapshot beside the blend.
    OPtr<Group> tile(NewGroup());
    OPtr<Path> cell(RectPath(0, 0, 4, 4));
    tile->InsertElem(cell.get(), kAppendIndex);
    OPtr<TileFill> tiled(NewTileFill());
    tiled->Init(kFixedOne, kFixedOne, 0, 0, 45 * kFixedOne);
    tiled->SetObjectProp(PropName(Prop::kTile), 0, tile.get());
    OPtr<RectFigure> tiledSquare(NewRectFigure(tiled.get(), nullptr, 0, 0, R(200, 0, 260, 60), nullptr));
    OPtr<LensFill> lens(NewLensFill());
    OPtr<Color6> yellow(Cmyk(0, 0, 65535, 0));
    // The snapshot flag is given here and the group itself by SetSnapshot below. Both are checked
    // after reading, since the flag alone would not show that the group was stored.
    lens->InitNew(kLensMagnify, yellow.get(), 3 * kFixedOne, F(5), F(5), kLensCenterPoint | kLensSnapshot, false);
    OPtr<Group> snapshot(NewGroup());
    OPtr<Path> seen(RectPath(-3, -3, 3, 3));
    snapshot->InsertElem(seen.get(), kAppendIndex);
    lens->SetSnapshot(snapshot.get());
    OPtr<RectFigure> lensSquare(NewRectFigure(lens.get(), nullptr, 0, 0, R(300, 0, 340, 40), nullptr));

    // The order of insertion fixes the indexes used after reading: blend 0, tiled square 1, lens
    // square 2.
    OPtr<Group> root(NewGroup());
    root->InsertElem(blend.get(), kAppendIndex);
    root->InsertElem(tiledSquare.get(), kAppendIndex);
    root->InsertElem(lensSquare.get(), kAppendIndex);
    for (const char* magic : {"KVX3", "KVX5"}) {
        MaybeWriteSeed(root.get(), magic, "blend_tile_lens");
        OPtr<Object> back = ContainerRoundTrip(root.get(), magic);
        auto* group = ObjectCast<Group>(back.get());
        ASSERT_TRUE(group) << magic;
        ASSERT_EQ(group->GetCount(), 3);
        auto* readBlend = ObjectCast<NewBlend>(group->GetElem(0));
        ASSERT_TRUE(readBlend);
        EXPECT_EQ(readBlend->Records()[0].startPoint, blend->Records()[0].startPoint) << magic;
        EXPECT_EQ(readBlend->Records()[1].startPoint, 2) << magic;
        auto* readTile = ObjectCast<TileFill>(group->GetElem(1)->GetFill());
        ASSERT_TRUE(readTile);
        EXPECT_EQ(readTile->GetIntProp(PropName(Prop::kAngle), 0), 45 * kFixedOne);
        auto* readLens = ObjectCast<LensFill>(group->GetElem(2)->GetFill());
        ASSERT_TRUE(readLens);
        ASSERT_TRUE(readLens->GetSnapshot());
        EXPECT_EQ(readLens->GetSnapshot()->GetCount(), 1);
        EXPECT_EQ(readLens->GetLensFlags(), kLensCenterPoint | kLensSnapshot);
    }
}

// The second generation stores a lens-filled element in its older form
// (the paper seen through the lens as a plain fill); an attribute list of
// the first two generations loses its lens "fill"; later generations keep
// the lens.
TEST_F(BlendFillFilingTest, LensFillsTakeTheirOlderFormInTheFirstGenerations) {
    OPtr<LensFill> lens(NewLensFill());
    OPtr<Color6> yellow(Cmyk(0, 0, 65535, 0));
    lens->InitNew(kLensTransparency, yellow.get(), 50 * kFixedOne, 0, 0, 0, false);
    OPtr<Group> root(NewGroup());
    // Four plain paths come first, which puts the lens square at index 4 and the styled path at 5,
    // six elements in all. They start at y 50, clear of the lens square, which ends at 30.
    for (int i = 0; i < 4; ++i) {
        OPtr<Path> other(RectPath(40.0 * i, 50, 40.0 * i + 30, 80));
        root->InsertElem(other.get(), kAppendIndex);
    }
    OPtr<RectFigure> lensSquare(NewRectFigure(lens.get(), nullptr, 0, 0, R(0, 0, 30, 30), nullptr));
    root->InsertElem(lensSquare.get(), kAppendIndex);
    // The second route by which a lens gets into a container: here it sits in an attribute list
    // given to a path, while the square above receives it as its own fill.
    OPtr<PropLst> style(NewPropLst());
    style->PutValue(PropKey(Key::kFill), lens.get());
    OPtr<Path> styled(RectPath(200, 0, 230, 30));
    styled->SetAttrList(style.get());
    root->InsertElem(styled.get(), kAppendIndex);
    struct Case {
        const char* magic;
        bool lensKept;
    };
    // The generation that drops the lens is written first, so a conversion that altered the live
    // tree would also show in the "KVX3" round, where the lens must still be present.
    for (const Case& c : {Case{"KVX2", false}, Case{"KVX3", true}}) {
        SCOPED_TRACE(c.magic);
        OPtr<Object> back = ContainerRoundTrip(root.get(), c.magic);
        auto* group = ObjectCast<Group>(back.get());
        ASSERT_TRUE(group);
        ASSERT_EQ(group->GetCount(), 6);
        Element* square = group->GetElem(4);
        // The older form may wrap the figure in a clip group, in which case its first child is
        // examined; otherwise the element is the figure itself.
        Element* figure = square->IsKindOf(classid::kClipGroup) ? square->GetElem(0) : square;
        EXPECT_EQ(ObjectCast<LensFill>(figure->GetAttr(PropKey(Key::kFill))) != nullptr, c.lensKept);
        if (!c.lensKept) {
            EXPECT_TRUE(ObjectCast<BasicFill>(figure->GetAttr(PropKey(Key::kFill))));
        }
        // For the styled path only the presence of the lens is checked. Unlike the square, it is
        // not required to have a plain fill in its place.
        EXPECT_EQ(ObjectCast<LensFill>(group->GetElem(5)->GetAttr(PropKey(Key::kFill))) != nullptr, c.lensKept);
        // The live document keeps its lens.
        EXPECT_EQ(lensSquare->GetAttr(PropKey(Key::kFill)), lens.get());
    }
}

}  // namespace
}  // namespace iw::test

// Tile and lens artwork that leads back to its own fill: a style's fill is a
// tiled fill (or a snapshot lens) whose artwork holds a path based on that
// style, so the path is filled with the fill that holds it. Each document is
// built, saved through the writer and opened through the reader, with a path
// based on the style on the layer. Colour use, bounds, drawing, PostScript,
// traversals, the style-user search, transforming, colour adjustment and
// colour picking end, and the artwork is walked once; a looping tile draws
// and renders like the tile shown once; copying into another document (also
// of contents that lead back to their style) copies the loop, and what a
// copied tile's members are based on keeps them no longer than the copy
// lives, loop or not.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/TileFill.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Paint/PSEmitter.h"
#include "support/Ghostscript.h"
#include "support/GhostscriptBBox.h"
#include "ContainerRoundTrip.h"
#include "ElemTestUtil.h"
#include "ModelFixtures.h"
#include "OneLayerDocument.h"

namespace iw {
namespace {
namespace artwork_loops {

class ArtworkLoopsTest : public testing::PropListModelTest {
protected:
    void SetUp() override {
        ::setenv("IW_RESOURCES", (std::filesystem::path(IW_SOURCE_DIR) / "resources").c_str(), 1);
        PropListModelTest::SetUp();
        SetCurrentPort(&port);
    }
    void TearDown() override {
        ClearLensEffects();
        SetCurrentPort(nullptr);
        PropListModelTest::TearDown();
    }
    RecordingPort port;
};

OPtr<Path> Rect(int32_t x, int32_t y, int32_t size) {
    return OPtr<Path>(NewRectPath(FixedRect{x * kFixedOne, y * kFixedOne, (x + size) * kFixedOne, (y + size) * kFixedOne}));
}

enum class Loop {
    kTile,      // the style's tiled fill has a tile member based on the style
    kLens,      // the style's snapshot lens has a snapshot member based on it
    kContents,  // the style's contents have a member based on it
};

const char* Name(Loop loop) {
    return loop == Loop::kTile ? "tile" : loop == Loop::kLens ? "lens" : "contents";
}

// The artwork: a black square and a square that leads back to the fill.
OPtr<Group> Artwork(Element** looping) {
    OPtr<Group> art(NewGroup());
    OPtr<Path> plain = Rect(0, 0, 10);
    OPtr<BasicFill> black(test::Fill(0, 0, 0, 65535));
    test::SetFill(plain.get(), black.get());
    art->InsertElem(plain.get(), kAppendIndex);
    OPtr<Path> back = Rect(10, 10, 10);
    art->InsertElem(back.get(), kAppendIndex);
    *looping = back.get();
    return art;
}

// The saved bytes of a document whose style's fill leads back to itself
// through its artwork as the loop says. The hand-made loop is let go before
// the reader runs.
std::vector<uint8_t> Looping(Loop loop) {
    auto [header, block, layer] = test::NewOneLayerDocument();
    OPtr<StylePropLst> style(NewStylePropLst(NewMString("Artwork")));
    block->GetStyleList()->Append(style.get());
    Element* looping = nullptr;
    OPtr<Group> art = Artwork(&looping);
    OPtr<Procedure> fill;
    if (loop == Loop::kLens) {
        OPtr<LensFill> lens(NewLensFill());
        OPtr<Color6> red(NewColor6());
        red->SetRGB(65535, 0, 0);
        lens->InitNew(kLensTransparency, red.get(), kFixedOne / 2, 0, 0, kLensSnapshot, false);
        lens->SetSnapshot(art.get());
        fill = OPtr<Procedure>(lens.get());
    } else if (loop == Loop::kContents) {
        fill = OPtr<Procedure>(test::Fill(0, 0, 0, 65535));
        style->MDict::Set(PropKey(Key::kContents), art.get());
    } else {
        OPtr<TileFill> tile(NewTileFill());
        tile->SetObjectProp(PropName(Prop::kTile), 0, art.get());
        fill = OPtr<Procedure>(tile.get());
    }
    style->MDict::Set(PropKey(Key::kFill), fill.get());
    test::AttrListOf(looping)->SetParent(style.get());
    OPtr<Path> onLayer = Rect(0, 0, 40);
    test::AttrListOf(onLayer.get())->SetParent(style.get());
    layer->InsertElem(onLayer.get(), kAppendIndex);
    std::vector<uint8_t> saved = test::SaveKVX5(header.get(), 0);
    test::AttrListOf(looping)->SetParent(nullptr);
    return saved;
}

// An opened looping document, linked, with a path based on the style added
// to its layer.
struct Opened : test::OpenedOneLayerDocument {
    Procedure* fill = nullptr;  // the style's fill
    Element* art = nullptr;     // its artwork
    Element* added = nullptr;
};

Opened Open(Loop loop) {
    Opened o;
    static_cast<test::OpenedOneLayerDocument&>(o) = test::OpenOneLayerDocument(Looping(loop));
    o.block->LinkAttrs(true, 0);
    o.fill = ObjectCast<Procedure>(o.style->Get(PropKey(Key::kFill)));
    o.art = loop == Loop::kContents ? ObjectCast<Element>(o.style->Get(PropKey(Key::kContents)))
                                    : ObjectCast<Element>(o.fill->GetObjectProp(PropName(Prop::kTile), 0));
    OPtr<Path> added = Rect(100, 100, 20);
    test::AttrListOf(added.get())->SetParent(o.style);
    o.layer->InsertElem(added.get(), kAppendIndex);
    o.added = added.get();
    return o;
}

std::vector<Element*> OnLayer(const Opened& o) {
    std::vector<Element*> all;
    for (int16_t i = 0; i < o.layer->GetCount(); ++i)
        all.push_back(o.layer->GetElem(i));
    return all;
}

TEST_F(ArtworkLoopsTest, WalksThroughArtworkThatLeadsBackToItsFillEnd) {
    struct Walk {
        const char* label;
        std::function<void(Opened&)> run;
    };
    const Walk walks[] = {
        {"colour use",
         [](Opened& o) {
             Object* black = ObjectCast<BasicFill>(o.art->GetElem(0)->GetAttr(PropKey(Key::kFill)))->GetColor();
             // A tile's colours are its fill's; a lens's are its own colour.
             const bool tile = o.fill->IsKindOf(classid::kTileProc);
             EXPECT_EQ(o.block->UsesColor(black, 0, false, nullptr), tile);
             for (Element* e : OnLayer(o))
                 EXPECT_EQ(e->UsesColor(black, 0, false, nullptr), tile);
         }},
        {"bounds",
         [](Opened& o) {
             for (Element* e : OnLayer(o)) {
                 FixedRect box{};
                 e->GetBBox(0, &box);
                 e->GetBBoxXformed(true, nullptr, &box);
             }
         }},
        {"drawing",
         [](Opened& o) {
             DrawInfo info;
             for (Element* e : OnLayer(o))
                 e->Draw(info);
         }},
        {"PostScript",
         [](Opened& o) {
             OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
             for (Element* e : OnLayer(o))
                 e->CollectPSUsage(emitter.get(), nullptr, 1);
             emitter->WriteResources();
             for (Element* e : OnLayer(o))
                 e->WritePS(emitter.get());
             EXPECT_FALSE(emitter->GetOutput().empty());
         }},
        {"transforming",
         [](Opened& o) {
             TransformRecord t;
             MtxSetScale(t.matrix, 2 * kFixedOne, 2 * kFixedOne);
             t.options = kXformFills | kXformStrokes | kXformContents;
             o.added->Transform(t, kPartWhole, 0);
         }},
        {"adjusting colours", [](Opened& o) { o.added->AdjustColors(); }},
        {"colour at a point",
         [](Opened& o) {
             OPtr<Object> color(o.added->GetColorAt(105 * kFixedOne, 105 * kFixedOne, 1));
         }},
        {"style users",
         [](Opened& o) {
             std::vector<Element*> found;
             auto collect = [](Element* e, void* out) {
                 static_cast<std::vector<Element*>*>(out)->push_back(e);
                 return true;
             };
             o.block->ForEachStyleUser(o.style, 0, collect, &found);
             EXPECT_NE(std::find(found.begin(), found.end(), o.added), found.end());
         }},
        {"traversal",
         [](Opened& o) {
             EXPECT_TRUE(TraversalFinds(o.added, o.art, kTraverseMembers | kTraverseTiles));
             for (Element* e : OnLayer(o))
                 TraversalFinds(e, nullptr, kTraverseMembers | kTraverseContents | kTraverseTiles);
         }},
    };
    for (Loop loop : {Loop::kTile, Loop::kLens}) {
        for (const Walk& walk : walks) {
            SCOPED_TRACE(std::string(Name(loop)) + ": " + walk.label);
            Opened o = Open(loop);
            ASSERT_NE(o.art, nullptr);
            try {
                walk.run(o);
            } catch (const ExceptionRec& e) {
                ADD_FAILURE() << "error " << e.code();
            }
            o.block->LinkAttrs(false, 0);
        }
    }
}

// A page of the element's PostScript as a job writes it: the pre-pass
// (which registers tiled fills), the resources, the tile definitions, the
// element.
std::string Page(Element* e) {
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    e->CollectPSUsage(emitter.get(), nullptr, 1);
    emitter->WriteResources();
    e->WritePS(emitter.get());
    emitter->CloseKeptDefinitions();
    return "%!PS\n" + emitter->GetOutput() + "showpage\n";
}

// The tile of a loop as it shows once: the black square, and the square
// that led back to the fill with no fill.
OPtr<TileFill> TileShownOnce() {
    Element* looping = nullptr;
    OPtr<Group> art = Artwork(&looping);
    OPtr<TileFill> tile(NewTileFill());
    tile->SetObjectProp(PropName(Prop::kTile), 0, art.get());
    return tile;
}

// The drawing log without outlines that nothing painted: a figure whose
// fill draws nothing still builds its outline.
std::vector<std::string> Painted(const std::vector<std::string>& log) {
    std::vector<std::string> out, outline;
    for (const std::string& op : log) {
        const std::string name = op.substr(0, op.find(' '));
        if (name == "newpath") {
            outline.clear();
        } else if (name == "moveto" || name == "lineto" || name == "curveto" || name == "closepath") {
            outline.push_back(op);
        } else if (name == "fill" || name == "eofill" || name == "stroke" || name == "clip" || name == "eoclip") {
            out.insert(out.end(), outline.begin(), outline.end());
            out.push_back(op);
        } else {
            out.push_back(op);
        }
    }
    return out;
}

// A square (10 .. 90) filled with the looping tile draws, and renders in
// Ghostscript (as a pattern, and copy by copy under a colour lens), like
// the same square filled with the tile shown once.
TEST_F(ArtworkLoopsTest, ATileThatLeadsBackToItsFillShowsOnce) {
    Opened o = Open(Loop::kTile);
    OPtr<Path> looping = Rect(10, 10, 80);
    test::AttrListOf(looping.get())->SetParent(o.style);
    o.layer->InsertElem(looping.get(), kAppendIndex);
    OPtr<Path> reference = Rect(10, 10, 80);
    test::AttrListOf(reference.get());
    test::SetFill(reference.get(), TileShownOnce().get());

    DrawInfo info;
    port.ClearLog();
    looping->Draw(info);
    const std::vector<std::string> drawn = port.Log();
    port.ClearLog();
    reference->Draw(info);
    EXPECT_EQ(Painted(drawn), Painted(port.Log()));
    EXPECT_GE(port.Count("fill"), 2);

    for (bool lens : {false, true}) {
        SCOPED_TRACE(lens ? "copy by copy under a lens" : "pattern");
        // A darkening lens writes every copy and keeps black black.
        if (lens) {
            ASSERT_TRUE(PushLensEffect(kLensDarken, nullptr, 50 * kFixedOne, 2, nullptr, 1));
        }
        const std::string looped = Page(looping.get());
        const std::string once = Page(reference.get());
        if (lens)
            PopLensEffect();
        const test::GhostscriptBox box = test::RunGhostscriptBBox(looped);
        ASSERT_TRUE(box.ok) << box.messages << looped;
        const test::GreyImage a = test::RenderPostScript(looped, 100, 100);
        const test::GreyImage b = test::RenderPostScript(once, 100, 100);
        ASSERT_EQ(a.pixels.size(), 100u * 100u) << looped;
        ASSERT_EQ(b.pixels.size(), 100u * 100u) << once;
        // Cells of 20 points from the origin: black squares in their lower
        // left quarters, paper in their upper right ones and outside the
        // figure.
        for (const test::GreyImage* image : {&a, &b}) {
            EXPECT_LT(image->At(25, 25), 64);
            EXPECT_LT(image->At(45, 65), 64);
            EXPECT_GT(image->At(35, 35), 192);
            EXPECT_GT(image->At(5, 5), 192);
        }
        int differing = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i)
            if (std::abs(int{a.pixels[i]} - int{b.pixels[i]}) > 8)
                ++differing;
        EXPECT_EQ(differing, 0) << looped << "\n---\n" << once;
    }
    o.block->LinkAttrs(false, 0);
}

// The artwork of a style in a document: the style's contents, or its
// fill's tile or snapshot.
Element* ArtOf(PropLst* style) {
    if (auto* contents = ObjectCast<Element>(style->Get(PropKey(Key::kContents))))
        return contents;
    auto* fill = ObjectCast<Procedure>(style->Get(PropKey(Key::kFill)));
    return fill ? ObjectCast<Element>(fill->GetObjectProp(PropName(Prop::kTile), 0)) : nullptr;
}

// The list, once the copy and the document it went into are let go, and the
// next copy operation has emptied the scratch list, is held by the caller
// alone: no style's ring keeps it.
void ExpectOnlyHeld(OPtr<PropLst>& list) {
    ASSERT_NE(list.get(), nullptr);
    GetScratchPropLstList();
    EXPECT_EQ(list->GetRefCount(), 1);
    list.reset();
}

// Copying a path based on a looping style into another document copies the
// style once, and the copied artwork leads back to the copied style as the
// original leads back to the original; the original is untouched. Letting
// go of both documents frees everything the copy made (the sanitized build
// reports what stays).
TEST_F(ArtworkLoopsTest, CopyingIntoAnotherDocumentCopiesTheLoop) {
    for (Loop loop : {Loop::kTile, Loop::kLens, Loop::kContents}) {
        SCOPED_TRACE(Name(loop));
        Opened o = Open(loop);
        OPtr<PropLst> based;  // the copied square's list
        {
            DocMan other;
            MList* styles = other.AccessBlock()->GetStyleList();
            const int32_t before = styles->Count();
            try {
                OPtr<Object> copied(o.added->Duplicate(&other, other.AccessBlock(), nullptr, &other));
                auto* copy = ObjectCast<Element>(copied.get());
                ASSERT_NE(copy, nullptr);
                ASSERT_EQ(styles->Count(), before + 1);
                auto* style = ObjectCast<StylePropLst>(styles->At(before));
                ASSERT_NE(style, nullptr);
                EXPECT_NE(style, o.style);
                EXPECT_EQ(copy->GetAttrList()->GetParent(), style);
                Element* art = ArtOf(style);
                ASSERT_NE(art, nullptr);
                EXPECT_NE(art, o.art);
                EXPECT_EQ(art->GetElem(1)->GetAttrList()->GetParent(), style);
                based = art->GetElem(1)->GetAttrList();
                // The black square copied with its own fill.
                EXPECT_TRUE(art->GetElem(0)->GetAttrList()->FindOwn(PropKey(Key::kFill), nullptr));
            } catch (const ExceptionRec& e) {
                ADD_FAILURE() << "error " << e.code();
            }
        }
        EXPECT_EQ(o.art->GetElem(1)->GetAttrList()->GetParent(), o.style);
        ExpectOnlyHeld(based);
        o.block->LinkAttrs(false, 0);
    }
}

// A tile whose artwork holds a square based on a style that leads nowhere
// back: a path filled with the tiled fill, copied into another document,
// copies the style once and the copied square is based on the copy; the
// original is untouched, and letting go of both documents frees everything
// the copy made.
TEST_F(ArtworkLoopsTest, CopyingATileWithAMemberBasedOnAStyleCopiesTheStyle) {
    std::vector<uint8_t> saved;
    {
        OPtr<IWDocHeader> header = NewIWDocHeaderWithDefaults();
        auto* block = static_cast<Block*>(header->GetBlock());
        OPtr<Layer> layer(NewLayer(kLayerVisible | kLayerForeground, NewMString("Foreground")));
        block->GetLayerList()->Append(layer.get());
        block->SetDefaultLayer(layer.get());
        OPtr<StylePropLst> style(NewStylePropLst(NewMString("Black")));
        block->GetStyleList()->Append(style.get());
        OPtr<BasicFill> black(test::Fill(0, 0, 0, 65535));
        style->MDict::Set(PropKey(Key::kFill), black.get());
        Element* based = nullptr;
        OPtr<Group> art = Artwork(&based);
        OPtr<TileFill> tile(NewTileFill());
        tile->SetObjectProp(PropName(Prop::kTile), 0, art.get());
        test::AttrListOf(based)->SetParent(style.get());
        OPtr<Path> path = Rect(0, 0, 40);
        test::AttrListOf(path.get());
        test::SetFill(path.get(), tile.get());
        layer->InsertElem(path.get(), kAppendIndex);
        saved = test::SaveKVX5(header.get(), 0);
        test::AttrListOf(based)->SetParent(nullptr);
    }
    OPtr<Object> root = test::OpenContainer(saved);
    auto* block = static_cast<Block*>(static_cast<IWDocHeader*>(root.get())->GetBlock());
    block->LinkAttrs(true, 0);
    auto* layer = static_cast<Layer*>(block->GetLayerList()->At(0));
    ASSERT_EQ(layer->GetCount(), 1);
    Element* path = layer->GetElem(0);
    MList* originals = block->GetStyleList();
    auto* style = ObjectCast<StylePropLst>(originals->At(originals->Count() - 1));
    auto* fill = ObjectCast<TileProc>(path->GetAttr(PropKey(Key::kFill)));
    ASSERT_NE(fill, nullptr);
    Element* art = fill->GetTile();
    ASSERT_NE(art, nullptr);
    ASSERT_EQ(art->GetElem(1)->GetAttrList()->GetParent(), style);
    OPtr<PropLst> based;  // the copied square's list
    {
        DocMan other;
        MList* styles = other.AccessBlock()->GetStyleList();
        const int32_t before = styles->Count();
        try {
            OPtr<Object> copied(path->Duplicate(&other, other.AccessBlock(), nullptr, &other));
            auto* copy = ObjectCast<Element>(copied.get());
            ASSERT_NE(copy, nullptr);
            ASSERT_EQ(styles->Count(), before + 1);
            auto* copiedStyle = ObjectCast<StylePropLst>(styles->At(before));
            ASSERT_NE(copiedStyle, nullptr);
            EXPECT_NE(copiedStyle, style);
            auto* copiedFill = ObjectCast<TileProc>(copy->GetAttr(PropKey(Key::kFill)));
            ASSERT_NE(copiedFill, nullptr);
            Element* copiedArt = copiedFill->GetTile();
            ASSERT_NE(copiedArt, nullptr);
            EXPECT_NE(copiedArt, art);
            EXPECT_EQ(copiedArt->GetElem(1)->GetAttrList()->GetParent(), copiedStyle);
            based = copiedArt->GetElem(1)->GetAttrList();
            EXPECT_TRUE(copiedArt->GetElem(0)->GetAttrList()->FindOwn(PropKey(Key::kFill), nullptr));
        } catch (const ExceptionRec& e) {
            ADD_FAILURE() << "error " << e.code();
        }
    }
    EXPECT_EQ(art->GetElem(1)->GetAttrList()->GetParent(), style);
    ExpectOnlyHeld(based);
    block->LinkAttrs(false, 0);
}

}  // namespace artwork_loops
}  // namespace
}  // namespace iw

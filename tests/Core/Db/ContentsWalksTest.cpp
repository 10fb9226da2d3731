// Walks through pasted-in contents on documents whose contents lead back to
// themselves through a style: the style holds a fill and contents that are
// themselves based on the style (a path, a composite path, or a group through
// one of its members). Each document is built, saved through the writer and
// opened through the reader; a path based on the style is added afterwards,
// as an edit would. Drawing, PostScript, colour use, clip and group depth,
// transforming, colour adjustment, the style-user search and traversals end,
// and the contents are walked once.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/PSEmitter.h"
#include "ContainerRoundTrip.h"
#include "ElemTestUtil.h"
#include "ModelFixtures.h"
#include "OneLayerDocument.h"

namespace iw {
namespace {
namespace contents_walks {

class ContentsWalksTest : public testing::PropListModelTest {
protected:
    void SetUp() override {
        ::setenv("IW_RESOURCES", (std::filesystem::path(IW_SOURCE_DIR) / "resources").c_str(), 1);
        PropListModelTest::SetUp();
        SetCurrentPort(&port);
    }
    void TearDown() override {
        SetCurrentPort(nullptr);
        PropListModelTest::TearDown();
    }
    RecordingPort port;
};

OPtr<Path> Rect(int32_t x, int32_t size) {
    return OPtr<Path>(NewRectPath(FixedRect{x * kFixedOne, x * kFixedOne, (x + size) * kFixedOne, (x + size) * kFixedOne}));
}

enum class Loop {
    kPath,       // a path based on the style is the style's contents
    kComposite,  // the same with a composite path, which is also on the layer
    kMember,     // the style's contents are a group with a member based on it
};

const char* Name(Loop loop) {
    return loop == Loop::kPath ? "path" : loop == Loop::kComposite ? "composite" : "member";
}

// The saved bytes of a document whose style (fill and contents) leads back
// to its own contents as the loop says. The hand-made loop is let go before
// the reader runs.
std::vector<uint8_t> Looping(Loop loop) {
    auto [header, block, layer] = test::NewOneLayerDocument();
    OPtr<StylePropLst> style(NewStylePropLst(NewMString("Inside")));
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    style->MDict::Set(PropKey(Key::kFill), fill.get());
    block->GetStyleList()->Append(style.get());
    OPtr<Element> contents;
    OPtr<Element> onLayer;
    switch (loop) {
    case Loop::kPath:
        contents = OPtr<Element>(Rect(5, 10).get());
        test::AttrListOf(contents.get())->SetParent(style.get());
        onLayer = OPtr<Element>(Rect(0, 40).get());
        test::AttrListOf(onLayer.get())->SetParent(style.get());
        break;
    case Loop::kComposite: {
        OPtr<CompositePath> composite(NewCompositePath());
        composite->InsertElem(Rect(0, 40).get(), kAppendIndex);
        composite->InsertElem(Rect(50, 40).get(), kAppendIndex);
        test::AttrListOf(composite.get())->SetParent(style.get());
        contents = OPtr<Element>(composite.get());
        onLayer = contents;
        break;
    }
    case Loop::kMember: {
        OPtr<Group> art(NewGroup());
        art->InsertElem(Rect(0, 10).get(), kAppendIndex);
        art->InsertElem(Rect(10, 10).get(), kAppendIndex);
        test::AttrListOf(art->GetElem(1))->SetParent(style.get());
        contents = OPtr<Element>(art.get());
        onLayer = OPtr<Element>(Rect(0, 40).get());
        test::AttrListOf(onLayer.get())->SetParent(style.get());
        break;
    }
    }
    style->MDict::Set(PropKey(Key::kContents), contents.get());
    layer->InsertElem(onLayer.get(), kAppendIndex);
    std::vector<uint8_t> saved = test::SaveKVX5(header.get(), 0);
    style->MDict::Remove(PropKey(Key::kContents));
    return saved;
}

// An opened looping document, linked, with a path based on the style added
// to its layer.
struct Opened : test::OpenedOneLayerDocument {
    Element* contents = nullptr;  // the style's contents
    Element* added = nullptr;
};

Opened Open(Loop loop) {
    Opened o;
    static_cast<test::OpenedOneLayerDocument&>(o) = test::OpenOneLayerDocument(Looping(loop));
    o.block->LinkAttrs(true, 0);
    o.contents = ObjectCast<Element>(o.style->Get(PropKey(Key::kContents)));
    OPtr<Path> added = Rect(100, 20);
    test::AttrListOf(added.get())->SetParent(o.style);
    o.layer->InsertElem(added.get(), kAppendIndex);
    o.added = added.get();
    return o;
}

// Every element of the layer (the added path last).
std::vector<Element*> OnLayer(const Opened& o) {
    std::vector<Element*> all;
    for (int16_t i = 0; i < o.layer->GetCount(); ++i)
        all.push_back(o.layer->GetElem(i));
    return all;
}

FixedRect BoxOf(Element* e) {
    FixedRect box;
    e->GetBBoxXformed(false, nullptr, &box);
    return box;
}

bool SameBox(const FixedRect& a, const FixedRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

TEST_F(ContentsWalksTest, WalksThroughContentsThatLeadBackToThemselvesEnd) {
    struct Walk {
        const char* label;
        std::function<void(Opened&)> run;
    };
    const Walk walks[] = {
        {"colour use",
         [](Opened& o) {
             Object* black = ObjectCast<BasicFill>(o.style->Get(PropKey(Key::kFill)))->GetColor();
             EXPECT_TRUE(o.block->UsesColor(black, 0, false, nullptr));
             for (Element* e : OnLayer(o))
                 EXPECT_TRUE(e->UsesColor(black, 0, false, nullptr));
         }},
        {"clip and group depth",
         [](Opened& o) {
             // The contents show once inside the added path.
             for (Element* e : OnLayer(o)) {
                 EXPECT_LE(e->ClipDepth(), 3);
                 EXPECT_LE(e->GroupDepth(false), 3);
             }
             EXPECT_GE(o.added->ClipDepth(), 1);
             EXPECT_GE(o.added->GroupDepth(false), 1);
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
                 e->CollectPSUsage(emitter.get(), nullptr, 0);
             emitter->WriteResources();
             for (Element* e : OnLayer(o))
                 e->WritePS(emitter.get());
             EXPECT_FALSE(emitter->GetOutput().empty());
         }},
        {"transforming a copy of the contents",
         [](Opened& o) {
             const FixedRect before = BoxOf(o.contents);
             TransformRecord t;
             MtxSetScale(t.matrix, 2 * kFixedOne, 2 * kFixedOne);
             t.options = kXformFills | kXformStrokes | kXformContents;
             o.added->Transform(t, kPartWhole, 0);
             // The added path now holds a scaled copy of its own; the
             // style's contents are untouched.
             auto* own = ObjectCast<Element>(o.added->GetAttr(PropKey(Key::kContents)));
             ASSERT_NE(own, nullptr);
             EXPECT_NE(own, o.contents);
             EXPECT_TRUE(SameBox(BoxOf(o.contents), before));
             EXPECT_EQ(BoxOf(own).x1 - BoxOf(own).x0, 2 * (before.x1 - before.x0));
         }},
        {"transforming the contents in place",
         [](Opened& o) {
             const FixedRect before = BoxOf(o.contents);
             TransformRecord t;
             MtxSetTranslate(t.matrix, 3 * kFixedOne, 0);
             t.options = kXformContents | kXformInPlace;
             o.added->Transform(t, kPartWhole, 0);
             EXPECT_EQ(o.added->GetAttr(PropKey(Key::kContents)), o.contents);
             EXPECT_EQ(BoxOf(o.contents).x0, before.x0 + 3 * kFixedOne);
         }},
        {"adjusting colours",
         [](Opened& o) {
             o.added->AdjustColors();
             auto* own = ObjectCast<Element>(o.added->GetAttr(PropKey(Key::kContents)));
             ASSERT_NE(own, nullptr);
             EXPECT_NE(own, o.contents);
         }},
        {"style users",
         [](Opened& o) {
             std::vector<Element*> found;
             auto collect = [](Element* e, void* out) {
                 static_cast<std::vector<Element*>*>(out)->push_back(e);
                 return true;
             };
             EXPECT_EQ(o.block->ForEachStyleUser(o.style, 0, collect, &found), 1);
             EXPECT_NE(std::find(found.begin(), found.end(), o.added), found.end());
         }},
        {"traversal",
         [](Opened& o) {
             EXPECT_TRUE(TraversalFinds(o.added, o.contents, kTraverseMembers | kTraverseContents));
             for (Element* e : OnLayer(o))
                 TraversalFinds(e, nullptr, kTraverseMembers | kTraverseContents | kTraverseTiles);
         }},
    };
    for (Loop loop : {Loop::kPath, Loop::kComposite, Loop::kMember}) {
        for (const Walk& walk : walks) {
            SCOPED_TRACE(std::string(Name(loop)) + ": " + walk.label);
            Opened o = Open(loop);
            try {
                walk.run(o);
            } catch (const ExceptionRec& e) {
                ADD_FAILURE() << "error " << e.code();
            }
            o.block->LinkAttrs(false, 0);
        }
    }
}

// The contents of a loop as they show once: the same shapes with the
// style's fill of their own and no contents.
OPtr<Element> ShownOnce(Loop loop) {
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    switch (loop) {
    case Loop::kPath: {
        OPtr<Path> path = Rect(5, 10);
        test::SetFill(path.get(), fill.get());
        return OPtr<Element>(path.get());
    }
    case Loop::kComposite: {
        OPtr<CompositePath> composite(NewCompositePath());
        composite->InsertElem(Rect(0, 40).get(), kAppendIndex);
        composite->InsertElem(Rect(50, 40).get(), kAppendIndex);
        test::AttrListOf(composite.get());
        test::SetFill(composite.get(), fill.get());
        return OPtr<Element>(composite.get());
    }
    case Loop::kMember:
        break;
    }
    OPtr<Group> art(NewGroup());
    art->InsertElem(Rect(0, 10).get(), kAppendIndex);
    OPtr<Path> member = Rect(10, 10);
    test::SetFill(member.get(), fill.get());
    art->InsertElem(member.get(), kAppendIndex);
    return OPtr<Element>(art.get());
}

TEST_F(ContentsWalksTest, ContentsThatShowThemselvesAreDrawnOnce) {
    for (Loop loop : {Loop::kPath, Loop::kComposite, Loop::kMember}) {
        SCOPED_TRACE(Name(loop));
        Opened o = Open(loop);
        DrawInfo info;
        port.ClearLog();
        o.added->Draw(info);
        const std::vector<std::string> drawn = port.Log();
        // The same path with its fill and the contents shown once as its
        // own attributes.
        OPtr<Path> reference = Rect(100, 20);
        OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
        test::AttrListOf(reference.get());
        test::SetFill(reference.get(), fill.get());
        reference->SetAttr(PropKey(Key::kContents), ShownOnce(loop).get());
        port.ClearLog();
        reference->Draw(info);
        EXPECT_EQ(drawn, port.Log());
        EXPECT_GE(port.Count("fill"), 2);
        o.block->LinkAttrs(false, 0);
    }
}

}  // namespace contents_walks
}  // namespace
}  // namespace iw

// PostScript of figures whose contents lead back to themselves through a
// style, judged by Ghostscript: the style holds a fill and contents that are
// based on the style but fill themselves in a colour of their own (a path,
// or a group through one of its members). Each document is saved through
// the writer and opened through the reader. The looping figure's PostScript
// must run without an error and render like the same artwork shown once.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Paint/PSEmitter.h"
#include "support/GhostscriptBBox.h"
#include "support/GhostscriptRgb.h"
#include "ContainerRoundTrip.h"
#include "ElemTestUtil.h"
#include "ModelFixtures.h"
#include "OneLayerDocument.h"

namespace iw {
namespace {
namespace contents_loop_ps {

class ContentsLoopPSTest : public testing::PropListModelTest {
protected:
    void SetUp() override {
        ::setenv("IW_RESOURCES", (std::filesystem::path(IW_SOURCE_DIR) / "resources").c_str(), 1);
        PropListModelTest::SetUp();
    }
};

OPtr<Path> Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return OPtr<Path>(NewRectPath(FixedRect{x0 * kFixedOne, y0 * kFixedOne, x1 * kFixedOne, y1 * kFixedOne}));
}

enum class Loop {
    kPath,    // the style's contents are a path based on it
    kMember,  // the style's contents are a group with a member based on it
};

const char* Name(Loop loop) {
    return loop == Loop::kPath ? "path" : "member";
}

// Process colours of the figure (cyan), the contents (magenta) and the
// group's other member (yellow).
OPtr<BasicFill> Cyan() { return OPtr<BasicFill>(test::Fill(65535, 0, 0, 0)); }
OPtr<BasicFill> Magenta() { return OPtr<BasicFill>(test::Fill(0, 65535, 0, 0)); }
OPtr<BasicFill> Yellow() { return OPtr<BasicFill>(test::Fill(0, 0, 65535, 0)); }

// The contents: a magenta square at 20 .. 50, and for a group a yellow
// square at 55 .. 75 beside it. The element based on the style (when a
// style is given) is the magenta one.
OPtr<Element> Contents(Loop loop, StylePropLst* style) {
    OPtr<Path> square = Rect(20, 20, 50, 50);
    if (style)
        test::AttrListOf(square.get())->SetParent(style);
    test::SetFill(square.get(), Magenta().get());
    if (loop == Loop::kPath)
        return OPtr<Element>(square.get());
    OPtr<Group> group(NewGroup());
    group->InsertElem(square.get(), kAppendIndex);
    OPtr<Path> other = Rect(55, 30, 75, 50);
    test::SetFill(other.get(), Yellow().get());
    group->InsertElem(other.get(), kAppendIndex);
    return OPtr<Element>(group.get());
}

// The saved bytes of a document whose style (cyan fill, contents) leads
// back to its contents; a square based on the style is on the layer. The
// hand-made loop is let go before the reader runs.
std::vector<uint8_t> Looping(Loop loop) {
    auto [header, block, layer] = test::NewOneLayerDocument();
    OPtr<StylePropLst> style(NewStylePropLst(NewMString("Inside")));
    style->MDict::Set(PropKey(Key::kFill), Cyan().get());
    block->GetStyleList()->Append(style.get());
    OPtr<Element> contents = Contents(loop, style.get());
    style->MDict::Set(PropKey(Key::kContents), contents.get());
    OPtr<Path> figure = Rect(10, 10, 90, 90);
    test::AttrListOf(figure.get())->SetParent(style.get());
    layer->InsertElem(figure.get(), kAppendIndex);
    std::vector<uint8_t> saved = test::SaveKVX5(header.get(), 0);
    style->MDict::Remove(PropKey(Key::kContents));
    return saved;
}

// A page of the element's PostScript as a job writes it: the pre-pass, the
// resources, the element, the end of the kept definitions.
std::string Page(Element* e) {
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    e->CollectPSUsage(emitter.get(), nullptr, 0);
    emitter->WriteResources();
    e->WritePS(emitter.get());
    emitter->CloseKeptDefinitions();
    return "%!PS\n" + emitter->GetOutput() + "showpage\n";
}

TEST_F(ContentsLoopPSTest, LoopingContentsRenderLikeTheArtworkShownOnce) {
    for (Loop loop : {Loop::kPath, Loop::kMember}) {
        SCOPED_TRACE(Name(loop));
        OPtr<Object> root = test::OpenContainer(Looping(loop));
        auto* block = static_cast<Block*>(static_cast<IWDocHeader*>(root.get())->GetBlock());
        block->LinkAttrs(true, 0);
        // A square at 10 .. 90 based on the style, added as an edit would.
        MList* styles = block->GetStyleList();
        OPtr<Path> figure = Rect(10, 10, 90, 90);
        test::AttrListOf(figure.get())->SetParent(ObjectCast<StylePropLst>(styles->At(styles->Count() - 1)));
        static_cast<Layer*>(block->GetLayerList()->At(0))->InsertElem(figure.get(), kAppendIndex);
        const std::string looping = Page(figure.get());
        block->LinkAttrs(false, 0);

        // The same square with the fill and the contents as its own
        // attributes, the contents without contents of their own.
        OPtr<Path> reference = Rect(10, 10, 90, 90);
        test::AttrListOf(reference.get());
        test::SetFill(reference.get(), Cyan().get());
        reference->SetAttr(PropKey(Key::kContents), Contents(loop, nullptr).get());
        const std::string once = Page(reference.get());

        const test::GhostscriptBox box = test::RunGhostscriptBBox(looping);
        ASSERT_TRUE(box.ok) << box.messages << looping;
        const test::RgbImage a = test::RenderPostScriptRGB(looping, 100, 100);
        const test::RgbImage b = test::RenderPostScriptRGB(once, 100, 100);
        ASSERT_EQ(a.pixels.size(), 3u * 100 * 100) << looping;
        ASSERT_EQ(b.pixels.size(), 3u * 100 * 100) << once;
        // The colours where they should be: the reference is checked too,
        // so that two equally wrong pictures cannot pass.
        struct Spot {
            int x, y;
            std::array<int, 3> rgb;
            const char* what;
        };
        std::vector<Spot> spots = {{5, 5, {255, 255, 255}, "paper"},
                                   {15, 80, {0, 255, 255}, "figure"},
                                   {35, 35, {255, 0, 255}, "contents"}};
        if (loop == Loop::kMember)
            spots.push_back({65, 40, {255, 255, 0}, "other member"});
        for (const Spot& s : spots) {
            EXPECT_EQ(a.At(s.x, s.y), s.rgb) << s.what << " (looping)";
            EXPECT_EQ(b.At(s.x, s.y), s.rgb) << s.what << " (shown once)";
        }
        // Every pixel alike, within a small tolerance for antialiased edges.
        int differing = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i)
            if (std::abs(int{a.pixels[i]} - int{b.pixels[i]}) > 8)
                ++differing;
        EXPECT_EQ(differing, 0) << looping << "\n---\n" << once;
    }
}

}  // namespace contents_loop_ps
}  // namespace
}  // namespace iw

// Layers, pages and guides through the host's callback tables, checked
// against the document model: layer flags and names, new layers with free
// names in one undo step, page records, new and moved pages, the status
// answers of the 9.0 page move, page deletion, and guides added, read back
// and removed.

#include <cstring>
#include <string>

#include "CallbackHostFixture.h"
#include "Core/Db/Guides.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MString.h"

namespace iw::callback_layers_test {
namespace {

using testlit::F;

// Adds short ways to read the document for comparison. Names are read through the callback table,
// while indices and pages come straight from the model, so an error in the table cannot hide
// itself.
class CallbackLayers : public mutant_test::CallbackHostFixture {
protected:
    std::string LayerName(int32_t index) {
        char buffer[64] = "junk";
        if (!cb_->vtbl->IWIGetLayerName(cb_, index, buffer, sizeof buffer))
            return "<none>";
        return buffer;
    }
    // The operations address layers by their place in the list. That place shifts when a layer is
    // inserted before it, so the index is looked up at the time of use.
    int32_t IndexOf(Layer* layer) { return doc_->AccessBlock()->GetLayerList()->IndexOf(layer); }
    MList* Pages() { return doc_->GetPageList(); }
};

TEST_F(CallbackLayers, LayerFlags) {
    Box(0, 0, 10, 10);
    // This layer is created without the visible flag and gets no elements, so with the lock set
    // below it differs from the default layer in three ways at once.
    OPtr<Layer> hidden(NewLayer(kLayerForeground, nullptr));
    doc_->InsertElement(hidden.get(), nullptr, 0x7FFF);
    hidden->SetLocked(true);
    Layer* background = AddLayer(kLayerVisible, 0);
    struct Case {
        const char* what;
        Layer* layer;
        int32_t flags;
    };
    // Comparing the rows gives the bits: 0x02 visible, 0x01 locked, 0x04 empty, 0x08 guides, 0x40
    // background. The pages layer has 0x10 where the others have 0x20; its 21 is 0x10 + 0x04 +
    // 0x01, without the visible bit.
    const Case cases[] = {
        {"pages layer", pagesLayer_, 21},
        {"default layer with an element", layer_, 0x20 | 0x02},
        {"hidden, locked, empty", hidden.get(), 0x20 | 0x01 | 0x04},
        {"guides layer (holds the page's guides)", guidesLayer_, 0x20 | 0x02 | 0x08},
        {"background layer", background, 0x20 | 0x02 | 0x04 | 0x40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cb_->vtbl->IWIGetLayerFlags(cb_, IndexOf(c.layer)), c.flags) << c.what;
    const int32_t count = cb_->vtbl->IWIGetLayerCount(cb_);
    EXPECT_EQ(count, doc_->AccessBlock()->GetLayerList()->Count());
    // The count is the first index past the end. The flags are then 0, a value that no layer in
    // the table above has, and a message is reported.
    EXPECT_EQ(cb_->vtbl->IWIGetLayerFlags(cb_, count), 0);
    EXPECT_TRUE(Said("IWIGetLayerFlags: Layer index out of range.\n"));
    EXPECT_EQ(LayerName(count), "<none>");
    EXPECT_TRUE(Said("IWIGetLayerName: Layer index out of range.\n"));
    EXPECT_EQ(cb_->vtbl->IWIGetCurrentLayer(cb_), IndexOf(layer_));
}

TEST_F(CallbackLayers, NewLayersGetFreeNamesInOneUndoStep) {
    const int32_t before = cb_->vtbl->IWIGetLayerCount(cb_);
    // Changing the document needs an open command. Without one the call returns 0, reports why and
    // adds nothing.
    EXPECT_EQ(cb_->vtbl->IWINewLayer(cb_, 0, "Sketch"), 0) << "no command";
    EXPECT_TRUE(Said("Call IWIBeginCommand before modify operations.\n"));
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Layers"), 1);
    EXPECT_EQ(cb_->vtbl->IWINewLayer(cb_, 1, "Sketch"), 1);
    // The same name and index again: this layer takes place 1, pushes the first one to 2, and has
    // to get a free name.
    EXPECT_EQ(cb_->vtbl->IWINewLayer(cb_, 1, "Sketch"), 1);
    // After two insertions the count is before + 2, so 999 is cut to that and the layer lands at
    // the end.
    EXPECT_EQ(cb_->vtbl->IWINewLayer(cb_, 999, "Top"), 1) << "index clamped to the count";
    cb_->vtbl->IWIEndCommand(cb_);
    ASSERT_EQ(cb_->vtbl->IWIGetLayerCount(cb_), before + 3);
    EXPECT_EQ(LayerName(1), "Sketch-1") << "the second, inserted at 1 after the first";
    EXPECT_EQ(LayerName(2), "Sketch");
    EXPECT_EQ(LayerName(before + 2), "Top");
    EXPECT_EQ(cb_->vtbl->IWISetCurrentLayer(cb_, 2), 1);
    EXPECT_EQ(cb_->vtbl->IWIGetCurrentLayer(cb_), 2);
    // The pages layer cannot become the current layer.
    EXPECT_EQ(cb_->vtbl->IWISetCurrentLayer(cb_, IndexOf(pagesLayer_)), 0);
    // One undo removes all three layers. Choosing a current layer in between made no undo step of
    // its own, or this undo would have reverted that instead.
    Undo();
    EXPECT_EQ(cb_->vtbl->IWIGetLayerCount(cb_), before);
}

TEST_F(CallbackLayers, LayerVisibilityAndLock) {
    const int32_t index = IndexOf(layer_);
    // The last two arguments are visibility and lock, so 0, 1 hides the layer and locks it. No
    // command is open here.
    EXPECT_EQ(cb_->vtbl->IWISetLayerFlags(cb_, index, 0, 1), 1);
    EXPECT_FALSE(layer_->IsVisible());
    EXPECT_TRUE(layer_->IsLocked());
    // The pages layer refuses the change and stays visible.
    EXPECT_EQ(cb_->vtbl->IWISetLayerFlags(cb_, IndexOf(pagesLayer_), 0, 0), 0);
    EXPECT_TRUE(pagesLayer_->IsVisible());
}

TEST_F(CallbackLayers, PageRecords) {
    // The record is compared byte by byte below, which needs six 4-byte fields with no padding
    // between them.
    static_assert(sizeof(PexPageInfo) == 24);
    // The 77 must be replaced by 0, which shows that the call fills the first field too.
    PexPageInfo info{77, 0, 0, 0, 0, 0};
    ASSERT_EQ(cb_->vtbl->IWIGetPageRect(cb_, 0, &info), 1);
    // After the first field come x0, y0, x1, y1 and the bleed. The fixture's page thus covers 100
    // to 300 across and 100 to 200 up, and other tests here build on these numbers.
    const int32_t expected[6] = {0, F(100), F(100), F(300), F(200), 0};
    EXPECT_EQ(std::memcmp(&info, expected, sizeof expected), 0);
    EXPECT_EQ(cb_->vtbl->IWIGetPageCount(cb_), 1);
    EXPECT_EQ(cb_->vtbl->IWIGetPageRect(cb_, 1, &info), 0) << "index equal to the count";
    EXPECT_EQ(cb_->vtbl->IWIGetPageRect(cb_, -1, &info), 0);
    EXPECT_EQ(cb_->vtbl->IWIGetCurrentPage(cb_), 0);
    // One page: deleting it changes nothing.
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Pages"), 1);
    // The return value alone proves nothing, since a deletion that works also gives 0. The page
    // count below is what shows that the last page stays.
    EXPECT_EQ(cb_->vtbl->IWIDeletePage(cb_, 0, 0), 0);
    cb_->vtbl->IWIEndCommand(cb_);
    EXPECT_EQ(Pages()->Count(), 1);
}

TEST_F(CallbackLayers, NewPagesAndDeletion) {
    // Both x values are 10, so this page has no width and is refused with -1, even though its
    // height is 40.
    PexPageInfo empty{0, F(10), F(10), F(10), F(50), 0};
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Pages"), 1);
    EXPECT_EQ(cb_->vtbl->IWINewPage(cb_, &empty, 0), -1);
    PexPageInfo wanted{0, F(1000), F(1000), F(1200), F(1300), F(9)};
    // The document keeps its pages in reading order: the new page, above
    // the first, comes first.
    const int32_t added = cb_->vtbl->IWINewPage(cb_, &wanted, 1);
    cb_->vtbl->IWIEndCommand(cb_);
    ASSERT_EQ(Pages()->Count(), 2);
    // The returned index is the page's place after sorting, not the end of the list, so callers
    // must use it to find their page.
    ASSERT_EQ(added, 0);
    const FixedRect placed = PageGetRect(Pages()->At(added));
    EXPECT_EQ(placed.x0, F(1000));
    EXPECT_EQ(placed.y1, F(1300));
    EXPECT_EQ(GetTagInt(Pages()->At(added), tag::kPageBleed), F(9));
    EXPECT_EQ(cb_->vtbl->IWIGetCurrentPage(cb_), added);
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Delete"), 1);
    // With two pages, 1 - added is the index of the other one, here 1, so the new page is the one
    // that remains.
    EXPECT_EQ(cb_->vtbl->IWIDeletePage(cb_, 1 - added, 0), 0) << "always 0";
    cb_->vtbl->IWIEndCommand(cb_);
    ASSERT_EQ(Pages()->Count(), 1);
    EXPECT_EQ(PageGetRect(Pages()->At(0)).x0, F(1000));
    // Adding and deleting were separate commands. The first undo brings the deleted page back and
    // the second takes the new page out.
    Undo();
    EXPECT_EQ(Pages()->Count(), 2);
    Undo();
    EXPECT_EQ(Pages()->Count(), 1);
}

TEST_F(CallbackLayers, PageMovesAndTheirStatus) {
    // A scale by 5 is no matrix that a page move would produce, so any write to the output can be
    // told from no write.
    FixedMatrix untouched;
    MtxSetValues(untouched, F(5), 0, 0, F(5), 0, 0);
    struct Case {
        const char* what;
        int32_t index;
        bool withRecord;
        PexPageInfo info;
        PexResult status;
        bool matrixWritten;
    };
    // The rows run in order on the same page and build on each other. The fifth leaves it at (100,
    // 100, 400, 250), and only from there is the last row a move by (10, 20). Reordering them
    // would change the expected matrix.
    const Case cases[] = {
        {"negative index", -1, true, {0, F(100), F(100), F(300), F(200), 0}, PEX_E_BADARG, false},
        {"no record", 0, false, {}, PEX_E_BADARG, false},
        {"index equal to the count", 1, true, {0, F(100), F(100), F(300), F(200), 0}, PEX_E_FAILED, false},
        {"off the pasteboard", 0, true, {0, F(-500), F(100), F(-300), F(200), 0}, PEX_E_FAILED, false},
        {"same origin, new size", 0, true, {0, F(100), F(100), F(400), F(250), 0}, 0, false},
        {"moved by (10, 20)", 0, true, {0, F(110), F(120), F(410), F(270), 0}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PexFixedMatrix out{};
        // The plug-in's matrix type and the program's are copied bytewise in both directions,
        // which relies on their having the same layout.
        std::memcpy(&out, &untouched, sizeof out);
        ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Move"), 1);
        EXPECT_EQ(iw90_->vtbl->IWISetPageRectWithOffset(iw90_, c.index, c.withRecord ? &c.info : nullptr, 0, &out),
                  c.status);
        cb_->vtbl->IWIEndCommand(cb_);
        FixedMatrix got;
        std::memcpy(&got, &out, sizeof got);
        // Success alone does not mean that the matrix was written: a page that keeps its origin
        // and only changes size leaves it as it was.
        if (c.matrixWritten) {
            FixedMatrix move;
            MtxSetTranslate(move, F(10), F(20));
            EXPECT_EQ(got, move);
        } else {
            EXPECT_EQ(got, untouched);
        }
        if (c.status == 0) {
            const FixedRect r = PageGetRect(Pages()->At(0));
            EXPECT_EQ(r.x0, c.info.x0);
            EXPECT_EQ(r.y0, c.info.y0);
            EXPECT_EQ(r.x1, c.info.x1);
            EXPECT_EQ(r.y1, c.info.y1);
        }
    }
    // Without a command a document's page does not move.
    PexPageInfo info{0, F(500), F(500), F(600), F(600), 0};
    // Here 0 means refused. The cb_ operation answers 1 for success, whereas the iw90_ operation
    // above returns a status in which 0 is success.
    EXPECT_EQ(cb_->vtbl->IWISetPageRect(cb_, 0, &info, 0), 0);
    EXPECT_TRUE(Said("Call IWIBeginCommand before modify operations.\n"));
}

// While a plug-in reader runs, pages change in the reader's document
// directly: a rectangle closer than 252 points to the pasteboard's edge is
// shifted in, one overlapping another page does not fit, new layers go
// straight into the list.
TEST_F(CallbackLayers, PagesAndLayersInAReader) {
    Object* second = AddPage(1000, 1000, 100, 100);
    // From here until CbkEndReader the calls change the document without an open command. The pair
    // must stay balanced so that the reader does not remain active after the test.
    CbkBeginReader(doc_->GetHeader());
    // Pages are kept in reading order, so the added page may come before the fixture's own. The
    // index is looked up for that reason.
    const int32_t first = Pages()->IndexOf(page_);
    PexPageInfo nearEdge{0, F(-20), F(400), F(180), F(500), F(3)};
    EXPECT_EQ(cb_->vtbl->IWISetPageRect(cb_, first, &nearEdge, 0), 1);
    FixedRect r = PageGetRect(page_);
    // The left edge moves from -20 to 216, a shift of 236. The right edge moves by the same
    // amount, from 180 to 416, so the width stays 200.
    EXPECT_EQ(r.x0, F(216)) << "-36 + 252";
    EXPECT_EQ(r.x1, F(416));
    EXPECT_EQ(r.y0, F(400));
    EXPECT_EQ(GetTagInt(page_, tag::kPageBleed), F(3));
    const FixedRect other = PageGetRect(second);
    // This rectangle starts 10 points inside the other page and ends at its far corner, so it lies
    // wholly within it. It is refused instead of being shifted.
    PexPageInfo overlapping{0, other.x0 + F(10), other.y0 + F(10), other.x1, other.y1, 0};
    EXPECT_EQ(cb_->vtbl->IWISetPageRect(cb_, first, &overlapping, 0), 0);
    const int32_t layers = cb_->vtbl->IWIGetLayerCount(cb_);
    EXPECT_EQ(cb_->vtbl->IWINewLayer(cb_, 0, "Read"), 1);
    EXPECT_EQ(cb_->vtbl->IWIGetLayerCount(cb_), layers + 1);
    EXPECT_EQ(LayerName(0), "Read");
    CbkEndReader();
}

TEST_F(CallbackLayers, GuidesAddedReadAndRemoved) {
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Guides"), 1);
    // Arguments are the page, the direction (1 for vertical, 0 for horizontal) and the distance
    // from the page's own edge, which must lie between 0 and the page's size.
    EXPECT_EQ(cb_->vtbl->IWIAddGuide(cb_, 0, 1, F(250)), 0) << "beyond the page's width (200)";
    EXPECT_EQ(cb_->vtbl->IWIAddGuide(cb_, 0, 1, F(-1)), 0);
    EXPECT_EQ(cb_->vtbl->IWIAddGuide(cb_, 1, 1, F(50)), 0) << "no such page";
    EXPECT_EQ(cb_->vtbl->IWIAddGuide(cb_, 0, 1, F(50)), 1);
    EXPECT_EQ(cb_->vtbl->IWIAddGuide(cb_, 0, 0, F(30)), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    auto* guides = ObjectCast<Guides>(PageGetGuides(page_));
    ASSERT_NE(guides, nullptr);
    // The model stores document coordinates while the calls use page distances: 100 + 50 gives 150
    // for the vertical guide and 100 + 30 gives 130 for the horizontal one.
    EXPECT_GE(guides->FindGuide(F(150), true), 0) << "absolute: the page's x0 plus 50";
    EXPECT_GE(guides->FindGuide(F(130), false), 0);
    int32_t at = 0;
    EXPECT_EQ(cb_->vtbl->IWIGetGuide(cb_, 0, 1, 0, &at), 1);
    EXPECT_EQ(at, F(50));
    EXPECT_EQ(cb_->vtbl->IWIGetGuide(cb_, 0, 0, 0, &at), 1);
    EXPECT_EQ(at, F(30));
    // Guides are counted per direction. There are two in all, but only one is vertical, so index 1
    // finds nothing.
    EXPECT_EQ(cb_->vtbl->IWIGetGuide(cb_, 0, 1, 1, &at), 0);
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Remove"), 1);
    // Deletion goes by direction and position, not by index, so the position has to be the
    // distance used when the guide was added.
    EXPECT_EQ(cb_->vtbl->IWIDeleteGuide(cb_, 0, 1, F(50)), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    // The guides are fetched again after the command instead of trusting the pointer taken before
    // it.
    guides = ObjectCast<Guides>(PageGetGuides(page_));
    EXPECT_LT(guides->FindGuide(F(150), true), 0);
    EXPECT_EQ(cb_->vtbl->IWIGetGuide(cb_, 0, 1, 0, &at), 0);
    EXPECT_EQ(cb_->vtbl->IWIGetGuide(cb_, 0, 0, 0, &at), 1);
    // The first undo restores the deleted guide. The second undoes the command that added both, so
    // the horizontal one is gone as well.
    Undo();
    EXPECT_EQ(cb_->vtbl->IWIGetGuide(cb_, 0, 1, 0, &at), 1);
    Undo();
    EXPECT_EQ(cb_->vtbl->IWIGetGuide(cb_, 0, 0, 0, &at), 0);
}

// An element becomes a guide of the current page and the guide an element
// again, each in the plug-in's command.
TEST_F(CallbackLayers, ElementsToGuidesAndBack) {
    // A box half a point wide stands in for a line. It lies inside the current page, which spans
    // 100 to 300 and 100 to 200.
    Path* line = Box(150, 120, 150.5, 180);
    auto* holder = ObjectCast<Element>(PageGetGuideGroup(page_));
    ASSERT_NE(holder, nullptr);
    // The page's group may already hold guides, so the checks compare with this number and not
    // with zero.
    const int32_t guidesBefore = CountGuides(holder);
    EXPECT_EQ(cb_->vtbl->IWICmdElemToGuide(cb_, Handle(line)), 0) << "no command";
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "To guide"), 1);
    EXPECT_EQ(cb_->vtbl->IWICmdElemToGuide(cb_, Handle(line)), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    // The element is moved and not copied: the layer is empty while the page has one guide more.
    EXPECT_EQ(layer_->GetCount(), 0);
    ASSERT_EQ(CountGuides(holder), guidesBefore + 1);
    // Guides are numbered from 0, so the old count is the index of the one just added.
    Element* guide = FindNthGuide(holder, guidesBefore);
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(cb_->vtbl->IWICmdGuideToElem(cb_, Handle(line)), 0) << "not a guide any more";
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "To element"), 1);
    // The guide is passed by the handle of the element found in the group, not by that of the
    // original path.
    EXPECT_EQ(cb_->vtbl->IWICmdGuideToElem(cb_, Handle(guide)), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    EXPECT_EQ(CountGuides(holder), guidesBefore);
    EXPECT_EQ(layer_->GetCount(), 1);
    // Each conversion is its own undo step. The first undo turns the element back into a guide and
    // the second puts the path back on its layer.
    Undo();
    EXPECT_EQ(CountGuides(holder), guidesBefore + 1);
    Undo();
    EXPECT_EQ(CountGuides(holder), guidesBefore);
    EXPECT_EQ(layer_->GetCount(), 1);
}

}  // namespace
}  // namespace iw::callback_layers_test

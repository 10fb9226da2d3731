// The inspector's document page: page kinds and orientations giving the
// stored sides, the clamps, a page pushed past the page area refused with
// 34 and the current page published again, one undo step that gives back
// the document's bytes, the resolution's clamps and sums, the list
// positions of the kinds and the named sizes' stored text in any locale.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Object/MName.h"
#include "Win/Shell/IwApp.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Panels/DocInfo.h"
#include "Win/Panels/PageSetupDialog.h"
#include "Win/View/GrafView.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/DocumentEditing.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/MemoryDocView.h"

namespace fwtest::docinfo_test {
namespace {

using namespace iw;

// Converts points to 16.16 fixed point. The cast cuts toward zero, so half a unit is added with
// the sign of the value to round to nearest: 500.25 becomes 32784384 and -4 becomes -262144.
constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// Gives each test an active document with one page on a pages layer, a guides layer and the panel
// already shown. The board and the document are installed elsewhere as raw pointers, so the
// fixture owns them and must take them back before it frees them.
class DocInfoTest : public LanguageFrameworkTest {
protected:
    void SetUp() override {
        LanguageFrameworkTest::SetUp();
        appBoard = NewBlackBoard();
        SetAppBoard(appBoard.get());
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView"})
            appBoard->Declare(AppKey(key), nullptr);
        doc = std::make_unique<DocMan>();
        test::AttachMemoryView(doc.get(), link, view);
        SetCurrentDocMan(doc.get());
        OPtr<Layer> pagesLayer(NewLayer(kLayerVisible | kLayerPages, nullptr));
        doc->InsertElement(pagesLayer.get(), nullptr, 0);
        OPtr<PageElem> element;
        {
            // The page element is made with this document as the current context. The pointer is
            // declared outside the block because the element is inserted after the scope has
            // ended.
            CurrentDocContextScope scope(doc.get());
            element = NewPageElem(pagesLayer.get(), Page());
        }
        doc->InsertElement(element.get(), pagesLayer.get(), kAppendIndex);
        OPtr<Layer> guidesLayer(NewLayer(kLayerVisible | kLayerForeground | kLayerGuides, nullptr));
        doc->InsertElement(guidesLayer.get(), nullptr, kAppendIndex);
        // The current page is the same object that Page() returns, so the tests can apply a setup
        // through the panel and read the result from the first page.
        doc->SetValue("CurrentPage", Page());
        appBoard->Declare(AppKey("DefaultDocBB"), nullptr);
        appBoard->Declare(AppKey("CurrentDocBB"), nullptr);
        doc->Activate();
        panel = NewDocInfo();
        panel->Show();
        // Errors left by the setup would spoil the tests that expect a count of exactly 0 or 1.
        ClearPendingErrors();
    }
    void TearDown() override {
        // The panel goes first, while the document and the board it was shown with still exist.
        panel->Hide();
        panel.reset();
        ClearPendingErrors();
        doc->Deactivate();
        SetCurrentDocMan(nullptr);
        // The view is reference counted and may outlive the reset below, while the link is freed
        // by its only owner. Clearing the pointer first keeps a surviving view from reaching a
        // freed link.
        view->SetAideLink(nullptr);
        view.reset();
        link.reset();
        // These values are emptied while the document is still there to take the calls; Page() is
        // of no use after this point.
        doc->SetValue("PageList", nullptr);
        doc->SetValue("CurrentPage", nullptr);
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc.reset();
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView"})
            appBoard->Declare(AppKey(key), nullptr);
        // The global pointer is cleared before the board it points to is released.
        SetAppBoard(nullptr);
        appBoard.reset();
        LanguageFrameworkTest::TearDown();
    }
    // Returns a borrowed pointer to the first page, or null when the list is absent or empty. It
    // is looked up on each call, so a test can fetch the page again after a command has run.
    Object* Page() {
        MList* pages = doc->GetPageList();
        return pages && pages->Count() > 0 ? pages->At(0) : nullptr;
    }

    OPtr<BlackBoard> appBoard;
    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> link;
    OPtr<GrafView> view;
    OPtr<DocInfo> panel;
};

// Kinds and list positions are different numberings: kind 12 sits at position 8, while position 12
// lies past the list and gives the custom kind. Positions 0 to 9 must survive the trip to a kind
// and back, so no two of them may share a kind.
TEST(DocInfoTables, ListPositionsAndKinds) {
    EXPECT_EQ(DocPageListPosition(1), 6) << "kind 1 shows Letter";
    EXPECT_EQ(DocPageListPosition(3), 1) << "kind 3 shows A4";
    EXPECT_EQ(DocPageListPosition(12), 8);
    EXPECT_EQ(DocPageListPosition(0), 9);
    EXPECT_EQ(DocPageListPosition(kPaperCustom), -1) << "named sizes are found by name";
    for (int32_t position = 0; position <= 9; ++position)
        EXPECT_EQ(DocPageListPosition(DocPageKindOfPosition(position)), position) << position;
    EXPECT_EQ(DocPageKindOfPosition(12), kPaperCustom);
    // Sums are worked out before the range of 72 to 8000 is applied: 300+50 gives 350, 20000 falls
    // to 8000, and 10 and -99999 rise to 72.
    const struct {
        const char* text;
        int32_t dpi;
    } resolutions[] = {{"300+50", 350}, {"20000", 8000}, {"10", 72}, {"-99999", 72}, {"", 72}, {"2400", 2400}};
    for (const auto& r : resolutions)
        EXPECT_EQ(ResolutionFromText(r.text), r.dpi) << r.text;
}

TEST(DocInfoTables, NamedSizeTextIsCFormInAnyLocale) {
    // The scope covers both the writing and the parsing. Code that followed the locale would write
    // 500,250000 or stop reading at the point.
    test::CommaLocaleScope comma;
    const std::string text = FormatCustomPageSize(500.25, 300, "Poster board");
    EXPECT_EQ(text, "500.250000 300.000000 Poster board");
    Fixed w = 0, h = 0;
    std::string name;
    ASSERT_TRUE(ParseNamedPageSize(text, &w, &h, &name));
    EXPECT_EQ(w, F(500.25));
    EXPECT_EQ(h, F(300));
    EXPECT_EQ(name, "Poster board");
}

TEST_F(DocInfoTest, KindsOrientationsAndClampsGiveTheStoredSides) {
    ASSERT_NE(Page(), nullptr);
    // Kind 0 takes the typed sides and the orientation then orders them, so 800 by 600 in portrait
    // is stored as 600 by 800. Its side of 5 rises to 9, and a bleed of 100 falls to 72. The other
    // kinds here ignore the typed sides: kind 3 given 10 by 10 stores 595.28 by 841.89. A bleed of
    // -4 becomes 0.
    const struct {
        int32_t kind;
        bool landscape;
        double width, height, bleed;
        double storedW, storedH, storedBleed;
    } cases[] = {
        {12, true, 0, 0, 0, 550, 400, 0},        {12, false, 0, 0, 0, 400, 550, 0},
        {0, false, 800, 600, 0, 600, 800, 0},    {0, true, 800, 600, 0, 800, 600, 0},
        {0, false, 5, 700, 100, 9, 700, 72},     {3, false, 10, 10, -4, 595.28, 841.89, 0},
        {10, true, 1, 1, 18, 1224, 792, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << (c.landscape ? " landscape" : " portrait"));
        // Taken anew for each case. Every case ends undone, so the cases do not build on each
        // other's page.
        const std::vector<uint8_t> before = apptest::DocumentBytes(doc.get());
        const int32_t position = doc->GetCommandStack()->GetPosition();
        ASSERT_TRUE(panel->ApplyPageSetup(c.kind, c.landscape, F(c.width), F(c.height), F(c.bleed), nullptr));
        Object* page = Page();
        EXPECT_EQ(GetTagInt(page, tag::kPageKind), c.kind);
        // The expected sides are written to two decimals and the stored ones are fixed point, so
        // they are compared within 0.01 of a point.
        EXPECT_NEAR(FixedToDouble(GetTagFixed(page, tag::kPageWidth)), c.storedW, 0.01);
        EXPECT_NEAR(FixedToDouble(GetTagFixed(page, tag::kPageHeight)), c.storedH, 0.01);
        EXPECT_NEAR(FixedToDouble(GetTagFixed(page, tag::kPageBleed)), c.storedBleed, 1e-4);
        EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position + 1) << "one undo step";
        // The panel is never told to refresh here; its shown state must follow from the change to
        // the page.
        EXPECT_EQ(panel->GetShown().landscape, c.storedW > c.storedH) << "the page heard the change";
        ASSERT_NE(doc->UndoCommand(), nullptr);
        EXPECT_EQ(apptest::DocumentBytes(doc.get()), before) << "undo gives back the stored bytes";
        // Redo must still work after the undo, and the second undo puts the page back for the next
        // case.
        ASSERT_NE(doc->RedoCommand(), nullptr);
        ASSERT_NE(doc->UndoCommand(), nullptr);
    }
    EXPECT_EQ(PendingErrorCount(), 0);
}

TEST_F(DocInfoTest, APagePastThePageAreaIsRefusedWith34) {
    Object* page = Page();
    ASSERT_NE(page, nullptr);
    // Written straight to the page, not through a command, and before the bytes and the stack
    // position are noted. Both therefore include the move, and a difference later can come only
    // from the refused setup.
    PutTagFixed(page, tag::kPageX, F(500));
    const FixedRect r = PageGetRect(page);
    const std::vector<uint8_t> before = apptest::DocumentBytes(doc.get());
    const int32_t position = doc->GetCommandStack()->GetPosition();
    // The longest side allowed, grown from a corner at 500 points, ends
    // past 16128.
    ASSERT_EQ(r.x0, F(500));
    // Landscape keeps 15984 as the width, so the right edge would be 500 + 15984 = 16484. The side
    // is within its own limit; it is the position of the page that makes it fail.
    EXPECT_FALSE(panel->ApplyPageSetup(0, true, F(15984), F(300), 0, nullptr));
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, kPageOutOfRange);
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position) << "nothing on the stack";
    EXPECT_EQ(apptest::DocumentBytes(doc.get()), before);
    // Compared as raw fixed values, with no tolerance: the refused 15984 must not stay in the
    // panel.
    EXPECT_EQ(panel->GetShown().width, GetTagFixed(page, tag::kPageWidth)) << "the stored values are shown again";
}

TEST_F(DocInfoTest, ResolutionIsPublishedWithinItsRange) {
    for (const auto& [dpi, stored] : {std::pair{20000, 8000}, std::pair{10, 72}, std::pair{1200, 1200}}) {
        panel->SetTargetResolution(dpi);
        // The resolution is stored as text. The cast is checked for null before use, since the
        // value could be absent or of another type.
        auto* text = ObjectCast<MString>(doc->GetValue("TargetResolution"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetString(), std::to_string(stored));
        EXPECT_EQ(panel->GetShown().resolution, stored) << "the page heard it";
    }
}

}  // namespace
}  // namespace fwtest::docinfo_test

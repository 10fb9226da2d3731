// The text ruler tool on the ruler of a text block edited in place: presses
// and drags on tab stops, the tab well and empty places, the tab command
// they issue, the tab dialog of a double click and the line that follows a
// dragged marker.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Layer.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "Win/View/DocView.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/RulerPresenter.h"
#include "fonts/KVXFont.h"
#include "support/CommandTestDocument.h"
#include "support/FixedLiterals.h"
#include "tests/support/MemoryDocView.h"
#include "text/composition/TString.h"
#include "text/content/TabTable.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "tools/RulerTool.h"

namespace iw::ruler_tool_test {
namespace {

using testlit::F;

struct DialogCall {
    int calls = 0;
    int16_t kind = -1;
    Fixed position = 0;
    int32_t third = 0;
    bool ok = true;
};
// The runner is a plain function and can't reach the fixture, so its record lives in a static. It
// outlasts each test, which is why SetUp assigns a fresh DialogCall before installing the runner.
DialogCall& Dialog() {
    static DialogCall call;
    return call;
}
// Notes the proposed values and leaves all three as they came, so an OK accepts the tab exactly as
// the tool proposed it. The ok flag of the record decides between OK and Cancel.
bool RunDialog(int16_t* kind, Fixed* position, int32_t* third) {
    DialogCall& d = Dialog();
    ++d.calls;
    d.kind = *kind;
    d.position = *position;
    d.third = *third;
    return d.ok;
}

class RulerToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        RegisterPrefs();
        SetPrefByName("TextRulersVisible", "Yes");
        SetPrefByName("FloatTextRulers", "No");
        SetPrefByName("EditsChangeDefaults", "No");
        Dialog() = DialogCall{};
        SetTabDialogRunner(RunDialog);
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
        link = std::make_unique<MemoryViewAide>(400, 300);
        view = OPtr<GrafView>(NewObject<GrafView>());
        view->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
        // The view gets a bare pointer to the link, which the fixture owns, so the link has to
        // outlive the view.
        view->SetAideLink(link.get());
        view->Activate();
        block = MakeBlock(u"one\rtwo");
        // A caret after the "o" of "one" puts the selection in the first paragraph, whose stops
        // Tabs() reads.
        block->GetText()->SetSelection(1, 0);
        OPtr<List> list(NewList(classid::kElement));
        list->Append(block);
        doc->SetSelection(list.get(), false);
        doc->NotifyChanges(true);
        auto* mgr = ObjectCast<OnscreenTextMgr>(doc->GetValue("OSMgr"));
        ASSERT_NE(mgr, nullptr);
        ruler = mgr->GetRuler();
        ASSERT_NE(ruler, nullptr);
        ruler->PlaceRuler(view->GetPixelSize(), nullptr);
        ASSERT_TRUE(ruler->IsShown());
        tool = GetRulerTool();
        // A left tab at 60.
        RunTabCommand(doc.get(), block->GetText(), 0, kRulerNoPosition, F(60), 0, 0xFFFF);
        ASSERT_EQ(Tabs(), (std::vector<TabTable::Stop>{{0, F(60)}}));
    }
    // The order matters: the command values are cleared while the document still exists, the view
    // goes before the link it points to, and the runtime is reset only after the fixture's own
    // objects are released.
    void TearDown() override {
        SetTabDialogRunner(nullptr);
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        view.reset();
        link.reset();
        doc.reset();
        Runtime::Get().Reset();
    }
    // Returns a pointer that owns nothing: the local reference ends with the function, and the
    // layer the block was inserted into keeps it alive.
    TextFormatter* MakeBlock(const std::u16string& chars) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        OPtr<TextFormatter> made;
        {
            // The document is the current context only while the column is built; the inner block
            // ends the scope before the insertion.
            CurrentDocContextScope scope(doc.get());
            made = NewTextColumn(layer, text.get(), FixedRect{F(0), F(0), F(200), F(80)});
        }
        doc->InsertElement(made.get(), layer, kAppendIndex);
        return made.get();
    }
    // The stops of the first paragraph.
    std::vector<TabTable::Stop> Tabs() {
        bool mixed = false;
        OPtr<VDict> settings(block->GetText()->GetRulerParagraphTags(&mixed));
        auto* tabs = ObjectCast<TabTable>(GetTagObject(settings.get(), tag::kTabTable));
        // A paragraph without a tab table gives an empty list, so removing the last tab compares
        // equal to no stops either way.
        return tabs ? tabs->Stops() : std::vector<TabTable::Stop>{};
    }
    // A document point of ruler space (x along the ruler in text units).
    FixedPoint At(double textX, double rulerY) {
        // Only x is scaled, y is already in ruler units. At a pixel scale of 2, At(61, 17) would
        // be the ruler point (122, 17) before the matrix takes it to the document.
        const Fixed rx = FixedMul(F(textX), ruler->GetPixelScale());
        return MtxTransformPoint(ruler->GetRulerMatrix(), rx, F(rulerY));
    }
    // A document point of ruler space in ruler pixels.
    FixedPoint AtPixels(double rx, double ry) {
        return MtxTransformPoint(ruler->GetRulerMatrix(), F(rx), F(ry));
    }
    // Plays a whole gesture: the first point is the press, each later one a move, and the release
    // follows at the last. The list must not be empty; a single point is a click without movement.
    void Drag(std::vector<FixedPoint> points, int32_t clicks = 1) {
        tool->TrackBegin(points[0].x, points[0].y, doc.get(), clicks, view.get());
        for (size_t i = 1; i < points.size(); ++i)
            tool->TrackMove(points[i].x, points[i].y, doc.get());
        tool->TrackEnd(doc.get(), view.get());
        tool->TrackCleanup();
    }
    // Undo lowers this position, so tests compare it before and after a gesture instead of
    // expecting fixed values.
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }

    std::unique_ptr<DocMan> doc;
    Element* layer = nullptr;
    std::unique_ptr<MemoryViewAide> link;
    OPtr<GrafView> view;
    TextFormatter* block = nullptr;
    RulerPresenter* ruler = nullptr;
    RulerTool* tool = nullptr;
};

TEST_F(RulerToolTest, DragsOnTheRulerIssueOneTabCommandOrNone) {
    // The table is built inside the test because At and AtPixels need the ruler that SetUp has
    // placed.
    const struct {
        const char* label;
        std::vector<FixedPoint> drag;
        std::vector<TabTable::Stop> expected;
        int32_t commands;
    } cases[] = {
        {"a press on the tab without moving past half the snap distance", {At(61, 17), At(61.5, 17)},
         {{0, F(60)}}, 0},
        {"the tab dragged along the ruler", {At(61, 17), At(80, 17), At(101, 17)}, {{0, F(101)}}, 1},
        {"the tab dragged off the ruler is removed", {At(61, 17), At(70, 30), At(61, 60)}, {}, 1},
        {"a right tab out of the tab well", {AtPixels(38, 30), At(40, 20), At(120, 18)}, {{0, F(60)}, {2, F(120)}},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Back to the one left tab at 60.
        while (Tabs() != std::vector<TabTable::Stop>{{0, F(60)}} && Position() > 1)
            doc->UndoCommand();
        // The loop above also ends at position 1 without having found the tab; this check then
        // stops the test before a case runs from the wrong stops.
        ASSERT_EQ(Tabs(), (std::vector<TabTable::Stop>{{0, F(60)}}));
        const int32_t before = Position();
        Drag(c.drag);
        const std::vector<TabTable::Stop> stops = Tabs();
        // Must be fatal, since the loop below indexes the expected stops by the same i.
        ASSERT_EQ(stops.size(), c.expected.size());
        for (size_t i = 0; i < stops.size(); ++i) {
            EXPECT_EQ(stops[i].kind, c.expected[i].kind) << i;
            // Within the rounding of the ruler's matrix and back.
            EXPECT_NEAR(FixedToDouble(stops[i].position), FixedToDouble(c.expected[i].position), 1.0) << i;
        }
        // A drag with several moves still counts as one command: the tab pulled from 61 over 80 to
        // 101 raises the position by 1, while the press that barely moves raises it by 0.
        EXPECT_EQ(Position() - before, c.commands);
    }
}

TEST_F(RulerToolTest, ADoubleClickOnAnEmptyPlaceOpensTheDialogForANewLeftTabThere) {
    // 140 is well away from the tab at 60, so the double click can't land on an existing stop.
    const FixedPoint p = At(140, 18);
    Drag({p}, 2);
    ASSERT_EQ(Dialog().calls, 1);
    EXPECT_EQ(Dialog().kind, 0);
    EXPECT_EQ(Dialog().third, 0xFFFF);
    EXPECT_NEAR(FixedToDouble(Dialog().position), 140, 0.01);
    EXPECT_EQ(Tabs().size(), 2u) << "OK adds the tab";
    // Cancel adds nothing.
    Dialog().ok = false;
    // The call count carries on from the first double click, so the cancelled dialog is the second
    // call, and an unchanged position shows that no command was issued.
    const int32_t before = Position();
    Drag({At(170, 18)}, 2);
    EXPECT_EQ(Dialog().calls, 2);
    EXPECT_EQ(Position(), before);
}

TEST_F(RulerToolTest, TheFollowingLineShowsOnlyWithTrackTabMovement) {
    for (const char* setting : {"Yes", "No"}) {
        SCOPED_TRACE(setting);
        SetPrefByName("TrackTabMovement", setting);
        const FixedPoint a = At(61, 17), b = At(90, 17);
        // The steps are spelled out instead of using Drag because the feedback has to be drawn
        // between the move and the release.
        tool->TrackBegin(a.x, a.y, doc.get(), 1, view.get());
        tool->TrackMove(b.x, b.y, doc.get());
        OPtr<DrawEnvZero> env(NewObject<DrawEnvZero>());
        tool->DrawFeedback(view.get(), env.get());
        EXPECT_EQ(tool->DrewFollowingLine(), std::string(setting) == "Yes");
        tool->TrackEnd(doc.get(), view.get());
        tool->TrackCleanup();
    }
}

// The view hands out the selected characters of the text it edits, cut to
// the caller's capacity without splitting a character of two units.
TEST_F(RulerToolTest, TheViewGivesTheSelectedTextCutToTheCapacity) {
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
    PutTagObject(tags.get(), tag::kFont, font.get());
    // Six units in all: a at 0, b at 1, the two halves of the emoji at 2 and 3, c at 4 and d at 5.
    const std::u16string chars = u"ab\U0001F600cd";
    TString* text = block->GetText();
    OPtr<TString> replacement(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    PutTagObject(block, tag::kText, replacement.get());
    // Fetched again, as the earlier pointer refers to the text just replaced.
    text = block->GetText();
    ASSERT_NE(text, nullptr);
    // Selecting 1 to 4 covers b, the pair and c. A capacity of 2 would end between the halves, so
    // only b comes out; 3 holds b and the whole pair. A capacity of 0 and an empty selection both
    // succeed with nothing copied.
    const struct {
        int32_t start, length, capacity;
        std::u16string expected;
    } cases[] = {
        {0, 2, 10, u"ab"}, {1, 4, 10, u"b\U0001F600c"}, {1, 4, 2, u"b"}, {1, 4, 3, u"b\U0001F600"},
        {0, 6, 0, u""},    {4, 0, 5, u""},
    };
    for (const auto& c : cases) {
        text->SetSelection(c.start, c.length);
        char16_t buffer[16] = {};
        // Starts at -1 so that a count of 0 can only come from the call itself.
        int32_t copied = -1;
        ASSERT_TRUE(view->GetSelectedText(buffer, c.capacity, &copied));
        EXPECT_EQ(std::u16string(buffer, size_t(copied)), c.expected) << c.start << " " << c.length;
    }
    // With nothing selected the call fails, unlike with an empty selection in edited text, and it
    // still sets the count to 0.
    doc->SelectAllOrNone(false);
    int32_t copied = -1;
    EXPECT_FALSE(view->GetSelectedText(nullptr, 4, &copied));
    EXPECT_EQ(copied, 0);
}

}  // namespace
}  // namespace iw::ruler_tool_test

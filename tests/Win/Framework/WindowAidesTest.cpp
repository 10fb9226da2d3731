// The window aide keeps its manager alive while its window exists and
// detaches from it when closed; the panel view hands its input to its aide;
// the application aide's class can be made by id.
#include <gtest/gtest.h>

#include "Core/Object/MString.h"
#include "tests/support/FrameworkSupport.h"
#include "Win/Framework/WindowAides.h"

namespace {

using namespace iw;

// Answers CanClose with allow and checks that the window asks in the strict form.
class CountingWindowManager : public VeltoWindow {
public:
    bool allow = true;
    int asked = 0;
    bool CanClose(bool strict) override {
        ++asked;
        EXPECT_TRUE(strict);
        return allow;
    }
};

class RecordingPanelAide : public APAide {
public:
    Word first = 0, second = 0;
    void ViewHook(Word a, Word b) override {
        first = a;
        second = b;
    }
};

// An empty subclass gives these tests a suite name of their own on top of the shared fixture.
class WindowAidesTest : public fwtest::FrameworkTest {};

TEST_F(WindowAidesTest, TheWindowKeepsItsManagerUntilItCloses) {
    OPtr<CountingWindowManager> manager = new CountingWindowManager();
    manager->Init(VeltoWindow::kClassId);
    auto* aide = new AWindowAide();
    aide->InitWindow(AWindowAide::kClassId, nullptr);
    // One call links both sides: the window holds a counted reference to the manager, hence the
    // count of 2, and the manager knows the window as its aide until the window is closed.
    manager->SetAide(aide);
    EXPECT_EQ(aide->GetManager(), manager.get());
    EXPECT_EQ(manager->GetRefCount(), 2) << "the test and the window";
    EXPECT_TRUE(aide->CanClose());
    // The answer is fetched anew at each CanClose, so changing allow takes effect at once, and
    // asked reaches 2.
    manager->allow = false;
    EXPECT_FALSE(aide->CanClose());
    EXPECT_EQ(manager->asked, 2);

    OPtr<MString> name = NewMString("Drawing 1");
    aide->SetTitleFrom(name.get());
    EXPECT_EQ(aide->GetTitle(), "Drawing 1");
    // A null name is accepted and clears the title instead of keeping the old one.
    aide->SetTitleFrom(nullptr);
    EXPECT_EQ(aide->GetTitle(), "");

    // Closing has to undo both sides of the link: the manager outlives the window here and must
    // not keep a pointer to it, and the count falls from 2 to 1.
    aide->Delete();
    EXPECT_EQ(manager->PeekAide(), nullptr) << "closing detaches the aide";
    EXPECT_EQ(manager->GetRefCount(), 1);
}

TEST_F(WindowAidesTest, PanelViewPassesToItsAide) {
    OPtr<RecordingPanelAide> aide = new RecordingPanelAide();
    aide->InitAide(APAide::kClassId);
    OPtr<APAView> view = NewAPAView(nullptr);
    view->SetAide(aide.get());
    // The view and the aide are linked by two separate calls, one on each object.
    aide->SetWindow(view.get());
    view->PassToAide(3, 4);
    EXPECT_EQ(aide->first, 3);
    EXPECT_EQ(aide->second, 4);
    ClickInfo click{};
    EXPECT_EQ(view->Click(click), nullptr) << "no tracker of its own";
    EXPECT_FALSE(view->AcceptsFirstClick());
    // The aide's link is cut while both objects are still alive, because the aide outlives the
    // deleted view.
    aide->SetWindow(nullptr);
    view->Delete();
}

// The ids are compared with literal numbers, so renumbering a class shows up here.
TEST(AideClassIds, AreTheFrameworkOnes) {
    EXPECT_EQ(AWindowAide::kClassId, 20);
    EXPECT_EQ(APAView::kClassId, 16);
    EXPECT_EQ(AAppAide::kClassId, 455);
}

}  // namespace

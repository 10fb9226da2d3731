// The inspector page switcher: which page is current, the order of attaching
// and hiding, the aide's hooks, nested switchers and the pages' aides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Win/Framework/Switcher.h"

namespace iw {
namespace {

// Test doubles write each call they receive as a line into one shared log, and the tests compare
// that log with the expected sequence. LogPage and LogSwitcher write their line before calling the
// base class, so a line marks when a call began. LogAide only logs. The fixture builds an outer
// switcher with two pages and makes its aide, then empties the log, so a test sees only what it
// causes itself. Tests with several phases clear the log between them.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// A page that logs its attaching, hiding and aide making; it answers the
// class id it is given (the pages of an inspector are of different classes).
class LogPage : public DocPanel {
public:
    LogPage(std::string name, int32_t classId) : name_(std::move(name)), classId_(classId) {}
    // Replaces the id passed to Init: both pages are initialised as kDocPanel, yet a switch by
    // class finds them by this value.
    int32_t GetClassId() const override { return classId_; }
    void AttachDocument() override {
        Log().push_back("attach " + name_);
        DocPanel::AttachDocument();
    }
    void Hide() override {
        Log().push_back("hide " + name_);
        DocPanel::Hide();
    }
    void SwitchTo(int32_t classId) override { Log().push_back("switch " + name_ + " " + std::to_string(classId)); }
    // Logs the request, not the making: CreateAide below is silent, so an aide made through
    // GetAide alone leaves no "aide" line for a page.
    Object* GetPanelAide() override {
        Log().push_back("aide " + name_);
        return GetAide();
    }
    Object* CreateAide() override { return NewSwitcherAide(); }

private:
    std::string name_;
    int32_t classId_;
};

class LogAide : public SwitcherAide {
public:
    void PageHook() override { Log().push_back("hook"); }
    void PageIndexHook(int16_t index) override { Log().push_back("index " + std::to_string(index)); }
    // Logs only whether an aide came; the tests compare the pointer itself through GetPageAide.
    void PageAideHook(Object* aide) override { Log().push_back(aide ? "page aide" : "no page aide"); }
};

// A switcher with the logging aide; nested ones log their own switching.
class LogSwitcher : public Switcher {
public:
    explicit LogSwitcher(std::string name) : name_(std::move(name)) {}
    // The "aide" line is written when the aide is made, so a later GetAide that finds one adds
    // nothing. Aide() in the fixture relies on the class made here.
    Object* CreateAide() override {
        Log().push_back("aide " + name_);
        auto* aide = NewObject<LogAide>();
        aide->InitAide(classid::kSwitcherAide);
        return aide;
    }
    void AttachDocument() override {
        Log().push_back("attach " + name_);
        Switcher::AttachDocument();
    }
    void Hide() override {
        Log().push_back("hide " + name_);
        Switcher::Hide();
    }
    using Switcher::SwitchTo;

private:
    std::string name_;
};

constexpr int32_t kFillPage = 1001, kStrokePage = 1002, kDeepPage = 1003;

class SwitcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        Log().clear();
        sw = NewObject<LogSwitcher>("outer");
        sw->Init(classid::kSwitcher);
        fill = NewObject<LogPage>("fill", kFillPage);
        fill->Init(classid::kDocPanel);
        stroke = NewObject<LogPage>("stroke", kStrokePage);
        stroke->Init(classid::kDocPanel);
        sw->AppendPage(fill.get());
        // Lands behind fill: the tests rely on fill being index 0 and stroke index 1.
        sw->AddPageAt(stroke.get());
        // Makes the aide now, so that its "aide outer" line is cleared below and PeekAide has
        // something to return.
        sw->GetAide();
        Log().clear();
    }
    void TearDown() override {
        // The fixture's members would otherwise be destroyed only after TearDown, and so would
        // still hold their objects during the Reset.
        fill = nullptr;
        stroke = nullptr;
        sw = nullptr;
        Runtime::Get().Reset();
    }
    LogAide* Aide() { return static_cast<LogAide*>(sw->PeekAide()); }

    OPtr<LogSwitcher> sw;
    OPtr<LogPage> fill, stroke;
};

TEST_F(SwitcherTest, TheNewPageAttachesBeforeTheOldOneHides) {
    ASSERT_EQ(sw->GetPages()->Count(), 2);
    sw->SwitchToIndex(0);
    EXPECT_EQ(sw->GetCurrentPage(), fill.get());
    // No "hide" line, as no page was current before. No "switch fill" either: choosing by index or
    // by pointer does not call the page's own SwitchTo, while choosing by class does.
    EXPECT_EQ(Log(), (std::vector<std::string>{"hook", "index 0", "page aide", "attach fill"}));
    EXPECT_EQ(Aide()->GetPageIndex(), 0);
    EXPECT_EQ(Aide()->GetPageAide(), fill->PeekAide());

    Log().clear();
    sw->SwitchTo(stroke.get());
    EXPECT_EQ(Log(), (std::vector<std::string>{"hook", "index 1", "page aide", "attach stroke", "hide fill"}));
    EXPECT_EQ(sw->GetCurrentPage(), stroke.get());

    // The current page again: nothing at all, no hook.
    Log().clear();
    sw->SwitchTo(stroke.get());
    sw->SwitchToIndex(1);
    EXPECT_TRUE(Log().empty());

    // 0x8000: the page hides and none is current.
    sw->SwitchToIndex(0x8000);
    // The hook is given -1, not -32768, which 0x8000 would be as an int16_t.
    EXPECT_EQ(Log(), (std::vector<std::string>{"hook", "index -1", "no page aide", "hide stroke"}));
    EXPECT_EQ(sw->GetCurrentPage(), nullptr);
    EXPECT_EQ(Aide()->GetPageAide(), nullptr);
    Log().clear();
    sw->SwitchToIndex(0x8001);
    EXPECT_TRUE(Log().empty()) << "already none";
}

TEST_F(SwitcherTest, SwitchingByClassAndAttachingAndHidingTheSwitcher) {
    sw->SwitchTo(kStrokePage);
    EXPECT_EQ(sw->GetCurrentPage(), stroke.get());
    EXPECT_EQ(Log().front(), "switch stroke 1002") << "the page is asked first";

    Log().clear();
    sw->SwitchTo(int32_t(4242));
    // Empty also shows that no page had SwitchTo called, since LogPage would have logged it.
    EXPECT_TRUE(Log().empty()) << "a class no page has";
    EXPECT_EQ(sw->GetCurrentPage(), stroke.get());
    sw->SwitchTo(int32_t(classid::kSwitcher));
    EXPECT_EQ(sw->GetCurrentPage(), stroke.get()) << "the switcher's own class";

    Log().clear();
    sw->AttachDocument();
    // Only the current page is attached along with the switcher; fill stays out of the log.
    EXPECT_EQ(Log(), (std::vector<std::string>{"attach outer", "attach stroke"}));
    Log().clear();
    sw->Hide();
    // "hide outer" comes first because LogSwitcher logs before it enters Switcher::Hide, and the
    // page is hidden within that call.
    EXPECT_EQ(Log(), (std::vector<std::string>{"hide outer", "hide stroke"})) << "the page hides before the panel";
}

TEST_F(SwitcherTest, NestedSwitchersFollow) {
    OPtr<LogSwitcher> inner = NewObject<LogSwitcher>("inner");
    inner->Init(classid::kSwitcher);
    OPtr<LogPage> deep = NewObject<LogPage>("deep", kDeepPage);
    deep->Init(classid::kDocPanel);
    OPtr<LogPage> other = NewObject<LogPage>("other", kFillPage);
    other->Init(classid::kDocPanel);
    inner->AppendPage(other.get());
    inner->AppendPage(deep.get());
    // The outer pages are now fill 0, stroke 1 and inner 2. Class kFillPage occurs twice, as fill
    // and as other inside inner.
    sw->AppendPage(inner.get());

    sw->SwitchTo(kDeepPage);
    EXPECT_EQ(sw->GetCurrentPage(), inner.get());
    EXPECT_EQ(inner->GetCurrentPage(), deep.get()) << "the nested switcher switched too";
    // fill at index 0 matches before inner is reached, so inner is left on deep instead of moving
    // to other.
    sw->SwitchTo(kFillPage);
    EXPECT_EQ(sw->GetCurrentPage(), fill.get()) << "the first page of the class wins";
    EXPECT_EQ(inner->GetCurrentPage(), deep.get());
    sw->SwitchToIndex(0x8000);
}

TEST_F(SwitcherTest, PanelAidesAreMadeSwitcherFirstThenPagesLastToFirst) {
    OPtr<LogSwitcher> fresh = NewObject<LogSwitcher>("fresh");
    fresh->Init(classid::kSwitcher);
    fresh->AppendPage(fill.get());
    fresh->AppendPage(stroke.get());
    // The fixture's switcher already has its aide, so a new one is needed to see the making. "aide
    // fresh" comes from CreateAide, the page lines from their GetPanelAide.
    Object* aide = fresh->GetPanelAide();
    EXPECT_EQ(Log(), (std::vector<std::string>{"aide fresh", "aide stroke", "aide fill"}));
    EXPECT_EQ(aide, fresh->PeekAide());
    ASSERT_NE(aide, nullptr);
    EXPECT_TRUE(aide->IsKindOf(classid::kSwitcherAide));
}

// Runs without the fixture, so it resets the runtime itself and drops its switcher before the
// final Reset.
TEST(SwitcherClasses, StoredNamesAndParents) {
    Runtime::Get().Reset();
    OPtr<Switcher> sw = NewSwitcher();
    sw->Init(classid::kSwitcher);
    EXPECT_EQ(sw->GetMetaClass()->name, std::string("Switcher"));
    EXPECT_TRUE(sw->IsKindOf(classid::kDocPanel));
    EXPECT_EQ(sw->GetPages()->GetElemClass(), classid::kVeltoPanel);
    Object* aide = sw->GetAide();
    ASSERT_NE(aide, nullptr);
    EXPECT_EQ(aide->GetMetaClass()->name, std::string("SwitcherAide"));
    EXPECT_TRUE(aide->IsKindOf(classid::kDialogAide));
    EXPECT_EQ(static_cast<SwitcherAide*>(aide)->BecomeActiveDialog(), 0u) << "no dialog, no page: none";
    sw = nullptr;
    Runtime::Get().Reset();
}

}  // namespace
}  // namespace iw

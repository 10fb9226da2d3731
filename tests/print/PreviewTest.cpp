// The print-setup preview's geometry: room around the page, moving the
// page within the drawing area, which changes discard the picture or the
// target, the mirrored page, the visible part and its destination; and the
// preview manager's list and current index.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewObjectWith.h"
#include "platform/app.h"
#include "platform/constants.h"

#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "platform/window.h"
#include "print/Preview.h"
#include "print/PrintDoc.h"
#include "print/PrintPreviewMgr.h"

namespace iw::preview_test {
namespace {

// Converts a number to 16.16 fixed point. The cast cuts off toward zero, so quarters and halves
// come out exact: P(0.5) is 32768. The largest value used here, P(20000), is 1310720000 and still
// fits a signed 32-bit number; 32768 and above would not.
constexpr Fixed P(double v) { return static_cast<Fixed>(v * 65536.0); }

FixedRect R(double x0, double y0, double x1, double y1) {
    return FixedRect{P(x0), P(y0), P(x1), P(y1)};
}

// Turns a rectangle into text so that one comparison covers all four edges and a failure prints
// them in readable units. Six decimals are enough to tell neighbouring fixed values apart, since
// one step is about 0.000015.
std::string Text(const FixedRect& r) {
    return std::to_string(r.x0 / 65536.0) + " " + std::to_string(r.y0 / 65536.0) + " " +
           std::to_string(r.x1 / 65536.0) + " " + std::to_string(r.y1 / 65536.0);
}

// Counts what it builds, so a test sees when a picture or target was
// discarded and built again.
class CountingPreview : public Preview {
public:
    // Running totals that are never set back to zero, so the expected numbers in a test add up
    // over all its steps.
    int pictures = 0, targets = 0;

protected:
    // An empty list serves as the picture; the tests only count how often one is asked for.
    Object* BuildPicture() override {
        ++pictures;
        return NewMList();
    }
    Object* BuildTarget() override {
        ++targets;
        return NewMList();
    }
    // Agrees without condition, so pictures get built although Make passes null as the fourth
    // argument of Init.
    bool CanBuildPicture() const override { return true; }
};

// Gives each test its own window and a freshly reset Runtime. Previews are locals of the test
// bodies, so they are gone before TearDown destroys the window they were given. The window goes
// before its class is unregistered.
class PreviewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        Runtime::Get().Reset();
        plat::WindowClass cls;
        cls.name = "PreviewTestPane";
        cls.proc = [](plat::Event& e) -> intptr_t { return plat::defaultProc(e); };
        plat::registerClass(cls);
        plat::CreateSpec spec;
        spec.cls = "PreviewTestPane";
        spec.style = plat::WS_POPUP;
        // The same 200 x 150 as the target rectangle in Make, so the target covers the whole
        // window.
        spec.rect = {0, 0, 200, 150};
        pane = plat::create(spec);
        // A fatal failure in SetUp makes googletest skip the test body, so no preview is set up on
        // window 0.
        ASSERT_NE(pane, 0u);
    }
    void TearDown() override {
        plat::destroy(pane);
        plat::unregisterClass("PreviewTestPane");
        Runtime::Get().Reset();
    }
    // Only page, options and scale vary between tests; the target is fixed at 200 x 150, which the
    // centring and scale figures further down depend on.
    OPtr<CountingPreview> Make(const FixedRect& page, uint32_t options, ScalePair scale = {}) {
        return OPtr<CountingPreview>(NewObjectInitWith<CountingPreview>([&](CountingPreview& p) {
            p.Init(classid::kPreview, page, R(0, 0, 200, 150), nullptr, scale, options, pane);
        }));
    }
    plat::WindowId pane = 0;
};

// The room adds the page's own width and height on each side: 1000 - 600 = 400 and 1600 + 600 =
// 2200. A width above 1500 halves the margin on both axes, so 2000 x 600 gets 1000 and 300. The
// result is cut to 0..16128: 100 - 600 becomes 0, and 16000 + 200 becomes 16128.
TEST_F(PreviewTest, RoomAroundThePage) {
    struct Case {
        const char* label;
        FixedRect page;
        uint32_t options;
        FixedRect room;
    } cases[] = {
        {"no room without the option", R(1000, 1000, 1600, 1800), 0, R(1000, 1000, 1600, 1800)},
        {"600 x 800 gets its own size", R(1000, 1000, 1600, 1800), kPreviewRoom, R(400, 200, 2200, 2600)},
        {"2000 wide gets half its size", R(3000, 3000, 5000, 3600), kPreviewRoom, R(2000, 2700, 6000, 3900)},
        {"1500 exactly is not large", R(2000, 2000, 3500, 2100), kPreviewRoom, R(500, 1900, 5000, 2200)},
        {"limited to the drawing area", R(100, 15800, 700, 16000), kPreviewRoom, R(0, 15600, 1300, 16128)},
    };
    for (const Case& c : cases) {
        // The static calculation and the room held by a finished preview are both checked, so the
        // two cannot drift apart.
        EXPECT_EQ(Text(Preview::ExpandForMarks(c.page, c.options)), Text(c.room)) << c.label;
        OPtr<CountingPreview> p = Make(c.page, c.options);
        FixedRect room;
        p->GetRect(&room, previewkind::kRoom);
        EXPECT_EQ(Text(room), Text(c.room)) << c.label;
    }
}

// Each axis is limited by itself. The lower limit is 0 and the upper one is 16128 less the page's
// size, so a height of 600 stops at 16128 - 600 = 15528 while x stays at 100.
TEST_F(PreviewTest, MovingThePageStaysInTheDrawingArea) {
    struct Case {
        const char* label;
        FixedRect page;
        FixedPoint delta;
        FixedPoint origin;
    } cases[] = {
        {"below 0 stops at 0", R(100, 100, 700, 900), {P(-500), P(-300)}, {0, 0}},
        {"a page 600 high stops at 15528", R(100, 100, 700, 700), {P(0), P(20000)}, {P(100), P(15528)}},
        {"a plain move", R(100, 100, 700, 700), {P(50), P(-25)}, {P(150), P(75)}},
    };
    for (const Case& c : cases) {
        OPtr<CountingPreview> p = Make(c.page, kPreviewRoom);
        p->MoveBy(c.delta, previewkind::kPage);
        FixedPoint origin;
        p->GetOrigin(&origin, previewkind::kPage);
        EXPECT_EQ(origin.x, c.origin.x) << c.label;
        EXPECT_EQ(origin.y, c.origin.y) << c.label;
        FixedRect page, room;
        p->GetRect(&page, previewkind::kPage);
        p->GetRect(&room, previewkind::kRoom);
        EXPECT_EQ(page.x1 - page.x0, c.page.x1 - c.page.x0) << c.label << ": size kept";
        // Containment is tested instead of exact edges, because a move may leave the room as it
        // was or need a new one.
        EXPECT_TRUE(room.x0 <= page.x0 && room.y0 <= page.y0 && room.x1 >= page.x1 && room.y1 >= page.y1)
            << c.label << ": the room holds the page";
    }
}

// The steps run in order on one preview, each starting from the state the last one left. Moving or
// removing a step therefore changes the totals expected of those after it.
TEST_F(PreviewTest, ChangesDiscardWhatTheyInvalidate) {
    OPtr<CountingPreview> p = Make(R(1000, 1000, 1600, 1800), kPreviewRoom);
    p->Draw();
    EXPECT_EQ(p->pictures, 1);
    EXPECT_EQ(p->targets, 1);
    EXPECT_TRUE(p->GetFlags() & kPreviewTargetBuilt);
    struct Step {
        const char* label;
        std::function<void(Preview&)> change;
        int pictures, targets;
    } steps[] = {
        {"the same target keeps it", [](Preview& q) { q.SetRect(R(0, 0, 200, 150), previewkind::kTarget); }, 1, 1},
        {"a new target is built again", [](Preview& q) { q.SetRect(R(0, 0, 300, 150), previewkind::kTarget); }, 1,
         2},
        {"the same options keep the picture", [](Preview& q) { q.SetOptions(kPreviewRoom); }, 1, 2},
        {"new options discard the picture", [](Preview& q) { q.SetOptions(kPreviewRoom | kPreviewMirror); }, 2, 2},
        {"a page move inside the room keeps it", [](Preview& q) { q.MoveBy({P(10), P(10)}, previewkind::kPage); },
         2, 2},
        {"kind 9 discards both", [](Preview& q) { q.SetRect(FixedRect{}, previewkind::kBoth); }, 3, 3},
    };
    for (const Step& s : steps) {
        s.change(*p);
        // Drawing after each change builds whatever was discarded, which is what makes the discard
        // visible in the counters.
        p->Draw();
        EXPECT_EQ(p->pictures, s.pictures) << s.label;
        EXPECT_EQ(p->targets, s.targets) << s.label;
    }
}

TEST_F(PreviewTest, MirroredPageAndVisiblePart) {
    // Page 600 x 800 at (1000, 1000); room (400, 200)-(2200, 2600).
    OPtr<CountingPreview> p = Make(R(1000, 1000, 1600, 1800), kPreviewRoom | kPreviewMirror);
    FixedRect shown;
    p->GetRect(&shown, previewkind::kShownPage);
    EXPECT_EQ(Text(shown), Text(R(1000, 1000, 1600, 1800))) << "left(5) + right(5) - right(7) = 1000";
    // The first check cannot tell mirrored from plain, because the page sits in the middle of its
    // room. Off centre it can: 400 + 2200 - 1300 = 1300. The room has to stay at 400..2200 for
    // this.
    p->MoveBy({P(-300), 0}, previewkind::kPage);  // page now 700..1300
    p->GetRect(&shown, previewkind::kShownPage);
    EXPECT_EQ(Text(shown), Text(R(1300, 1000, 1900, 1800)));
    p->SetOptions(kPreviewRoom);
    p->GetRect(&shown, previewkind::kShownPage);
    EXPECT_EQ(Text(shown), Text(R(700, 1000, 1300, 1800)));

    // A page smaller than the target is visible whole and centred in the
    // view; at a quarter scale a larger page overflows and shows the view.
    OPtr<CountingPreview> small = Make(R(100, 100, 150, 130), 0);
    FixedRect visible, destination;
    small->GetRect(&visible, previewkind::kVisible);
    small->GetRect(&destination, previewkind::kDestination);
    EXPECT_EQ(Text(visible), Text(R(100, 100, 150, 130)));
    EXPECT_EQ(destination.x1 - destination.x0, P(50));
    // The destination starts at 175, the page's left edge 100 plus (200 - 50) / 2 = 75.
    EXPECT_EQ(destination.x0 - P(100), P(75)) << "centred in the 200 wide view";
    // At half scale the page needs 500 x 500 and the view has 200 x 150, so the view decides: 200
    // / 0.5 = 400 and 150 / 0.5 = 300.
    OPtr<CountingPreview> big = Make(R(0, 0, 1000, 1000), 0, ScalePair{P(0.5), P(0.5)});
    big->GetRect(&visible, previewkind::kVisible);
    EXPECT_EQ(visible.x1 - visible.x0, P(400)) << "the view (200) at half scale";
    EXPECT_EQ(visible.y1 - visible.y0, P(300));
}

TEST_F(PreviewTest, ManagerListAndCurrentIndex) {
    OPtr<PrintDoc> job(PrintDoc::Create(nullptr, nullptr, false, false, false));
    OPtr<PrintPreviewMgr> mgr(NewPrintPreviewMgr(job.get(), pane));
    EXPECT_THROW(NewPrintPreviewMgr(nullptr, pane), ExceptionRec);
    Preview* first = mgr->AddPreview(1);
    Preview* second = mgr->AddPreview(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(mgr->GetPreviews()->Count(), 2);
    EXPECT_TRUE(first->GetFlags() & kPreviewManaged);
    // Null gives 0 and not -1, so an index of 0 does not prove that a listed preview was passed.
    EXPECT_EQ(mgr->IndexOf(nullptr), 0);
    EXPECT_EQ(mgr->IndexOf(second), 1);
    EXPECT_EQ(mgr->SetCurrent(first), 0) << "the first preview is not taken";
    EXPECT_EQ(mgr->GetCurrentIndex(), 0);
    // The result is not the new index: it is 0 here while the current index becomes 1. A preview
    // outside the list gives -1.
    EXPECT_EQ(mgr->SetCurrent(second), 0);
    EXPECT_EQ(mgr->GetCurrentIndex(), 1);
    OPtr<Preview> stranger(NewPreview(R(0, 0, 10, 10), R(0, 0, 10, 10), nullptr, {}, 0, pane));
    EXPECT_EQ(mgr->SetCurrent(stranger.get()), -1);
    // Indexes past the end or below 0 are ignored and leave the list as it is.
    mgr->RemovePreviewAt(7);
    mgr->RemovePreviewAt(-1);
    EXPECT_EQ(mgr->GetPreviews()->Count(), 2);
    mgr->RemovePreview(first);
    EXPECT_EQ(mgr->GetPreviews()->Count(), 1);
    // Options follow the settings: mirroring only with a description.
    PutTagBool(job.get(), printtag::kMirrored, true);
    // The job has no printer description, so the mirror setting has no effect on the options,
    // while the room option is set regardless.
    mgr->ConfigureAll();
    EXPECT_FALSE(second->GetOptions() & kPreviewMirror);
    EXPECT_TRUE(second->GetOptions() & kPreviewRoom);
    mgr->RedrawAll();
}

}  // namespace
}  // namespace iw::preview_test

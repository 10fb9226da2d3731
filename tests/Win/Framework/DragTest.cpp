// Colour and style drags: the notifications as the image crosses windows,
// the drop record at the release (also to the source itself), the image the
// modifier keys choose, and no drag while the application closes. The
// pointer and the button are plat's own state, moved from inside the loop.
#include "tests/support/FrameworkSupport.h"

#include <string>
#include <vector>

#include "Core/Paint/Color6.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DragFeedback.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Props/Prefs.h"
#include "platform/gfx.h"

namespace fwtest {
namespace {

using plat::Ev;

// One message as a test window received it. The window procedure appends these in order of arrival
// while a drag call runs its loop, and the tests compare the sequence afterwards. The object is
// kept only to compare its address and is not owned.
struct DragHeard {
    std::string window;
    uint32_t message;
    int32_t x, y;
    iw::Object* object;
};

class DragTest : public FrameworkTest {
protected:
    void SetUp() override {
        // Loaded before the base set-up and freed after the base tear-down, so the libraries are
        // there for as long as the windows are.
        ASSERT_NO_THROW(iw::LoadLanguageLibraries());
        FrameworkTest::SetUp();
        plat::WindowClass cls;
        cls.name = "DragTarget";
        cls.proc = [this](plat::Event& e) -> intptr_t {
            // These messages pack x into the high word and y into the low word; the int16_t casts
            // keep positions left of or above the origin negative. The object pointer travels in
            // lparam.
            if (e.kind == Ev::User && e.code >= 2026 && e.code <= 2029)
                heard.push_back({Name(e.window), e.code, int16_t(e.wparam >> 16), int16_t(e.wparam & 0xFFFF),
                                 reinterpret_cast<iw::Object*>(e.lparam)});
            if (e.kind == Ev::User && (e.code == iw::kMsgColorDrop || e.code == iw::kMsgStyleDrop)) {
                // For a drop, lparam points to a record instead. Its fields are copied out while
                // the message is handled, so nothing depends on the record afterwards.
                auto* drop = reinterpret_cast<const iw::DropRecord*>(e.lparam);
                heard.push_back({Name(e.window), e.code, drop->x, drop->y, drop->object});
            }
            return plat::defaultProc(e);
        };
        ASSERT_TRUE(plat::registerClass(cls));
        // The windows cover x from 10 to 110 and from 200 to 300, so a pointer at 250 is over b
        // and one at 50 over a.
        a = Make({10, 10, 110, 110});
        b = Make({200, 10, 300, 110});
    }
    void TearDown() override {
        // The keys are plat's state, not the fixture's: a button left down by a test that ended
        // early would reach the next one.
        plat::testing::setAsyncKey(plat::VK_LBUTTON, false);
        plat::testing::setAsyncKey(plat::VK_MENU, false);
        FrameworkTest::TearDown();
        iw::FreeLanguageLibraries();
    }
    plat::WindowId Make(plat::Rect r) {
        plat::CreateSpec spec;
        spec.cls = "DragTarget";
        spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
        spec.rect = r;
        return plat::create(spec);
    }
    std::string Name(plat::WindowId w) const { return w == a ? "a" : w == b ? "b" : "?"; }
    // Runs the steps one per poll of the drag loop.
    void Script(std::vector<std::function<void()>> steps) {
        // Script returns before any step has run, so the steps and the counter must outlive it;
        // shared pointers also keep one counter if the callback is copied. The list must not be
        // empty, as the first poll runs a step without checking.
        auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
        auto next = std::make_shared<size_t>(0);
        plat::testing::repeatUntil([shared, next] {
            (*shared)[(*next)++]();
            return *next == shared->size();
        });
    }
    std::vector<std::string> Trace() const {
        std::vector<std::string> out;
        for (const DragHeard& h : heard)
            out.push_back(h.window + " " + std::to_string(h.message));
        return out;
    }

    plat::WindowId a = 0, b = 0;
    std::vector<DragHeard> heard;
};

TEST_F(DragTest, AColourDragTellsTheWindowsItCrossesAndDropsOnTheSourceItself) {
    iw::OPtr<iw::Color6> colour(iw::NewColor6());
    plat::testing::setPointer({50, 50});
    plat::testing::setAsyncKey(plat::VK_LBUTTON, true);
    // No image has the number -1, so a step that did not run shows up as a failure.
    int imageWithAlt = -1, imageAfter = -1;
    plat::WindowId captured = 0;
    // Each step waits until the loop has told the windows what the last one did.
    struct Step {
        // The number of messages that must have arrived before the step runs. The 4 before Alt
        // goes down, for example, stands for a 2027, a 2028, a 2029 and b 2027.
        size_t heardBefore;
        std::function<void()> act;
    };
    auto steps = std::make_shared<std::vector<Step>>(std::vector<Step>{
        {1, [&] {
             captured = plat::capture();
             plat::testing::setPointer({60, 60});
         }},
        {2, [] { plat::testing::setPointer({250, 50}); }},
        {4, [] { plat::testing::setAsyncKey(plat::VK_MENU, true); }},
        {5, [&] {
             imageWithAlt = iw::CurrentColorDragImage();
             plat::testing::setAsyncKey(plat::VK_MENU, false);
         }},
        {6, [&] {
             imageAfter = iw::CurrentColorDragImage();
             plat::testing::setPointer({55, 55});
         }},
        {8, [] { plat::testing::setAsyncKey(plat::VK_LBUTTON, false); }}});
    auto next = std::make_shared<size_t>(0);
    plat::testing::repeatUntil([this, steps, next] {
        Step& s = (*steps)[*next];
        // Returning false means asking again at the next poll, so the step waits without blocking
        // the loop.
        if (heard.size() < s.heardBefore)
            return false;
        s.act();
        return ++*next == steps->size();
    });
    // Returns only when the last step has released the button, so the steps may refer to this
    // test's locals.
    iw::DragPanelItem(a, plat::rgb(255, 0, 0), colour.get());
    EXPECT_EQ(captured, a) << "the source holds the mouse";
    EXPECT_EQ(plat::capture(), 0u);
    EXPECT_EQ(imageWithAlt, 2) << "Alt shows the circle at once";
    EXPECT_EQ(imageAfter, 0);
    // Pressing and releasing Alt each bring a 2028 to b although the pointer stays still. Back
    // over a, the release gives 2026 first and then the drop.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"a 2027", "a 2028", "a 2029", "b 2027", "b 2028", "b 2028", "b 2029",
                                                 "a 2027", "a 2026", "a 32770"}));
    const DragHeard& drop = heard.back();
    EXPECT_EQ(drop.x, 55);
    EXPECT_EQ(drop.y, 55);
    EXPECT_EQ(drop.object, colour.get());
    const DragHeard& at = heard[heard.size() - 2];
    // The pointer is at 55 and the image is 12 pixels wide, so its corner is 55 - 6 = 49. The drop
    // record holds the pointer itself.
    EXPECT_EQ(at.x, 49) << "2026 goes to the image's corner";
    EXPECT_EQ(at.object, colour.get());
    EXPECT_FALSE(iw::IsColorDragging());
    EXPECT_TRUE(iw::TrackDone());
    // The drag leaves this flag set, so it is cleared for the tests that follow.
    iw::SetTrackDone(false);
}

TEST_F(DragTest, TheColourImagesAndTheCrossedSquaresOfUndisplayableColours) {
    plat::Bitmap images[iw::kColorDragImages];
    plat::Color red = plat::rgb(255, 0, 0), white = plat::rgb(255, 255, 255), black = 0;
    iw::DrawColorDragImages(red, images);
    struct Case {
        int image, x, y;
        plat::Color expected;
    } cases[] = {{0, 0, 0, black}, {0, 5, 5, red},   {1, 5, 5, white}, {1, 2, 2, red},  {2, 0, 0, white},
                 {2, 6, 6, red},   {3, 1, 1, white}, {3, 6, 6, red},   {4, 1, 1, white}, {4, 9, 9, red}};
    for (const Case& c : cases) {
        ASSERT_EQ(images[c.image].width(), 12);
        EXPECT_EQ(images[c.image].pixel(c.x, c.y), c.expected) << c.image << " at " << c.x << "," << c.y;
    }
    // The top bit marks the colour as one that can't be displayed, which adds the two diagonals to
    // every image.
    iw::DrawColorDragImages(0x80000000u | red, images);
    for (const plat::Bitmap& image : images) {
        EXPECT_EQ(image.pixel(0, 0), black) << "a diagonal";
        EXPECT_EQ(image.pixel(11, 0), black) << "the other diagonal";
        // On neither diagonal, since x differs from y and x + y is 6, not 11; this shows that the
        // cross is thin and not a filled square.
        EXPECT_EQ(image.pixel(5, 1), white);
    }
    // The whole combination decides, not single bits: 2 gives image 2, but 3 and 7 go back to the
    // plain image 0.
    struct Keys {
        uint16_t mods;
        int image;
    } keys[] = {{0, 0}, {1, 0}, {5, 1}, {2, 2}, {4, 3}, {6, 4}, {7, 0}, {3, 0}};
    for (const Keys& k : keys)
        EXPECT_EQ(iw::ColorDragImageFor(k.mods), k.image) << k.mods;
}

TEST_F(DragTest, WithoutSmartCursorsThePlainImageStays) {
    iw::SetPrefByName("DoSmartCursors", "No");
    plat::testing::setPointer({50, 50});
    plat::testing::setAsyncKey(plat::VK_LBUTTON, true);
    int image = -1;
    // The empty step gives the loop another poll to react to Alt before the image is read; without
    // it a 0 could just mean that the image was read too early.
    Script({[] { plat::testing::setAsyncKey(plat::VK_MENU, true); }, [] {},
            [&] { image = iw::CurrentColorDragImage(); },
            [] {
                plat::testing::setAsyncKey(plat::VK_MENU, false);
                plat::testing::setAsyncKey(plat::VK_LBUTTON, false);
            }});
    iw::OPtr<iw::Color6> colour(iw::NewColor6());
    iw::DragPanelItem(a, plat::rgb(0, 0, 255), colour.get());
    EXPECT_EQ(image, 0);
    iw::SetPrefByName("DoSmartCursors", "Yes");
}

TEST_F(DragTest, NoDragStartsWhileTheApplicationCloses) {
    iw::SetApplicationClosing(true);
    // With the button down only the closing flag can keep a drag from starting. No script is set
    // to release it, so a drag that did start would not end by itself.
    plat::testing::setAsyncKey(plat::VK_LBUTTON, true);
    iw::OPtr<iw::Color6> colour(iw::NewColor6());
    iw::DragPanelItem(a, plat::rgb(0, 0, 255), colour.get());
    // The colour serves as the style here, since only a pointer to an object is asked for.
    iw::DragStyle(a, colour.get(), false);
    iw::SetApplicationClosing(false);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(plat::capture(), 0u);
}

TEST_F(DragTest, AStyleDragDropsTheStyleWithItsOwnMessage) {
    // A bare object is enough, because the test only compares the address that arrives.
    iw::Object style;
    // The pointer is over b from the start while the source is a, so the drop must go to the
    // window under the pointer.
    plat::testing::setPointer({250, 60});
    plat::testing::setAsyncKey(plat::VK_LBUTTON, true);
    bool styleFlag = false;
    // The flag has to be read from inside the loop, as it is off again once DragStyle returns.
    Script({[&] { styleFlag = iw::IsStyleDragging(); }, [] { plat::testing::setAsyncKey(plat::VK_LBUTTON, false); }});
    iw::DragStyle(a, &style, true);
    EXPECT_TRUE(styleFlag);
    EXPECT_FALSE(iw::IsStyleDragging());
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().window, "b");
    EXPECT_EQ(heard.back().message, uint32_t(iw::kMsgStyleDrop));
    EXPECT_EQ(heard.back().object, &style);
    iw::SetTrackDone(false);
}

}  // namespace
}  // namespace fwtest

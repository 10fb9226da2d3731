// The popup button: its face (text, arrow bitmap, the parent's content area),
// holding it down to click, its private messages and its text copy.
#include "tests/support/FrameworkSupport.h"

#include <string>
#include <vector>

#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/CustomControl.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/resources.h"

namespace fwtest {
namespace {

using plat::Ev;

constexpr plat::Color kContentRed = 0x0000FF;  // COLORREF of pure red

class PopupButtonTest : public FrameworkTest {
protected:
    void SetUp() override {
        ASSERT_NO_THROW(iw::LoadLanguageLibraries());
        FrameworkTest::SetUp();
        ASSERT_TRUE(iw::RegisterPopupButtonClass());
        plat::WindowClass wc;
        wc.name = "PopupButtonTestParent";
        wc.background = plat::COLOR_WINDOW + 1;
        wc.proc = [this](plat::Event& e) -> intptr_t {
            if (e.kind == Ev::DrawItem) {
                auto* item = reinterpret_cast<plat::DrawItemStruct*>(e.lparam);
                drawn.push_back(*item);
                // The parent paints all it can: the clip decides what shows.
                item->dc->fillRect(plat::clientRect(item->item), plat::Brush::solid(kContentRed));
                return 1;
            }
            if (e.kind == Ev::Command && plat::hiWord(e.wparam) == plat::BN_CLICKED)
                ++clicks;
            return plat::defaultProc(e);
        };
        ASSERT_TRUE(plat::registerClass(wc));
        plat::CreateSpec spec;
        spec.cls = "PopupButtonTestParent";
        spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
        spec.rect = {100, 100, 400, 200};
        parent = plat::create(spec);
        ASSERT_NE(parent, 0u);
    }
    void TearDown() override {
        if (plat::isWindow(parent))
            plat::destroy(parent);
        iw::UnregisterPopupButtonClass();
        FrameworkTest::TearDown();
    }

    plat::WindowId MakeButton(plat::Rect rect, const char* text = "", uint32_t style = plat::BS_OWNERDRAW) {
        plat::CreateSpec spec;
        spec.cls = iw::kPopupButtonClass;
        spec.text = text;
        spec.style = plat::WS_CHILD | plat::WS_VISIBLE | style;
        spec.parent = parent;
        spec.rect = rect;
        spec.id = 77;
        return plat::create(spec);
    }

    // Paints the button now and answers its client pixels.
    plat::Bitmap Painted(plat::WindowId button) {
        plat::invalidate(button, static_cast<const plat::Rect*>(nullptr), false);
        plat::update(button);
        std::unique_ptr<plat::DC> dc = plat::DC::window(button);
        return dc ? dc->bitmap().clone() : plat::Bitmap();
    }

    plat::WindowId parent = 0;
    std::vector<plat::DrawItemStruct> drawn;
    int clicks = 0;
};

TEST(PopupButtonGeometry, BitmapsTallerThanTheWorkingRectangleAreStretchedSmallOnesCentred) {
    struct Case {
        plat::Rect client;
        plat::Size bitmap;
        plat::Rect expected;
    };
    // Working rectangle of (0, 0, 100, 23): (4, 0, 100, 20), h = 21.
    const Case cases[] = {
        {{0, 0, 100, 23}, {7, 4}, {88, 9, 95, 13}},      // 100 - 7 - 5; 0 + (21 - 4) / 2 + 1
        {{0, 0, 100, 23}, {30, 30}, {79, 0, 100, 21}},   // taller and wider: the h x h square
        {{0, 0, 100, 23}, {10, 22}, {79, 0, 100, 21}},   // only taller
        {{0, 0, 100, 23}, {22, 5}, {79, 0, 100, 21}},    // only wider
        {{0, 0, 100, 23}, {21, 21}, {74, 1, 95, 22}},    // exactly h: kept at its size
        {{0, 0, 60, 13}, {7, 4}, {48, 4, 55, 8}},        // h = 11: 0 + (11 - 4) / 2 + 1
    };
    for (const Case& c : cases) {
        plat::Rect working = iw::PopupButton::WorkingRect(c.client);
        plat::Rect got = iw::PopupButton::BitmapPlace(working, c.bitmap);
        EXPECT_EQ(got.left, c.expected.left) << c.bitmap.cx << "x" << c.bitmap.cy;
        EXPECT_EQ(got.top, c.expected.top) << c.bitmap.cx << "x" << c.bitmap.cy;
        EXPECT_EQ(got.right, c.expected.right) << c.bitmap.cx << "x" << c.bitmap.cy;
        EXPECT_EQ(got.bottom, c.expected.bottom) << c.bitmap.cx << "x" << c.bitmap.cy;
    }
    plat::Rect clip = iw::PopupButton::ContentClip(iw::PopupButton::WorkingRect({0, 0, 100, 23}));
    EXPECT_EQ(clip.left, 4);
    EXPECT_EQ(clip.right, 100 + 0 - 20 - 3);
    EXPECT_EQ(clip.bottom, 20);
}

TEST_F(PopupButtonTest, TheFaceShowsTheArrowAndTheParentsContentClippedBeforeIt) {
    plat::WindowId button = MakeButton({10, 10, 110, 33});
    ASSERT_NE(button, 0u);
    iw::PopupButton* pb = iw::PopupButtonOf(button);
    ASSERT_NE(pb, nullptr);
    ASSERT_FALSE(pb->GetBitmap().empty()) << "bitmap 3200 of the program's resources";
    EXPECT_EQ(pb->GetBitmap().width(), 7);
    drawn.clear();
    plat::Bitmap pixels = Painted(button);
    ASSERT_FALSE(pixels.empty());
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].ctlType, uint32_t(plat::ODT_BUTTON));
    EXPECT_EQ(drawn[0].ctlId, 77u);
    EXPECT_EQ(drawn[0].itemId, 0);
    EXPECT_EQ(drawn[0].itemAction, uint32_t(plat::ODA_DRAWENTIRE));
    EXPECT_EQ(drawn[0].itemState, uint32_t(plat::ODS_FOCUS));
    EXPECT_EQ(drawn[0].item, button);
    EXPECT_EQ(drawn[0].rect.left, 4);
    EXPECT_EQ(drawn[0].rect.bottom, 20);

    // Content red inside (4 .. 77) x (3 .. 20), and never in the arrow's
    // square or on the frame.
    EXPECT_EQ(pixels.pixel(20, 10), kContentRed);
    EXPECT_EQ(pixels.pixel(76, 15), kContentRed);
    for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 77; x < 100; ++x)
            ASSERT_NE(pixels.pixel(x, y), kContentRed) << x << "," << y;
    for (int32_t x = 0; x < 100; ++x)
        ASSERT_NE(pixels.pixel(x, 0), kContentRed) << "frame row, x " << x;
    // The arrow at (88, 9) .. (95, 13): its black rows in the button text
    // colour, its white in the face colour.
    const plat::Color text = plat::sysColor(plat::COLOR_BTNTEXT), face = plat::sysColor(plat::COLOR_BTNFACE);
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t col = 0; col < 7; ++col) {
            bool ink = row <= col && col <= 6 - row;
            EXPECT_EQ(pixels.pixel(88 + col, 9 + row), ink ? text : face) << col << "," << row;
        }

    // Disabled: the arrow greys.
    plat::enable(button, false);
    plat::Bitmap grey = Painted(button);
    EXPECT_EQ(grey.pixel(91, 9), plat::sysColor(plat::COLOR_GRAYTEXT));
}

TEST_F(PopupButtonTest, ATallBitmapFillsTheSquareAndARefreshReplacesTheOldOne) {
    plat::WindowId button = MakeButton({10, 10, 110, 33});
    iw::PopupButton* pb = iw::PopupButtonOf(button);
    ASSERT_NE(pb, nullptr);
    plat::Bitmap old = pb->GetBitmap();
    // A black 40 x 40 bitmap: stretched into (79, 0) .. (100, 21).
    plat::Bitmap tall = plat::Bitmap::create(40, 40, 32);
    ASSERT_EQ(plat::send(button, Ev::User, iw::kMsgRefresh, reinterpret_cast<uintptr_t>(&tall), 0), 1);
    EXPECT_TRUE(pb->GetBitmap().sameAs(tall));
    EXPECT_FALSE(pb->GetBitmap().sameAs(old)) << "the old bitmap is let go";
    plat::Bitmap pixels = Painted(button);
    const plat::Color text = plat::sysColor(plat::COLOR_BTNTEXT);
    EXPECT_EQ(pixels.pixel(80, 4), text);
    EXPECT_EQ(pixels.pixel(96, 18), text);
    EXPECT_NE(pixels.pixel(77, 10), text);
    EXPECT_EQ(plat::send(button, Ev::User, iw::kMsgGetPopupButton, 0, 0), intptr_t(button));
    ASSERT_EQ(plat::send(button, Ev::User, iw::kMsgRefresh, 0, 0), 1);
    EXPECT_TRUE(pb->GetBitmap().empty());
}

TEST_F(PopupButtonTest, TheKeptTextIsDrawnAtTheLeftAndCopiedWithRoomForItsEnd) {
    plat::WindowId button = MakeButton({10, 10, 110, 33}, "", plat::BS_OWNERDRAW | iw::PopupButton::kAlternateFontStyle);
    iw::PopupButton* pb = iw::PopupButtonOf(button);
    ASSERT_NE(pb, nullptr);
    EXPECT_TRUE(pb->UsesAlternateFont());
    plat::setText(button, "Hello");
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(pb->GetText(buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "Hel");
    char one[1] = {'x'};
    EXPECT_EQ(pb->GetText(one, 1), 0u);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(pb->GetText(nullptr, 8), 0u);
    char wide[16];
    EXPECT_EQ(pb->GetText(wide, sizeof wide), 5u);
    EXPECT_STREQ(wide, "Hello");
}

TEST_F(PopupButtonTest, ReleasedBeforeTheTimerClicksOnceHeldClicksOnceWhenItFires) {
    plat::WindowId button = MakeButton({10, 10, 110, 33});
    iw::PopupButton* pb = iw::PopupButtonOf(button);
    ASSERT_NE(pb, nullptr);
    const intptr_t inside = plat::makeLparam(20, 10);
    // Quick press and release: one click, the timer is gone.
    Deliver(button, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, inside);
    EXPECT_TRUE(pb->IsPressed());
    Deliver(button, Ev::ButtonUp, plat::VK_LBUTTON, 0, inside);
    EXPECT_FALSE(pb->IsPressed());
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(plat::killTimer(button, iw::PopupButton::kHoldTimer)) << "released: no hold timer left";

    // Held: the timer clicks once; the later release adds nothing.
    clicks = 0;
    Deliver(button, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, inside);
    EXPECT_EQ(clicks, 0);
    Deliver(button, Ev::Timer, iw::PopupButton::kHoldTimer, iw::PopupButton::kHoldTimer, 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(pb->IsPressed());
    EXPECT_FALSE(plat::killTimer(button, iw::PopupButton::kHoldTimer));
    Deliver(button, Ev::ButtonUp, plat::VK_LBUTTON, 0, inside);
    EXPECT_EQ(clicks, 1);

    // BM_SETSTATE drives the same timer.
    plat::send(button, Ev::Control, plat::BM_SETSTATE, 1, 0);
    EXPECT_TRUE(pb->IsPressed());
    plat::send(button, Ev::Control, plat::BM_SETSTATE, 0, 0);
    EXPECT_FALSE(plat::killTimer(button, iw::PopupButton::kHoldTimer));
    plat::send(button, Ev::Control, plat::BM_SETSTATE, 1, 0);
    EXPECT_TRUE(plat::killTimer(button, iw::PopupButton::kHoldTimer));
}

TEST_F(PopupButtonTest, TheRealTimerClicksAHeldButton) {
    plat::WindowId button = MakeButton({10, 10, 110, 33});
    Deliver(button, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(20, 10));
    const uint32_t start = plat::tickCount();
    plat::setTimer(parent, 9, 3000);  // wakes the wait should the hold timer never come
    plat::Event e;
    while (clicks == 0 && plat::tickCount() - start < 3000) {
        if (plat::peekEvent(e))
            plat::dispatch(e);
        else
            plat::waitEvent();
    }
    EXPECT_EQ(clicks, 1);
    EXPECT_GE(plat::tickCount() - start, 200u);
}

}  // namespace
}  // namespace fwtest

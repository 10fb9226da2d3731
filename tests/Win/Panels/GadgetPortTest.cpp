/*
 * Draws through a small set of ports laid over device contexts, and drives a colour well by
 * sending it messages. The port tests share one instance that the drawing interface works on by
 * pointer: opening a port saves the context's pen and clip state and makes it current, and
 * releasing it gives them back. A context must outlive its open port, so each test releases its
 * ports or destroys the instance before its contexts go. The well tests hand the gadget a fake
 * owner, which supplies the rectangle and id and records the redraws, notices and edit requests
 * that come back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Render/CPGraf.h"
#include "Core/Paint/Color6.h"
#include "Win/Panels/ColorWell.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/gfx.h"

namespace iw {
namespace {

// Red is in the lowest byte and blue in the highest of the three, the reverse of the usual web
// order.
constexpr plat::Color kRed = 0x0000FF;
constexpr plat::Color kGreen = 0x00FF00;
constexpr plat::Color kBlue = 0xFF0000;
constexpr plat::Color kWhite = 0xFFFFFF;

// Starts out white, so a white pixel later means that nothing visible was drawn there.
std::unique_ptr<plat::DC> Canvas(int32_t width = 40, int32_t height = 20) {
    auto dc = plat::DC::onBitmap(plat::Bitmap::create(width, height, 32));
    dc->fillRect(plat::Rect{0, 0, width, height}, plat::Brush::solid(kWhite));
    return dc;
}

class CPGrafTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CPGrafInstanceInit(&instance), 0); }
    // Runs after the locals of the test body are gone, so no port may still be open on a test's
    // own context by then. Some tests have already destroyed the instance, so destroying it twice
    // must do no harm.
    void TearDown() override { CPGrafInstanceDestroy(&instance); }
    CPGrafInstance instance;
    // Holds the address of the member above, which must stay in place for as long as the interface
    // is used.
    IPexCPGraf graf{&instance};
};

TEST_F(CPGrafTest, ANewInstanceHasNoPortAndDrawsNothing) {
    EXPECT_EQ(instance.current, -1);
    for (const CPGrafPort& port : instance.ports)
        EXPECT_EQ(port.dc, nullptr);
    EXPECT_EQ(graf.CPGetNativePort(), nullptr);
    // With no port open, setting the colour answers 0.
    EXPECT_EQ(graf.CPSetForeColor(1, kRed), 0u);

    // A released port leaves the index on its empty slot: still nothing.
    auto dc = Canvas();
    graf.CPInitPort(dc.get());
    graf.CPReleasePort(dc.get(), nullptr);
    // An index of 0 or more does not prove that a port is open. The slot's context must be looked
    // at too, as the next checks show.
    EXPECT_EQ(instance.current, 0);
    EXPECT_EQ(graf.CPGetNativePort(), nullptr);
    graf.CPFillRect(plat::Rect{0, 0, 10, 10});
    EXPECT_EQ(dc->getPixel(plat::Point{5, 5}), kWhite);
}

TEST_F(CPGrafTest, PortsTakeAndGiveBackTheContextsObjects) {
    auto dc = Canvas();
    // A pen unlike the port's default, so that giving it back can be told from leaving the default
    // in place.
    dc->setPen(plat::Pen{plat::PS_SOLID, 4, kBlue});
    // The answer is the context that was current before, and the first port has none.
    EXPECT_EQ(graf.CPInitPort(dc.get()), nullptr);
    EXPECT_EQ(graf.CPGetNativePort(), dc.get());
    EXPECT_EQ(dc->pen().color, 0u);
    EXPECT_EQ(dc->pen().width, 1);
    EXPECT_TRUE(dc->hasClip());
    EXPECT_EQ(instance.ports[0].font.logFont().faceName, "Arial");
    // Twelve points in pixels, rounded to nearest by adding half of 72. At 100 dots per inch this
    // is (1200 + 36) / 72 = 17, where plain division would give 16.
    EXPECT_EQ(instance.ports[0].font.logFont().height, (dc->caps(plat::LOGPIXELSY) * 12 + 36) / 72);

    graf.CPSetForeColor(1, kGreen);
    graf.CPFillRect(plat::Rect{0, 0, 10, 10});
    EXPECT_EQ(dc->getPixel(plat::Point{5, 5}), kGreen);
    // A second context on the same bitmap sees the green too, so the fill reached the shared
    // pixels.
    EXPECT_EQ(plat::DC::onBitmap(dc->bitmap())->getPixel(plat::Point{5, 5}), kGreen);

    graf.CPReleasePort(dc.get(), nullptr);
    EXPECT_EQ(dc->pen().color, kBlue);
    EXPECT_EQ(dc->pen().width, 4);
    EXPECT_FALSE(dc->hasClip());
}

TEST_F(CPGrafTest, FivePortsAtMostAndReleaseReturnsToThePrevious) {
    std::vector<std::unique_ptr<plat::DC>> dcs;
    for (int i = 0; i < 6; ++i)
        dcs.push_back(Canvas());
    graf.CPInitPort(dcs[0].get());
    // Marks the first port with a red pen of width 2, to be recognised when it becomes current
    // again.
    graf.CPSetForeColor(2, kRed);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(graf.CPInitPort(dcs[i].get()), dcs[i - 1].get()) << i;
    // The sixth changes nothing and answers the current context.
    EXPECT_EQ(graf.CPInitPort(dcs[5].get()), dcs[4].get());
    // Opening a port also answers the previous context when it succeeds, so the answer above
    // cannot show the refusal. Asking for the current context does: it is still the fifth, not the
    // sixth.
    EXPECT_EQ(graf.CPGetNativePort(), dcs[4].get());
    EXPECT_EQ(dcs[5]->pen().width, 1);
    EXPECT_FALSE(dcs[5]->hasClip());

    // An open context becomes current again with its own objects.
    graf.CPReleasePort(dcs[4].get(), dcs[0].get());
    // The second argument of the release chose the first context, not the fourth, which was opened
    // just before the one released.
    EXPECT_EQ(graf.CPGetNativePort(), dcs[0].get());
    EXPECT_EQ(dcs[0]->pen().color, kRed);
    EXPECT_EQ(dcs[0]->pen().width, 2);
    // The release freed a slot, so the context refused before now fits, and the answer is the one
    // that was current until now.
    EXPECT_EQ(graf.CPInitPort(dcs[5].get()), dcs[0].get());
    EXPECT_EQ(graf.CPGetNativePort(), dcs[5].get());
    CPGrafInstanceDestroy(&instance);  // before the contexts go
}

// The shift is half the width in whole pixels. A pen of width 3 at row 5 moves down by 1 and
// covers rows 5 to 7, where a centred line would cover 4 to 6. A pen of width 1 does not move.
TEST_F(CPGrafTest, WidePensDrawShiftedByHalfTheirWidth) {
    auto dc = Canvas();
    graf.CPInitPort(dc.get());
    graf.CPSetForeColor(3, kRed);
    graf.CPMoveTo(2, 5);
    graf.CPLineTo(30, 5);
    // The position is reported without the shift, so a chain of lines does not drift.
    EXPECT_EQ(dc->currentPosition(), (plat::Point{30, 5}));
    EXPECT_EQ(dc->getPixel(plat::Point{10, 7}), kRed);
    EXPECT_EQ(dc->getPixel(plat::Point{10, 4}), kWhite);

    graf.CPSetForeColor(1, kBlue);
    graf.CPMoveTo(2, 15);
    graf.CPLineTo(30, 15);
    EXPECT_EQ(dc->getPixel(plat::Point{10, 15}), kBlue);
    EXPECT_EQ(dc->getPixel(plat::Point{10, 16}), kWhite);

    graf.CPFrameRect(plat::Rect{20, 8, 30, 12});
    EXPECT_EQ(dc->getPixel(plat::Point{20, 10}), kBlue);
    EXPECT_EQ(dc->getPixel(plat::Point{25, 10}), kWhite);
    // Each part is cut to its low byte, so 0x112 counts as 0x12 and does not spill into green.
    EXPECT_EQ(IPexCPGraf::CPMakeColor(0x112, 0x34, 0x56), 0x563412u);
    graf.CPReleasePort(dc.get(), nullptr);
}

TEST_F(CPGrafTest, DestroyReleasesPortsStillOpen) {
    auto dc = Canvas();
    dc->setPen(plat::Pen{plat::PS_SOLID, 3, kBlue});
    graf.CPInitPort(dc.get());
    // Without a window the call answers the context that is already current.
    EXPECT_EQ(graf.CPGetPortForWindow(0), dc.get());  // no such window: nothing opened
    CPGrafInstanceDestroy(&instance);
    EXPECT_EQ(dc->pen().color, kBlue);
    EXPECT_FALSE(dc->hasClip());
    EXPECT_EQ(instance.current, -1);
    EXPECT_EQ(instance.ports[0].dc, nullptr);
}

// Stands in for the gadget's host. It counts references but never deletes itself, because it is a
// member of the fixture; the count starts at 1 for that owner. The recorded colours are borrowed
// pointers, valid only while the test holds them.
class FakeOwner : public GadgetOwner {
public:
    // Uses the object's own address as the one id it knows, which lets a test see that the well
    // passed the query on. No reference is added.
    void* QueryInterface(const void* id) override { return id == this ? this : nullptr; }
    int32_t Retain() override { return ++refs; }
    int32_t Release() override { return --refs; }
    plat::Rect GetItemRect() override { return rect; }
    int32_t GetItemId() override { return 77; }
    void Redraw() override { ++redraws; }
    void NotifyParent(int32_t message, int32_t id) override { notices.push_back({message, id}); }
    void EditColor(Color6* color) override { edited.push_back(color); }

    int32_t refs = 1;
    int32_t redraws = 0;
    plat::Rect rect{0, 0, 100, 20};
    std::vector<std::pair<int32_t, int32_t>> notices;
    std::vector<Color6*> edited;
};

class ColorWellTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        well = IWColorWell::Create(&owner);
    }
    void TearDown() override {
        // Drops the reference that Create gave, before the runtime is reset. A test that has
        // released the well itself must set the pointer to null.
        if (well)
            well->InnerRelease();
        Runtime::Get().Reset();
    }
    // Covers messages that need only a point, a value and a code. Those that carry data, an out
    // pointer or a context are filled in by hand.
    int32_t Send(int32_t message, plat::Point point = {}, Object* value = nullptr, int32_t code = 0) {
        GadgetMessage m;
        m.message = message;
        m.point = point;
        m.value = value;
        m.code = code;
        return well->MessageProc(m);
    }
    OPtr<Color6> RedColor(const char* name = nullptr) {
        OPtr<Color6> color(NewColor6());
        color->SetRGB(65535, 0, 0);
        if (name) {
            OPtr<MString> text(NewMString(name));
            color->SetName(text.get());
        }
        return color;
    }
    FakeOwner owner;
    IWColorWell* well = nullptr;
};

// There are two counts. AddRef and Release go to the owner, which Create raised from 1 to 2, and
// the inner pair counts the well itself. When the inner count reaches 0 the well is gone and its
// hold on the owner is given back.
TEST_F(ColorWellTest, LifetimeHoldsTheOwnerAndCountsLiveGadgets) {
    EXPECT_EQ(ColorWellLiveCount(), 1);
    EXPECT_EQ(owner.refs, 2);
    EXPECT_EQ(well->AddRef(), 3);  // passed to the owner
    EXPECT_EQ(well->Release(), 2);
    EXPECT_EQ(well->QueryInterface(&owner), &owner);
    EXPECT_EQ(well->GetCapabilities(), 1);
    EXPECT_EQ(well->InnerAddRef(), 2);
    EXPECT_EQ(well->InnerRelease(), 1);
    EXPECT_EQ(well->InnerRelease(), 0);
    // Keeps TearDown from releasing a well that no longer exists.
    well = nullptr;
    EXPECT_EQ(ColorWellLiveCount(), 0);
    EXPECT_EQ(owner.refs, 1);
}

TEST_F(ColorWellTest, ValueClicksDropsAndDrags) {
    int slot = 0;
    GadgetMessage create;
    create.message = kGadgetCreate;
    create.data = &slot;
    EXPECT_EQ(well->MessageProc(create), 1);
    EXPECT_EQ(well->GetDataSlot(), &slot);
    EXPECT_EQ(owner.redraws, 1);

    const plat::Point inSwatch{10, 10}, inLabel{50, 10};
    Send(kGadgetClick, inSwatch);
    EXPECT_TRUE(owner.edited.empty());  // no colour yet

    OPtr<Color6> red = RedColor();
    // Noted before the well takes the colour, so its one reference can be seen to come and go.
    const int32_t refs = red->GetRefCount();
    EXPECT_EQ(Send(kGadgetSetValue, {}, red.get(), 3), 0);  // not the colour's code
    EXPECT_EQ(Send(kGadgetSetValue, {}, red.get(), kColorWellValueCode), 1);
    EXPECT_EQ(red->GetRefCount(), refs + 1);
    Object* value = nullptr;
    GadgetMessage get;
    get.message = kGadgetGetValue;
    get.code = kColorWellValueCode;
    get.out = &value;
    EXPECT_EQ(well->MessageProc(get), 1);
    EXPECT_EQ(value, red.get());

    // The label lies inside the item's rectangle, yet only the swatch opens the editor.
    Send(kGadgetClick, inLabel);
    EXPECT_TRUE(owner.edited.empty());
    Send(kGadgetClick, inSwatch);
    EXPECT_EQ(owner.edited, std::vector<Color6*>{red.get()});

    OPtr<Color6> blue(NewColor6());
    blue->SetRGB(0, 0, 65535);
    OPtr<MString> notColour(NewMString("text"));
    // Each of these two drops has one thing wrong: a colour in the wrong place, then a text in the
    // right place. Neither may change the value or notify the owner.
    Send(kGadgetDrop, inLabel, blue.get());
    Send(kGadgetDrop, inSwatch, notColour.get());
    EXPECT_EQ(well->GetColor(), red.get());
    EXPECT_TRUE(owner.notices.empty());
    Send(kGadgetDrop, inSwatch, blue.get());
    EXPECT_EQ(well->GetColor(), blue.get());
    // Back to the first count: the drop released the old colour, and reading the value earlier had
    // added no reference.
    EXPECT_EQ(red->GetRefCount(), refs);
    // One notice in all, from the accepted drop. Setting the value by message did not notify, as
    // the empty list above showed.
    EXPECT_EQ(owner.notices, (std::vector<std::pair<int32_t, int32_t>>{{kGadgetValueChanged, 77}}));

    struct Drag {
        const char* label;
        int32_t message;
        plat::Point point;
        bool target;
    };
    // The rows run in order and share one drop target. The label clears it and the swatch sets it
    // again, so the last row shows that leaving clears it even with the point still in the swatch.
    const Drag drags[] = {
        {"enter the swatch", kGadgetDragEnter, inSwatch, true},
        {"over the label", kGadgetDragOver, inLabel, false},
        {"over the swatch", kGadgetDragOver, inSwatch, true},
        {"leave", kGadgetDragLeave, inSwatch, false},
    };
    for (const Drag& d : drags) {
        Send(d.message, d.point);
        EXPECT_EQ(ColorWellDropTarget(), d.target ? well : nullptr) << d.label;
    }
    // A message the well does not know is answered with 0.
    EXPECT_EQ(Send(4242), 0);
}

TEST_F(ColorWellTest, PaintsASunkenSwatchAndTheName) {
    auto dc = Canvas(100, 20);
    GadgetMessage paint;
    paint.message = kGadgetPaint;
    paint.dc = dc.get();
    well->MessageProc(paint);
    EXPECT_EQ(dc->getPixel(plat::Point{10, 10}), kWhite);  // no colour: white
    // The sunken edge is two pixels deep on the left, shadow and then dark shadow, and ends in a
    // highlight at column 19. Column 60 belongs to the label.
    EXPECT_EQ(dc->getPixel(plat::Point{0, 10}), plat::sysColor(plat::COLOR_BTNSHADOW));
    EXPECT_EQ(dc->getPixel(plat::Point{1, 10}), plat::sysColor(plat::COLOR_3DDKSHADOW));
    EXPECT_EQ(dc->getPixel(plat::Point{19, 10}), plat::sysColor(plat::COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(dc->getPixel(plat::Point{60, 10}), plat::sysColor(plat::COLOR_BTNFACE));

    OPtr<Color6> red = RedColor("Fire engine red with a long name");
    Send(kGadgetSetValue, {}, red.get(), kColorWellValueCode);
    well->MessageProc(paint);
    EXPECT_EQ(dc->getPixel(plat::Point{10, 10}), kRed);
    // The first pixel inside the two-pixel edge, so the colour fills the swatch right up to it.
    EXPECT_EQ(dc->getPixel(plat::Point{2, 2}), kRed);
    EXPECT_EQ(dc->getPixel(plat::Point{20, 10}), kWhite);  // the gap before the label
    // Counts label pixels that differ from the button face, from column 22 on. The low threshold
    // shows that the name was drawn without depending on the font's exact shapes.
    int32_t textPixels = 0;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 22; x < 100; ++x)
            textPixels += dc->getPixel(plat::Point{x, y}) != plat::sysColor(plat::COLOR_BTNFACE);
    EXPECT_GT(textPixels, 20);
}

}  // namespace
}  // namespace iw

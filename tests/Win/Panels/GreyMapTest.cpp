/*
 * Checks the grey map editor first as a bare record and then through its dialog. The record tests
 * build a GreyMapEdit from a bit depth, a transparency flag and an optional stored blob, step or
 * preset it, and compare its bars; StoredMap and Entries convert between number lists and the
 * big-endian blob form. The dialog tests place a small generated TIFF in an ImageImport, send
 * window events to the dialog, and read the map back from the image's attribute. A
 * GreyMapDialogScope has to be alive before the dialog is created and while it is used, because it
 * carries the edit, the document and the image.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Props/Data.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Panels/GreyMap.h"
#include "Win/Panels/GreyMapDialog.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "support/FrameworkSupport.h"
#include "support/ImageFiles.h"
#include "support/WindowPixels.h"
#include "support/DocumentBuilders.h"

namespace iw {
namespace {

// Builds the blob form of a map: two bytes per entry, high byte first, so 300 is written as 01 2C.
// The result must hold the blob itself, since the local pointer lets go of it on return.
OPtr<Object> StoredMap(const std::vector<uint16_t>& entries) {
    OPtr<Data> data(NewData(static_cast<int32_t>(entries.size() * 2)));
    std::vector<uint8_t> be(entries.size() * 2);
    for (size_t i = 0; i < entries.size(); ++i)
        StoreBE16(be.data() + 2 * i, entries[i]);
    data->WriteBytes(0, static_cast<int32_t>(be.size()), be.data());
    return OPtr<Object>(data.get());
}

// Reads a blob back into numbers, the reverse of StoredMap. An object that is not a Data gives an
// empty list, which the dialog test takes as "no map stored" after an undo.
std::vector<int32_t> Entries(Object* blob) {
    auto* data = ObjectCast<Data>(blob);
    std::vector<int32_t> out;
    if (!data)
        return out;
    std::vector<uint8_t> bytes(static_cast<size_t>(data->GetByteCount()));
    data->ReadBytes(0, data->GetByteCount(), bytes.data());
    // Testing i + 1 keeps the two-byte read inside the buffer: an odd last byte is dropped and an
    // empty blob gives no entries.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(LoadBE16(bytes.data() + i));
    return out;
}

// An uncompressed 8-bit grey TIFF of one strip, written from the layout.
std::vector<uint8_t> GreyTiff(uint32_t width, uint32_t height) {
    std::vector<test::Field> fields = {{256, 4, {width}}, {257, 4, {height}}, {258, 3, {8}}, {262, 3, {1}},
                                       {273, 4, {0}},     {277, 3, {1}},      {278, 4, {height}},
                                       {279, 4, {width * height}}};
    // The pixels follow directly after the header, so its length is the offset that field 4 must
    // hold. The first build serves to measure that length with a 0 in place; the second has the
    // same length because one value replaces another of the same type.
    const uint32_t size = static_cast<uint32_t>(test::MakeTiff(fields, false).size());
    fields[4].values = {size};
    std::vector<uint8_t> file = test::MakeTiff(fields, false);
    // A ramp from 0 for the first pixel to 255 for the last. With 16 x 4 pixels the divisor is 63,
    // so pixel 1 is 255 / 63 = 4. The image needs at least two pixels, or the divisor would be
    // zero.
    for (uint32_t i = 0; i < width * height; ++i)
        file.push_back(static_cast<uint8_t>(i * 255 / (width * height - 1)));
    return file;
}

// Resets the runtime on both sides of a test, so that a test neither starts from objects left by
// an earlier one nor leaves its own behind.
class GreyMapTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(GreyMapTest, OpeningMaps) {
    struct Case {
        const char* label;
        int32_t bits;
        bool transparent;
        std::vector<uint16_t> stored;  // empty: no attribute
        // Compared with both the bars and the opening map, which have to agree until something is
        // edited.
        std::vector<int32_t> expected;
        int32_t mode;
        uint32_t radio;
    };
    // Without a stored map the bars run linearly from 0 to 200, rounded: bar 1 of 16 is 200 / 15 =
    // 13, bar 2 is 400 / 15 = 27. Transparent images are forced to 0 or 200, and here a stored 99
    // falls to 0 while 100 rises to 200. SetBar in two-level mode cuts on the other side: there
    // 100 gives 0.
    const Case cases[] = {
        {"sixteen levels, no map", 4, false, {},
         {0, 13, 27, 40, 53, 67, 80, 93, 107, 120, 133, 147, 160, 173, 187, 200}, 3, kGreyModeGrey},
        {"one bit, no map", 1, false, {}, {0, 200}, 1, kGreyModeTwoLevelA},
        {"transparent grey, no map", 4, true, {},
         {0, 0, 0, 0, 0, 0, 0, 0, 200, 200, 200, 200, 200, 200, 200, 200}, 2, kGreyModeTransparent},
        {"transparent grey, stored map forced to two levels", 4, true,
         {0, 99, 100, 150, 200, 10, 120, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 200, 200, 200, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, kGreyModeTransparent},
        {"one bit stored negative", 1, false, {200, 0}, {200, 0}, 1, kGreyModeTwoLevelA},
        {"short blob repeats its last entry, values out of range clipped", 1, false, {300}, {200, 200}, 1,
         kGreyModeTwoLevelA},
    };
    for (const Case& c : cases) {
        // An empty list stands for a null object, not for a blob of no bytes, so the edit is told
        // that the image has no map.
        OPtr<Object> stored = c.stored.empty() ? OPtr<Object>() : StoredMap(c.stored);
        GreyMapEdit edit(c.bits, c.transparent, stored.get());
        EXPECT_EQ(edit.Bars(), c.expected) << c.label;
        EXPECT_EQ(edit.OpeningMap(), c.expected) << c.label;
        EXPECT_EQ(edit.Mode(), c.mode) << c.label;
        EXPECT_EQ(edit.CheckedMode(), c.radio) << c.label;
        // Clipping a stored 300 to 200 or forcing levels while opening does not count as a change
        // by the user.
        EXPECT_FALSE(edit.Changed()) << c.label;
    }
}

// The table is indexed by contrast, 0 to 100. It starts at 0, has 64 at the resting contrast of
// 50, climbs steeply towards the end and is flat from 98 on.
TEST_F(GreyMapTest, GainTable) {
    const auto& gain = GreyMapGainTable();
    EXPECT_EQ(gain[0], 0);
    EXPECT_EQ(gain[25], 27);
    EXPECT_EQ(gain[50], 64);
    EXPECT_EQ(gain[97], 1357);
    for (int c = 98; c <= 100; ++c)
        EXPECT_EQ(gain[static_cast<size_t>(c)], 1833) << c;
    // Starts at 1 because each entry is compared with the one before it. Equal neighbours are
    // allowed, which the flat end needs.
    for (int c = 1; c <= 100; ++c)
        EXPECT_GE(gain[static_cast<size_t>(c)], gain[static_cast<size_t>(c - 1)]) << c;
}

// Full contrast turns the linear map into a near step at its midpoint: the
// values leave 0..200 in the record and are clipped when stored.
TEST_F(GreyMapTest, FullContrastIsANearStepClippedWhenStored) {
    GreyMapEdit edit(4, false, nullptr);
    for (int i = 0; i < 60; ++i)
        edit.StepContrast(+1);
    EXPECT_EQ(edit.Contrast(), 100);
    // The bars keep their unclipped values, so the record still holds what lies beyond black and
    // white. ClippedMap is the form that may be stored.
    EXPECT_LT(edit.Bars()[0], -1000);
    EXPECT_GT(edit.Bars()[15], 1000);
    const std::vector<int32_t> expected{0, 0, 0, 0, 0, 0, 0, 0, 200, 200, 200, 200, 200, 200, 200, 200};
    EXPECT_EQ(edit.ClippedMap(), expected);
    // Takes the map through the stored form and back, which checks the entry width and byte order
    // together with the clipping.
    EXPECT_EQ(Entries(MakeGreyMapData(edit.ClippedMap()).get()), expected);
    EXPECT_TRUE(edit.Changed());
}

TEST_F(GreyMapTest, LightnessMovesTheMapAndStopsAtTheRangesEdge) {
    GreyMapEdit edit(4, false, nullptr);
    // One lightness step moves the values by 2, so 0 becomes 2 and 200 becomes 202. The upper end
    // may pass 200 in the record, as it does under contrast.
    edit.StepLightness(+1);
    EXPECT_EQ(edit.Lightness(), 1);
    EXPECT_EQ(edit.Bars()[0], 2);
    EXPECT_EQ(edit.Bars()[15], 202);
    // Far lighter: the darkest entry is held at white, so the map never
    // leaves the range entirely, and the lightness follows the offset.
    for (int i = 0; i < 300; ++i)
        edit.StepLightness(+1);
    EXPECT_EQ(edit.Bars()[0], 200);
    EXPECT_EQ(edit.Lightness(), 100);
    // From +100 it takes 200 steps down to reach -100, where the brightest bar has gone from 200
    // to 0. The remaining steps change nothing.
    for (int i = 0; i < 600; ++i)
        edit.StepLightness(-1);
    EXPECT_EQ(edit.Bars()[15], 0);
    EXPECT_EQ(edit.Lightness(), -100);
    // The end of a direct edit makes the current bars the reference.
    edit.SetBar(3, 150);
    // Lightness and contrast are measured against a reference map. EndEdit takes the present bars
    // as that reference, so both steppers return to their resting values, 0 and 50, although the
    // bars are far from the opening map.
    edit.EndEdit();
    EXPECT_EQ(edit.Lightness(), 0);
    EXPECT_EQ(edit.Contrast(), 50);
}

TEST_F(GreyMapTest, TwoLevelModesSnapAndIgnoreTheSteppers) {
    GreyMapEdit edit(4, false, nullptr);
    edit.SetCheckedMode(kGreyModeTwoLevelB);
    const std::vector<int32_t> before = edit.Bars();
    // The steppers return the list of changed bars; an empty list means that there is nothing to
    // redraw.
    EXPECT_TRUE(edit.StepLightness(+1).empty());
    EXPECT_TRUE(edit.StepContrast(+1).empty());
    EXPECT_EQ(edit.Bars(), before);
    edit.SetBar(2, 101);
    EXPECT_EQ(edit.Bars()[2], 200);
    edit.SetBar(2, 100);
    EXPECT_EQ(edit.Bars()[2], 0);

    // A one-bit image keeps its two bars opposite.
    GreyMapEdit one(1, false, nullptr);
    // 180 snaps to 200, and the other bar is driven to 0 so that the two stay opposite.
    one.SetBar(0, 180);
    EXPECT_EQ(one.Bars(), (std::vector<int32_t>{200, 0}));
    one.Select(1);
    // Bar 1 is at 0 already, so a step down leaves both bars alone. The step up by 3 takes it
    // straight to 200: the direction decides, as a plain 0 + 3 would snap back to 0.
    one.StepSelected(-1);
    EXPECT_EQ(one.Bars(), (std::vector<int32_t>{200, 0}));
    one.StepSelected(+3);
    EXPECT_EQ(one.Bars(), (std::vector<int32_t>{0, 200}));
}

TEST_F(GreyMapTest, Presets) {
    struct Case {
        const char* label;
        GreyMapEdit::Preset preset;
        uint32_t radio;
        int32_t bits;
        std::vector<int32_t> expected;
    };
    // Posterising gives four groups of four bars, 66 apart. Solarising climbs by 25 a bar to 200
    // at bar 8 and then falls, so bar 15 is 25. The negative is 200 minus the linear map, 13
    // becoming 187. In two-level mode the posterised 66 drops to 0 and 132 rises to 200.
    const Case cases[] = {
        {"posterised", GreyMapEdit::Preset::kPosterise, kGreyModeGrey, 4,
         {0, 0, 0, 0, 66, 66, 66, 66, 132, 132, 132, 132, 198, 198, 198, 198}},
        {"solarised", GreyMapEdit::Preset::kSolarise, kGreyModeGrey, 4,
         {0, 25, 50, 75, 100, 125, 150, 175, 200, 175, 150, 125, 100, 75, 50, 25}},
        {"negative", GreyMapEdit::Preset::kNegative, kGreyModeGrey, 4,
         {200, 187, 173, 160, 147, 133, 120, 107, 93, 80, 67, 53, 40, 27, 13, 0}},
        {"posterised in two levels", GreyMapEdit::Preset::kPosterise, kGreyModeTwoLevelA, 4,
         {0, 0, 0, 0, 0, 0, 0, 0, 200, 200, 200, 200, 200, 200, 200, 200}},
        // The one-bit solarised map is 0, 200 folded to 0, 200; posterised 0, 66
        // is two equal levels in two-level mode and becomes 0, 200.
        {"one bit posterised", GreyMapEdit::Preset::kPosterise, kGreyModeTwoLevelA, 1, {0, 200}},
        {"one bit negative", GreyMapEdit::Preset::kNegative, kGreyModeTwoLevelA, 1, {200, 0}},
    };
    for (const Case& c : cases) {
        GreyMapEdit edit(c.bits, false, nullptr);
        // The mode is chosen before the preset because it shapes the preset's result: the same
        // posterising gives four levels in grey mode and two here.
        edit.SetCheckedMode(c.radio);
        edit.ApplyPreset(c.preset);
        EXPECT_EQ(edit.Bars(), c.expected) << c.label;
        EXPECT_TRUE(edit.Changed()) << c.label;
    }
}

TEST_F(GreyMapTest, ResetRestoresTheOpeningMapAndMode) {
    OPtr<Object> stored = StoredMap({0, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180, 200});
    GreyMapEdit edit(4, false, stored.get());
    const std::vector<int32_t> opening = edit.Bars();
    edit.ApplyPreset(GreyMapEdit::Preset::kNegative);
    edit.SetCheckedMode(kGreyModeTwoLevelA);
    // Clears the flag left by the preset and the mode change, so that the true value checked below
    // can come from Reset alone.
    edit.ClearChanged();
    edit.Reset();
    EXPECT_EQ(edit.Bars(), opening);
    EXPECT_EQ(edit.CheckedMode(), kGreyModeGrey);
    EXPECT_TRUE(edit.Changed());
}

TEST_F(GreyMapTest, SelectionAndDragsStayWithinTheBars) {
    GreyMapEdit edit(4, false, nullptr);
    edit.MoveSelection(-5);
    EXPECT_EQ(edit.Selected(), 0);
    edit.MoveSelection(40);
    EXPECT_EQ(edit.Selected(), 15);
    // The ends of a drag may come in either order: 12 to 3 covers bars 3 to 12, and the ten bars
    // touched are returned.
    const std::vector<int32_t> changed = edit.SetBars(12, 3, 77);
    EXPECT_EQ(changed.size(), 10u);
    for (int i = 3; i <= 12; ++i)
        EXPECT_EQ(edit.Bars()[static_cast<size_t>(i)], 77) << i;
    // Ends outside the map are cut to bars 0 and 15 instead of being refused.
    edit.SetBars(-10, 100, 5);
    for (int32_t v : edit.Bars())
        EXPECT_EQ(v, 5);
}

// The dialog of the language module driven headless on a placed grey image.
class GreyMapDialogTest : public fwtest::FrameworkTest {
protected:
    // The language libraries are loaded before a test asks for the dialog resource. The image then
    // gets black as its colour and the generated TIFF as embedded data, and has no grey map of its
    // own.
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_NO_THROW(LoadLanguageLibraries());
        CreateSharedFlateEncoder();
        image_ = NewImageImport();
        OPtr<Color6> black(testdoc::SharedCmyk(0, 0, 0, 65535));
        image_->InitAttrs(black.get(), nullptr, false);
        const std::vector<uint8_t> tiff = GreyTiff(16, 4);
        OPtr<DataList> data(NewDataList(0));
        BlobWriteBytes(data.get(), 0, static_cast<int32_t>(tiff.size()), tiff.data());
        image_->SetData(data.get());
        image_->PurgeData(true);
    }
    void TearDown() override {
        // The image is released while the framework is still up; the language libraries go last.
        image_ = nullptr;
        FrameworkTest::TearDown();
        FreeLanguageLibraries();
    }
    // Imitates the notification of a clicked control: the id in both places and the control's
    // window as the last value.
    static void Command(plat::WindowId dlg, uint32_t id) {
        plat::send(dlg, plat::Ev::Command, id, uintptr_t(id), intptr_t(plat::dlgItem(dlg, id)));
    }
    std::vector<int32_t> StoredOnImage() {
        return Entries(image_->GetAttr(PropKey(Key::kLightControl)));
    }
    OPtr<ImageImport> image_;
};

TEST_F(GreyMapDialogTest, ApplyIsUndoableAndCancelAfterApplyRestoresTheOpeningMap) {
    ASSERT_TRUE(CanEditGreyMap(image_.get()));
    DocMan doc;
    GreyMapEdit edit(4, false, nullptr);
    // The call that creates the dialog receives none of these three, so the scope must exist
    // first. The edit is declared before it and therefore outlives it.
    GreyMapDialogScope scope(&edit, &doc, image_.get());
    plat::WindowId dlg = CreateResourceDialog(kGreyMapDialog, frame, 0, GreyMapDialogProc);
    ASSERT_NE(dlg, 0u);
    ASSERT_NE(plat::dlgItem(dlg, greymap_ids::kGraph), 0u);
    EXPECT_EQ(plat::className(plat::dlgItem(dlg, greymap_ids::kGraph)), kGreyMapGraphClass);
    EXPECT_EQ(plat::isDlgButtonChecked(dlg, kGreyModeGrey), 1u);
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(dlg, greymap_ids::kApply)));

    // A press on the lighter stepper steps at once and enables Apply.
    const plat::WindowId lighter = plat::dlgItem(dlg, greymap_ids::kLighter);
    // The lightness is checked after the release, so it also shows that one press and release make
    // a single step.
    plat::send(lighter, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(2, 2));
    plat::send(lighter, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(2, 2));
    EXPECT_EQ(edit.Lightness(), 1);
    EXPECT_TRUE(plat::isEnabled(plat::dlgItem(dlg, greymap_ids::kApply)));

    // The lighter step had moved the bars to 2..202, yet the result is the negative of the plain
    // linear map: the preset replaces the lightened bars and does not invert them.
    Command(dlg, greymap_ids::kNegative);
    Command(dlg, greymap_ids::kApply);
    const std::vector<int32_t> negative{200, 187, 173, 160, 147, 133, 120, 107, 93, 80, 67, 53, 40, 27, 13, 0};
    EXPECT_EQ(StoredOnImage(), negative);
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(dlg, greymap_ids::kApply)));
    // The image had no map before Apply, so undo takes the attribute away altogether, and redo
    // brings the negative back.
    doc.UndoCommand();
    EXPECT_TRUE(StoredOnImage().empty());
    doc.RedoCommand();
    EXPECT_EQ(StoredOnImage(), negative);

    // Cancel after Apply writes the opening map as a stored map. The image does not return to
    // having no attribute, so 16 linear entries are read here and not an empty list.
    Command(dlg, plat::IDCANCEL);
    EXPECT_EQ(StoredOnImage(), (std::vector<int32_t>{0, 13, 27, 40, 53, 67, 80, 93, 107, 120, 133, 147, 160, 173,
                                                      187, 200}));
    // The dialog may have closed itself on the command, so the window is destroyed only if it
    // still exists.
    if (plat::isWindow(dlg))
        plat::destroy(dlg);
}

TEST_F(GreyMapDialogTest, MouseOnTheGraphSetsBarsAndOkStoresThem) {
    DocMan doc;
    GreyMapEdit edit(4, false, nullptr);
    GreyMapDialogScope scope(&edit, &doc, image_.get());
    plat::WindowId dlg = CreateResourceDialog(kGreyMapDialog, frame, 0, GreyMapDialogProc);
    ASSERT_NE(dlg, 0u);
    plat::show(dlg, plat::SW_SHOW);
    const plat::WindowId graph = plat::dlgItem(dlg, greymap_ids::kGraph);
    const plat::Rect r = plat::clientRect(graph);
    const int32_t bottom = r.bottom - 1;
    // Down at the top of bar 0, dragged to bar 15: every bar white.
    plat::send(graph, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(2, 1));
    plat::send(graph, plat::Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(r.right - 3, 1));
    plat::send(graph, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(r.right - 3, 1));
    for (int32_t v : edit.Bars())
        EXPECT_EQ(v, 200);
    // Down at the bottom of the middle: bar 8 black; outside the graph the
    // mouse is held at its edge.
    plat::send(graph, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON,
               plat::makeLparam(r.right / 2 + 1, bottom + 40));
    plat::send(graph, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(r.right / 2 + 1, bottom + 40));
    EXPECT_EQ(edit.Bars()[8], 0);
    EXPECT_EQ(edit.Bars()[7], 200);
    // The click also moved the selection, and the arrow keys below start from bar 8.
    EXPECT_EQ(edit.Selected(), 8);
    // The arrows: right moves the selection, up raises the value by the repeat count.
    plat::send(graph, plat::Ev::KeyDown, plat::VK_RIGHT, plat::VK_RIGHT, 1);
    plat::send(graph, plat::Ev::KeyDown, plat::VK_UP, plat::VK_UP, 3);
    plat::send(graph, plat::Ev::KeyUp, plat::VK_UP, plat::VK_UP, 1);
    EXPECT_EQ(edit.Selected(), 9);
    EXPECT_EQ(edit.Bars()[9], 200);  // already white: held at 200
    plat::send(graph, plat::Ev::KeyDown, plat::VK_DOWN, plat::VK_DOWN, 5);
    EXPECT_EQ(edit.Bars()[9], 195);

    // The graph draws white bars on black: bar 8 is black to its top, bar 7 white.
    plat::update(graph);
    const fwtest::WindowPixels shot = fwtest::SnapshotWindow(graph);
    // Leaves out the one-pixel edge. The samples are taken at half height and in the middle of a
    // bar, away from its borders, where a bar at 200 is white and a bar at 0 is black.
    const plat::Rect g{1, 1, r.right - 1, r.bottom - 1};
    const int32_t barWidth = (g.right - g.left) / 16;
    const int32_t y = (g.top + g.bottom) / 2;
    EXPECT_EQ(shot.pixel(g.left + 7 * barWidth + barWidth / 2, y) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(shot.pixel(g.left + 8 * barWidth + barWidth / 2, y) & 0xFFFFFF, 0u);

    Command(dlg, plat::IDOK);
    const std::vector<int32_t> stored = StoredOnImage();
    ASSERT_EQ(stored.size(), 16u);
    EXPECT_EQ(stored[8], 0);
    EXPECT_EQ(stored[9], 195);
    EXPECT_EQ(stored[0], 200);
    if (plat::isWindow(dlg))
        plat::destroy(dlg);
}

// Both a missing image and one without data give 0, the result of a dialog that was not run, so no
// window has to be driven here.
TEST_F(GreyMapDialogTest, WithoutAGreyImageTheDialogDoesNotRun) {
    DocMan doc;
    EXPECT_EQ(RunImageGreyMapDialog(&doc, nullptr, frame), 0);
    OPtr<ImageImport> empty(NewImageImport());
    EXPECT_FALSE(CanEditGreyMap(empty.get()));
    EXPECT_EQ(RunImageGreyMapDialog(&doc, empty.get(), frame), 0);
}

}  // namespace
}  // namespace iw

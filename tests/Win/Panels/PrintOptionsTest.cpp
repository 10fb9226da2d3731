// The plate list of the separations panel: typed angles reduced into
// [0, 360), the overprint threshold limited to 0..100, the print column's
// switch, the two small dialogs answered as a user would, the drawn row,
// and a dialog without the list's place.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Object/MList.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/MFile.h"
#include "Core/Object/VDict.h"
#include "Win/Panels/PrintDialog.h"
#include "Win/Panels/PrintOptions.h"
#include "Win/Panels/PrintSetupDialog.h"
#include "print/PPDParser.h"
#include "print/PrintDoc.h"
#include "support/DocumentBuilders.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/support/DialogDriver.h"

namespace fwtest::print_options_test {
namespace {

using namespace iw;

// The upper bound is exclusive: 360 and -720 are whole turns and both give 0, -30 gains one turn
// to become 330, and 720.5 loses two to become 0.5.
TEST(PlateAngles, ReducedAndShown) {
    struct Case {
        double typed, stored;
    } cases[] = {{370, 10}, {-30, 330}, {360, 0}, {720.5, 0.5}, {45, 45}, {-720, 0}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ReducePlateAngle(c.typed), c.stored) << c.typed;
    // At most four decimals are shown, rounded, so 0.12346 becomes 0.1235. Trailing zeros go only
    // after the decimal point: 12.5 stays short, while 10 must keep its zero.
    struct Text {
        double angle;
        const char* shown;
    } texts[] = {{45, "45"}, {12.5, "12.5"}, {0.12346, "0.1235"}, {10, "10"}, {0, "0"}, {108.4349, "108.4349"}};
    for (const Text& t : texts)
        EXPECT_EQ(PlateAngleText(t.angle), t.shown) << t.angle;
}

TEST(PlateThresholds, LimitedAndBesideTheFlags) {
    // All three flags must lie in the low byte, because the test compares that byte alone with the
    // whole of this value.
    const uint16_t flags = plateflag::kPrints | plateflag::kOverprintAbove | plateflag::kInkUsed;
    struct Case {
        int32_t typed, stored;
    } cases[] = {{150, 100}, {-5, 0}, {50, 50}, {100, 100}};
    // The limit applies before the number is packed above the flags byte: 150 is stored as 100 and
    // -5 as 0, so no input can disturb the flags below it.
    for (const Case& c : cases) {
        const uint16_t word = WithPlateThreshold(flags, c.typed);
        EXPECT_EQ(PlateThreshold(word), c.stored) << c.typed;
        EXPECT_EQ(word & 0xFF, flags) << "the flags byte is kept";
    }
}

// Supplies a bare dialog window and two plates, but no controls. A test that wants the list calls
// AddPlace before PrintOptions::Create, since Create is where the list's place is looked up.
class PrintOptionsTest : public LanguageFrameworkTest {
protected:
    void SetUp() override {
        LanguageFrameworkTest::SetUp();
        plat::WindowClass cls;
        cls.name = "PlateListTestDialog";
        // The window has no behaviour of its own; every event gets the platform's default
        // handling.
        cls.proc = [](plat::Event& e) -> intptr_t { return plat::defaultProc(e); };
        plat::registerClass(cls);
        plat::CreateSpec spec;
        spec.cls = "PlateListTestDialog";
        spec.style = plat::WS_POPUP;
        spec.rect = {0, 0, 320, 200};
        dialog = plat::create(spec);
        plates = NewMList();
        // The order fixes the row numbers used by the tests: row 0 is Black, row 1 is PANTONE 485.
        for (const char* name : {"Black", "PANTONE 485"}) {
            OPtr<SpotColor6> spot(NewSpotColor6());
            spot->SetName(NewUString(name));
            // Components are 16 bits wide, so 0xFFFF is full red. The drawing test later looks for
            // it as rgb(255, 0, 0).
            if (std::string(name) != "Black")
                spot->SetRGB(0xFFFF, 0, 0);
            // The record is first filled from the colour, so changing the angle and flags leaves
            // its other members as they were. AccessScreen with false then stores it back in the
            // colour.
            SpotRecord record;
            spot->IsSpot(&record);
            record.angle = 45 * kFixedOne;
            record.flags = plateflag::kPrints;
            spot->AccessScreen(&record, false);
            // The local OPtr ends with this pass of the loop, so from here on the plate lives
            // through the list.
            plates->Append(spot.get());
        }
    }
    // The order matters: the options go before the plates and the window they work on, and the
    // window class is unregistered only after its window is destroyed.
    void TearDown() override {
        options = nullptr;
        plates = nullptr;
        // The askers are static and would otherwise carry over into the next test.
        PrintOptions::SetAskersForTesting(nullptr, nullptr);
        plat::destroy(dialog);
        plat::unregisterClass("PlateListTestDialog");
        LanguageFrameworkTest::TearDown();
    }
    // The list's place 120 and the column labels 129, 130, 131.
    void AddPlace() {
        const struct {
            uint32_t id;
            // The left edges decide the columns: the list starts at 10, and the labels at 10, 40
            // and 70.
            plat::Rect rect;
        } items[] = {{120, {10, 40, 300, 120}}, {129, {10, 20, 30, 34}}, {130, {40, 20, 60, 34}}, {131, {70, 20, 140, 34}}};
        for (const auto& item : items) {
            plat::CreateSpec spec;
            spec.cls = "STATIC";
            spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
            spec.parent = dialog;
            spec.rect = item.rect;
            spec.id = item.id;
            // The returned id is not kept; the controls are found again through the dialog by
            // their item ids.
            plat::create(spec);
        }
    }
    // Reads the plate afresh on each call, so a test sees what the last click or dialog stored and
    // not an earlier copy.
    SpotRecord Record(int32_t row) {
        SpotRecord record;
        ObjectCast<Color6>(plates->At(row))->IsSpot(&record);
        return record;
    }
    // Returns 0 while no visible dialog has the title, which lets the scripts use it as the
    // condition they wait for.
    static plat::WindowId Dialog(const char* title) {
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == title)
                return w;
        return 0;
    }
    // The command is queued, not sent, so the script step returns before the dialog handles the
    // button and closes.
    static void Post(plat::WindowId w, uint32_t id) {
        plat::post(w, plat::Ev::Command, id, id, intptr_t(plat::dlgItem(w, id)));
    }

    plat::WindowId dialog = 0;
    OPtr<MList> plates;
    OPtr<PrintOptions> options;
};

TEST_F(PrintOptionsTest, ColumnsFromTheLabelsAndThePrintSwitch) {
    AddPlace();
    options = PrintOptions::Create(dialog);
    ASSERT_NE(options->GetList(), 0u);
    // Each column starts at its label's left edge measured from the list's left edge: 10 - 10 = 0,
    // 40 - 10 = 30 and 70 - 10 = 60.
    EXPECT_EQ(options->PrintColumn(), 0);
    EXPECT_EQ(options->OverprintColumn(), 30);
    EXPECT_EQ(options->AngleColumn(), 60);
    options->SetPlates(plates.get(), true);
    EXPECT_EQ(options->RowCount(), 2);
    // The arguments are row, click kind and x within the list. An x of 3 lies in the first 10
    // pixels, the part of the print column that acts as a switch.
    EXPECT_TRUE(options->Click(1, 1, 3));
    EXPECT_FALSE(Record(1).flags & plateflag::kPrints) << "the print column turns printing off";
    options->Click(1, 1, 3);
    EXPECT_TRUE(Record(1).flags & plateflag::kPrints) << "and on again";
    // An x of 15 is beyond the switch but still short of the overprint column at 30, so the click
    // belongs to nothing.
    options->Click(1, 1, 15);
    EXPECT_TRUE(Record(1).flags & plateflag::kPrints) << "past 10 pixels nothing changes";
    options->Click(1, 2, 3);
    EXPECT_TRUE(Record(1).flags & plateflag::kPrints) << "only clicks of kind 1";
}

TEST_F(PrintOptionsTest, AngleAndOverprintDialogs) {
    AddPlace();
    options = PrintOptions::Create(dialog);
    options->SetPlates(plates.get(), false);
    // The angles differ from each other and from the initial 45, so a value left over from the
    // previous pass cannot satisfy the next. The last text uses a comma as the decimal separator.
    struct Typed {
        const char* text;
        double stored;
    } typed[] = {{"370", 10}, {"-30", 330}, {"12,5", 12.5}};
    for (const Typed& t : typed) {
        std::string shownName, shownAngle;
        // The first function is the condition to wait for, the second the step to run then. The
        // click does not return until the dialog closes, so the answers must come from the script
        // while the dialog is running.
        ASSERT_TRUE(RunDialogScript("PlateAngleDriver",
                                    {{[] { return Dialog("Plate Angle") != 0; },
                                      [&] {
                                          const plat::WindowId w = Dialog("Plate Angle");
                                          shownName = plat::dlgItemText(w, 100);
                                          shownAngle = plat::dlgItemText(w, 101);
                                          plat::setDlgItemText(w, 101, t.text);
                                          Post(w, plat::IDOK);
                                      }}},
                                    [&] {
                                        plat::testing::ExpectModalRuns driven;
                                        // An x of 65 is 5 pixels into the angle column, which
                                        // starts at 60.
                                        options->Click(1, 1, 65);
                                    }));
        EXPECT_EQ(shownName, "PANTONE 485");
        // The record holds a fixed-point number, so the converted angle is compared with a small
        // tolerance.
        EXPECT_NEAR(FixedToDouble(Record(1).angle), t.stored, 1e-4) << t.text;
    }
    // The threshold button with 150 stores 100 and the threshold bit.
    ASSERT_TRUE(RunDialogScript("PlateOverprintDriver",
                                {{[] { return Dialog("Overprint") != 0; },
                                  [&] {
                                      const plat::WindowId w = Dialog("Overprint");
                                      // Checking one button this way does not clear its
                                      // neighbours, so all three are set explicitly, leaving just
                                      // 104 checked.
                                      for (uint32_t id : {102u, 103u, 104u})
                                          plat::checkDlgButton(w, id, id == 104 ? plat::BST_CHECKED : plat::BST_UNCHECKED);
                                      plat::setDlgItemText(w, 101, "150");
                                      Post(w, plat::IDOK);
                                  }}},
                                [&] {
                                    plat::testing::ExpectModalRuns driven;
                                    // An x of 33 is 3 pixels into the overprint column; row 0 is
                                    // Black.
                                    options->Click(0, 1, 33);
                                }));
    EXPECT_TRUE(Record(0).flags & plateflag::kOverprintAbove);
    // The threshold choice and the plain overprint bit exclude each other; only the former may be
    // set after this answer.
    EXPECT_FALSE(Record(0).flags & plateflag::kOverprint);
    EXPECT_EQ(PlateThreshold(Record(0).flags), 100);
    EXPECT_TRUE(Record(0).flags & plateflag::kPrints) << "the print switch is kept";
    // Cancel keeps the record.
    const SpotRecord before = Record(0);
    ASSERT_TRUE(RunDialogScript("PlateOverprintCancel",
                                {{[] { return Dialog("Overprint") != 0; },
                                  [&] { Post(Dialog("Overprint"), plat::IDCANCEL); }}},
                                [&] {
                                    plat::testing::ExpectModalRuns driven;
                                    options->Click(0, 1, 33);
                                }));
    EXPECT_EQ(Record(0).flags, before.flags);
}

TEST_F(PrintOptionsTest, DrawnRowAndNoPlace) {
    AddPlace();
    options = PrintOptions::Create(dialog);
    options->SetPlates(plates.get(), false);
    // The width matches the list's place, 300 - 10 = 290, and the height leaves room for row 1,
    // which starts at kPlateRowHeight.
    plat::Bitmap bitmap = plat::Bitmap::create(290, 80, 32);
    {
        // The inner scope ends the drawing context before the pixels are read.
        auto dc = plat::DC::onBitmap(bitmap);
        options->DrawRow(*dc, 1);
    }
    // The swatch of the red plate at the angle column + 51 .. 71.
    const plat::Color swatch = bitmap.pixel(60 + 60, kPlateRowHeight + 8);
    // The mask drops the top byte of the 32-bit pixel, so only the colour is compared.
    EXPECT_EQ(swatch & 0xFFFFFF, plat::rgb(255, 0, 0) & 0xFFFFFF) << std::hex << swatch;
    const plat::Color icon = bitmap.pixel(2, kPlateRowHeight + 2);
    EXPECT_EQ(icon & 0xFF, 0u) << "the print icon's frame";

    // A dialog without item 120: no list, nothing drawn, clicks harmless.
    options = nullptr;
    // The old options are released first, then the place is removed. A new Create is needed for
    // the missing item to be noticed; the three column labels remain.
    plat::destroy(plat::dlgItem(dialog, 120));
    options = PrintOptions::Create(dialog);
    EXPECT_EQ(options->GetList(), 0u);
    options->SetPlates(plates.get(), true);
    plat::Bitmap blank = plat::Bitmap::create(40, 40, 32);
    {
        auto dc = plat::DC::onBitmap(blank);
        // An unusual background colour makes a stray stroke at the sampled pixel visible, which
        // plain white or black might hide.
        dc->fillRect(plat::Rect{0, 0, 40, 40}, plat::Brush::solid(plat::rgb(1, 2, 3)));
        options->DrawRow(*dc, 0);
    }
    EXPECT_EQ(blank.pixel(5, 5) & 0xFFFFFF, plat::rgb(1, 2, 3) & 0xFFFFFF);
    // There are two plates, so row 5 does not exist; the click still returns true.
    EXPECT_TRUE(options->Click(5, 1, 3)) << "a row out of range";
}

// Plate angles by plate number: the process plates by name, other plates
// 1, 2, 3 in turn; the built-in angles without a PPD, the PPD's screen
// angles with one; set angles kept unless overwriting.
TEST_F(PrintOptionsTest, PlateAnglesByPlateNumber) {
    OPtr<DocMan> doc = testdoc::NewNativeDocMan();
    OPtr<PrintDoc> settings(PrintDoc::Create(doc.get(), nullptr, false, false, false));
    OPtr<MList> list(NewMList());
    const char* names[] = {"Black", "Process Cyan", "Process Magenta", "Process Yellow", "Process Orange",
                           "Process Green", "Spot A", "Spot B", "Spot C", "Spot D"};
    for (const char* name : names) {
        OPtr<SpotColor6> spot(NewSpotColor6());
        spot->SetName(NewUString(name));
        list->Append(spot.get());
    }
    // The angles are set through the settings, so the list has to be stored there first. Its
    // plates are shared with the local list, which is how angleOf sees the results.
    PutTagObject(settings.get(), printtag::kPlateList, list.get());
    const auto angleOf = [&](int32_t i) {
        SpotRecord r;
        ObjectCast<Color6>(list->At(i))->IsSpot(&r);
        return r.angle;
    };
    SetPlateScreenAngles(settings.get(), false);
    // The four named spots take numbers 1, 2, 3 and then 1 again, so Spot D repeats Black's 45.
    // Orange and Green have angles of their own, 0 and 100, and do not advance that cycle.
    const int32_t builtIn[] = {45, 15, 75, 0, 0, 100, 45, 15, 75, 45};
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(angleOf(i), builtIn[i] * kFixedOne) << names[i];

    OPtr<MFile> file(NewMFile(std::string(IW_SOURCE_DIR) + "/resources/lang/English/PPDs/InkwrightColor.ppd", nullptr));
    OPtr<PPDParser> ppd(PPDParser::Create(file.get(), file->GetDirectory()));
    settings->BindPrinterDescription(ppd.get());
    // The PPD's angles belong to a named screen, so the choice is stored before the angles are
    // asked for.
    PutTagString(settings.get(), printtag::kScreenChoice, ppd->GetDefaultScreenName());
    SetPlateScreenAngles(settings.get(), false);
    // Process Cyan already holds 15 from the first call, and the argument false leaves it so even
    // though a PPD is now bound.
    EXPECT_EQ(angleOf(1), 15 * kFixedOne) << "a set angle is kept";
    SetPlateScreenAngles(settings.get(), true);
    // Orange and Green are plates 6 and 7, and no plate here has number 5. The spots again count
    // 1, 2, 3, 1.
    const int32_t numbers[] = {1, 2, 3, 4, 6, 7, 1, 2, 3, 1};
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(angleOf(i), ppd->GetScreenAngle(ppd->GetDefaultScreenName(), numbers[i])) << names[i];
    // The settings were created for this document, so they are released before it closes.
    settings = nullptr;
    doc->Close();
}

// The print dialog's summary: the include file first, then the
// separations, imaging and paper groups from the tags, and the colour
// management; a printer without PostScript gets one line.
TEST_F(PrintOptionsTest, PrintSummaryFromTheSettings) {
    OPtr<DocMan> doc = testdoc::NewNativeDocMan();
    OPtr<PrintDoc> settings(PrintDoc::Create(doc.get(), nullptr, false, false, false));
    OPtr<MFile> file(NewMFile(std::string(IW_SOURCE_DIR) + "/resources/lang/English/PPDs/InkwrightColor.ppd", nullptr));
    OPtr<PPDParser> ppd(PPDParser::Create(file.get(), file->GetDirectory()));
    settings->BindPrinterDescription(ppd.get());
    PutTagBool(settings.get(), printtag::kUseDescription, true);
    PutTagString(settings.get(), printtag::kScreenChoice, ppd->GetDefaultScreenName());
    PutTagBool(settings.get(), printtag::kCropMarks, true);
    PutTagBool(settings.get(), printtag::kMirrored, true);
    // The summary prints this as 45.0000, with all four decimals, unlike the plate list, which
    // shows 45.
    PutTagFixed(settings.get(), printtag::kEmitter400, 45 * kFixedOne);
    PutTagString(settings.get(), 15569, "setup.ps");
    const std::vector<PrintSummaryEntry> entries = BuildPrintSummary(settings.get(), true);
    // A fatal check, because the lines below index up to entry 4 and would run past a shorter
    // vector.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].item, 32);
    EXPECT_EQ(entries[0].text, "PostScript include file: setup.ps");
    EXPECT_EQ(entries[1].item, 1);
    // Matches a whole line anywhere in the group, so the order of lines within a group is left
    // open.
    const auto has = [](const PrintSummaryEntry& e, const std::string& line) {
        return std::find(e.lines.begin(), e.lines.end(), line) != e.lines.end();
    };
    // The summary shows a screen's display name, or its plain name where the display name is
    // empty; the expected text is built by the same rule.
    std::string display;
    for (const PPDScreen& screen : ppd->Screens())
        if (screen.name == ppd->GetDefaultScreenName())
            display = screen.displayName.empty() ? screen.name : screen.displayName;
    EXPECT_TRUE(has(entries[1], "Screen: " + display));
    EXPECT_TRUE(has(entries[1], "Angle: 45.0000"));
    EXPECT_EQ(entries[2].item, 6);
    EXPECT_TRUE(has(entries[2], "Crop marks"));
    EXPECT_TRUE(has(entries[2], "Mirrored"));
    // Registration marks were never switched on, so they get no line.
    EXPECT_FALSE(has(entries[2], "Registration marks"));
    EXPECT_FALSE(has(entries[2], "Readable"));
    EXPECT_EQ(entries[3].item, 26);
    EXPECT_EQ(entries[4].item, 34);
    // The same settings without PostScript collapse to a single entry, item 33, whatever the tags
    // say.
    const std::vector<PrintSummaryEntry> other = BuildPrintSummary(settings.get(), false);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].item, 33);
    // Missing settings give an empty summary, even when PostScript is requested.
    EXPECT_TRUE(BuildPrintSummary(nullptr, true).empty());
    settings = nullptr;
    doc->Close();
}

}  // namespace
}  // namespace fwtest::print_options_test

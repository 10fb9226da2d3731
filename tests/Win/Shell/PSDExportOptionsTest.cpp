// The Photoshop export's options dialog: what OK stores (the resolution
// limited to 72..600, a typed value kept, the colour mode with its channel
// count and mode code), that Cancel keeps everything, and the dialog run
// with its controls filled from the writer and answered as a user would.

#include "tests/support/DialogDriver.h"

#include <string>

#include "Core/Object/Runtime.h"
#include "Win/Shell/PSDExportOptions.h"
#include "import/PSDWriter.h"
#include "platform/dialog.h"

namespace fwtest {
namespace {

using plat::Ev;

TEST(PSDExportOptions, OkStoresWithinTheLimits) {
    iw::OPtr<iw::PSDWrt> writer(iw::NewObject<iw::PSDWrt>());
    struct Case {
        const char* typed;
        int16_t stored;
    // 70000 as a 16-bit number is 4464.
    } const cases[] = {{"50", 72}, {"1200", 600}, {"333", 333}, {"72", 72}, {"600 dpi", 600}, {"", 72}, {"70000", 600}, {"-5", 72}};
    for (const Case& c : cases) {
        iw::ApplyPSDOptions(writer.get(), c.typed, 1, 1, false);
        EXPECT_EQ(writer->resolution, c.stored) << c.typed;
    }
    iw::ApplyPSDOptions(writer.get(), "300", 3, 2, true);
    EXPECT_EQ(writer->supersample, 4);
    EXPECT_EQ(writer->GetColorMode(), iw::kPSDGray);
    EXPECT_EQ(writer->GetChannelCount(), 1);
    EXPECT_EQ(writer->GetPsdMode(), 1);
    EXPECT_TRUE(writer->writeLayers);
    iw::ApplyPSDOptions(writer.get(), "300", 0, 0, false);
    EXPECT_EQ(writer->GetChannelCount(), 4);
    EXPECT_EQ(writer->GetPsdMode(), 4);
}

class PSDExportOptionsDialog : public LanguageFrameworkTest {
protected:
    // Runs the dialog; answer sees it once and ends it.
    void Run(iw::PSDWrt* writer, const std::function<void(plat::WindowId)>& answer) {
        bool done = false;
        RunWithDialogDriver(
            "PSDOptionsDriver",
            [&] {
                const plat::WindowId box = plat::activeWindow();
                if (done || !box || !plat::isDialog(box))
                    return;
                done = true;
                answer(box);
            },
            [&] {
                plat::testing::ExpectModalRuns expect;
                iw::RunPSDOptionsDialog(writer);
            });
        EXPECT_TRUE(done);
    }
    static intptr_t Send(plat::WindowId box, uint32_t item, uint32_t message, uintptr_t w = 0, intptr_t l = 0) {
        return plat::send(plat::dlgItem(box, item), Ev::Control, message, w, l);
    }
    static void Press(plat::WindowId box, uint32_t id) {
        plat::post(box, Ev::Command, id, plat::makeWparam(id, plat::BN_CLICKED), 0);
    }
};

TEST_F(PSDExportOptionsDialog, ControlsShowTheWriterAndOkOrCancelDecide) {
    iw::OPtr<iw::PSDWrt> writer(iw::NewObject<iw::PSDWrt>());
    Run(writer.get(), [&](plat::WindowId box) {
        EXPECT_EQ(plat::dlgItemText(box, 101), "72");
        EXPECT_EQ(Send(box, 101, plat::CB_GETCOUNT), 5) << "the resolutions of list 23710";
        EXPECT_EQ(Send(box, 102, plat::CB_GETCOUNT), 4) << "factors 1 to 4";
        EXPECT_EQ(Send(box, 102, plat::CB_GETCURSEL), 1) << "supersampling 2";
        EXPECT_EQ(Send(box, 3, plat::CB_GETCOUNT), 3);
        EXPECT_EQ(Send(box, 3, plat::CB_GETCURSEL), 1) << "RGB";
        EXPECT_EQ(plat::isDlgButtonChecked(box, 4), 0u);
        plat::setDlgItemText(box, 101, "333");
        Send(box, 3, plat::CB_SETCURSEL, 2);
        plat::checkDlgButton(box, 4, plat::BST_CHECKED);
        Press(box, plat::IDOK);
    });
    EXPECT_EQ(writer->resolution, 333);
    EXPECT_EQ(writer->GetColorMode(), iw::kPSDGray);
    EXPECT_EQ(writer->GetChannelCount(), 1);
    EXPECT_TRUE(writer->writeLayers);
    // Reopened: the typed value stands in the edit field; Cancel keeps all.
    Run(writer.get(), [&](plat::WindowId box) {
        EXPECT_EQ(plat::dlgItemText(box, 101), "333");
        EXPECT_EQ(Send(box, 3, plat::CB_GETCURSEL), 2);
        plat::setDlgItemText(box, 101, "600");
        Send(box, 3, plat::CB_SETCURSEL, 0);
        Press(box, plat::IDCANCEL);
    });
    EXPECT_EQ(writer->resolution, 333);
    EXPECT_EQ(writer->GetColorMode(), iw::kPSDGray);
}

}  // namespace
}  // namespace fwtest

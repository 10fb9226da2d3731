// The printer choice dialog of a document, run through its real controls:
// it lists the printers, marks the document's own, and OK stores the chosen
// name while Cancel stores nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Core/Db/IWDocHeader.h"
#include "tests/support/FrameworkSupport.h"
#include "Core/Db/DocPrinter.h"
#include "Win/View/DocPrinterDialogs.h"
#include "Core/Resources/LanguageLibraries.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/print.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace fwtest {
namespace printerchoicetest {

// Works the modal dialog from inside its own event loop. Run creates a small driver window whose
// timer looks for the dialog; once it is visible, the test's callback uses the list and posts a
// button while ChooseDocumentPrinterDialog is still waiting to return. The fixture puts three
// fixed printers in place of the system's, and both tests start with PDF stored, then check the
// returned flag and the stored name.
std::vector<plat::PrinterInfo> ThreePrinters() {
    return {{"Office_Laser", false}, {"PDF", true}, {"Plotter", false}};
}

class PrinterChoiceDialog : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_NO_THROW(iw::LoadLanguageLibraries());
        plat::setPrintersForTesting(ThreePrinters);
        header = iw::NewIWDocHeaderWithDefaults();
    }
    void TearDown() override {
        // The header goes before the framework and the language libraries are torn down; left to
        // the fixture's destructor it would outlive both.
        header = nullptr;
        plat::setPrintersForTesting(nullptr);
        FrameworkTest::TearDown();
        iw::FreeLanguageLibraries();
    }
    static plat::WindowId Dialog() {
        // The dialog is known by its title, so other visible dialogs are passed over; 0 means it
        // is not up yet and the timer tries again.
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == "Document Printer")
                return w;
        return 0;
    }
    static intptr_t List(plat::WindowId dlg, uint32_t message, uintptr_t wparam = 0) {
        return plat::send(plat::dlgItem(dlg, 101), plat::Ev::Control, message, wparam, 0);
    }
    // Runs the dialog; once it shows, act plays on it. False when it never
    // showed.
    bool Run(const std::function<void(plat::WindowId)>& act, bool* chosen) {
        bool shown = false;
        plat::WindowClass cls;
        cls.name = "PrinterChoiceTestDriver";
        cls.proc = [&](plat::Event& e) -> intptr_t {
            // The timer can fire again while the dialog is open; shown lets act run for the first
            // hit only.
            if (e.kind == plat::Ev::Timer && !shown)
                if (plat::WindowId dlg = Dialog()) {
                    shown = true;
                    act(dlg);
                }
            return plat::defaultProc(e);
        };
        plat::registerClass(cls);
        plat::CreateSpec spec;
        spec.cls = "PrinterChoiceTestDriver";
        spec.style = plat::WS_POPUP;
        spec.rect = {0, 0, 10, 10};
        const plat::WindowId driver = plat::create(spec);
        // Must be started before the dialog call, which does not return until the dialog is
        // closed.
        plat::setTimer(driver, 1, 5);
        plat::testing::ExpectModalRuns driven;
        *chosen = iw::ChooseDocumentPrinterDialog(header.get());
        // The window procedure holds shown and act by reference, so the driver must not outlive
        // this call.
        plat::destroy(driver);
        return shown;
    }
    static void Press(plat::WindowId dlg, uint32_t id) {
        // Posted, not sent: the button is handled after act has returned, so the dialog does not
        // close under the callback.
        plat::post(dlg, plat::Ev::Command, id, id, intptr_t(plat::dlgItem(dlg, id)));
    }
    iw::OPtr<iw::IWDocHeader> header;
};

TEST_F(PrinterChoiceDialog, ListsThePrintersMarksTheDocumentsAndStoresTheChoiceOnOk) {
    iw::SetDocumentPrinterName("PDF", header.get());
    bool chosen = false;
    int32_t count = 0, marked = -1;
    ASSERT_TRUE(Run(
        [&](plat::WindowId dlg) {
            count = int32_t(List(dlg, plat::LB_GETCOUNT));
            marked = int32_t(List(dlg, plat::LB_GETCURSEL));
            List(dlg, plat::LB_SETCURSEL, 2);
            Press(dlg, plat::IDOK);
        },
        &chosen));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(marked, 1) << "the document's printer is marked";
    EXPECT_TRUE(chosen);
    std::string printer;
    ASSERT_TRUE(iw::GetDocumentPrinter(&printer, header.get()));
    EXPECT_EQ(printer, "Plotter");
}

TEST_F(PrinterChoiceDialog, CancelStoresNothing) {
    iw::SetDocumentPrinterName("PDF", header.get());
    const std::string before = iw::GetDocumentPrinterProperty(header.get());
    bool chosen = true;
    ASSERT_TRUE(Run(
        [&](plat::WindowId dlg) {
            // Moves the mark from PDF to Office_Laser, so a choice stored in spite of Cancel would
            // change the property.
            List(dlg, plat::LB_SETCURSEL, 0);
            Press(dlg, plat::IDCANCEL);
        },
        &chosen));
    EXPECT_FALSE(chosen);
    EXPECT_EQ(iw::GetDocumentPrinterProperty(header.get()), before);
}

}  // namespace printerchoicetest
}  // namespace fwtest

// File > Print Setup through the view's command dispatcher: it is offered
// only with a document that has a printer, opens the printer's options
// dialog, and what is accepted there goes with the next File > Print job
// to the queue; Cancel keeps the options the job had.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/DocPrintJob.h"
#include "Win/View/ViewCommands.h"
#include "Core/Render/CIwFont.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/CIwPrinter.h"
#include "platform/print.h"
#include "platform/qt/testing.h"
#include "print/PrintJobOutput.h"
#include "tests/tools/ToolTestSupport.h"
#include <QApplication>
#include <QComboBox>
#include <QDialog>

namespace iw::tooltest {
namespace view_print_setup_test {

// Runs Print Setup and Print against one fixed print queue and records what reaches it. SetUp
// swaps the platform's printer list, printer description and raw job sink for the functions here,
// then installs the printer output; a print command ends in the sink, which writes the queue and
// the options into the log. The tests compare the logged options of successive jobs. This flag and
// the log are shared by the whole namespace, so SetUp resets both before a test; while the flag is
// false the queue list is empty.
bool gHasQueue = true;

std::vector<plat::PrinterInfo> Queues() {
    if (!gHasQueue)
        return {};
    return {{"Office_Laser", true}};
}

// The queue name is ignored. The defaults A4 and None are what the first job must carry, and
// Letter's width of 612 comes back in the paper check.
plat::PrinterDescription Description(std::string_view) {
    plat::PrinterDescription d;
    d.postScript = true;
    d.languageLevel = 3;
    d.defaultPaper = "A4";
    d.resolutionX = d.resolutionY = 600;
    d.papers = {{"A4", 595, 842, 18, 18, 577, 824}, {"Letter", 612, 792, 18, 18, 594, 774}};
    plat::PrinterOption pageSize;
    pageSize.keyword = "PageSize";
    pageSize.text = "Media Size";
    pageSize.choices = {"A4", "Letter"};
    pageSize.choiceTexts = {"A4", "US Letter"};
    pageSize.defaultChoice = "A4";
    d.options.push_back(pageSize);
    plat::PrinterOption duplex;
    duplex.keyword = "Duplex";
    duplex.text = "Two-Sided";
    duplex.choices = {"None", "DuplexNoTumble"};
    duplex.choiceTexts = {"Off", "Long Edge"};
    duplex.defaultChoice = "None";
    d.options.push_back(duplex);
    return d;
}

// Entries with the same index in options and queues belong to one job, because the sink's first
// function appends to both.
struct JobLog {
    std::vector<plat::PrinterOptionValues> options;
    std::vector<std::string> queues;
    int finished = 0;
} gLog;

// All four functions answer true, so the sink fails no job, and the job's bytes are dropped. The
// sink is handed over by address and so has to outlive the jobs.
const plat::RawJobSink kSink = {
    [](std::string_view queue, std::string_view, const plat::PrinterOptionValues& options) {
        gLog.queues.emplace_back(queue);
        gLog.options.push_back(options);
        return true;
    },
    [](const void*, size_t) { return true; },
    [] {
        ++gLog.finished;
        return true;
    },
    [] { return true; },
};

// The next print options dialog gets these choices, then OK or Cancel.
void AnswerOptionsDialog(bool accept, std::vector<std::pair<QString, QString>> picks) {
    // The dialog is modal and blocks its command, so the answer is queued beforehand and tried
    // again until the dialog is up. The arguments are captured by copy because this function has
    // returned by then.
    plat::testing::repeatUntil([accept, picks] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QStringLiteral("printOptionsDialog"))
            return false;
        for (const auto& [keyword, choice] : picks) {
            auto* box = dialog->findChild<QComboBox*>(keyword);
            if (!box)
                return false;
            // Looks up the stored choice, not the shown text: DuplexNoTumble, not Long Edge. An
            // unknown choice gives index -1 and leaves the box with nothing chosen.
            box->setCurrentIndex(box->findData(choice));
        }
        if (accept)
            dialog->accept();
        else
            dialog->reject();
        return true;
    });
}

class ViewPrintSetup : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        gLog = JobLog{};
        gHasQueue = true;
        plat::setPrintersForTesting(&Queues);
        plat::setPrinterDescriptionForTesting(&Description);
        plat::setRawJobSinkForTesting(&kSink);
        InstallPrinterJobOutput();
    }
    void TearDown() override {
        SetPrintJobSink(nullptr);
        SetPrintJobRunner(nullptr);
        GetPrinterServices(nullptr);
        plat::setPrintersForTesting(nullptr);
        plat::setPrinterDescriptionForTesting(nullptr);
        plat::setRawJobSinkForTesting(nullptr);
        ToolTest::TearDown();
    }
    // A dispatcher is made for one command and dropped, so options accepted through 575 have to be
    // kept elsewhere for a later 301 to find them.
    bool Obey(int32_t id) {
        ViewCommands commands(view.get(), nullptr);
        return commands.ObeyCommand(id, nullptr, false, 0);
    }
    bool Offered(int32_t id) {
        ViewCommands commands(view.get(), nullptr);
        return commands.HasCommand(id, false, 0);
    }
};

TEST_F(ViewPrintSetup, AcceptedOptionsGoWithTheNextPrintJob) {
    ASSERT_TRUE(Offered(575));
    ASSERT_TRUE(Obey(301));
    ASSERT_EQ(gLog.options.size(), 1u);
    EXPECT_EQ(gLog.queues[0], "Office_Laser");
    EXPECT_EQ(gLog.options[0], (plat::PrinterOptionValues{{"PageSize", "A4"}, {"Duplex", "None"}}))
        << "before any set-up the job has the queue's defaults";

    AnswerOptionsDialog(true, {{"PageSize", "Letter"}, {"Duplex", "DuplexNoTumble"}});
    ASSERT_TRUE(Obey(575));
    ASSERT_TRUE(Obey(301));
    ASSERT_EQ(gLog.options.size(), 2u);
    EXPECT_EQ(gLog.options[1], (plat::PrinterOptionValues{{"PageSize", "Letter"}, {"Duplex", "DuplexNoTumble"}}));
    // The chosen paper is the printer's paper too.
    Object* found = nullptr;
    ASSERT_EQ(GetDocumentPrinter(doc.get(), &found), kFontResultOk);
    OPtr<CIwPrinter> printer(static_cast<CIwPrinter*>(found));
    // Released only after the smart pointer holds the printer, so the object lives through the
    // paper query.
    ReleaseObj(found);
    FixedRect paper{};
    ASSERT_EQ(printer->GetPaperRect(&paper), kFontResultOk);
    EXPECT_EQ(paper.x1 - paper.x0, 612 * 65536);

    // Cancel keeps what the last OK chose.
    AnswerOptionsDialog(false, {{"PageSize", "A4"}, {"Duplex", "None"}});
    ASSERT_TRUE(Obey(575));
    ASSERT_TRUE(Obey(301));
    ASSERT_EQ(gLog.options.size(), 3u);
    // The cancelled dialog had A4 and None picked, so an answer kept by mistake would show up as
    // the first job's options.
    EXPECT_EQ(gLog.options[2], gLog.options[1]);
    EXPECT_EQ(gLog.finished, 3);
}

TEST_F(ViewPrintSetup, GreyWithoutADocumentOrWithoutAPrinter) {
    EXPECT_TRUE(Offered(575));
    gHasQueue = false;
    GetPrinterServices(nullptr);
    EXPECT_FALSE(Offered(575)) << "no queue: the document has no printer";
    gHasQueue = true;
    EXPECT_TRUE(Offered(575));
    // No view and no current document.
    SetCurrentDocMan(nullptr);
    ViewCommands none(nullptr, nullptr);
    EXPECT_FALSE(none.HasCommand(575, false, 0));
    SetCurrentDocMan(doc.get());
}

}  // namespace view_print_setup_test
}  // namespace iw::tooltest

// Print jobs to the document's printer: the whole job reaches the queue
// unchanged through the printer stream, Ghostscript accepts it, and a send
// that fails or a cancel leaves nothing queued and is reported, never
// taken for a printed document.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocPrintJob.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Render/CIwFont.h"
#include "fonts/CIwPrinter.h"
#include "platform/print.h"
#include "print/PrintAbort.h"
#include "print/PrintJob.h"
#include "Core/Db/AppShell.h"
#include "print/PrintJobOutput.h"
#include "print/PrintPreviewUtil.h"
#include "support/DocumentBuilders.h"
#include "support/FixedLiterals.h"
#include "support/GhostscriptBBox.h"

namespace iw::printjob_output_test {
namespace {

using testlit::F;

std::vector<plat::PrinterInfo> Queues() {
    return {{"Laser_PS", true}, {"Inkjet", false}};
}

bool gPostScript = true;

plat::PrinterDescription Description(std::string_view queue) {
    plat::PrinterDescription d;
    d.postScript = gPostScript && queue == "Laser_PS";
    d.languageLevel = 3;
    d.defaultPaper = "Letter";
    d.resolutionX = d.resolutionY = 600;
    return d;
}

struct Log {
    std::string bytes;
    int started = 0, finished = 0, cancelled = 0;
    size_t failAfter = static_cast<size_t>(-1);
    bool abortOnWrite = false;
} gLog;

const plat::RawJobSink kSink = {
    [](std::string_view, std::string_view, const plat::PrinterOptionValues&) {
        ++gLog.started;
        return true;
    },
    [](const void* b, size_t n) {
        if (gLog.bytes.size() + n > gLog.failAfter)
            return false;
        gLog.bytes.append(static_cast<const char*>(b), n);
        if (gLog.abortOnWrite)
            RequestPrintAbort();
        return true;
    },
    [] {
        ++gLog.finished;
        return true;
    },
    [] {
        ++gLog.cancelled;
        return true;
    },
};

class PrintJobOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        gLog = Log{};
        gPostScript = true;
        plat::setPrintersForTesting(&Queues);
        plat::setPrinterDescriptionForTesting(&Description);
        plat::setRawJobSinkForTesting(&kSink);
        InstallPrinterJobOutput();
        doc = testdoc::NewNativeDocMan();
        Block* block = doc->AccessBlock();
        Layer* layer = block->GetDefaultLayer();
        // Far more than one passthrough block of PostScript, on the page.
        const FixedRect page = PageGetRect(doc->GetPageList()->At(0));
        for (int i = 0; i < 900; ++i) {
            OPtr<Color6> ink(testdoc::SharedCmyk(uint16_t(i * 61), 65535, uint16_t(i * 17), 0));
            OPtr<Path> path(testdoc::FilledRect(
                FixedRect{page.x0 + F(100 + i % 30 * 10), page.y0 + F(300 + i / 30 * 10),
                          page.x0 + F(108 + i % 30 * 10), page.y0 + F(308 + i / 30 * 10)},
                ink.get()));
            path->AddTo(layer, kAppendIndex);
        }
    }
    void TearDown() override {
        doc = nullptr;
        SetPrintJobSink(nullptr);
        GetPrinterServices(nullptr);
        plat::setPrintersForTesting(nullptr);
        plat::setPrinterDescriptionForTesting(nullptr);
        plat::setRawJobSinkForTesting(nullptr);
        Runtime::Get().Reset();
    }
    OPtr<DocMan> doc;
};

TEST_F(PrintJobOutputTest, TheWholeJobReachesTheQueue) {
    const std::string job = WritePrintDocJob(doc.get());
    ASSERT_GT(job.size(), size_t{kPassthroughBlock}) << "the job spans passthrough blocks";
    PrintDocument(doc.get());
    EXPECT_EQ(gLog.started, 1);
    EXPECT_EQ(gLog.finished, 1);
    EXPECT_EQ(gLog.cancelled, 0);
    EXPECT_EQ(gLog.bytes, job);
    const test::GhostscriptBox box = test::RunGhostscriptBBox(gLog.bytes);
    ASSERT_TRUE(box.ok) << box.messages;
    ASSERT_TRUE(box.marked);
    // The squares keep their size on the paper (Letter), inside it.
    EXPECT_NEAR(box.x1 - box.x0, 298, 1);
    EXPECT_NEAR(box.y1 - box.y0, 298, 1);
    EXPECT_NEAR(box.x0, 100, 1);
    EXPECT_NEAR(box.y0, 300, 1);
    EXPECT_LE(box.x1, 612);
    EXPECT_LE(box.y1, 792);
    EXPECT_NE(job.find("%%Page: 1 1\n"), std::string::npos);
    EXPECT_NE(job.find("%%Pages: 1\n"), std::string::npos);
}

// The offset the print preview leaves pending moves the artwork on the
// paper once committed, the other way round from the offset (the offset is
// the document point the page's corner prints); a cancelled one changes
// nothing. Ghostscript's bounding box judges.
TEST_F(PrintJobOutputTest, CommittedPrintOffsetMovesTheArtwork) {
    SetCurrentDocMan(doc.get());
    const test::GhostscriptBox before = test::RunGhostscriptBBox(WritePrintDocJob(doc.get()));
    ASSERT_TRUE(before.ok && before.marked) << before.messages;
    Object* page = doc->GetPageList()->At(0);
    const FixedRect rect = PageGetRect(page);
    struct Case {
        const char* label;
        bool commit;
        double dx, dy;
    } cases[] = {{"cancelled", false, 0, 0}, {"committed", true, 50, 30}};
    for (const Case& c : cases) {
        PutTagFixed(page, tag::kPagePlacementX, rect.x0 + F(50));
        PutTagFixed(page, tag::kPagePlacementY, rect.y0 + F(30));
        if (c.commit)
            CommitPrintOffsets();
        CancelPendingOffsets();
        const test::GhostscriptBox after = test::RunGhostscriptBBox(WritePrintDocJob(doc.get()));
        ASSERT_TRUE(after.ok && after.marked) << c.label << after.messages;
        EXPECT_NEAR(after.x0, before.x0 - c.dx, 1) << c.label;
        EXPECT_NEAR(after.y0, before.y0 - c.dy, 1) << c.label;
        EXPECT_NEAR(after.x1 - after.x0, before.x1 - before.x0, 1) << c.label;
    }
    SetCurrentDocMan(nullptr);
}

TEST_F(PrintJobOutputTest, AFailedSendCancelsTheJobAndIsReported) {
    gLog.failAfter = 100000;
    EXPECT_THROW(PrintDocument(doc.get()), ExceptionRec);
    EXPECT_EQ(gLog.started, 1);
    EXPECT_EQ(gLog.finished, 0);
    EXPECT_EQ(gLog.cancelled, 1);
}

TEST_F(PrintJobOutputTest, ACancelWhileSendingLeavesNothingQueued) {
    gLog.abortOnWrite = true;
    EXPECT_FALSE(SendJobToDocumentPrinter(doc.get()));
    EXPECT_EQ(WarningCount(kPrintCancelledWarning), 1);
    EXPECT_EQ(gLog.finished, 0);
    EXPECT_EQ(gLog.cancelled, 1);
}

// A printer without PostScript gets a PWG raster job; a send that fails
// there too cancels the queue's job and passes the error on.
TEST_F(PrintJobOutputTest, ARasterJobWhoseSendFailsIsCancelled) {
    gPostScript = false;
    GetPrinterServices(nullptr);  // the printers made again, asking their queues anew
    gLog.failAfter = 100;
    EXPECT_THROW(SendJobToDocumentPrinter(doc.get()), ExceptionRec);
    EXPECT_EQ(gLog.started, 1);
    EXPECT_EQ(gLog.bytes, "RaS2");
    EXPECT_EQ(gLog.finished, 0);
    EXPECT_EQ(gLog.cancelled, 1);
}

}  // namespace
}  // namespace iw::printjob_output_test

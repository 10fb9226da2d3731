// The printer services over the platform's queues: the upper-cased table,
// the default and the first PostScript printer, the passthrough of raw
// PostScript in blocks of 65,533 bytes (and a failed send that abandons the
// job), the paper and printable areas, and the printer's own fonts found
// after the display families.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Object/Runtime.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/CIwPrinter.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/gfx.h"
#include "platform/print.h"
#include "platform/qt/testing.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>

namespace iw::test {
namespace {

// The flag marks the default queue. It is set on the second entry, so a lookup that merely took
// the first one would be noticed.
std::vector<plat::PrinterInfo> PsQueues() {
    return {{"Office_Laser", false}, {"plain-inkjet", true}, {"Zeta PS", false}};
}

// plain-inkjet gets an empty description: no PostScript, resolution, papers or fonts. Any other
// name gets the full one.
plat::PrinterDescription PsDescription(std::string_view queue) {
    plat::PrinterDescription d;
    if (queue == "plain-inkjet")
        return d;
    d.postScript = true;
    d.languageLevel = 3;
    // Three cases for the font lookup: a family also installed on the machine, one that just the
    // printer has, and a name with a leading "@", which the lookup passes over.
    d.fonts = {"DejaVu Sans", "Printer Gothic", "@Vertical Mincho"};
    d.defaultPaper = "A4";
    d.resolutionX = d.resolutionY = 300;
    plat::PaperSize a4;
    a4.name = "A4";
    // Sizes are in points. The imageable edges are measured from the lower left corner of the
    // paper, so top is a height above the bottom edge, not a distance from the top.
    a4.width = 595.276;
    a4.length = 841.89;
    a4.left = 18.5;
    a4.bottom = 36.2;
    a4.right = 577;
    a4.top = 824.9;
    d.papers.push_back(a4);
    plat::PaperSize letter;
    letter.name = "Letter";
    letter.width = 612;
    letter.length = 792;
    d.papers.push_back(letter);
    plat::PrinterOption pageSize;
    pageSize.keyword = "PageSize";
    pageSize.text = "Media Size";
    // choices holds the keywords and choiceTexts the text shown for them, paired by index: Letter
    // is shown as "US Letter".
    pageSize.choices = {"A4", "Letter"};
    pageSize.choiceTexts = {"A4", "US Letter"};
    pageSize.defaultChoice = "A4";
    d.options.push_back(pageSize);
    return d;
}

// Records what reaches the sink: the size of each write, the joined bytes, and how often a job was
// started, finished or cancelled.
struct SinkLog {
    std::vector<size_t> writes;
    std::string bytes;
    int finished = 0, cancelled = 0, started = 0;
    bool failWrites = false;
};
// Global because the sink's lambdas capture nothing and so can reach only static data. SetUp
// clears it, or counts would carry over between tests.
SinkLog gLog;

// The functions are matched by position: start, write, finish, cancel. The last two have the same
// signature, so swapping them would compile and show up just in the counters.
const plat::RawJobSink kSink = {
    [](std::string_view, std::string_view, const plat::PrinterOptionValues&) {
        ++gLog.started;
        return true;
    },
    [](const void* b, size_t n) {
        // A refused write is not logged, so bytes holds exactly what the sink accepted.
        if (gLog.failWrites)
            return false;
        gLog.writes.push_back(n);
        gLog.bytes.append(static_cast<const char*>(b), n);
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

class PrinterServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLog = SinkLog{};
        // The three hooks are in place before the services are asked for, so what these read comes
        // from the fakes and not from the machine's queues.
        plat::setPrintersForTesting(&PsQueues);
        plat::setPrinterDescriptionForTesting(&PsDescription);
        plat::setRawJobSinkForTesting(&kSink);
        // A fatal failure here keeps the test body from running with a null services pointer.
        ASSERT_EQ(GetPrinterServices(&services), kFontResultOk);
    }
    // The hooks are process-wide and would otherwise stay in force for later suites. A test that
    // swaps the queue list itself needs no cleanup of its own, as this clears it too.
    void TearDown() override {
        GetPrinterServices(nullptr);
        plat::setPrintersForTesting(nullptr);
        plat::setPrinterDescriptionForTesting(nullptr);
        plat::setRawJobSinkForTesting(nullptr);
        Runtime::Get().Reset();
    }
    // The name is copied into a buffer because GetPrinter writes the upper-cased text back into
    // its argument, which a string literal doesn't allow.
    OPtr<CIwPrinter> Get(const char* name) {
        std::string buffer(name);
        CIwPrinter* p = nullptr;
        EXPECT_EQ(services->GetPrinter(buffer.data(), &p), kFontResultOk) << name;
        OPtr<CIwPrinter> hold(p);
        ReleaseObj(p);
        return hold;
    }
    CIwPrinterServices* services = nullptr;
};

TEST_F(PrinterServicesTest, TableDefaultAndFirstPostScriptPrinter) {
    char lower[] = "office_laser";
    CIwPrinter* p = nullptr;
    ASSERT_EQ(services->GetPrinter(lower, &p), kFontResultOk);
    EXPECT_STREQ(lower, "OFFICE_LASER") << "the caller's text is upper-cased";
    char name[260];
    p->GetName(name);
    EXPECT_STREQ(name, "OFFICE_LASER");
    CIwPrinter* again = nullptr;
    char other[] = "Office_Laser";
    // The mixed-case spelling has to lead to the same table entry, hence the same object. Each
    // successful lookup hands out a reference, so both pointers are released.
    services->GetPrinter(other, &again);
    EXPECT_EQ(again, p) << "one printer object per entry";
    ReleaseObj(again);
    ReleaseObj(p);
    char gone[] = "nowhere";
    // A name not in the table is answered with kFontResultNone and not with a failure. The out
    // pointer is set to null, so the printer from the earlier lookup doesn't linger in it.
    EXPECT_EQ(services->GetPrinter(gone, &p), kFontResultNone);
    EXPECT_EQ(p, nullptr);

    // The default goes by the flag in the queue list, neither by position there nor by key order.
    ASSERT_EQ(services->GetDefaultPrinter(&p), kFontResultOk);
    p->GetName(name);
    EXPECT_STREQ(name, "PLAIN-INKJET") << "CUPS's default queue";
    EXPECT_EQ(p->IsPostScript(), kFontResultNone);
    ReleaseObj(p);
    // Key order: OFFICE_LASER < PLAIN-INKJET < ZETA PS; the first that reads
    // PostScript.
    ASSERT_EQ(services->GetFirstPostScriptPrinter(&p), kFontResultOk);
    p->GetName(name);
    EXPECT_STREQ(name, "OFFICE_LASER");
    ReleaseObj(p);
}

TEST_F(PrinterServicesTest, DocumentWithoutOrWithAGonePrinterGetsTheDefault) {
    // GetDocumentPrinter returns the base type, so the caller casts; the reference is the caller's
    // to release.
    Object* printer = nullptr;
    ASSERT_EQ(GetDocumentPrinter(nullptr, &printer), kFontResultOk);
    char name[260];
    static_cast<CIwPrinter*>(printer)->GetName(name);
    EXPECT_STREQ(name, "PLAIN-INKJET");
    ReleaseObj(printer);
    // The text up to the first comma names the queue, compared without regard to case. The answer
    // is the queue's own spelling, "Zeta PS", and not the upper-cased key.
    EXPECT_EQ(ResolvePrinterQueue("zeta ps,winspool,Ne01:"), "Zeta PS");
    EXPECT_EQ(ResolvePrinterQueue("GONE"), "plain-inkjet");
    EXPECT_EQ(ResolvePrinterQueue(""), "plain-inkjet");
}

TEST_F(PrinterServicesTest, PassthroughSendsFullBlocksAndKeepsTheRest) {
    OPtr<CIwPrinter> p = Get("office_laser");
    ASSERT_EQ(p->StartDoc("doc", nullptr), kFontResultOk);
    // A running alphabet makes lost or repeated bytes visible. 65,533 is 26 * 2,520 + 13, so the
    // block ends in the middle of an alphabet.
    std::string data(70000, 0);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char('a' + i % 26);
    ASSERT_EQ(p->Write(data.data(), int32_t(data.size())), kFontResultOk);
    EXPECT_EQ(gLog.writes, std::vector<size_t>{65533});
    // 70,000 - 65,533 = 4,467 bytes wait in the buffer for the next flush.
    EXPECT_EQ(p->BufferedBytes(), 4467);
    EXPECT_EQ(p->StartPage(), kFontResultOk) << "a PostScript queue starts no page";
    EXPECT_EQ(gLog.writes, (std::vector<size_t>{65533, 4467})) << "StartPage flushes";
    // These 4 bytes don't fill a block; EndDoc has to send them before it finishes the job.
    ASSERT_EQ(p->Write("tail", 4), kFontResultOk);
    EXPECT_EQ(p->EndDoc(), kFontResultOk);
    EXPECT_EQ(gLog.bytes, data + "tail");
    EXPECT_EQ(gLog.finished, 1);
    EXPECT_EQ(gLog.cancelled, 0);
    EXPECT_FALSE(p->JobRunning());
    // After EndDoc there is no job to write to, which is answered with kFontResultPointer and not
    // with kFontResultFail.
    EXPECT_EQ(p->Write("x", 1), kFontResultPointer) << "no job";
    EXPECT_EQ(p->Write(nullptr, 1), kFontResultPointer);

    ASSERT_EQ(p->StartDoc("doc", nullptr), kFontResultOk);
    // The log still holds the first job's counts, so finished staying at 1 shows that aborting
    // doesn't also finish the job.
    ASSERT_EQ(p->Write("abc", 3), kFontResultOk);
    EXPECT_EQ(p->AbortDoc(), kFontResultOk);
    EXPECT_EQ(gLog.cancelled, 1);
    EXPECT_EQ(gLog.finished, 1);
    // The first AbortDoc ended the job, so a second one finds none and cancels nothing more.
    EXPECT_EQ(p->AbortDoc(), kFontResultPointer);
}

// A send that fails loses no bytes silently: every later call answers
// E_FAIL and the job is cancelled.
TEST_F(PrinterServicesTest, FailedSendAbandonsTheJob) {
    OPtr<CIwPrinter> p = Get("office_laser");
    ASSERT_EQ(p->StartDoc("doc", nullptr), kFontResultOk);
    // Set after StartDoc, so the job itself starts well and the first block is what fails.
    gLog.failWrites = true;
    std::string data(70000, 'x');
    // 70,000 bytes exceed one block, so Write has to send at once and meets the refusal itself. A
    // short text would merely be buffered.
    EXPECT_EQ(p->Write(data.data(), int32_t(data.size())), kFontResultFail);
    // The sink accepts writes again from here on, so the failures below come from the printer
    // remembering the broken job.
    gLog.failWrites = false;
    EXPECT_EQ(p->Write("more", 4), kFontResultFail);
    EXPECT_EQ(p->StartPage(), kFontResultFail);
    EXPECT_EQ(p->EndPage(), kFontResultFail);
    // EndDoc must not finish a job with missing bytes. Over the whole sequence the sink sees one
    // cancel and no finish.
    EXPECT_EQ(p->EndDoc(), kFontResultFail);
    EXPECT_EQ(gLog.finished, 0);
    EXPECT_EQ(gLog.cancelled, 1);
    EXPECT_TRUE(gLog.bytes.empty());
    ASSERT_EQ(p->StartDoc("next", nullptr), kFontResultOk) << "the next job starts afresh";
    EXPECT_EQ(p->Write("ok", 2), kFontResultOk);
    EXPECT_EQ(p->EndDoc(), kFontResultOk);
    // Just the new job's text arrives: neither the failed block nor "more" was left in the buffer.
    EXPECT_EQ(gLog.bytes, "ok");
}

TEST_F(PrinterServicesTest, PaperTable) {
    // Each row lists the paper codes that share one size, for example 9, 10 and 55 for 210 by 297
    // mm.
    struct Row {
        std::vector<int16_t> codes;
        double w, h;  // points, or millimetres when mm
        bool mm;
    } rows[] = {
        {{1, 2, 18}, 612, 792, false}, {{3, 17}, 792, 1224, false}, {{4}, 1224, 792, false},
        {{5}, 612, 1008, false},       {{6}, 396, 612, false},      {{7}, 540, 720, false},
        {{8, 67}, 297, 420, true},     {{9, 10, 55}, 210, 297, true}, {{11, 61}, 148, 210, true},
        {{12}, 250, 357, true},        {{13, 62}, 182, 257, true},  {{14, 41}, 612, 936, false},
        {{15}, 215, 275, true},        {{16}, 720, 1008, false},    {{19}, 639, 279, false},
        {{20}, 662.4, 297, false},     {{21}, 747, 324, false},     {{22}, 792, 342, false},
        {{23}, 828, 360, false},       {{24}, 1224, 1584, false},   {{25}, 1584, 2448, false},
        {{26}, 2448, 3168, false},     {{27}, 110, 220, true},      {{28}, 162, 229, true},
        {{29}, 324, 458, true},        {{30}, 229, 324, true},      {{31}, 114, 162, true},
        {{32}, 114, 229, true},        {{33, 42}, 250, 353, true},  {{34, 35}, 176, 250, true},
        {{36}, 110, 230, true},        {{37}, 279, 540, false},     {{38}, 261, 468, false},
        {{39}, 1071, 792, false},      {{40}, 612, 864, false},     {{43}, 100, 148, true},
        {{44}, 648, 792, false},       {{45}, 720, 792, false},     {{46}, 1080, 792, false},
        {{47}, 220, 220, true},        {{50, 56}, 667, 864, false}, {{51}, 667, 1080, false},
        {{52}, 841, 1296, false},      {{53}, 667, 913, false},     {{54}, 595, 792, false},
        {{57}, 227, 356, true},        {{58}, 305, 487, true},      {{59}, 612, 913, false},
        {{60}, 210, 330, true},        {{63, 68}, 322, 445, true},  {{64}, 174, 235, true},
        {{65}, 201, 276, true},        {{66}, 420, 594, true},
    };
    // 69 entries let the codes 1 to 68 index directly; entry 0 stays unused.
    std::vector<bool> seen(69);
    for (const Row& r : rows) {
        for (int16_t code : r.codes) {
            seen[size_t(code)] = true;
            PrinterDevMode m;
            m.paperSize = code;
            // These dimensions are a decoy. A code wrongly treated as unknown would come out as
            // 100 by 200 mm and miss its row.
            m.paperWidth = 1000;
            m.paperLength = 2000;
            const FixedRect rect = PaperRectOf(m);
            // Millimetres are rounded to the nearest 1/65536 point: 210 mm gives 39,011,981.
            // Points are cut instead: 662.4 gives 43,411,046.
            auto fixed = [&](double v) {
                return r.mm ? Fixed(std::lround(v * 72.0 / 25.4 * 65536.0)) : Fixed(v * 65536.0);
            };
            EXPECT_EQ(rect.x0, 0);
            EXPECT_EQ(rect.y0, 0);
            EXPECT_EQ(rect.x1, fixed(r.w)) << code;
            EXPECT_EQ(rect.y1, fixed(r.h)) << code;
            // Orientation 2 swaps the two sides even where the paper is already wider than high:
            // code 4, 1224 by 792, becomes 792 by 1224.
            m.orientation = 2;
            const FixedRect turned = PaperRectOf(m);
            EXPECT_EQ(turned.x1, fixed(r.h)) << code;
            EXPECT_EQ(turned.y1, fixed(r.w)) << code;
        }
    }
    // The codes without a row (48, 49 and past 68) go by the paper's own
    // dimensions in tenths of a millimetre.
    for (int16_t code : {int16_t(48), int16_t(49), int16_t(0), int16_t(256)}) {
        PrinterDevMode m;
        m.paperSize = code;
        m.paperWidth = 1000;
        m.paperLength = 2000;
        const FixedRect rect = PaperRectOf(m);
        // A tenth of a millimetre is 65536 * 72 / 254 = 18577.13 units, cut to 18577 before it is
        // multiplied. 1000 tenths therefore give 18,577,000 and not 18,577,134, so the order of
        // the two steps matters.
        EXPECT_EQ(rect.x1, 1000 * 18577) << code;
        EXPECT_EQ(rect.y1, 2000 * 18577) << code;
    }
    // Checks the table above rather than the code: dropping a row by mistake would otherwise go
    // unnoticed.
    for (int code = 1; code <= 68; ++code) {
        if (code != 48 && code != 49) {
            EXPECT_TRUE(seen[size_t(code)]) << code;
        }
    }
    PrinterDevMode a4;
    a4.paperSize = 9;
    a4.orientation = 2;
    const FixedRect r = PaperRectOf(a4);
    // Landscape A4: the 297 mm side, 297 * 72 / 25.4 = 841.8898 points, is now the width.
    EXPECT_NEAR(r.x1 / 65536.0, 841.8898, 1e-4);
    EXPECT_NEAR(r.y1 / 65536.0, 595.2756, 1e-4);
}

TEST_F(PrinterServicesTest, PrintableRectInWholePointsInsideThePaper) {
    OPtr<CIwPrinter> p = Get("Office_Laser");
    FixedRect paper, printable;
    ASSERT_EQ(p->GetPaperRect(&paper), kFontResultOk);
    EXPECT_NEAR(paper.x1 / 65536.0, 595.2756, 1e-4) << "A4 from the description";
    ASSERT_EQ(p->GetPrintableRect(&printable), kFontResultOk);
    // Imageable 18.5 36.2 577 824.9 at 300 dpi: offsets of 77 and 70 dots,
    // extents of 2327 and 3286 dots, each cut to whole points.
    EXPECT_EQ(printable.x0, 18 << 16);
    // The vertical offset runs from the top of the paper: 841.89 - 824.9 = 16.99 points is 70.8
    // dots, cut to 70. Those are 16.8 points, cut to 16. Both cuts are part of the expected
    // result.
    EXPECT_EQ(printable.y0, 16 << 16);
    // The right edge is the cut offset plus the cut width: 558.5 points are 2327 dots, which are
    // 558.48 points, so 18 + 558 = 576.
    EXPECT_EQ(printable.x1, (18 + 558) << 16);
    EXPECT_EQ(printable.y1, (16 + 788) << 16);
    EXPECT_EQ(printable.x0 & 0xFFFF, 0);
    // A device mode without resolution, on a queue without one: E_FAIL.
    OPtr<CIwPrinter> plain = Get("plain-inkjet");
    // Without a resolution there is no dot size to compute with, so the call fails rather than
    // falling back to the paper.
    EXPECT_EQ(plain->GetPrintableRect(&printable), kFontResultFail);
    // Without an imageable area the paper itself.
    PrinterDevMode* mode = nullptr;
    // The pointer leads to the printer's own device mode, so the values written here take effect
    // without SetDevMode.
    plain->GetDevMode(&mode);
    mode->paperSize = 1;
    // printQuality holds the horizontal resolution in dots per inch, and yResolution the vertical
    // one.
    mode->printQuality = 600;
    mode->yResolution = 600;
    ASSERT_EQ(plain->GetPrintableRect(&printable), kFontResultOk);
    EXPECT_EQ(printable.x1, 612 << 16);
    EXPECT_EQ(printable.y1, 792 << 16);
}

TEST_F(PrinterServicesTest, PrinterFontsComeAfterTheDisplayFamilies) {
    OPtr<CIwPrinter> p = Get("office_laser");
    CIwFontFamily* family = nullptr;
    // The description lists this family too, but an installed font takes precedence. The check
    // relies on DejaVu Sans being installed on the machine.
    EXPECT_EQ(p->FindPrinterFont("DejaVu Sans", &family), kFontResultNone) << "installed: a display family";
    EXPECT_EQ(p->FindPrinterFont("@Vertical Mincho", &family), kFontResultNone);
    ASSERT_EQ(p->FindPrinterFont("Printer Gothic", &family), kFontResultOk);
    // A printer's family points back to its printer; a display family has none. The checks further
    // down tell the two apart by this.
    EXPECT_EQ(family->GetPrinter(), p.get());
    ReleaseObj(family);
    IDklIterator* it = nullptr;
    ASSERT_EQ(p->EnumPrinterFonts(&it, 0), kFontResultOk);
    it->Release();

    // The document's printer (the default, a queue without PostScript fonts)
    // has none; with a PostScript default queue the font manager finds the
    // printer's family after its own.
    EXPECT_EQ(GetFontMgr()->FindFamily("Printer Gothic", &family, nullptr), kFontResultNone);
    // The default moves to the PostScript queue in mid-test. Nothing is reset in between, so the
    // font manager has to notice the new default by itself.
    plat::setPrintersForTesting([] {
        return std::vector<plat::PrinterInfo>{{"Office_Laser", true}, {"plain-inkjet", false}};
    });
    ASSERT_EQ(GetFontMgr()->FindFamily("Printer Gothic", &family, nullptr), kFontResultOk);
    EXPECT_NE(family->GetPrinter(), nullptr);
    ReleaseObj(family);
    // With a PostScript default that also lists this name, the font manager's own family still
    // wins, as the null printer shows.
    ASSERT_EQ(GetFontMgr()->FindFamily("DejaVu Sans", &family, nullptr), kFontResultOk);
    EXPECT_EQ(family->GetPrinter(), nullptr);
    ReleaseObj(family);
    // The printer's resident font by its PostScript name.
    char found[260];
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int16_t style = -1;
    ASSERT_EQ(GetFontMgr()->FindByPostScriptName("Printer Gothic", found, &style), kFontResultOk);
    EXPECT_STREQ(found, "Printer Gothic");
    EXPECT_EQ(style, 0);
    // An installed font is found by its PostScript name, without the space, and answered with its
    // family name.
    ASSERT_EQ(GetFontMgr()->FindByPostScriptName("DejaVuSans", found, &style), kFontResultOk);
    EXPECT_STREQ(found, "DejaVu Sans");
}

// The device mode's option set starts as the description's defaults; the
// print options dialog lists each option's choices, and what is accepted
// there becomes the set (a paper also the paper code); Cancel keeps it.
TEST_F(PrinterServicesTest, PrintOptionsDialogSetsTheOptionSetAndThePaper) {
    // The dialog is made of Qt widgets, which need a running application object.
    ASSERT_TRUE(plat::init(0, nullptr));
    OPtr<CIwPrinter> p = Get("office_laser");
    ASSERT_TRUE(p);
    PrinterDevMode* mode = nullptr;
    ASSERT_EQ(p->GetDevMode(&mode), kFontResultOk);
    EXPECT_EQ(mode->options, (plat::PrinterOptionValues{{"PageSize", "A4"}}));
    // The default choice A4 is also turned into its paper code, 9, so the option set and the code
    // start out in agreement.
    EXPECT_EQ(mode->paperSize, 9);
    // EditDocumentProperties blocks while its modal dialog is open, so the driver is set up before
    // the call and runs from the event loop. It returns false, to be called again, until the
    // dialog and its box are there.
    auto drive = [](bool accept, int* choices) {
        plat::testing::repeatUntil([accept, choices] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QStringLiteral("printOptionsDialog"))
                return false;
            // The box for an option is found by its object name, which is the option's keyword.
            auto* box = dialog->findChild<QComboBox*>(QStringLiteral("PageSize"));
            if (!box)
                return false;
            *choices = box->count();
            // The entry is looked up by its data, the choice keyword "Letter". The text shown to
            // the user is "US Letter" and wouldn't match.
            box->setCurrentIndex(box->findData(QStringLiteral("Letter")));
            if (accept)
                dialog->accept();
            else
                dialog->reject();
            return true;
        });
    };
    int choices = 0;
    drive(true, &choices);
    EXPECT_EQ(p->EditDocumentProperties(), kFontResultOk);
    EXPECT_EQ(choices, 2);
    // mode still points at the printer's device mode, which the dialog changed in place; it is not
    // fetched again.
    EXPECT_EQ(mode->options, (plat::PrinterOptionValues{{"PageSize", "Letter"}}));
    EXPECT_EQ(mode->paperSize, 1);
    FixedRect paper{};
    p->GetPaperRect(&paper);
    EXPECT_EQ(paper.x1, 612 * 65536);

    // Puts the set back to A4 so that the Letter picked in the rejected dialog would show if it
    // were taken over. Cancel is answered with kFontResultOk as well.
    mode->options = {{"PageSize", "A4"}};
    drive(false, &choices);
    EXPECT_EQ(p->EditDocumentProperties(), kFontResultOk);
    EXPECT_EQ(mode->options, (plat::PrinterOptionValues{{"PageSize", "A4"}})) << "Cancel keeps the set";
}

// The printer's device context answers, in dots, the resolution and paper
// of the device mode and the description's imageable area; a new device
// mode gets a new context.
TEST_F(PrinterServicesTest, DeviceContextAnswersTheDeviceInDots) {
    OPtr<CIwPrinter> p = Get("office_laser");
    ASSERT_TRUE(p);
    plat::DC* dc = nullptr;
    ASSERT_EQ(p->GetDC(&dc), kFontResultOk);
    ASSERT_NE(dc, nullptr);
    plat::DC* again = nullptr;
    p->GetDC(&again);
    EXPECT_EQ(again, dc) << "made on first use";
    EXPECT_EQ(dc->caps(plat::TECHNOLOGY), int(plat::DT_RASPRINTER));
    EXPECT_EQ(dc->caps(plat::LOGPIXELSX), 300);
    EXPECT_EQ(dc->caps(plat::LOGPIXELSY), 300);
    EXPECT_EQ(dc->caps(plat::PHYSICALWIDTH), 2480);   // 210 mm at 300 dpi
    // Dots are cut and not rounded: 297 mm at 300 dpi is 3507.87, giving 3507.
    EXPECT_EQ(dc->caps(plat::PHYSICALHEIGHT), 3507);  // 297 mm
    EXPECT_EQ(dc->caps(plat::PHYSICALOFFSETX), 77);   // 18.5 points
    EXPECT_EQ(dc->caps(plat::PHYSICALOFFSETY), 70);   // 841.89 - 824.9 points
    EXPECT_EQ(dc->caps(plat::HORZRES), 2327);         // 577 - 18.5 points
    EXPECT_EQ(dc->caps(plat::VERTRES), 3286);         // 824.9 - 36.2 points
    PrinterDevMode* mode = nullptr;
    p->GetDevMode(&mode);
    PrinterDevMode changed = *mode;
    changed.printQuality = changed.yResolution = 600;
    ASSERT_EQ(p->SetDevMode(&changed), kFontResultOk);
    // The context has to be fetched again after SetDevMode; one from before belongs to the old
    // device mode.
    ASSERT_EQ(p->GetDC(&dc), kFontResultOk);
    EXPECT_EQ(dc->caps(plat::LOGPIXELSX), 600);
    // 210 mm at 600 dpi is 4960.6 dots, again cut.
    EXPECT_EQ(dc->caps(plat::PHYSICALWIDTH), 4960);

    OPtr<CIwPrinter> gone(CIwPrinter::New("NO SUCH QUEUE", ""));
    EXPECT_EQ(gone->GetDC(&dc), kFontResultFail);
    // dc held a valid context before the call, so this shows that a failure clears the out
    // pointer.
    EXPECT_EQ(dc, nullptr);
    FixedRect r{};
    EXPECT_EQ(gone->GetPrintableRect(&r), kFontResultFail);
}

TEST(PrinterDescriptionTest, ReadsTheKeywordsItUses) {
    const plat::PrinterDescription d = plat::parsePrinterDescription(
        "*PPD-Adobe: \"4.3\"\n*% comment\n*LanguageLevel: \"3\"\r\n*DefaultPageSize: A4\n"
        "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*ImageableArea A4/A4: \"18 36 577 824\"\n"
        "*PaperDimension A4/A4: \"595 842\"\n*DefaultResolution: 600dpi\n"
        "*Font Courier: Standard \"(002.004S)\" Standard ROM\n*Font Printer-Gothic: Special \"(001.000)\" Special Disk\n"
        "*FontX nonsense\n*ImageableArea broken\n");
    // A LanguageLevel line is what makes the queue PostScript; the last check of this test, a
    // description without one, answers false.
    EXPECT_TRUE(d.postScript);
    // This line of the input ends in a carriage return and line feed, which must not spoil the
    // value.
    EXPECT_EQ(d.languageLevel, 3);
    EXPECT_EQ(d.defaultPaper, "A4");
    // A single number with "dpi" stands for both directions.
    EXPECT_EQ(d.resolutionX, 600);
    EXPECT_EQ(d.resolutionY, 600);
    // The name ends at the colon. "*FontX" merely begins like the keyword and must not add a font.
    EXPECT_EQ(d.fonts, (std::vector<std::string>{"Courier", "Printer-Gothic"}));
    // ImageableArea and PaperDimension both name A4 and fill the same entry. The broken
    // ImageableArea line at the end adds none.
    ASSERT_EQ(d.papers.size(), 1u);
    EXPECT_EQ(d.papers[0].width, 595);
    // The four numbers are left, bottom, right and top, so 824 is the last of them.
    EXPECT_EQ(d.papers[0].top, 824);
    EXPECT_FALSE(plat::parsePrinterDescription("*PPD-Adobe: \"4.3\"\n").postScript);
}

// The options a print options dialog lists and a job carries: each
// "*OpenUI" block with its choices and its default (before or after it).
TEST(PrinterDescriptionTest, OptionsWithTheirChoicesAndDefaults) {
    const plat::PrinterDescription d = plat::parsePrinterDescription(
        "*DefaultDuplex: DuplexNoTumble\n*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
        "*DefaultPageSize: A4\n*PageSize A4/A4 paper: \"<</PageSize[595 842]>>setpagedevice\"\n"
        "*PageSize Letter: \"<</PageSize[612 792]>>setpagedevice\"\n*CloseUI: *PageSize\n"
        "*OpenUI *Duplex/Two-Sided: PickOne\n*Duplex None/Off: \"\"\n*Duplex DuplexNoTumble/Long Edge: \"\"\n"
        "*CloseUI: *Duplex\n*OpenUI broken\n*PageSize Outside: \"\"\n");
    // The *OpenUI line without a proper option adds nothing, so two options remain.
    ASSERT_EQ(d.options.size(), 2u);
    EXPECT_EQ(d.options[0].keyword, "PageSize");
    EXPECT_EQ(d.options[0].text, "Media Size");
    // Only lines between *OpenUI and *CloseUI count as choices: "Outside" comes after the block.
    // The OrderDependency and DefaultPageSize lines within it are not choices either.
    EXPECT_EQ(d.options[0].choices, (std::vector<std::string>{"A4", "Letter"}));
    // "A4/A4 paper" splits at the slash into keyword and text. Letter has no text, so its keyword
    // is shown instead.
    EXPECT_EQ(d.options[0].choiceTexts, (std::vector<std::string>{"A4 paper", "Letter"}));
    EXPECT_EQ(d.options[0].defaultChoice, "A4");
    EXPECT_EQ(d.options[1].keyword, "Duplex");
    EXPECT_EQ(d.options[1].choices, (std::vector<std::string>{"None", "DuplexNoTumble"}));
    // This default stands before its block, so the parser has to keep it until the option appears.
    EXPECT_EQ(d.options[1].defaultChoice, "DuplexNoTumble");
    // DefaultPageSize serves twice: as the option's default and as the default paper.
    EXPECT_EQ(d.defaultPaper, "A4");
}

TEST(PrinterDescriptionTest, PaperLinesWithNumbersNoPaperHasAreIgnored) {
    // Each line would otherwise carry NaN, infinity or a size far past any
    // paper into the dot arithmetic of the printable area.
    const char* kBroken[] = {
        "*PaperDimension A4/A4: \"nan 842\"",          "*PaperDimension A4/A4: \"595 inf\"",
        "*PaperDimension A4/A4: \"1e300 842\"",        "*PaperDimension A4/A4: \"-595 842\"",
        "*ImageableArea A4/A4: \"18 36 1e300 824\"",   "*ImageableArea A4/A4: \"18 -inf 577 824\"",
        "*ImageableArea A4/A4: \"nan 36 577 824\"",    "*PaperDimension A4/A4: \"595 40000\"",
    };
    // Each line has one bad number among good ones, so a single bad value must reject the whole
    // line. 40000 is finite and positive but beyond the accepted size.
    for (const char* line : kBroken) {
        const plat::PrinterDescription d =
            plat::parsePrinterDescription(std::string("*DefaultPageSize: A4\n") + line + "\n");
        EXPECT_TRUE(d.papers.empty()) << line;
    }
    const plat::PrinterDescription roll = plat::parsePrinterDescription(
        "*PaperDimension Roll/Roll: \"2592 32000\"\n*PaperDimension A4/A4: \"595 nan\"\n");
    // The long roll, 32,000 points or about 444 inches, is still accepted, and the rejected A4
    // line next to it doesn't affect it.
    ASSERT_EQ(roll.papers.size(), 1u);
    EXPECT_EQ(roll.papers[0].name, "Roll");
    EXPECT_EQ(roll.papers[0].length, 32000);
}

}  // namespace
}  // namespace iw::test

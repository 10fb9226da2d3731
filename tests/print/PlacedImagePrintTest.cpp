// A document with a placed image printed through the print job: the job's
// page, rendered by Ghostscript, shows the image's pixels where the page
// places them, and the plates of the separated job, rendered one by one,
// each equal one separation of the composite job (Ghostscript's tiffsep
// device separates the composite independently).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/PlacedRasterPS.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/Data.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VMpObj.h"
#include "Core/Render/DrawPort.h"
#include "fonts/CIwPrinter.h"
#include "platform/print.h"
#include "print/PrintAbort.h"
#include "print/PPDParser.h"
#include "print/PrintDoc.h"
#include "print/PrintJob.h"
#include "print/EPSWriters.h"
#include "print/PrintJobOutput.h"
#include "support/DocumentBuilders.h"
#include "tests/print/FakePrintQueue.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "support/ImageFiles.h"
#include "tests/Core/Object/StreamTestSupport.h"

namespace iw::placed_image_print_test {
namespace {

using testlit::F;
using namespace printtag;

using namespace fake_print_queue;

// Prints one-page documents to PostScript text in memory and checks that text and what Ghostscript
// makes of it. The tests build a small TIFF, place it on the page by a matrix, call the fixture's
// Run, and hand the text to RenderPages, which returns 8-bit grey pixels per page or ink file.
// There 255 is bare paper and lower values are ink, so the checks count dark pixels or compare
// plates. A job's folder serves as a cache, so asking for another ink does not render again. The
// last test uses the EPS writer instead of a print job.
std::vector<std::string> gErrors;

using Bytes = std::vector<uint8_t>;

// Builds the file in two passes: the data offset in fields[4] is 0 at first, the file's size is
// measured, and that size becomes the offset at which the pixels are then appended. The second
// pass has the same length because only the value changes. Moving that entry within the list would
// break this. rgb holds w * h * 3 bytes, row by row from the top.
Bytes RgbTiff(uint32_t w, uint32_t h, const Bytes& rgb) {
    std::vector<test::Field> fields = {{256, 4, {w}}, {257, 4, {h}}, {258, 3, {8, 8, 8}}, {262, 3, {2}},
                                       {273, 4, {0}}, {277, 3, {3}}, {278, 4, {h}}, {279, 4, {static_cast<uint32_t>(rgb.size())}},
                                       {282, 5, {72, 1}}, {283, 5, {72, 1}}, {296, 3, {2}}};
    const size_t size = test::MakeTiff(fields, false).size();
    fields[4].values = {static_cast<uint32_t>(size)};
    Bytes file = test::MakeTiff(fields, false);
    file.insert(file.end(), rgb.begin(), rgb.end());
    return file;
}

// Same two-pass layout with four samples a pixel, one byte per ink, where 255 is full ink: the
// grey test's first pixel {255, 0, 0, 0} is full cyan.
Bytes CmykTiff(uint32_t w, uint32_t h, const Bytes& cmyk) {
    std::vector<test::Field> fields = {{256, 4, {w}}, {257, 4, {h}}, {258, 3, {8, 8, 8, 8}}, {262, 3, {5}},
                                       {273, 4, {0}}, {277, 3, {4}}, {278, 4, {h}}, {279, 4, {static_cast<uint32_t>(cmyk.size())}},
                                       {282, 5, {72, 1}}, {283, 5, {72, 1}}, {296, 3, {2}}};
    const size_t size = test::MakeTiff(fields, false).size();
    fields[4].values = {static_cast<uint32_t>(size)};
    Bytes file = test::MakeTiff(fields, false);
    file.insert(file.end(), cmyk.begin(), cmyk.end());
    return file;
}

// Gray pixels of every page (w x h at 72 dpi) of a job by a Ghostscript
// device, or of one of the files it wrote; empty when a tool is missing.
// Ghostscript runs once per job, device and size in a folder: asked again
// for the same (another of its separation files), the files it wrote
// there are read again.
std::vector<Bytes> RenderPages(const std::string& ps, const std::string& device, int w, int h,
                               const std::filesystem::path& dir, const std::string& file) {
    std::vector<Bytes> pages;
    // Both tools are checked before anything is written, so a missing one leaves no folder behind
    // from this function.
    if (!test::ToolAvailable("gs") || !test::ToolAvailable("convert"))
        return pages;
    std::filesystem::create_directories(dir);
    // Device and size are part of the key, so the same job asked for in another size renders anew.
    const std::string args = device + " " + std::to_string(w) + "x" + std::to_string(h);
    const auto readAll = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // An earlier run counts only if the arguments, the whole job text and the wanted file all
    // match; with no file named, p1.tif stands for the run.
    const bool rendered = std::filesystem::exists(dir / "job.args") && readAll(dir / "job.args") == args &&
                          readAll(dir / "job.ps") == ps &&
                          std::filesystem::exists(dir / (file.empty() ? "p1.tif" : file));
    if (!rendered) {
        // job.args is removed first and written last. A run that fails midway leaves no job.args,
        // so the next call renders again rather than reading its leftovers.
        std::filesystem::remove(dir / "job.args");
        {
            // The inner block closes the stream, so the job is on disk before Ghostscript opens
            // it.
            std::ofstream out(dir / "job.ps", std::ios::binary);
            out << ps;
        }
        // Ghostscript puts the page number for %d, and tiffsep adds the ink in brackets: page 2
        // gives p2.tif and p2(Cyan).tif. At 72 dpi one pixel is one point, so sizes in points can
        // be counted as pixels.
        const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -dUseFastColor=true -sDEVICE=" + device +
                                " -r72 -g" + std::to_string(w) + "x" + std::to_string(h) + " -sOutputFile='" +
                                (dir / "p%d.tif").string() + "' '" + (dir / "job.ps").string() + "' 2>&1";
        if (!test::RunTool(cmd))
            return pages;
        std::ofstream(dir / "job.args", std::ios::binary) << args;
    }
    // Pages are read from 1 until a number is missing, so a job needs a folder of its own: higher
    // pages left by a longer job would be read as its own. With a file named, the loop runs once.
    for (int n = 1;; ++n) {
        const std::filesystem::path page = dir / (file.empty() ? "p" + std::to_string(n) + ".tif" : file);
        if (!std::filesystem::exists(page))
            break;
        // The brackets and blanks in names such as p1(Signal Orange).tif need the shell quotes.
        // The output is raw, one byte a pixel, so a length other than w * h shows a wrong size or
        // a failed conversion and ends the reading.
        const auto gray = test::RunTool("convert '" + page.string() + "' -depth 8 gray:-");
        if (!gray || gray->size() != static_cast<size_t>(w) * h)
            break;
        pages.emplace_back(gray->begin(), gray->end());
        if (!file.empty())
            break;
    }
    return pages;
}

// Sets up a document and a fake printer environment for each test and turns the document into
// PostScript with Run. The printer list, the description and the raw job sink are process-wide
// settings, so TearDown has to put back those three after SetUp replaced them.
class PlacedImagePrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
        gLog = Log{};
        plat::setPrintersForTesting(&Queues);
        plat::setPrinterDescriptionForTesting(&Description);
        plat::setRawJobSinkForTesting(&kSink);
        PrintJobUi ui;
        ui.showError = [](const std::string& text) { gErrors.push_back(text); };
        SetPrintJobUi(ui);
        InstallPrinterJobOutput();
        // Made last, when the runtime, the port and the printer fakes are in place.
        doc = testdoc::NewNativeDocMan();
    }
    void TearDown() override {
        // The document is closed and released before the port shuts down and the runtime is reset,
        // as it was made after both. A SetUp that stopped early can leave it null, hence the test.
        if (doc)
            doc->Close();
        doc = nullptr;
        // Several tests set this to Yes and may stop early at an ASSERT, so it is put back here
        // and not in the tests.
        SetPrefByName("PrintBlankPlates", "No");
        SetPrintJobUi(PrintJobUi{});
        GetPrinterServices(nullptr);
        plat::setPrintersForTesting(nullptr);
        plat::setPrinterDescriptionForTesting(nullptr);
        plat::setRawJobSinkForTesting(nullptr);
        PortShutdown();
        Runtime::Get().Reset();
    }
    // outputMode: -1 the settings' own, else the print dialog's output
    // modes 0 "Level 2 output", 1 "Level 2 with compression", 3 "Level 1".
    std::string Run(bool separations, PPDParser* description = nullptr, int outputMode = -1) {
        // The settings are made afresh for each call, so a mode or a separation flag from one run
        // does not reach the next.
        OPtr<PrintDoc> s(PrintDoc::Create(doc.get(), nullptr, true, false, false));
        PutTagBool(s.get(), kSeparations, separations);
        if (outputMode >= 0) {
            // Two flags hold the three modes: 0 gives true and false, 1 gives true and true, 3
            // gives false and false. With -1 neither is written.
            PutTagBool(s.get(), kEmitter4, outputMode != 3);
            PutTagBool(s.get(), kEmitter100Old, outputMode == 1);
        }
        if (description)
            s->BindPrinterDescription(description);
        OPtr<PSMemoryStream> out(NewObject<PSMemoryStream>());
        PrintJobRequest r;
        r.document = doc.get();
        r.settings = s.get();
        r.range = PrintPageRange{1, 1, 1};
        r.output = out.get();
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this
        // method returns a string. After a failed job the text written so far is still returned.
        EXPECT_TRUE(RunPrintJob(r));
        return out->text;
    }
    // Held by the fixture and made anew for each test; what a test adds to its default layer is
    // what Run prints.
    OPtr<DocMan> doc;
};

TEST_F(PlacedImagePrintTest, APlacedImagePrintsCompositeAndOnItsPlates) {
    constexpr uint32_t w = 8, h = 6;
    // Top row red, left column green, the rest blue-grey: any flip shows.
    Bytes rgb(size_t{3} * w * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &rgb[3 * (size_t{y} * w + x)];
            // The test on y comes first, so the corner pixel is red. The red row is thus 8 pixels
            // wide and the green column 5 pixels high, which the counts below use.
            const std::array<uint8_t, 3> c = y == 0 ? std::array<uint8_t, 3>{255, 0, 0}
                                             : x == 0 ? std::array<uint8_t, 3>{0, 255, 0}
                                                      : std::array<uint8_t, 3>{64, 128, 192};
            std::copy(c.begin(), c.end(), p);
        }
    MList* pages = doc->GetHeader()->GetPageList();
    PutTagFixed(pages->At(0), tag::kPageWidth, F(150));
    PutTagFixed(pages->At(0), tag::kPageHeight, F(200));
    // Read after the size is set, since the rectangle belongs to the page in its new size. Its
    // corner is added to the image position below, so the test does not depend on the page
    // beginning at 0, 0.
    const FixedRect page = PageGetRect(pages->At(0));
    OPtr<ImageImport> image(NewImageImport());
    OPtr<Color6> black(NewColor6());
    black->SetCMYK(0, 0, 0, 65535);
    image->InitAttrs(black.get(), nullptr, false);
    OPtr<DataList> data(NewDataList(0));
    const Bytes file = RgbTiff(w, h, rgb);
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(file.size()), file.data());
    image->SetData(data.get());
    image->PurgeData(true);
    // Without a preview the later checks would fail for a reason that has nothing to do with
    // printing, so the test stops here.
    ASSERT_TRUE(image->GetPreview(false));
    FixedMatrix m{};
    // The matrix turns one image pixel into 10 x 10 points and puts the corner 20 and 30 points in
    // from the page's, so the 8 x 6 image covers 80 x 60 points.
    MtxSetValues(m, F(10), 0, 0, F(10), page.x0 + F(20), page.y0 + F(30));
    image->SetMatrix(m);
    image->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);

    const std::string composite = Run(false);
    ASSERT_NE(composite.find("colorimage"), std::string::npos) << "the image data is in the job";
    // The process id keeps runs going on at the same time out of each other's folders.
    const auto dir = std::filesystem::temp_directory_path() / ("iw_placed_" + std::to_string(::getpid()));
    const auto rgbPages = RenderPages(composite, "tiffsep", 612, 792, dir / "c", "");
    if (rgbPages.empty())
        GTEST_SKIP() << "Ghostscript or ImageMagick is missing";
    // tiffsep: the composite, then one file a process ink.
    std::vector<Bytes> inks;
    // These calls read files that the first render wrote; the job, device and size are the same,
    // so Ghostscript does not run again.
    for (const char* name : {"Cyan", "Magenta", "Yellow", "Black"}) {
        const auto sep = RenderPages(composite, "tiffsep", 612, 792, dir / "c", std::string("p1(") + name + ").tif");
        ASSERT_EQ(sep.size(), 1u) << name;
        inks.push_back(sep[0]);
    }
    // Where the page puts the image: find the red row on the composite's
    // cyan separation (red has no magenta... cyan is 0 there, full on green).
    auto at = [](const Bytes& g, int x, int y) { return static_cast<int>(g[static_cast<size_t>(y) * 612 + x]); };
    // Both count pixels, not rows or columns. Red is magenta and yellow without cyan, green is
    // cyan and yellow without magenta, and the blue-grey rest has too little yellow for either.
    int redRows = 0, greenCols = 0;
    for (int y = 0; y < 792; ++y)
        for (int x = 0; x < 612; ++x) {
            // tiffsep's separations show ink as dark.
            const bool cyan = at(inks[0], x, y) < 64, magenta = at(inks[1], x, y) < 64, yellow = at(inks[2], x, y) < 64;
            redRows += !cyan && magenta && yellow;
            greenCols += cyan && !magenta && yellow;
        }
    EXPECT_EQ(redRows, 80 * 10) << "the red row: 8 pixels of 10 x 10 points";
    EXPECT_EQ(greenCols, 10 * 50) << "the green column below it";

    // With blank plates on, the job is expected to hold a page for each process ink, so four
    // pages, p1 to p4, follow the names in order.
    SetPrefByName("PrintBlankPlates", "Yes");
    const std::string separated = Run(true);
    std::vector<std::string> order;
    // Collects the plate names in page order. The marker is 14 characters long, so the name starts
    // at at + 14 and ends before the line feed. Here at is a text position and hides the lambda of
    // the same name.
    for (size_t at = separated.find("%%PlateColor: "); at != std::string::npos;
         at = separated.find("%%PlateColor: ", at + 1))
        order.push_back(separated.substr(at + 14, separated.find('\n', at) - at - 14));
    ASSERT_EQ(order.size(), 4u) << "one page a process plate";
    const char* const names[4] = {"Cyan", "Magenta", "Yellow", "Black"};
    // Renders the whole separated job once; the call is made for the ink files it leaves in the
    // folder, which the loops below read.
    RenderPages(separated, "tiffsep", 612, 792, dir / "s", "");
    for (size_t n = 0; n < order.size(); ++n) {
        for (size_t k = 0; k < 4; ++k) {
            const auto channel = RenderPages(separated, "tiffsep", 612, 792, dir / "s",
                                             "p" + std::to_string(n + 1) + "(" + names[k] + ").tif");
            ASSERT_EQ(channel.size(), 1u) << order[n] << " " << names[k];
            // A plate page may ink its own separation and no other; 255 as the lowest value means
            // that there is no dark pixel at all.
            if (order[n] != names[k]) {
                EXPECT_EQ(*std::min_element(channel[0].begin(), channel[0].end()), 255)
                    << names[k] << " stays empty on the " << order[n] << " plate";
                continue;
            }
            // The plate's ink is the composite's separation of that ink.
            int differ = 0;
            // A difference of up to 8 of 255 passes, as the inks are computed on two paths: by the
            // print job and by Ghostscript's separation of the composite.
            for (size_t i = 0; i < channel[0].size(); ++i)
                differ += std::abs(static_cast<int>(channel[0][i]) - static_cast<int>(inks[k][i])) > 8;
            EXPECT_EQ(differ, 0) << "the " << order[n] << " plate";
        }
    }
    // Setting IW_KEEP_JOBS keeps the job text and plates for inspection. A test that ends early by
    // a skip or a failed ASSERT returns before this and keeps them too.
    if (!std::getenv("IW_KEEP_JOBS"))
        std::filesystem::remove_all(dir);
}

// The output modes "Level 2 output" and "Level 2 with compression" print a
// placed image through the level-2 filters: Ghostscript's separations
// (tiffsep) of each job, composite and separated, equal those of the
// "Level 1 output" job, ink for ink.
TEST_F(PlacedImagePrintTest, LevelTwoJobsSeparateAsTheLevelOneJob) {
    constexpr uint32_t w = 24, h = 10;
    Bytes rgb(size_t{3} * w * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &rgb[3 * (size_t{y} * w + x)];
            // The three channels vary differently, so a channel swapped or a row shifted in one
            // mode shows up as a differing plate. Two stay within a byte at their largest, 10 * 23
            // = 230 and 25 * 9 = 225; the third wraps, as 23 * 7 + 9 * 13 = 278 gives 22.
            p[0] = static_cast<uint8_t>(x < 12 ? 230 : 10 * x);
            p[1] = static_cast<uint8_t>(y < 4 ? 40 : 25 * y);
            p[2] = static_cast<uint8_t>((x * 7 + y * 13) % 256);
        }
    MList* pages = doc->GetHeader()->GetPageList();
    const FixedRect page = PageGetRect(pages->At(0));
    OPtr<ImageImport> image(NewImageImport());
    OPtr<Color6> black(NewColor6());
    black->SetCMYK(0, 0, 0, 65535);
    image->InitAttrs(black.get(), nullptr, false);
    OPtr<DataList> data(NewDataList(0));
    const Bytes file = RgbTiff(w, h, rgb);
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(file.size()), file.data());
    image->SetData(data.get());
    image->PurgeData(true);
    FixedMatrix m{};
    MtxSetValues(m, F(6), 0, 0, F(6), page.x0 + F(40), page.y0 + F(60));
    image->SetMatrix(m);
    image->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);
    SetPrefByName("PrintBlankPlates", "Yes");
    const auto dir = std::filesystem::temp_directory_path() / ("iw_level2_" + std::to_string(::getpid()));
    const char* const names[4] = {"Cyan", "Magenta", "Yellow", "Black"};
    for (bool separated : {false, true}) {
        std::vector<std::vector<Bytes>> plates;  // per mode: page-major, ink-minor
        // Mode 3 has to come first: its plates become plates[0], the level-1 reference for the
        // other two.
        for (int mode : {3, 0, 1}) {
            const std::string job = Run(separated, nullptr, mode);
            // ASCIIHexDecode belongs to both level-2 modes, RunLengthDecode to the compressed one
            // alone, and the level-1 job has neither.
            EXPECT_EQ(job.find("/ASCIIHexDecode") != std::string::npos, mode != 3) << mode;
            EXPECT_EQ(job.find("/RunLengthDecode") != std::string::npos, mode == 1) << mode;
            // The level-1 job's image procedures and the image itself (from
            // its first template to its data) use level-1 operators only.
            EXPECT_EQ(job.find("/IMcolour systemdict /colorimage known def") != std::string::npos, mode == 3) << mode;
            if (mode == 3) {
                // The image part starts with either of two names. find gives npos, the largest
                // value, for an absent one, so the minimum is the one that is there, and npos only
                // if both are absent.
                const size_t from = std::min(job.find("/IwImRow"), job.find("/IwImP0"));
                ASSERT_NE(from, std::string::npos);
                const std::string image = job.substr(from, job.find("colorimage", from) - from);
                for (const char* name : {"setcolorspace", "/Separation", "<<", "/DataSource", "filter", "rectfill"})
                    EXPECT_EQ(image.find(name), std::string::npos) << name << (separated ? " separated" : "");
            }
            // A folder for each pair, such as 0_3 for composite level 1 and 1_1 for separated with
            // compression, so the modes do not overwrite each other's pages.
            const auto sub = dir / (std::to_string(separated) + "_" + std::to_string(mode));
            if (RenderPages(job, "tiffsep", 612, 792, sub, "").empty())
                GTEST_SKIP() << "Ghostscript or ImageMagick is missing";
            std::vector<Bytes> inks;
            // A composite has one page with four ink files, a separated job four pages with four
            // each; this gives 4 or 16 entries.
            for (int n = 1; n <= (separated ? 4 : 1); ++n)
                for (const char* name : names) {
                    const auto sep = RenderPages(job, "tiffsep", 612, 792, sub,
                                                 "p" + std::to_string(n) + "(" + name + ").tif");
                    ASSERT_EQ(sep.size(), 1u) << name;
                    inks.push_back(sep[0]);
                }
            plates.push_back(inks);
        }
        // Here mode is a position in plates, not the output mode: 1 stands for output mode 0 and 2
        // for output mode 1. Entry k is ink k % 4 of page k / 4 + 1, so k = 6 is Yellow on page 2.
        for (size_t mode = 1; mode < plates.size(); ++mode) {
            ASSERT_EQ(plates[mode].size(), plates[0].size());
            for (size_t k = 0; k < plates[0].size(); ++k)
                EXPECT_EQ(plates[mode][k], plates[0][k]) << (separated ? "separated" : "composite") << ", mode "
                                                         << (mode == 1 ? "level 2" : "level 2 compressed") << ", ink "
                                                         << names[k % 4] << " of page " << k / 4 + 1;
        }
        // The image is there at all: some ink somewhere.
        int inked = 0;
        // Equal plates would also pass if all were blank, so the reference set must have ink.
        // Looking at the first set suffices, as the others were compared with it.
        for (const Bytes& ink : plates[0])
            inked += *std::min_element(ink.begin(), ink.end()) < 200;
        EXPECT_GT(inked, 0) << (separated ? "separated" : "composite");
    }
    if (!std::getenv("IW_KEEP_JOBS"))
        std::filesystem::remove_all(dir);
}

// A whole "Level 1 output" job of a page with a spot-coloured rectangle and
// a placed image uses level-1 operators only outside its image data (the
// job's dictionary, the plates' settings, the spot colour, the tile's
// clip), and Ghostscript renders it as the level-2 job: the composite
// page alike, and on a separated job each plate page's inks equal.
TEST_F(PlacedImagePrintTest, ALevelOneJobWithASpotInkPrintsAsTheLevelTwoJob) {
    constexpr uint32_t w = 12, h = 8;
    Bytes rgb(size_t{3} * w * h);
    // A fixed pattern that mixes the channels and repeats exactly from run to run: i = 7 gives
    // 270, stored as 14.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>((i * 37 + 11) % 256);
    MList* pages = doc->GetHeader()->GetPageList();
    const FixedRect page = PageGetRect(pages->At(0));
    OPtr<ImageImport> image(NewImageImport());
    OPtr<Color6> black(NewColor6());
    black->SetCMYK(0, 0, 0, 65535);
    image->InitAttrs(black.get(), nullptr, false);
    OPtr<DataList> data(NewDataList(0));
    const Bytes file = RgbTiff(w, h, rgb);
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(file.size()), file.data());
    image->SetData(data.get());
    image->PurgeData(true);
    FixedMatrix m{};
    MtxSetValues(m, F(6), 0, 0, F(6), page.x0 + F(40), page.y0 + F(60));
    image->SetMatrix(m);
    image->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);
    OPtr<SpotColor6> spot(NewSpotColor6());
    OPtr<UString> name(NewUString("Signal Orange"));
    spot->SetName(name.get());
    // Ink amounts run to 65535, so this is about 46 % magenta and 92 % yellow, the process
    // equivalent of the spot ink.
    spot->SetCMYK(0, 30000, 60000, 0);
    // The rectangle starts 200 points in, while the 72 x 48 point image ends at 112 and 108, so
    // the two do not overlap and their inks stay apart.
    OPtr<Path> box(testdoc::FilledRect(FixedRect{page.x0 + F(200), page.y0 + F(200), page.x0 + F(320), page.y0 + F(280)},
                                       spot.get()));
    box->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);
    SetPrefByName("PrintBlankPlates", "Yes");
    const auto dir = std::filesystem::temp_directory_path() / ("iw_level1_" + std::to_string(::getpid()));
    const char* const names[4] = {"Cyan", "Magenta", "Yellow", "Black"};
    for (bool separated : {false, true}) {
        const std::string one = Run(separated, nullptr, 3), two = Run(separated, nullptr, 0);
        ASSERT_NE(two.find("/Separation (Signal Orange)"), std::string::npos) << "the level-2 job keeps the ink";
        ASSERT_NE(one.find("(Signal Orange) 1 0 "), std::string::npos) << "the level-1 spot colour, full tint";
        EXPECT_NE(one.find("%%LanguageLevel: 1"), std::string::npos);
        // Every line but the image's hexadecimal rows.
        std::istringstream lines(one);
        std::string procedures;
        // Drops lines made up of hexadecimal digits, > and CR, and empty ones. This cannot hide a
        // name searched for below, since each of those has a character outside that set.
        for (std::string line; std::getline(lines, line);)
            if (line.find_first_not_of("0123456789abcdefABCDEF>\r") != std::string::npos)
                procedures += line + "\n";
        // The blank after setcolor limits the match to that operator, so longer names that begin
        // the same way do not match it.
        for (const char* level2 : {"setcolorspace", "/Separation", "<<", "filter", "rectfill", "rectclip",
                                   "setoverprint", "setpagedevice", "/DeviceCMYK", "setcolor "})
            EXPECT_EQ(procedures.find(level2), std::string::npos) << level2 << (separated ? " separated" : " composite");
        const auto sub1 = dir / (std::to_string(separated) + "_1"), sub2 = dir / (std::to_string(separated) + "_2");
        if (RenderPages(one, "tiffsep", 612, 792, sub1, "").empty())
            GTEST_SKIP() << "Ghostscript or ImageMagick is missing";
        RenderPages(two, "tiffsep", 612, 792, sub2, "");
        // Four process plates and one for the spot ink; a composite is a single page.
        const int plates = separated ? 5 : 1;
        int inked = 0;
        for (int n = 1; n <= plates; ++n) {
            if (!separated) {
                // The composite page: the spot's own plate in the level-2
                // job is the process equivalent in the level-1 job.
                const auto a = RenderPages(one, "tiffsep", 612, 792, sub1, "p1.tif");
                const auto b = RenderPages(two, "tiffsep", 612, 792, sub2, "p1.tif");
                ASSERT_EQ(a.size(), 1u);
                ASSERT_EQ(b.size(), 1u);
                // Grey values may differ by up to 3, since one job paints the spot in its own
                // colorant and the other in process inks.
                int differ = 0;
                for (size_t i = 0; i < a[0].size(); ++i)
                    differ += std::abs(static_cast<int>(a[0][i]) - static_cast<int>(b[0][i])) > 3;
                EXPECT_EQ(differ, 0) << "the composite page";
                inked += *std::min_element(a[0].begin(), a[0].end()) < 200;
            }
            for (const char* ink : names) {
                const std::string plate = "p" + std::to_string(n) + "(" + ink + ").tif";
                const auto a = RenderPages(one, "tiffsep", 612, 792, sub1, plate);
                const auto b = RenderPages(two, "tiffsep", 612, 792, sub2, plate);
                ASSERT_EQ(a.size(), 1u) << plate;
                ASSERT_EQ(b.size(), 1u) << plate;
                // Compared on separated jobs alone: in a composite the spot lies on its own plate
                // in the level-2 job but in process inks in the level-1 job, so the process plates
                // are not expected to match.
                if (separated) {
                    EXPECT_EQ(a[0], b[0]) << plate;
                }
                inked += *std::min_element(a[0].begin(), a[0].end()) < 200;
            }
        }
        // A separated job has 20 ink files and needs ink in at least 4; a composite counts the
        // page and its four inks, and needs at least 2.
        EXPECT_GT(inked, separated ? 3 : 1) << "image and rectangle print";
    }
    if (!std::getenv("IW_KEEP_JOBS"))
        std::filesystem::remove_all(dir);
}

// A printer whose description says it prints no colour gets its placed
// images in grey: Ghostscript's separation of the composite job inks only
// the black plate, with each pixel's grey from the image's own colours;
// the same page for a colour printer keeps its colour images.
TEST_F(PlacedImagePrintTest, APrinterWithoutColourGetsGreyImages) {
    MList* pages = doc->GetHeader()->GetPageList();
    const FixedRect page = PageGetRect(pages->At(0));
    OPtr<Color6> black(NewColor6());
    black->SetCMYK(0, 0, 0, 65535);
    std::vector<OPtr<DataList>> keep;
    // Adds one image to the page, scale points a pixel, with its corner x and y points in from the
    // page's. Both images are given the same black colour object, captured by reference.
    auto place = [&](const Bytes& file, int32_t scale, int32_t x, int32_t y) {
        OPtr<ImageImport> image(NewImageImport());
        image->InitAttrs(black.get(), nullptr, false);
        OPtr<DataList> data(NewDataList(0));
        BlobWriteBytes(data.get(), 0, static_cast<int32_t>(file.size()), file.data());
        image->SetData(data.get());
        image->PurgeData(true);
        FixedMatrix m{};
        MtxSetValues(m, F(scale), 0, 0, F(scale), page.x0 + F(x), page.y0 + F(y));
        image->SetMatrix(m);
        image->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);
    };
    // RGB: a red row over a green column and a blue-grey rest (10-point
    // pixels); CMYK: full cyan beside half black (20-point pixels).
    constexpr uint32_t w = 8, h = 6;
    Bytes rgb(size_t{3} * w * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const std::array<uint8_t, 3> c = y == 0 ? std::array<uint8_t, 3>{255, 0, 0}
                                             : x == 0 ? std::array<uint8_t, 3>{0, 255, 0}
                                                      : std::array<uint8_t, 3>{64, 128, 192};
            std::copy(c.begin(), c.end(), &rgb[3 * (size_t{y} * w + x)]);
        }
    place(RgbTiff(w, h, rgb), 10, 20, 30);
    // Two pixels of 20 points each, starting at y = 150 and so clear of the first image, which
    // ends at 90.
    place(CmykTiff(2, 1, {255, 0, 0, 0, 0, 0, 0, 128}), 20, 20, 150);

    const auto dir = std::filesystem::temp_directory_path() / ("iw_grey_" + std::to_string(::getpid()));
    // The description files go here before RenderPages runs, which would otherwise be the first to
    // make the folder.
    std::filesystem::create_directories(dir);
    // The two printers differ in the ColorDevice line alone, so a change from colour to grey in
    // the job comes from it.
    auto description = [&](bool colour) {
        const auto path = dir / (colour ? "colour.ppd" : "mono.ppd");
        // The unnamed stream is destroyed at the end of this statement, so the file is complete
        // when it is opened for parsing below.
        std::ofstream(path, std::ios::binary) << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*LanguageLevel: \"3\"\n"
                                              << "*ColorDevice: " << (colour ? "True" : "False") << "\n"
                                              << "*DefaultPageSize: Letter\n"
                                                 "*PageSize Letter/Letter: \"<</PageSize[612 792]/ImagingBBox null>>setpagedevice\"\n"
                                                 "*PaperDimension Letter/Letter: \"612 792\"\n"
                                                 "*ImageableArea Letter/Letter: \"0 0 612 792\"\n";
        OPtr<MFile> file(NewMFile(path.string(), nullptr));
        return OPtr<PPDParser>(PPDParser::Create(file.get(), file->GetDirectory()));
    };
    OPtr<PPDParser> colourPrinter = description(true), monoPrinter = description(false);
    ASSERT_TRUE(colourPrinter && monoPrinter);
    const std::string colourJob = Run(false, colourPrinter.get());
    // Finding the phrase in the colour job shows that it marks a colour image; without that, its
    // absence from the grey job would prove nothing.
    EXPECT_NE(colourJob.find("aload pop true"), std::string::npos) << "a colour printer keeps colour images";
    const std::string greyJob = Run(false, monoPrinter.get());
    EXPECT_EQ(greyJob.find("aload pop true"), std::string::npos) << "no colour image for a printer without colour";

    std::vector<Bytes> inks;
    for (const char* name : {"Cyan", "Magenta", "Yellow", "Black"}) {
        // The first pass through the loop runs Ghostscript; the other three read files from the
        // same folder.
        const auto sep = RenderPages(greyJob, "tiffsep", 612, 792, dir / "g", std::string("p1(") + name + ").tif");
        if (sep.empty())
            GTEST_SKIP() << "Ghostscript or ImageMagick is missing";
        inks.push_back(sep[0]);
    }
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(*std::min_element(inks[k].begin(), inks[k].end()), 255) << "colour plate " << k << " stays empty";
    // tiffsep shows ink as dark, so the black plate holds the grey itself.
    struct Expect {
        // Byte on the black separation: 0 is full ink and 255 none.
        int grey;
        // Area in square points, which equals the number of pixels at 72 dpi.
        int pixels;
        const char* what;
    };
    // Grey is weighted 77, 151 and 28 of 256 for red, green and blue. Red gives 77 * 255 / 256 =
    // 76, green 150, and blue-grey (4928 + 19328 + 5376) / 256 = 115. Full cyan takes the red
    // weight off white, 178, and half black leaves 127. The five are at least 12 apart, so with a
    // tolerance of 1 no pixel counts for two of them.
    const Expect expected[] = {
        {(77 * 255) / 256, 80 * 10, "red"},
        {(151 * 255) / 256, 10 * 50, "green"},
        {(77 * 64 + 151 * 128 + 28 * 192) / 256, 70 * 50, "blue-grey"},
        {255 - 77, 20 * 20, "cyan"},
        {255 - 128, 20 * 20, "half black"},
    };
    for (const Expect& e : expected) {
        int count = 0;
        for (uint8_t v : inks[3])
            count += std::abs(static_cast<int>(v) - e.grey) <= 1;
        EXPECT_EQ(count, e.pixels) << e.what << " prints as grey " << e.grey;
    }
    if (!std::getenv("IW_KEEP_JOBS"))
        std::filesystem::remove_all(dir);
}

// A grey image coloured with a spot ink paints in the ink's own colorant:
// Ghostscript's separation of the composite job puts it on a plate of the
// ink's name and on no process plate; the separated job prints it on the
// ink's plate page only.
TEST_F(PlacedImagePrintTest, ASpotColouredImageLandsOnItsInksPlate) {
    MList* pages = doc->GetHeader()->GetPageList();
    const FixedRect page = PageGetRect(pages->At(0));
    OPtr<SpotColor6> spot(NewSpotColor6());
    OPtr<UString> name(NewUString("Signal Orange"));
    spot->SetName(name.get());
    spot->SetCMYK(0, 30000, 60000, 0);
    // Four 20-point pixels: full ink, two thirds, one third, none.
    const Bytes grey = {0, 85, 170, 255};
    // One sample a pixel and a single row of four; fields[4] again gets the file's own size, so
    // the samples follow directly.
    std::vector<test::Field> fields = {{256, 4, {4}}, {257, 4, {1}}, {258, 3, {8}}, {262, 3, {1}},
                                       {273, 4, {0}}, {277, 3, {1}}, {278, 4, {1}}, {279, 4, {4}},
                                       {282, 5, {72, 1}}, {283, 5, {72, 1}}, {296, 3, {2}}};
    fields[4].values = {static_cast<uint32_t>(test::MakeTiff(fields, false).size())};
    Bytes file = test::MakeTiff(fields, false);
    file.insert(file.end(), grey.begin(), grey.end());
    OPtr<ImageImport> image(NewImageImport());
    // The colour given here is the spot ink, where the other tests give black; the grey samples
    // then print as its tints.
    image->InitAttrs(spot.get(), nullptr, false);
    OPtr<DataList> data(NewDataList(0));
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(file.size()), file.data());
    image->SetData(data.get());
    image->PurgeData(true);
    FixedMatrix m{};
    MtxSetValues(m, F(20), 0, 0, F(20), page.x0 + F(20), page.y0 + F(30));
    image->SetMatrix(m);
    image->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);

    const std::string composite = Run(false);
    ASSERT_NE(composite.find("/Separation (Signal Orange)"), std::string::npos);
    const auto dir = std::filesystem::temp_directory_path() / ("iw_spot_" + std::to_string(::getpid()));
    // tiffsep names the file after the ink, so its being there shows that the job used a separate
    // colorant. This call also runs Ghostscript for the process plates read below.
    const auto spotPlate = RenderPages(composite, "tiffsep", 612, 792, dir / "c", "p1(Signal Orange).tif");
    if (spotPlate.empty())
        GTEST_SKIP() << "Ghostscript or ImageMagick is missing";
    // tiffsep shows ink as dark: the spot plate holds the samples.
    for (uint8_t v : {0, 85, 170}) {
        // Each sample covers 20 x 20 = 400 pixels. Sample 255 is left out because it cannot be
        // told from bare paper.
        int count = 0;
        for (uint8_t p : spotPlate[0])
            count += std::abs(static_cast<int>(p) - v) <= 1;
        EXPECT_EQ(count, 20 * 20) << "the pixel of sample " << int{v};
    }
    for (const char* process : {"Cyan", "Magenta", "Yellow", "Black"}) {
        const auto plate = RenderPages(composite, "tiffsep", 612, 792, dir / "c", std::string("p1(") + process + ").tif");
        ASSERT_EQ(plate.size(), 1u) << process;
        EXPECT_EQ(*std::min_element(plate[0].begin(), plate[0].end()), 255) << "no " << process << " ink";
    }

    // The separated job: the ink's plate page shows the image as black,
    // the process plate pages show nothing of it.
    SetPrefByName("PrintBlankPlates", "Yes");
    const std::string separated = Run(true);
    std::vector<std::string> order;
    for (size_t at = separated.find("%%PlateColor: "); at != std::string::npos;
         at = separated.find("%%PlateColor: ", at + 1))
        order.push_back(separated.substr(at + 14, separated.find('\n', at) - at - 14));
    ASSERT_NE(std::find(order.begin(), order.end(), "Signal Orange"), order.end()) << "the ink has a plate";
    RenderPages(separated, "tiffsep", 612, 792, dir / "s", "");
    for (size_t n = 0; n < order.size(); ++n) {
        // The spot plate page is expected in black ink, unlike a process plate page, which the
        // first test finds in its own ink. On the other pages this checks the black file alone.
        const auto black = RenderPages(separated, "tiffsep", 612, 792, dir / "s", "p" + std::to_string(n + 1) + "(Black).tif");
        ASSERT_EQ(black.size(), 1u) << order[n];
        const int darkest = *std::min_element(black[0].begin(), black[0].end());
        if (order[n] == "Signal Orange")
            EXPECT_LE(darkest, 1) << "the spot plate prints the image";
        else
            EXPECT_EQ(darkest, 255) << "nothing on the " << order[n] << " plate";
    }
    if (!std::getenv("IW_KEEP_JOBS"))
        std::filesystem::remove_all(dir);
}

// An EPS export keeps the image where the page puts it: nothing between the
// page's translation and the image may restore it away.
TEST_F(PlacedImagePrintTest, AnEpsExportShowsThePlacedImage) {
    constexpr uint32_t w = 4, h = 4;
    Bytes rgb(size_t{3} * w * h, 0);  // black
    MList* pages = doc->GetHeader()->GetPageList();
    PutTagFixed(pages->At(0), tag::kPageWidth, F(150));
    PutTagFixed(pages->At(0), tag::kPageHeight, F(200));
    const FixedRect page = PageGetRect(pages->At(0));
    OPtr<ImageImport> image(NewImageImport());
    OPtr<Color6> black(NewColor6());
    black->SetCMYK(0, 0, 0, 65535);
    image->InitAttrs(black.get(), nullptr, false);
    OPtr<DataList> data(NewDataList(0));
    const Bytes file = RgbTiff(w, h, rgb);
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(file.size()), file.data());
    image->SetData(data.get());
    image->PurgeData(true);
    FixedMatrix m{};
    // Four pixels of 10 points each way make a 40 x 40 point square.
    MtxSetValues(m, F(10), 0, 0, F(10), page.x0 + F(20), page.y0 + F(30));
    image->SetMatrix(m);
    image->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);
    OPtr<EPSWrt> writer(NewObject<EPSWrt>());
    OPtr<PSMemoryStream> out(NewObject<PSMemoryStream>());
    // The page goes straight to the EPS writer, so Run and its print settings play no part here.
    writer->Write(MNameIntern("DataTypeEPS"), out.get(), doc->GetHeader(), pages->At(0), nullptr);
    const std::string& eps = out->text;
    ASSERT_NE(eps.find("colorimage"), std::string::npos);
    // The image data of an EPS is announced with its byte count, which
    // reaches exactly to "%%EndData"; a print job after it is not counted.
    {
        // The marker is 13 characters long, so the number starts at begin + 13; stoul stops at the
        // first character after its digits. The data starts after the line feed of this line and
        // ends before the CR LF in front of %%EndData, which is not counted.
        const size_t begin = eps.find("%%BeginData: ");
        ASSERT_NE(begin, std::string::npos) << "counted data in an EPS";
        const size_t from = eps.find('\n', begin) + 1;
        const size_t end = eps.find("\r\n%%EndData", from);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(std::stoul(eps.substr(begin + 13)), end - from);
        // The call returns the setting in force while it sets 0, so this both checks it and leaves
        // it off.
        EXPECT_EQ(SetRasterDataCounts(0), 0u) << "the export puts the switch back";
    }
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    const auto dir = std::filesystem::temp_directory_path() / ("iw_placed_eps_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream f(dir / "a.eps", std::ios::binary);
        // The added showpage makes Ghostscript put out the page.
        f << eps << "\nshowpage\n";
    }
    // With EPSCrop the page is cut to the bounding box, so the picture's size is not fixed here;
    // dark pixels are counted without regard to where they lie.
    const auto grey = test::RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=pnggray -r72 -sOutputFile=- '" +
                                    (dir / "a.eps").string() + "' | convert png:- -depth 8 gray:-");
    // Removed before the ASSERT below, so a failed render leaves nothing behind.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(grey && !grey->empty());
    size_t dark = 0;
    for (char c : *grey)
        dark += static_cast<uint8_t>(c) < 64;
    // The square has 1600 pixels and 1440 are enough: losing one pixel along every side still
    // leaves 38 x 38 = 1444.
    EXPECT_GE(dark, 40u * 40u - 160u) << "the 40 x 40 point image is black in the EPS";
}

}  // namespace
}  // namespace iw::placed_image_print_test

// The printer services against a private CUPS service started for the
// test: a file: queue with a PostScript printer description listing two
// resident fonts. Raw jobs reach the queue unchanged (its spooled
// document); a cancelled job leaves nothing queued (lpstat -o).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/ExternalTool.h"
#include "Core/Object/Runtime.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwPrinter.h"
#include "platform/print.h"
#include "print/PwgRaster.h"

namespace iw::test {
namespace {

namespace fs = std::filesystem;

// Standard error is merged in, so an error message from a command counts as output: an empty
// result means the command printed nothing on either stream.
std::string CupsRun(const std::string& command) {
    return test::ToolOutput(command + " 2>&1");
}

// Binary mode keeps the bytes exact for comparison. A file that can't be opened gives an empty
// string, so callers that poll simply try again.
std::string CupsSlurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One service is shared by the whole suite. GoogleTest makes a new fixture object for each test,
// so the state that outlives a test is static.
class PrinterCupsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning here leaves ready false, root empty and daemon at -1, so SetUp skips the tests
        // and TearDownTestSuite has neither a process to stop nor a tree to delete.
        if (::geteuid() != 0 || !fs::exists("/usr/sbin/cupsd") || CupsRun("command -v lpadmin").empty())
            return;
        // The process id in the name keeps two runs at the same time out of each other's tree.
        root = fs::temp_directory_path() / ("iw-cups-" + std::to_string(::getpid()));
        // The directories come first because an ofstream doesn't create missing ones; without conf
        // the two configuration files would silently not be written.
        for (const char* d : {"conf", "spool", "cache", "state", "tmp", "log"})
            fs::create_directories(root / d);
        const std::string sock = (root / "cups.sock").string();
        // PreserveJobFiles keeps a document in the spool after its job has ended, and the tests
        // read it there. The temporary stream closes at the end of the statement, so the file is
        // complete before the service starts.
        std::ofstream(root / "conf/cupsd.conf")
            << "Listen " << sock << "\nLogLevel warn\nWebInterface No\nBrowsing No\nPreserveJobFiles Yes\n"
            << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            << "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n";
        // FileDevice allows the file: device URIs that both queues below use.
        std::ofstream(root / "conf/cups-files.conf")
            << "ServerRoot " << (root / "conf").string() << "\nRequestRoot " << (root / "spool").string()
            << "\nCacheDir " << (root / "cache").string() << "\nStateDir " << (root / "state").string()
            << "\nTempDir " << (root / "tmp").string() << "\nErrorLog " << (root / "log/error_log").string()
            << "\nAccessLog " << (root / "log/access_log").string() << "\nFileDevice Yes\nUser lp\nGroup lp\n"
            << "SystemGroup root\n";
        fs::permissions(root, fs::perms::all, fs::perm_options::replace);
        // The walk reaches just what exists by now, so it has to follow the writing of the
        // configuration files.
        for (auto& e : fs::recursive_directory_iterator(root))
            fs::permissions(e.path(), fs::perms::all, fs::perm_options::replace);
        // With -f the service stays in the foreground, so the pid from fork is the service itself
        // and TearDownTestSuite can signal and wait for it.
        daemon = fork();
        if (daemon == 0) {
            execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (root / "conf/cupsd.conf").c_str(), "-s",
                  (root / "conf/cups-files.conf").c_str(), static_cast<char*>(nullptr));
            // Reached when execl fails. _exit ends the child without running the exit handlers or
            // flushing the stdio buffers it inherited from the test process.
            _exit(127);
        }
        // The socket appears once the service listens; the wait is at most 100 times 50 ms, about
        // 5 seconds.
        for (int i = 0; i < 100 && !fs::exists(sock); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!fs::exists(sock))
            return;
        ::setenv("CUPS_SERVER", sock.c_str(), 1);
        // The library keeps the server it first used; point it at ours.
        if (void* lib = dlopen("libcups.so.2", RTLD_NOW)) {
            // CUPS_SERVER in the environment serves the lpadmin and lpstat child processes, while
            // this call serves the library inside the test process. Without the library or the
            // symbol the step is passed over.
            if (auto set = reinterpret_cast<void (*)(const char*)>(dlsym(lib, "cupsSetServer")))
                set(sock.c_str());
        }
        output = root / "queue-output.ps";
        const std::string ppd = std::string(IW_TEST_DATA_DIR) + "/printers/postscript-two-fonts.ppd";
        // lpadmin reads -E after -p as "enable the queue and accept jobs"; placed before -p it
        // would ask for encryption instead.
        CupsRun("lpadmin -p Test_PS -E -v file:" + output.string() + " -P " + ppd);
        CupsRun("lpadmin -d Test_PS");
        // A queue without a description: it takes any document unfiltered.
        CupsRun("lpadmin -p Test_Raster -E -v file:" + (root / "raster-output").string());
        ready = CupsRun("lpstat -p Test_PS").find("Test_PS") != std::string::npos;
    }
    static void TearDownTestSuite() {
        // The service is waited for before its tree is deleted, so it can't write files while
        // remove_all walks, and no zombie stays behind.
        if (daemon > 0) {
            kill(daemon, SIGTERM);
            waitpid(daemon, nullptr, 0);
        }
        if (!root.empty())
            fs::remove_all(root);
        ::unsetenv("CUPS_SERVER");
    }
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but TearDown still runs.
        if (!ready)
            GTEST_SKIP() << "no private CUPS service could be started here";
    }
    void TearDown() override {
        GetPrinterServices(nullptr);
        Runtime::Get().Reset();
    }
    // The name is a writable array because GetPrinter upper-cases its argument in place. A failed
    // lookup is reported with EXPECT, since ASSERT can't be used in a function that returns a
    // value; callers check the handle themselves.
    OPtr<CIwPrinter> Printer() {
        CIwPrinterServices* services = nullptr;
        GetPrinterServices(&services);
        char name[] = "test_ps";
        CIwPrinter* p = nullptr;
        EXPECT_EQ(services->GetPrinter(name, &p), kFontResultOk);
        // The handle is made before the reference from GetPrinter is given back, so the object has
        // a holder throughout.
        OPtr<CIwPrinter> hold(p);
        ReleaseObj(p);
        return hold;
    }
    static inline fs::path root, output;
    // Stays -1 until fork succeeds. The check for a positive value matters, because kill with -1
    // signals every process the caller may signal.
    static inline pid_t daemon = -1;
    static inline bool ready = false;
};

TEST_F(PrinterCupsTest, QueueDescriptionDefaultAndFonts) {
    EXPECT_EQ(plat::defaultPrinter(), "Test_PS");
    OPtr<CIwPrinter> p = Printer();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->IsPostScript(), kFontResultOk) << "LanguageLevel in the queue's description";
    FixedRect paper;
    p->GetPaperRect(&paper);
    // Coordinates are 16.16 fixed point, hence the division. A4 is 210 mm wide: 210 * 72 / 25.4 =
    // 595.2756 points.
    EXPECT_NEAR(paper.x1 / 65536.0, 595.2756, 1e-3) << "the default page size A4";
    CIwFontFamily* family = nullptr;
    // The name must not belong to a font installed on the machine, because FindPrinterFont answers
    // kFontResultNone for those.
    ASSERT_EQ(p->FindPrinterFont("Queue-Only-Serif", &family), kFontResultOk);
    ReleaseObj(family);
    CIwPrinter* first = nullptr;
    CIwPrinterServices* services = nullptr;
    GetPrinterServices(&services);
    ASSERT_EQ(services->GetFirstPostScriptPrinter(&first), kFontResultOk);
    EXPECT_EQ(first, p.get());
    ReleaseObj(first);
}

TEST_F(PrinterCupsTest, RawJobReachesTheQueueUnchangedAndCancelLeavesNothing) {
    OPtr<CIwPrinter> p = Printer();
    ASSERT_TRUE(p);
    fs::remove(output);
    std::string job = "%!PS-Adobe-3.0\n%%Pages: 1\n";
    // The job has to exceed one block of 65,533 bytes. It ends up 70,039 bytes long, so Write
    // sends one block and keeps 4,506 bytes.
    while (job.size() < 70000)
        job += "% filler line of the raw job that crosses a passthrough block\n";
    job += "showpage\n%%EOF\n";
    ASSERT_EQ(p->StartDoc("raw job", nullptr), kFontResultOk);
    ASSERT_EQ(p->Write(job.data(), int32_t(job.size())), kFontResultOk);
    EXPECT_EQ(p->BufferedBytes(), int32_t(job.size() - 65533));
    ASSERT_EQ(p->EndDoc(), kFontResultOk);
    // The queue's document as the service spooled it (kept after the job:
    // without filters for raw data a file: queue writes nothing itself).
    std::string spooled;
    // Waits up to 10 seconds and goes by length, because the service may still be writing the
    // document. rfind with position 0 is a "starts with" check.
    for (int i = 0; i < 200 && spooled.size() < job.size(); ++i) {
        for (auto& e : fs::directory_iterator(root / "spool"))
            if (e.path().filename().string().rfind("d", 0) == 0)
                spooled = CupsSlurp(e.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(spooled, job) << "the raw job's bytes, unchanged";

    ASSERT_EQ(p->StartDoc("cancelled", nullptr), kFontResultOk);
    // The same long job again: a full block has already been sent and the rest is still buffered
    // when AbortDoc is called.
    ASSERT_EQ(p->Write(job.data(), int32_t(job.size())), kFontResultOk);
    EXPECT_EQ(p->AbortDoc(), kFontResultOk);
    std::string queued;
    // Cancelling takes the service a moment, so the listing is polled for up to 5 seconds. The
    // last listing is kept and shows up in the failure message.
    for (int i = 0; i < 100; ++i) {
        queued = CupsRun("lpstat -o");
        if (queued.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(queued, "") << "no job stays in the queue";
}

TEST_F(PrinterCupsTest, JobToAnOutputFile) {
    OPtr<CIwPrinter> p = Printer();
    ASSERT_TRUE(p);
    const fs::path file = root / "to-file.ps";
    // A path as the second argument sends the job to that file instead of the queue.
    ASSERT_EQ(p->StartDoc("file job", file.c_str()), kFontResultOk);
    ASSERT_EQ(p->Write("%!PS\nshowpage\n", 14), kFontResultOk);
    ASSERT_EQ(p->EndDoc(), kFontResultOk);
    // Read at once without polling: the file must be complete when EndDoc returns.
    EXPECT_EQ(CupsSlurp(file), "%!PS\nshowpage\n");
}

// The device mode's option set starts as the queue's defaults and goes
// with the job: the service keeps the job's options with it.
TEST_F(PrinterCupsTest, JobCarriesTheOptionSet) {
    OPtr<CIwPrinter> p = Printer();
    ASSERT_TRUE(p);
    PrinterDevMode* mode = nullptr;
    ASSERT_EQ(p->GetDevMode(&mode), kFontResultOk);
    bool hasPageSize = false;
    for (const auto& [keyword, choice] : mode->options)
        hasPageSize = hasPageSize || (keyword == "PageSize" && choice == "A4");
    EXPECT_TRUE(hasPageSize) << "the description's default";
    // GetDevMode hands out the printer's own device mode, so a copy is edited and then set as a
    // whole.
    PrinterDevMode changed = *mode;
    // The second option is not tied to the description; its distinctive value is what the search
    // in the control files looks for.
    changed.options = {{"PageSize", "Letter"}, {"IwTestOption", "kept-with-the-job"}};
    ASSERT_EQ(p->SetDevMode(&changed), kFontResultOk);
    ASSERT_EQ(p->StartDoc("options job", nullptr), kFontResultOk);
    ASSERT_EQ(p->Write("%!PS\nshowpage\n", 14), kFontResultOk);
    ASSERT_EQ(p->EndDoc(), kFontResultOk);
    // The job's attributes as the service keeps them (its control file).
    bool found = false;
    // Names starting with "c" are control files. They are binary, but option values stand in them
    // as plain text, so a substring search finds them.
    for (int i = 0; i < 100 && !found; ++i) {
        for (auto& e : fs::directory_iterator(root / "spool"))
            if (e.path().filename().string().rfind("c", 0) == 0 &&
                CupsSlurp(e.path()).find("kept-with-the-job") != std::string::npos)
                found = true;
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(found);
}

// A job sent as PWG raster is taken by the service as such and spooled
// unchanged; the spooled file reads back through the independent reader.
TEST_F(PrinterCupsTest, PwgRasterJobIsSpooledUnchanged) {
    if (CupsRun("lpstat -p Test_Raster").find("Test_Raster") == std::string::npos)
        GTEST_SKIP() << "the raster queue could not be made";
    PwgPageInfo info;
    info.width = 40;
    info.height = 30;
    std::vector<uint8_t> rgb(40 * 30 * 3, 255);
    // A step of 7 shares no factor with the 3 bytes of a pixel, so the marks fall on all three
    // colours. The cast keeps the low 8 bits: 259 is stored as 3.
    for (size_t i = 0; i < rgb.size(); i += 7)
        rgb[i] = static_cast<uint8_t>(i);
    // The sync word opens the stream once; both pages follow it without another.
    std::vector<uint8_t> job(kPwgSyncWord, kPwgSyncWord + 4);
    AppendPwgPage(job, info, rgb.data(), rgb.size());
    AppendPwgPage(job, info, rgb.data(), rgb.size());

    plat::RawJob raw;
    raw.setDocumentFormat("image/pwg-raster");
    ASSERT_TRUE(raw.start("Test_Raster", "raster job", ""));
    ASSERT_TRUE(raw.write(job.data(), job.size()));
    ASSERT_TRUE(raw.finish());
    const std::string bytes(job.begin(), job.end());
    fs::path spooledFile;
    // The whole content is compared because the spool also keeps other tests' documents, and a
    // file still being written doesn't match yet.
    for (int i = 0; i < 200 && spooledFile.empty(); ++i) {
        for (auto& e : fs::directory_iterator(root / "spool"))
            if (e.path().filename().string().rfind("d", 0) == 0 && CupsSlurp(e.path()) == bytes)
                spooledFile = e.path();
        if (spooledFile.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(spooledFile.empty()) << "the raster job's bytes, unchanged";
    const fs::path pages = root / "pwg-pages";
    fs::create_directories(pages);
    const std::string script = std::string(IW_TEST_DATA_DIR) + "/printers/pwg_decode.py";
    const std::string out =
        test::ToolOutput("python3 '" + script + "' '" + spooledFile.string() + "' '" + pages.string() + "'");
    // One line for each page, equal because the same page was appended twice. 40 and 30 are the
    // size in pixels, and 120 is the bytes of a row, 40 * 3.
    EXPECT_EQ(out, "40 30 8 24 120 19 3 72 72 612 792 1 0 -\n40 30 8 24 120 19 3 72 72 612 792 1 0 -\n");
    // The second page is the one compared: it comes out right only if the reader ended the first
    // page at the correct byte.
    EXPECT_EQ(CupsSlurp(pages / "page-2.rgb"), std::string(rgb.begin(), rgb.end()));
}

}  // namespace
}  // namespace iw::test

// Print queues' descriptions read through the PPD parser, against CUPS's own
// reading of them: a private CUPS service gets one file: queue per
// description (the application's test descriptions, Ghostscript's and any
// installed with the system), and for each queue the parser's papers with a
// selection code and its default paper must be the PageSize choices and the
// default that "lpoptions -l" lists, its resolution the default
// Resolution choice's smaller axis. The platform's queue description, with
// the parser installed as its reader, carries the parser's papers, and the
// queue's options dialog (the print dialog's Properties) lists the options
// and choices "lpoptions -d QUEUE -l" lists.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Resources/AppFolders.h"
#include "Win/Shell/PrintRecordPPD.h"
#include "platform/print.h"
#include "print/PPDParser.h"
#include "print/PrintDoc.h"
#include "print/PrinterDescriptionWriters.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "fonts/CIwPrinter.h"
#include "Core/Db/DocMan.h"
#include "support/CommandTestDocument.h"
#include "support/ExternalTool.h"
#include "platform/qt/testing.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>

namespace iw::queue_ppd_test {
namespace {

namespace fs = std::filesystem;

// Standard error joins the returned text, so a tool's complaint shows in the failure messages that
// print a listing.
std::string Shell(const std::string& command) {
    return test::ToolOutput(command + " 2>&1");
}

// The descriptions to compare: ours, Ghostscript's, up to 40 of those
// installed with the system, and up to 400 of the folder IW_EXTRA_PPDS
// names (a sample of a driver collection, for a run by hand).
std::vector<fs::path> Descriptions() {
    std::vector<fs::path> list;
    const fs::path ours = fs::path(IW_SOURCE_DIR) / "resources/lang/English/PPDs";
    // The application's own files come first and in this order, because queues are numbered in
    // list order: Q0 is the mono description, Q1 the colour one. Tests that look at queues[1] for
    // the colour description rely on it.
    for (const char* name : {"InkwrightMono.ppd", "InkwrightColor.ppd", "InkwrightWide.ppd.gz"})
        list.push_back(ours / name);
    std::error_code ec;
    // Null when the variable is unset; the loop then passes over this last root.
    const char* extra = std::getenv("IW_EXTRA_PPDS");
    for (const char* root : {"/usr/share/ghostscript", "/usr/share/ppd", "/usr/share/cups/model", extra}) {
        if (!root)
            continue;
        // This compares the pointers, not the text: only the entry that came from the environment
        // gets the higher limit, even if it names the same folder as one of the fixed roots.
        const size_t most = root == extra ? 400 : 40;
        size_t added = 0;
        // The error code forms of the iterator calls report a missing or unreadable folder instead
        // of throwing, and an error ends the walk of this root alone. The limit counts the
        // descriptions taken, not the entries visited.
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end && added < most; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // Packed descriptions count as well as plain ones; the length test turns away a file
            // called just ".ppd".
            const bool ppd = name.size() > 4 && (name.ends_with(".ppd") || name.ends_with(".ppd.gz"));
            // Files of 100 bytes or less are passed over as too short to be a description.
            if (ppd && it->is_regular_file(ec) && it->file_size(ec) > 100) {
                list.push_back(it->path());
                ++added;
            }
        }
        ec.clear();
    }
    return list;
}

// "Keyword/Text: a *b c" of lpoptions -l: the choices and the default.
bool CupsChoices(const std::string& listing, const std::string& keyword, std::set<std::string>* choices,
                 std::string* chosen) {
    // For "PageSize/Media Size: A4 *Letter Custom.WIDTHxHEIGHT" the choices become A4 and Letter,
    // and the chosen one Letter. Without a star *chosen keeps what the caller put there, which the
    // papers test uses to see that CUPS has no default.
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        // The character after the keyword has to be the slash before the option's text or the
        // colon, so that "PageSize" does not match a longer keyword that begins the same way.
        if (line.compare(0, keyword.size() + 1, keyword + "/") != 0 && line.compare(0, keyword.size() + 1, keyword + ":") != 0)
            continue;
        const size_t colon = line.find(": ");
        if (colon == std::string::npos)
            return false;
        std::istringstream words(line.substr(colon + 2));
        std::string w;
        while (words >> w) {
            // The star comes off before the test for custom values, so a starred custom value is
            // still reported as chosen though it is not added to the choices.
            if (w[0] == '*') {
                w = w.substr(1);
                *chosen = w;
            }
            if (w.compare(0, 7, "Custom.") != 0)
                choices->insert(w);
        }
        // The first line of the keyword decides; later lines are not read.
        return true;
    }
    // No line of the keyword: the caller decides whether that is a failure (PageSize) or an option
    // the queue does not have (Resolution).
    return false;
}

// Every option line of lpoptions -l: keyword -> its choices (custom values
// left out, the default's star dropped).
std::map<std::string, std::set<std::string>> CupsOptions(const std::string& listing) {
    std::map<std::string, std::set<std::string>> options;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(": ");
        // A line without a colon and a space is no option line, such as a message of the tool.
        if (colon == std::string::npos)
            continue;
        // The keyword ends at the slash or at the colon, whichever comes first: "Duplex/2-Sided:
        // None" gives "Duplex". Without a slash find returns npos, the largest value, and the
        // colon wins; a slash among the choices lies behind the colon and loses too.
        const std::string keyword = line.substr(0, std::min(line.find('/'), colon));
        // The entry is made before its choices are read, so an option that has nothing but custom
        // values stays in the map with an empty set and is still looked for in the dialog.
        std::set<std::string>& choices = options[keyword];
        std::istringstream words(line.substr(colon + 2));
        std::string w;
        while (words >> w) {
            if (w[0] == '*')
                w = w.substr(1);
            if (w.compare(0, 7, "Custom.") != 0)
                choices.insert(w);
        }
    }
    return options;
}

// A free TCP port of the loopback address (lpoptions reads a queue's
// description only through a network listener); 0 when none is found.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    // The port stays zero here, which asks the system to pick a free one at bind; getsockname then
    // reads back which it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    // The socket is closed by now, as cupsd has to bind the port itself.
    return port;
}

// One service and its queues serve the whole suite, held in the static members; each test gets a
// reset runtime. The folder for cached descriptions lies under the same root and is shared by the
// tests.
class QueuePPDTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // cupsd is run as root with folders of its own. Each early return of this function leaves
        // ready false, and SetUp then skips the tests instead of failing them.
        if (::geteuid() != 0 || !fs::exists("/usr/sbin/cupsd") || Shell("command -v lpadmin").empty())
            return;
        // The process id keeps two runs at the same time out of each other's folders.
        root = fs::temp_directory_path() / ("iw-queueppd-" + std::to_string(::getpid()));
        for (const char* d : {"conf", "spool", "cache", "state", "tmp", "log"})
            fs::create_directories(root / d);
        const std::string sock = (root / "cups.sock").string();
        const int port = FreeLoopbackPort();
        if (port == 0)
            return;
        // Put before a command, this sets the variable for that command alone and overrides the
        // socket set for the process below. The trailing space parts it from the command's name.
        network = "CUPS_SERVER=127.0.0.1:" + std::to_string(port) + " ";
        // The stream is a temporary, closed at the end of the statement, so the configuration is
        // on disk before the service starts. The service listens twice: on the socket for lpadmin,
        // lpstat and this process, on the port for lpoptions. The policy asks for no login.
        std::ofstream(root / "conf/cupsd.conf")
            << "Listen " << sock << "\nListen 127.0.0.1:" << port << "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
            << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            << "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n";
        // Every folder the service writes to is moved under the root, away from the system's own
        // CUPS. FileDevice is what lets a queue have a file: address, as the queues below do.
        std::ofstream(root / "conf/cups-files.conf")
            << "ServerRoot " << (root / "conf").string() << "\nRequestRoot " << (root / "spool").string()
            << "\nCacheDir " << (root / "cache").string() << "\nStateDir " << (root / "state").string()
            << "\nTempDir " << (root / "tmp").string() << "\nErrorLog " << (root / "log/error_log").string()
            << "\nAccessLog " << (root / "log/access_log").string() << "\nFileDevice Yes\nUser lp\nGroup lp\n"
            << "SystemGroup root\n";
        // The service runs its helpers as the user lp, who must get into folders that root has
        // just made.
        fs::permissions(root, fs::perms::all, fs::perm_options::replace);
        for (auto& e : fs::recursive_directory_iterator(root))
            fs::permissions(e.path(), fs::perms::all, fs::perm_options::replace);
        daemon = fork();
        if (daemon == 0) {
            // With -f cupsd stays in the foreground and remains the child forked here, so the
            // process id kept is the one to stop and wait for at the end.
            execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (root / "conf/cupsd.conf").c_str(), "-s",
                  (root / "conf/cups-files.conf").c_str(), static_cast<char*>(nullptr));
            // Reached only if cupsd could not be run. _exit ends the child without the exit
            // handlers it inherited from the test program.
            _exit(127);
        }
        // Waits up to 100 times 50 ms, 5 seconds in all, for the socket to appear as the sign that
        // the service is up.
        for (int i = 0; i < 100 && !fs::exists(sock); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!fs::exists(sock))
            return;
        ::setenv("CUPS_SERVER", sock.c_str(), 1);
        // The environment reaches the tools started from here, but a CUPS library already loaded
        // in this process may have settled on its server before, so it is told directly. Looking
        // the function up at run time spares the test a link to the library.
        if (void* lib = dlopen("libcups.so.2", RTLD_NOW)) {
            if (auto set = reinterpret_cast<void (*)(const char*)>(dlsym(lib, "cupsSetServer")))
                set(sock.c_str());
        }
        int n = 0;
        for (const fs::path& ppd : Descriptions()) {
            // The number goes up whether or not the queue is kept, so a queue's name still tells
            // the place of its description in the list.
            const std::string queue = "Q" + std::to_string(n++);
            // The queue's output goes to /dev/null; -E after -p enables the queue and lets it
            // accept jobs.
            Shell("lpadmin -p " + queue + " -E -v file:/dev/null -P '" + ppd.string() + "'");
            if (Shell("lpstat -p " + queue).find(queue) != std::string::npos)
                queues.emplace_back(queue, ppd);
        }
        // Set last, once there is something to compare.
        ready = !queues.empty();
    }
    static void TearDownTestSuite() {
        // This runs after an early return of the set-up as well, when there may be no child and no
        // folder; the two tests cover that.
        if (daemon > 0) {
            kill(daemon, SIGTERM);
            // The service has to be gone before its folders are removed, or it could still write
            // into them.
            waitpid(daemon, nullptr, 0);
        }
        if (!root.empty())
            fs::remove_all(root);
        ::unsetenv("CUPS_SERVER");
    }
    void SetUp() override {
        // The skip leaves SetUp at once and the test's body does not run, but TearDown does.
        if (!ready)
            GTEST_SKIP() << "no private CUPS service could be started here";
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        // The copies kept of the queues' descriptions go below the suite's root, not into the
        // user's own cache, and are removed with it.
        cache = root / "xdg-cache";
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    }
    void TearDown() override {
        // Takes away the reader one of the tests installs, so that it does not reach into the next
        // test.
        plat::setPrinterDescriptionReader(nullptr);
        ::unsetenv("XDG_CACHE_HOME");
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }
    static inline fs::path root;
    static inline pid_t daemon = -1;
    static inline bool ready = false;
    static inline std::string network;
    // Each queue's name with the file it was made from, which the failure messages quote.
    static inline std::vector<std::pair<std::string, fs::path>> queues;
    fs::path cache;
};

TEST_F(QueuePPDTest, PapersDefaultAndResolutionAgreeWithCups) {
    int compared = 0;
    for (const auto& [queue, source] : queues) {
        OPtr<PPDParser> ppd = LoadQueuePPD(queue);
        ASSERT_TRUE(ppd) << queue << " from " << source;
        EXPECT_TRUE(fs::exists(cache / kQueuePPDFolder / (queue + ".ppd"))) << "the queue's copy is kept";
        // Asked over the network listener, since over the socket lpoptions would not read the
        // description.
        const std::string listing = Shell(network + "lpoptions -p " + queue + " -l");
        std::set<std::string> cupsPapers;
        std::string cupsDefault;
        ASSERT_TRUE(CupsChoices(listing, "PageSize", &cupsPapers, &cupsDefault)) << queue << "\n" << listing;
        std::set<std::string> ours;
        // A paper without selection code cannot be chosen, so CUPS does not list it. The
        // comparison is of sets: order and repeated names do not count.
        for (const PPDPaper& paper : ppd->Papers())
            if (paper.pageSizeCode)
                ours.insert(paper.name);
        EXPECT_EQ(ours, cupsPapers) << queue << " from " << source;
        // A default that names no paper ("Unknown") leaves CUPS's choices
        // without a default.
        const bool named = ours.count(ppd->GetDefaultPaper()) != 0;
        EXPECT_EQ(named ? ppd->GetDefaultPaper() : std::string(), cupsDefault) << queue << " from " << source;
        std::set<std::string> resolutions;
        std::string resolution;
        if (CupsChoices(listing, "Resolution", &resolutions, &resolution)) {
            int32_t first = 0, second = 0;
            // "600x1200dpi" reads two numbers and the smaller, 600, is expected; "600dpi" stops at
            // the "d" after one number, which then stands alone.
            const int read = std::sscanf(resolution.c_str(), "%dx%d", &first, &second);
            const int32_t dpi = read == 2 ? std::min(first, second) : first;
            // The parser gives the resolution in 16.16 fixed point: 600 dpi is 600 << 16, or
            // 39321600.
            EXPECT_EQ(ppd->GetResolution(), dpi << 16) << queue << " from " << source << ": " << resolution;
        }
        ++compared;
    }
    // At least as many queues as the application has descriptions of its own, so that the test
    // cannot pass on one or two.
    EXPECT_GE(compared, 3);
}

TEST_F(QueuePPDTest, ThePlatformsQueueDescriptionComesFromTheParser) {
    // Has to come before the first printerDescription call of the test, which is to be answered by
    // the parser.
    InstallPrinterDescriptionReader();
    for (const auto& [queue, source] : queues) {
        const plat::PrinterDescription d = plat::printerDescription(queue);
        OPtr<PPDParser> ppd = LoadQueuePPD(queue);
        ASSERT_TRUE(ppd) << queue;
        size_t sized = 0;
        // Adds one for each paper with both a width and a height; those without a size are not
        // expected in the platform's list.
        for (const PPDPaper& paper : ppd->Papers())
            sized += paper.width > 0 && paper.height > 0;
        EXPECT_EQ(d.papers.size(), sized) << queue << " from " << source;
        EXPECT_EQ(d.defaultPaper, ppd->GetDefaultPaper()) << queue;
        EXPECT_EQ(d.fonts, ppd->Fonts()) << queue;
        EXPECT_TRUE(d.postScript) << queue;
    }
    // Our colour test description: its include is gone from the queue's
    // copy (CUPS keeps the one file), so A4, A3, Letter and LetterSmall.
    const plat::PrinterDescription color = plat::printerDescription(queues[1].first);
    // Fatal, because the next lines index the list.
    ASSERT_GE(color.papers.size(), 4u);
    EXPECT_EQ(color.papers[0].name, "A4");
    EXPECT_DOUBLE_EQ(color.papers[0].right, 585);
    EXPECT_EQ(color.languageLevel, 3);
}

TEST_F(QueuePPDTest, TheApplicationsDescriptionsReadWhole) {
    const fs::path ours = fs::path(IW_SOURCE_DIR) / "resources/lang/English/PPDs";
    // Read from the source folder and not through a queue, so the file it includes is found next
    // to it; the queue's copy of the same description does without those papers.
    OPtr<PPDParser> color = LoadPPDFromPath((ours / "InkwrightColor.ppd").string());
    ASSERT_TRUE(color);
    EXPECT_NE(color->FindPaper("Tabloid"), nullptr) << "read through the include beside it";
    EXPECT_EQ(color->FindPaper("Letter")->displayName, "US Letter (Letter)");
    EXPECT_EQ(color->GetResolution(), 600 << 16);
    // Angles are in 16.16 fixed point like the resolution: 15 degrees is 15 << 16.
    EXPECT_EQ(color->GetScreenAngle("150lpi.1200dpi", 2), 15 << 16);
    OPtr<PPDParser> wide = LoadPPDFromPath((ours / "InkwrightWide.ppd.gz").string());
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->GetNickName(), "Inkwright Wide 720");
    const PPDPaper* transverse = wide->FindPaper("A3.Transverse");
    ASSERT_NE(transverse, nullptr);
    // 1191 points is the long side of A3, so the transverse paper is wider than it is high and the
    // parser must not swap the sides.
    EXPECT_EQ(transverse->width, 1191 << 16) << "format 4.3 keeps the given order";
    for (const char* name : {"InkwrightMono.ppd", "InkwrightColor.ppd", "InkwrightWide.ppd.gz"}) {
        // The validity check is an extra: without the tool the loop ends and the readings above
        // still count.
        if (!test::ToolAvailable("cupstestppd"))
            break;
        EXPECT_TRUE(test::RunTool("cupstestppd -W none '" + (ours / name).string() + "'").has_value())
            << name << " is a valid description";
    }
}

TEST_F(QueuePPDTest, ADocumentsPrintJobTakesItsQueuesDescription) {
    // The colour test description's queue is the default, so a document
    // without a printer of its own prints on it.
    const std::string queue = queues.size() > 1 ? queues[1].first : queues[0].first;
    Shell(network + "lpadmin -d " + queue);
    GetPrinterServices(nullptr);
    DocMan doc;
    OPtr<PPDParser> ppd = DocumentPrinterPPD(&doc);
    ASSERT_TRUE(ppd) << queue;
    OPtr<PPDParser> direct = LoadQueuePPD(queue);
    ASSERT_TRUE(direct);
    // The two are separate readings of one description, so they are compared by nickname and not
    // as objects.
    EXPECT_EQ(ppd->GetNickName(), direct->GetNickName());
    InstallJobPrinterDescriptions();
    OPtr<PrintDoc> job(PrintDoc::Create(&doc, nullptr, true, false, false));
    // The source is taken away as soon as the job exists: the description asked for next must be
    // one the job got while it was created.
    SetJobPrinterDescriptionSource(nullptr);
    PPDParser* bound = job->GetPrinterDescription();
    ASSERT_NE(bound, nullptr) << "the job prints with its queue's description";
    EXPECT_EQ(bound->GetNickName(), direct->GetNickName());
    job->Prepare(1, 1);
    // Both sides are true or false: the emitter has screen procedures exactly when the queue's
    // description brings some.
    EXPECT_EQ(job->GetEmitter()->GetScreenProcs() != nullptr, !direct->ScreenProcs().empty());
    // The job was created on the document, so it is released here while the document still exists.
    job = nullptr;
    GetPrinterServices(nullptr);
}

}  // namespace
}  // namespace iw::queue_ppd_test

namespace iw::queue_ppd_test {
namespace {

// The Properties dialog of the print dialog (the queue's options dialog)
// lists, for every queue, the options and choices CUPS itself offers for it:
// its lists, read from the open dialog, against "lpoptions -d QUEUE -l".
TEST_F(QueuePPDTest, PropertiesDialogOffersWhatLpoptionsLists) {
    // The dialog is a Qt one and needs the platform's application object first.
    ASSERT_TRUE(plat::init(0, nullptr));
    int compared = 0;
    for (const auto& [queue, source] : queues) {
        const plat::PrinterDescription description = plat::printerDescription(queue);
        std::map<std::string, std::set<std::string>> shown;
        // The driver is set up before the dialog because editPrinterOptions does not return until
        // the dialog is closed. It is tried again while it returns false, that is until the
        // options dialog is the active modal window.
        plat::testing::repeatUntil([&shown] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QStringLiteral("printOptionsDialog"))
                return false;
            // Each list box bears its option's keyword as object name and each entry the choice's
            // keyword as data; these are compared, not the texts the user reads.
            for (QComboBox* box : dialog->findChildren<QComboBox*>()) {
                std::set<std::string>& choices = shown[box->objectName().toStdString()];
                for (int i = 0; i < box->count(); ++i)
                    choices.insert(box->itemData(i).toString().toStdString());
            }
            // Closing by reject is what makes editPrinterOptions return false below.
            dialog->reject();
            return true;
        });
        plat::PrinterOptionValues values;
        EXPECT_FALSE(plat::editPrinterOptions(0, queue, description.options, &values)) << "cancelled";
        // Still empty if the driver did not meet the dialog, or met one without any list.
        ASSERT_FALSE(shown.empty()) << queue << " from " << source << ": the dialog did not open";
        const std::string listing = Shell(network + "lpoptions -d " + queue + " -l");
        std::map<std::string, std::set<std::string>> cups = CupsOptions(listing);
        ASSERT_FALSE(cups.empty()) << queue << "\n" << listing;
        for (const auto& [keyword, choices] : cups) {
            auto it = shown.find(keyword);
            // Reported without ending the test, so that one run names all the options that differ.
            if (it == shown.end()) {
                ADD_FAILURE() << queue << " from " << source << ": " << keyword << " is not offered";
                continue;
            }
            EXPECT_EQ(it->second, choices) << queue << " from " << source << ": " << keyword;
        }
        // The other direction: the loop above goes by CUPS's options and would not notice one that
        // the dialog alone has.
        for (const auto& [keyword, choices] : shown)
            EXPECT_TRUE(cups.count(keyword)) << queue << " from " << source << ": " << keyword << " beyond CUPS's";
        ++compared;
    }
    EXPECT_GE(compared, 3);
}

}  // namespace
}  // namespace iw::queue_ppd_test

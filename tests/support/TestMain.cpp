// The main of every test program: runs the tests with a home of their own.
//
// The program and Qt keep state under the user's folders: preferences and
// the language module's copies under XDG_CONFIG_HOME, the file choosers'
// history in QtProject.conf, caches under XDG_CACHE_HOME, the one-instance
// socket under XDG_RUNTIME_DIR. A test process that used the real ones would
// change the user's settings, see what earlier runs or the user left there,
// and meet the other test processes of a parallel run. So each process gets a
// fresh folder under the temporary folder, with HOME and the XDG base folders
// inside it, and removes it when the tests are done. A test that needs other
// folders sets them itself and puts these back.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Makes the folder and points the variables into it; the folder, or empty
// when it could not be made (the tests then do not run).
fs::path MakeTestHome() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "iw-test-home-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    const fs::path root = pattern;
    static const struct {
        const char* name;
        const char* relative;
    } kVariables[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_RUNTIME_DIR", "run"},
    };
    for (const auto& variable : kVariables) {
        const fs::path dir = root / variable.relative;
        fs::create_directories(dir, ec);
        if (ec) {
            fs::remove_all(root, ec);
            return {};
        }
        ::setenv(variable.name, dir.c_str(), 1);
    }
    // Qt and the one-instance socket refuse a runtime folder others may read.
    ::chmod((root / "run").c_str(), 0700);
    return root;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = MakeTestHome();
    if (root.empty()) {
        std::perror("cannot make the tests' home folder");
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    fs::remove_all(root, ec);
    return result;
}

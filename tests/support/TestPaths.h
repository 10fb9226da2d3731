#pragma once
// Where the tests find their fixtures and the source tree: IW_TEST_DATA_DIR
// and IW_SOURCE_DIR, as C strings. CTest sets the environment variables
// IW_TEST_DATA and IW_SOURCE_DIR; a test program started by hand finds the
// tree from its own location (<source>/build/<tree>/bin/<program>).
//
// The paths are looked up at run time rather than compiled in, so that object
// files do not depend on the folder of the checkout and ccache can share them
// between clones. Every test program includes this header automatically.

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace iw_testpaths {

inline std::string SourceFromProgram() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    for (int up = 0; up < 4; ++up) {  // program, bin, tree, build
        size_t slash = path.rfind('/');
        if (slash == std::string::npos) return ".";
        path.erase(slash);
    }
    return path;
}

inline const std::string& SourceDir() {
    static const std::string dir = [] {
        const char* env = std::getenv("IW_SOURCE_DIR");
        return env && *env ? std::string(env) : SourceFromProgram();
    }();
    return dir;
}

inline const std::string& TestDataDir() {
    static const std::string dir = [] {
        const char* env = std::getenv("IW_TEST_DATA");
        return env && *env ? std::string(env) : SourceDir() + "/tests/data";
    }();
    return dir;
}

}  // namespace iw_testpaths

#define IW_SOURCE_DIR (::iw_testpaths::SourceDir().c_str())
#define IW_TEST_DATA_DIR (::iw_testpaths::TestDataDir().c_str())

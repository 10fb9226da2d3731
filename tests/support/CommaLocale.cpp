#include "support/CommaLocale.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/ExternalTool.h"

namespace iw::test {

namespace commalocale_detail {

constexpr const char* kLocaleName = "iw_COMMA";

// The numeric category of a German-style locale: "," as the decimal mark,
// "." between thousands. The other categories are the POSIX ones.
constexpr const char* kLocaleSource =
    "LC_NUMERIC\n"
    "decimal_point \"<U002C>\"\n"
    "thousands_sep \"<U002E>\"\n"
    "grouping 3;3\n"
    "END LC_NUMERIC\n";

// The compiled locale's folder, made on first use and removed at exit.
struct CompiledLocale {
    std::string folder;  // empty when it could not be made
    std::string error;
    CompiledLocale() {
        char pattern[] = "/tmp/iw_comma_locale_XXXXXX";
        if (!mkdtemp(pattern)) {
            error = "no temporary folder";
            return;
        }
        const std::string dir = pattern;
        {
            std::ofstream source(dir + "/comma.src");
            source << kLocaleSource;
        }
        // -c: write the locale although the categories other than
        // LC_NUMERIC are left at their defaults (localedef then exits with
        // 1 for its warnings).
        const std::string out = dir + "/" + kLocaleName;
        RunTool("localedef -c -i '" + dir + "/comma.src' '" + out + "' >/dev/null 2>&1; exit 0");
        if (!std::filesystem::exists(out + "/LC_NUMERIC")) {
            error = "localedef could not compile a locale into " + dir +
                    " (it needs libc-bin and the charmaps of the 'locales' package)";
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
            return;
        }
        folder = dir;
    }
    ~CompiledLocale() {
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
};

CompiledLocale& TheCompiledLocale() {
    static CompiledLocale locale;
    return locale;
}

}  // namespace commalocale_detail

CommaLocaleScope::CommaLocaleScope() {
    const commalocale_detail::CompiledLocale& compiled = commalocale_detail::TheCompiledLocale();
    if (compiled.folder.empty()) {
        reason_ = compiled.error;
        return;
    }
    const char* current = std::setlocale(LC_ALL, nullptr);
    savedLocale_ = current ? current : "C";
    if (const char* path = std::getenv("LOCPATH")) {
        hadLocPath_ = true;
        savedLocPath_ = path;
    }
    setenv("LOCPATH", compiled.folder.c_str(), 1);
    if (!std::setlocale(LC_ALL, commalocale_detail::kLocaleName)) {
        reason_ = "setlocale refused the compiled locale";
        RestoreLocPath();
        return;
    }
    active_ = true;
}

CommaLocaleScope::~CommaLocaleScope() {
    if (!active_)
        return;
    // LOCPATH first: the locale we return to may live in the system's folder.
    RestoreLocPath();
    std::setlocale(LC_ALL, savedLocale_.c_str());
}

void CommaLocaleScope::RestoreLocPath() {
    if (hadLocPath_)
        setenv("LOCPATH", savedLocPath_.c_str(), 1);
    else
        unsetenv("LOCPATH");
}

std::string PrintfFixed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

}  // namespace iw::test

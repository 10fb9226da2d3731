#pragma once
// Helpers of the font tests: fontTools readings of a font file, fonts
// installed for one test under other family names (in the test process's
// own ~/.fonts, which the pinned font configuration watches), and the
// formulas the family tables follow.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Render/CIwFont.h"
#include "platform/font.h"
#include "platform/qt/testing.h"

namespace iw::fonttest {

inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kLiberationSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
inline constexpr const char* kLiberationSansBold = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf";
inline constexpr const char* kLiberationSerif = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
// An OpenType (CFF) face kerned by GPOS alone; outside the tests' font
// configuration, so tests install a copy.
inline constexpr const char* kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// fontTools' reading of a font file (tests/support/font_oracle.py).
struct Oracle {
    int upem = 0, winAscent = 0, winDescent = 0, xAvg = 0;
    std::string psName;
    std::map<int, int> advances;                    // cp1252 code -> units
    std::map<std::pair<int, int>, int> kern, gpos;  // code pair -> units

    // The em and cell of a font made 512 units high (cell).
    int Em512() const { return int(std::lround(512.0 * upem / (winAscent + winDescent))); }
    int Px(int units) const { return int(std::lround(double(units) * Em512() / upem)); }
    int Cell512() const { return Px(winAscent) + Px(winDescent); }
};

inline Oracle ReadOracle(const std::string& file, const std::string& pairs = "") {
    Oracle o;
    const std::string command =
        "/usr/bin/python3 " + std::string(IW_SOURCE_DIR) + "/tests/support/font_oracle.py '" + file + "' " + pairs;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return o;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        int a = 0, b = 0, c = 0;
        if (key == "upem")
            in >> o.upem;
        else if (key == "winAscent")
            in >> o.winAscent;
        else if (key == "winDescent")
            in >> o.winDescent;
        else if (key == "xAvgCharWidth")
            in >> o.xAvg;
        else if (key == "psname")
            in >> o.psName;
        else if (key == "advance" && (in >> a >> b))
            o.advances[a] = b;
        else if (key == "kern" && (in >> a >> b >> c))
            o.kern[{a, b}] = c;
        else if (key == "gpos" && (in >> a >> b >> c))
            o.gpos[{a, b}] = c;
    }
    ::pclose(pipe);
    return o;
}

// Every kerning pair of a file among the cp1252 codes, in font units
// (tests/support/kern_oracle.py): source "kern", "gpos", or empty for the
// 'kern' table when the file has one, else GPOS.
struct KernOracle {
    int upem = 0;
    std::map<std::pair<int, int>, int> pairs;
};

inline KernOracle ReadKernOracle(const std::string& file, const std::string& source = "") {
    KernOracle o;
    const std::string command = "/usr/bin/python3 " + std::string(IW_SOURCE_DIR) + "/tests/support/kern_oracle.py '" +
                                file + "' " + source;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return o;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        int a = 0, b = 0, c = 0;
        if (key == "upem")
            in >> o.upem;
        else if (key == "pair" && (in >> a >> b >> c))
            o.pairs[{a, b}] = c;
    }
    ::pclose(pipe);
    return o;
}

// A font-unit amount as a 16.16 fraction of the em, rounded.
inline int32_t EmFraction(int64_t units, int64_t upem) {
    const int64_t scaled = units * 65536;
    return static_cast<int32_t>(scaled >= 0 ? (scaled + upem / 2) / upem : -((-scaled + upem / 2) / upem));
}

// Fonts installed for one test: copies of a file under other family names.
class InstalledFonts {
public:
    struct Font {
        Font(std::string sourceFile, std::string familyName, bool withoutKerning = false, std::string psName = "",
             bool withoutKernTable = false)
            : source(std::move(sourceFile)), family(std::move(familyName)), noKerning(withoutKerning),
              postScriptName(std::move(psName)), noKernTable(withoutKernTable) {}
        std::string source;
        std::string family;
        bool noKerning = false;
        std::string postScriptName;  // empty: the family without blanks
        bool noKernTable = false;    // the 'kern' table dropped, GPOS kept
    };

    explicit InstalledFonts(const std::vector<Font>& fonts) {
        dir_ = std::filesystem::path(std::getenv("HOME")) / ".fonts";
        std::filesystem::create_directories(dir_);
        plat::testing::useFontConfig("");
        plat::fontsChanged();
        NextSecond();
        int n = 0;
        for (const Font& f : fonts) {
            const std::filesystem::path target = dir_ / ("installed" + std::to_string(n++) + ".ttf");
            const std::string command = "/usr/bin/python3 " + std::string(IW_SOURCE_DIR) +
                                        "/tests/support/font_rename.py '" + f.source + "' '" + target.string() +
                                        "' '" + f.family + "'" + (f.noKerning ? " --no-kerning" : "") + (f.noKernTable ? " --no-kern-table" : "") +
                                        (f.postScriptName.empty() ? "" : " --ps '" + f.postScriptName + "'");
            ok_ = ok_ && std::system(command.c_str()) == 0;
        }
        plat::fontsChanged();
        RefreshFonts();
    }
    ~InstalledFonts() {
        NextSecond();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        plat::fontsChanged();
        RefreshFonts();
    }
    bool ok() const { return ok_; }

    // fontconfig compares folder times in whole seconds with its last check.
    static void NextSecond() {
        const time_t now = ::time(nullptr);
        while (::time(nullptr) == now)
            ::usleep(20000);
    }

private:
    std::filesystem::path dir_;
    bool ok_ = true;
};

}  // namespace iw::fonttest

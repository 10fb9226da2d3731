#pragma once
// A small bitmap font written by a test: a BDF file of one 16-pixel strike
// (ascent 12, descent 4, every character 8 pixels wide) whose letters are
// shapes a test can find on pixels, and a fontconfig configuration that
// lists its folder (with DejaVu, for a default font) and accepts bitmap
// faces.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace iw::test {

inline constexpr const char* kBdfFamily = "Ink Test Bitmap";

// 'L': a two-pixel bar down the left (rows 0 to 11, the ascent) and a
// two-pixel foot on the baseline (rows 10 and 11). 'I': the bar alone.
// ' ': empty. Rows are listed from the top of the 16-row cell.
inline std::string BdfGlyph(const char* name, int code, bool foot, bool bar) {
    std::string g = "STARTCHAR " + std::string(name) + "\nENCODING " + std::to_string(code) +
                    "\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 16 0 -4\nBITMAP\n";
    for (int row = 0; row < 16; ++row) {
        int bits = 0;
        if (bar && row < 12)
            bits |= 0xC0;
        if (foot && (row == 10 || row == 11))
            bits |= 0xFF;
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", bits);
        g += std::string(hex) + "\n";
    }
    return g + "ENDCHAR\n";
}

// Writes the font into dir and a configuration beside it; answers the
// configuration's path.
inline std::string WriteBdfFont(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "fonts");
    std::ofstream bdf(dir / "fonts" / "inktest16.bdf");
    bdf << "STARTFONT 2.1\nFONT -Ink-Ink Test Bitmap-Medium-R-Normal--16-160-75-75-C-80-ISO10646-1\n"
           "SIZE 16 75 75\nFONTBOUNDINGBOX 8 16 0 -4\nSTARTPROPERTIES 8\nFAMILY_NAME \"Ink Test Bitmap\"\n"
           "WEIGHT_NAME \"Medium\"\nSLANT \"R\"\nPIXEL_SIZE 16\nFONT_ASCENT 12\nFONT_DESCENT 4\n"
           "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 3\n"
        << BdfGlyph("space", 32, false, false) << BdfGlyph("I", 'I', false, true) << BdfGlyph("L", 'L', true, true)
        << "ENDFONT\n";
    bdf.close();
    const std::filesystem::path conf = dir / "fonts.conf";
    std::ofstream out(conf);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        << "  <dir>" << (dir / "fonts").string() << "</dir>\n"
        << "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
        << "  <cachedir>" << (dir / "cache").string() << "</cachedir>\n</fontconfig>\n";
    return conf.string();
}

}  // namespace iw::test

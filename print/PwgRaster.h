#pragma once
// PWG raster (the public "image/pwg-raster" format of IPP printers): the
// sync word "RaS2", then for every page a 1796-byte header of big-endian
// fields and the page's lines. Each line is compressed: one byte counting
// how many times the line repeats after the first (0-255), then runs of
// pixels, each a control byte: 0-127 the next pixel stands for 1-128
// equal pixels, 129-255 the next 257 - n pixels (2-128) are literal. The
// byte 128 is never written. Pixels here are 24-bit sRGB, 8 bits a colour,
// top line first.

#include <cstdint>
#include <string>
#include <vector>

namespace iw {

inline constexpr char kPwgSyncWord[] = "RaS2";
inline constexpr size_t kPwgHeaderSize = 1796;
// The colour space code of sRGB.
inline constexpr uint32_t kPwgColorSpaceSrgb = 19;

struct PwgPageInfo {
    uint32_t width = 0;        // pixels
    uint32_t height = 0;       // lines
    uint32_t dpiX = 72, dpiY = 72;
    // The paper in points (the header keeps whole points).
    uint32_t paperWidth = 612, paperHeight = 792;
    // The copies the header announces (1: the job draws its own copies).
    uint32_t copies = 1;
    // How many pages the job has (0: not known).
    uint32_t totalPages = 0;
    // The media's name ("na_letter_8.5x11in"); may be empty.
    std::string pageSizeName;
};

// The page's header: exactly kPwgHeaderSize bytes.
std::vector<uint8_t> PwgPageHeader(const PwgPageInfo& info);

// The page's compressed lines; rgb holds width x height pixels of 3 bytes,
// top line first. An rgb shorter than that gives nothing.
std::vector<uint8_t> PwgEncodeLines(const PwgPageInfo& info, const uint8_t* rgb, size_t size);

// The header and the lines of one page, appended to out.
void AppendPwgPage(std::vector<uint8_t>& out, const PwgPageInfo& info, const uint8_t* rgb, size_t size);

// The PWG name of a paper of width x height points: the Letter, Legal, A4,
// A3, A5 and Tabloid sizes by name, others as "custom_<w>x<h>mm".
std::string PwgPaperName(double widthPoints, double heightPoints);

}  // namespace iw

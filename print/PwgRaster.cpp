/*
 * Turns a page of 24-bit pixels into PWG raster bytes. AppendPwgPage joins a fixed-size header
 * from PwgPageHeader and the packed lines from PwgEncodeLines, which folds identical neighbouring
 * lines together and has EncodeLine pack one line of each group. None of these functions writes
 * the sync word, so the caller puts it into the output before the first page. No state is kept
 * between pages.
 */
#include "print/PwgRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace iw {

namespace {

void Put32(std::vector<uint8_t>& h, size_t at, uint32_t v) {
    h[at] = static_cast<uint8_t>(v >> 24);
    h[at + 1] = static_cast<uint8_t>(v >> 16);
    h[at + 2] = static_cast<uint8_t>(v >> 8);
    h[at + 3] = static_cast<uint8_t>(v);
}

// Writes no terminator itself: a text cut at 63 bytes ends in 0 only because the header was filled
// with zeros beforehand.
void PutText(std::vector<uint8_t>& h, size_t at, const std::string& text) {
    // 64 bytes, the last always 0.
    std::memcpy(h.data() + at, text.data(), std::min<size_t>(text.size(), 63));
}

bool SamePixel(const uint8_t* a, const uint8_t* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Packs one line greedily from the left. For pixels A B C D D it writes 254 and A B C (257 - 3),
// then 1 and D for the pair.
void EncodeLine(std::vector<uint8_t>& out, const uint8_t* line, uint32_t width) {
    uint32_t x = 0;
    while (x < width) {
        const uint8_t* p = line + size_t{x} * 3;
        uint32_t run = 1;
        while (x + run < width && run < 128 && SamePixel(p, p + size_t{run} * 3))
            ++run;
        // A last pixel standing alone is written as a run of one, control byte 0.
        if (run >= 2 || x + 1 == width) {
            out.push_back(static_cast<uint8_t>(run - 1));
            out.insert(out.end(), p, p + 3);
            x += run;
            continue;
        }
        // Literal pixels up to the next pair of equal ones.
        uint32_t count = 1;
        while (x + count < width && count < 128) {
            const uint8_t* q = line + size_t{x + count} * 3;
            // The pair is left for the next round, where it packs as a run; the width test keeps q
            // + 3 from reading past the line.
            if (x + count + 1 < width && SamePixel(q, q + 3))
                break;
            ++count;
        }
        if (count == 1) {
            out.push_back(0);
            out.insert(out.end(), p, p + 3);
        } else {
            out.push_back(static_cast<uint8_t>(257 - count));
            out.insert(out.end(), p, p + size_t{count} * 3);
        }
        x += count;
    }
}

}  // namespace

std::vector<uint8_t> PwgPageHeader(const PwgPageInfo& info) {
    std::vector<uint8_t> h(kPwgHeaderSize, 0);
    PutText(h, 192, "");                 // PrintContentOptimize
    Put32(h, 276, info.dpiX);            // HWResolution
    Put32(h, 280, info.dpiY);
    Put32(h, 340, info.copies);          // NumCopies
    Put32(h, 352, info.paperWidth);      // PageSize, points
    Put32(h, 356, info.paperHeight);
    Put32(h, 372, info.width);           // Width
    Put32(h, 376, info.height);          // Height
    Put32(h, 384, 8);                    // BitsPerColor
    Put32(h, 388, 24);                   // BitsPerPixel
    Put32(h, 392, info.width * 3);       // BytesPerLine
    Put32(h, 396, 0);                    // ColorOrder: chunky
    Put32(h, 400, kPwgColorSpaceSrgb);   // ColorSpace
    Put32(h, 420, 3);                    // NumColors
    Put32(h, 452, info.totalPages);      // TotalPageCount
    Put32(h, 456, 1);                    // CrossFeedTransform
    Put32(h, 460, 1);                    // FeedTransform
    // The box's left and top stay 0 from the fill, so it covers the whole page.
    Put32(h, 472, info.width);           // ImageBoxRight
    Put32(h, 476, info.height);          // ImageBoxBottom
    Put32(h, 480, 0x00FFFFFF);           // AlternatePrimary: white
    PutText(h, 1732, info.pageSizeName); // PageSizeName
    return h;
}

std::vector<uint8_t> PwgEncodeLines(const PwgPageInfo& info, const uint8_t* rgb, size_t size) {
    std::vector<uint8_t> out;
    const size_t lineBytes = size_t{info.width} * 3;
    // The zero width test must come before the division by lineBytes. Dividing also avoids a
    // product that could overflow: 100 x 10 pixels need 3000 bytes, and 2999 / 300 = 9 is below
    // 10, so nothing is encoded.
    if (!rgb || info.width == 0 || info.height == 0 || size / lineBytes < info.height)
        return out;
    uint32_t y = 0;
    while (y < info.height) {
        const uint8_t* line = rgb + size_t{y} * lineBytes;
        uint32_t repeats = 0;
        // 300 identical lines become two groups: 255 for the first 256 lines, then 43 for the
        // other 44.
        while (y + repeats + 1 < info.height && repeats < 255 &&
               std::memcmp(line, line + size_t{repeats + 1} * lineBytes, lineBytes) == 0)
            ++repeats;
        out.push_back(static_cast<uint8_t>(repeats));
        EncodeLine(out, line, info.width);
        y += repeats + 1;
    }
    return out;
}

void AppendPwgPage(std::vector<uint8_t>& out, const PwgPageInfo& info, const uint8_t* rgb, size_t size) {
    const std::vector<uint8_t> header = PwgPageHeader(info);
    const std::vector<uint8_t> lines = PwgEncodeLines(info, rgb, size);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), lines.begin(), lines.end());
}

// Sides are compared smaller with smaller, so 792 x 612 is also na_letter; each may differ by less
// than 1.5 points. A custom name keeps the order given: 300 x 400 points become custom_106x141mm.
std::string PwgPaperName(double w, double h) {
    struct Named {
        const char* name;
        double w, h;
    };
    static const Named kNamed[] = {
        {"na_letter_8.5x11in", 612, 792},   {"na_legal_8.5x14in", 612, 1008}, {"na_ledger_11x17in", 792, 1224},
        {"iso_a4_210x297mm", 595.28, 841.89}, {"iso_a3_297x420mm", 841.89, 1190.55},
        {"iso_a5_148x210mm", 419.53, 595.28},
    };
    const double lo = std::min(w, h), hi = std::max(w, h);
    for (const Named& n : kNamed)
        if (std::fabs(lo - n.w) < 1.5 && std::fabs(hi - n.h) < 1.5)
            return n.name;
    char text[64];
    std::snprintf(text, sizeof text, "custom_%.0fx%.0fmm", w * 25.4 / 72.0, h * 25.4 / 72.0);
    return text;
}

}  // namespace iw

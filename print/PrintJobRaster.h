#pragma once
// The print job on a printer that takes no PostScript: every printer page
// (copy, selected page, tile) is drawn by the program's own drawing code
// into pixels at the queue's resolution on the job's paper and the pages go
// to the queue as one "image/pwg-raster" job (print/PwgRaster.h). Copies
// are drawn as often as asked, so the queue is sent no copies option.
// Plates are not separated: a raster printer gets the composite page.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Geometry/FixedRect.h"

namespace iw {

class CIwPrinter;
class DocMan;
class PrintDoc;
struct PwgPageInfo;

struct RasterJobPlan {
    DocMan* document = nullptr;
    PrintDoc* job = nullptr;         // its pages already prepared
    CIwPrinter* printer = nullptr;   // the queue (required)
    const std::vector<uint8_t>* pages = nullptr;  // 1: print the page
    int32_t first = 0, last = 0;     // the selected range (0: none)
    int32_t copies = 1;
    bool printArea = false;
    FixedRect area{};
    std::string title;
    std::string outputPath;          // the job goes to this file instead
    // Between printer pages: true to stop (the user's cancel).
    bool (*aborted)() = nullptr;
};

// The queue's resolution for raster pages: the device mode's (x, y), 300
// dots per inch where it gives none; lowered together, as needed, so that
// neither side of the paper passes the longest raster the drawing code
// makes.
void RasterJobResolution(int32_t modeX, int32_t modeY, double paperWidth, double paperHeight, uint32_t* dpiX,
                         uint32_t* dpiY);

// The current printer page of the job (its page and tile selected) drawn on
// white paper: the tile's elements placed as the PostScript page set-up
// places them (PagePaperTransform), clipped to the tile. rgb gets width x height pixels of 3 bytes, top line first.
// A PostScript-style affine map (x' = a x + c y + e, y' = b x + d y + f).
// Translate and Concat apply their step to points before the map already
// held, as the PostScript operators do to the current matrix.
struct PaperTransform {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    void Concat(const PaperTransform& m) {
        const PaperTransform t = *this;
        a = m.a * t.a + m.b * t.c;
        b = m.a * t.b + m.b * t.d;
        c = m.c * t.a + m.d * t.c;
        d = m.c * t.b + m.d * t.d;
        e = m.e * t.a + m.f * t.c + t.e;
        f = m.e * t.b + m.f * t.d + t.f;
    }
    void Translate(double x, double y) { Concat(PaperTransform{1, 0, 0, 1, x, y}); }
    void Apply(double x, double y, double* ox, double* oy) const {
        *ox = a * x + c * y + e;
        *oy = b * x + d * y + f;
    }
    // False for a map that flattens the plane.
    bool Invert() {
        const double det = a * d - b * c;
        if (det == 0)
            return false;
        const PaperTransform t = *this;
        a = t.d / det;
        b = -t.b / det;
        c = -t.c / det;
        d = t.a / det;
        e = (t.c * t.f - t.d * t.e) / det;
        f = (t.b * t.e - t.a * t.f) / det;
        return true;
    }
    // The bounds of the rectangle's four corners under the map.
    void Bounds(double x0, double y0, double x1, double y1, double* bx0, double* by0, double* bx1, double* by1) const {
        const double xs[2] = {x0, x1}, ys[2] = {y0, y1};
        bool first = true;
        for (double x : xs)
            for (double y : ys) {
                double px = 0, py = 0;
                Apply(x, y, &px, &py);
                *bx0 = first ? px : std::min(*bx0, px);
                *by0 = first ? py : std::min(*by0, py);
                *bx1 = first ? px : std::max(*bx1, px);
                *by1 = first ? py : std::max(*by1, py);
                first = false;
            }
    }
};

// How the PostScript page set-up places the current tile on the paper:
// turn, centring offset, mirror, imageable corner, scale, tile start and
// mark margins, in the order the page's set-up writes them.
PaperTransform PagePaperTransform(const PrintDoc* job);

void DrawRasterPrinterPage(DocMan* document, PrintDoc* job, const PwgPageInfo& info, std::vector<uint8_t>* rgb);

// The whole job; true when the queue took it whole. false when the queue
// could not start it, a send failed (the queue's job is then cancelled) or
// the user cancelled (*cancelled set; the queue keeps nothing).
bool RunRasterPrintJob(const RasterJobPlan& plan, bool* cancelled);

}  // namespace iw

#pragma once
// The print job on a printer that takes no PostScript: every printer page
// (copy, selected page, tile) is drawn by the program's own drawing code
// into pixels at the queue's resolution on the job's paper and the pages go
// to the queue as one "image/pwg-raster" job (print/PwgRaster.h). Copies
// are drawn as often as asked, so the queue is sent no copies option.
// Plates are not separated: a raster printer gets the composite page.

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
// white paper: the tile's elements at the job's scale, the tile centred on
// the paper. rgb gets width x height pixels of 3 bytes, top line first.
void DrawRasterPrinterPage(DocMan* document, PrintDoc* job, const PwgPageInfo& info, std::vector<uint8_t>* rgb);

// The whole job; true when the queue took it whole. false when the queue
// could not start it, a send failed (the queue's job is then cancelled) or
// the user cancelled (*cancelled set; the queue keeps nothing).
bool RunRasterPrintJob(const RasterJobPlan& plan, bool* cancelled);

}  // namespace iw

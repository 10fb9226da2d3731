/*
 * Draws each printer page of a job into an RGB buffer and sends it to the queue as PWG raster. One
 * resolution and pixel size are fixed for the whole job before it starts, then the loops walk
 * copies, selected pages and tiles. Drawing reads the PrintDoc's current page and tile, so
 * SetupPage and SelectTile have to run first. PagePaperTransform gives the map from page to paper,
 * and its inverse finds the drawn pixel for each device pixel. A failure while pages are drawn or
 * sent travels as an exception to the single catch that cancels the queue's job.
 */
#include "print/PrintJobRaster.h"

#include <algorithm>
#include <cmath>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Db/PlacedRaster.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Paint/PSEmitter.h"
#include "fonts/CIwPrinter.h"
#include "platform/print.h"
#include "print/PrintDoc.h"
#include "print/PwgRaster.h"

namespace iw {

namespace {

constexpr uint32_t kDefaultRasterDpi = 300;

// The comparisons are strict, so boxes that merely share an edge do not count: spans 0 to 10 and
// 10 to 20 fail at 10 < 10.
bool Overlaps(const FixedRect& a, const FixedRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The elements of the block's printing layers that meet the box, in drawing
// order.
OPtr<MList> TileElements(DocMan* document, PrintDoc* job, const FixedRect& box) {
    OPtr<MList> list{NewMList()};
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* layers = block ? block->GetLayerList() : nullptr;
    const int32_t flags = job->GetEmitter() ? job->GetEmitter()->GetFlags() : 0;
    // A selection-only job draws the selection, in its order, as the
    // PostScript path writes it.
    if (GetTagBool(job, printtag::kSelectionOnly) && document) {
        // This branch makes no layer test, so a selected element is taken whatever its layer's
        // PrintsWith would answer. Hidden elements, those without bounds and those outside the box
        // still drop out.
        List* selection = document->GetSelection();
        for (int32_t i = 0; selection && i < selection->Count(); ++i) {
            auto* e = ObjectCast<Element>(selection->At(i));
            FixedRect bounds{};
            if (e && !e->IsHidden() && e->GetBBox(1, &bounds) && Overlaps(bounds, box))
                list->Append(e);
        }
        return list;
    }
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || !layer->PrintsWith(flags))
            continue;
        for (int16_t k = 0; k < layer->GetCount(); ++k) {
            Element* e = layer->GetElem(k);
            FixedRect bounds{};
            if (!e || e->IsHidden() || !e->GetBBox(1, &bounds) || !Overlaps(bounds, box))
                continue;
            list->Append(e);
        }
    }
    return list;
}

// Sends the bytes; a failed send raises so that the job is cancelled.
void Send(plat::RawJob& raw, const std::vector<uint8_t>& bytes) {
    if (!bytes.empty() && !raw.write(bytes.data(), bytes.size()))
        Raise(err::kWriteFailed);
}

}  // namespace

void RasterJobResolution(int32_t modeX, int32_t modeY, double paperWidth, double paperHeight, uint32_t* dpiX,
                         uint32_t* dpiY) {
    uint32_t x = modeX > 0 ? static_cast<uint32_t>(modeX) : kDefaultRasterDpi;
    // A missing vertical resolution copies the horizontal one: 600 and 0 give 600 by 600, while 0
    // and 0 give 300 by 300.
    uint32_t y = modeY > 0 ? static_cast<uint32_t>(modeY) : x;
    // Paper sizes are in points, 72 to the inch: a 612 by 792 sheet at 600 dpi has a longest side
    // of 792 * 600 / 72 = 6600 pixels, and that is held against the limit.
    const double longest = std::max(paperWidth * x, paperHeight * y) / 72.0;
    if (longest > kMaxRasterSide) {
        // Both axes by the same factor: a page keeps its proportions.
        const double factor = kMaxRasterSide / longest;
        // Rounding down keeps the longer side from passing the limit again; the minimum of 1 keeps
        // the resolution from reaching 0.
        x = std::max<uint32_t>(1, static_cast<uint32_t>(std::floor(x * factor)));
        y = std::max<uint32_t>(1, static_cast<uint32_t>(std::floor(y * factor)));
    }
    *dpiX = x;
    *dpiY = y;
}

PaperTransform PagePaperTransform(const PrintDoc* job) {
    // The page set-up of the PostScript page, operator by operator: each
    // step is applied to the points before the steps ahead of it.
    PaperTransform m;
    const auto d = [](Fixed v) { return FixedToDouble(v); };
    if (job->IsRotated()) {
        // "0 w translate -90 rotate", w the turned paper's width.
        m.Translate(0, d(RectWidth(job->GetPaperRect())));
        // With the translation above, this takes (x, y) to (y, w - x): for w = 792 the point (100,
        // 50) lands at (50, 692). Without the translation the turned page would lie below the
        // paper.
        m.Concat(PaperTransform{0, -1, 1, 0, 0, 0});
    }
    m.Translate(d(job->GetCenterOffset().x), d(job->GetCenterOffset().y));
    if (GetTagBool(job, printtag::kMirrored)) {
        // Mirrors about the paper's vertical centre line: x becomes x0 + x1 - x, so on paper from
        // 0 to 612 a point at 100 moves to 512.
        m.Translate(d(job->GetPaperRect().x1) + d(job->GetPaperRect().x0), 0);
        m.Concat(PaperTransform{-1, 0, 0, 1, 0, 0});
    }
    const bool inside = GetTagBool(job, printtag::kScaleToFit) || GetTagInt(job, printtag::kTiling) == kTilingAuto;
    if (inside)
        m.Translate(d(job->GetImageableRect().x0), d(job->GetImageableRect().y0));
    const double sx = d(job->HorizontalScale()), sy = d(job->VerticalScale());
    m.Concat(PaperTransform{sx, 0, 0, sy, 0, 0});
    // This step sits inside the scale, so the tile start is in page units: at scale 0.5 a tile
    // starting at 400 puts page x 500 at 50 points, before the outer offsets.
    m.Translate(-d(job->GetTileStart().x), -d(job->GetTileStart().y));
    const Fixed* margins = job->GetMarkMargins();
    // The margin is divided by the scale because the map already holds that scale: 18 points at
    // 0.5 go in as 36 and come out as 18 on paper.
    if (inside && (margins[0] != 0 || margins[3] != 0))
        m.Translate(d(margins[0]) / sx, d(margins[0]) / sy);
    return m;
}

void DrawRasterPrinterPage(DocMan* document, PrintDoc* job, const PwgPageInfo& info, std::vector<uint8_t>* rgb) {
    // White comes first, so the early returns below leave a blank page of full size, which the
    // caller still sends.
    rgb->assign(size_t{info.width} * info.height * 3, 255);
    const FixedRect tile = job->GetTileRect();
    if (tile.x1 <= tile.x0 || tile.y1 <= tile.y0 || info.width == 0 || info.height == 0)
        return;
    const double sx = FixedToDouble(job->HorizontalScale()), sy = FixedToDouble(job->VerticalScale());
    // Tested before PagePaperTransform, which divides the mark margins by these scales.
    if (!(sx > 0) || !(sy > 0))
        return;
    // Where the tile lands on the paper (points, origin at the bottom
    // left), as the PostScript page set-up places it; the page's clip is
    // the tile.
    const PaperTransform toPaper = PagePaperTransform(job);
    PaperTransform toPage = toPaper;
    if (!toPage.Invert())
        return;
    const double paperW = info.paperWidth, paperH = info.paperHeight;
    double px0 = 0, py0 = 0, px1 = 0, py1 = 0;
    toPaper.Bounds(FixedToDouble(tile.x0), FixedToDouble(tile.y0), FixedToDouble(tile.x1), FixedToDouble(tile.y1), &px0,
                   &py0, &px1, &py1);
    px0 = std::max(px0, 0.0);
    py0 = std::max(py0, 0.0);
    px1 = std::min(px1, paperW);
    py1 = std::min(py1, paperH);
    // Device pixels whose centres the tile covers; rows run from the top.
    const double kx = info.dpiX / 72.0, ky = info.dpiY / 72.0;
    // ceil(v - 0.5) is the first pixel whose centre lies at or past v. At 300 dpi a tile from 72
    // to 144 points covers columns 300 up to, but not including, 600.
    const auto col0 = static_cast<int32_t>(std::max(0.0, std::ceil(px0 * kx - 0.5)));
    const auto col1 = static_cast<int32_t>(std::min<double>(info.width, std::ceil(px1 * kx - 0.5)));
    // Rows are measured down from the paper's top edge, so the tile's upper bound py1 gives the
    // first row.
    const auto row0 = static_cast<int32_t>(std::max(0.0, std::ceil((paperH - py1) * ky - 0.5)));
    const auto row1 = static_cast<int32_t>(std::min<double>(info.height, std::ceil((paperH - py0) * ky - 0.5)));
    if (col1 <= col0 || row1 <= row0)
        return;
    // The part of the page those pixels show.
    double bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    // Mapped back from bounds already cut to the paper, so elements lying wholly off the sheet are
    // not collected.
    toPage.Bounds(px0, py0, px1, py1, &bx0, &by0, &bx1, &by1);
    FixedRect box{DoubleToFixed(bx0), DoubleToFixed(by0), DoubleToFixed(bx1), DoubleToFixed(by1)};
    if (box.x1 <= box.x0 || box.y1 <= box.y0)
        return;
    OPtr<MList> elements = TileElements(document, job, box);
    if (elements->Count() == 0)
        return;
    // The drawing code draws at one scale: the finer of the device's axes.
    const double scale = std::max(kx * sx, ky * sy);
    const double boxW = bx1 - bx0, boxH = by1 - by0;
    // At least one pixel each way, so that a sliver of a box still asks for a real bitmap.
    const auto drawW = std::max<int32_t>(1, static_cast<int32_t>(std::lround(boxW * scale)));
    const auto drawH = std::max<int32_t>(1, static_cast<int32_t>(std::lround(boxH * scale)));
    plat::Bitmap drawn;
    {
        PlacedRasterPrintJob scope(job);
        drawn = DrawElementsToBitmap(elements.get(), box, DoubleToFixed(scale), drawW, drawH);
    }
    // Read top line first whatever the bitmap's row order.
    if (!drawn.empty() && !drawn.topDown())
        drawn = drawn.convert(24, true, {});
    // Checked after the conversion, so an empty result from either step raises and the job is
    // cancelled instead of sending a page without its content.
    if (drawn.empty())
        Raise(err::kMemory);
    // Each device pixel takes the drawn pixel under its centre: turned
    // and mirrored pages are the same drawing read in another order.
    const double ux = drawn.width() / boxW, uy = drawn.height() / boxH;
    for (int32_t row = row0; row < row1; ++row) {
        uint8_t* out = rgb->data() + size_t(row) * info.width * 3;
        // The pixel's centre in points from the bottom: at 300 dpi row 0 of a 792 point sheet is
        // 792 - 0.12 = 791.88.
        const double y = paperH - (row + 0.5) / ky;
        for (int32_t col = col0; col < col1; ++col) {
            double x = (col + 0.5) / kx, qx = 0, qy = 0;
            toPage.Apply(x, y, &qx, &qy);
            const auto fromX = static_cast<int32_t>(std::floor((qx - bx0) * ux));
            const auto fromY = static_cast<int32_t>(std::floor((by1 - qy) * uy));
            // Rounding, or a device pixel at the tile's edge, can point just outside the drawing;
            // such pixels stay white.
            if (fromX < 0 || fromY < 0 || fromX >= drawn.width() || fromY >= drawn.height())
                continue;
            const plat::Color c = drawn.pixel(fromX, fromY);
            out[col * 3] = plat::redOf(c);
            out[col * 3 + 1] = plat::greenOf(c);
            out[col * 3 + 2] = plat::blueOf(c);
        }
    }
}

bool RunRasterPrintJob(const RasterJobPlan& plan, bool* cancelled) {
    *cancelled = false;
    PrintDoc* job = plan.job;
    char queue[260] = {};
    if (!plan.printer || !job || plan.printer->GetName(queue) != kFontResultOk)
        return false;
    PrinterDevMode* mode = nullptr;
    // mode stays null if the printer fills in none; the job then runs at the default resolution
    // and with no queue options.
    plan.printer->GetDevMode(&mode);
    const double paperW = FixedToDouble(GetTagFixed(job, printtag::kPaperWidth));
    const double paperH = FixedToDouble(GetTagFixed(job, printtag::kPaperHeight));
    PwgPageInfo info;
    RasterJobResolution(mode ? mode->printQuality : 0, mode ? mode->yResolution : 0, paperW, paperH, &info.dpiX,
                        &info.dpiY);
    info.paperWidth = static_cast<uint32_t>(std::lround(paperW));
    info.paperHeight = static_cast<uint32_t>(std::lround(paperH));
    // Pixel counts come from the unrounded size: 595.28 points at 300 dpi give 2480 pixels, where
    // the rounded 595 would give 2479.
    info.width = static_cast<uint32_t>(std::lround(paperW * info.dpiX / 72.0));
    info.height = static_cast<uint32_t>(std::lround(paperH * info.dpiY / 72.0));
    info.pageSizeName = PwgPaperName(paperW, paperH);

    // The queue's options without its copies: the copies are drawn here.
    plat::PrinterOptionValues options;
    if (mode)
        for (const auto& option : mode->options)
            if (option.first != "copies")
                options.push_back(option);
    plat::RawJob raw;
    raw.setDocumentFormat("image/pwg-raster");
    if (!raw.start(queue, plan.title, plan.outputPath, options))
        return false;
    try {
        // The sync word opens the PWG stream once, ahead of the first page, and is not repeated
        // between pages.
        Send(raw, std::vector<uint8_t>(kPwgSyncWord, kPwgSyncWord + 4));
        std::vector<uint8_t> rgb, page;
        const bool anyPage = plan.first >= 1 || plan.printArea;
        for (int32_t copy = 0; copy < plan.copies && anyPage && !*cancelled; ++copy) {
            for (int32_t n = plan.first; n <= plan.last && !*cancelled; ++n) {
                // Pages count from 1 and the bytes from 0, so page 3 reads entry 2; numbers beyond
                // the list are skipped.
                if (!plan.printArea &&
                    (!plan.pages || n < 1 || static_cast<size_t>(n) > plan.pages->size() || (*plan.pages)[size_t(n - 1)] == 0))
                    continue;
                // The page is set up before its tiles are counted and selected. The print area
                // goes in as page 0 with its own rectangle.
                job->SetupPage(plan.printArea ? 0 : n, plan.printArea ? &plan.area : nullptr);
                if (!plan.printArea && GetTagBool(job, printtag::kSelectionOnly) && !job->PageHasSelection(n))
                    continue;
                for (int32_t tile = 1; tile <= std::max(job->TileCount(), 1); ++tile) {
                    // Asked before each tile. The break leaves just the tile loop; the flag then
                    // ends the page and copy loops through their conditions.
                    if (plan.aborted && plan.aborted()) {
                        *cancelled = true;
                        break;
                    }
                    job->SelectTile(tile);
                    DrawRasterPrinterPage(plan.document, job, info, &rgb);
                    page.clear();
                    AppendPwgPage(page, info, rgb.data(), rgb.size());
                    Send(raw, page);
                }
                // The print area is a single rectangle, so one round of the page loop serves each
                // copy.
                if (plan.printArea)
                    break;
            }
        }
    } catch (const ExceptionRec&) {
        raw.cancel();
        throw;
    }
    if (*cancelled) {
        raw.cancel();
        return false;
    }
    return raw.finish();
}

}  // namespace iw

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
    uint32_t y = modeY > 0 ? static_cast<uint32_t>(modeY) : x;
    const double longest = std::max(paperWidth * x, paperHeight * y) / 72.0;
    if (longest > kMaxRasterSide) {
        // Both axes by the same factor: a page keeps its proportions.
        const double factor = kMaxRasterSide / longest;
        x = std::max<uint32_t>(1, static_cast<uint32_t>(std::floor(x * factor)));
        y = std::max<uint32_t>(1, static_cast<uint32_t>(std::floor(y * factor)));
    }
    *dpiX = x;
    *dpiY = y;
}

void DrawRasterPrinterPage(DocMan* document, PrintDoc* job, const PwgPageInfo& info, std::vector<uint8_t>* rgb) {
    rgb->assign(size_t{info.width} * info.height * 3, 255);
    const FixedRect tile = job->GetTileRect();
    if (tile.x1 <= tile.x0 || tile.y1 <= tile.y0 || info.width == 0 || info.height == 0)
        return;
    // Pixels per point on each axis: the device's, times the job's scale.
    const double sx = info.dpiX / 72.0 * FixedToDouble(job->HorizontalScale());
    const double sy = info.dpiY / 72.0 * FixedToDouble(job->VerticalScale());
    const double tileW = FixedToDouble(tile.x1 - tile.x0), tileH = FixedToDouble(tile.y1 - tile.y0);
    // The part of the tile the paper holds, centred on it.
    const auto w = static_cast<int32_t>(std::min<double>(info.width, std::round(tileW * sx)));
    const auto h = static_cast<int32_t>(std::min<double>(info.height, std::round(tileH * sy)));
    if (w < 1 || h < 1)
        return;
    const double centreX = FixedToDouble(tile.x0) + tileW / 2, centreY = FixedToDouble(tile.y0) + tileH / 2;
    FixedRect box{DoubleToFixed(centreX - w / sx / 2), DoubleToFixed(centreY - h / sy / 2),
                  DoubleToFixed(centreX + w / sx / 2), DoubleToFixed(centreY + h / sy / 2)};
    OPtr<MList> elements = TileElements(document, job, box);
    if (elements->Count() == 0)
        return;
    // The drawing code draws at one scale; a device with unequal axes is
    // drawn at the finer one and sampled down on the other.
    const double scale = std::max(sx, sy);
    const auto drawW = std::max<int32_t>(1, static_cast<int32_t>(std::round(w / sx * scale)));
    const auto drawH = std::max<int32_t>(1, static_cast<int32_t>(std::round(h / sy * scale)));
    plat::Bitmap drawn;
    {
        PlacedRasterPrintJob scope(job);
        drawn = DrawElementsToBitmap(elements.get(), box, DoubleToFixed(scale), drawW, drawH);
    }
    // Read top line first whatever the bitmap's row order.
    if (!drawn.empty() && !drawn.topDown())
        drawn = drawn.convert(24, true, {});
    if (drawn.empty())
        Raise(err::kMemory);
    const int32_t left = (static_cast<int32_t>(info.width) - w) / 2;
    const int32_t top = (static_cast<int32_t>(info.height) - h) / 2;
    for (int32_t y = 0; y < h; ++y) {
        const int32_t fromY = std::min(drawn.height() - 1, static_cast<int32_t>(int64_t{y} * drawn.height() / h));
        uint8_t* row = rgb->data() + (size_t(top + y) * info.width + size_t(left)) * 3;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t fromX = std::min(drawn.width() - 1, static_cast<int32_t>(int64_t{x} * drawn.width() / w));
            const plat::Color c = drawn.pixel(fromX, fromY);
            row[x * 3] = plat::redOf(c);
            row[x * 3 + 1] = plat::greenOf(c);
            row[x * 3 + 2] = plat::blueOf(c);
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
    plan.printer->GetDevMode(&mode);
    const double paperW = FixedToDouble(GetTagFixed(job, printtag::kPaperWidth));
    const double paperH = FixedToDouble(GetTagFixed(job, printtag::kPaperHeight));
    PwgPageInfo info;
    RasterJobResolution(mode ? mode->printQuality : 0, mode ? mode->yResolution : 0, paperW, paperH, &info.dpiX,
                        &info.dpiY);
    info.paperWidth = static_cast<uint32_t>(std::lround(paperW));
    info.paperHeight = static_cast<uint32_t>(std::lround(paperH));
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
        Send(raw, std::vector<uint8_t>(kPwgSyncWord, kPwgSyncWord + 4));
        std::vector<uint8_t> rgb, page;
        const bool anyPage = plan.first >= 1 || plan.printArea;
        for (int32_t copy = 0; copy < plan.copies && anyPage && !*cancelled; ++copy) {
            for (int32_t n = plan.first; n <= plan.last && !*cancelled; ++n) {
                if (!plan.printArea &&
                    (!plan.pages || n < 1 || static_cast<size_t>(n) > plan.pages->size() || (*plan.pages)[size_t(n - 1)] == 0))
                    continue;
                job->SetupPage(plan.printArea ? 0 : n, plan.printArea ? &plan.area : nullptr);
                if (!plan.printArea && GetTagBool(job, printtag::kSelectionOnly) && !job->PageHasSelection(n))
                    continue;
                for (int32_t tile = 1; tile <= std::max(job->TileCount(), 1); ++tile) {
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

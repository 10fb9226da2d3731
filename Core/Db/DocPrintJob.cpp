#include "Core/Db/DocPrintJob.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Render/CIwFont.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/CIwPrinter.h"
#include "fonts/KVXFont.h"
#include "fonts/PSFontDownload.h"

namespace iw {

namespace docprintjob_detail {

struct PrintJobState : RuntimeState {
    PrintJobSink sink = nullptr;
    PrintJobRunner runner = nullptr;
};

PrintJobState& TheState() {
    return Runtime::Get().State<PrintJobState>();
}

std::string Points(Fixed v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", FixedToDouble(v));
    return text;
}

// The union of the layers' boxes (the page when nothing is drawn).
FixedRect ArtworkBounds(MList* layers) {
    FixedRect all{};
    return LayersArtworkBounds(layers, &all) ? all : FixedRect{0, 0, 612 * kFixedOne, 792 * kFixedOne};
}

// The printer description's dictionary of screen procedures (spot
// functions by name). Printing reads no printer description yet: none, so
// the screens use the built-in spot functions.
Object* PrinterDescriptionScreenProcs() {
    return nullptr;
}

}  // namespace docprintjob_detail

bool LayersArtworkBounds(MList* layers, FixedRect* out) {
    FixedRect all{};
    bool any = false;
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || layer->IsGuidesLayer() || layer->IsPagesLayer() || layer->GetCount() == 0)
            continue;
        FixedRect box{};
        layer->GetBBoxXformed(true, nullptr, &box);
        if (box.x0 > box.x1 || box.y0 > box.y1)
            continue;
        all = any ? FixedRect{std::min(all.x0, box.x0), std::min(all.y0, box.y0), std::max(all.x1, box.x1),
                              std::max(all.y1, box.y1)}
                  : box;
        any = true;
    }
    if (any)
        *out = all;
    return any;
}

bool PrintJobArea(DocMan* doc, FixedRect* area) {
    if (!doc || !MStringIsYes(ObjectCast<MString>(doc->GetValue("DoingPrintArea"))))
        return false;
    FixedRect r{};
    doc->GetPrintArea(&r, true);
    if (!(r.x0 < r.x1 && r.y0 < r.y1))
        return false;
    *area = r;
    return true;
}

std::string WriteDocumentPrintJob(DocMan* doc) {
    using namespace docprintjob_detail;
    if (const PrintJobRunner runner = TheState().runner; runner && doc) {
        OPtr<PSMemoryStream> memory(NewObject<PSMemoryStream>());
        runner(doc, memory.get());
        return memory->text;
    }
    Block* block = doc ? doc->AccessBlock() : nullptr;
    MList* layers = block ? block->GetLayerList() : nullptr;
    FixedRect area{};
    const bool clipped = PrintJobArea(doc, &area);
    const FixedRect bounds = clipped ? area : ArtworkBounds(layers);
    // The job is written to a memory stream of its own and handed to the
    // sink whole.
    OPtr<PSMemoryStream> out(NewObject<PSMemoryStream>());
    OPtr<PSEmitter> emitter(PSEmitter::Create(out.get(), block, clipped ? &area : nullptr, 300, 0, kPSPrinting | kPSColorDevice));
    emitter->SetScreenProcs(PrinterDescriptionScreenProcs());
    auto down = [](Fixed v) { return std::to_string(static_cast<int64_t>(std::floor(FixedToDouble(v)))); };
    auto up = [](Fixed v) { return std::to_string(static_cast<int64_t>(std::ceil(FixedToDouble(v)))); };
    // The document's page lies on the paper: its corner is the paper's
    // origin (a document without pages prints where its artwork lies).
    Fixed originX = 0, originY = 0;
    Object* page = doc ? doc->GetValue("CurrentPage") : nullptr;
    if (!page) {
        auto* pages = doc ? ObjectCast<MList>(doc->GetValue("PageList")) : nullptr;
        page = pages && pages->Count() > 0 ? pages->At(0) : nullptr;
    }
    if (page) {
        const FixedRect sheet = PageGetRect(page);
        originX = sheet.x0;
        originY = sheet.y0;
    }
    auto shifted = [](Fixed v, Fixed by) {
        return static_cast<Fixed>(std::clamp<int64_t>(int64_t(v) - by, INT32_MIN, INT32_MAX));
    };
    const std::string header = "%!PS-Adobe-3.0\n%%BoundingBox: " + down(shifted(bounds.x0, originX)) + " " +
                      down(shifted(bounds.y0, originY)) + " " + up(shifted(bounds.x1, originX)) + " " +
                      up(shifted(bounds.y1, originY)) + "\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n";
    emitter->Write(header);
    if (originX != 0 || originY != 0)
        emitter->Write(Points(shifted(0, originX)) + " " + Points(shifted(0, originY)) + " translate\n");
    // The double-byte editions print double-byte text through pseudo fonts
    // (their print option, on by default).
    emitter->SetPseudoFontMode(IsDoubleByteMode());
    // The pre-pass asks for the procedure sets too (gradients, patterns):
    // without them the job would call procedures it never defined.
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)))
            layer->CollectPSUsage(emitter.get(), nullptr, 1);
    emitter->RegisterPseudoFonts();
    emitter->WriteResources();
    // The font programs, then the pseudo fonts, then every font of the job
    // defined under its index; the definitions are kept from the reclaims
    // of the page.
    DownloadJobFonts(emitter->GetFonts(), emitter->GetStream());
    emitter->DownloadPseudoFonts();
    emitter->DownloadFonts();
    emitter->KeepDefinitions();
    // The page starts from the default state and the block's black.
    emitter->SetState(kPSDefaults);
    if (clipped) {
        // Everything outside the area is cut away on the page; elements
        // wholly outside it are not written at all (the emitter's bounds).
        emitter->Write("newpath " + Points(area.x0) + " " + Points(area.y0) + " moveto " + Points(area.x1) + " " +
                       Points(area.y0) + " lineto " + Points(area.x1) + " " + Points(area.y1) + " lineto " +
                       Points(area.x0) + " " + Points(area.y1) + " lineto closepath clip newpath\n");
    }
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)))
            layer->WritePSChildren(emitter.get());
    emitter->CloseKeptDefinitions();
    emitter->Write("showpage\n%%EOF\n");
    return out->text;
}

void SetPrintJobRunner(PrintJobRunner runner) {
    docprintjob_detail::TheState().runner = runner;
}

PrintJobRunner GetPrintJobRunner() {
    return docprintjob_detail::TheState().runner;
}

void SetPrintJobSink(PrintJobSink sink) {
    docprintjob_detail::TheState().sink = sink;
}

PrintJobSink GetPrintJobSink() {
    return docprintjob_detail::TheState().sink;
}

bool CanPrintDocuments() {
    return GetPrintJobRunner() != nullptr || GetPrintJobSink() != nullptr;
}

bool PrintDocument(DocMan* doc) {
    if (!doc)
        return false;
    const PrintJobRunner runner = GetPrintJobRunner();
    if (PrintJobSink sink = GetPrintJobSink()) {
        const std::string job = WriteDocumentPrintJob(doc);
        std::string title;
        doc->GetFileName(&title);
        if (!sink(doc, title, job))
            throw ExceptionRec(err::kWriteFailed);
        return true;
    }
    if (!runner)
        throw ExceptionRec(-1);
    return runner(doc, nullptr);
}

}  // namespace iw

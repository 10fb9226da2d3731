#include "print/PrintJobOutput.h"

#include <algorithm>

#include "Core/Db/DocPrintJob.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Render/CIwFont.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/CIwPrinter.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Db/Pages.h"
#include "print/PrintAbort.h"
#include "print/PrintDoc.h"
#include "print/PrntStrm.h"

namespace iw {

namespace {

// The pieces a job is sent in, so that the abort check runs between them.
constexpr size_t kJobPiece = 16384;

// The paper and printable area of the document's printer.
void TakePrinterPaper(DocMan* document, PrintDoc* job) {
    FixedRect paper{0, 0, 612 * kFixedOne, 792 * kFixedOne};
    FixedRect printable = paper;
    Object* found = nullptr;
    if (GetDocumentPrinter(document, &found) == kFontResultOk && found) {
        auto* printer = static_cast<CIwPrinter*>(found);
        FixedRect p{}, a{};
        if (printer->GetPaperRect(&p) == kFontResultOk && p.x1 > p.x0 && p.y1 > p.y0) {
            paper = p;
            printable = printer->GetPrintableRect(&a) == kFontResultOk && a.x1 > a.x0 && a.y1 > a.y0 ? a : p;
        }
        ReleaseObj(found);
    }
    PutTagFixed(job, printtag::kPaperWidth, paper.x1 - paper.x0);
    PutTagFixed(job, printtag::kPaperHeight, paper.y1 - paper.y0);
    OPtr<VDict> area(NewVDict());
    PutTagFixed(area.get(), tag::kPageX, printable.x0);
    PutTagFixed(area.get(), tag::kPageY, printable.y0);
    PutTagFixed(area.get(), tag::kPageWidth, printable.x1 - printable.x0);
    PutTagFixed(area.get(), tag::kPageHeight, printable.y1 - printable.y0);
    PutTagObject(job, printtag::kDriverPrintable, area.get());
}

}  // namespace

std::string WritePrintDocJob(DocMan* document) {
    OPtr<PrintDoc> job(PrintDoc::Create(document, nullptr, true, false, false));
    TakePrinterPaper(document, job.get());
    PutTagBool(job.get(), printtag::kAutoOrientation, true);
    FixedRect area{};
    const bool printArea = PrintJobArea(document, &area);
    const int32_t pages = printArea ? 0 : job->GetPageCount();
    if (!job->Prepare(1, pages)) {
        PutTagBool(job.get(), printtag::kScaleToFit, true);
        job->Prepare(1, pages);
    }
    PSEmitter* emitter = job->GetEmitter();
    emitter->ClearOutput();
    job->WriteHeader();
    job->DownloadPrologFonts();
    job->WriteSetup(true);
    job->DownloadPseudoFonts();
    job->WriteFontSetup(true);
    for (int32_t page = pages == 0 ? 0 : 1; page <= pages; ++page) {
        job->SetupPage(page, printArea ? &area : nullptr);
        for (int32_t plate = 1; plate <= job->PlateCount(); ++plate) {
            job->SelectPlate(plate);
            if (!job->PlateHasInk(page, plate))
                continue;
            for (int32_t tile = 1; tile <= job->TileCount(); ++tile) {
                job->SelectTile(tile);
                job->BeginPage(true);
                job->WritePageSetup(true, true, false, false);
                job->WritePageBody();
                job->EndPage(true, false, 1);
            }
        }
    }
    job->WriteTrailer(true);
    emitter->Write("%%EOF\n");
    std::string out = emitter->GetOutput();
    job->ReleaseEmitter();
    return out;
}

bool SendJobToDocumentPrinter(DocMan* document, const std::string& title, const std::string& postscript) {
    Object* found = nullptr;
    if (GetDocumentPrinter(document, &found) != kFontResultOk || !found)
        return false;
    OPtr<CIwPrinter> printer(static_cast<CIwPrinter*>(found));
    ReleaseObj(found);
    if (printer->IsPostScript() != kFontResultOk)
        return false;
    if (printer->StartDoc(title.c_str(), nullptr) != kFontResultOk)
        return false;
    ResetPrintAbort();
    bool sent = true;
    try {
        OPtr<PrntStrm> stream(PrntStrm::Create(printer.get()));
        for (size_t at = 0; at < postscript.size() && sent; at += kJobPiece) {
            const size_t n = std::min(kJobPiece, postscript.size() - at);
            stream->WriteBytes(static_cast<int32_t>(n), postscript.data() + at);
            sent = PrintAbortCheck();
        }
        if (sent)
            stream->Flush();
    } catch (const ExceptionRec&) {
        sent = false;
    }
    if (!sent) {
        printer->AbortDoc();
        return false;
    }
    return printer->EndDoc() == kFontResultOk;
}

void InstallPrinterJobOutput() {
    SetPrintJobWriter(&WritePrintDocJob);
    SetPrintJobSink(&SendJobToDocumentPrinter);
}

}  // namespace iw

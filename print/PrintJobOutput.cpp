#include "print/PrintJobOutput.h"

#include <algorithm>

#include "Core/Db/DocPrintJob.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Render/CIwFont.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/CIwPrinter.h"
#include "print/PrintAbort.h"
#include "print/PrntStrm.h"

namespace iw {

namespace {

// The pieces a job is sent in, so that the abort check runs between them.
constexpr size_t kJobPiece = 16384;

}  // namespace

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
    SetPrintJobSink(&SendJobToDocumentPrinter);
}

}  // namespace iw

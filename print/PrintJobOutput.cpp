/*
 * Each entry point fills a PrintJobRequest and hands it to RunPrintJob; leaving the output null is
 * what sends the job to a printer.
 */
#include "print/PrintJobOutput.h"

#include "Core/Db/DocPrintJob.h"
#include "Core/Object/MStream.h"
#include "Core/Paint/PSEmitter.h"
#include "print/PrintJob.h"

namespace iw {

std::string WritePrintDocJob(DocMan* document) {
    OPtr<PSMemoryStream> memory(NewObject<PSMemoryStream>());
    PrintJobRequest request;
    request.document = document;
    request.output = memory.get();
    // The result is dropped, so a job that ended early returns just the text written until then.
    RunPrintJob(request);
    return memory->text;
}

bool SendJobToDocumentPrinter(DocMan* document) {
    PrintJobRequest request;
    request.document = document;
    return RunPrintJob(request);
}

bool RunDocumentPrintJob(DocMan* document, MStream* output) {
    PrintJobRequest request;
    request.document = document;
    request.output = output;
    return RunPrintJob(request);
}

void InstallPrinterJobOutput() {
    SetPrintJobRunner(&RunDocumentPrintJob);
}

}  // namespace iw

#pragma once
// Where the program's print jobs go: RunPrintJob (print/PrintJob.h) on the
// printer of the job's document (the queue its "winPrinter" names, else the
// default queue), reached through a printer stream over the printer's raw
// passthrough. Installed as Core/Db's print-job runner at start-up, so that
// File > Print and the print-area tool print through it.
//
// A printer that does not take PostScript gets the pages drawn as PWG
// raster (print/PrintJobRaster.h); a queue that cannot start a job refuses
// it with a message. A send that fails, or a cancel asked
// for while the job is sent, cancels the printer's job (the queue keeps
// nothing of it) and is never reported as printed.

#include <string>

namespace iw {

class DocMan;
class MStream;

// The document's whole job as the printer would get it: every page (or the
// print area), each plate with ink and each tile, on the paper of the
// document's printer (Letter without one), its orientation chosen to suit
// the page. A page larger than the paper is scaled to fit it: there is no
// dialog yet to ask about tiling.
std::string WritePrintDocJob(DocMan* document);

// The job on the document's printer; true when the queue took it whole.
bool SendJobToDocumentPrinter(DocMan* document);

// The runner Core/Db's print commands call: the printer's job without an
// output, else the job written to the output.
bool RunDocumentPrintJob(DocMan* document, MStream* output);

// Makes RunDocumentPrintJob the print-job runner.
void InstallPrinterJobOutput();

}  // namespace iw

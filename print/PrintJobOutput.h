#pragma once
// Where the program's print jobs go: the printer of the job's document (the
// queue its "winPrinter" names, else the default queue), reached through a
// printer stream over the printer's raw passthrough. Installed as the print
// job sink of Core/Db/DocPrintJob.h at start-up.
//
// A printer that does not take PostScript, or a queue that cannot start a
// job, refuses the job. A send that fails, or a cancel asked for while the
// job is sent, cancels the printer's job (the queue keeps nothing of it)
// and refuses the job, so that it is never reported as printed.

#include <string>

namespace iw {

class DocMan;

// The document's whole job: every page (or the print area), each plate
// with ink and each tile, on the paper of the document's printer (Letter
// without one), its orientation chosen to suit the page. A page larger
// than the paper is scaled to fit it: there is no dialog yet to ask about
// tiling.
std::string WritePrintDocJob(DocMan* document);

// True when the whole job reached the queue and the queue took it.
bool SendJobToDocumentPrinter(DocMan* document, const std::string& title, const std::string& postscript);
// Makes WritePrintDocJob the job writer and SendJobToDocumentPrinter the
// print job sink.
void InstallPrinterJobOutput();

}  // namespace iw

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

// True when the whole job reached the queue and the queue took it.
bool SendJobToDocumentPrinter(DocMan* document, const std::string& title, const std::string& postscript);
// Makes SendJobToDocumentPrinter the print job sink.
void InstallPrinterJobOutput();

}  // namespace iw

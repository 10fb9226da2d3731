#pragma once
// The user interface of the print job (print/PrintJob.h): the print-to-file
// save dialog, the job's error alerts, the question about pages that do not
// fit, the status bar's text and the target printer dialog (template
// 20772, Win/View/DocPrinterDialogs.h). Installed at start-up.

namespace iw {

void InstallPrintJobUi();

}  // namespace iw

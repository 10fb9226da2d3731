#pragma once
// What the user sees of a document's printer binding: the printer choice
// dialog the scroll view offers, and the alert for a printer that is gone
// (alert 20990). The document model binds printers (DocPrinter.h) and
// reaches these through its DocPrinterHooks, which InstallDocPrinterServices
// fills with them and with the model's own font and plug-in checks.

#include <cstdint>
#include <string>

namespace iw {

class DocMan;
class IWScrollView;
class Object;

// The printer choice dialog (template 20772): the printers, the document's
// own chosen; OK stores the chosen name (SetDocumentPrinterName) and
// answers true. False on Cancel or without printers.
inline constexpr int32_t kPrinterChoiceDialog = 20772;
inline constexpr uint32_t kPrinterChoiceList = 101;
bool ChooseDocumentPrinterDialog(Object* header);

// The dialog for the document's header; false without one.
bool ChoosePrinterForDocument(DocMan* doc, IWScrollView* view);

// The warning alert naming the missing printer (item 1 of list 20990).
void ShowMissingPrinterAlert(const std::string& name);

// Installs the services the program gives the printer binding: the dialog
// for the document, the alert for a missing printer, the block's font
// check, the fonts panel's refresh, the link-and-font check in progress and
// the plug-in callback layer's index.
void InstallDocPrinterServices();

}  // namespace iw

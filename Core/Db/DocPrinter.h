#pragma once
// The document's printer: every document remembers, as its property
// "winPrinter", the printer it is laid out for (the name alone, in upper
// case; older documents may hold "name,port"). When a document window
// becomes active the document is bound to that printer, or to the default
// printer when it names none; a printer that is gone is forgotten, the user
// is told (alert 20990) and asked to choose one.

#include <cstdint>
#include <string>
#include <string_view>

namespace iw {

class DocMan;
class IWScrollView;
class MList;
class Object;

// BindDocumentPrinter's answers.
inline constexpr int32_t kPrinterFound = 1;
inline constexpr int32_t kPrinterDefaulted = 2;
inline constexpr int32_t kPrinterAsked = 4;
// The alert (string list) shown for a missing printer.
inline constexpr int32_t kMissingPrinterAlert = 20990;

// The stored "winPrinter" text of the header (empty when none).
std::string GetDocumentPrinterProperty(Object* header);
// The printer the header names (cut at the first ","), matched ignoring
// case, or the default printer when that name is unknown; false when there
// is neither.
bool GetDocumentPrinter(std::string* printer, Object* header);
// Stores the name cut at the first "," and in upper case.
void SetDocumentPrinterName(std::string_view name, Object* header);

// 1 the stored printer was found, 2 none was stored (the default printer
// was taken when there is one), 4 the stored printer was not found (the
// property is removed, and unless a file is being placed the user is told
// and, with a view, asked to choose for viewDocument, the view's document).
// The font-name list is rebuilt in every case.
int32_t BindDocumentPrinter(Object* header, IWScrollView* view, DocMan* viewDocument = nullptr);

// The printer check after a document was read from a file: a document
// header is bound as above with no view, so a printer that is gone is
// forgotten and reported (not while a file is placed) but no choice is
// offered; the window's binding later takes the default printer. Anything
// but a document header is left alone.
void CheckDocumentPrinter(Object* header);

// After a printer change: rebuilds the list for the document and has its
// first window's scroll view refresh the document's fonts. Never throws;
// null when a part is missing.
MList* RefreshFontsForDocument(DocMan* doc, bool check);

// The document header of a document: the root of the document object on
// its board ("Document"), or null.
Object* DocumentHeaderOf(DocMan* doc);

// Services of other parts of the program, installed by their owners:
// the printer choice dialog (true when the user chose one) and the
// document's font check (fonts used, missing fonts reported and replaced).
struct DocPrinterHooks {
    bool (*choosePrinter)(DocMan* doc, IWScrollView* view) = nullptr;
    void (*checkFonts)(DocMan* doc) = nullptr;
    void (*refreshFontsPanel)() = nullptr;
    // True while a document's link-and-font check runs, or while a plug-in
    // call is active (no rebuild and no alert then).
    bool (*linkCheckRunning)() = nullptr;
    bool (*pluginCallActive)() = nullptr;
    // Replaces the alert for a missing printer (tests count it).
    void (*missingPrinterAlert)(const std::string& name) = nullptr;
};
void SetDocPrinterHooks(const DocPrinterHooks& hooks);
const DocPrinterHooks& GetDocPrinterHooks();

// The printer choice dialog (template 20772): the printers, the document's
// own chosen; OK stores the chosen name (SetDocumentPrinterName) and
// answers true. False on Cancel or without printers.
inline constexpr int32_t kPrinterChoiceDialog = 20772;
inline constexpr uint32_t kPrinterChoiceList = 101;
bool ChooseDocumentPrinterDialog(Object* header);

// The services the program installs: the dialog for the document, the
// block's font check, the link-and-font check in progress and the plug-in
// callback layer's index. (No fonts panel exists: nothing is refreshed.)
bool ChoosePrinterForDocument(DocMan* doc, IWScrollView* view);
void CheckDocumentFonts(DocMan* doc);
bool PluginCallbackActive();
void InstallDocPrinterServices();

}  // namespace iw

#pragma once
// Binding a PostScript Printer Description to a print record: finding the
// PPD file (by name in the application's PPD folder when the given one is
// gone), parsing it, giving the parser the record's resolution and screen
// ruling, and storing the parser, a file descriptor of the file, its path
// and its folder's name as tags of the record.

#include <string>
#include <string_view>

#include "Core/Object/Object.h"
#include "Core/Object/Tag.h"

namespace plat {
struct PrinterDescription;
}

namespace iw {

class DocMan;
class MFile;
class PPDParser;

namespace tag {
inline constexpr TagId kPrintPPDParser = 15329;     // the parser (object)
inline constexpr TagId kPrintPPDFile = 15337;       // a FileDescriptor of the file
inline constexpr TagId kPrintPPDPath = 15353;       // the file's full path (text)
inline constexpr TagId kPrintPPDFolderName = 15681; // its folder's name (text)
inline constexpr TagId kPrintResolution = 15371;    // dots per inch (32-bit)
inline constexpr TagId kPrintScreenRuling = 15548;  // lines per inch (16.16)
}  // namespace tag

// The application folder searched for a PPD whose own folder is gone.
inline constexpr int32_t kPPDFolderKind = 4;

// Binds the source to the record: null clears the parser and file tags
// (false; the path and folder texts stay). A FileDescriptor gives its open
// file, or without one the file its path record names (false, nothing
// stored, when it has neither); an MFile gives itself; a PPDParser is taken
// as it is; anything else is refused (false). True when a file descriptor
// was stored. A program error on the way is swallowed; what was stored
// stays.
bool SetPrintRecordPPD(Object* record, Object* source);
// The file when it exists, else the file of the same name in application
// folder 4; a new parser run for it and its folder, or null.
OPtr<PPDParser> LoadPPD(MFile* file);
// LoadPPD of a file object made for the path; null on a program error.
OPtr<PPDParser> LoadPPDFromPath(std::string_view path);
// The record's resolution and screen ruling as the parser's custom screen;
// false when either is null.
bool ApplyPrintSettingsToPPD(PPDParser* parser, Object* record);

// The print queue's own description: CUPS's copy of it is kept as
// "<queue>.ppd" in kQueuePPDFolder of the user's cache folder (a path that
// stays valid for the record that binds it) and read as any PPD file is.
// Null when the queue has none, it cannot be kept or it is refused.
inline constexpr char kQueuePPDFolder[] = "inkwright/PPDs";
OPtr<PPDParser> LoadQueuePPD(std::string_view queue);

// The description of the document's printer queue (GetDocumentPrinter),
// read by LoadQueuePPD; null without a printer or description.
OPtr<PPDParser> DocumentPrinterPPD(DocMan* document);
// Makes DocumentPrinterPPD the print jobs' description source (start-up).
void InstallJobPrinterDescriptions();

// The platform's queue descriptions read through the parser: the papers
// with a size (name, dimension, imageable area), the default paper, the
// fonts and the language level of the file replace the line reading's; its
// PostScript flag and its two resolution axes stay. False, nothing
// changed, for a file the parser refuses.
bool ReadPrinterDescriptionFile(const std::string& file, plat::PrinterDescription* description);
// Installs ReadPrinterDescriptionFile as the platform's reader (start-up).
void InstallPrinterDescriptionReader();

}  // namespace iw

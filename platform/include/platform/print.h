#pragma once
// Printers: the print queues of the local CUPS service. The CUPS library is
// loaded at run time (libcups.so.2); without it, or without a running
// service, there are no printers and no default printer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base.h"

namespace plat {

struct PrinterInfo {
  std::string name;        // the queue name
  bool isDefault = false;
};

// Every queue, in the order CUPS lists them (an instance "name/inst" is
// listed once under its name).
std::vector<PrinterInfo> printers();
// The default queue, or empty.
std::string defaultPrinter();
// The queue whose name equals name ignoring ASCII case (documents store
// upper-case names); empty when none.
std::string findPrinter(std::string_view name);

// Tests replace the list CUPS gives (an empty function restores CUPS).
void setPrintersForTesting(std::vector<PrinterInfo> (*source)());

// The queue's printer description (PPD) copied by CUPS into a temporary
// file (cupsGetPPD2); the caller removes the file. Empty when the queue has
// none or CUPS cannot be reached.
std::string fetchPrinterDescription(std::string_view queue);

// What a printer description says about a queue, in points.
struct PaperSize {
  std::string name;          // the *PageSize option keyword ("A4", "Letter")
  double width = 0, length = 0;                          // *PaperDimension
  double left = 0, bottom = 0, right = 0, top = 0;       // *ImageableArea
};
// A choice the description offers ("*OpenUI" to "*CloseUI"): the option
// keyword, its text, its choices' keywords and texts, and the default.
struct PrinterOption {
  std::string keyword;                  // "PageSize", "Duplex"
  std::string text;                     // "Media Size" (the keyword when none)
  std::vector<std::string> choices;     // "A4", "Letter"
  std::vector<std::string> choiceTexts; // as shown
  std::string defaultChoice;            // "*Default<keyword>"
};
// The job's options: keyword and choice, as CUPS takes them.
using PrinterOptionValues = std::vector<std::pair<std::string, std::string>>;

struct PrinterDescription {
  bool postScript = false;   // *LanguageLevel or *PSVersion: the device reads PostScript
  int languageLevel = 0;
  std::vector<std::string> fonts;   // the names of the "*Font" lines, in order
  std::vector<PaperSize> papers;    // in the order the description lists them
  std::string defaultPaper;         // *DefaultPageSize
  int resolutionX = 0, resolutionY = 0;  // *DefaultResolution (dpi)
  std::vector<PrinterOption> options;    // in the order the description lists them
};
// Reads the description's main keywords; lines it does not know are
// skipped, so any text gives a (possibly empty) description.
PrinterDescription parsePrinterDescription(std::string_view text);
// The queue's description (fetched, parsed, the file removed); what tests
// installed in its place when they did.
PrinterDescription printerDescription(std::string_view queue);
// The program's own reader of printer descriptions, installed at start-up:
// given the file CUPS copied and the description the line reading above
// made of it, it puts in what its own model of the file holds and answers
// true; false (a file it refuses) leaves the line reading's description.
using PrinterDescriptionReader = bool (*)(const std::string& file, PrinterDescription* description);
void setPrinterDescriptionReader(PrinterDescriptionReader reader);
void setPrinterDescriptionForTesting(PrinterDescription (*source)(std::string_view queue));

// The print options dialog of a queue: one list of choices per option of
// the description, showing values (an option missing there shows its
// default). True when the user accepted; values then holds every option's
// choice. A test process refuses it unless a test drives it.
bool editPrinterOptions(WindowId parent, std::string_view queue, const std::vector<PrinterOption>& options,
                        PrinterOptionValues* values);

// A raw job: the bytes go to the queue unchanged (the document format
// application/vnd.cups-raw), or to a file when an output path is given.
class RawJob {
 public:
  RawJob();
  ~RawJob();
  RawJob(const RawJob&) = delete;
  RawJob& operator=(const RawJob&) = delete;
  // False when the job cannot be created (no CUPS, no queue, the file
  // cannot be made).
  bool start(std::string_view queue, std::string_view title, std::string_view outputPath,
             const PrinterOptionValues& options = {});
  // The document format the next start sends the bytes as
  // ("application/vnd.cups-raw" unless set; "image/pwg-raster" for a job
  // drawn into pixels). An empty format restores the default.
  void setDocumentFormat(std::string_view format);
  const std::string& documentFormat() const;
  // False when the bytes could not be sent; the job is then broken and
  // only cancel helps.
  bool write(const void* bytes, size_t count);
  // Submits the job; false when it was refused.
  bool finish();
  // Cancels a started job (the queue keeps nothing of it); a file job's
  // file is removed.
  bool cancel();
  bool running() const;
  int jobId() const;

  struct Impl;
 private:
  std::unique_ptr<Impl> d_;
};

// Tests take the place of CUPS's jobs: every job's calls go to the sink.
// start gets the options exactly as they would go to cupsCreateJob.
struct RawJobSink {
  bool (*start)(std::string_view queue, std::string_view title, const PrinterOptionValues& options) = nullptr;
  bool (*write)(const void* bytes, size_t count) = nullptr;
  bool (*finish)() = nullptr;
  bool (*cancel)() = nullptr;
  // The document format of the job being started (called before start).
  void (*format)(std::string_view documentFormat) = nullptr;
};
void setRawJobSinkForTesting(const RawJobSink* sink);

}  // namespace plat

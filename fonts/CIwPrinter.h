#pragma once
// The printers of the print service (CUPS queues, platform/print.h) for the
// rest of the program. CIwPrinterServices keeps the table of queues under
// their upper-cased names and hands out CIwPrinter objects; a CIwPrinter
// knows whether its queue takes PostScript, sends raw PostScript to it
// through a buffered passthrough (blocks of at most 65,533 bytes), reports
// its paper and printable areas in points and lists the fonts only the
// printer has.
//
// Operations answer result codes (0, 1 for "no" or "not found", E_POINTER,
// E_FAIL) and hand out retained objects through out pointers.

#include <cstdint>
#include <memory>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Geometry/FixedRect.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "fonts/DklIterator.h"
#include "platform/print.h"

namespace plat {
class DC;
}

namespace iw {

class CIwFontFamily;

// The device mode: the job settings of a queue in the layout the print
// dialog and documents keep (paper code as the DEVMODE paper codes,
// orientation 1 portrait, 2 landscape; custom paper in tenths of a
// millimetre; resolution in dots per inch).
struct PrinterDevMode {
    int16_t paperSize = 0;
    int16_t orientation = 1;
    int16_t paperLength = 0;
    int16_t paperWidth = 0;
    int16_t printQuality = 0;
    int16_t yResolution = 0;
    int16_t copies = 1;
    // The queue's options as CUPS takes them with a job (keyword, choice):
    // the description's defaults, then what the print options dialog set.
    plat::PrinterOptionValues options;
};

inline constexpr int32_t kPassthroughBlock = 65533;

class CIwPrinter : public Object {
    IW_OBJECT_CLASS(CIwPrinter, classid::kCIwPrinter)
public:
    CIwPrinter();
    ~CIwPrinter() override;
    // A printer of the named queue (count 0); its device mode comes from
    // the queue's description.
    static CIwPrinter* New(const std::string& name, const std::string& altName);

    // The platform's print options dialog over the active window, showing
    // the device mode's option set; accepted choices become the option set
    // (a paper choice also the paper code and size). 0, or E_FAIL when the
    // queue is not known.
    virtual int32_t EditDocumentProperties();
    virtual int32_t Write(const void* bytes, int32_t count);
    // output: a file path the job goes to instead of the queue, or null.
    virtual int32_t StartDoc(const char* documentName, const char* output);
    virtual int32_t EndDoc();
    virtual int32_t AbortDoc();
    virtual int32_t StartPage();
    virtual int32_t EndPage();
    virtual int32_t IsPostScript();
    virtual int32_t GetName(char* buffer);      // 260 bytes
    virtual int32_t GetAltName(char* buffer);   // 260 bytes
    virtual int32_t GetPaperRect(FixedRect* out);
    virtual int32_t GetPrintableRect(FixedRect* out);
    // The printer's device context, made on first use: an information
    // context answering the device mode's resolution and paper and the
    // description's imageable area in dots (the queues take raw jobs, so
    // nothing is drawn on it). Owned by the printer; E_FAIL when the queue
    // is not known.
    virtual int32_t GetDC(plat::DC** out);
    virtual int32_t GetDevMode(PrinterDevMode** out);
    virtual int32_t FindPrinterFont(const char* familyName, CIwFontFamily** out);
    virtual int32_t EnumPrinterFonts(IDklIterator** out, int32_t flag);
    virtual int32_t SetDevMode(const PrinterDevMode* mode);

    // The bytes waiting in the passthrough buffer.
    int32_t BufferedBytes() const { return static_cast<int32_t>(buffer_.size()); }
    bool JobRunning() const { return job_ != nullptr; }
    const plat::PrinterDescription& Description();
    // Lets go of the printer families (each refers back to its printer).
    void ReleasePrinterFonts();

private:
    void InitDevMode();
    // Lets go of the device context (it is made again when needed).
    void ClosePrinter();
    // The paper fields of the device mode from a paper of the description.
    void SetPaper(const std::string& keyword);
    bool FlushPassthrough();
    void LoadPrinterFonts();
    void EndJob();

    DklMap printerFonts_;
    bool fontsLoaded_ = false;
    std::string name_;
    std::string altName_;
    PrinterDevMode devMode_;
    std::unique_ptr<plat::RawJob> job_;
    std::unique_ptr<plat::DC> dc_;
    int32_t postScript_ = -1;  // unknown until asked
    bool descriptionRead_ = false;
    plat::PrinterDescription description_;
    std::vector<uint8_t> buffer_;
    bool bufferOpen_ = false;
    bool failed_ = false;
};

class CIwPrinterServices : public Object {
    IW_OBJECT_CLASS(CIwPrinterServices, classid::kCIwPrinterServices)
public:
    CIwPrinterServices() = default;
    ~CIwPrinterServices() override;

    virtual int32_t GetDefaultPrinter(CIwPrinter** out);
    // name: upper-cased in place.
    virtual int32_t GetPrinter(char* name, CIwPrinter** out);
    virtual int32_t GetFirstPostScriptPrinter(CIwPrinter** out);
    virtual int32_t Refresh();

private:
    struct Entry {
        std::string altName;
        OPtr<CIwPrinter> printer;
    };
    std::map<std::string, Entry> table_;
};

// The process's printer services, made on first call (which refreshes the
// table); not retained for the caller. Null out: the services are released
// and E_POINTER answered (at shut-down).
int32_t GetPrinterServices(CIwPrinterServices** out);

// The paper of a device mode as (0, 0, width, height) in 16.16 points.
FixedRect PaperRectOf(const PrinterDevMode& mode);
// The DEVMODE paper code of a printer description's paper keyword; 0 when
// it has none (the paper then goes by its dimensions).
int16_t PaperCodeOfKeyword(const std::string& keyword);

// The printer a document prints on: the queue its "winPrinter" property
// names (Core/Db installs the name lookup at start-up), else the default
// queue. Retained for the caller.
using DocumentPrinterNameHook = std::string (*)(Object* document);
void SetDocumentPrinterNameHook(DocumentPrinterNameHook hook);
// The queue a stored printer text names: the text before its first ","
// (of at most 260 characters) matched ignoring case, else the default
// queue; empty when there is neither. The one lookup of a document's
// printer, also behind Core/Db's GetDocumentPrinter.
std::string ResolvePrinterQueue(std::string_view stored);

}  // namespace iw

#pragma once
// What a print job asks of the printer description (PPD) it prints with:
// its "*ColorDevice" and "*LanguageLevel" values, its papers by name, and
// the writers of the paper setup, a custom paper size, the screens of a
// plate, a transfer function by name and its setup code ("*Patch"), and
// the spot-function procedures of its screens ("*ScreenProc").
//
// PrinterDescriptionWriters answers them from a parsed description
// (PPDParser); every writer writes to the stream it is given and answers
// false when the description cannot, so that the job takes its own
// fallback.
//
// The job's description: a print job of a document takes the description
// of the document's printer queue when it has none of its own, through the
// source the shell installs at start-up (SetJobPrinterDescriptionSource);
// without a source, or for a queue without a description, the job prints
// without one.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Geometry/FixedRect.h"
#include "Core/Object/Object.h"

namespace iw {

class DocMan;
class MDict;
class MStream;
class PPDParser;

class PrinterDescriptionWriters {
public:
    explicit PrinterDescriptionWriters(PPDParser* parser) : parser_(parser) {}

    PPDParser* GetParser() const { return parser_; }

    // "*ColorDevice" and "*LanguageLevel".
    bool IsColorDevice() const;
    int32_t LanguageLevel() const;
    // The paper (0, 0, width, height) and its printable area (16.16
    // points) of a paper name; false when the description has no such
    // paper (and for an empty name).
    bool LookupPaper(std::string_view name, FixedRect* paper, FixedRect* printable) const;
    // The "*PageSize" / "*PageRegion" feature of a named paper and, for a
    // page turned across it, the quarter turn; false, nothing written, for
    // a paper the description does not have.
    bool WritePaperSetup(std::string_view name, bool rotated, MStream* stream) const;
    // A custom paper size (16.16 points) fed transversely or not, through
    // the description's "*CustomPageSize" code; false, nothing written,
    // when the description takes no variable paper sizes. A level-1 job
    // without the description's own code gets the level-1 form.
    bool WriteCustomPaperSize(Fixed width, Fixed height, Fixed offsetX, Fixed offsetY, bool transverse,
                              MStream* stream, bool levelOne = false) const;
    // The screens of a plate's ink kind (0 composite; 1 to 4 the process
    // plates black, cyan, magenta, yellow; any other the description's
    // entry for other plates) under a screen choice (empty: the
    // description's default), with an angle of the plate's own when not
    // null; false when the description has no screen for it.
    bool WriteScreen(std::string_view choice, int32_t inkKind, const Fixed* angle, MStream* stream) const;
    // "Normalized" or "Normalized.Inverse"; false for a name the
    // description has no "*Transfer" of.
    bool WriteTransfer(std::string_view name, MStream* stream) const;
    // The "*Patch" code; false, nothing written, when there is none.
    bool WriteSetupCode(MStream* stream) const;
    // Whether the description defines spot-function procedures for screens.
    bool HasScreenProcs() const;
    // A new dictionary (count 0) of those procedures by interned name.
    MDict* NewScreenProcs() const;

private:
    PPDParser* parser_;
};

// The printer description a document's print job takes when it has none:
// a parser (count 0 or retained elsewhere) or null.
using JobPrinterDescriptionSource = OPtr<PPDParser> (*)(DocMan* document);
// Installed by the shell at start-up; null removes it.
void SetJobPrinterDescriptionSource(JobPrinterDescriptionSource source);
// The installed source's answer for the document; null without a source.
OPtr<PPDParser> JobPrinterDescriptionFor(DocMan* document);

}  // namespace iw

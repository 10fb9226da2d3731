/*
 * Answers a print job's questions about its printer by forwarding them to one parsed description,
 * held as a plain pointer that may be null. Each method here tests that pointer first, and the
 * writers test the stream too, so a job without a description gets false, null or language level
 * 1. A job finds its description through JobPrinterDescriptionFor, which asks the source stored in
 * gSource.
 */
#include "print/PrinterDescriptionWriters.h"

#include "Core/Object/MDict.h"
#include "print/PPDParser.h"

namespace iw {

namespace {

// Shared by the two free functions at the end; null until a source is installed.
JobPrinterDescriptionSource gSource = nullptr;

// The description's plate entries: 1 ProcessBlack, 2 ProcessCyan, 3
// ProcessMagenta, 4 ProcessYellow (the ink kinds of those plates), 0 every
// other plate.
int32_t PlateEntryOf(int32_t inkKind) {
    return inkKind >= 1 && inkKind <= 4 ? inkKind : 0;
}

}  // namespace

bool PrinterDescriptionWriters::IsColorDevice() const {
    return parser_ && parser_->IsColorDevice();
}

int32_t PrinterDescriptionWriters::LanguageLevel() const {
    return parser_ ? parser_->GetLanguageLevel() : 1;
}

bool PrinterDescriptionWriters::LookupPaper(std::string_view name, FixedRect* paper, FixedRect* printable) const {
    if (!parser_ || name.empty())
        return false;
    // Both rectangles are read into locals, so the caller's paper and printable stay untouched on
    // every false return.
    FixedRect p{}, a{};
    if (!parser_->GetPaperRects(name, &p, &a) || p.x1 <= p.x0 || p.y1 <= p.y0)
        return false;
    // A paper without an imageable area prints on the whole sheet.
    if (a.x1 <= a.x0 || a.y1 <= a.y0)
        a = p;
    *paper = p;
    *printable = a;
    return true;
}

bool PrinterDescriptionWriters::WritePaperSetup(std::string_view name, bool rotated, MStream* stream) const {
    return parser_ && stream && !name.empty() && parser_->WritePaperFeature(name, rotated, stream);
}

bool PrinterDescriptionWriters::WriteCustomPaperSize(Fixed width, Fixed height, Fixed offsetX, Fixed offsetY,
                                                     bool transverse, MStream* stream, bool levelOne) const {
    if (!parser_ || !stream || !parser_->HasVariablePaper())
        return false;
    parser_->WriteCustomPageSize(width, height, offsetX, offsetY, transverse ? 1 : 0, stream, levelOne);
    return true;
}

bool PrinterDescriptionWriters::WriteScreen(std::string_view choice, int32_t inkKind, const Fixed* angle,
                                            MStream* stream) const {
    if (!parser_ || !stream)
        return false;
    // Ink kinds 0 and 7 both select plate entry 0, but only 0 is composite: it drops the angle,
    // while 7 keeps the one passed in.
    const bool composite = inkKind == 0;
    // Both arms yield a std::string temporary, and binding it to the reference keeps it alive
    // until the call below has returned.
    const std::string& screen = choice.empty() ? parser_->GetDefaultScreenName() : std::string(choice);
    return parser_->WriteScreenSetup(screen, PlateEntryOf(inkKind), composite ? nullptr : angle, composite, stream);
}

bool PrinterDescriptionWriters::WriteTransfer(std::string_view name, MStream* stream) const {
    return parser_ && stream && parser_->WriteTransfer(name, stream);
}

bool PrinterDescriptionWriters::WriteSetupCode(MStream* stream) const {
    // The patch is tested before writing, so that true means there was code to write.
    if (!parser_ || !stream || parser_->GetPatch().empty())
        return false;
    parser_->WritePatch(stream);
    return true;
}

bool PrinterDescriptionWriters::HasScreenProcs() const {
    return parser_ && !parser_->ScreenProcs().empty();
}

MDict* PrinterDescriptionWriters::NewScreenProcs() const {
    return parser_ ? parser_->CloneScreenProcs() : nullptr;
}

void SetJobPrinterDescriptionSource(JobPrinterDescriptionSource source) {
    gSource = source;
}

OPtr<PPDParser> JobPrinterDescriptionFor(DocMan* document) {
    return gSource ? gSource(document) : OPtr<PPDParser>();
}

}  // namespace iw

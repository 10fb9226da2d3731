#pragma once
// Printing a document, in its least form: the document's artwork written as
// one PostScript page, handed to the print-job sink the program installs.
// While the document's "DoingPrintArea" is yes and it has a print area, the
// page is clipped to the area and its bounding box is the area, so that
// only what lies inside the area is printed. The page set-up, the print
// dialog, separations, tiling and the printer's own options are not built
// here; they grow from this job.

#include <cstdint>
#include <string>

#include "Core/Geometry/FixedRect.h"

namespace iw {
class MStream;
}

namespace iw {

class DocMan;
class MList;

// The union of the boxes of the drawing layers (not guides, not pages, not
// empty ones) into *out; false, with *out left alone, when none draws.
bool LayersArtworkBounds(MList* layers, FixedRect* out);

// The print area of a job: the document's area while "DoingPrintArea" is
// yes and the area is not empty; false otherwise.
bool PrintJobArea(DocMan* doc, FixedRect* area);

// The PostScript of the document's print job: the job runner's job written
// to memory when one is installed; otherwise (the layers below printing,
// whose tests have no runner) a complete program ending in showpage: the fonts of its text, then the layers that print, clipped to
// the print area when PrintJobArea gives one; the corner of the document's
// current (else first) page is the paper's origin.
std::string WriteDocumentPrintJob(DocMan* doc);

// The program's print job (print/PrintJob.h's RunPrintJob), installed by
// the printing folder at start-up: prints the document on its printer, or,
// with an output stream, writes the job's PostScript to that stream as a
// PostScript printer would get it. True when the job was printed; false
// when nothing was printed (cancelled, refused); errors pass on.
using PrintJobRunner = bool (*)(DocMan* doc, MStream* output);
void SetPrintJobRunner(PrintJobRunner runner);
PrintJobRunner GetPrintJobRunner();

// The test seam of the print commands: with a sink installed, a job is run
// into a memory stream and its text handed to the sink (the document, its
// name, the PostScript) instead of a printer; the sink answers whether it
// took the job.
using PrintJobSink = bool (*)(DocMan* document, const std::string& title, const std::string& postscript);
void SetPrintJobSink(PrintJobSink sink);
PrintJobSink GetPrintJobSink();

// Whether File > Print can run: a job runner or a sink is installed.
bool CanPrintDocuments();

// Prints the document through the job runner (or into the sink). Raises
// -1 ("no printer") with neither, and 74 when the sink refuses the job;
// the runner's errors pass on. False when the job printed nothing (the
// user cancelled it or a dialog); nothing without a document.
bool PrintDocument(DocMan* doc);

}  // namespace iw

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

class DocMan;

// The print area of a job: the document's area while "DoingPrintArea" is
// yes and the area is not empty; false otherwise.
bool PrintJobArea(DocMan* doc, FixedRect* area);

// The PostScript of the document's print job (a complete program ending in
// showpage): the fonts of its text, then the layers that print, clipped to
// the print area when PrintJobArea gives one; the corner of the document's
// current (else first) page is the paper's origin.
std::string WriteDocumentPrintJob(DocMan* doc);

// Where a finished job goes: the document, its name and the PostScript
// text; answers whether the job was accepted. Installed by the program's
// start-up (print/PrintJobOutput.h: the document's printer; tests capture
// the jobs).
using PrintJobSink = bool (*)(DocMan* document, const std::string& title, const std::string& postscript);
void SetPrintJobSink(PrintJobSink sink);
PrintJobSink GetPrintJobSink();

// The writer of a document's whole print job (pages, plates and tiles
// placed on the printer's paper), installed by the printing folder at
// start-up; without one, WriteDocumentPrintJob writes the job.
using PrintJobWriter = std::string (*)(DocMan* doc);
void SetPrintJobWriter(PrintJobWriter writer);

// Writes the document's job and hands it to the sink. Raises -1 ("no
// printer") without a sink or when the sink refuses the job; nothing
// without a document.
void PrintDocument(DocMan* doc);

}  // namespace iw

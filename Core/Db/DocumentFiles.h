#pragma once
// The process-wide switches of the document files (DocManFiles.cpp): the
// library export (brushes or symbols written as documents: the written file
// does not become the document's), Export Again (the remembered export
// runs without dialog), and whether a document is being written or
// exported now.

namespace iw {

void SetLibraryExport(bool on);
bool IsLibraryExport();
void SetExportAgain(bool on);
bool IsWritingDocument();
bool IsExportingDocument();

}  // namespace iw

#pragma once
// The process-wide switches of the document files (DocManFiles.cpp): the
// library export (brushes or symbols written as documents: the written file
// does not become the document's), Export Again (the remembered export
// runs without dialog), and whether a document is being written or
// exported now.

namespace iw {

class DocMan;
class IWDoc;

void SetLibraryExport(bool on);
bool IsLibraryExport();
void SetExportAgain(bool on);
bool IsWritingDocument();
bool IsExportingDocument();

// The application's list of recent documents: a document written in its
// own format, or in one its aide says carries it, is added with the
// binding it was written through. The application installs the list at
// start-up; without it a written document is listed nowhere.
using RecentDocumentHook = void (*)(DocMan* doc, IWDoc* written);
void SetRecentDocumentHook(RecentDocumentHook hook);

// Runs when a document manager has taken the content a file gave
// (DocMan::TakeContent), before it is shown: the text layer composes again
// the text blocks whose stored lines are not those their text composes to
// (documents saved while an attribute change left a block's lines stale).
// Installed by the text layer for the whole process.
using ContentTakenHook = void (*)(DocMan* doc);
void SetContentTakenHook(ContentTakenHook hook);

}  // namespace iw

#pragma once
// The export-in-progress flag: set while an export renders the document
// into pixels for a format translator, so that drawing code which behaves
// differently on screen (text blocks) can tell. Main thread only.

namespace iw {

bool ExportInProgress();
void SetExportInProgress(bool on);

}  // namespace iw

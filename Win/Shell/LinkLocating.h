#pragma once
// The application's locating of linked files, for the link check that runs
// after a document is read (Core/Db/LinkCheck.h).

namespace iw {

// Installs the application's locating of linked files for the check that
// runs after a document is read (Core/Db/LinkCheck.h). A descriptor whose
// file exists at its path is bound to it and counts as unchanged. A missing
// file is looked for by the application aide: in the remembered linked-file
// folder, in the folder of the document read and, when the check may ask
// the user, through the Locate dialog. A file found there is bound to the
// descriptor, whose path becomes the file's, and counts as changed (its
// graphics are read again). Without an application aide nothing is found.
void InstallLinkLocating();

}  // namespace iw

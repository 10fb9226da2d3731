#pragma once
// The document aide's dialogs and questions (DocManAide.h): the Revert
// question, the Save As and Export dialogs and the yes/no alert.

namespace iw {

// Makes them the aide's (SetDocManAideDialogs); the application's start-up
// calls it with the shell's other services.
void InstallDocManAideDialogs();

}  // namespace iw

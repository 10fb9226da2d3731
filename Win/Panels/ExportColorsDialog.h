#pragma once
// The colour list's export dialog (template 20310, command 210): the
// document's colours that a library can hold (normal inks, not kind-5 spot
// colours, without six inks) in an owner-drawn list of several choices;
// OK hands the chosen ones to the library export.

#include <cstdint>

#include "Core/Object/Object.h"
#include "platform/event.h"

namespace iw {

class DocMan;
class MList;

inline constexpr int32_t kExportColorsDialog = 20310;
inline constexpr uint32_t kExportColorsList = 101;
inline constexpr int32_t kExportColorsHelpTopic = 116;

// The colours of the list a library can hold, in list order.
OPtr<MList> ExportableColors(MList* colors);
// Runs the dialog over the document's colours: the chosen colours, or
// null for Cancel, for no choice, or when no colour qualifies (the dialog
// then does not open).
OPtr<MList> RunExportColorsDialog(DocMan* document);
// Command 210: the dialog, then the export of the chosen colours.
void ExportColorsCommand(DocMan* document);
intptr_t ExportColorsDialogProc(plat::Event& e);

}  // namespace iw

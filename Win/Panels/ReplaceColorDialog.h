#pragma once
// The colour list's replace dialog (template 20311, command 211): the
// colours selected in the list are replaced everywhere, by a colour of a
// colour library (radio 200 with the library choice 203) or by a colour of
// the document (radio 201 with the colour choice 202), and leave the list.
// One undoable step each (undo name 22). While the dialog is open the
// colour mixer's panel stays usable and every colour-list menu item is
// grey.

#include <cstdint>
#include <string>

#include "platform/event.h"

namespace iw {

class Color6;
class ColorLPAide;
class DocMan;
class MList;

inline constexpr int32_t kReplaceColorDialog = 20311;
inline constexpr uint32_t kReplaceByLibraryItem = 200, kReplaceByDocumentItem = 201, kReplaceColorChoice = 202,
                          kReplaceLibraryChoice = 203;
inline constexpr int32_t kReplaceColorHelpTopic = 117;

// Every use of each colour of `selected` other than `by` becomes a use of
// `by`, in elements, styles and symbols, and those colours leave the list.
// An unnamed `by` is first added as a named process copy (undo name 63,
// made current) that takes its place. The document's colour of kind 2
// becomes current afterwards. False (nothing changed) without colours.
bool ReplaceColorsWithDocumentColor(DocMan* document, MList* selected, Color6* by);
// The same with the first colour the library gives (index 0 to 23 of the
// colour-library folder, or -1 for `file` in `folder`): it takes the list
// place of the last selected colour and becomes current; a document colour
// of the same name is used instead of adding the library's. False with
// warning -1 when the library gives nothing or cannot be read.
bool ReplaceWithLibraryColor(DocMan* document, int32_t index, const std::string& folder, const std::string& file,
                             MList* selected);

// Runs the dialog over the aide's selected colours; true when it replaced.
bool RunReplaceColorDialog(ColorLPAide* aide);
// The dialog procedure (the dialog's window bound to the aide through the
// parameter of its creation).
intptr_t ReplaceColorDialogProc(plat::Event& e);

}  // namespace iw

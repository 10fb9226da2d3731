#pragma once
// The view settings dialogs of the document commands: the constrain angle
// (template 20377, position "ConstrainDlg", command 545) and the grid size
// with its relative flag (template 20379, position "EditGridDlg", command
// 535). Both run modally over the main window through the option dialog
// frame and act on the current document; without one they do nothing.

#include <cstdint>
#include <string>
#include <string_view>

namespace iw {
class DocMan;
}

namespace iw {

inline constexpr int32_t kConstrainDialog = 20377;
inline constexpr int32_t kGridDialog = 20379;
inline constexpr std::string_view kConstrainDialogPosition = "ConstrainDlg";
inline constexpr std::string_view kGridDialogPosition = "EditGridDlg";
// The value field, the angle dial beside it, the relative-grid check box.
inline constexpr uint32_t kViewDialogField = 2201;
inline constexpr uint32_t kConstrainDial = 2202;
inline constexpr uint32_t kRelativeGridBox = 104;

// Opening shows "ConstrainAngle" with 2 decimals; OK stores the typed
// angle (reduced into [0, 360)) with DocMan::SetCurrent, which also sets the
// shared constrain rotation. A field that holds no number keeps the dialog
// open. The end code (0 without a document or template).
intptr_t RunConstrainDialog();
// Opening shows the grid step of the document's unit handler in its unit
// and "RelativeGrid"; OK stores a copy of the handler whose grid is the
// typed size's absolute value (as "Units") and the check box as
// "RelativeGrid". A size that is no number or zero keeps the dialog open.
intptr_t RunGridDialog();
// The grid size (its absolute value, in points) as the fraction the grid
// keeps: the closest one whose terms are both at most 32767, since the
// document header stores them as whole 16.16 numbers.
void GridSizeRatio(double points, int32_t* num, int32_t* den);

// The name of a new custom view: template 30920, position "CustomViewDlg",
// the name in field 3 (at most 99 characters typed, 100 kept).
inline constexpr int32_t kCustomViewDialog = 30920;
inline constexpr std::string_view kCustomViewDialogPosition = "CustomViewDlg";
inline constexpr uint32_t kCustomViewNameField = 3;
inline constexpr size_t kCustomViewNameChars = 100;

// The first free default name of the document: item 1 of string list 25112
// followed by n + 1, n + 2, ... until no custom view has that name.
std::string DefaultCustomViewName(DocMan* doc, int32_t n);
// A name the dialog takes: not empty, not beginning with "-", no
// backslash. In a double-byte edition a lead byte is passed over with its
// trail byte, so a trail byte of 0x5C is no backslash.
bool CustomViewNameAccepted(std::string_view name);
// Opens the dialog on the default name; OK with a name the document has
// already gives error alert 62 (context 114), a name refused above leaves
// the dialog without a message (the field back to the name it opened with).
// On OK the name is in `name`; otherwise `name` is emptied. The end code.
intptr_t AskCustomViewName(DocMan* doc, std::string* name, int32_t n);

// Installs these as the document view's dialogs (part of
// InstallDocumentDialogs).
void InstallViewDialogs();

}  // namespace iw

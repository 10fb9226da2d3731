#pragma once
// Small dialogs of the text commands: the type size dialog (template 20383,
// Text > Size > Other, position "TypeSizeDlg") and the case-change
// exception words kept in the fifty preference keys
// "CaseChangeExceptions01" to "CaseChangeExceptions50".

#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "platform/base.h"

namespace iw {

class DocMan;
class GrafView;

inline constexpr int32_t kTypeSizeDialog = 20383;
inline constexpr uint32_t kTypeSizeField = 2201;
inline constexpr int32_t kCaseExceptionKeys = 50;
inline constexpr size_t kCaseExceptionKeyLimit = 260;  // a key's text stays below it

// The size of the current text attributes' font, or 0 without one.
Fixed CurrentTypeSize(DocMan* document);
// The type size typed into the field: a number of points (C or the locale's
// decimal point), kept within 0..32000; false when it is no number.
bool ReadTypeSizeField(const std::string& text, Fixed* size);
// Runs the dialog; on OK the typed size goes to *size and true is answered.
bool RunTypeSizeDialog(Fixed* size);
// Test seam: the text typed into the dialog before OK (null answers
// Cancel), instead of the modal dialog; a null answer runs the dialog.
using TypeSizeAnswer = const char* (*)(const std::string& shown);
void SetTypeSizeAnswerForTesting(TypeSizeAnswer answer);
// Text > Size > Other: the dialog, then the size applied to the selected
// text of the view (or, without one, of the current document) as one font
// change; an error is posted.
void RunTypeSizeCommand(GrafView* view);

// The exception words of the keys in order (an empty key ends them).
std::vector<std::string> LoadCaseExceptions();
// The words written back: every key emptied, then filled in order, a word
// that would bring a key to 260 characters starting the next key, the
// words past key 50 dropped.
void SaveCaseExceptions(const std::vector<std::string>& words);

}  // namespace iw

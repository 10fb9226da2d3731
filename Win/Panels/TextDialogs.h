#pragma once
// Small dialogs of the text commands: the tab dialog (template 27000,
// position "EditTabDlg") of the text ruler, the leading dialog (template
// 20381, Text > Leading > Other, position "LeadingDlg"), the type size
// dialog (template 20383, Text > Size > Other, position "TypeSizeDlg"), the
// text case options (template 30910, Text > Case > Options, position
// "TextCaseDlg") and the case-change exception words kept in the fifty
// preference keys "CaseChangeExceptions01" to "CaseChangeExceptions50".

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

// ---- The tab dialog: alignment combo 100 (string list 27001), position
// field 200 (the current document's unit), leader combo 300 (string list
// 27002, item 1 "no leader").
inline constexpr int32_t kTabDialog = 27000, kTabAlignmentList = 27001, kTabLeaderList = 27002;
inline constexpr uint32_t kTabAlignmentCombo = 100, kTabPositionField = 200, kTabLeaderCombo = 300;
// A tab without a position (-32000.0), shown as 0.
inline constexpr Fixed kNoTabPosition = static_cast<Fixed>(0x83000000u);
// No leader: 0 or 65535 (a leader read back as none is 65535).
inline constexpr uint16_t kNoLeader = 0xFFFF;

// The leader's text in the combo box: item 1 of list 27002 for none, else
// the character four times.
std::string LeaderText(uint16_t leader);
// The leader a combo text stands for: 65535 for item 1 of list 27002, else
// its first character (65535 for an empty text).
uint16_t LeaderOfText(const std::string& text);
// Runs the dialog on the three values; they change only on OK (true).
bool RunTabDialog(int16_t* alignment, Fixed* position, uint16_t* leader);
// The text ruler's double click opens the dialog (the program installs it).
void InstallTabDialog();

// ---- The leading dialog: method combo 103 (string list 20381, item data
// the method), value field 2201.
inline constexpr int32_t kLeadingDialog = 20381, kLeadingMethodList = 20381;
inline constexpr uint32_t kLeadingMethodCombo = 103, kLeadingValueField = 2201;
// What the dialog opens with: the method of "TextAttrsCur" (-1 when the
// attributes have none, as over mixed text) and the value's text (2
// decimals, x 100 for method 2; empty without a value).
struct LeadingShown {
    int32_t method = -1;
    std::string value;
};
LeadingShown CurrentLeading(DocMan* document);
// A typed leading for the method (2: percent), kept as the toolbar keeps
// it (-1000..1000 and 0..1000 points, 0..1000 %); false for text that is no
// number.
bool ReadLeadingField(const std::string& text, int32_t method, Fixed* value);
// Runs the dialog and, on OK, applies the method (when one is chosen) and
// the value (when one is typed) to the current document's text as one
// command; true for OK. Errors are posted.
bool RunLeadingDialog();

// ---- The text case options (template 30910, position "TextCaseDlg"): the
// small-caps size 102 ("SmallCapsPct", percent), the five exception check
// boxes 103 to 107, the word list 108 with its label field 111, Add 109 and
// Remove 110.
inline constexpr int32_t kTextCaseDialog = 30910;
inline constexpr uint32_t kSmallCapsField = 102, kFirstExceptionCheck = 103, kExceptionWords = 108,
                          kAddWordButton = 109, kRemoveWordsButton = 110, kWordLabelField = 111;
// The keys of check boxes 103 to 107, in order.
inline constexpr const char* kExceptionKeys[5] = {"UseExceptionsForUpperCase", "UseExceptionsForLowerCase",
                                                  "UseExceptionsForSmallCaps", "UseExceptionsForTitleCase",
                                                  "UseExceptionsForSentenceCase"};
// A typed small-caps size: a number kept to 0..1000 (percent); false for
// text that is no number.
bool ReadSmallCapsField(const std::string& text, Fixed* percent);
// Runs the dialog; OK writes the words, the size and the changed flags
// (true).
bool RunTextCaseOptions();

// The exception words of the keys in order (an empty key ends them).
std::vector<std::string> LoadCaseExceptions();
// The words written back: every key emptied, then filled in order, a word
// that would bring a key to 260 characters starting the next key, the
// words past key 50 dropped.
void SaveCaseExceptions(const std::vector<std::string>& words);

}  // namespace iw

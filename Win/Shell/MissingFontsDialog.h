#pragma once
// The Missing Fonts dialog (20774), in which the families a document uses
// but that are not installed are replaced, family by family, by an
// installed family and a style (the Replace Font dialog, 20775); and the
// read-only font list dialogs (20771, 20773) that list fonts that are not
// available or that a document uses.
//
// Style codes: 0 keeps each font's own style, 1 is never a choice, 2 to 5
// are the style indexes 0 to 3 (plain, bold, italic, bold italic) plus 2.
// The style list (combo 102, string list 10156): position 0 "keep", 1 a
// separator, then the styles the family has in index order.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Object/Object.h"
#include "platform/base.h"
#include "platform/event.h"

namespace iw {

class MList;

inline constexpr int32_t kMissingFontsDialog = 20774, kReplaceFontDialog = 20775;
inline constexpr int32_t kFontListDialog = 20771, kFontListVariantDialog = 20773;
inline constexpr int32_t kFontStyleList = 10156;
inline constexpr int32_t kStylesMissingQuestion = 6;  // item 8 of the question list
inline constexpr uint32_t kMissingList = 103, kReplaceButton = 104, kSelectAllButton = 105;
inline constexpr uint32_t kFamilyCombo = 101, kStyleCombo = 102;

// An installed family and its styles (bit i: style index i exists).
struct InstalledFontFamily {
    std::string name;
    uint16_t styleBits = 0;
};
// The installed families, taken when a check starts (the font manager's,
// from fontconfig); tests put their own list in place (empty restores).
std::vector<InstalledFontFamily> InstalledFontFamilies();
void SetInstalledFontFamiliesForTest(std::vector<InstalledFontFamily> families);

// What the dialogs work on (the font dialog record).
struct RFontDlg {
    std::vector<std::string> missing;  // family names still listed
    OPtr<MList> fonts;                 // the document's font list (KVXFont)
    std::vector<InstalledFontFamily> families;
    int32_t family = 0;                // index into families
    int32_t styleCode = 0;
    uint8_t available[4] = {1, 1, 1, 1};
    uint8_t usedStyles = 0;            // bit i: a font being replaced uses style i
    uint16_t styleMap[4] = {0, 1, 2, 3};
    int32_t remaining = 0;
};

// Fills the style list for a family: positions 0 and 1, then its styles;
// records their indexes in the style map and the availability bytes.
void FillStyleCombo(plat::WindowId dialog, uint8_t available[4], uint16_t styleMap[4], const std::string& family,
                    const std::vector<InstalledFontFamily>& families);

intptr_t MissingFontsDialogProc(plat::Event& e);
intptr_t ReplaceFontDialogProc(plat::Event& e);
intptr_t FontListDialogProc(plat::Event& e);

// Runs the Missing Fonts dialog over the record: IDOK or IDCANCEL.
intptr_t RunMissingFontsDialog(RFontDlg* record);
// The list dialog (20773 with the variant flag, else 20771) of the fonts
// (KVXFont references or names), unless a plug-in has put the host into
// its quiet open mode (1 or 2).
void ShowFontListDialog(MList* fonts, bool variant);

// The application's report of missing fonts (the link check's hook): the
// dialog over the missing fonts; the list of fonts in the same order with
// the replacements in place. Cancel abandons the open with the silent
// error (0).
MList* ReportMissingFontsWithDialog(MList* missing);
// Installs it as the link check's report.
void InstallMissingFontsDialog();

}  // namespace iw

#pragma once
// The Preferences sheet: ten pages of standard controls over the
// preferences, each filled when it is first shown and written back on OK.
// The sheet's Apply button is relabelled and restores every default (but
// the two cursor-key distances) after a question, closing the sheet without
// applying its pages. However the sheet ends, the preferences file is
// written afterwards.
//
// The pages (index: template): 0 general 30204, 1 objects 30205, 2 text
// 30206, 3 documents 30203, 4 import 30215, 5 export 30214, 6 spelling
// 30210, 7 colours 30202 (ColorPrefsPage.h), 8 panels 30208, 9 redraw
// 30209.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base.h"
#include "platform/event.h"

namespace iw {

inline constexpr int32_t kPrefsPageCount = 10;
inline constexpr int32_t kPrefsPageTemplates[kPrefsPageCount] = {30204, 30205, 30206, 30203, 30215,
                                                                 30214, 30210, 30202, 30208, 30209};
inline constexpr int32_t kPrefsCaptionList = 25090;
inline constexpr int32_t kPrefsApplyLabelList = 25366;
inline constexpr int32_t kRestoreDefaultsDialog = 4246;
inline constexpr int32_t kPrefsHelpTopic = 133;
inline constexpr int32_t kSpellingPrefsPage = 6;
inline constexpr uint32_t kPrefsApplyButton = 12321;
inline constexpr const char* kPrefsPositionKey = "PrefsDlg";

// What every page gets as its parameter: its index and the remembered
// page index (the page created last during an opening).
struct PrefsPageRecord {
    int32_t index = 0;
    int32_t* remembered = nullptr;
};

// Runs the sheet modally on the start page (-1: the remembered page) and
// writes the preferences file when it ends, whatever ended it.
void ShowPreferencesSheet(int32_t startPage);
// The remembered page index (process-wide, 0 at first).
int32_t RememberedPrefsPage();
void SetRememberedPrefsPage(int32_t index);

// The restore question (dialog 4246), asked once per press of the
// relabelled Apply button: 1 confirmed (the defaults are restored then,
// keeping "CursorKeyDistance" and "ShiftCursorKeyDistance"), 2 declined.
int32_t ConfirmRestoreDefaults(plat::WindowId sheet);
// Asks, and on 1 presses the sheet's Cancel so that it closes without
// applying the pages. Answers whether the user confirmed.
bool RestoreDefaultsAndClose(plat::WindowId page);
// Clears the stored answer so that the next press asks again.
void InvalidateRestoreAnswer();

void PrefsPageActivated(plat::WindowId sheet, PrefsPageRecord* record, int32_t index);
void PrefsPageDestroyed(plat::WindowId page, PrefsPageRecord* record, int32_t index);

// ---- what the pages share ----
// The routines of one page: filling its controls, writing them back on OK,
// and its own events (answering whether it handled one; *result is the
// procedure's answer then).
struct PrefsPageRoutines {
    void (*open)(plat::WindowId page) = nullptr;
    void (*apply)(plat::WindowId page) = nullptr;
    bool (*handle)(plat::Event& e, intptr_t* result) = nullptr;
    // Cancel (PSN_RESET); none for most pages.
    void (*reset)(plat::WindowId page) = nullptr;
};
// The common page procedure around a page's routines.
intptr_t PrefsPageProc(plat::Event& e, const PrefsPageRoutines& routines);

// Stores a preference's text through the application (its listeners hear
// of it), or on the preferences board without one.
void StorePref(std::string_view name, std::string_view text);
std::string PrefText(std::string_view name);
// A check box set from a yes/no preference, and stored back only when it
// differs; inverted boxes are ticked for no.
void SetCheckFromPref(plat::WindowId page, uint32_t id, std::string_view name, bool inverted = false);
void SetPrefFromCheck(plat::WindowId page, uint32_t id, std::string_view name, bool inverted = false);
// A radio pair over a yes/no preference: yesId is checked for yes.
void SetRadioPairFromPref(plat::WindowId page, uint32_t yesId, uint32_t noId, std::string_view name);
void SetPrefFromRadioPair(plat::WindowId page, uint32_t yesId, std::string_view name);
// A text field stored when it differs case-insensitively (the whole text).
void SetPrefFromText(plat::WindowId page, uint32_t id, std::string_view name);
// An integer field: not a number counts as 0, clamped, always stored.
void SetPrefFromInteger(plat::WindowId page, uint32_t id, std::string_view name, int32_t low, int32_t high);
// The whole text of a control, of any length.
std::string ControlText(plat::WindowId page, uint32_t id);

// The page procedures.
intptr_t GeneralPrefsPageProc(plat::Event& e);
intptr_t ObjectPrefsPageProc(plat::Event& e);
intptr_t TextPrefsPageProc(plat::Event& e);
intptr_t DocumentPrefsPageProc(plat::Event& e);
intptr_t ImportPrefsPageProc(plat::Event& e);
intptr_t ExportPrefsPageProc(plat::Event& e);
intptr_t SpellingPrefsPageProc(plat::Event& e);
intptr_t ColorPrefsPageProc(plat::Event& e);
intptr_t PanelPrefsPageProc(plat::Event& e);
intptr_t RedrawPrefsPageProc(plat::Event& e);

// The paste colour conversion choice (combo 171, list 20108): the index
// shown for the preferences, and the preferences an index stands for.
int32_t PasteConversionIndex(int32_t type, bool photoshop4Rgb, bool photoshop3);
struct PasteConversion {
    int32_t type;
    bool photoshop4Rgb;
    bool photoshop3;
};
PasteConversion PasteConversionOfIndex(int32_t index);

// The clipboard format kinds of the import and export lists: the kind of
// an item's text (-1 none), the kind's read and write preferences.
inline constexpr int32_t kClipKindCount = 10;
inline constexpr int32_t kClipKindList = 25365;
int32_t ClipKindOfText(std::string_view text);
const char* ClipKindPref(int32_t kind, bool write);

// A Japanese, Chinese or Korean edition (by the edition code or the code
// page): the text and import pages differ there.
bool IsCJKPrefsEdition();

// The pending user dictionary of the spelling page (empty: none).
const std::string& PendingUserDictionary();
// The smart-quote combo's item height.
inline constexpr int32_t kSmartQuoteItemHeight = 24;

}  // namespace iw

#pragma once
// The document setup assistant: a four-page wizard in which the user picks
// a starting set-up for the current document (grid, guides, snapping and
// rulers; files to place; units; paper size and orientation), applied when
// the wizard ends with Finish.
//
// Page templates 20342 to 20345 of the language resources; string lists
// 20230 (unit names), 20231 (the eight paper names) and 24504 (the texts
// of the summary on the last page).

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Object/Object.h"
#include "platform/base.h"

namespace plat {
struct Event;
}  // namespace plat

namespace iw {

class DocMan;
class MList;

inline constexpr int32_t kSetupPageDialogs[4] = {20342, 20343, 20344, 20345};
inline constexpr int32_t kUnitNamesList = 20230;
inline constexpr int32_t kPaperNamesList = 20231;
inline constexpr int32_t kSetupSummaryList = 24504;

// Control ids of the pages.
inline constexpr uint32_t kSetupPlainStyle = 110, kSetupPlainLabel = 111;
inline constexpr uint32_t kSetupFullStyle = 115, kSetupFullLabel = 116;
inline constexpr uint32_t kSetupPlaceNothing = 120, kSetupPlaceFiles = 125;
inline constexpr uint32_t kSetupFileList = 130;
inline constexpr uint32_t kSetupFirstFolder = 135, kSetupFirstFolderLabel = 136;
inline constexpr uint32_t kSetupSecondFolder = 140, kSetupSecondFolderLabel = 141;
inline constexpr uint32_t kSetupUnitsCombo = 150, kSetupPaperCombo = 155;
inline constexpr uint32_t kSetupPortrait = 160, kSetupLandscape = 165;
inline constexpr uint32_t kSetupSummary = 170, kSetupFileListLabel = 175;
inline constexpr uint32_t kSetupPageIcon = 20351;
// The folders list 130 shows for the two folder buttons: items of the
// folder names list of BuildAppFilePath (the templates, the libraries).
inline constexpr int32_t kSetupFirstFolderKind = 4, kSetupSecondFolderKind = 3;
inline constexpr int32_t kSetupPaperCount = 8;

// What the pages chose.
struct SetupChoices {
    int32_t style = kSetupFullStyle;
    int32_t placing = kSetupPlaceFiles;
    OPtr<MList> files;  // FileChannels of the chosen files
    int32_t fileKind = kSetupFirstFolder;
    int32_t units = 2;
    int32_t paper = 6;
    int32_t orientation = kSetupPortrait;
    bool finished = false;
    bool cancelled = false;
};

// The choices with their initial values and an empty file list.
void InitSetupChoices(SetupChoices* choices);
// The paper kind of an index of the paper list (0 .. 7); 0 (the caller's
// size) for other indexes.
int32_t PaperKindForIndex(int32_t index);
// The item of the folder names list a folder button shows.
int32_t SetupFolderKind(int32_t fileKind);
// The summary shown on the last page.
std::string BuildSetupSummary(const SetupChoices& choices);

// Runs the wizard over the parent window and applies it; true when it
// ended with Finish. wentBack, when given, tells whether the user left it
// with Back on the first page.
bool RunSetupAssistant(plat::WindowId parent, bool* wentBack = nullptr);
// Applies finished choices to the current document (nothing else is
// touched without Finish or without a document): places the files, sets
// the units, the current page's paper and orientation, and snapping, grid
// and rulers on (style 115) or off (110).
void ApplySetupChoices(SetupChoices* choices);

// The page procedures (the choices come as the page's InitDialog param).
intptr_t SetupStylePageProc(plat::Event& e);
intptr_t SetupFilesPageProc(plat::Event& e);
intptr_t SetupUnitsPageProc(plat::Event& e);
intptr_t SetupSummaryPageProc(plat::Event& e);


// A callback object whose second operation forwards its two arguments to
// its first.
class SelectedItemChangedCallback {
public:
    virtual ~SelectedItemChangedCallback() = default;
    virtual void Changed(intptr_t first, intptr_t second) = 0;
    void Forward(intptr_t first, intptr_t second) { Changed(first, second); }
};

}  // namespace iw

#pragma once
// The two new-document wizards of the welcome centre, each four wizard
// pages over a state record, whose last page sums the choices up:
// - The print-document wizard (pages 20784-20787; button 20354): page size
//   (the first 8 papers of list 20231), orientation, number of pages, files
//   from the folders of items 16 or 4 of list 24503, the units (list 20230)
//   and files from the folder of item 17. Finish makes a new document with
//   that paper, the units, the other pages added and the grid shown.
// - The screen-document wizard (pages 20346-20349; button 20352): a movie
//   (550 x 400 or 550 x 700 points, files from item 13) or a screen (640 x
//   480 points, files from item 12). Finish makes a new document in points
//   with snapping to the grid.
// Back on the first page ends the wizard asking for the welcome centre
// again: both answer 1 then, else 0. Cancel makes nothing.

#include <cstdint>
#include <string>

#include "Core/Object/Object.h"
#include "platform/base.h"
#include "platform/event.h"

namespace iw {

class DocMan;
class MList;

inline constexpr int32_t kPrintWizardPages[4] = {20784, 20785, 20786, 20787};
inline constexpr int32_t kScreenWizardPages[4] = {20346, 20347, 20348, 20349};
inline constexpr uint32_t kPrintWizardIcon = 20354, kScreenWizardIcon = 20352;

// Controls of the print-document pages.
inline constexpr uint32_t kPrintPaperCombo = 105, kPrintPortrait = 110, kPrintLandscape = 115,
                          kPrintPageCount = 170;
inline constexpr uint32_t kPrintNoFiles = 120, kPrintUseFiles = 125, kPrintFileList = 130,
                          kPrintFirstFolder = 135, kPrintFirstFolderLabel = 140, kPrintSecondFolder = 145,
                          kPrintSecondFolderLabel = 150, kPrintFolderFrame = 165;
inline constexpr uint32_t kPrintUnitsCombo = 155, kPrintSecondList = 160, kPrintSummary = 100;
// Folder items (list 24503) of the print pages.
inline constexpr int32_t kPrintFirstFolderItem = 16, kPrintSecondFolderItem = 4, kPrintUnitsFolderItem = 17;

// Controls of the screen-document pages.
inline constexpr uint32_t kScreenMovieKind = 160, kScreenScreenKind = 165;
inline constexpr uint32_t kMovieNoFiles = 110, kMovieUseFiles = 115, kMovieShort = 130, kMovieTall = 135;
inline constexpr uint32_t kScreenNoFiles = 140, kScreenUseFiles = 145, kScreenFileList = 150,
                          kScreenSummary = 155;
inline constexpr int32_t kMovieFolderItem = 13, kScreenFolderItem = 12;

struct PrintWizardState {
    int32_t listChoice = int32_t(kPrintUseFiles);
    int32_t folderChoice = int32_t(kPrintFirstFolder);
    int32_t orientation = int32_t(kPrintPortrait);
    int32_t secondChoice = int32_t(kPrintNoFiles);
    OPtr<MList> firstFiles;   // file channels
    OPtr<MList> secondFiles;  // file channels
    int16_t units = 2;
    int16_t paperIndex = 6;
    int32_t pages = 1;
    bool finished = false;
    bool back = false;
    bool centred = false;
};

struct ScreenWizardState {
    int32_t kind = int32_t(kScreenMovieKind);
    int32_t movieFiles = int32_t(kMovieUseFiles);
    int32_t movieHeight = int32_t(kMovieShort);
    int32_t screenFiles = int32_t(kScreenUseFiles);
    OPtr<MList> movieList;   // file channels
    OPtr<MList> screenList;  // file channels
    bool finished = false;
    bool back = false;
    bool centred = false;
};

// The paper code of an index of the page-size combo box.
int32_t WizardPaperCode(int32_t index);

// Fresh states with empty file lists.
void InitPrintWizard(PrintWizardState* state);
void InitScreenWizard(ScreenWizardState* state);
// The summaries of the last pages (pieces joined by item 1 of list 24504).
std::string BuildPrintWizardSummary(const PrintWizardState& state);
std::string BuildScreenWizardSummary(const ScreenWizardState& state);
// Makes and sets up the new document of a finished wizard; nothing
// otherwise, or when no document could be made.
void FinishPrintWizard(const PrintWizardState& state);
void FinishScreenWizard(const ScreenWizardState& state);

// Run the wizards over the parent; 1 when the user went back from the
// first page, else 0.
int32_t RunPrintDocumentWizard(plat::WindowId parent);
int32_t RunScreenDocumentWizard(plat::WindowId parent);

intptr_t PrintPaperPageProc(plat::Event& e);
intptr_t PrintFilesPageProc(plat::Event& e);
intptr_t PrintUnitsPageProc(plat::Event& e);
intptr_t PrintSummaryPageProc(plat::Event& e);
intptr_t ScreenKindPageProc(plat::Event& e);
intptr_t ScreenMoviePageProc(plat::Event& e);
intptr_t ScreenScreenPageProc(plat::Event& e);
intptr_t ScreenSummaryPageProc(plat::Event& e);

}  // namespace iw

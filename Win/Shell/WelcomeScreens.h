#pragma once
// The welcome screens: two modal dialogs of large buttons with a title line
// drawn to fit its box (150) and a description line (160) that explains the
// button under the mouse.
// - The welcome screen (template 20341): a new document (20358), the most
//   recent document (20359), Open (20360), open from the content folder
//   (20361), help (20362); check box 20363 keeps "ShowWelcomeWizard".
// - The welcome centre (template 20340), the application's command 576: the
//   welcome screen (20350) and four new-document wizards (20351-20354); it
//   shows itself again while a wizard answers that the user went back.
// A button's description is item (button id - base id) of the screen's
// list; item 1 is shown while the mouse is over the dialog itself.
//
// The content folder is remembered in the user's settings under the key
// and value named by items 1 and 2 of list 9877, chosen once with the
// folder browser (title item 18 of list 24503).

#include <cstdint>
#include <string>

#include "platform/base.h"
#include "platform/font.h"

namespace plat {
struct Event;
}  // namespace plat

namespace iw {

inline constexpr int32_t kWelcomeDialog = 20341, kWelcomeCentreDialog = 20340;
inline constexpr int32_t kWelcomeList = 24502, kWelcomeCentreList = 24501;
inline constexpr int32_t kWelcomeBase = 20356, kWelcomeCentreBase = 20348;
inline constexpr uint32_t kWelcomeNew = 20358, kWelcomeRecent = 20359, kWelcomeOpen = 20360,
                          kWelcomeContent = 20361, kWelcomeHelp = 20362, kWelcomeShowAtStart = 20363;
inline constexpr uint32_t kCentreWelcome = 20350, kCentrePrintSetup = 20351, kCentreScreenWizard = 20352,
                          kCentreDocumentWizard = 20353, kCentrePrintWizard = 20354;
inline constexpr uint32_t kWelcomeTitleLine = 150, kWelcomeDescriptionLine = 160;
inline constexpr int32_t kContentFolderList = 9877;
inline constexpr int32_t kWelcomeFolderTitleItem = 18;
// The application command that runs the welcome centre.
inline constexpr int32_t kWelcomeCentreCommand = 576;

// Runs the welcome screen and performs the chosen action; an error is
// reported (PostError with its code and context) and answers 0. Answers
// the button chosen (0 for none or on error).
int32_t RunWelcome(plat::WindowId owner);
// Runs the welcome centre until the user closes it or a chosen action does
// not ask to come back. Errors are reported as in RunWelcome.
void RunWelcomeCentre(plat::WindowId owner);

// Shows item `item` of `list` in the description line unless it is shown
// already (the dialog's "_X_TEXTID_X_" property).
void ShowDescription(plat::WindowId dialog, int32_t item, int32_t list);

// The content folder: the remembered one when it still is a folder, else
// the one the user chooses now (then remembered). False when none.
bool GetContentFolder(plat::WindowId owner, std::string* folder);
// The folder browser; false when the user chose no folder.
bool BrowseForFolder(plat::WindowId owner, std::string* folder);
// Runs the Open command in the content folder; the Open dialog's own
// remembered folder is put back afterwards (the user's documents folder
// when it had none).
void OpenFromContentFolder(plat::WindowId owner);

// The wizards behind the welcome centre's buttons; each answers 1 when the
// user went back from its first page.
// 20351: the document setup assistant.
int32_t RunStartWizardA(plat::WindowId owner);
// 20353: the new-document wizard from a template (DocumentWizard.h).
int32_t RunStartWizardB(plat::WindowId owner);
// 20352 and 20354: the screen- and print-document wizards
// (NewDocumentWizards.h).

// The title line's font: the line's font made bold, outline faces only, as
// high as the line, made smaller while the text is wider than the line.
plat::Font MakeTitleFont(plat::WindowId line, const std::string& text);

// The screens' dialog procedure (both templates).
intptr_t WelcomeScreenProc(plat::Event& e);

}  // namespace iw

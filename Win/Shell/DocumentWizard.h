#pragma once
// The new-document wizard: four pages (templates 20780 to 20783) in which
// the user chooses a kind of document (print, control 100; screen, 110),
// files to place into it, a template (or the kind's default template) and
// sees a summary before Finish. It runs from the start-up launcher's fourth
// choice; Back on its first page goes back to the launcher.
//
// Folders are items of the folder list 24503 below the language folder:
// files to place from item 4, templates from item 10 (print) or 9
// (screen), the default templates item 15 (print) or 14 (screen) in item 7.

#include <cstdint>
#include <functional>
#include <string>

#include "Core/Object/Object.h"
#include "platform/base.h"
#include "platform/event.h"

namespace iw {

class IWFile;
class MList;

inline constexpr int32_t kWizardPages[4] = {20780, 20781, 20782, 20783};
inline constexpr int32_t kWizardFolderList = 24503, kWizardSummaryList = 24504;
inline constexpr uint32_t kWizardPrintKind = 100, kWizardScreenKind = 110;
inline constexpr uint32_t kWizardPlaceNothing = 120, kWizardPlaceFiles = 125, kWizardFileList = 130;
inline constexpr uint32_t kWizardDefaultTemplate = 135, kWizardChosenTemplate = 140, kWizardTemplateList = 145;
inline constexpr uint32_t kWizardSummary = 150, kWizardIcon = 20353;
inline constexpr int32_t kWizardFilesFolder = 4, kWizardDefaultsFolder = 7;
inline constexpr uint32_t kSecondZoomCommand = 275;

struct WizardState {
    int32_t kind = kWizardPrintKind;
    int32_t placing = kWizardPlaceFiles;
    int32_t templateChoice = kWizardChosenTemplate;
    int32_t templateFolder = 10;
    int32_t listedFolder = -1;
    OPtr<MList> files;      // file channels
    OPtr<MList> templates;  // file channels
    bool finished = false;
    bool back = false;
    bool centred = false;
};

// The template folder item of a kind, and its default template's item.
int32_t WizardTemplateFolder(int32_t kind);
int32_t WizardDefaultTemplateItem(int32_t kind);

void InitWizardPages(WizardState* state);
std::string BuildWizardSummary(const WizardState& state);
// Opens the template and sets the document up (only after Finish, and
// only with the application's aide, or the opener tests put in place).
void FinishDocumentWizard(WizardState* state);
// Runs the wizard over the parent; true when the user pressed Back on the
// first page (no document is made then).
bool RunDocumentWizard(plat::WindowId parent);

intptr_t WizardKindPageProc(plat::Event& e);
intptr_t WizardFilesPageProc(plat::Event& e);
intptr_t WizardTemplatePageProc(plat::Event& e);
intptr_t WizardSummaryPageProc(plat::Event& e);

// Tests open the chosen file in the aide's place: the file and its data
// type (empty restores the aide).
using WizardFileOpener = std::function<void(IWFile* file, const std::string& dataType)>;
void SetWizardFileOpenerForTest(WizardFileOpener opener);

}  // namespace iw

#include "Win/Shell/ServiceHooks.h"

#include <string>

#include "Core/Command/GroupCmd.h"
#include "Core/Db/DocumentFiles.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Shell/DocCommands.h"
#include "Win/Shell/DocManAideDialogs.h"
#include "Win/Shell/MailDocuments.h"
#include "Win/Shell/RecentDocuments.h"
#include "Win/Shell/Toolbars.h"
#include "Win/View/ViewCommands.h"
#include "import/FileRecognition.h"
#include "tools/ToolMgr.h"
#include "Core/Object/IWFile.h"

namespace iw {

namespace servicehooks_detail {

// The question that shows a text of the caller's (an ungroup warning).
constexpr int32_t kTextQuestion = 9;

bool AskUngroupWarning(const std::string& text) {
    return AskYesNo(kTextQuestion, text.c_str(), false);
}

// A toolbox button pressed while context help is active shows the tool's
// topic (and ends help mode) without choosing it; otherwise it chooses the
// tool. The first press also opens the tablet context.
void PressToolButtonWithHelp(ToolMgr* manager, int32_t index) {
    const bool asking = IsHelpMode();
    ShowToolHelp(index);
    if (!asking)
        ToolHelpSelect(manager, index);
}

}  // namespace servicehooks_detail

void InstallShellServiceHooks() {
    SetUngroupQuestionHook(&servicehooks_detail::AskUngroupWarning);
    SetFileDataTypeRecogniser(&RecogniseFileDataType);
    ViewFileCommandHooks fileCommands;
    fileCommands.saveAs = &SaveAsCommand;
    fileCommands.revert = &RevertCommand;
    fileCommands.exportDocument = &ExportCommand;
    fileCommands.mailDocuments = &MailDocuments;
    SetViewFileCommandHooks(fileCommands);
    SetRecentDocumentHook(&AddRecentDocument);
    InstallDocManAideDialogs();
    // The toolbars' tool help: the topic of a tool shows while context help
    // is active.
    ToolHelpHooks toolHelp;
    toolHelp.isActive = &IsHelpMode;
    toolHelp.showTopic = &ShowHelpTopic;
    SetToolHelpHooks(toolHelp);
    SetToolButtonPressHook(&servicehooks_detail::PressToolButtonWithHelp);
}

}  // namespace iw

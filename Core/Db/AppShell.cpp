#include "Core/Db/AppShell.h"

#include <algorithm>
#include <map>

#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/DocMan.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Resources/AppResources.h"
#include "Core/Object/MName.h"
#include "Core/Props/VeltoManager.h"
#include "platform/app.h"
#include "platform/constants.h"

namespace iw {

namespace {

struct AppShellState : RuntimeState {
    std::map<int32_t, int32_t> warnings;
    std::map<std::pair<int32_t, int32_t>, int32_t> warningDialogs;
    std::map<std::pair<int32_t, int32_t>, bool> warningDialogsOff;
    WarningDialogHook warningDialog = nullptr;
    WarningDialogRunner warningRunner = nullptr;
    WarningAlertHook warningAlert = nullptr;
    DocumentClosingHook documentClosing = nullptr;
    TrackFlagsHook trackFlags = nullptr;
    AppObjectHooks app;
    PointerToolSource pointerSource = nullptr;
    DocMan* current = nullptr;
    std::vector<DocMan*> open;
    OPtr<MList> colorTable;
    OPtr<Object> selectedTool;
    OPtr<MQuickDict> pointerTool;
    bool pointerToolHover = false;  // display
    bool nonTextAction = false;
};

AppShellState& TheAppShellState() {
    return Runtime::Get().State<AppShellState>();
}

}  // namespace

void ShowWarning(int32_t code, int32_t) {
    AppShellState& state = TheAppShellState();
    ++state.warnings[code];
    if (state.warningAlert)
        state.warningAlert(code);
}

void SetWarningAlertHook(WarningAlertHook hook) {
    TheAppShellState().warningAlert = hook;
}

void SetWarningDialogRunner(WarningDialogRunner runner) {
    TheAppShellState().warningRunner = runner;
}

int32_t WarningCount(int32_t code) {
    const auto& shown = TheAppShellState().warnings;
    const auto it = shown.find(code);
    return it == shown.end() ? 0 : it->second;
}

void SetWarningDialogHook(WarningDialogHook hook) {
    TheAppShellState().warningDialog = hook;
}

void ShowWarningDialog(int32_t titleItem, int32_t messageItem, const std::string& text) {
    AppShellState& state = TheAppShellState();
    const std::pair<int32_t, int32_t> key{titleItem, messageItem};
    if (state.warningDialogsOff[key])
        return;
    ++state.warningDialogs[key];
    if (state.warningRunner)
        state.warningRunner(titleItem, messageItem, text);
    if (!state.warningDialog)
        return;
    std::string message = LoadListString(kWarningDialogList, messageItem);
    if (!text.empty())
        if (const size_t at = message.find("%s"); at != std::string::npos)
            message.replace(at, 2, text);
    state.warningDialog(LoadListString(kWarningDialogList, titleItem), message);
}

int32_t WarningDialogCount(int32_t titleItem, int32_t messageItem) {
    const auto& shown = TheAppShellState().warningDialogs;
    const auto it = shown.find({titleItem, messageItem});
    return it == shown.end() ? 0 : it->second;
}

void SetWarningDialogOff(int32_t titleItem, int32_t messageItem, bool off) {
    TheAppShellState().warningDialogsOff[{titleItem, messageItem}] = off;
}

int32_t TrackModifiers() {
    return plat::keyState(plat::VK_SHIFT) < 0 ? kTrackShift : 0;
}

void SetTrackFlagsHook(TrackFlagsHook hook) {
    TheAppShellState().trackFlags = hook;
}

int32_t CurrentTrackFlags() {
    AppShellState* state = Runtime::Get().StateIfPresent<AppShellState>();
    return state && state->trackFlags ? state->trackFlags() : 0;
}

// With an application the current document is its board's
// "CurrentDocMan" and the open documents' boards are listed in "DocList".
DocMan* GetCurrentDocMan() {
    return TheAppShellState().current;
}

void SetCurrentDocMan(DocMan* doc) {
    AppShellState& state = TheAppShellState();
    if (state.current == doc)
        return;
    state.current = doc;
    if (VeltoApp* app = PeekAppObject())
        app->SetValue(MNameIntern("CurrentDocMan"), doc);
}

const std::vector<DocMan*>& OpenDocuments() {
    return TheAppShellState().open;
}

void NoteDocumentOpened(DocMan* doc) {
    TheAppShellState().open.push_back(doc);
    if (VeltoApp* app = PeekAppObject())
        if (auto* list = ObjectCast<MList>(app->GetValue(MNameIntern("DocList"))); list && doc && doc->GetBoard())
            if (list->IndexOf(doc->GetBoard()) < 0) {
                list->Append(doc->GetBoard());
                app->SetValue(MNameIntern("DocList"), list);
            }
}

void NoteDocumentClosed(DocMan* doc) {
    // A document that outlives a runtime reset finds no list to leave, and
    // no clipboard that could name it.
    AppShellState* state = Runtime::Get().StateIfPresent<AppShellState>();
    if (!state)
        return;
    if (state->documentClosing)
        state->documentClosing(doc);
    std::erase(state->open, doc);
    if (VeltoApp* app = PeekAppObject()) {
        if (auto* list = ObjectCast<MList>(app->GetValue(MNameIntern("DocList"))); list && doc && doc->GetBoard())
            if (list->Remove(doc->GetBoard()) >= 0)
                app->SetValue(MNameIntern("DocList"), list);
    }
    if (state->current == doc)
        SetCurrentDocMan(nullptr);
}

void SetDocumentClosingHook(DocumentClosingHook hook) {
    TheAppShellState().documentClosing = hook;
}

void SetAppObjectHooks(const AppObjectHooks& hooks) {
    TheAppShellState().app = hooks;
}

VeltoApp* PeekAppObject() {
    AppShellState* state = Runtime::Get().StateIfPresent<AppShellState>();
    return state && state->app.peek ? state->app.peek() : nullptr;
}

VeltoPanel* ShowAppPanel(int32_t panelId, bool show, bool activate, bool reuse) {
    AppShellState* state = Runtime::Get().StateIfPresent<AppShellState>();
    return state && state->app.showPanel ? state->app.showPanel(panelId, show, activate, reuse) : nullptr;
}

void RunAppIdle() {
    AppShellState* state = Runtime::Get().StateIfPresent<AppShellState>();
    if (state && state->app.idle)
        state->app.idle();
}

void RefreshAppToolCursor() {
    AppShellState* state = Runtime::Get().StateIfPresent<AppShellState>();
    if (state && state->app.refreshToolCursor)
        state->app.refreshToolCursor();
}

void ChooseAppActiveTool(Object* tool) {
    AppShellState* state = Runtime::Get().StateIfPresent<AppShellState>();
    if (state && state->app.chooseActiveTool)
        state->app.chooseActiveTool(tool);
}

MList* GetAppColorTable() {
    AppShellState& state = TheAppShellState();
    if (!state.colorTable)
        state.colorTable = NewMList();
    return state.colorTable.get();
}

plat::Font GetDialogFont(int32_t) {
    return plat::stockFont(plat::DEFAULT_GUI_FONT);
}

plat::Font GetDialogFont(int32_t kind, bool small) {
    plat::Font font = GetDialogFont(kind);
    if (!small || font.empty())
        return font;
    static plat::Font alternate;  // made once, as the standard one is
    if (alternate.empty()) {
        plat::LogFont lf = font.logFont();
        if (lf.height == 0)
            lf.height = -11;
        lf.height = lf.height < 0 ? std::min(-1, lf.height * 5 / 6) : std::max(1, lf.height * 5 / 6);
        alternate = plat::createFont(lf);
    }
    return alternate.empty() ? font : alternate;
}

// With an application the tool is its board's "SelectedTool" key.
Object* GetSelectedTool() {
    if (VeltoApp* app = PeekAppObject())
        return app->GetValue(MNameIntern("SelectedTool"));
    return TheAppShellState().selectedTool.get();
}

void SetSelectedTool(Object* tool) {
    if (!tool)
        return;
    if (VeltoApp* app = PeekAppObject())
        app->SetValue(MNameIntern("SelectedTool"), tool);
    else
        TheAppShellState().selectedTool = tool;
}

void SetPointerToolSource(PointerToolSource source) {
    TheAppShellState().pointerSource = source;
}

Object* SharedPointerTool() {
    AppShellState& state = TheAppShellState();
    if (state.pointerSource)
        if (Object* tool = state.pointerSource())
            return tool;
    if (!state.pointerTool)
        state.pointerTool = NewMQuickDict(true);
    return state.pointerTool.get();
}

void FlagNonTextAction() {
    TheAppShellState().nonTextAction = true;
}

bool NonTextActionFlagged() {
    return TheAppShellState().nonTextAction;
}

// display
bool GetPointerToolHoverFlag() {
    return TheAppShellState().pointerToolHover;
}

void SetPointerToolHoverFlag(bool on) {
    TheAppShellState().pointerToolHover = on;
}
// end display

}  // namespace iw

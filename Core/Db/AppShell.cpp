/*
 * Keeps the application-wide state that core code needs without depending on the user interface:
 * warnings, the open and current documents, the selected tool and the dialog fonts. The state
 * hangs on the Runtime, and the outer layers install hooks into it; a hook that is not installed
 * makes its function do nothing or answer a null, zero or local default. Where an application
 * object exists, documents and tools are also published on its board, so a change to either has to
 * go through the functions here to keep both sides alike.
 */
#include "Core/Db/AppShell.h"

#include <algorithm>
#include <map>

#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/DocMan.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Object/MName.h"
#include "Core/Props/VeltoManager.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

namespace {

// The document pointers are plain ones that keep nothing alive, so a document has to report its
// end through NoteDocumentClosed before it goes. The maps count or silence warnings by code, or by
// the pair of title and message item.
struct AppShellState : RuntimeState {
    std::map<int32_t, int32_t> warnings;
    std::map<std::pair<int32_t, int32_t>, int32_t> warningDialogs;
    std::map<std::pair<int32_t, int32_t>, bool> warningDialogsOff;
    WarningDialogHook warningDialog = nullptr;
    WarningDialogRunner warningRunner = nullptr;
    WarningAlertHook warningAlert = nullptr;
    WarningTextAlertHook warningTextAlert = nullptr;
    std::string lastWarningText;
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

// The count rises before the hook runs and also when no hook is installed, so WarningCount answers
// either way.
void ShowWarning(int32_t code, int32_t) {
    AppShellState& state = TheAppShellState();
    ++state.warnings[code];
    if (state.warningAlert)
        state.warningAlert(code);
}

void ShowWarningWithText(int32_t code, const std::string& text) {
    AppShellState& state = TheAppShellState();
    ++state.warnings[code];
    // Stored before the hook is called, so the hook can already read it through LastWarningText.
    // The count shares its map with ShowWarning.
    state.lastWarningText = text;
    if (state.warningTextAlert)
        state.warningTextAlert(code, text);
}

void SetWarningTextAlertHook(WarningTextAlertHook hook) {
    TheAppShellState().warningTextAlert = hook;
}

const std::string& LastWarningText() {
    return TheAppShellState().lastWarningText;
}

void SetWarningAlertHook(WarningAlertHook hook) {
    TheAppShellState().warningAlert = hook;
}

void SetWarningDialogRunner(WarningDialogRunner runner) {
    TheAppShellState().warningRunner = runner;
}

int32_t WarningCount(int32_t code) {
    const auto& shown = TheAppShellState().warnings;
    // Looked up with find, so that asking about a code never shown adds no entry.
    const auto it = shown.find(code);
    return it == shown.end() ? 0 : it->second;
}

void SetWarningDialogHookForTesting(WarningDialogHook hook) {
    TheAppShellState().warningDialog = hook;
}

// A silenced dialog is neither counted nor shown. Otherwise it is counted, handed to the runner as
// item numbers, and then, if the dialog hook is set, passed to that as finished strings; the two
// are independent and both may run.
void ShowWarningDialog(int32_t titleItem, int32_t messageItem, const std::string& text) {
    AppShellState& state = TheAppShellState();
    const std::pair<int32_t, int32_t> key{titleItem, messageItem};
    // A pair seen for the first time gets the entry false here, so dialogs are on until switched
    // off.
    if (state.warningDialogsOff[key])
        return;
    ++state.warningDialogs[key];
    if (state.warningRunner)
        state.warningRunner(titleItem, messageItem, text);
    if (!state.warningDialog)
        return;
    std::string message = LoadListString(kWarningDialogList, messageItem);
    // Only the first "%s" is filled in, and the inserted text is not searched again. With an empty
    // text the message goes out as loaded.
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
    // A negative key state means the key is held down.
    return plat::keyState(plat::VK_SHIFT) < 0 ? kTrackShift : 0;
}

void SetTrackFlagsHook(TrackFlagsHook hook) {
    TheAppShellState().trackFlags = hook;
}

int32_t CurrentTrackFlags() {
    // StateIfPresent can answer null, for example after a runtime reset, so the state is tested
    // before the hook.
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
    // The state changes before the board does, so code reacting to the board's value already gets
    // the new document from GetCurrentDocMan.
    state.current = doc;
    if (VeltoApp* app = PeekAppObject())
        app->SetValue(MNameIntern("CurrentDocMan"), doc);
}

// Changes the state alone; the board's "CurrentDocMan" keeps its former value.
void SetCurrentDocManQuietly(DocMan* doc) {
    TheAppShellState().current = doc;
}

const std::vector<DocMan*>& OpenDocuments() {
    return TheAppShellState().open;
}

// The plain list takes the document unconditionally, while the board's "DocList" takes its board
// only if it is not listed yet. Without an application or a list there, only the plain list grows.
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
    // The hook comes first, while the document is still listed as open and may still be the
    // current one.
    if (state->documentClosing)
        state->documentClosing(doc);
    std::erase(state->open, doc);
    if (VeltoApp* app = PeekAppObject()) {
        if (auto* list = ObjectCast<MList>(app->GetValue(MNameIntern("DocList"))); list && doc && doc->GetBoard())
            if (list->Remove(doc->GetBoard()) >= 0)
                app->SetValue(MNameIntern("DocList"), list);
    }
    // Going through SetCurrentDocMan clears the application's "CurrentDocMan" as well as the
    // pointer kept here.
    if (state->current == doc)
        SetCurrentDocMan(nullptr);
}

void SetDocumentClosingHook(DocumentClosingHook hook) {
    TheAppShellState().documentClosing = hook;
}

// Replaces the whole set at once; a member left null switches its function off.
void SetAppObjectHooks(const AppObjectHooks& hooks) {
    TheAppShellState().app = hooks;
}

// Null means no application, and the callers here then use the state kept in this module instead
// of the board.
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
    // The table is made on first use, and later calls answer the same list.
    AppShellState& state = TheAppShellState();
    if (!state.colorTable)
        state.colorTable = NewMList();
    return state.colorTable.get();
}

namespace appshell_fonts {

// The cache: the normal and the small variant of kinds 1, 2, 3 and 5, and
// the two remembered heights of kind 1 (-9999 while unknown).
struct DialogFontState : RuntimeState {
    std::map<int32_t, std::pair<plat::Font, plat::Font>> fonts;
    int32_t height = kDialogFontHeightUnknown;
    int32_t smallHeight = kDialogFontHeightUnknown;
};
DialogFontState& Fonts() { return Runtime::Get().State<DialogFontState>(); }

// Kind 4 is not cached: CreateDialogFont can still make it, but InitDialogFonts ignores it and
// GetDialogFont answers an empty font.
bool Cached(int32_t kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 5; }
bool AsianEdition() { return GetLanguageMode() >= 1 && GetLanguageMode() <= 4; }

// The kind's change of a font description.
void ApplyKind(plat::LogFont& lf, int32_t kind) {
    // Kind 4 meets both conditions and becomes italic and bold.
    if (kind == 2 || kind == 4)
        lf.italic = 1;
    if (kind == 3 || kind == 4)
        lf.weight = 700;
}

// A negative character height h is remembered as 3 - h.
int32_t Remembered(const plat::Font& font) {
    // A height of -11 is remembered as 14, a positive 12 stays 12, and an empty font counts as 0.
    const int32_t h = font.empty() ? 0 : font.logFont().height;
    return h < 0 ? 3 - h : h;
}

}  // namespace appshell_fonts

// Builds a new font each time and caches nothing. In the Asian editions the face comes from the
// table and smallFonts has no effect; otherwise the stock font is the pattern, and without one the
// result is an empty font.
plat::Font CreateDialogFont(int32_t kind, int32_t height, bool smallFonts) {
    namespace af = appshell_fonts;
    plat::LogFont lf;
    const int32_t mode = GetLanguageMode();
    if (af::AsianEdition()) {
        static const struct {
            uint8_t charSet;
            const char* face;
        } kEditions[] = {{128, "\xef\xbc\xad\xef\xbc\xb3 \xef\xbc\xb0\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf"},
                         {136, "\xe6\x96\xb0\xe7\xb4\xb0\xe6\x98\x8e\xe9\xab\x94"},
                         {134, "\xe5\xae\x8b\xe4\xbd\x93"},
                         {129, "\xea\xb5\xb4\xeb\xa6\xbc"}};
        // The table has one row for each of the modes 1 to 4, so the test in AsianEdition and the
        // number of rows have to change together.
        lf.charSet = kEditions[mode - 1].charSet;
        lf.faceName = kEditions[mode - 1].face;
    } else {
        const plat::Font stock = plat::stockFont(plat::ANSI_VAR_FONT);
        if (stock.empty())
            return {};
        lf = stock.logFont();
        if (smallFonts)
            lf.faceName = "Small Fonts";
    }
    af::ApplyKind(lf, kind);
    lf.height = height != 0 ? height : -11;
    return plat::createFont(lf);
}

int32_t GetDialogFontHeight() {
    const int32_t h = appshell_fonts::Fonts().height;
    // Until a kind 1 font has been built there is no remembered height, and 13 or 12 stands in.
    return h != kDialogFontHeightUnknown ? h : appshell_fonts::AsianEdition() ? 13 : 12;
}

int32_t GetSmallDialogFontHeight() {
    const int32_t h = appshell_fonts::Fonts().smallHeight;
    return h != kDialogFontHeightUnknown ? h : appshell_fonts::AsianEdition() ? 13 : 12;
}

// Fills the kind's normal and small fonts, each only if still empty. A later call with another
// window therefore changes nothing until ReleaseDialogFonts drops the pair.
void InitDialogFonts(plat::WindowId window, int32_t kind) {
    namespace af = appshell_fonts;
    if (!af::Cached(kind))
        return;
    // This makes the entry even if no font can be built afterwards, which GetDialogFont relies on
    // when it looks the kind up again.
    auto& pair = af::Fonts().fonts[kind];
    // The dialogs' own font: the window's when it has one, else the
    // program's dialog font (the platform's GUI font), so that every
    // dialog draws the same face.
    plat::Font base;
    // The reply is used as a pointer to the window's font and copied at once; a null reply leaves
    // the base empty for the fallback below.
    if (window && plat::isWindow(window))
        if (const auto* f = reinterpret_cast<const plat::Font*>(plat::send(window, plat::Ev::GetFont, 0, 0, 0)))
            base = *f;
    if (base.empty())
        base = plat::stockFont(plat::DEFAULT_GUI_FONT);
    // Turns a base font into the kind's variant. An empty font passes through, and kind 1 outside
    // the Asian editions uses the base itself rather than a new font.
    auto derive = [&](const plat::Font& from) {
        if (from.empty())
            return from;
        plat::LogFont lf = from.logFont();
        af::ApplyKind(lf, kind);
        if (kind == 5) {
            // Kind 5 differs by its face, taken from the string list; if that string is empty, the
            // base's face stays.
            const std::string face = LoadListString(25102, 1);
            if (!face.empty())
                lf.faceName = face;
        }
        return (kind == 1 && !af::AsianEdition()) ? from : plat::createFont(lf);
    };
    if (pair.first.empty()) {
        pair.first = derive(base.empty() ? CreateDialogFont(kind, GetDialogFontHeight(), false) : base);
        if (kind == 1)
            af::Fonts().height = af::Remembered(pair.first);
    }
    if (pair.second.empty()) {
        // The small variant: the same face at five sixths of its height.
        plat::Font from = base.empty() ? CreateDialogFont(kind, GetSmallDialogFontHeight(), true) : base;
        if (!from.empty()) {
            plat::LogFont lf = from.logFont();
            // A height of 0 would stay 0 when scaled and then be raised to 1, so a real height is
            // put in first.
            if (lf.height == 0)
                lf.height = -11;
            // Integer arithmetic turns -11 into -55 / 6 = -9 and 12 into 10. The limits keep the
            // sign and stop a tiny height from becoming 0: -1 would scale to 0 and is held at -1.
            lf.height = lf.height < 0 ? std::min(-1, lf.height * 5 / 6) : std::max(1, lf.height * 5 / 6);
            from = plat::createFont(lf);
        }
        pair.second = derive(from);
        if (kind == 1)
            af::Fonts().smallHeight = af::Remembered(pair.second);
    }
}

// The next GetDialogFont for the kind builds the pair anew; the heights remembered for kind 1 stay
// until then.
void ReleaseDialogFonts(int32_t kind) { appshell_fonts::Fonts().fonts.erase(kind); }

plat::Font GetDialogFont(int32_t kind) { return GetDialogFont(kind, false); }

plat::Font GetDialogFont(int32_t kind, bool small) {
    namespace af = appshell_fonts;
    if (!af::Cached(kind))
        return {};
    auto it = af::Fonts().fonts.find(kind);
    if (it == af::Fonts().fonts.end() || it->second.first.empty() || it->second.second.empty()) {
        // Without a window the pair is based on the platform's GUI font. The iterator has to be
        // looked up again, since the entry may only have been made by this call.
        InitDialogFonts(0, kind);
        it = af::Fonts().fonts.find(kind);
    }
    return small ? it->second.second : it->second.first;
}

// With an application the tool is its board's "SelectedTool" key.
Object* GetSelectedTool() {
    if (VeltoApp* app = PeekAppObject())
        return app->GetValue(MNameIntern("SelectedTool"));
    return TheAppShellState().selectedTool.get();
}

void SetSelectedTool(Object* tool) {
    // Null is ignored, so the selected tool can be replaced but not cleared through here.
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
    // The installed source has precedence. If there is none or it answers null, a dictionary made
    // once and kept in the state stands in, so repeated calls answer the same object.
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

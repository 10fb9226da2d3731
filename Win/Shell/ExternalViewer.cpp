/*
 * Keeps one export's viewer choice in a state held by the Runtime and starts the chosen program.
 * The setters fill that state field by field; the writer prefix has to be set before AskForViewer
 * or LaunchViewer runs, since both build preference names from it. LaunchViewer loops between
 * trying the program and AskForViewer until one starts or the user cancels, and cancelling clears
 * openInViewer, which ends the loop.
 */
#include "Win/Shell/ExternalViewer.h"

#include <unistd.h>

#include "Core/Object/Runtime.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/CommonDialogs.h"
#include "Core/Object/IWFile.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Framework/MApp.h"
#include "platform/constants.h"
#include "platform/sys.h"

namespace iw {

namespace viewer_detail {

constexpr int32_t kChooserTitleItem = 1, kNoViewerItem = 2, kFilterNameItem = 3;
constexpr char kNoValidPath[] = "<No Valid Path>";

struct ViewerRuntime : RuntimeState {
    ExportViewerState state;
};

std::string NoViewerText() {
    std::string text = LoadListString(kViewerTextList, kNoViewerItem);
    return text.empty() ? std::string("None") : text;
}

// Executable regular files only: what the chooser may offer as a program.
bool IsExecutableFile(const std::string& path) {
    // With the error_code overload a missing or unreachable path gives false instead of an
    // exception.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace viewer_detail

ExportViewerState& GetExportViewerState() {
    return Runtime::Get().State<viewer_detail::ViewerRuntime>().state;
}

// Cut to 50 characters; preference names built elsewhere from the same prefix must use the same
// limit or they will not match.
void SetViewerWriterPrefix(std::string_view prefix) { GetExportViewerState().writerPrefix = std::string(prefix.substr(0, 50)); }
void SetOpenInViewer(bool on) { GetExportViewerState().openInViewer = on; }
void SetViewerName(std::string_view name) { GetExportViewerState().viewerName = std::string(name); }
void SetViewerPath(std::string_view path) { GetExportViewerState().viewerPath = std::string(path); }
void SetExportedFilePath(std::string_view path) { GetExportViewerState().exportedPath = std::string(path); }
void SetViewerQuoteFlag(bool on) { GetExportViewerState().quote = on; }
void SetViewerLaunchPending(bool on) { GetExportViewerState().launchPending = on; }

void EnsureViewerPrefs(std::string_view prefix) {
    const std::string p(prefix);
    // Just P + "Viewer" is tested, so its presence vouches for the other two and a user's choices
    // are not overwritten.
    if (GetPrefValue(p + "Viewer"))
        return;
    SetPrefByName(p + "Viewer", "No");
    SetPrefByName(p + "ViewerName", viewer_detail::NoViewerText());
    SetPrefByName(p + "ViewerNamePath", viewer_detail::kNoValidPath);
}

bool AskForViewer() {
    ExportViewerState& st = GetExportViewerState();
    std::string folder;
    // The two placeholders are no paths and must not be split into a folder; the chooser then
    // starts at the root.
    if (st.viewerPath != viewer_detail::NoViewerText() && st.viewerPath != viewer_detail::kNoValidPath)
        SplitPathParts(st.viewerPath, &folder, nullptr);
    if (folder.empty())
        folder = "/";
    std::string filterName = LoadListString(kViewerTextList, viewer_detail::kFilterNameItem);
    if (filterName.empty())
        filterName = "Programs";
    // Programs are the files with execute permission: every file is shown
    // and the start tells.
    std::string filter = filterName + std::string(1, '\0') + "*" + std::string(1, '\0') + std::string(1, '\0');
    MApp* app = GetFrameAide();
    CommonFileDialog dialog;
    dialog.InitOpen("Viewer", app ? app->GetFrameWindow() : 0,
                    LoadListString(kViewerTextList, viewer_detail::kChooserTitleItem));
    dialog.SetFilter(filter);
    dialog.SetInitialFolder(folder);
    dialog.flags() = (dialog.flags() | plat::OFN_HIDEREADONLY | plat::OFN_FILEMUSTEXIST) & ~plat::OFN_ALLOWMULTISELECT;
    const bool ok = dialog.DoOpen() != 0;
    dialog.FreeFilter();
    std::string chosen;
    if (ok && dialog.GetResult(chosen) && !chosen.empty()) {
        st.viewerPath = chosen;
        // The name is shown in the export chooser and kept beside the path.
        std::string name;
        SplitPathParts(chosen, nullptr, &name);
        st.viewerName = PathDisplayText(name);
        return true;
    }
    // On cancel the stored path stays as it is; the name is what marks the format as having no
    // viewer.
    const std::string& p = st.writerPrefix;
    SetPrefByName(p + "Viewer", "No");
    SetPrefByName(p + "ViewerName", viewer_detail::NoViewerText());
    st.openInViewer = false;
    return false;
}

void LaunchViewer() {
    ExportViewerState& st = GetExportViewerState();
    if (!st.openInViewer) {
        st.launchPending = false;
        return;
    }
    bool chosenNow = false;
    bool started = false;
    // For example, with a stored program that is gone, the first pass opens the chooser, the
    // second starts the chosen program and, as chosenNow is set, stores its name and path. A
    // choice that does not start is therefore not stored here.
    while (st.launchPending && !started) {
        // The quote flag is the document side's; arguments need no quotes.
        st.quote = true;
        std::string error;
        started = viewer_detail::IsExecutableFile(st.viewerPath) &&
                  plat::launch(st.viewerPath, {st.viewerPath, st.exportedPath}, &error);
        if (!started) {
            chosenNow = AskForViewer();
        } else if (chosenNow) {
            SetPrefByName(st.writerPrefix + "ViewerName", st.viewerName);
            SetPrefByName(st.writerPrefix + "ViewerNamePath", st.viewerPath);
        }
        if (!st.openInViewer)
            break;
    }
    st.launchPending = false;
}

}  // namespace iw

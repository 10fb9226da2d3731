#pragma once
// Opening an exported file in an outside program (the "viewer") chosen per
// export format. The Export dialog records the format's writer prefix P,
// whether the user asked for the viewer, and the viewer's name and path;
// after the export LaunchViewer starts the viewer on the exported file, and
// asks for another program as long as the chosen one cannot be started.
// The viewers are kept in the preferences P + "Viewer" ("Yes"/"No"),
// P + "ViewerName" and P + "ViewerNamePath".
//
// The viewer is started with an argument vector (the program, the file),
// never through a shell; a path with blanks needs no quoting.

#include <string>
#include <string_view>

namespace iw {

inline constexpr int32_t kViewerTextList = 25370;

// The export viewer state (one export at a time).
struct ExportViewerState {
    std::string writerPrefix;
    bool openInViewer = false;
    std::string viewerName;
    std::string viewerPath;
    std::string exportedPath;
    bool quote = true;  // kept for the document side; arguments need no quotes
    bool launchPending = false;
};
ExportViewerState& GetExportViewerState();
void SetViewerWriterPrefix(std::string_view prefix);
void SetOpenInViewer(bool on);
void SetViewerName(std::string_view name);
void SetViewerPath(std::string_view path);
void SetExportedFilePath(std::string_view path);
void SetViewerQuoteFlag(bool on);
void SetViewerLaunchPending(bool on);

// Creates the three preferences of the writer prefix when "Viewer" is
// missing: "No", the no-viewer text and "<No Valid Path>".
void EnsureViewerPrefs(std::string_view prefix);
// Starts the viewer on the exported file when the user asked for it.
void LaunchViewer();
// The program chooser: true with the viewer's name and path set; on cancel
// the format's viewer is switched off (false).
bool AskForViewer();

}  // namespace iw

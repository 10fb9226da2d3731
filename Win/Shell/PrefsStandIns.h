#pragma once
// Least forms of the services the preferences pages, the missing-fonts
// dialogs and the new-document wizard need from parts of the program built
// elsewhere, under their owners' names; each grows when its owner lands:
// - The export options of the format-translation components
//   (RunVobExportOptionsDialog): no component offers options yet, so it
//   answers cancelled unless a runner is installed.
// - The component host's association service (absent) and the
//   external-editor store.
// - RefreshTileProcs: the colour-dependent fill procedures made again.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace iw {

// ---- export options of the format-translation components ----
struct VobExportOptions {
    int32_t overSampling = 0;
    int32_t resolution = 0;
    bool useAlpha = false;
    bool bgAlpha = false;
};
// True when the user confirmed the options (changed in place).
bool RunVobExportOptionsDialog(VobExportOptions* options);
using VobExportOptionsRunner = std::function<bool(VobExportOptions*)>;
void SetVobExportOptionsRunner(VobExportOptionsRunner runner);

// ---- the component host's formats and association service ----
struct ExternalFormat {
    std::string displayName;  // "Name|extensions ..."
    intptr_t key = 0;
};
// The formats are the component host's clipboard format table
// (Core/Mutant/ClipFormatTable.h); the association service is absent.
struct ExternalFormatServices {
    // Turns a format's name into a format id, then asks the user for an
    // application; false when the user chose none. Raises on failure.
    std::function<bool(const std::string& formatName, std::string* appName, std::string* appPath)> chooseApplication;
};
ExternalFormatServices& GetExternalFormatServices();
// The format ids named "kPexCfFormat_..." (0 while the host has none), and
// how often they were fetched.
int32_t GetExternalFormatId(const std::string& name);
int32_t ExternalFormatIdFetches();

// The external editor of a format (by its key): its name and path.
struct ExternalEditor {
    std::string name;
    std::string path;
};
const ExternalEditor* FindExternalEditor(intptr_t formatKey);
void SetExternalEditor(intptr_t formatKey, ExternalEditor editor);
void ClearExternalEditors();

// ---- the colour-dependent fill procedures ----
// RefreshTileProcs: the fill procedures that depend on colour settings are
// made again; until the fills keep such procedures the request is counted
// and every registered window redrawn.
void RefreshTileProcs();
int32_t TileProcRefreshCount();

}  // namespace iw

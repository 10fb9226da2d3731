/*
 * One process-wide state, reached through S(), holds the installed export-options runner, the
 * format services, the external editors by format key and two counters of requests. Callers reach
 * it through the functions below.
 */
#include "Win/Shell/PrefsStandIns.h"

#include <map>
#include <utility>

#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/AppWindowList.h"

namespace iw {

namespace prefsstandins_detail {

struct State {
    VobExportOptionsRunner vobRunner;
    ExternalFormatServices formats;
    std::map<intptr_t, ExternalEditor> editors;
    int32_t formatIdFetches = 0;
    int32_t tileRefreshes = 0;
};

// Built on first use, so a caller that runs during static initialisation still finds it
// constructed.
State& S() {
    static State state;
    return state;
}

}  // namespace prefsstandins_detail

using prefsstandins_detail::S;

bool RunVobExportOptionsDialog(VobExportOptions* options) {
    return S().vobRunner ? S().vobRunner(options) : false;
}
void SetVobExportOptionsRunner(VobExportOptionsRunner runner) { S().vobRunner = std::move(runner); }

ExternalFormatServices& GetExternalFormatServices() { return S().formats; }
int32_t GetExternalFormatId(const std::string&) {
    ++S().formatIdFetches;
    return 0;
}
int32_t ExternalFormatIdFetches() { return S().formatIdFetches; }

// The pointer leads into the map itself: adding other keys leaves it good, setting the same key
// changes what it shows, and ClearExternalEditors ends it.
const ExternalEditor* FindExternalEditor(intptr_t formatKey) {
    auto it = S().editors.find(formatKey);
    return it == S().editors.end() ? nullptr : &it->second;
}
void SetExternalEditor(intptr_t formatKey, ExternalEditor editor) { S().editors[formatKey] = std::move(editor); }
void ClearExternalEditors() { S().editors.clear(); }

void RefreshTileProcs() {
    ++S().tileRefreshes;
    RefreshAppDialogs();
}
int32_t TileProcRefreshCount() { return S().tileRefreshes; }


}  // namespace iw

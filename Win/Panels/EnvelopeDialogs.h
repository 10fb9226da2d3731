#pragma once
// The envelope dialogs: the name of a new envelope preset (dialog 23473,
// menu item 694) and the warning before text or a chart is put into an
// envelope (dialog 25063). InstallDocumentDialogs installs both where the
// envelope code asks for them (SetPresetNameDialog,
// SetEnvelopeWarningDialog).

#include <cstdint>
#include <string>

#include "Core/Db/EnvelopePresetNew.h"

namespace iw {

inline constexpr int32_t kNewEnvelopePresetDialog = 23473;
inline constexpr uint32_t kPresetNameItem = 50;
inline constexpr int32_t kEnvelopeWarningDialog = 25063;
inline constexpr uint32_t kEnvelopeWarningTextItem = 3;
inline constexpr uint32_t kEnvelopeDontWarnItem = 100;

// Runs dialog 23473 over the frame with the proposed name selected (at most
// 255 characters). OK with a name another preset has shows the error alert
// and keeps the dialog open; OK with a name that accept takes ends it with
// the name. False on Cancel. Its position is kept as "NewEnvelopeDlg".
bool RunNewEnvelopePresetDialog(const std::string& proposed, PresetNameAccept accept, std::string* name);
// Runs dialog 25063 for the warning of a kind (1 text, 0 a chart), centred
// on the frame: 1 OK, 2 Cancel, 100 and 101 the same with "do not warn
// again" checked.
int32_t RunEnvelopeWarningDialog(int32_t kind);
void InstallEnvelopeDialogs();

}  // namespace iw

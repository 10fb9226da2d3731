#pragma once
// The recovery copies offered back at the next start. The end of a session
// (SessionEnd.h) leaves the changed documents as recovery copies in
// $XDG_STATE_HOME/inkwright/recovered; when the program starts and finds
// any, it asks once, in the recovery dialog (template 20996, the copies'
// document names in list 102), what to do with all of them:
// - Open (1): each copy opens as an untitled document that shows its
//   original name, marked as changed, so that a save asks where to save it
//   (the name is offered in the user's documents folder); the copy is
//   removed once its document is open. A copy that cannot be read is
//   reported with its name and kept.
// - Keep for Later (103), or the dialog closed (Escape, its close box):
//   nothing changes; the next start asks again.
// - Discard (104): the copies are removed.
// Files in the folder that are not recovery copies (other names, links,
// folders, the temporary files of a copy being written) are left alone.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base.h"

namespace iw {

inline constexpr int32_t kRecoveryDialog = 20996;
inline constexpr uint32_t kRecoveryOpen = 1, kRecoveryKeep = 103, kRecoveryDiscard = 104;
inline constexpr uint32_t kRecoveryNamesList = 102;

// The recovery copies of the folder, sorted by file name: regular files
// named "<name> (recovered).iw10" or "<name> (recovered <n>).iw10".
std::vector<std::filesystem::path> FindRecoveryCopies(const std::filesystem::path& folder);

// The document name a copy's file name stands for ("plan (recovered 2).iw10"
// gives "plan"); empty for a name that is no recovery copy's.
std::string RecoveredDocumentName(const std::string& copyFileName);

enum class RecoveryChoice { kNone, kOpen, kKeep, kDiscard };

// Asks about the copies in RecoveryFolder() when there are any and does
// what the user chose; kNone (nothing asked) without copies. Errors are
// reported to the user; none escapes.
RecoveryChoice OfferRecoveryCopies(plat::WindowId owner);

}  // namespace iw

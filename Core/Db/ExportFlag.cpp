/*
 * Keeps one process-wide flag in a function-local static, false until first set.
 */
#include "Core/Db/ExportFlag.h"

namespace iw {

namespace {
bool& Flag() {
    static bool on = false;
    return on;
}
}  // namespace

bool ExportInProgress() {
    return Flag();
}

void SetExportInProgress(bool on) {
    Flag() = on;
}

}  // namespace iw

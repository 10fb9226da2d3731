/*
 * Keeps the embedding mode and the user-control flag in one runtime state, where RegisterOleServer
 * always resets the mode to 0 and fails, so EmbeddingModeAfterRegistration stores 0 for every
 * request.
 */
#include "Win/Shell/OleServer.h"

#include "Core/Object/Runtime.h"
#include "Win/Shell/ServerLock.h"

namespace iw {

namespace oleserver_detail {

struct ServerState : RuntimeState {
    int32_t mode = 0;
    bool userControl = false;
};

ServerState& St() {
    return Runtime::Get().State<ServerState>();
}

}  // namespace oleserver_detail

bool RegisterOleServer(int32_t) {
    oleserver_detail::St().mode = 0;
    return false;
}

int32_t EmbeddingModeAfterRegistration(int32_t requestedMode) {
    if (requestedMode != 1 && requestedMode != 2)
        return 0;
    const int32_t mode = RegisterOleServer(requestedMode) ? requestedMode : 0;
    oleserver_detail::St().mode = mode;
    return mode;
}

int32_t GetEmbeddingMode() {
    return oleserver_detail::St().mode;
}

void SetUserControl(bool userControl) {
    oleserver_detail::St().userControl = userControl;
}

bool GetUserControl() {
    return oleserver_detail::St().userControl;
}

bool ServerMayQuit() {
    const auto& st = oleserver_detail::St();
    // With mode 0 the first test already fails, so neither the lock count nor the user-control
    // flag can change the answer.
    return st.mode != 0 && ServerLockCount() == 0 && !st.userControl;
}

}  // namespace iw

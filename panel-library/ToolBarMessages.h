#pragma once
// Messages to toolbar controls by control id. Until the toolbars are built
// the host installs the sender that reaches its own controls of that id; a
// message without a sender goes nowhere and answers 0.

#include <cstdint>

namespace iw {

class CToolBar {
public:
    using Sender = intptr_t (*)(int32_t controlId, uint32_t message, uintptr_t wparam, intptr_t lparam);
    // Sends the message to every toolbar control of that id.
    static intptr_t SendCtrlMessage(int32_t controlId, uint32_t message, uintptr_t wparam, intptr_t lparam);
    static void SetSender(Sender sender);
};

}  // namespace iw

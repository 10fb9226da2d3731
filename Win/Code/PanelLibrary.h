#pragma once
// The panel library as the window framework reaches it: messages to toolbar
// controls by control id. The panel library installs the sender when it
// starts; until then a message goes nowhere and answers 0.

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

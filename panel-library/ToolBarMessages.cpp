#include "panel-library/ToolBarMessages.h"

namespace iw {

namespace {

CToolBar::Sender& TheSender() {
    static CToolBar::Sender sender = nullptr;
    return sender;
}

}  // namespace

intptr_t CToolBar::SendCtrlMessage(int32_t controlId, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return TheSender() ? TheSender()(controlId, message, wparam, lparam) : 0;
}

void CToolBar::SetSender(Sender sender) { TheSender() = sender; }

}  // namespace iw

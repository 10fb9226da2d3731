/*
 * Forwards toolbar control messages to one process-wide function; the sender set last wins, and
 * setting null makes messages answer 0 again.
 */
#include "Win/Code/PanelLibrary.h"

namespace iw {

namespace panellib_detail {
CToolBar::Sender gSender = nullptr;
}  // namespace panellib_detail

intptr_t CToolBar::SendCtrlMessage(int32_t controlId, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return panellib_detail::gSender ? panellib_detail::gSender(controlId, message, wparam, lparam) : 0;
}

void CToolBar::SetSender(Sender sender) {
    panellib_detail::gSender = sender;
}

}  // namespace iw

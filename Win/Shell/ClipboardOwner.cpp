#include "Win/Shell/ClipboardOwner.h"

#include "Core/Object/Runtime.h"
#include "Win/Framework/Alerts.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Core/Resources/ErrorTexts.h"
#include "platform/constants.h"

namespace iw {

namespace clipboardowner_detail {

struct ClipboardOwnerState : RuntimeState {
    ClipboardRenderer* owner = nullptr;  // not owned: the clipboard aide
};

ClipboardOwnerState& TheClipboardOwnerState() {
    return Runtime::Get().State<ClipboardOwnerState>();
}

}  // namespace clipboardowner_detail

ClipboardRenderer* GetClipboardOwner() {
    return clipboardowner_detail::TheClipboardOwnerState().owner;
}

void SetClipboardOwner(ClipboardRenderer* owner) {
    clipboardowner_detail::TheClipboardOwnerState().owner = owner;
}

void OfferClipboardConversionAtQuit() {
    ClipboardRenderer* owner = GetClipboardOwner();
    if (!owner)
        return;
    const std::string question = LoadListString(kClipboardQuestionList, kClipboardQuestionItem);
    if (ShowAlertDialog(question, kClipboardQuestionStyle, 0) != static_cast<int32_t>(plat::IDYES))
        return;
    ShowStatusMessage(0, kClipboardWaitItem, false);
    try {
        owner->Render(0, true);
    } catch (...) {
        HideStatusMessage();
        throw;
    }
    HideStatusMessage();
}

}  // namespace iw

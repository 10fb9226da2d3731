#include "Core/Object/BoardMessage.h"

#include "Core/Object/Object.h"

namespace iw {

void DeliverBoardMessage(int32_t selectorCode, Object* listener, Object* key, Object* value) {
    if (!listener)
        return;
    switch (selectorCode) {
        case selector::kNotify: listener->Notify(key, value); break;
        case selector::kManagers: listener->OnSelector8(key, value); break;
        case selector::kToolManager: listener->OnSelector13(key, value); break;
        case selector::kWindowAides: listener->OnSelector17(); break;
        case selector::kTracking: listener->OnSelector20(key, value); break;
        case selector::kRulers: listener->OnSelector21(key, value); break;
        default: break;
    }
}

}  // namespace iw

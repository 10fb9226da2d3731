#include "tools/ModifierServices.h"

#include "Core/Db/AppShell.h"
#include "Win/Framework/MApp.h"

namespace iw {

bool IsModifierDown(uint16_t mask) {
    MApp* app = GetCurrentAide();
    const uint16_t keys = app ? app->GetKeyState() : 0;
    return mask != 0 && (keys & mask) == mask;
}

void UpdateToolboxModifiers() {
    ChooseAppActiveTool(nullptr);
}

}  // namespace iw

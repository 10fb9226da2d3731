/*
 * Ties dialog aides to panel sheets: loading a page stores the aide as the sheet's creation data,
 * and the lookup reads it back after checking both the sheet and the object.
 */
#include "Win/Framework/PanelSheets.h"

#include <algorithm>

#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogAide.h"
#include "platform/resources.h"

namespace iw {

DialogAide* SheetAide(const KUISheet* sheet) {
    if (!sheet || !KUISheetIsLive(sheet))
        return nullptr;
    void* data = sheet->GetCreationData();
    return data && IsValidObject(data) ? ObjectCast<DialogAide>(static_cast<Object*>(data)) : nullptr;
}

bool CreateTabPanelWindow(KUITabPanel* panel, int32_t templateId, void* data, plat::WindowId owner) {
    return panel && panel->Create(plat::ResId(uint32_t(templateId)), data, owner, GetLanguageModule()) == 1;
}

KUISheet* LoadAideSheet(KUITabPanel* panel, int32_t templateId, DialogAide* aide, plat::WndProc proc) {
    if (!panel || !panel->GetHandle())
        return nullptr;
    // Converted to Object* before it becomes a void*, because SheetAide casts that pointer
    // straight back to Object*.
    Object* data = aide;
    return panel->LoadKUISheet(plat::ResId(uint32_t(std::max(templateId, 0))), data, std::move(proc), false);
}

}  // namespace iw

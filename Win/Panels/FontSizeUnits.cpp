/*
 * Holds one size unit handler for the whole run, shared by everything that works with type sizes
 * through these functions; it is made on first request, starting in points.
 */
#include "Win/Panels/FontSizeUnits.h"

#include "Core/Db/FontNameList.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/Object.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"

namespace iw {

namespace fontsizeunits_detail {

struct FontSizeUnitsState : RuntimeState {
    OPtr<UnitHandler> handler;
};

FontSizeUnitsState& TheState() {
    return Runtime::Get().State<FontSizeUnitsState>();
}

}  // namespace fontsizeunits_detail

UnitHandler* GetFontSizeUnitHandler() {
    fontsizeunits_detail::FontSizeUnitsState& state = fontsizeunits_detail::TheState();
    if (!state.handler) {
        state.handler = NewUnitHandler();
        state.handler->SetUnits(kUnitPoints);
    }
    return state.handler.get();
}

void SetSizeUnits(bool points) {
    // Outside the CJK editions nothing changes: even a request for kyu leaves the handler as it is
    // and does not create it.
    if (GetEditionCode() == 0 && !IsCJKEdition())
        return;
    UnitHandler* handler = GetFontSizeUnitHandler();
    const int16_t unit = points ? kUnitPoints : kUnitKyu;
    if (handler->GetUnits() != unit)
        handler->SetUnits(unit);
}

int16_t FontSizeUnit() {
    return GetFontSizeUnitHandler()->GetUnits();
}

}  // namespace iw

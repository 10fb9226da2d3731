/*
 * Collects the run-around settings of the selected elements, shows them in a dialog installed from
 * elsewhere and passes the answer on. GrafView::EditTagValues flattens the selection with Collect,
 * reads the four standoffs of each element and hands the switch and the distances to
 * RunRunaroundDialog by pointer. The dialog changes them in place, and after OK they go to
 * SetRunaround. The runner lives in the Runtime's state; until one is set, the command ends as if
 * cancelled.
 */
#include "Win/View/RunaroundDialog.h"

#include <algorithm>
#include <array>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Db/Command.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Command/TextPlacementBuilders.h"
#include "Core/Db/AppShell.h"
#include "Win/View/GrafView.h"
#include "Core/Object/VDict.h"

namespace iw {

namespace runaround_dialog_detail {

struct RunaroundDialogState : RuntimeState {
    RunaroundDialogRunner runner = nullptr;
};

RunaroundDialogState& TheRunaroundDialogState() {
    return Runtime::Get().State<RunaroundDialogState>();
}

constexpr TagId kInsetTags[4] = {6972, 6964, 6980, 6988};
constexpr int32_t kRunaroundName = 71;

// The element and the elements it is built from (a clip group's contents).
void Collect(Element* e, std::vector<Element*>& out) {
    // A selected object that is not an element arrives as null from ObjectCast and is dropped
    // here.
    if (!e)
        return;
    // A clip group is replaced by its contents, at any depth, and is not listed itself, so an
    // empty one adds nothing.
    if (e->IsKindOf(classid::kClipGroup)) {
        for (int16_t i = 0; i < e->GetCount(); ++i)
            Collect(e->GetElem(i), out);
        return;
    }
    out.push_back(e);
}

}  // namespace runaround_dialog_detail

void SetRunaroundDialogRunner(RunaroundDialogRunner runner) {
    runaround_dialog_detail::TheRunaroundDialogState().runner = runner;
}

bool HasRunaroundDialogRunner() {
    return runaround_dialog_detail::TheRunaroundDialogState().runner != nullptr;
}

bool RunRunaroundDialog(bool* on, Fixed insets[4], UnitHandler* units) {
    RunaroundDialogRunner runner = runaround_dialog_detail::TheRunaroundDialogState().runner;
    return runner && runner(on, insets, units);
}

void GrafView::EditTagValues() {
    using namespace runaround_dialog_detail;
    DocMan* document = GetDocMan();
    List* selection = document ? document->GetSelection() : nullptr;
    if (!selection)
        return;
    try {
        std::vector<Element*> elements;
        for (int32_t i = 0; i < selection->Count(); ++i)
            Collect(ObjectCast<Element>(selection->At(i)), elements);
        // A single blend or group refuses the whole command before the dialog opens.
        for (Element* e : elements)
            if (e->IsKindOf(classid::kBlendObject) || e->IsKindOf(classid::kGroup) ||
                e->IsKindOf(classid::kNewBlend)) {
                ShowWarning(3, 0);
                return;
            }
        // The common standoffs start the dialog switched on.
        std::array<Fixed, 4> insets{};
        bool on = !elements.empty();
        // The first element sets the values and the others must match. Standoffs 6, 6, 6, 6 and 6,
        // 8, 6, 6 differ at the second tag, so the dialog starts switched off with four zeros.
        for (size_t k = 0; k < elements.size() && on; ++k) {
            auto* record = ObjectCast<VDict>(GetTagObject(elements[k], 1633));
            if (!record) {
                on = false;
                break;
            }
            for (int i = 0; i < 4; ++i) {
                const Fixed v = GetTagFixed(record, kInsetTags[i]);
                if (k == 0)
                    insets[static_cast<size_t>(i)] = v;
                else if (insets[static_cast<size_t>(i)] != v)
                    on = false;
            }
        }
        if (!on)
            insets.fill(0);
        auto* units = ObjectCast<UnitHandler>(GetValue(MNameIntern("Units")));
        // Nothing has been changed up to here, so cancelling needs no undoing.
        if (!RunRunaroundDialog(&on, insets.data(), units))
            return;
        SetRunaround(document, GetCommandName(kRunaroundName), on, insets.data());
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), GetCommandName(kRunaroundName));
    }
}

}  // namespace iw

// The component choice (dialog 30701) and the transfer started on a
// component with its wait (dialog 30700).
#include "tools/ComponentDialogs.h"

#include <strings.h>

#include <algorithm>

#include "Core/Object/ExceptionRec.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/HelpHook.h"
#include "Win/Framework/MApp.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"
#include "tools/TransferWait.h"

namespace iw {

namespace componentdialogs_detail {

// Returns a reference to one static slot, so the dialog handler and RunComponentChoice write
// through it while ShownComponentChoice reads it.
plat::WindowId& ShownChoice() {
    static plat::WindowId shown = 0;
    return shown;
}

// Yields 0 when there is no current application object, so callers must cope with a missing frame;
// RunComponentTransfer then starts the component with an empty rectangle.
plat::WindowId Frame() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

// One list line. data is the index into the record's items, or -1 for a separator, and travels as
// the list box item data.
struct ChoiceRow {
    std::string text;
    intptr_t data = -1;
};

// The rows: kind 1, then kind 2, then kind 4, each group in case-blind
// order of the names (a name goes before the first of its group that
// compares greater, so equal names keep their enumeration order); a
// separator after the first two groups when they are not empty.
std::vector<ChoiceRow> ChoiceRows(const ComponentChoiceRecord& r) {
    std::vector<ChoiceRow> rows;
    const size_t groups = std::size(kChoiceKinds);
    for (size_t g = 0; g < groups; ++g) {
        // Marks where this group begins, so the sorted insertion below cannot move a name into an
        // earlier group or above its separator.
        const size_t start = rows.size();
        for (size_t i = 0; i < r.items.size() && i < r.kinds.size(); ++i) {
            if (r.kinds[i] != kChoiceKinds[g])
                continue;
            const std::string& name = i < r.names.size() ? r.names[i] : std::string();
            // Strictly greater is what keeps equal names in order: with "beta", "Alpha", "alpha"
            // arriving in turn, "Alpha" goes before "beta", then "alpha" passes its equal and
            // stops before "beta".
            auto at = std::find_if(rows.begin() + std::ptrdiff_t(start), rows.end(), [&](const ChoiceRow& row) {
                return ::strcasecmp(row.text.c_str(), name.c_str()) > 0;
            });
            // Stores the enumeration index, not the row position, because sorting and separators
            // make the two differ. Kinds {4, 1} give the rows: item 1, separator, item 0.
            rows.insert(at, ChoiceRow{name, intptr_t(i)});
        }
        if (g + 1 < groups && rows.size() > start)
            rows.push_back(ChoiceRow{std::string(kChoiceSeparatorDashes, '-'), -1});
    }
    return rows;
}

// OK and Cancel: the chosen index (the selected row's data, -1 for a
// separator or no selection; -1 always for Cancel), result 0.
void EndChoice(plat::WindowId w, ComponentChoiceRecord& r, intptr_t end) {
    // Set before anything else, so Cancel and an empty selection both leave -1.
    r.chosen = -1;
    if (end == plat::IDOK) {
        // The list box answers a negative value when no row is selected, and item data is then not
        // asked for.
        const intptr_t sel =
            plat::sendDlgItem(w, kComponentChoiceList, plat::Ev::Control, plat::LB_GETCURSEL, 0, 0);
        if (sel >= 0)
            r.chosen = int32_t(
                plat::sendDlgItem(w, kComponentChoiceList, plat::Ev::Control, plat::LB_GETITEMDATA, uintptr_t(sel), 0));
    }
    r.result = 0;
    // Comes last, once the record is filled, since the caller reads chosen after the dialog has
    // ended.
    EndModalDialog(w, end);
}

}  // namespace componentdialogs_detail

plat::WindowId ShownComponentChoice() {
    return componentdialogs_detail::ShownChoice();
}

intptr_t RunComponentChoice(ComponentChoiceRecord& record) {
    namespace cd = componentdialogs_detail;
    // Remembers the choice shown before this one, so a nested run hands the slot back to the outer
    // dialog.
    const plat::WindowId before = cd::ShownChoice();
    const intptr_t end = RunResourceDialog(kComponentChoiceDialog, cd::Frame(), 0, [&record](plat::Event& e) -> intptr_t {
        if (HelpHookMessage(e, true))
            return 1;
        const plat::WindowId w = e.window;
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            cd::ShownChoice() = w;
            for (const cd::ChoiceRow& row : cd::ChoiceRows(record)) {
                // The item data is attached at the position the list box reports, so text and
                // index stay paired wherever the row lands. A negative answer means the row was
                // not added.
                const intptr_t at = plat::sendDlgItem(w, kComponentChoiceList, plat::Ev::Control, plat::LB_ADDSTRING, 0,
                                                      reinterpret_cast<intptr_t>(row.text.c_str()));
                if (at >= 0)
                    plat::sendDlgItem(w, kComponentChoiceList, plat::Ev::Control, plat::LB_SETITEMDATA, uintptr_t(at),
                                      row.data);
            }
            // Row 0 is a component whenever the list has rows, because a separator follows at
            // least one row of its group.
            plat::sendDlgItem(w, kComponentChoiceList, plat::Ev::Control, plat::LB_SETCURSEL, 0, 0);
            CenterWindowOnFrame(w);
            ModalDisableWindows(w, true);
            return 1;
        }
        case plat::Ev::Command: {
            const uint16_t id = plat::loWord(e.wparam);
            // A double click in the list counts as OK, so on a separator it also ends with -1.
            if (id == plat::IDOK || (id == kComponentChoiceList && plat::hiWord(e.wparam) == plat::LBN_DBLCLK)) {
                cd::EndChoice(w, record, plat::IDOK);
                return 1;
            }
            if (id == plat::IDCANCEL) {
                cd::EndChoice(w, record, plat::IDCANCEL);
                return 1;
            }
            return 0;
        }
        case plat::Ev::Destroy:
            // Clears the slot only if it still names this window, leaving another dialog's entry
            // alone.
            if (cd::ShownChoice() == w)
                cd::ShownChoice() = 0;
            return 0;
        default:
            return 0;
        }
    });
    cd::ShownChoice() = before;
    return end;
}

ComponentRef<EnumeratedComponent> ChooseComponent(ComponentEnumerator& enumerator, bool alwaysAsk) {
    // Every reference taken lives in `held`: an error on the way releases
    // them all.
    std::vector<ComponentRef<EnumeratedComponent>> held;
    ComponentChoiceRecord record;
    enumerator.Reset();
    while (held.size() < kMaxChoiceComponents) {
        EnumeratedComponent* item = nullptr;
        const int32_t more = enumerator.Next(1, &item, nullptr);
        // Adopted before the checks, so a reference delivered together with a nonzero code is
        // still released when the loop breaks.
        ComponentRef<EnumeratedComponent> taken = ComponentRef<EnumeratedComponent>::Adopt(item);
        if (more != 0 || !taken)
            break;
        int32_t kind = 0;
        if (const int32_t code = taken->GetKind(&kind); code != 0)
            throw ExceptionRec(code);
        // The record keeps a bare pointer while held owns the reference. Items, kinds and held
        // grow in step, so one index fits all three.
        record.items.push_back(taken.get());
        record.kinds.push_back(kind);
        held.push_back(std::move(taken));
    }
    if (held.empty())
        throw ExceptionRec(kErrNoComponent);
    // Counts every item taken, whatever its kind, so a single component of a kind the list would
    // leave out is still returned here.
    if (held.size() == 1 && !alwaysAsk)
        return held.front();

    // Names are read only once the dialog is certain to be needed.
    for (EnumeratedComponent* item : record.items)
        record.names.push_back(ComponentName(*item));
    const intptr_t end = RunComponentChoice(record);
    if (end == plat::IDCANCEL)
        throw ExceptionRec(err::kCancel);
    if (end != plat::IDOK)
        throw ExceptionRec(kErrComponentMissing);
    // OK without a component is not an error: the null reference tells it apart from Cancel, which
    // throws.
    if (record.chosen == -1)
        return {};
    if (record.chosen < 0 || size_t(record.chosen) >= held.size() || !held[size_t(record.chosen)])
        throw ExceptionRec(kErrComponentMissing);
    return held[size_t(record.chosen)];
}

ComponentRef<ComponentUnknown> RunComponentTransfer(ComponentStepper* stepper, const void* argument,
                                                    EnumeratedComponent& component, ComponentTransfer& transfer,
                                                    bool earlyAccept) {
    namespace cd = componentdialogs_detail;
    const plat::WindowId frame = cd::Frame();
    const plat::Rect r = frame ? plat::windowRect(frame) : plat::Rect{};
    // ComponentRect takes top before left and bottom before right, so the values are reordered
    // here.
    const ComponentRect rect{r.top, r.left, r.bottom, r.right};
    const std::string title = LoadListString(kTransferTitleList, kTransferTitleItem);
    if (const int32_t code = component.Start(argument, kTransferStartMode, 0, 0, frame, rect, title, &transfer,
                                             kIID_IPexReceptorDataObject);
        code != 0)
        throw ExceptionRec(code);

    // The wait's result, kept from the latest state that delivered one.
    ComponentRef<ComponentUnknown> result;
    // From here on the component is running, so leaving without a wait requires stopping it first.
    TransferWaitRecord wait;
    try {
        wait.name = ComponentName(component);
    } catch (...) {
        // Nobody would wait for a component that goes on working.
        component.Stop(int32_t(kTransferCancelled));
        throw;
    }
    wait.earlyAccept = earlyAccept;
    // Holds the stepper for the whole wait. With a null stepper wait.step stays empty.
    ComponentRef<ComponentStepper> heldStepper = ComponentRef<ComponentStepper>::Retain(stepper);
    if (heldStepper)
        wait.step = [&heldStepper] { heldStepper->Step(); };
    // Each poll adopts what was delivered, so an object arriving in any other state is released on
    // return. A failure of -108 is handed on as 4294967188.
    wait.poll = [&transfer, &result]() -> int64_t {
        ComponentUnknown* delivered = nullptr;
        const int32_t state = transfer.Poll(&delivered);
        ComponentRef<ComponentUnknown> taken = ComponentRef<ComponentUnknown>::Adopt(delivered);
        if (state == kTransferComplete || state == kTransferPartial)
            result = std::move(taken);  // the previous result released
        // A negative 32-bit code in its unsigned form, as the wait reads
        // the cancel code and the failures.
        return state < 0 ? int64_t(uint32_t(state)) : int64_t(state);
    };
    // Narrows the wait's 64-bit code back to the component's signed 32 bits, undoing the widening
    // in poll.
    wait.stop = [&component](int64_t code) { component.Stop(int32_t(code)); };
    if (RunTransferWait(wait) != plat::IDOK) {
        result.reset();
        // The same narrowing turns 4294967188 back into -108 for the exception.
        throw ExceptionRec(int32_t(wait.error));
    }
    return result;
}

}  // namespace iw

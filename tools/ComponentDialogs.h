#pragma once
// Bringing data in through a component: the choice of one component out of
// those an enumerator offers (dialog 30701, grouped by kind), and the start
// of a transfer on a component with the wait for its result (dialog 30700,
// tools/TransferWait.h). Both raise ExceptionRec and release every
// component reference they took before the error leaves.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Mutant/ComponentTransfer.h"
#include "platform/base.h"

namespace iw {

inline constexpr int32_t kComponentChoiceDialog = 30701;
inline constexpr uint32_t kComponentChoiceList = 101;
// At most this many components are offered; the enumerator's others are
// not taken.
inline constexpr size_t kMaxChoiceComponents = 128;
// The separator row after the kind 1 and the kind 2 groups: 120 dashes,
// item data -1.
inline constexpr size_t kChoiceSeparatorDashes = 120;
// The kinds that form the list's groups, in list order; items of other
// kinds are not listed.
inline constexpr int32_t kChoiceKinds[] = {1, 2, 4};

// Where the title a component is started with comes from (item 61 of the
// standard words).
inline constexpr int32_t kTransferTitleList = 20163, kTransferTitleItem = 61;
// The fixed numbers a transfer is started with.
inline constexpr int32_t kTransferStartMode = 5;

// What dialog 30701 works on: the items with their kinds and names; on
// return the chosen index (-1 for none) and the result code (0).
struct ComponentChoiceRecord {
    std::vector<EnumeratedComponent*> items;  // not retained: the caller holds them
    std::vector<int32_t> kinds;
    std::vector<std::string> names;
    int32_t chosen = -1;
    int32_t result = 0;
};

// Resets the enumerator and takes up to 128 items, reading each one's kind
// and name. Without any: error 57. One item and alwaysAsk false: that item,
// no dialog. Otherwise dialog 30701: OK on a component returns it, OK on a
// separator returns null; Cancel raises 0; a chosen index without its item
// raises -108, and so does a dialog that cannot be shown. The components'
// own codes are raised as they come.
ComponentRef<EnumeratedComponent> ChooseComponent(ComponentEnumerator& enumerator, bool alwaysAsk);

// Runs dialog 30701 on the record (IDOK, IDCANCEL, or 0 without the
// template); the record's chosen index says which row's item was taken.
intptr_t RunComponentChoice(ComponentChoiceRecord& record);
// The choice while it runs (0 otherwise), for the tests that drive it.
plat::WindowId ShownComponentChoice();

// Starts the component on the argument over the main frame window
// (its rectangle, item 61 of list 20163 as the title, the transfer and the
// receptor interface id) and waits in dialog 30700, stepping the stepper
// (may be null) and polling the transfer twice a second. Returns the
// result (null when the user accepted before any arrived). A start that
// fails raises its code; a wait that does not end with OK raises the
// transfer's error, 0 when the user or the component cancelled; the result
// is released first.
ComponentRef<ComponentUnknown> RunComponentTransfer(ComponentStepper* stepper, const void* argument,
                                                    EnumeratedComponent& component, ComponentTransfer& transfer,
                                                    bool earlyAccept);

}  // namespace iw

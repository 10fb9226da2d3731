/*
 * Routes calls on blocks and guides to functions that other subsystems supply. Providers register
 * themselves in a list, and the runtime's service state runs that list when it is constructed. The
 * wrappers then look up their function at each call and do nothing, or answer null or false, if it
 * is empty. The same state holds the recovery-save flag and the count of container writes.
 */
#include "Core/Props/ContainerServices.h"

#include <vector>

#include "Core/Object/Runtime.h"

namespace iw {

namespace {

std::vector<void (*)(ContainerServices&)>& Providers() {
    // A local static, so providers at namespace scope can register before this source's own
    // statics are set up.
    static std::vector<void (*)(ContainerServices&)> providers;
    return providers;
}

struct ContainerServiceState : RuntimeState {
    ContainerServices services;
    bool recoverySave = false;
    int32_t containerWrites = 0;
    ContainerServiceState() {
        // Runs in registration order, so the later of two providers filling the same field wins. A
        // provider registered afterwards does not reach this table.
        for (auto provide : Providers())
            provide(services);
    }
};

ContainerServiceState& TheContainerServiceState() {
    return Runtime::Get().State<ContainerServiceState>();
}

template <class Fn, class... Args>
void CallIfSet(Fn fn, Args... args) {
    if (fn)
        fn(args...);
}

}  // namespace

ContainerServiceProvider::ContainerServiceProvider(void (*provide)(ContainerServices& services)) {
    Providers().push_back(provide);
}

void SetContainerServices(const ContainerServices& services) {
    // Fields left null here also drop what the providers had filled in.
    TheContainerServiceState().services = services;
}

const ContainerServices& GetContainerServices() {
    return TheContainerServiceState().services;
}

void ProcessPendingPropLists() {
    CallIfSet(GetContainerServices().attachPendingPropLists);
}

void BlockFixListClasses(Object* block) {
    CallIfSet(GetContainerServices().fixListClasses, block);
}

void BlockNormalizeStyles(Object* block) {
    CallIfSet(GetContainerServices().normalizeStyles, block);
}

void BlockRebuildLinkedFiles(Object* block) {
    CallIfSet(GetContainerServices().rebuildLinkedFiles, block);
}

void BlockClearLinkedFiles(Object* block) {
    CallIfSet(GetContainerServices().clearLinkedFiles, block);
}

void BlockSplitStylesForOldFormat(Object* block) {
    CallIfSet(GetContainerServices().splitStylesForOldFormat, block);
}

Object* BlockFindGuidesLayer(Object* block) {
    const auto fn = GetContainerServices().findGuidesLayer;
    return fn ? fn(block) : nullptr;
}

bool GuidesGetGuide(Object* guides, int32_t n, bool vertical, Fixed* position) {
    const auto fn = GetContainerServices().getGuide;
    return fn && guides && fn(guides, n, vertical, position);
}

void GuidesInsertSorted(Object* guides, Fixed x, Fixed y) {
    if (guides)
        CallIfSet(GetContainerServices().insertGuideSorted, guides, x, y);
}

void SetRecoverySaveRunning(bool running) {
    // A plain flag, not a count: after two calls with true, one with false ends it.
    TheContainerServiceState().recoverySave = running;
}

bool IsRecoverySaveRunning() {
    return TheContainerServiceState().recoverySave;
}

ContainerWriteScope::ContainerWriteScope() {
    // Counted so that scopes nest: 0, 1, 2, then back to 1 when the inner one ends, which still
    // reads as running.
    ++TheContainerServiceState().containerWrites;
}

ContainerWriteScope::~ContainerWriteScope() {
    --TheContainerServiceState().containerWrites;
}

bool IsContainerWriteRunning() {
    return TheContainerServiceState().containerWrites > 0;
}

}  // namespace iw

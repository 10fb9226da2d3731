// The page command that moves page items switches run-around watching off
// while it runs (the columns it moves keep their wrap lists); the command
// reaches the text subsystem's switch through its hook. The grouping and
// stacking commands hand the watcher their elements the same way.

#include "Core/Command/GroupCmd.h"
#include "Core/Command/PageCmd.h"
#include "text/composition/RunArndWatcher.h"

namespace iw {

namespace run_arnd_watching_detail {

void SwitchWatching(DocMan* document, bool on) {
    (void)document;
    SetRunAroundWatching(on);
}

[[maybe_unused]] const bool g_switchInstalled = (SetRunaroundWatcherSwitch(&SwitchWatching), true);

// The grouping command's members and the stacking command's elements, which
// the watcher withdraws before the command and enters again after it.
bool CommandMembers(Object* command, std::vector<Element*>* out) {
    if (auto* group = ObjectCast<GroupCmd>(command)) {
        for (const GroupCmd::Member& m : group->Members())
            out->push_back(m.element.get());
        return true;
    }
    if (auto* arrange = ObjectCast<ArrangeCmd>(command)) {
        for (const ArrangeCmd::Entry& e : arrange->Entries())
            out->push_back(e.element.get());
        return true;
    }
    return false;
}

[[maybe_unused]] const bool g_membersInstalled = (SetCommandMembersHook(&CommandMembers), true);

}  // namespace run_arnd_watching_detail

}  // namespace iw

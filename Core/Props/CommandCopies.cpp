#include "Core/Props/CommandCopies.h"

namespace iw {

namespace command_copies_detail {

// Set while the program's static objects are made, before any command
// exists; a runtime reset leaves it, as it leaves the linked code.
CommandCopyLookup& ProvidedLookup() {
    static CommandCopyLookup lookup = nullptr;
    return lookup;
}

}  // namespace command_copies_detail

CommandCopyProvider::CommandCopyProvider(CommandCopyLookup lookup) {
    command_copies_detail::ProvidedLookup() = lookup;
}

Object* CommandCopyOf(AssocCmd* command, Object* element) {
    const CommandCopyLookup lookup = command_copies_detail::ProvidedLookup();
    return command && lookup ? lookup(command, element) : nullptr;
}

}  // namespace iw

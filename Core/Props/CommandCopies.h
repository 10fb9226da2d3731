#pragma once
// The editable copy that an element-edit command keeps of an element
// (AssocCmd::GetCopy: made and recorded on first use). CopyPutTag and
// CopyRemoveTag of the property objects write their tag to that copy, but
// the command belongs to the document model above this folder. The
// command's own source provides the lookup with a CommandCopyProvider at
// namespace scope, so the lookup is there whenever a command can exist.

namespace iw {

class AssocCmd;
class Object;

using CommandCopyLookup = Object* (*)(AssocCmd* command, Object* element);

// Declared once, at namespace scope, by the source of the command.
struct CommandCopyProvider {
    explicit CommandCopyProvider(CommandCopyLookup lookup);
};

// The command's copy of element, made on first request; null for a null
// command or while no lookup is provided.
Object* CommandCopyOf(AssocCmd* command, Object* element);

}  // namespace iw

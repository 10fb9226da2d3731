#pragma once
// The plug-in callback layer's command bracket, as far as the commands
// need it: the open command that a plug-in's edit runs inside (a MultiCmd
// made when the plug-in begins a command), its name, the flag that a
// sub-command ran since it began, and the callback layer's current index.
// The plug-in interface operations that open, end and abort the command
// set and clear these fields.

#include <cstdint>

namespace iw {

class Command;
class MName;
class MultiCmd;

// The fields of the callback layer's state that the bracket uses.
struct CbkCommandState {
    MultiCmd* openCommand = nullptr;  // retained; null when none is open
    MName* commandName = nullptr;     // interned
    bool docChanged = false;
};
CbkCommandState& GetCbkCommandState();
// Opens (command non-null) or closes the bracket; the state holds a
// reference to the command while it is open.
void SetOpenPlugInCommand(MultiCmd* command, MName* name);
MultiCmd* GetOpenPlugInCommand();

// Hands a command to the open command: without one, reports "Call
// IWIBeginCommand before modify operations." to the debug sink and answers
// false; with one, splits the command's class changes when it is an
// AssocCmd, adds it to the open command, does it and notes the change.
bool RequireOpenCommand(Command* command);

// The callback layer's current index: 0 while no plug-in call (and so no
// plug-in edit bracket) is running.
int32_t CbkGetCurrentIndex();
void SetCbkCurrentIndex(int32_t index);

// Whether a plug-in's edit bracket is open (a command is open or a plug-in
// call runs); reads the state without creating it.
bool IsPlugInEditBracketOpen();

// Where the bracket's messages for plug-in authors go (none by default).
using CbkDebugSink = void (*)(const char* text);
void SetCbkDebugSink(CbkDebugSink sink);

}  // namespace iw

/*
 * Keeps the plug-in command bracket in runtime state: the open command with its name and changed
 * flag, the current index and the debug sink. The setters and RequireOpenCommand create that state
 * on first use, while the bracket test that Command's destructor makes looks at it without
 * creating it.
 */
#include "Core/Db/CallbackCommand.h"

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/MultiCmd.h"

namespace iw {

namespace callback_command_detail {

struct CallbackCommandRuntime : RuntimeState {
    CbkCommandState state;
    CbkDebugSink sink = nullptr;
    int32_t currentIndex = 0;
    ~CallbackCommandRuntime() override { ReleaseObj(state.openCommand); }
};

CallbackCommandRuntime& TheCallbackCommandRuntime() {
    return Runtime::Get().State<CallbackCommandRuntime>();
}

}  // namespace callback_command_detail

CbkCommandState& GetCbkCommandState() {
    return callback_command_detail::TheCallbackCommandRuntime().state;
}

void SetOpenPlugInCommand(MultiCmd* command, MName* name) {
    CbkCommandState& state = GetCbkCommandState();
    // Retained before the old command is released, so that passing the command that is already
    // open cannot destroy it in between.
    RetainObj(command);
    ReleaseObj(state.openCommand);
    state.openCommand = command;
    // Closing drops the name even when one is passed, and the changed flag starts anew on opening
    // and closing alike.
    state.commandName = command ? name : nullptr;
    state.docChanged = false;
}

MultiCmd* GetOpenPlugInCommand() {
    return GetCbkCommandState().openCommand;
}

int32_t CbkGetCurrentIndex() {
    // Commands are destroyed while the process state is reset, too: read
    // the state without creating it.
    const auto* state = Runtime::Get().StateIfPresent<callback_command_detail::CallbackCommandRuntime>();
    return state ? state->currentIndex : 0;
}

bool IsPlugInEditBracketOpen() {
    const auto* state = Runtime::Get().StateIfPresent<callback_command_detail::CallbackCommandRuntime>();
    return state && (state->state.openCommand || state->currentIndex != 0);
}

void SetCbkCurrentIndex(int32_t index) {
    callback_command_detail::TheCallbackCommandRuntime().currentIndex = index;
}

void SetCbkDebugSink(CbkDebugSink sink) {
    callback_command_detail::TheCallbackCommandRuntime().sink = sink;
}

bool RequireOpenCommand(Command* command) {
    CbkCommandState& state = GetCbkCommandState();
    if (!state.openCommand) {
        if (CbkDebugSink sink = callback_command_detail::TheCallbackCommandRuntime().sink)
            sink("Call IWIBeginCommand before modify operations.\n");
        return false;
    }
    // A null command just asks whether the bracket is open; the changed flag stays as it is.
    if (!command)
        return true;
    if (auto* assoc = ObjectCast<AssocCmd>(command))
        assoc->SplitClassChanges();
    // The open command receives the command before it runs, and the change is noted once Do has
    // returned.
    state.openCommand->Add(command);
    command->Do();
    state.docChanged = true;
    return true;
}

}  // namespace iw

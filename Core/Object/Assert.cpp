/*
 * Formats an assertion message and keeps it in runtime state before raising, so it can still be
 * read once the exception has unwound the stack.
 */
#include "Core/Object/Assert.h"

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"

namespace iw {

namespace {

struct AssertionState : RuntimeState {
    std::string lastMessage;
};

}  // namespace

void RaiseAssertion(const char* /*sourceFile*/, int /*line*/, std::string_view format, std::string_view argument) {
    std::string message(format);
    // Only the first "%s" is replaced: "Bad %s" with "row" gives "Bad row".
    if (const size_t at = message.find("%s"); at != std::string::npos)
        message.replace(at, 2, argument);
    Runtime::Get().State<AssertionState>().lastMessage = std::move(message);
    Raise(err::kAssertion);
}

const std::string& LastAssertionMessage() {
    return Runtime::Get().State<AssertionState>().lastMessage;
}

}  // namespace iw

#pragma once
// The assertion failure routine: shows nothing, keeps the formatted message
// for diagnostics (LastAssertionMessage) and raises ExceptionRec -1
// (err::kAssertion), context 0.

#include <string>
#include <string_view>

namespace iw {

// format may hold one "%s", replaced by argument.
[[noreturn]] void RaiseAssertion(const char* sourceFile, int line, std::string_view format,
                                 std::string_view argument = {});

// The message of the last assertion failure ("" when none since the last
// reset of the runtime).
const std::string& LastAssertionMessage();

}  // namespace iw

// Raises the assertion failure when cond is false.
#define IW_ASSERT(cond)                                        \
    do {                                                       \
        if (!(cond))                                           \
            ::iw::RaiseAssertion(__FILE__, __LINE__, #cond);   \
    } while (0)

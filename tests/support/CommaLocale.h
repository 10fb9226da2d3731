#pragma once
// A locale whose decimal mark is a comma, for tests that prove numbers are
// written and read with "." whatever the user's locale. The locale is
// compiled once per test program with localedef into a temporary folder
// (glibc finds it through LOCPATH), so no locale needs to be installed and
// no root rights are needed; the folder goes when the program ends.

#include <string>

namespace iw::test {

// While alive, LC_ALL is the comma locale; the previous locale and LOCPATH
// come back when it goes. Active() is false when no such locale could be
// made; Reason() then says why.
class CommaLocaleScope {
public:
    CommaLocaleScope();
    ~CommaLocaleScope();
    CommaLocaleScope(const CommaLocaleScope&) = delete;
    CommaLocaleScope& operator=(const CommaLocaleScope&) = delete;

    bool Active() const { return active_; }
    const std::string& Reason() const { return reason_; }

private:
    void RestoreLocPath();
    bool active_ = false;
    std::string reason_;
    std::string savedLocale_;
    std::string savedLocPath_;
    bool hadLocPath_ = false;
};

// What printf-style "%f" writes for the value in the current C locale.
std::string PrintfFixed(double value);

}  // namespace iw::test

#pragma once
// Handing files to the desktop's mail program: one new message with the
// files attached, through `xdg-email --attach <file>` (one option per file,
// started with an argument vector, never through a shell).
//
// xdg-email only reports whether the mail program could be started; a
// started message counts as sent. Whether the user sends or discards it is
// not known here.

#include <string>
#include <vector>

namespace plat {

enum class MailResult {
  Sent,          // xdg-email ran and reported success
  NotAvailable,  // no xdg-email on PATH
  Failed,        // it could not be started, or it reported a failure
};

// Whether the mail call is offered: xdg-email exists on PATH.
bool mailAvailable();

// Opens a new message with the files attached, in the order given, and
// waits until xdg-email has handed the message over (so that the caller
// may remove temporary files afterwards). A path may hold any character,
// ";" included: each one is a single argument. Failed carries the reason
// in error.
MailResult mailFiles(const std::vector<std::string>& paths, std::string* error = nullptr);

}  // namespace plat

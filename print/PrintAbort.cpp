/*
 * Keeps the cancel state of one print job in the runtime's state store and answers the print
 * loop's question whether to go on. PrintAbortCheck polls the user until a cancel is seen, which
 * then sticks until ResetPrintAbort.
 */
#include "print/PrintAbort.h"

#include <algorithm>
#include <string>

#include "Core/Object/Runtime.h"
#include "Core/Object/UserAbort.h"
#include "Core/Resources/LanguageStrings.h"
#include "print/PrintJob.h"

namespace iw {

namespace {

struct PrintAbortState : RuntimeState {
    bool aborted = false;
    bool told = false;
    int32_t checks = 0;
};

PrintAbortState& TheAbortState() {
    return Runtime::Get().State<PrintAbortState>();
}

}  // namespace

bool PrintAbortCheck() {
    PrintAbortState& s = TheAbortState();
    ++s.checks;
    // The user's Escape (or a click on the busy indicator) cancels the job.
    if (!s.aborted && UserAbortRequested())
        s.aborted = true;
    if (s.aborted)
        TellPrintCancelled();
    return !s.aborted;
}

void TellPrintCancelled() {
    PrintAbortState& s = TheAbortState();
    if (s.told)
        return;
    // Set before the status callback runs, so a check made from inside that callback returns early
    // instead of recursing.
    s.told = true;
    std::string text = LoadLanguageListString(kPrintJobStrings, 8);
    // The breaks become blanks one for one, so a carriage return and line feed pair leaves two.
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    if (const auto status = GetPrintJobUi().statusText)
        status(text);
}

void RequestPrintAbort() {
    TheAbortState().aborted = true;
}

void ResetPrintAbort() {
    PrintAbortState& s = TheAbortState();
    s.aborted = false;
    s.told = false;
    s.checks = 0;
    ResetUserAbort();
}

int32_t PrintAbortChecks() {
    return TheAbortState().checks;
}

}  // namespace iw

#pragma once
// Errors, warnings and questions put in front of the user with the alert
// dialog (their texts: Core/Resources/ErrorTexts.h), and the small modeless
// status message window.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Resources/ErrorTexts.h"
#include "platform/base.h"

namespace iw {

class MString;

int32_t ShowErrorAlert(int32_t code, int32_t context, const char* argument);
int32_t ShowErrorAlertWithText(int32_t code, int32_t context, const MString* text);
int32_t ShowWarningAlert(int32_t code, const char* argument);
bool AskWarningOk();
bool AskYesNo(int32_t n, const char* argument, bool okCancel);
// The save-changes question for a named document (item 1 of 20800, or item
// 3 with a window title): 1 Yes, 2 No, 0 otherwise.
int32_t AskSaveChangesNamed(std::string_view name, bool windowTitle);

// The small modeless message window (item n of 20813; dialog 20306); with
// animate a "*" is added every 10 ms, the line restarting once it reaches
// 100 characters.
inline constexpr int32_t kStatusMessageDialog = 20306;
inline constexpr uint32_t kStatusTimer = 32000;
void ShowStatusMessage(plat::WindowId owner, int32_t n, bool animate);
void HideStatusMessage();
plat::WindowId GetStatusMessageWindow();
// The next text of the animation after `text`.
std::string NextStatusAnimation(const std::string& text);

}  // namespace iw

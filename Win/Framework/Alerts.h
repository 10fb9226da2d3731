#pragma once
// The alert dialog and the warning dialog.
//
// An alert shows a message with an icon and one of seventeen fixed button
// sets, and answers the result code of the pressed button (1 OK, 2 Cancel,
// 3 Abort, 4 Retry, 6 Yes, 7 No). Flags: 0x2 question icon, else 0x8 error,
// else 0x4 warning, else information; 0x10 the first button is the default,
// else 0x40 the third (when it has a text), else the second; 0x200 to
// 0x1000000 choose the button set (AlertButtonSetFor). Button texts are
// items of string list 20804; a set naming an empty item ends the alert at
// once with 2, unshown.
//
// A warning is a title and a message item of string list 25410; the user
// can tick "do not show again", which suppresses exactly that pair (the
// settings store's warnings key, "%05d%05d").

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base.h"

namespace iw {

inline constexpr int32_t kAlertDialog = 20305;
inline constexpr int32_t kAlertButtonList = 20804;
inline constexpr uint32_t kAlertIconItem = 101, kAlertTextItem = 102;
inline constexpr uint32_t kAlertFirstButton = 103;
inline constexpr int32_t kWarningTemplate = 25068;
inline constexpr int32_t kWarningList = 25410;
inline constexpr uint32_t kWarningOkItem = 1000, kWarningCheckItem = 1001, kWarningIconItem = 1002,
                          kWarningTextItem = 1003;

// Alert flag bits.
inline constexpr uint32_t kAlertQuestion = 0x2, kAlertWarning = 0x4, kAlertError = 0x8;
inline constexpr uint32_t kAlertDefaultFirst = 0x10, kAlertDefaultThird = 0x40;

// One button of a set: its text item and result (item 0: hidden).
struct AlertButton {
    int32_t item = 0;
    int32_t result = 0;
};
using AlertButtonSet = std::array<AlertButton, 3>;
// The set the flags choose (buttons 103, 104, 105).
AlertButtonSet AlertButtonSetFor(uint32_t flags);
// The index (0 to 2) of the default button.
int32_t AlertDefaultButton(uint32_t flags, const AlertButtonSet& set);
// The standard icon (IDI_) the flags choose.
uint32_t AlertIconFor(uint32_t flags);

// Runs the alert modally, owned by the owner (0: the active window). A
// request without flags or text answers 0 unshown.
int32_t ShowAlertDialog(std::string_view text, uint32_t flags, plat::WindowId owner);
// The alert being shown (0 when none).
plat::WindowId GetOpenAlert();

// The warnings of string list 25410; the message with an argument has its
// "%s" filled.
void ShowSuppressibleWarning(int32_t titleItem, int32_t messageItem);
void RunWarningDialog(int32_t titleItem, int32_t messageItem, std::string_view argument);
bool IsWarningShown(int32_t titleItem, int32_t messageItem);
void SuppressWarning(int32_t titleItem, int32_t messageItem);
// The warning dialog being shown (0 when none).
plat::WindowId GetOpenWarning();

}  // namespace iw

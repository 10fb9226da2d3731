#pragma once
// The texts of errors, warnings and questions put in front of the user:
// they are assembled from numbered string lists of the language resources
// (the alerts that show them: Win/Framework/ErrorAlerts.h).
//
// Resource texts are templates, never printf formats: FillMessageTemplate
// puts its arguments in place of "%s" in order and turns "%%" into "%";
// anything else after a "%" stays as it is. Texts grow as needed (no fixed buffers).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace iw {

inline constexpr int32_t kSaveQuestionList = 20800;
inline constexpr int32_t kQuestionList = 20801;
inline constexpr int32_t kWarningTextList = 20802;
inline constexpr int32_t kErrorLayoutList = 20803;
inline constexpr int32_t kErrorMessageList = 20805;
inline constexpr int32_t kContextTextList = 20806;
inline constexpr int32_t kErrorMessageList1000 = 20807;
inline constexpr int32_t kWarningTextList1000 = 20809;
inline constexpr int32_t kErrorMessageList2000 = 20810;
inline constexpr int32_t kContextTextList2000 = 20811;
inline constexpr int32_t kStatusMessageList = 20813;
// The item of list 20805 whose text marks a message the caller gives whole.
inline constexpr int32_t kWholeMessageItem = 54;
inline constexpr int32_t kContextMessageOnly = 113;

// Alert styles.
inline constexpr uint32_t kErrorAlertStyle = 4, kWarningAlertStyle = 289, kOkCancelStyle = 548,
                          kYesNoStyle = 4132, kSaveChangesStyle = 8212;

std::string FillMessageTemplate(std::string_view text, std::initializer_list<std::string_view> args);

// The message of an error code: 29905 reads as 2015, -108 and -1100 as
// 1008; below 1000 item code + 1 of 20805, 1000-1999 item code - 1000 of
// 20807, from 2000 item code - 1999 of 20810 (the code as a signed 16-bit
// number); item 1 of 20805 when that is empty.
std::string GetErrorText(int32_t code);
// Context 2000 and above: item context - 1999 of 20811, else item context
// - 98 of 20806; item 1 of 20806 when empty.
std::string GetContextText(int32_t context);
// The text the error alert shows.
std::string ErrorAlertText(int32_t code, int32_t context, const char* argument);
// Warnings of codes below 1000 are item code + 2 of 20802, others item
// code - 999 of 20809; filled only with a non-empty argument.
std::string WarningText(int32_t code, const char* argument);
}  // namespace iw

#pragma once
// The output options of the current document (template 20261, position
// "OutputOptions"): flags of the header's flag word 24419 and option bits
// 24515 that steer printing and export, the output mode (bits 9 to 11 of
// the flag word) and two limits, the halftone screen 24435 (8 to 600, 0 the
// printer default) and the flatness 24427 (1 to 100, 0 the default). Opened
// by document command 299 (InstallDocumentDialogs hands it to the view).

#include <cstdint>

namespace iw {

inline constexpr int32_t kOutputOptionsDialog = 20261;
inline constexpr int32_t kOutputModeList = 20775, kScreenList = 20778, kFlatnessList = 20779;
// Check boxes (each checked while its bit is clear, but 110), the mode
// combo box and the two editable limits.
inline constexpr uint32_t kOutputAsciiItem = 108, kOutputScreensItem = 101, kOutputFillsItem = 102,
                          kOutputSplitItem = 110, kOutputModeItem = 109, kOutputScreenItem = 111,
                          kOutputFlatnessItem = 112;

// The combo item of the mode bits (0, 1 and 3 their own item, any other
// value item 2) and the bits an item stores (items 0, 1 and 3 their own
// value, any other 2).
int32_t OutputModeItem(int32_t modeBits);
int32_t OutputModeBits(int32_t item);

// Runs the dialog over the main window; its end code (1 OK, 2 Cancel, 0
// without the main window or the template). Without a current document
// the dialog shows unfilled and OK changes nothing. OK writes the
// attributes and marks the document changed when one of them changed.
intptr_t RunOutputOptions();

}  // namespace iw

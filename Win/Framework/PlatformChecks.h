#pragma once
// What the program asks about the system it runs on, and a few small window
// utilities of the start-up unit. This platform answers as the newest
// system the program knows: the Windows 95-style shell and controls
// (platform code 4), Windows 2000 and later (version code 8), the new
// common controls.

#include <cstdint>
#include <filesystem>
#include <string>

#include "Core/Object/Memory.h"
#include "platform/base.h"

namespace plat {
class DC;
class Region;
}

namespace iw {

inline constexpr int32_t kShellCodeNew = 4;
inline constexpr int32_t kVersionCodeModern = 8;

void CheckOSVersion();
int32_t GetOSShellCode();
int32_t GetWindowsVersionCode();
bool IsWindowsNT();
bool IsWindows9x();
void CheckCommonControlsVersion();
bool HasNewCommonControls();

// The prefix of a shortcut text: the key names of Control (flag 8), Alt
// (0x10) and Shift (4), in this order, each followed by item 1 of string
// list 25050.
std::string ModifierKeyPrefixText(uint32_t flags);
// Hides the dialog's OK button (1) and turns its Cancel button (2) into its
// OK button: text item 11 of string list 25050, id 1.
void MakeCloseOnlyButtons(plat::WindowId dialog);
// Makes the frame window active when the aide exists.
void ActivateFrameWindow();
// True when the file exists and can be opened.
bool FileIsReadable(const std::filesystem::path& path);

// The rectangles of a region as a zero-filled block of records of four
// 32-bit values: record 0 holds the rectangle count plus one in its second
// value, record 1 the bounding rectangle (left, top, right, bottom), records
// 2 onward the rectangles in band order. The reusable block is used when it
// is large enough, otherwise freed and a new one made. Null for no region
// (the reusable block is then left alone). -108 when memory runs out.
Handle RegionToRectList(const plat::Region* region, Handle reuse);

// A printer escape for the font layer. This platform's device contexts
// have no printer escapes (printing writes PostScript), so every escape,
// QUERYESCSUPPORT included, answers 0, "not implemented", as a device
// without the escape does; no output byte is written, and a missing output
// buffer is never touched.
int32_t SafeExtEscape(plat::DC* dc, int32_t escape, int32_t inputSize, const void* input, int32_t outputSize,
                      void* output);

}  // namespace iw

#pragma once
// The options dialog of the Photoshop export (dialog 23477): resolution
// (101, the choices of list 23710 or any number typed), supersampling
// (102, list 23711), colour mode (3, list 25369: CMYK, RGB, Grayscale) and
// whether document layers become Photoshop layers (4). It edits the one
// registered writer; Cancel leaves it as it was.

#include <cstdint>
#include <string_view>

namespace iw {

class PSDWrt;

inline constexpr int32_t kPSDOptionsDialog = 23477;
inline constexpr int32_t kPSDResolutionList = 23710;
inline constexpr int32_t kPSDSupersampleList = 23711;
inline constexpr int32_t kPSDColorModeList = 25369;
inline constexpr int16_t kPSDMinResolution = 72;
inline constexpr int16_t kPSDMaxResolution = 600;

// What OK reads into the writer: the resolution text as a decimal number
// within 72..600, the supersampling choice + 1, the colour mode choice,
// the layers box.
void ApplyPSDOptions(PSDWrt* writer, std::string_view resolutionText, int32_t supersampleIndex,
                     int32_t colorModeIndex, bool layers);

// Runs the dialog on the writer.
void RunPSDOptionsDialog(PSDWrt* writer);

// Installs the dialog as the writer's options hook.
void InstallPSDExportOptions();

}  // namespace iw

#pragma once
// The dialogs of the path operations that ask for values before they run
// (Core/Db/PathOps.h, RunPathOperation): Expand Stroke (24000), Inset Path
// (24001), Transparency (24004) and Simplify (24005), each with a preview
// built into the operation's MultiCmd. Each runs modally over the frame, keeps
// its place ("ExpandDlg", "InsetDlg", "AlphaDlg", "SimplifyDlg") and
// answers whether OK ended it. InstallPathOpDialogs installs them at
// start-up (SetPathOpDialogHooks).

#include <cstdint>

#include "Core/Db/PathOps.h"
#include "Win/Framework/DialogControls.h"

namespace iw {

inline constexpr int32_t kExpandStrokeDialog = 24000, kInsetPathDialog = 24001, kInsetModeList = 24002,
                         kTransparencyDialog = 24004, kSimplifyDialog = 24005;
// Expand, inset and transparency: the value field and its scroll bar.
inline constexpr uint32_t kPathOpValueItem = 101, kPathOpValueBar = 102, kPathOpMiterItem = 103,
                          kPathOpPreviewItem = 106;
inline constexpr uint32_t kInsetStepsItem = 104, kInsetModeItem = 105;
// Simplify: the preview button, the bar and the tolerance combo box.
inline constexpr uint32_t kSimplifyPreviewItem = 101, kSimplifyBar = 102, kSimplifyToleranceItem = 103;
// The cap radios (caps 2, 1, 0) and the join radios (joins 0, 1, 2).
inline constexpr uint32_t kCapSquareItem = 30037, kCapRoundItem = 30038, kCapButtItem = 30039;
inline constexpr uint32_t kJoinMiterItem = 30040, kJoinRoundItem = 30041, kJoinBevelItem = 30042;

// The measured field's scroll step, ScrollStepInUnits, is the framework's
// (Win/Framework/DialogControls.h).

// Expand, inset and transparency preview the operation with the values
// shown (button 106) when the context holds a MultiCmd; every preview is
// rolled back before the dialog returns.
bool RunExpandStrokeDialog(bool silent, Fixed* width, int16_t* join, Fixed* miterLimit, int16_t* cap,
                           const PathOpContext* context = nullptr);
bool RunInsetPathDialog(bool silent, Fixed* distance, int16_t* join, Fixed* miterLimit,
                        const PathOpContext* context = nullptr);
bool RunTransparencyDialog(bool silent, int16_t* percentage, const PathOpContext* context = nullptr);
bool RunSimplifyPathsDialog(bool silent, const PathOpContext* context);
void InstallPathOpDialogs();

}  // namespace iw

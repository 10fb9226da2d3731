#pragma once
// The selection highlight's process-wide caret colour: the text editor turns
// it on around its selection drawing to paint the caret white (grey level
// 1.0) instead of black.

namespace iw {

bool CaretColourSwitch();
void SetCaretColourSwitch(bool on);

}  // namespace iw

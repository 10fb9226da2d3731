#pragma once
// Number runs typed into right-to-left text. With a Hebrew (1037) or Arabic
// (1025) keyboard layout active, digits and the weak characters
// $ % ' * + , - . / : = typed one at a time go in at the run's start, so
// that a number typed into right-to-left text reads left to right; any
// other character goes after the run and ends it. The styled text keeps the
// run in its right-to-left typing fields and asks here where a typed
// character goes.

#include <cstdint>

namespace iw {

struct BidiRunState {
    int32_t length = 0;
    uint8_t flag = 0;
    bool active = false;
};

inline constexpr uint16_t kHebrewLayout = 1037;
inline constexpr uint16_t kArabicLayout = 1025;

// The language of the active keyboard layout (the platform's query: the X
// keyboard group in use; 0 where no layout is known, which keeps the
// number-run path off).
uint16_t ActiveKeyboardLayout();

// Whether a character continues a left-to-right number run.
bool IsBidiWeakChar(char16_t c);

// Where count typed characters go for a caret at position, under layout:
// one weak character with a right-to-left layout goes in at position (the
// run grows by one, its flag cleared, the run active); anything else goes
// after the run (position + its length) and the run is reset.
int32_t BidiInsertPoint(BidiRunState* state, int32_t position, const char16_t* chars, int32_t count,
                        uint16_t layout);
// A typed character of the run was deleted: the run shortens by one and
// ends at 0.
void PopBidiRun(BidiRunState* state);
void ResetBidiRun(BidiRunState* state);

}  // namespace iw

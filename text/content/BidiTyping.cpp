// Number runs typed into right-to-left text (see BidiTyping.h).

#include "text/content/BidiTyping.h"

#include "platform/app.h"

namespace iw {

uint16_t ActiveKeyboardLayout() { return plat::keyboardLayoutLanguage(); }

bool IsBidiWeakChar(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return true;
    switch (c) {
    case u'$': case u'%': case u'\'': case u'*': case u'+': case u',': case u'-': case u'.': case u'/':
    case u':': case u'=':
        return true;
    default:
        return false;
    }
}

void ResetBidiRun(BidiRunState* state) {
    if (state)
        *state = BidiRunState();
}

int32_t BidiInsertPoint(BidiRunState* state, int32_t position, const char16_t* chars, int32_t count,
                        uint16_t layout) {
    // A null state works on this empty local run, so the text goes in at position itself and
    // nothing is remembered for the next character.
    BidiRunState none;
    BidiRunState& run = state ? *state : none;
    const bool rightToLeftLayout = layout == kHebrewLayout || layout == kArabicLayout;
    if (rightToLeftLayout && count == 1 && chars && IsBidiWeakChar(chars[0])) {
        run.length += 1;
        run.flag = 0;
        run.active = true;
        return position;
    }
    // The length has to be read before the reset clears it. Three digits typed one by one at caret
    // 10 each return 10 and make the length 3; a letter then returns 13, past the number.
    const int32_t after = position + run.length;
    ResetBidiRun(&run);
    return after;
}

void PopBidiRun(BidiRunState* state) {
    if (!state)
        return;
    if (state->length > 0)
        state->length -= 1;
    // Ending through the reset also clears flag and active, so an emptied run equals one never
    // started.
    if (state->length == 0)
        ResetBidiRun(state);
}

}  // namespace iw

#pragma once
// The text navigation and attribute-step commands (730 to 775) on the text
// the active view edits: moves by words, sentences, paragraphs, visual
// lines and the whole story (id + 16 extends the selection instead of
// moving the caret), deleting back to a word start or forward to a word
// end, and steps of leading, range kerning, baseline shift and horizontal
// scale. Without a current document, an active view, its editing state or
// a selection in its text a command does nothing.

#include <cstdint>
#include <string_view>

namespace iw {

class DocMan;
class TextPresenter;

// Whether the id is one of the commands with an action (740 to 745 and
// 756 to 761 have none).
bool IsTextNavigationCommand(int32_t id);
// Runs the command; false when the id has no action or nothing could act.
bool RunTextCommand(int32_t id);

// The editing state of the current document's active view, or null.
TextPresenter* FindEditingState(DocMan** document = nullptr);

// The targets of the moves over a text's characters (positions 0 .. size).
int32_t WordStartBefore(std::u16string_view text, int32_t position);
int32_t WordEndAfter(std::u16string_view text, int32_t position);
int32_t ParagraphStartBefore(std::u16string_view text, int32_t position);
int32_t ParagraphEndAfter(std::u16string_view text, int32_t position);
int32_t SentenceStartBefore(std::u16string_view text, int32_t position);
int32_t SentenceEndAfter(std::u16string_view text, int32_t position);

}  // namespace iw

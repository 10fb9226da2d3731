#pragma once
// The desktop clipboard's owner within the program: the clipboard aide that
// last took ownership of the desktop clipboard. After an ordinary copy the
// clipboard holds only promises of formats, rendered from the aide's held
// contents when another program asks; they are lost when the program ends
// unless they are rendered first. The frame's render-format message hands
// the request to the owner, and quitting asks the user whether to render
// them all.
//
// The aide's copy step sets the owner; it is never cleared (the aide lives
// as long as the clipboard manager). While no aide has taken the desktop
// clipboard there is no owner, nothing to lose at quit and nothing to ask.

#include <cstdint>

namespace iw {

class ClipboardRenderer {
public:
    virtual ~ClipboardRenderer() = default;
    // Renders one clipboard format (all false: the clipboard is open for
    // the request), or with format 0 and all true every format that the
    // on-exit preferences admit, opening the clipboard itself.
    virtual void Render(uint32_t format, bool all) = 0;
};

// Process state: a runtime reset forgets the owner.
ClipboardRenderer* GetClipboardOwner();
void SetClipboardOwner(ClipboardRenderer* owner);

// The quit-time question (item 12 of string list 20809, yes and no, the
// question icon, system-modal); on Yes the wait window shows item 2 of
// string list 20813 while the owner renders every format. Nothing without
// an owner.
inline constexpr int32_t kClipboardQuestionList = 20809;
inline constexpr int32_t kClipboardQuestionItem = 12;
inline constexpr uint32_t kClipboardQuestionStyle = 4132;
inline constexpr int32_t kClipboardWaitItem = 2;
void OfferClipboardConversionAtQuit();

}  // namespace iw

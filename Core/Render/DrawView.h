#pragma once
// DrawView: what a drawing pass and the elements it draws ask of the view
// the pass draws into (DrawInfo::view). The document view (GrafView)
// implements it; printing and export passes have no view.

namespace iw {

class DrawEnvZero;
struct DrawInfo;

class DrawView {
public:
    virtual ~DrawView() = default;
    // Copies what was drawn so far to the screen once the record's deadline
    // has passed, and sets the next deadline.
    virtual void ShowDrawProgress(DrawInfo& info) = 0;
    // The drawing environment of tracking feedback and selection marks
    // (null while the view has no window-side aide).
    virtual DrawEnvZero* GetDrawEnv() const = 0;

protected:
    DrawView() = default;
    DrawView(const DrawView&) = default;
    DrawView& operator=(const DrawView&) = default;
};

}  // namespace iw

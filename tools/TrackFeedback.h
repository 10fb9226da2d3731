#pragma once
// A tool's drag feedback in a document view, shared by the tools that draw
// outlines while they track (the page tool, the place tool). A buffered
// view draws the feedback on its own layer and restores it when it draws
// again; an unbuffered view inverts it on the window, where drawing it once
// more takes it off. `shown` is the tool's record of inverted feedback now
// on the window.

#include <functional>

namespace iw {

class DrawEnvZero;
class GrafView;

// Draws the tool's feedback into the environment.
using FeedbackDrawer = std::function<void(DrawEnvZero*)>;

// The feedback drawn once between BeginDraw(erase) and EndDraw; the drawing
// is ended also when the drawer throws.
void DrawFeedbackOnce(DrawEnvZero* env, bool erase, const FeedbackDrawer& draw);

// On an unbuffered view with the feedback shown: draws it once more to take
// it off, before the tool's points change (shown is cleared first, so a
// failed drawing is not taken off twice).
void TakeOffInvertedFeedback(GrafView* view, bool& shown, const FeedbackDrawer& draw);

// The feedback in the view: a buffered view's last drawing erased first,
// then the tool's (nothing more with draw false). On an unbuffered view the
// drawing is recorded as shown.
void ShowTrackFeedback(GrafView* view, bool& shown, bool draw, const FeedbackDrawer& drawer);

}  // namespace iw

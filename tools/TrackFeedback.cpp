/*
 * Brackets a drawer's output between BeginDraw and EndDraw, and tracks in the caller's shown flag
 * whether inverted feedback must be drawn again to remove it.
 */
#include "tools/TrackFeedback.h"

#include "Core/Db/DrawEnvZero.h"
#include "Core/Object/Object.h"
#include "Win/View/GrafView.h"

namespace iw {

void DrawFeedbackOnce(DrawEnvZero* env, bool erase, const FeedbackDrawer& draw) {
    env->BeginDraw(erase);
    try {
        draw(env);
    } catch (...) {
        env->EndDraw();
        throw;
    }
    env->EndDraw();
}

void TakeOffInvertedFeedback(GrafView* view, bool& shown, const FeedbackDrawer& draw) {
    DrawEnvZero* env = view->GetDrawEnv();
    if (!env || ObjectCast<DrawEnvDouble>(env) || !shown)
        return;
    shown = false;
    DrawFeedbackOnce(env, false, draw);
}

void ShowTrackFeedback(GrafView* view, bool& shown, bool draw, const FeedbackDrawer& drawer) {
    DrawEnvZero* env = view->GetDrawEnv();
    if (!env)
        return;
    if (!draw) {
        env->BeginDraw(true);
        env->EndDraw();
        return;
    }
    DrawFeedbackOnce(env, true, drawer);
    // Reached only when the drawer returned, so a throw leaves shown as it was; a DrawEnvDouble
    // never sets it.
    if (!ObjectCast<DrawEnvDouble>(env))
        shown = true;
}

}  // namespace iw

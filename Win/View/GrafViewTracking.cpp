// Tracking feedback in every view of a document: the tracker publishes its
// progress under the track keys, and each view draws the tracker's feedback
// through its own drawing environment. An unbuffered view inverts, so the
// feedback is taken off by drawing it once more; a buffered view restores
// its feedback layer before drawing again.

#include <string_view>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Object/MName.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Db/DrawEnvZero.h"
#include "Win/View/GrafView.h"
#include "Win/View/TrackFeedback.h"

namespace iw {

namespace grafviewtracking_detail {

enum class TrackKey { kNone, kBegin, kMoved, kMovedSetup, kEndSetup, kEnd };

TrackKey KeyOf(Object* key) {
    if (!key)
        return TrackKey::kNone;
    const struct {
        std::string_view name;
        TrackKey key;
    } keys[] = {{"TrackBegin", TrackKey::kBegin},
                {"TrackMoved", TrackKey::kMoved},
                {"TrackMovedSetup", TrackKey::kMovedSetup},
                {"TrackEndSetup", TrackKey::kEndSetup},
                {"TrackEnd", TrackKey::kEnd}};
    for (const auto& k : keys)
        if (key == MNameIntern(k.name))
            return k.key;
    return TrackKey::kNone;
}

// The feedback drawn between the environment's begin and end.
void DrawOnce(GrafView* view, DrawEnvZero* env, TrackFeedback* feedback, bool erase) {
    env->BeginDraw(erase);
    try {
        if (feedback)
            feedback->DrawFeedback(view, env);
    } catch (...) {
        env->EndDraw();
        throw;
    }
    env->EndDraw();
}

}  // namespace grafviewtracking_detail

bool GrafView::TrackFeedbackKey(Object* key, Object* tracker) {
    using namespace grafviewtracking_detail;
    const TrackKey which = KeyOf(key);
    if (which == TrackKey::kNone)
        return false;
    // The keys are set to null when a track is over.
    if (!tracker && which != TrackKey::kEnd)
        return true;
    DrawEnvZero* env = GetDrawEnv();
    auto* feedback = dynamic_cast<TrackFeedback*>(tracker);
    const int32_t f = feedback ? feedback->FeedbackFlags(env) : kFeedbackErases;
    auto* buffered = env ? ObjectCast<DrawEnvDouble>(env) : nullptr;
    const bool erases = (f & kFeedbackErases) != 0;
    switch (which) {
    case TrackKey::kBegin:
        if (!(f & (kFeedbackScreenLayer | kFeedbackNoTracking | kFeedbackNoTrackFlag)))
            flags_ |= kViewTracking;
        if (!env)
            return true;
        if (buffered)
            buffered->SetLayer((f & kFeedbackScreenLayer) ? 0 : 1);
        else if (erases && !(f & (kFeedbackScreenLayer | kFeedbackKeepsSelection)))
            UndrawSelectionInViews(this);
        if (DocMan* doc = GetDocMan())
            env->SetColorFromLayer(ObjectCast<Element>(doc->GetValue("CurrentLayer")));
        DrawOnce(this, env, feedback, erases);
        return true;
    case TrackKey::kMoved:
        if (!env)
            return true;
        if (buffered) {
            buffered->SetLayer((f & kFeedbackScreenLayer) ? 0 : 1);
            DrawOnce(this, env, feedback, erases);
        } else {
            DrawOnce(this, env, feedback, false);
        }
        return true;
    case TrackKey::kMovedSetup:
        if (env && !buffered && erases)
            DrawOnce(this, env, feedback, true);
        return true;
    case TrackKey::kEndSetup:
        if (!env)
            return true;
        if (buffered)
            buffered->Erase();
        else if (erases)
            DrawOnce(this, env, feedback, true);
        return true;
    case TrackKey::kEnd: {
        DocMan* doc = GetDocMan();
        if (tracker && doc && !doc->ViewNeedsRedraw(this)) {
            const bool isBuffered = link_ && link_->IsBuffered();
            if (isBuffered || (!(flags_ & kViewHiliteDrawn) && !(f & (kFeedbackScreenLayer | kFeedbackKeepsSelection))))
                RedrawSelectionInViews(this, false);
        }
        flags_ &= ~kViewTracking;
        return true;
    }
    case TrackKey::kNone:
        break;
    }
    return false;
}

}  // namespace iw

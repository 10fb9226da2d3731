#pragma once
// What a view asks of the tool that tracks a drag while it draws the
// tool's feedback (rubber bands, dragged outlines) into its drawing
// environment: the flag word that says how the feedback is put on and
// taken off, and the drawing itself. A tracker published under the track
// keys that does not offer it draws nothing and answers flags 2.

#include <cstdint>

namespace iw {

class DrawEnvZero;
class GrafView;

// Feedback flag bits.
inline constexpr int32_t kFeedbackScreenLayer = 0x1;  // a buffered view draws on the window layer (0), not layer 1
inline constexpr int32_t kFeedbackErases = 0x2;       // drawing again (or restoring the layer) removes it
inline constexpr int32_t kFeedbackKeepsSelection = 0x4;
inline constexpr int32_t kFeedbackNoTracking = 0x8;
inline constexpr int32_t kFeedbackBracketEnd = 0x20;
inline constexpr int32_t kFeedbackNoTrackFlag = 0x40;

class TrackFeedback {
public:
    virtual ~TrackFeedback() = default;
    virtual int32_t FeedbackFlags(DrawEnvZero* env) {
        (void)env;
        return kFeedbackErases;
    }
    virtual void DrawFeedback(GrafView* view, DrawEnvZero* env) {
        (void)view;
        (void)env;
    }
};

}  // namespace iw

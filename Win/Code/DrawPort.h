#pragma once
// The drawing port: the one graphics state through which elements, fills and
// strokes draw on the screen, a PostScript-like model on 16.16 coordinates:
// saved states (PortPush / PortPop), a current path, painting, clipping,
// a current matrix, colour and line settings.
//
// The port operations are free functions over the process's current port
// object. Until the canvases of the views exist the current port is a
// RecordingPort: it keeps a log of the calls and answers the containment
// questions of hit testing from the current path, so that element drawing
// and picking can run and be checked without a screen. With no port
// installed the operations do nothing and the tests answer false.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Math/FixedMatrix.h"
#include "Core/Other/FixedRect.h"

namespace iw {

class DrawPort {
public:
    virtual ~DrawPort() = default;

    virtual void Push() = 0;
    virtual void Pop() = 0;
    virtual void NewPath() = 0;
    virtual void MoveTo(Fixed x, Fixed y) = 0;
    virtual void LineTo(Fixed x, Fixed y) = 0;
    virtual void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) = 0;
    virtual void ClosePath() = 0;
    virtual void Stroke() = 0;
    virtual void Fill(bool evenOdd) = 0;
    virtual void Clip(bool evenOdd) = 0;
    virtual void ClipRect(const FixedRect& rect) = 0;
    virtual void FrameRect(const FixedRect& rect) = 0;
    virtual void FrameRoundRect(const FixedRect& rect, Fixed radius) = 0;
    virtual void FrameOval(const FixedRect& rect) = 0;
    virtual void FillRect(const FixedRect& rect) = 0;
    virtual void Concat(const FixedMatrix& matrix) = 0;
    virtual void SetGray(int32_t level) = 0;
    virtual void SetColor(uint16_t r, uint16_t g, uint16_t b) = 0;
    virtual void SetLineWidth(Fixed width) = 0;
    virtual void SetLineWeightLevel(int16_t level) = 0;
    virtual void SetMiterLimit(Fixed limit) = 0;
    virtual void SetLineCap(int16_t cap) = 0;
    virtual void SetLineJoin(int16_t join) = 0;
    virtual void SetDash(bool dashed) = 0;
    virtual Fixed GetLineWidth() const = 0;
    // Hit tests against the current path: its outline stroked with the
    // current pen (line width, at least one unit), its interior by the rule.
    virtual bool StrokeContains(Fixed x, Fixed y) = 0;
    virtual bool FillContains(Fixed x, Fixed y, bool evenOdd) = 0;
    // Rounded rectangles and ovals painted as a new path of curves.
    virtual void FillRoundRect(const FixedRect& rect, Fixed radius);
    virtual void FillOval(const FixedRect& rect);
    // The dash of later strokes: count lengths (none: solid) from offset.
    virtual void SetDashPattern(int16_t count, const Fixed* /*dashes*/, Fixed /*offset*/) { SetDash(count > 0); }
    // An 8 x 8 one-bit pen pattern (eight FF: solid), each bit drawn as
    // pixelsPerBit device pixels square. Ports without pattern pens paint
    // solid.
    virtual void SetPenPattern(const uint8_t* /*pattern*/, int /*pixelsPerBit*/) {}
};

// Pushes the port state for a scope and pops it at its end, also when an
// error passes; with push false it does nothing.
class PortSaver {
public:
    explicit PortSaver(bool push = true);
    ~PortSaver();
    PortSaver(const PortSaver&) = delete;
    PortSaver& operator=(const PortSaver&) = delete;

private:
    bool pushed_;
};

// The current port (not owned); null: no port.
DrawPort* GetCurrentPort();
void SetCurrentPort(DrawPort* port);

// Sets a port for a stretch of work and puts the previous one back.
class PortScope {
public:
    explicit PortScope(DrawPort* port) : previous_(GetCurrentPort()) { SetCurrentPort(port); }
    ~PortScope() { SetCurrentPort(previous_); }
    PortScope(const PortScope&) = delete;
    PortScope& operator=(const PortScope&) = delete;

private:
    DrawPort* previous_;
};

void PortPush();
void PortPop();
void PortNewPath();
void PortMoveTo(Fixed x, Fixed y);
void PortLineTo(Fixed x, Fixed y);
void PortCurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y);
void PortClosePath();
void PortStroke();
void PortFill();
void PortEoFill();
void PortClip();
void PortEoClip();
void PortClipRect(const FixedRect& rect);
void PortFrameRect(const FixedRect& rect);
void PortFrameRoundRect(const FixedRect& rect, Fixed radius);
void PortFrameOval(const FixedRect& rect);
void PortFillRect(const FixedRect& rect);
void PortConcat(const FixedMatrix& matrix);
void PortTranslate(Fixed dx, Fixed dy);
// A grey level 0 (black) .. 65535 (white), clamped.
void PortSetGray(int32_t level);
void PortSetColor(uint16_t r, uint16_t g, uint16_t b);
void PortSetLineWidth(Fixed width);
// A level of 0 or below draws every line one device pixel wide.
void PortSetLineWeightLevel(int16_t level);
void PortSetMiterLimit(Fixed limit);
void PortSetLineCap(int16_t cap);
void PortSetLineJoin(int16_t join);
void PortSetDash(bool dashed);
void PortSetDashPattern(int16_t count, const Fixed* dashes, Fixed offset);
void PortSetPenPattern(const uint8_t* pattern, int pixelsPerBit);
void PortFillRoundRect(const FixedRect& rect, Fixed radius);
void PortFillOval(const FixedRect& rect);
Fixed PortGetLineWidth();
// A hairline: line width and line-weight level 0.
void PortSetHairline();
bool PortStrokeContains(Fixed x, Fixed y);
bool PortFillContains(Fixed x, Fixed y, bool evenOdd);

// The port of the tests and of every drawing until the views' canvases
// exist: records each call as one line of text ("push", "moveto 1 2",
// "stroke", "gray 0"...) with numbers in points, and keeps the current path
// (flattened, in device coordinates of the current matrix) for the hit tests.
class RecordingPort : public DrawPort {
public:
    RecordingPort();

    void Push() override;
    void Pop() override;
    void NewPath() override;
    void MoveTo(Fixed x, Fixed y) override;
    void LineTo(Fixed x, Fixed y) override;
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override;
    void ClosePath() override;
    void Stroke() override;
    void Fill(bool evenOdd) override;
    void Clip(bool evenOdd) override;
    void ClipRect(const FixedRect& rect) override;
    void FrameRect(const FixedRect& rect) override;
    void FrameRoundRect(const FixedRect& rect, Fixed radius) override;
    void FrameOval(const FixedRect& rect) override;
    void FillRect(const FixedRect& rect) override;
    void Concat(const FixedMatrix& matrix) override;
    void SetGray(int32_t level) override;
    void SetColor(uint16_t r, uint16_t g, uint16_t b) override;
    void SetLineWidth(Fixed width) override;
    void SetLineWeightLevel(int16_t level) override;
    void SetMiterLimit(Fixed limit) override;
    void SetLineCap(int16_t cap) override;
    void SetLineJoin(int16_t join) override;
    void SetDash(bool dashed) override;
    void FillRoundRect(const FixedRect& rect, Fixed radius) override;
    void FillOval(const FixedRect& rect) override;
    void SetDashPattern(int16_t count, const Fixed* dashes, Fixed offset) override;
    void SetPenPattern(const uint8_t* pattern, int pixelsPerBit) override;
    Fixed GetLineWidth() const override { return state_.lineWidth; }
    bool StrokeContains(Fixed x, Fixed y) override;
    bool FillContains(Fixed x, Fixed y, bool evenOdd) override;

    const std::vector<std::string>& Log() const { return log_; }
    void ClearLog() { log_.clear(); }
    // How many log lines are exactly text.
    int Count(const std::string& text) const;
    int Depth() const { return static_cast<int>(stack_.size()); }

private:
    struct Point {
        double x, y;
    };
    struct State {
        FixedMatrix matrix = kIdentityMatrix;
        Fixed lineWidth = kFixedOne;
    };
    void Add(std::string line);
    Point Map(Fixed x, Fixed y) const;

    std::vector<std::string> log_;
    State state_;
    std::vector<State> stack_;
    std::vector<std::vector<Point>> path_;  // subpaths, flattened
    bool closedLast_ = false;
};

}  // namespace iw

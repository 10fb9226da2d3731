#pragma once
// The drawing port: the one graphics state through which elements, fills and
// strokes draw on the screen, a PostScript-like model on 16.16 coordinates:
// a stack of saved states (PortPush / PortPop), a current path, painting,
// clipping, a current matrix, colour and line settings.
//
// The port is a module of free operations over one stack of 32 frames made
// by PortInit. Each frame names a canvas (MCanvas) that owns the device
// context and turns the frame's attributes into pens and brushes, a device
// path (MPath) that flattens, fills and strokes, a clip (MClip), a dash
// (MDash) and a font. Setting an attribute only marks it changed; painting
// focuses the frame's canvas and sends what differs from the device.
//
// Misuse does not throw: it records a code in PortLastError (-1201 bad cap or
// join, -1202 no current point, -1203 frame stack full), which drawing code
// reads and clears after a sequence of port calls. Only PortPopFrame (-1204
// on the base frame) and PortRelativePoint (-1202) throw.
//
// Tests may put a DrawPort of their own in front of the frame stack with
// PortScope (a RecordingPort keeps a log of the calls and answers the hit
// tests from the current path); while one is installed the operations it
// knows go to it instead. Before PortInit (and after PortShutdown) the
// operations do nothing and the hit tests answer false.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Math/FixedMatrix.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class MCanvas;
class MPath;
class MClip;
class MDash;
class CIwFont;

// ---- Frames

inline constexpr uint16_t kPortInverseValid = 0x01;
inline constexpr uint16_t kPortPathShared = 0x02;
inline constexpr uint16_t kPortNoCurrentPoint = 0x04;
inline constexpr uint16_t kPortPenPatternSet = 0x08;
inline constexpr uint16_t kPortTransformedPaths = 0x10;
inline constexpr uint16_t kPortTextFlagA = 0x20;
inline constexpr uint16_t kPortTextFlagB = 0x40;

// The frames a stack holds.
inline constexpr int kPortFrameCount = 32;
// The clamp rectangles outside transformed-path mode, and the device distance
// they are grown by inside it.
inline constexpr Fixed kPortClampLimit = 24576 * kFixedOne;

// One saved graphics state. The object references are retained by the frame.
struct PortFrame {
    MCanvas* canvas = nullptr;
    MPath* path = nullptr;
    MClip* clip = nullptr;
    CIwFont* font = nullptr;
    MDash* dash = nullptr;  // none: solid lines
    Fixed miterLimit = 10 * kFixedOne;
    Fixed lineWidth = kFixedOne;  // user units; 0 draws one-pixel lines
    // At 0.25 or below strokes use a one-pixel pen; above 0.75 curves are
    // filled and stroked at quarter-pixel precision. Feedback drawing sets 0.
    Fixed strokeQuality = kFixedOne;
    FixedPoint currentPoint{0, 0};  // path space
    FixedMatrix userMatrix = kIdentityMatrix;
    uint16_t color[3] = {0, 0, 0};
    uint8_t penPattern[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    int16_t lineCap = 0;   // 0 butt, 1 round, 2 projecting square
    int16_t lineJoin = 0;  // 0 miter, 1 round, 2 bevel
    int16_t penMode = 0;   // 0 copy, 1 invert, 2 mask, 3 merge-not
    int16_t dither = 1;
    uint16_t flags = 0;
    FixedMatrix inverseMatrix = kIdentityMatrix;
    FixedRect innerClamp{};
    FixedRect outerClamp{};
    FixedRect midClamp{};
    FixedMatrix pathMatrix = kIdentityMatrix;    // base user space to device
    FixedMatrix deviceMatrix = kIdentityMatrix;  // user space to path space
};

// Apply flags of the device cache.
inline constexpr uint16_t kPortAttributesChanged = 0x01;
inline constexpr uint16_t kPortForceApply = 0x02;
inline constexpr uint16_t kPortPatternLoaded = 0x04;

// What is actually selected into the active canvas's device context.
struct PortDeviceCache {
    MCanvas* activeCanvas = nullptr;  // retained
    MClip* clip = nullptr;            // retained
    uint16_t color[3] = {0, 0, 0};
    int16_t penMode = 0;
    int16_t dither = 1;
    uint16_t applyFlags = 0;
    uint8_t patternCache[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// Makes the 32 frames, the base frame's canvas (without a window), default
// font and empty path, the pattern bitmap and the polygon buffers. Calling it
// again first shuts the port down.
void PortInit();
// Pops every frame, deactivates the active canvas and releases everything.
void PortShutdown();
bool PortIsInitialized();
void InitPortFrame(PortFrame& frame);
void CopyPortFrame(PortFrame& destination, const PortFrame& source);

// The current frame (null before PortInit); drawing code writes lineWidth,
// miterLimit and strokeQuality into it directly.
PortFrame* PortCurrentFrame();
// 0 for the base frame.
int PortFrameDepth();
PortDeviceCache& PortGetDeviceCache();
// The last-error word: 0 when clear; the port never clears it.
int16_t& PortLastError();
// The identity the port copies: flag word 0x490.
const FixedMatrix& PortSharedIdentity();

// ---- Stack

void PortPush();
// Throws ExceptionRec -1204 on the base frame.
void PortPopFrame();
void PortPop();
void PortPopAll();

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

// ---- Canvas and focus

void PortSetCanvas(MCanvas* canvas);
MCanvas* PortGetCanvas();
void PortFocus(bool apply);
void PortForceFocus();
void PortSyncClip();
void PortGetCanvasMatrix(FixedMatrix& out);

// ---- Matrices

void PortSetMatrix(const FixedMatrix& matrix);
void PortResetMatrix();
void PortConcat(const FixedMatrix& matrix);
void PortTranslate(Fixed dx, Fixed dy);
void PortScale(Fixed sx, Fixed sy);
void PortRotate(Fixed degrees);
void PortRotateQuarter(int32_t count);
void PortTransformPoint(Fixed x, Fixed y, FixedPoint& out);
void PortTransformDelta(Fixed dx, Fixed dy, FixedPoint& out);
// A singular user matrix inverts to the identity.
const FixedMatrix& PortGetInverseMatrix();
void PortInverseTransformPoint(Fixed x, Fixed y, FixedPoint& out);
void PortInverseTransformDelta(Fixed dx, Fixed dy, FixedPoint& out);

// ---- Path construction

void PortNewPath();
void PortRecreatePath();
void PortMoveTo(Fixed x, Fixed y);
void PortLineTo(Fixed x, Fixed y);
void PortCurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y);
void PortClosePath();
// Throws ExceptionRec -1202 without a current point.
void PortRelativePoint(Fixed dx, Fixed dy, FixedPoint& out);
void PortRMoveTo(Fixed dx, Fixed dy);
void PortSetCurrentPoint(Fixed x, Fixed y);
void PortGetCurrentPoint(FixedPoint& out);
void PortGetDeviceCurrentPoint(FixedPoint& out);
void PortRectPath(const FixedRect& rect);
void PortOvalPath(const FixedRect& rect);
// Appends (does not empty the path first).
void PortRoundRectPath(const FixedRect& rect, Fixed radius);

struct PortPathWalker {
    virtual ~PortPathWalker() = default;
    virtual void MoveTo(Fixed x, Fixed y) = 0;
    virtual void LineTo(Fixed x, Fixed y) = 0;
    virtual void CurveTo(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3) = 0;
    virtual void ClosePath() = 0;
};
// Every element of the current path in user coordinates; nothing without a
// current point.
void PortWalkPath(PortPathWalker& walker);

// ---- Painting

void PortFill();
void PortEoFill();
void PortStroke();
void PortFillRect(const FixedRect& rect);
void PortFrameRect(const FixedRect& rect);
void PortFillOval(const FixedRect& rect);
void PortFrameOval(const FixedRect& rect);
void PortFillRoundRect(const FixedRect& rect, Fixed radius);
void PortFrameRoundRect(const FixedRect& rect, Fixed radius);
// The five words go to the font unchanged (space adjustment x and y, space
// character, character adjustment x and y).
void PortDrawText(const int32_t words[5], const char* text);
// Length 0: up to the NUL.
void PortDrawTextLen(const int32_t words[5], int16_t length, const char* text);
// Glyphs of the port font's face by their index (CIwFont::ShowGlyphs with
// the arguments unchanged; stroke strokes their outlines with the port's
// line): the port is focused first; nothing without a frame or font.
void PortShowGlyphs(Fixed charX, Fixed charY, int16_t count, const uint32_t* glyphs, const Fixed* advances,
                    bool stroke = false);
// A run of count characters at device pixel positions inside rect, through
// the port font's CIwFont::DrawPositionedText with the arguments unchanged.
// Nothing below one character; the port is focused first (an empty text);
// nothing while Escape is down, without a device context or font, or when
// the device clip box is empty (unless the canvas does no device handling).
void DrawPortTextRun(const FixedRect& rect, int16_t count, const char* bytes, int32_t charX, int32_t reserved1,
                     int32_t spaceChar, int32_t spaceX, int32_t reserved2, int32_t opaque, const int32_t* added);

// ---- Clipping

void PortClip();
void PortEoClip();
void PortSetClip(MClip* clip);
void PortResetClip();
void PortClipRect(const FixedRect& rect);
void PortClipOval(const FixedRect& rect);
void PortClipRoundRect(const FixedRect& rect, Fixed radius);

// ---- Attributes

void PortSetForeColor(const uint16_t rgb[3]);
// The same with three components.
void PortSetColor(uint16_t r, uint16_t g, uint16_t b);
// A grey level 0 (black) .. 65535 (white), clamped.
void PortSetGray(int32_t level);
void PortSetCMYKColor(const CMYKColor& cmyk);
void PortSetPenPattern(const uint8_t pattern[8]);
// The pen pattern with each bit drawn pixelsPerBit device pixels square (the
// canvases draw one pixel a bit for now).
void PortSetPenPattern(const uint8_t* pattern, int pixelsPerBit);
void PortSetPenMode(int16_t mode);
void PortSetDither(bool on);
void PortSetLineCap(int16_t cap);
void PortSetLineJoin(int16_t join);
// Count 0 sets no dash.
void PortSetDash(int16_t count, const Fixed* lengths, Fixed offset);
// The same, under the name the fills and strokes use.
void PortSetDashPattern(int16_t count, const Fixed* dashes, Fixed offset);
void PortSetFont(CIwFont* font);
// out receives a new font (retained for the caller) whose matrix is the
// given one followed by the font's own.
void PortTransformFont(CIwFont* font, const FixedMatrix& matrix, CIwFont** out);
void PortSetTextFlags(bool a, bool b);
void PortGetTextFlags(bool* a, bool* b);
void PortSetPolygonStroke(bool on);
void PortResetAttributes();

// Writers of the frame's line fields, for drawing code.
void PortSetLineWidth(Fixed width);
Fixed PortGetLineWidth();
void PortSetMiterLimit(Fixed limit);
// A level of 0 or below draws every line one device pixel wide (stroke
// quality 0); above, the frame's full quality.
void PortSetLineWeightLevel(int16_t level);
// A hairline: line width and line-weight level 0.
void PortSetHairline();
// The elements' dash switch: on sets the standard screen dash of 4 units on
// and 4 off; off sets no dash.
void PortSetDash(bool dashed);

// ---- Hit tests (true when the point hits)

bool PortInFill(Fixed x, Fixed y);
bool PortInEoFill(Fixed x, Fixed y);
bool PortInStroke(Fixed x, Fixed y);
// The element code's names for them.
bool PortStrokeContains(Fixed x, Fixed y);
bool PortFillContains(Fixed x, Fixed y, bool evenOdd);

// ---- Matrix record readers

void MatrixGetFixedValues(const FixedMatrix& m, Fixed out[6]);
void MatrixGetFloatValues(const FixedMatrix& m, float out[6]);
void MatrixGetDoubleValues(const FixedMatrix& m, double out[6]);

// ---- Ports of the tests

// A port put in front of the frame stack (see the top of this file).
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

// The test port in front of the frame stack (not owned); null: none.
DrawPort* GetCurrentPort();
void SetCurrentPort(DrawPort* port);

// Sets a test port for a stretch of work and puts the previous one back.
class PortScope {
public:
    explicit PortScope(DrawPort* port) : previous_(GetCurrentPort()) { SetCurrentPort(port); }
    ~PortScope() { SetCurrentPort(previous_); }
    PortScope(const PortScope&) = delete;
    PortScope& operator=(const PortScope&) = delete;

private:
    DrawPort* previous_;
};

// The tests' port: records each call as one line of text ("push", "moveto 1
// 2", "stroke", "gray 0"...) with numbers in points, and keeps the current
// path (flattened, in device coordinates of the current matrix) for the hit
// tests.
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
    Fixed GetLineWidth() const override { return state_.lineWidth; }
    bool StrokeContains(Fixed x, Fixed y) override;
    bool FillContains(Fixed x, Fixed y, bool evenOdd) override;
    void FillRoundRect(const FixedRect& rect, Fixed radius) override;
    void FillOval(const FixedRect& rect) override;
    void SetDashPattern(int16_t count, const Fixed* dashes, Fixed offset) override;
    void SetPenPattern(const uint8_t* pattern, int pixelsPerBit) override;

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

/*
 * Keeps the graphics state in two places: a stack of frames, where the setters write to the top
 * one, and one cache describing what the device has selected. Setters raise a changed flag when
 * frame and cache differ, and PortFocus later activates the top frame's canvas and has it apply
 * the difference, so painting calls need that focus first. Push copies a frame and retains its
 * objects; pop releases them and marks the device stale. The matrix functions keep three matrices
 * in step so that path points can be stored either in device space or, on strongly magnified
 * canvases, in base user space. Many operations first offer the call to an installed test port.
 */
#include "Core/Render/DrawPort.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "Core/Object/Runtime.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/ClipDash.h"
#include "Core/Render/UserInterrupt.h"
#include "Core/Render/DrawPortState.h"
#include "Core/Render/ScreenPath.h"
#include "Core/Render/CIwFont.h"
#include "platform/constants.h"
#include "platform/gfx.h"

namespace iw {

namespace drawport_detail {

PortModule::~PortModule() {
    ReleaseAll();
}

void PortModule::ReleaseAll() {
    // Frames above current need no release: a pop has already cleared their pointers through
    // ReleaseFrame.
    for (int i = current; i >= 0; --i)
        ReleaseFrame(frames[static_cast<size_t>(i)]);
    current = -1;
    frames.clear();
    // The device cache holds references of its own, separate from those of the frames, so they are
    // dropped separately.
    ReleaseObj(std::exchange(device.clip, nullptr));
    ReleaseObj(std::exchange(device.activeCanvas, nullptr));
}

void PortModule::ReleaseFrame(PortFrame& f) {
    ReleaseObj(std::exchange(f.canvas, nullptr));
    ReleaseObj(std::exchange(f.path, nullptr));
    ReleaseObj(std::exchange(f.clip, nullptr));
    ReleaseObj(std::exchange(f.font, nullptr));
    ReleaseObj(std::exchange(f.dash, nullptr));
}

// Stores a line cap or join, refusing values outside 0..2.
void SetLineStyle(int16_t PortFrame::*field, int16_t value) {
    PortFrame* f = Frame();
    if (!f)
        return;
    // A refused value, such as 3, records the error and leaves the frame's previous style in
    // force.
    if (value < 0 || value > 2)
        return SetError(-1201);
    f->*field = value;
}

// Stores a frame attribute the device caches, marking the device stale when
// the two differ.
void SetCachedAttribute(int16_t PortFrame::*frameField, int16_t PortDeviceCache::*deviceField, int16_t value) {
    PortModule* m = Module();
    if (!m)
        return;
    m->Top().*frameField = value;
    // The flag is only raised here, never lowered. With the device at 0, setting 1 and then 0
    // again leaves it raised although both sides agree once more.
    if (value != m->device.*deviceField)
        m->device.applyFlags |= kPortAttributesChanged;
}

// Shows (draw false) or draws text with the frame's font.
void TextWithFont(const int32_t words[5], int16_t length, const char* text, bool draw) {
    PortFrame* f = Frame();
    try {
        // Focus comes before the font test, so a call with empty text, or without a font, still
        // activates the canvas and applies pending attributes. DrawPortTextRun depends on this.
        PortFocus(true);
        if (!f->font)
            return;
        if (draw)
            f->font->DrawText(words[0], words[1], words[2], words[3], words[4], length, text);
        else
            f->font->ShowText(words[0], words[1], words[2], words[3], words[4], length, text);
    } catch (const ExceptionRec& e) {
        SetError(e.code());
    }
}

}  // namespace drawport_detail

// ---- Module

void InitPortFrame(PortFrame& frame) {
    // Overwrites the object pointers without releasing them, so the frame must hold no references
    // when it arrives here.
    frame = PortFrame{};
    frame.userMatrix = frame.inverseMatrix = frame.pathMatrix = frame.deviceMatrix = kIdentityMatrix;
    frame.innerClamp = frame.outerClamp = frame.midClamp = FixedRect{};
}

void CopyPortFrame(PortFrame& destination, const PortFrame& source) {
    // A plain member copy that takes no references; the caller has to retain the five objects, as
    // PortPush does.
    destination = source;
}

void PortInit() {
    using namespace drawport_detail;
    PortShutdown();
    CreatePatternBitmap();
    InitPathBuffers();
    PortModule& m = Runtime::Get().State<PortModule>();
    // The whole stack is allocated at once and pushes never resize it, so a pointer to a frame
    // stays valid while other frames are pushed and popped.
    m.frames.assign(kPortFrameCount, PortFrame{});
    for (PortFrame& f : m.frames)
        InitPortFrame(f);
    m.device = PortDeviceCache{};
    m.lastError = 0;
    m.refusedPushes = 0;
    m.current = 0;
    PortFrame& base = m.frames[0];
    base.canvas = static_cast<MCanvas*>(RetainObj(NewMCanvas(0)));
    CIwFont* font = nullptr;
    GetDefaultFontObject(&font);  // retained for the frame
    base.font = font;
    // The inverse can be declared valid at once because the user matrix and its inverse are both
    // the identity here.
    base.flags = kPortInverseValid | kPortNoCurrentPoint;
    base.path = static_cast<MPath*>(RetainObj(NewMPath()));
    ResetClamps(base);
    // Must come last: it works through the ordinary setters, which need current at 0 and a base
    // frame already furnished with its objects.
    PortResetAttributes();
}

void PortShutdown() {
    using namespace drawport_detail;
    PortModule* m = Module();
    if (!m)
        return;
    PortPopAll();
    PortFrame& base = m->frames[0];
    // The canvas has to be deactivated while it is still referenced, so this precedes ReleaseAll.
    if (base.canvas && base.canvas == m->device.activeCanvas)
        base.canvas->Deactivate();
    m->ReleaseAll();
}

bool PortIsInitialized() {
    return drawport_detail::Module() != nullptr;
}

PortFrame* PortCurrentFrame() {
    return drawport_detail::Frame();
}

int PortFrameDepth() {
    drawport_detail::PortModule* m = drawport_detail::Module();
    // The result is 0 both on the base frame and without a port. Refused pushes are not counted.
    return m ? m->current : 0;
}

PortDeviceCache& PortGetDeviceCache() {
    // Goes to the runtime state directly instead of through Module(), so there is a record to
    // refer to even before PortInit.
    return Runtime::Get().State<drawport_detail::PortModule>().device;
}

int16_t& PortLastError() {
    return Runtime::Get().State<drawport_detail::PortModule>().lastError;
}

const FixedMatrix& PortSharedIdentity() {
    return Runtime::Get().State<drawport_detail::PortModule>().sharedIdentity;
}

// ---- Stack

void PortPush() {
    using namespace drawport_detail;
    if (DrawPort* p = TestPort())
        return p->Push();
    PortModule* m = Module();
    if (!m)
        return;
    // With 32 frames the base leaves room for 31 pushes; at current 31 the next one is refused.
    // The refusal is counted so that its matching pop is absorbed and nested push and pop pairs
    // stay balanced.
    if (m->current + 1 >= static_cast<int>(m->frames.size())) {
        m->lastError = -1203;
        ++m->refusedPushes;
        return;
    }
    PortFrame& from = m->Top();
    PortFrame& to = m->frames[static_cast<size_t>(m->current + 1)];
    // The copy brings the cached inverse and its valid flag along, so the new frame need not
    // invert the same matrix again. The retains that follow give it its own share of each object.
    CopyPortFrame(to, from);
    RetainObj(to.canvas);
    RetainObj(to.path);
    RetainObj(to.clip);
    RetainObj(to.font);
    RetainObj(to.dash);
    // Both frames now point at one path. The flag tells later code to clone it before changing it
    // in place, or the saved frame's path would change too.
    to.flags |= kPortPathShared;
    ++m->current;
}

void PortPopFrame() {
    using namespace drawport_detail;
    PortModule* m = Module();
    if (!m)
        return;
    // Refused pushes were the most recent ones, so they are paid off before any real frame is
    // dropped. After one refusal at depth 31, the first pop only lowers the count and the second
    // returns to depth 30.
    if (m->refusedPushes > 0) {
        --m->refusedPushes;
        return;
    }
    if (m->current == 0)
        Raise(-1204);
    PortModule::ReleaseFrame(m->Top());
    --m->current;
}

void PortPop() {
    using namespace drawport_detail;
    if (DrawPort* p = TestPort())
        return p->Pop();
    if (!Module())
        return;
    try {
        PortPopFrame();
        // The restored frame may differ from the device in any attribute and no setter has
        // compared them, so the device is marked stale. Focusing with false switches the canvas
        // back but leaves the attributes to the next painting call.
        MarkChanged();
        PortFocus(false);
    } catch (const ExceptionRec& e) {
        SetError(e.code());
    }
}

void PortPopAll() {
    using namespace drawport_detail;
    PortModule* m = Module();
    if (!m)
        return;
    try {
        // Refused pushes own no frame; clearing the count first makes each turn of the loop drop a
        // real one. Unlike PortPop, this acts on the frame stack even while a test port is
        // installed.
        m->refusedPushes = 0;
        while (m->current > 0)
            PortPopFrame();
        MarkChanged();
        PortFocus(false);
    } catch (const ExceptionRec& e) {
        SetError(e.code());
    }
}

PortSaver::PortSaver(bool push) : pushed_(push) {
    if (push)
        PortPush();
}

PortSaver::~PortSaver() {
    // Usable during unwinding because PortPop turns an ExceptionRec into a recorded code instead
    // of letting it pass.
    if (pushed_)
        PortPop();
}

// ---- Canvas and focus

void PortSetCanvas(MCanvas* canvas) {
    using namespace drawport_detail;
    PortFrame* f = Frame();
    if (!f)
        return;
    MCanvas* previous = f->canvas;
    try {
        // Stored before it is retained, because PortResetMatrix reads the canvas matrix through
        // the frame. References change only after everything has succeeded, so the handler can
        // simply put the old pointer back.
        f->canvas = canvas;
        PortResetMatrix();
        PortResetClip();
        if (canvas) {
            FixedPoint origin, scale;
            FixedRect bounds, visible;
            canvas->GetMapping(&origin, &scale, &bounds, &visible);
            // Above a scale of 3.0 (exactly 3.0 does not count) paths are kept in base user space
            // rather than device space. The 64-bit cast keeps the absolute value of the most
            // negative scale from overflowing.
            if (std::abs(static_cast<int64_t>(scale.x)) > 3 * kFixedOne) {
                f->flags |= kPortTransformedPaths;
                // The canvas matrix moves to the path-to-device half and the user-to-path half
                // starts as the identity. Applied one after the other they still equal userMatrix.
                f->pathMatrix = f->userMatrix;
                f->deviceMatrix = PortSharedIdentity();
                const FixedMatrix& inverse = PortGetInverseMatrix();
                FixedRect device;
                canvas->GetVisibleDeviceRect(device);
                const FixedPoint a = MtxTransformPoint(inverse, device.x0, device.y0);
                const FixedPoint b = MtxTransformPoint(inverse, device.x1, device.y1);
                // The mapping may flip an axis, so the transformed corners are sorted again to
                // give a proper rectangle.
                f->innerClamp = FixedRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
                // Turns the device margin into user units: at a scale of 4, 24576 device units
                // become 6144.
                const FixedPoint d = MtxTransformDelta(inverse, kPortClampLimit, kPortClampLimit);
                f->outerClamp = Grow(f->innerClamp, std::abs(d.x), std::abs(d.y));
                const FixedRect& i = f->innerClamp;
                const FixedRect& o = f->outerClamp;
                // Halfway between the two rectangles. Each value is halved before adding because
                // the full sum could exceed the 16.16 range: an outer edge of 6744 and an inner
                // edge of 600 give 3372 + 300 = 3672.
                f->midClamp = FixedRect{o.x0 / 2 + i.x0 / 2, o.y0 / 2 + i.y0 / 2, o.x1 / 2 + i.x1 / 2, o.y1 / 2 + i.y1 / 2};
            }
        }
        if (canvas != previous) {
            // Retain first, then release, and only for a real change, so the frame's count stays
            // at one reference for its canvas.
            RetainObj(canvas);
            ReleaseObj(previous);
        }
    } catch (const ExceptionRec& e) {
        f->canvas = previous;
        SetError(e.code());
    }
}

MCanvas* PortGetCanvas() {
    PortFrame* f = drawport_detail::Frame();
    return f ? f->canvas : nullptr;
}

void PortFocus(bool apply) {
    using namespace drawport_detail;
    PortModule* m = Module();
    if (!m)
        return;
    PortFrame& f = m->Top();
    MCanvas* canvas = f.canvas;
    if (canvas != m->device.activeCanvas) {
        if (MCanvas* old = m->device.activeCanvas) {
            // Holds the old canvas for the length of Deactivate, in case the cache's reference to
            // it goes during the call.
            OPtr<MCanvas> keep(old);
            old->Deactivate();
        }
        if (canvas)
            canvas->Activate();
    }
    // This function does not write activeCanvas itself, so the last test confirms that the switch
    // took effect before attributes are sent. A null canvas gets no Apply.
    if (apply && (m->device.applyFlags & kPortAttributesChanged) && canvas && canvas == m->device.activeCanvas)
        canvas->Apply();
}

void PortForceFocus() {
    using namespace drawport_detail;
    if (PortModule* m = Module()) {
        // Both bits are needed: PortFocus looks only at the changed bit, so the force bit alone
        // would not lead to Apply.
        m->device.applyFlags |= kPortForceApply | kPortAttributesChanged;
        PortFocus(true);
    }
}

void PortSyncClip() {
    using namespace drawport_detail;
    PortModule* m = Module();
    if (!m)
        return;
    PortFocus(false);
    PortFrame& f = m->Top();
    // Clips are compared by address. That is reliable because the cache retains its clip, so a new
    // clip cannot take the same address while it is recorded there.
    if (f.canvas != m->device.activeCanvas || m->device.clip == f.clip)
        return;
    ReleaseObj(std::exchange(m->device.clip, nullptr));
    if (f.clip)
        f.clip->SelectIntoDevice();
    m->device.clip = static_cast<MClip*>(RetainObj(f.clip));
}

void PortGetCanvasMatrix(FixedMatrix& out) {
    PortFrame* f = drawport_detail::Frame();
    if (f && f->canvas)
        f->canvas->GetMatrix(out);
    else
        out = kIdentityMatrix;
}

// ---- Matrices

void PortSetMatrix(const FixedMatrix& matrix) {
    using namespace drawport_detail;
    PortFrame* f = Frame();
    if (!f)
        return;
    f->userMatrix = matrix;
    f->flags &= ~kPortInverseValid;
    // The stored points are still in base user space, and the mode ends here, so they are first
    // carried into device space. With a path matrix scaling by 4, the point (10, 20) becomes (40,
    // 80).
    if (f->flags & kPortTransformedPaths) {
        try {
            // A frame below may still use this path in its old space, so a shared path is cloned
            // before it is transformed. The release gives up only this frame's reference.
            if ((f->flags & kPortPathShared) && f->path) {
                MPath* copy = static_cast<MPath*>(f->path->Clone());
                RetainObj(copy);
                ReleaseObj(f->path);
                f->path = copy;
            }
            if (f->path)
                TransformPathInPlace(f->path, f->pathMatrix);
        } catch (const ExceptionRec& e) {
            SetError(e.code());
        }
        f->flags &= ~kPortTransformedPaths;
    }
    // From here path space is device space, so the user-to-path matrix is the whole matrix and
    // nothing remains to be done afterwards.
    f->pathMatrix = PortSharedIdentity();
    f->deviceMatrix = matrix;
    ResetClamps(*f);
}

void PortResetMatrix() {
    FixedMatrix base;
    // Resets to the canvas's own mapping, not to the identity, which is used only when there is no
    // canvas.
    PortGetCanvasMatrix(base);
    PortSetMatrix(base);
}

void PortConcat(const FixedMatrix& matrix) {
    using namespace drawport_detail;
    if (DrawPort* p = TestPort())
        return p->Concat(matrix);
    PortFrame* f = Frame();
    if (!f)
        return;
    // The new matrix acts on points before the existing one. After PortTranslate(10, 0) and
    // PortScale(2, 2), the point (1, 1) is first doubled and then moved, to (12, 2).
    MtxConcat(matrix, f->userMatrix);
    // pathMatrix stays untouched, which keeps the product right in transformed-path mode: a canvas
    // scale of 4 followed by PortScale by 2 gives user 8, device 2 and path 4.
    MtxConcat(matrix, f->deviceMatrix);
    f->flags &= ~kPortInverseValid;
}

void PortTranslate(Fixed dx, Fixed dy) {
    FixedMatrix m;
    MtxSetTranslate(m, dx, dy);
    PortConcat(m);
}

void PortScale(Fixed sx, Fixed sy) {
    FixedMatrix m;
    MtxSetScale(m, sx, sy);
    PortConcat(m);
}

void PortRotate(Fixed degrees) {
    FixedMatrix m;
    MtxSetRotate(m, degrees);
    PortConcat(m);
}

void PortRotateQuarter(int32_t count) {
    PortFrame* f = drawport_detail::Frame();
    if (!f)
        return;
    FixedMatrix turn = kIdentityMatrix;
    MtxRotateQuarter(turn, count);
    MtxConcat(turn, f->userMatrix);
    MtxConcat(turn, f->deviceMatrix);
    // As in PortConcat, both matrices must take the same turn and the cached inverse must be
    // dropped.
    f->flags &= ~kPortInverseValid;
}

void PortTransformPoint(Fixed x, Fixed y, FixedPoint& out) {
    PortFrame* f = drawport_detail::Frame();
    out = f ? MtxTransformPoint(f->userMatrix, x, y) : FixedPoint{x, y};
}

void PortTransformDelta(Fixed dx, Fixed dy, FixedPoint& out) {
    PortFrame* f = drawport_detail::Frame();
    out = f ? MtxTransformDelta(f->userMatrix, dx, dy) : FixedPoint{dx, dy};
}

const FixedMatrix& PortGetInverseMatrix() {
    PortFrame* f = drawport_detail::Frame();
    if (!f)
        return kIdentityMatrix;
    // Inverts on demand and caches the result, so code that changes userMatrix must clear the
    // flag. The returned reference points into the top frame; copy it if it is needed after the
    // matrix changes.
    if (!(f->flags & kPortInverseValid)) {
        // A singular matrix inverts to the identity.
        MtxInvert(f->userMatrix, f->inverseMatrix);
        f->flags |= kPortInverseValid;
    }
    return f->inverseMatrix;
}

void PortInverseTransformPoint(Fixed x, Fixed y, FixedPoint& out) {
    out = MtxTransformPoint(PortGetInverseMatrix(), x, y);
}

void PortInverseTransformDelta(Fixed dx, Fixed dy, FixedPoint& out) {
    out = MtxTransformDelta(PortGetInverseMatrix(), dx, dy);
}

void PortDrawText(const int32_t words[5], const char* text) {
    if (!drawport_detail::Frame() || !text)
        return;
    // The length is a 16-bit value, so text longer than 32767 bytes is cut there instead of
    // wrapping to a negative count.
    const auto length = static_cast<int16_t>(std::min<size_t>(std::strlen(text), INT16_MAX));
    drawport_detail::TextWithFont(words, length, text, false);
}

void PortDrawTextLen(const int32_t words[5], int16_t length, const char* text) {
    if (!drawport_detail::Frame() || !text)
        return;
    // Only a zero length is measured; another length is passed on as given, so that text needs no
    // terminating NUL.
    if (length == 0)
        length = static_cast<int16_t>(std::min<size_t>(std::strlen(text), INT16_MAX));
    drawport_detail::TextWithFont(words, length, text, true);
}

void PortShowGlyphs(Fixed charX, Fixed charY, int16_t count, const uint32_t* glyphs, const Fixed* advances,
                    bool stroke) {
    PortFrame* f = drawport_detail::Frame();
    if (!f || count < 1)
        return;
    try {
        PortFocus(true);
        if (f->font)
            f->font->ShowGlyphs(charX, charY, count, glyphs, advances, stroke);
    } catch (const ExceptionRec& e) {
        drawport_detail::SetError(e.code());
    }
}

void DrawPortTextRun(const FixedRect& rect, int16_t count, const char* bytes, int32_t charX, int32_t reserved1,
                     int32_t spaceChar, int32_t spaceX, int32_t reserved2, int32_t opaque, const int32_t* added) {
    if (count < 1)
        return;
    const int32_t none[5] = {0, 0, 0, 0, 0};
    // Draws no characters; it is called to focus the canvas and send its attributes before the
    // device context is fetched below.
    PortDrawText(none, "");
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    PortFrame* f = drawport_detail::Frame();
    if (!dc || !f || !f->font || IsEscapeKeyDown())
        return;
    if (!(canvas->GetDeviceFlags() & kCanvasNoDeviceHandling)) {
        plat::Rect box{};
        const int kind = dc->clipBox(box);
        if (kind == static_cast<int>(plat::NULLREGION) || kind == static_cast<int>(plat::REGION_ERROR) || box.right <= box.left || box.bottom <= box.top)
            return;
    }
    f->font->DrawPositionedText(rect, count, bytes, charX, reserved1, spaceChar, spaceX, reserved2, opaque, added, dc);
}

// ---- Attributes

void PortSetForeColor(const uint16_t rgb[3]) {
    using namespace drawport_detail;
    if (DrawPort* p = TestPort())
        return p->SetColor(rgb[0], rgb[1], rgb[2]);
    PortModule* m = Module();
    if (!m)
        return;
    PortFrame& f = m->Top();
    std::copy(rgb, rgb + 3, f.color);
    // The frame takes the colour either way; only the request to update the device depends on the
    // comparison.
    if (!std::equal(rgb, rgb + 3, m->device.color))
        m->device.applyFlags |= kPortAttributesChanged;
}

void PortSetColor(uint16_t r, uint16_t g, uint16_t b) {
    const uint16_t rgb[3] = {r, g, b};
    PortSetForeColor(rgb);
}

void PortSetGray(int32_t level) {
    // Clamped before the narrowing cast, so 70000 becomes 65535 rather than wrapping to 4464, and
    // -5 becomes 0.
    const auto v = static_cast<uint16_t>(std::clamp(level, 0, 65535));
    if (DrawPort* p = drawport_detail::TestPort())
        return p->SetGray(v);
    PortSetColor(v, v, v);
}

void PortSetCMYKColor(const CMYKColor& cmyk) {
    RGBColor16 rgb;
    CMYKToRGB(cmyk, rgb);
    PortSetColor(rgb.red, rgb.green, rgb.blue);
}

void PortSetPenPattern(const uint8_t pattern[8]) {
    if (PortFrame* f = drawport_detail::Frame()) {
        std::copy(pattern, pattern + 8, f->penPattern);
        f->flags |= kPortPenPatternSet;
        // Marked changed without comparing, unlike the colour and pen mode setters.
        drawport_detail::MarkChanged();
    }
}

void PortSetPenMode(int16_t mode) {
    drawport_detail::SetCachedAttribute(&PortFrame::penMode, &PortDeviceCache::penMode, mode);
}

void PortSetDither(bool on) {
    drawport_detail::SetCachedAttribute(&PortFrame::dither, &PortDeviceCache::dither, on ? int16_t{1} : int16_t{0});
}

void PortSetLineCap(int16_t cap) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->SetLineCap(cap);
    drawport_detail::SetLineStyle(&PortFrame::lineCap, cap);
}

void PortSetLineJoin(int16_t join) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->SetLineJoin(join);
    drawport_detail::SetLineStyle(&PortFrame::lineJoin, join);
}

void PortSetPenPattern(const uint8_t* pattern, int pixelsPerBit) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->SetPenPattern(pattern, pixelsPerBit);
    // A null pattern keeps the frame's current one. The pixel size reaches only a test port.
    if (pattern)
        PortSetPenPattern(pattern);
}

void PortSetDashPattern(int16_t count, const Fixed* dashes, Fixed offset) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->SetDashPattern(count, dashes, offset);
    PortSetDash(count, dashes, offset);
}

void PortSetDash(int16_t count, const Fixed* lengths, Fixed offset) {
    using namespace drawport_detail;
    PortFrame* f = Frame();
    if (!f)
        return;
    try {
        // A null list counts as solid, like a count of 0. If creating the dash throws, the frame
        // keeps its previous dash because the exchange has not happened yet.
        MDash* dash = count > 0 && lengths ? NewMDash(count, lengths, offset) : nullptr;
        RetainObj(dash);
        ReleaseObj(std::exchange(f->dash, dash));
    } catch (const ExceptionRec& e) {
        SetError(e.code());
    }
}

void PortSetDash(bool dashed) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->SetDash(dashed);
    static constexpr Fixed kScreenDash[2] = {4 * kFixedOne, 4 * kFixedOne};
    PortSetDash(dashed ? 2 : 0, kScreenDash, 0);
}

void PortSetFont(CIwFont* font) {
    PortFrame* f = drawport_detail::Frame();
    if (!f || f->font == font)
        return;
    // Retained before the old font is released; setting the same font again returned earlier
    // without touching any count.
    RetainObj(font);
    ReleaseObj(std::exchange(f->font, font));
}

void PortTransformFont(CIwFont* font, const FixedMatrix& matrix, CIwFont** out) {
    *out = nullptr;
    if (!font)
        return;
    CIwFont* copy = nullptr;
    // On failure the caller receives null and the code -108 is recorded. The source font is never
    // altered, since the matrix is changed on the clone.
    if (font->Clone(&copy) != 0 || !copy)
        return drawport_detail::SetError(-108);
    FixedMatrix own;
    copy->GetMatrix(&own);
    MtxConcat(matrix, own);
    copy->SetMatrix(own);
    *out = copy;
}

void PortSetTextFlags(bool a, bool b) {
    if (PortFrame* f = drawport_detail::Frame()) {
        // Both bits are cleared and rebuilt together, so a false argument switches its flag off
        // and the other frame flags survive.
        f->flags = static_cast<uint16_t>((f->flags & ~(kPortTextFlagA | kPortTextFlagB)) | (a ? kPortTextFlagA : 0) |
                                         (b ? kPortTextFlagB : 0));
    }
}

void PortGetTextFlags(bool* a, bool* b) {
    PortFrame* f = drawport_detail::Frame();
    if (a)
        *a = f && (f->flags & kPortTextFlagA);
    if (b)
        *b = f && (f->flags & kPortTextFlagB);
}

void PortSetPolygonStroke(bool on) {
    PortFrame* f = drawport_detail::Frame();
    if (f && f->path) {
        // The path may be shared with a saved frame, so the frame gets its own before the setting
        // changes. f->path is read afresh afterwards because OwnPath may replace it.
        drawport_detail::OwnPath(*f);
        f->path->SetPolygonStroke(on);
    }
}

void PortResetAttributes() {
    PortFrame* f = drawport_detail::Frame();
    if (!f)
        return;
    // Line fields are written directly because the device cache has no counterpart for them, while
    // colour, pen mode and dither go through setters that compare with it. Font, dash and pen
    // pattern are not set here.
    f->lineCap = 0;
    f->lineJoin = 0;
    f->miterLimit = 10 * kFixedOne;
    f->lineWidth = kFixedOne;
    f->strokeQuality = kFixedOne;
    PortNewPath();
    PortSetGray(0);
    PortSetPenMode(0);
    PortSetDither(true);
}

void PortSetLineWidth(Fixed width) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->SetLineWidth(width);
    if (PortFrame* f = drawport_detail::Frame())
        f->lineWidth = width;
}

Fixed PortGetLineWidth() {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->GetLineWidth();
    PortFrame* f = drawport_detail::Frame();
    // The 0 returned without a frame is also the value of a one-pixel line width, so it does not
    // tell the two apart.
    return f ? f->lineWidth : 0;
}

void PortSetMiterLimit(Fixed limit) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->SetMiterLimit(limit);
    if (PortFrame* f = drawport_detail::Frame())
        f->miterLimit = limit;
}

void PortSetLineWeightLevel(int16_t level) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->SetLineWeightLevel(level);
    // There are only two outcomes: levels 1 and 5 both give full quality, 0 and -1 both give 0.
    if (PortFrame* f = drawport_detail::Frame())
        f->strokeQuality = level <= 0 ? 0 : kFixedOne;
}

void PortSetHairline() {
    PortSetLineWidth(0);
    PortSetLineWeightLevel(0);
}

// ---- Matrix record readers

void MatrixGetDoubleValues(const FixedMatrix& m, double out[6]) {
    const int32_t v[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    // The flag says how to read the six words: as the bits of floats, or as 16.16 numbers, where
    // 0x00018000 is 1.5.
    for (int i = 0; i < 6; ++i)
        out[i] = (m.flags & kMtxFloat) ? static_cast<double>(MtxBitsFloat(v[i])) : FixedToDouble(v[i]);
}

void MatrixGetFixedValues(const FixedMatrix& m, Fixed out[6]) {
    // Fixed matrices are copied bit for bit; only float ones take the conversion through double.
    if (!(m.flags & kMtxFloat)) {
        const int32_t v[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
        std::copy(v, v + 6, out);
        return;
    }
    double d[6];
    MatrixGetDoubleValues(m, d);
    for (int i = 0; i < 6; ++i)
        out[i] = DoubleToFixed(d[i]);
}

void MatrixGetFloatValues(const FixedMatrix& m, float out[6]) {
    double d[6];
    MatrixGetDoubleValues(m, d);
    for (int i = 0; i < 6; ++i)
        out[i] = static_cast<float>(d[i]);
}

}  // namespace iw

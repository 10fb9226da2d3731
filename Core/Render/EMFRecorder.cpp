#include "Core/Render/EMFRecorder.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace iw {

namespace emfrecorder_detail {

constexpr uint32_t kHeader = 1, kPolyBezierTo16 = 88, kPolylineTo16 = 89, kEof = 14, kSetPolyFillMode = 19;
constexpr uint32_t kSetBkMode = 18, kSetTextAlign = 22, kSetTextColor = 24, kMoveToEx = 27, kSaveDC = 33;
constexpr uint32_t kRestoreDC = 34, kSetWorldTransform = 35, kSelectObject = 37, kCreateBrushIndirect = 39;
constexpr uint32_t kDeleteObject = 40, kBeginPath = 59, kEndPath = 60, kCloseFigure = 61, kFillPath = 62;
constexpr uint32_t kStrokeAndFillPath = 63, kStrokePath = 64, kGdiComment = 70, kStretchDIBits = 81;
constexpr uint32_t kExtCreateFontIndirectW = 82, kExtTextOutW = 84, kExtCreatePen = 95;
constexpr uint32_t kNullBrush = 0x80000005, kNullPen = 0x80000008;
constexpr uint32_t kSrcCopy = 0x00CC0020;
// The reference device: one pixel a point.
constexpr int32_t kDeviceWidth = 1024, kDeviceHeight = 768;

uint32_t ColorRef(EMFColor c) {
    return uint32_t(c.r) | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16);
}

}  // namespace emfrecorder_detail

EMFRecorder::EMFRecorder(double left, double bottom, double right, double top, std::u16string description)
    : left_(left), top_(top), description_(std::move(description)) {
    using namespace emfrecorder_detail;
    widthPt_ = std::max<int32_t>(1, static_cast<int32_t>(std::lround(right - left)));
    heightPt_ = std::max<int32_t>(1, static_cast<int32_t>(std::lround(top - bottom)));
    units_ = std::clamp<int32_t>(32000 / std::max(widthPt_, heightPt_), 1, 16);
    // Logical units to device pixels (points).
    Begin(kSetWorldTransform);
    const float s = 1.0f / static_cast<float>(units_);
    for (float v : {s, 0.0f, 0.0f, s, 0.0f, 0.0f})
        PutF(v);
    End();
    Begin(kSetBkMode);
    Put32(1);  // transparent
    End();
}

int16_t EMFRecorder::X(double x) const {
    return static_cast<int16_t>(std::clamp<long>(std::lround((x - left_) * units_), -32768L, 32767L));
}

int16_t EMFRecorder::Y(double y) const {
    return static_cast<int16_t>(std::clamp<long>(std::lround((top_ - y) * units_), -32768L, 32767L));
}

void EMFRecorder::Put32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
        body_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void EMFRecorder::Put16(uint16_t v) {
    body_.push_back(static_cast<uint8_t>(v));
    body_.push_back(static_cast<uint8_t>(v >> 8));
}

void EMFRecorder::PutF(float v) {
    Put32(std::bit_cast<uint32_t>(v));
}

void EMFRecorder::Begin(uint32_t type) {
    recordStart_ = body_.size();
    Put32(type);
    Put32(0);  // the size, set by End
}

void EMFRecorder::End() {
    while ((body_.size() - recordStart_) % 4)
        body_.push_back(0);
    const auto size = static_cast<uint32_t>(body_.size() - recordStart_);
    for (int i = 0; i < 4; ++i)
        body_[recordStart_ + 4 + i] = static_cast<uint8_t>(size >> (8 * i));
    ++records_;
}

void EMFRecorder::Bounds(const std::vector<int16_t>& xy) {
    // The bounds in device units (points), inclusive.
    int32_t x0 = 32767, y0 = 32767, x1 = -32768, y1 = -32768;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        x0 = std::min<int32_t>(x0, xy[i] / units_), x1 = std::max<int32_t>(x1, xy[i] / units_);
        y0 = std::min<int32_t>(y0, xy[i + 1] / units_), y1 = std::max<int32_t>(y1, xy[i + 1] / units_);
    }
    for (int32_t v : {x0, y0, x1, y1})
        Put32(static_cast<uint32_t>(v));
}

void EMFRecorder::Comment(const std::vector<uint8_t>& bytes) {
    using namespace emfrecorder_detail;
    FlushRun();
    Begin(kGdiComment);
    Put32(static_cast<uint32_t>(bytes.size()));
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    End();
}

void EMFRecorder::SaveDC() {
    FlushRun();
    Begin(emfrecorder_detail::kSaveDC);
    End();
}

void EMFRecorder::RestoreDC() {
    FlushRun();
    Begin(emfrecorder_detail::kRestoreDC);
    Put32(static_cast<uint32_t>(-1));
    End();
}

void EMFRecorder::BeginPath() {
    FlushRun();
    Begin(emfrecorder_detail::kBeginPath);
    End();
}

void EMFRecorder::MoveTo(double x, double y) {
    FlushRun();
    Begin(emfrecorder_detail::kMoveToEx);
    Put32(static_cast<uint32_t>(int32_t(X(x))));
    Put32(static_cast<uint32_t>(int32_t(Y(y))));
    End();
}

void EMFRecorder::LineTo(double x, double y) {
    if (runKind_ != 1)
        FlushRun();
    runKind_ = 1;
    run_.push_back(X(x));
    run_.push_back(Y(y));
}

void EMFRecorder::CurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    if (runKind_ != 2)
        FlushRun();
    runKind_ = 2;
    for (int16_t v : {X(c1x), Y(c1y), X(c2x), Y(c2y), X(x), Y(y)})
        run_.push_back(v);
}

void EMFRecorder::FlushRun() {
    using namespace emfrecorder_detail;
    if (runKind_ == 0 || run_.empty()) {
        runKind_ = 0;
        run_.clear();
        return;
    }
    const int kind = runKind_;
    runKind_ = 0;
    Begin(kind == 1 ? kPolylineTo16 : kPolyBezierTo16);
    Bounds(run_);
    Put32(static_cast<uint32_t>(run_.size() / 2));
    for (int16_t v : run_)
        Put16(static_cast<uint16_t>(v));
    End();
    run_.clear();
}

void EMFRecorder::CloseFigure() {
    FlushRun();
    Begin(emfrecorder_detail::kCloseFigure);
    End();
}

void EMFRecorder::PaintPath(const EMFColor* fill, bool evenOdd, const Pen* pen) {
    using namespace emfrecorder_detail;
    FlushRun();
    Begin(kEndPath);
    End();
    if (!fill && !pen) {
        return;
    }
    uint32_t brush = 0, penHandle = 0;
    if (fill) {
        brush = handles_++;
        Begin(kCreateBrushIndirect);
        Put32(brush);
        Put32(0);  // BS_SOLID
        Put32(ColorRef(*fill));
        Put32(0);
        End();
        Begin(kSelectObject);
        Put32(brush);
        End();
        Begin(kSetPolyFillMode);
        Put32(evenOdd ? 1 : 2);  // ALTERNATE, WINDING
        End();
    } else {
        Begin(kSelectObject);
        Put32(kNullBrush);
        End();
    }
    if (pen) {
        penHandle = handles_++;
        static const uint32_t kCaps[] = {0x200, 0x000, 0x100};    // flat, round, square
        static const uint32_t kJoins[] = {0x2000, 0x000, 0x1000};  // miter, round, bevel
        Begin(kExtCreatePen);
        Put32(penHandle);
        Put32(52), Put32(0), Put32(52), Put32(0);  // no bitmap
        Put32(0x00010000u | kCaps[std::clamp(pen->cap, 0, 2)] | kJoins[std::clamp(pen->join, 0, 2)]);
        Put32(static_cast<uint32_t>(std::max<long>(0, std::lround(pen->width * units_))));
        Put32(0);  // BS_SOLID
        Put32(ColorRef(pen->color));
        Put32(0);
        Put32(0);  // no style entries
        End();
        Begin(kSelectObject);
        Put32(penHandle);
        End();
    } else {
        Begin(kSelectObject);
        Put32(kNullPen);
        End();
    }
    Begin(fill && pen ? kStrokeAndFillPath : fill ? kFillPath : kStrokePath);
    for (int32_t v : {0, 0, widthPt_ - 1, heightPt_ - 1})
        Put32(static_cast<uint32_t>(v));
    End();
    // Deselect before deleting: the stock objects take the places back.
    if (brush) {
        Begin(kSelectObject);
        Put32(kNullBrush);
        End();
        Begin(kDeleteObject);
        Put32(brush);
        End();
    }
    if (penHandle) {
        Begin(kSelectObject);
        Put32(kNullPen);
        End();
        Begin(kDeleteObject);
        Put32(penHandle);
        End();
    }
    handles_ = std::max<uint32_t>(handles_, 1);
    if (brush || penHandle)
        handles_ = 1;  // every object made here is deleted again
}

void EMFRecorder::ClipPath(bool evenOdd) {
    using namespace emfrecorder_detail;
    FlushRun();
    Begin(kEndPath);
    End();
    Begin(kSetPolyFillMode);
    Put32(evenOdd ? 1 : 2);
    End();
    Begin(67);  // EMR_SELECTCLIPPATH
    Put32(1);   // RGN_AND
    End();
}

void EMFRecorder::Text(double x, double y, const std::u16string& chars, const std::u16string& face, double size,
                       double angle, EMFColor color, bool bold, bool italic) {
    using namespace emfrecorder_detail;
    FlushRun();
    if (chars.empty())
        return;
    const uint32_t font = handles_++;
    Begin(kExtCreateFontIndirectW);
    Put32(font);
    Put32(static_cast<uint32_t>(-static_cast<int32_t>(std::lround(size * units_))));  // character height
    Put32(0);
    const auto tenths = static_cast<int32_t>(std::lround(angle * 10));
    Put32(static_cast<uint32_t>(tenths));
    Put32(static_cast<uint32_t>(tenths));
    Put32(bold ? 700 : 400);
    body_.push_back(italic ? 1 : 0);
    body_.push_back(0), body_.push_back(0), body_.push_back(1);  // underline, strike-out, DEFAULT_CHARSET
    body_.push_back(0), body_.push_back(0), body_.push_back(4), body_.push_back(0);  // precisions, quality
    for (int i = 0; i < 32; ++i)
        Put16(i < static_cast<int>(face.size()) && i < 31 ? face[i] : 0);
    End();
    Begin(kSelectObject);
    Put32(font);
    End();
    Begin(kSetTextColor);
    Put32(ColorRef(color));
    End();
    Begin(kSetTextAlign);
    Put32(24);  // TA_BASELINE | TA_LEFT
    End();
    const auto n = static_cast<uint32_t>(std::min<size_t>(chars.size(), 8192));
    const int16_t px = X(x), py = Y(y);
    Begin(kExtTextOutW);
    for (int32_t v : {0, 0, widthPt_ - 1, heightPt_ - 1})
        Put32(static_cast<uint32_t>(v));
    Put32(1);  // GM_COMPATIBLE
    PutF(1.0f), PutF(1.0f);
    Put32(static_cast<uint32_t>(int32_t(px)));
    Put32(static_cast<uint32_t>(int32_t(py)));
    Put32(n);
    const uint32_t offString = 76;
    Put32(offString);
    Put32(0);  // options
    for (int32_t v : {0, 0, -1, -1})
        Put32(static_cast<uint32_t>(v));
    const uint32_t offDx = offString + (n * 2 + 3) / 4 * 4;
    Put32(offDx);
    for (uint32_t i = 0; i < n; ++i)
        Put16(chars[i]);
    while ((body_.size() - recordStart_) % 4)
        body_.push_back(0);
    // Advances: an even share of the size each, which programs that lay the
    // text out themselves ignore.
    for (uint32_t i = 0; i < n; ++i)
        Put32(static_cast<uint32_t>(std::lround(size * 0.5 * units_)));
    End();
    Begin(kSelectObject);
    Put32(0x8000000D);  // SYSTEM_FONT
    End();
    Begin(kDeleteObject);
    Put32(font);
    End();
    handles_ = 1;
}

void EMFRecorder::StretchDIB(double left, double bottom, double right, double top,
                             const std::vector<uint8_t>& dib) {
    using namespace emfrecorder_detail;
    FlushRun();
    if (dib.size() < 40)
        return;
    auto le32 = [&](size_t at) {
        return uint32_t(dib[at]) | uint32_t(dib[at + 1]) << 8 | uint32_t(dib[at + 2]) << 16 | uint32_t(dib[at + 3]) << 24;
    };
    const auto pw = static_cast<int32_t>(le32(4));
    const int32_t ph = std::abs(static_cast<int32_t>(le32(8)));
    const uint16_t bits = static_cast<uint16_t>(dib[14] | dib[15] << 8);
    const uint32_t colors = bits <= 8 ? (le32(32) ? le32(32) : (1u << bits)) : 0;
    const size_t infoSize = std::min<size_t>(dib.size(), 40 + size_t{4} * colors);
    const int16_t x0 = X(left), y0 = Y(top), x1 = X(right), y1 = Y(bottom);
    Begin(kStretchDIBits);
    for (int32_t v : {x0 / units_, y0 / units_, x1 / units_, y1 / units_})
        Put32(static_cast<uint32_t>(v));
    Put32(static_cast<uint32_t>(int32_t(x0)));
    Put32(static_cast<uint32_t>(int32_t(y0)));
    Put32(0), Put32(0);
    Put32(static_cast<uint32_t>(pw));
    Put32(static_cast<uint32_t>(ph));
    constexpr uint32_t kFixedPart = 80;
    Put32(kFixedPart);
    Put32(static_cast<uint32_t>(infoSize));
    Put32(static_cast<uint32_t>(kFixedPart + infoSize));
    Put32(static_cast<uint32_t>(dib.size() - infoSize));
    Put32(0);  // DIB_RGB_COLORS
    Put32(kSrcCopy);
    Put32(static_cast<uint32_t>(x1 - x0));
    Put32(static_cast<uint32_t>(y1 - y0));
    body_.insert(body_.end(), dib.begin(), dib.end());
    End();
}

std::vector<uint8_t> EMFRecorder::Finish() {
    using namespace emfrecorder_detail;
    FlushRun();
    std::vector<uint8_t> text;
    if (!description_.empty()) {
        for (char16_t c : description_)
            text.push_back(static_cast<uint8_t>(c)), text.push_back(static_cast<uint8_t>(c >> 8));
        // Its own end and the end of the description.
        for (int i = 0; i < 4; ++i)
            text.push_back(0);
        while (text.size() % 4)
            text.push_back(0);
    }
    const auto headerSize = static_cast<uint32_t>(108 + text.size());
    const auto total = static_cast<uint32_t>(headerSize + body_.size() + 20);
    std::vector<uint8_t> out;
    out.reserve(total);
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto hundredths = [](int32_t points) { return static_cast<uint32_t>(std::lround(points * 2540.0 / 72.0)); };
    put(kHeader);
    put(headerSize);
    for (int32_t v : {0, 0, widthPt_ - 1, heightPt_ - 1})
        put(static_cast<uint32_t>(v));
    for (uint32_t v : {0u, 0u, hundredths(widthPt_), hundredths(heightPt_)})
        put(v);
    put(0x464D4520);  // " EMF"
    put(0x10000);
    put(total);
    put(static_cast<uint32_t>(records_ + 2));
    out.push_back(4), out.push_back(0);  // handles: the reserved one and the most made at once
    out.push_back(0), out.push_back(0);
    put(description_.empty() ? 0u : static_cast<uint32_t>(description_.size() + 2));
    put(description_.empty() ? 0u : 108u);
    put(0);
    put(kDeviceWidth);
    put(kDeviceHeight);
    put(static_cast<uint32_t>(std::lround(kDeviceWidth * 25.4 / 72.0)));
    put(static_cast<uint32_t>(std::lround(kDeviceHeight * 25.4 / 72.0)));
    put(0), put(0), put(0);
    put(static_cast<uint32_t>(std::lround(kDeviceWidth * 25400.0 / 72.0)));
    put(static_cast<uint32_t>(std::lround(kDeviceHeight * 25400.0 / 72.0)));
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), body_.begin(), body_.end());
    put(kEof);
    put(20);
    put(0);
    put(16);
    put(20);
    return out;
}

}  // namespace iw

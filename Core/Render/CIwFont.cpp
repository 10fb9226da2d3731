#include "Core/Render/CIwFont.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/CodePage.h"
#include "Core/Render/CIwFontAffine.h"
#include "Core/Render/CIwFontScripts.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DIBBuffer.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/FaceFamily.h"
#include "Core/Render/UserInterrupt.h"
#include "platform/constants.h"
#include "platform/font.h"
#include "platform/gfx.h"

namespace iw {

IW_REGISTER_CLASS(CIwFont);

// One platform font shared by every face with the same key.
struct FontHandleEntry {
    plat::Font handle;
    MString* familyName = nullptr;  // the family's name object, not retained
    int16_t height = 0;
    int16_t width = 0;
    int16_t style = 0;
    int16_t escapement = 0;
    int32_t users = 0;
};

namespace ciwfont_detail {

struct HandleKeyLess {
    bool operator()(const FontHandleEntry* a, const FontHandleEntry* b) const {
        const int32_t names = CompareObjects(a->familyName, b->familyName);
        if (names != 0)
            return names < 0;
        return std::tie(a->height, a->width, a->style, a->escapement) <
               std::tie(b->height, b->width, b->style, b->escapement);
    }
};

struct FontHandleCacheState {
    // Faces share their entries with the cache.
    std::map<FontHandleEntry*, std::shared_ptr<FontHandleEntry>, HandleKeyLess> entries;
    uint16_t forcedColor[3] = {0, 0, 0};
};

// One cache for the process, outside the resettable process state: faces
// give up their entries in their destructors, which also run while that
// state is being destroyed, and must not make it again then. It lives until
// exit, so faces destroyed at exit still find it.
FontHandleCacheState& Cache() {
    static auto* cache = new FontHandleCacheState();
    return *cache;
}

// Set before main runs by the static initialisers of the folders above.
FontManagerHooks& ManagerHooks() {
    static FontManagerHooks hooks;
    return hooks;
}

FaceDrawSettingsHook& DrawSettingsHook() {
    static FaceDrawSettingsHook hook = nullptr;
    return hook;
}

int16_t Clamp16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

std::string FamilyNameText(FaceFamily* family) {
    MString* name = nullptr;
    if (!family || family->GetName(&name) != kFontResultOk || !name)
        return {};
    return std::string(name->GetText().substr(0, plat::kMaxFaceNameBytes));
}

// Em advance of one byte (the family's width).
double ByteWidth(FaceFamily* family, int16_t style, uint8_t code) {
    if (!family)
        return 0;
    const char one[2] = {static_cast<char>(code), 0};
    Fixed w = 0;
    family->MeasureText(style, 1, one, &w);
    return FixedToDouble(w);
}

double KernAfter(FaceFamily* family, int16_t style, const char* bytes, int16_t i, int16_t count) {
    if (!family || i + 1 >= count)
        return 0;
    Fixed k = 0;
    family->GetKernPair(style, static_cast<uint8_t>(bytes[i]), static_cast<uint8_t>(bytes[i + 1]), &k);
    return FixedToDouble(k);
}

}  // namespace ciwfont_detail

using namespace ciwfont_detail;

// The state of one run being drawn.
struct CIwFont::Run {
    int16_t count = 0;
    const char* bytes = nullptr;
    int32_t spaceChar = 0;
    double charX = 0, charY = 0, spaceX = 0, spaceY = 0;  // em units
    MCanvas* canvas = nullptr;
    plat::DC* dc = nullptr;
    plat::Rect clip{};
    FixedPoint start{0, 0};  // path space
    bool drawn = false;
    double totalX = 0, totalY = 0;  // em units
};

// ---- Faces

CIwFont::CIwFont(const CIwFont& other)
    : Object(other), matrix_(other.matrix_), family_(other.family_), style_(other.style_),
      handleEntry_(other.handleEntry_) {
    if (handleEntry_)
        ++handleEntry_->users;
}

CIwFont::~CIwFont() {
    ReleaseHandleEntry();
}

CIwFont* CIwFont::New(FaceFamily* family, int16_t style) {
    return NewObjectWith<CIwFont>([&](CIwFont& face) {
        face.family_ = family;
        face.style_ = style;
    });
}

void CIwFont::ReleaseHandleEntry() {
    std::shared_ptr<FontHandleEntry> entry = std::move(handleEntry_);
    handleEntry_.reset();
    if (!entry || --entry->users > 0)
        return;
    auto& entries = Cache().entries;
    if (auto it = entries.find(entry.get()); it != entries.end() && it->second == entry)
        entries.erase(it);
}

FaceFamily* CIwFont::MeasuringFamily() const {
    if (family_)
        return family_.get();
    CIwFont* fallback = nullptr;
    if (GetDefaultFontObject(&fallback) != kFontResultOk || !fallback)
        return nullptr;
    OPtr<CIwFont> hold(fallback);
    ReleaseObj(fallback);
    return fallback != this ? fallback->family_.get() : nullptr;
}

int32_t CIwFont::Clone(CIwFont** out) const {
    if (!out)
        return kFontResultPointer;
    try {
        *out = static_cast<CIwFont*>(RetainObj(Object::Clone()));
    } catch (const ExceptionRec&) {
        *out = nullptr;
        return kFontResultFail;
    }
    return kFontResultOk;
}

int32_t CIwFont::GetFamily(FaceFamily** out) const {
    if (!out)
        return kFontResultPointer;
    *out = static_cast<FaceFamily*>(RetainObj(family_.get()));
    return family_ ? kFontResultOk : kFontResultNone;
}

int32_t CIwFont::GetPostScriptName(char* out) const {
    if (!out)
        return kFontResultPointer;
    out[0] = 0;
    FaceFamily* family = MeasuringFamily();
    return family ? family->GetPostScriptName(style_, out) : kFontResultFail;
}

int32_t CIwFont::CreateFontHandle(int32_t height, int32_t width, int16_t style, int32_t escapement, plat::Font* out) {
    if (!out)
        return kFontResultPointer;
    FaceFamily* family = MeasuringFamily();
    MString* name = nullptr;
    if (family)
        family->GetName(&name);
    if (style < 0 || style > 3)
        style = 0;
    // The cache keys hold 16-bit sizes: a larger matrix is clamped rather
    // than wrapped to a negative size.
    FontHandleEntry key;
    key.familyName = name;
    key.height = Clamp16(height);
    key.width = Clamp16(width);
    key.style = style;
    key.escapement = Clamp16(escapement);
    if (handleEntry_ && !HandleKeyLess{}(handleEntry_.get(), &key) && !HandleKeyLess{}(&key, handleEntry_.get()) &&
        !handleEntry_->handle.empty()) {
        *out = handleEntry_->handle;
        return kFontResultOk;
    }
    auto& entries = Cache().entries;
    auto it = entries.find(&key);
    if (it == entries.end()) {
        plat::LogFont lf;
        lf.height = key.height;
        lf.width = key.width;
        lf.escapement = lf.orientation = key.escapement;
        lf.weight = (style == 1 || style == 3) ? 700 : 400;
        lf.italic = (style == 2 || style == 3) ? 1 : 0;
        uint8_t charset = 0;
        if (family)
            family->GetCharset(&charset);
        lf.charSet = charset;
        lf.outPrecision = 0;  // OUT_DEFAULT_PRECIS
        lf.clipPrecision = 2;  // CLIP_STROKE_PRECIS
        lf.faceName = FamilyNameText(family);
        auto entry = std::make_shared<FontHandleEntry>(key);
        entry->handle = plat::createFont(lf);
        FontHandleEntry* raw = entry.get();
        it = entries.emplace(raw, std::move(entry)).first;
    }
    std::shared_ptr<FontHandleEntry> found = it->second;
    if (found != handleEntry_) {
        ++found->users;
        ReleaseHandleEntry();
        handleEntry_ = found;
    }
    *out = found->handle;
    return kFontResultOk;
}

int32_t CIwFont::GetFontHandle(int32_t height, plat::Font* out) {
    return CreateFontHandle(-height, 0, style_, 0, out);
}

int32_t CIwFont::GetAscent(Fixed* out) const {
    if (!out)
        return kFontResultPointer;
    *out = 0;
    FaceFamily* family = MeasuringFamily();
    return family ? family->GetAscent(style_, out) : kFontResultFail;
}

int32_t CIwFont::GetDescent(Fixed* out) const {
    if (!out)
        return kFontResultPointer;
    *out = 0;
    FaceFamily* family = MeasuringFamily();
    return family ? family->GetDescent(style_, out) : kFontResultFail;
}

int32_t CIwFont::GetMatrix(FixedMatrix* out) const {
    if (!out)
        return kFontResultPointer;
    *out = matrix_;
    return kFontResultOk;
}

int32_t CIwFont::SetMatrix(const FixedMatrix& matrix) {
    matrix_ = matrix;
    return kFontResultOk;
}

int32_t CIwFont::GetBounds(Fixed out[4]) const {
    if (out)
        std::fill(out, out + 4, 0);
    return kFontResultNotImpl;
}

int32_t CIwFont::MeasureText(int16_t count, const char* bytes, FixedPoint* out) const {
    if (!out)
        return kFontResultPointer;
    Fixed advance = 0;
    if (FaceFamily* family = MeasuringFamily())
        family->MeasureText(style_, count, bytes, &advance);
    *out = MtxTransformDelta(matrix_, advance, 0);
    return kFontResultOk;
}

int32_t CIwFont::CharWidth(int16_t mode, const char* bytes, FixedPoint* out) const {
    if (!out)
        return kFontResultPointer;
    Fixed width = 0;
    if (FaceFamily* family = MeasuringFamily())
        family->CharWidth(style_, mode, bytes, &width);
    *out = MtxTransformDelta(matrix_, width, 0);
    return kFontResultOk;
}

int32_t CIwFont::SetStyle(int16_t style) {
    style_ = style;
    return kFontResultOk;
}

void CIwFont::GetForcedOutlineColor(uint16_t out[3]) {
    std::copy(Cache().forcedColor, Cache().forcedColor + 3, out);
}

bool IsTypeManagerFont(const CIwFont*) {
    return false;
}

bool IsTrueTypeFace(CIwFont* face) {
    if (!face)
        return false;
    plat::Font handle;
    face->GetFontHandle(12, &handle);
    return !handle.empty() && (handle.metrics().pitchAndFamily & plat::TMPF_TRUETYPE);
}

bool IsOutlineFont(const plat::Font& handle) {
    return !handle.empty() && (handle.metrics().pitchAndFamily & plat::TMPF_VECTOR);
}

int32_t FontHandleCacheSize() {
    return static_cast<int32_t>(Cache().entries.size());
}

bool FontHandleCacheHolds(int32_t height, int32_t escapement) {
    for (const auto& [key, entry] : Cache().entries)
        if (entry->height == height && entry->escapement == escapement)
            return true;
    return false;
}

// ---- Text drawing

bool GetTextRotation(const FixedMatrix& matrix, int32_t* escapement) {
    if (escapement)
        *escapement = 0;
    if (matrix.flags & kMtxFloat)
        return false;
    const Affine m = ToAffine(matrix);
    // Device y grows downwards: angles are measured with y pointing up.
    const double xAngle = std::atan2(-m.b, m.a) * 180.0 / M_PI;
    const double yAngle = std::atan2(-m.d, m.c) * 180.0 / M_PI;
    double between = std::fmod(yAngle - xAngle + 720.0, 360.0);
    if (std::fabs(between - 90.0) >= 1.0 || (m.a == 0 && m.b == 0))
        return false;
    const double angle = std::fmod(xAngle + 360.0, 360.0);
    if (escapement)
        *escapement = static_cast<int32_t>(std::lround(angle * 10.0)) % 3600;
    return true;
}

void QuadraticToCubic(const double p0[2], const double q[2], const double p3[2], double c1[2], double c2[2]) {
    for (int i = 0; i < 2; ++i) {
        c1[i] = p0[i] + 2.0 / 3.0 * (q[i] - p0[i]);
        c2[i] = p3[i] + 2.0 / 3.0 * (q[i] - p3[i]);
    }
}

void PortAddGlyphOutline(const plat::GlyphOutline& outline,
                         const std::function<std::pair<double, double>(const plat::GlyphOutline::Point&)>& at) {
    using ciwfont_detail::ToFixed;
    for (const auto& contour : outline.contours) {
        auto current = at(contour.start);
        PortMoveTo(ToFixed(current.first), ToFixed(current.second));
        for (const auto& piece : contour.pieces) {
            if (piece.kind == plat::GlyphOutline::Kind::Line) {
                current = at(piece.points[0]);
                PortLineTo(ToFixed(current.first), ToFixed(current.second));
            } else if (piece.kind == plat::GlyphOutline::Kind::Conic) {
                const auto q = at(piece.points[0]);
                const auto end = at(piece.points[1]);
                const double p0[2] = {current.first, current.second}, qq[2] = {q.first, q.second},
                             p3[2] = {end.first, end.second};
                double c1[2], c2[2];
                QuadraticToCubic(p0, qq, p3, c1, c2);
                PortCurveTo(ToFixed(c1[0]), ToFixed(c1[1]), ToFixed(c2[0]), ToFixed(c2[1]), ToFixed(end.first),
                            ToFixed(end.second));
                current = end;
            } else {
                const auto c1 = at(piece.points[0]);
                const auto c2 = at(piece.points[1]);
                const auto end = at(piece.points[2]);
                PortCurveTo(ToFixed(c1.first), ToFixed(c1.second), ToFixed(c2.first), ToFixed(c2.second),
                            ToFixed(end.first), ToFixed(end.second));
                current = end;
            }
        }
        PortClosePath();
    }
}

void PortPaintGlyphOutline(const plat::GlyphOutline& outline,
                           const std::function<std::pair<double, double>(const plat::GlyphOutline::Point&)>& at,
                           bool stroke) {
    PortPush();
    try {
        PortNewPath();
        PortAddGlyphOutline(outline, at);
        if (stroke)
            PortStroke();
        else
            PortFill();
    } catch (const ExceptionRec&) {
        // A glyph that cannot be drawn is skipped.
    }
    PortPop();
}

namespace ciwfont_detail {

// A scratch bitmap of the display's offscreen layout (DIBBuffer.h), its
// record released with it.
struct ScratchBitmap {
    ScratchBitmap(int32_t width, int32_t height) {
        DIBBuffer::Init(&record);
        if (DIBBuffer::Create(&record, plat::Rect{0, 0, width, height}))
            bitmap = record.bitmap;
    }
    ~ScratchBitmap() { DIBBuffer::Release(&record); }
    ScratchBitmap(const ScratchBitmap&) = delete;
    ScratchBitmap& operator=(const ScratchBitmap&) = delete;
    DIBBuffer record;
    plat::Bitmap bitmap;
};

// The run's adjustments in em units: through the inverse of the face
// matrix when it turns or skews, else divided by its scales.
void AdjustmentsToEm(const FixedMatrix& face, double& x, double& y) {
    const Affine f = ToAffine(face);
    if ((face.flags & kMtxFloat) || f.b != 0 || f.c != 0) {
        const double det = f.a * f.d - f.b * f.c;
        if (det == 0) {
            x = y = 0;
            return;
        }
        const double ix = (f.d * x - f.c * y) / det, iy = (-f.b * x + f.a * y) / det;
        x = ix;
        y = iy;
        return;
    }
    x = f.a != 0 ? x / f.a : 0;
    y = f.d != 0 ? y / f.d : 0;
}

// The em square to device pixels, and path space to device pixels.
struct RunMaps {
    Affine emToUser, userToPath, pathToDevice, emToDevice;
};

RunMaps MapsOf(const FixedMatrix& face, const PortFrame& frame) {
    RunMaps m;
    m.emToUser = ToAffine(face).Linear();
    m.userToPath = ToAffine(frame.userMatrix);
    m.pathToDevice = PathToDevice(frame);
    m.emToDevice = Then(Then(m.emToUser, m.userToPath.Linear()), m.pathToDevice.Linear());
    return m;
}

bool IsDoubleByteCharset(uint8_t charset) {
    return charset == 128 || charset == 129 || charset == 134 || charset == 136;
}

// How a family's runs are cut and drawn: Hebrew (177) and Arabic (178)
// families follow their own rules in the Middle-East edition.
enum class RunScript { Plain, Hebrew, Arabic };

RunScript ScriptOf(FaceFamily* family) {
    uint8_t charset = 0;
    if (!family || !IsRightToLeftEdition() || family->GetCharset(&charset) != kFontResultOk)
        return RunScript::Plain;
    return charset == 177 ? RunScript::Hebrew : charset == 178 ? RunScript::Arabic : RunScript::Plain;
}

// One unit of a run as it is drawn: its bytes in run order, the bytes the
// device is given, and the byte after it (-1 at the end).
struct DrawUnit {
    std::string bytes;
    std::string text;
    int32_t next = -1;
    RunScript script = RunScript::Plain;
    bool pair = false;  // a lead byte and its follower
};

// The run's units in drawing order: Hebrew runs (in display order, put in
// it first while right-to-left text is edited) in units of points and the
// letter they sit on, which the device is given letter first; Arabic runs
// word by word from their end, each word given to the device whole, which
// shapes it and shows it right to left; East-Asian runs in characters (a
// lead byte and its follower); others byte by byte.
std::vector<DrawUnit> UnitsOf(FaceFamily* family, const char* bytes, int16_t count) {
    std::vector<DrawUnit> units;
    if (count < 1 || !bytes)
        return units;
    const RunScript script = ScriptOf(family);
    std::string run(bytes, static_cast<size_t>(count));
    if (script == RunScript::Hebrew && IsEditingRightToLeft())
        run = HebrewDisplayOrder(run);
    const auto next = [&](int32_t end) {
        return end < count ? static_cast<int32_t>(static_cast<uint8_t>(run[static_cast<size_t>(end)])) : -1;
    };
    if (script == RunScript::Hebrew) {
        for (const RunUnit& u : HebrewUnits(run)) {
            DrawUnit unit;
            unit.script = script;
            unit.bytes = run.substr(static_cast<size_t>(u.start), static_cast<size_t>(u.length));
            unit.text = unit.bytes;
            if (u.length > 1 && !IsHebrewPoint(static_cast<uint8_t>(unit.bytes.back())))
                std::rotate(unit.text.begin(), unit.text.end() - 1, unit.text.end());  // the letter, then its points
            unit.next = next(u.start + u.length);
            units.push_back(std::move(unit));
        }
        return units;
    }
    if (script == RunScript::Arabic) {
        for (const RunUnit& u : ArabicUnitsFromEnd(run)) {
            DrawUnit unit;
            unit.script = script;
            unit.bytes = unit.text = run.substr(static_cast<size_t>(u.start), static_cast<size_t>(u.length));
            units.push_back(std::move(unit));
        }
        return units;
    }
    uint8_t charset = 0;
    if (family)
        family->GetCharset(&charset);
    const bool doubleByte = IsDoubleByteMode() && IsDoubleByteCharset(charset);
    for (int32_t i = 0; i < count;) {
        const bool pair = doubleByte && i + 1 < count && IsLeadByte(static_cast<uint8_t>(run[static_cast<size_t>(i)]));
        const int32_t n = pair ? 2 : 1;
        DrawUnit unit;
        unit.pair = pair;
        unit.bytes = unit.text = run.substr(static_cast<size_t>(i), static_cast<size_t>(n));
        unit.next = next(i + n);
        units.push_back(std::move(unit));
        i += n;
    }
    return units;
}

// How far a unit moves the pen (em units): its family width, its kerning
// with the next character and the adjustments. An Arabic word gets the
// space adjustment when it is a blank and the character adjustment's y
// only; a Hebrew point gets no character adjustment of its own.
struct UnitAdvance {
    double width = 0, kern = 0, x = 0, y = 0;
};

template <class RunT>
UnitAdvance AdvanceOf(FaceFamily* family, int16_t style, const RunT& run, const DrawUnit& unit) {
    UnitAdvance a;
    if (family) {
        Fixed w = 0;
        family->MeasureText(style, static_cast<int16_t>(unit.bytes.size()), unit.bytes.data(), &w);
        a.width = FixedToDouble(w);
        if (unit.script != RunScript::Arabic && !unit.pair && unit.next >= 0) {
            Fixed k = 0;
            family->GetKernPair(style, static_cast<uint8_t>(unit.bytes.back()), static_cast<uint8_t>(unit.next), &k);
            a.kern = FixedToDouble(k);
        }
    }
    const bool space = unit.bytes.size() == 1 && static_cast<uint8_t>(unit.bytes[0]) == static_cast<uint8_t>(run.spaceChar);
    if (unit.script == RunScript::Arabic) {
        a.x = space ? run.spaceX : 0;
        a.y = run.charY;
        return a;
    }
    a.x = run.charX + (space ? run.spaceX : 0);
    a.y = run.charY + (space ? run.spaceY : 0);
    return a;
}

bool IsBlackOrWhite(const uint16_t c[3]) {
    return (c[0] == 0 && c[1] == 0 && c[2] == 0) || (c[0] == 0xFFFF && c[1] == 0xFFFF && c[2] == 0xFFFF);
}

}  // namespace ciwfont_detail

bool CIwFont::StartRun(Run& run, MCanvas* canvas, plat::DC* dc, int32_t spaceX, int32_t spaceY, int32_t spaceChar,
                       int32_t charX, int32_t charY, int16_t count, const char* bytes) const {
    using namespace ciwfont_detail;
    run.canvas = canvas;
    run.dc = dc;
    const int kind = dc->clipBox(run.clip);
    if (kind == static_cast<int>(plat::NULLREGION) || kind == static_cast<int>(plat::REGION_ERROR) ||
        run.clip.right <= run.clip.left || run.clip.bottom <= run.clip.top) {
        if (!(canvas->GetKind() & kCanvasKindMetafile))
            return false;
        FixedRect bounds{};
        canvas->GetMapping(nullptr, nullptr, &bounds, nullptr);
        canvas->ToClientRect(bounds, run.clip);
    }
    run.count = count;
    run.bytes = bytes;
    run.spaceChar = spaceChar;
    run.spaceX = FixedToDouble(spaceX);
    run.spaceY = FixedToDouble(spaceY);
    run.charX = FixedToDouble(charX);
    run.charY = FixedToDouble(charY);
    AdjustmentsToEm(matrix_, run.spaceX, run.spaceY);
    AdjustmentsToEm(matrix_, run.charX, run.charY);
    return true;
}

int32_t CIwFont::DrawText(int32_t spaceX, int32_t spaceY, int32_t spaceChar, int32_t charX, int32_t charY,
                          int16_t count, const char* bytes) {
    if (!bytes)
        return kFontResultPointer;
    if (count < 1)
        return kFontResultOk;
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    if (!dc || IsEscapeKeyDown() || !PortCurrentFrame())
        return kFontResultFail;
    Run run;
    if (!StartRun(run, canvas, dc, spaceX, spaceY, spaceChar, charX, charY, count, bytes))
        return kFontResultFail;
    DrawOutlines(run, true);
    return kFontResultOk;
}

int32_t CIwFont::ShowText(int32_t spaceX, int32_t spaceY, int32_t spaceChar, int32_t charX, int32_t charY,
                          int16_t count, const char* bytes) {
    return ShowTextEx(spaceX, spaceY, spaceChar, charX, charY, count, bytes, 0);
}

int32_t CIwFont::ShowTextEx(int32_t spaceX, int32_t spaceY, int32_t spaceChar, int32_t charX, int32_t charY,
                            int16_t count, const char* bytes, int32_t force) {
    if (count < 1 || !bytes)
        return kFontResultFail;
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    PortFrame* frame = PortCurrentFrame();
    if (!dc || !frame || IsEscapeKeyDown())
        return kFontResultOk;
    Run run;
    if (!StartRun(run, canvas, dc, spaceX, spaceY, spaceChar, charX, charY, count, bytes))
        return kFontResultOk;

    const FaceDrawSettings settings = DrawSettingsHook() ? DrawSettingsHook()() : FaceDrawSettings{};
    const uint16_t* color = frame->color;
    bool outlines = (settings.convertTextNonPS && dc->caps(plat::TECHNOLOGY) != plat::DT_RASDISPLAY) ||
                    (dc->caps(plat::NUMCOLORS) == 2 && !IsBlackOrWhite(color));
    if (force) {
        std::copy(color, color + 3, Cache().forcedColor);
        DrawOutlines(run, false);
        return kFontResultOk;
    }
    if ((canvas->GetKind() & kCanvasKindMetafile) && settings.convertInWmf) {
        DrawOutlines(run, false);
        return kFontResultOk;
    }
    if ((canvas->GetKind() & kCanvasKindEnhancedMetafile) && settings.convertInEmf)
        outlines = true;
    if (outlines || !DrawWithGdi(run))
        DrawOutlines(run, false);
    return kFontResultOk;
}

// The run through the device's text output. False when the device cannot
// show it (a turn that is not a rotation, a device that does not rotate
// text, an outline face asked for the bitmap path): the caller draws
// outlines instead, and the current point has not moved.
bool CIwFont::DrawWithGdi(Run& run) {
    PortFrame* frame = PortCurrentFrame();
    if (!frame)
        return false;
    // East-Asian vertical text: a run that begins with a single-byte
    // character, with vertical glyph forms, is laid down turned a quarter;
    // without vertical glyph forms the run is drawn as horizontal text
    // turned by 90 degrees.
    VerticalTurn turn;
    bool verticalText = false, verticalForms = false;
    PortGetTextFlags(&verticalText, &verticalForms);
    if (IsDoubleByteMode() && verticalText) {
        turn.forms = verticalForms;
        turn.singleFirst = !IsLeadByte(static_cast<uint8_t>(run.bytes[0]));
        if (verticalForms && turn.singleFirst) {
            PortRotateQuarter(1);
            turn.quarter = true;
        } else if (!verticalForms) {
            PortSetTextFlags(false, false);
            turn.flagsCleared = true;
            turn.by900 = true;
        }
    }
    const bool drawn = DrawWithGdiTurned(run, turn);
    if (turn.quarter)
        PortRotateQuarter(3);
    if (turn.flagsCleared)
        PortSetTextFlags(verticalText, verticalForms);
    return drawn;
}

bool CIwFont::DrawWithGdiTurned(Run& run, const VerticalTurn& turn) {
    PortFrame* frame = PortCurrentFrame();
    FaceFamily* family = MeasuringFamily();
    const RunMaps maps = MapsOf(matrix_, *frame);
    const auto [vx, vy] = maps.emToDevice.Delta(0, 1);
    const auto [hx, hy] = maps.emToDevice.Delta(1, 0);
    const int32_t size = std::abs(Round(std::hypot(vx, vy)));
    const double horizontal = std::hypot(hx, hy);
    const bool turned = ToFixed(vx) != 0 || ToFixed(vy) >= 1 || ToFixed(hy) != 0 || hx < 0;

    Fixed measured = 0;
    if (family)
        family->MeasureText(style_, run.count, run.bytes, &measured);
    double totalX = FixedToDouble(measured), totalY = 0;

    int32_t escapement = 0;
    if (turned) {
        FixedMatrix device{};
        MtxSetValues(device, ToFixed(hx), ToFixed(hy), ToFixed(vx), ToFixed(vy), 0, 0);
        if (!GetTextRotation(device, &escapement))
            return DrawBitmapRun(run);  // skewed or mirrored
        if (IsDoubleByteMode()) {
            // The East-Asian editions rotate text on every device but printers.
            if (run.canvas && (run.canvas->GetKind() & kCanvasKindPrinter))
                return DrawBitmapRun(run);
        } else if (!DeviceRotatesText(run)) {
            return DrawBitmapRun(run);
        }
    }
    if (size < 1) {
        run.drawn = true;  // too small to show: only the advance
    } else {
        int32_t width = 0;
        if (std::fabs(horizontal - size) >= 0.5 && family) {
            Fixed average = 0;
            family->GetAverageWidth(style_, &average);
            width = Round(FixedToDouble(average) * horizontal);
        }
        plat::Font font;
        CreateFontHandle(-size, std::max(width, 0), style_, escapement, &font);
        if (font.empty())
            return false;
        // A raster face shows its strike at its own size: any other size is
        // drawn scaled, through the bitmap path.
        if (!IsOutlineFont(font) && font.emPixels() != size)
            return DrawBitmapRun(run);
        // East-Asian faces: the vertical variant ('@') with vertical glyph
        // forms, the horizontal one without; made for this run only.
        uint8_t charset = 0;
        if (family)
            family->GetCharset(&charset);
        if (IsDoubleByteMode() && IsDoubleByteCharset(charset) && (turn.forms || turn.by900)) {
            plat::LogFont lf = font.logFont();
            std::string name = lf.faceName;
            if (turn.forms && (name.empty() || name[0] != '@'))
                name = ("@" + name).substr(0, plat::kMaxFaceNameBytes);
            else if (!turn.forms && !name.empty() && name[0] == '@')
                name.erase(0, 1);
            lf.faceName = name;
            if (turn.forms && turn.quarter)
                lf.escapement = lf.orientation = lf.escapement - 1800;
            if (turn.by900)
                lf.escapement = lf.orientation = lf.escapement + 900;
            lf.escapement = lf.orientation = ((lf.escapement % 3600) + 3600) % 3600;
            escapement = lf.escapement;
            font = plat::createFont(lf);
            if (font.empty())
                return false;
        }
        const plat::TextMetrics tm = font.metrics();
        const double e = escapement / 10.0 * M_PI / 180.0;
        double offX = escapement ? -std::sin(e) * tm.ascent : 0.0;
        double offY = escapement ? -std::cos(e) * tm.ascent : double(-tm.ascent);
        if (IsDoubleByteMode() && turn.quarter && turn.singleFirst) {
            offX = -offX;
            offY = -offY;
        }
        const plat::Font old = run.dc->font();
        run.dc->setFont(font);
        const uint32_t align = run.dc->setTextAlign(plat::TA_LEFT | plat::TA_TOP);
        const int mode = run.dc->setBkMode(static_cast<int>(plat::TRANSPARENT));
        const FixedPoint startPath = (frame->flags & kPortNoCurrentPoint) ? FixedPoint{0, 0} : frame->currentPoint;
        const auto [sx, sy] = maps.pathToDevice.Map(FixedToDouble(startPath.x), FixedToDouble(startPath.y));
        double penX = 0, penY = 0;
        bool stopped = false;
        for (const DrawUnit& unit : UnitsOf(family, run.bytes, run.count)) {
            const UnitAdvance step = AdvanceOf(family, style_, run, unit);
            if (!stopped) {
                const auto [dx, dy] = maps.emToDevice.Delta(penX, penY);
                const double x = sx + dx + offX, y = sy + dy + offY;
                if (!turned && (x > run.clip.right || y > run.clip.bottom || y + tm.height < run.clip.top))
                    stopped = true;
                else if (turned || x > run.clip.left - tm.maxCharWidth)
                    run.dc->textOut(plat::Point{Round(x), Round(y)}, unit.text);
                if (!stopped) {
                    penX += step.width + step.kern + step.x;
                    penY += step.y;
                }
            }
            totalX += step.kern + step.x;
            totalY += step.y;
        }
        run.dc->setBkMode(mode);
        run.dc->setTextAlign(align);
        run.dc->setFont(old);
        run.drawn = true;
    }
    // The current point ends after the run: the total advance through the
    // face matrix.
    const auto [ux, uy] = maps.emToUser.Delta(totalX, totalY);
    const auto [px, py] = maps.userToPath.Delta(ux, uy);
    const FixedPoint startPath = (frame->flags & kPortNoCurrentPoint) ? FixedPoint{0, 0} : frame->currentPoint;
    frame->currentPoint = FixedPoint{startPath.x + DoubleToFixed(px), startPath.y + DoubleToFixed(py)};
    frame->flags &= ~kPortNoCurrentPoint;
    return true;
}

// The device test: a device that rotates text shows 16 letters at 45
// degrees in a box less than twice as wide as high.
bool CIwFont::DeviceRotatesText(Run& run) {
    plat::Font probe;
    CreateFontHandle(-30, 0, style_, 450, &probe);
    if (probe.empty() || !IsOutlineFont(probe))
        return false;  // bitmaps are not turned by the device
    const plat::Font old = run.dc->font();
    run.dc->setFont(probe);
    const plat::Size extent = run.dc->textExtent("ABCDEFGHIJKLMNOP");
    run.dc->setFont(old);
    const double e = 45.0 * M_PI / 180.0;
    const double boxW = std::fabs(extent.cx * std::cos(e)) + std::fabs(extent.cy * std::sin(e));
    const double boxH = std::fabs(extent.cx * std::sin(e)) + std::fabs(extent.cy * std::cos(e));
    return boxW < 2 * boxH;
}

void CIwFont::DrawOutlines(Run& run, bool stroke) {
    if (matrix_.flags & kMtxFloat)
        return;
    PortFrame* frame = PortCurrentFrame();
    if (!frame)
        return;
    FaceFamily* family = MeasuringFamily();
    // Outlines are read once per character at an em of 256 units and
    // scaled by the face matrix.
    constexpr int32_t kOutlineEm = 256;
    plat::Font font;
    CreateFontHandle(-kOutlineEm, 0, style_, 0, &font);
    if (font.empty())
        return;
    // The type manager's outlines exist only where it runs (never here);
    // a face without outlines is drawn as a halo.
    if (IsTypeManagerFont(this) || !IsOutlineFont(font)) {
        DrawHalo(run);
        return;
    }
    // East-Asian vertical text with vertical glyph forms that begins with a
    // single-byte character is laid down turned a quarter, as text is.
    bool verticalText = false, verticalForms = false;
    PortGetTextFlags(&verticalText, &verticalForms);
    const bool quarter = IsDoubleByteMode() && verticalText && verticalForms &&
                         !IsLeadByte(static_cast<uint8_t>(run.bytes[0]));
    if (quarter)
        PortRotateQuarter(1);
    const Affine face = ToAffine(matrix_).Linear();
    const Affine glyph{face.a / kOutlineEm, face.b / kOutlineEm, face.c / kOutlineEm, face.d / kOutlineEm, 0, 0};
    // Paths are built in user space from the current point in user space;
    // the current point itself is kept in path space.
    const FixedPoint startPath = (frame->flags & kPortNoCurrentPoint) ? FixedPoint{0, 0} : frame->currentPoint;
    const Affine userToPath = ToAffine(frame->userMatrix);
    FixedPoint startUser{0, 0};
    if (!(frame->flags & kPortNoCurrentPoint))
        PortGetCurrentPoint(startUser);
    const double ox = FixedToDouble(startUser.x), oy = FixedToDouble(startUser.y);
    // One glyph's outline filled or stroked with its origin at (emX, emY).
    const auto drawGlyph = [&](const plat::GlyphOutline& outline, double emX, double emY) {
        if (outline.contours.empty())
            return;
        // Plain names, not a structured binding: the lambda below captures them.
        const std::pair<double, double> base = face.Delta(emX, emY);
        const double bx = base.first, by = base.second;
        const auto at = [&](const plat::GlyphOutline::Point& p) {
            const auto [gx, gy] = glyph.Delta(p.x, p.y);
            return std::pair{ox + bx + gx, oy + by + gy};
        };
        PortPaintGlyphOutline(outline, at, stroke);
    };
    double penX = 0, penY = 0;  // em units
    // The run ends where the device's text output ends it: the run's width
    // plus each unit's kerning and adjustments.
    Fixed measured = 0;
    if (family)
        family->MeasureText(style_, run.count, run.bytes, &measured);
    double totalX = FixedToDouble(measured), totalY = 0;
    for (const DrawUnit& unit : UnitsOf(family, run.bytes, run.count)) {
        if (unit.script != RunScript::Plain && (unit.text.size() > 1 || font.rightToLeft())) {
            // Arabic words and pointed Hebrew letters: the shaped glyphs
            // (contextual forms, points on their letters) in display order.
            double along = 0;
            for (const plat::ShapedGlyph& g : font.shape(unit.text)) {
                plat::GlyphOutline outline;
                if (font.glyphOutlineOfGlyph(g.glyph, &outline))
                    drawGlyph(outline, penX + (along + g.xOffset) / kOutlineEm, penY + g.yOffset / kOutlineEm);
                along += g.advance;
            }
        } else if (!unit.pair) {
            plat::GlyphOutline outline;
            if (font.glyphOutline(static_cast<uint8_t>(unit.bytes[0]), &outline))
                drawGlyph(outline, penX, penY);
        } else if (unit.bytes.size() == 2) {
            // A double-byte character: its lead and trail bytes are a code
            // of the family's character set, drawn as the character it is.
            uint8_t charset = 0;
            if (family)
                family->GetCharset(&charset);
            const auto code = static_cast<uint16_t>(static_cast<uint8_t>(unit.bytes[0]) << 8 |
                                                    static_cast<uint8_t>(unit.bytes[1]));
            plat::GlyphOutline outline;
            const char16_t character = CodePageToUnicode(charset, code);
            if (const uint32_t g = character ? font.glyphOfChar(character) : 0;
                g && font.glyphOutlineOfGlyph(g, &outline))
                drawGlyph(outline, penX, penY);
        }
        // Outlines keep the kerning that the device's text output applies,
        // so that text turned into outlines does not move.
        const UnitAdvance step = AdvanceOf(family, style_, run, unit);
        penX += step.width + step.kern + step.x;
        penY += step.y;
        totalX += step.kern + step.x;
        totalY += step.y;
    }
    const auto [ux, uy] = face.Delta(totalX, totalY);
    const auto [px, py] = userToPath.Delta(ux, uy);
    PortSetCurrentPoint(startPath.x + DoubleToFixed(px), startPath.y + DoubleToFixed(py));
    if (quarter)
        PortRotateQuarter(3);
    run.drawn = true;
}

// The bitmap path: a raster face cannot be turned or skewed by the device,
// so each character is drawn upright into a one-bit image and that image is
// mapped through the port onto the character's cell on the device, as a
// mask that blackens the cell's ink and then adds the text colour.
bool CIwFont::DrawBitmapRun(Run& run) {
    PortFrame* frame = PortCurrentFrame();
    FaceFamily* family = MeasuringFamily();
    if (!frame)
        return false;
    const RunMaps maps = MapsOf(matrix_, *frame);
    const auto [vx, vy] = maps.emToDevice.Delta(0, 1);
    const int32_t size = std::min(400, std::abs(Round(std::hypot(vx, vy))));
    plat::Font font;
    if (size >= 1)
        CreateFontHandle(-size, 0, style_, 0, &font);
    if (font.empty() || IsOutlineFont(font))
        return false;  // outline faces are drawn as outlines
    const plat::TextMetrics tm = font.metrics();
    // The characters are drawn white on black into a memory context.
    auto work = plat::DC::memory();
    const int32_t cellW = (std::max(tm.maxCharWidth, 1) / 8 + 9) * 8;
    const int32_t cellH = std::max(tm.height, 1);
    ciwfont_detail::ScratchBitmap cell(cellW, cellH);
    const plat::Bitmap& image = cell.bitmap;
    if (!work || image.empty())
        return false;
    work->select(image);
    work->setFont(font);
    work->setTextColor(plat::rgb(255, 255, 255));
    work->setBkMode(static_cast<int>(plat::TRANSPARENT));
    work->setTextAlign(plat::TA_LEFT | plat::TA_TOP);
    const plat::Color color = run.dc->textColor();
    const std::vector<plat::RgbQuad> maskColors = {{255, 255, 255, 0}, {0, 0, 0, 0}};  // paper white, ink black
    const std::vector<plat::RgbQuad> inkColors = {
        {0, 0, 0, 0}, {plat::blueOf(color), plat::greenOf(color), plat::redOf(color), 0}};

    Fixed measured = 0;
    if (family)
        family->MeasureText(style_, run.count, run.bytes, &measured);
    double totalX = FixedToDouble(measured), totalY = 0;
    const FixedPoint startPath = (frame->flags & kPortNoCurrentPoint) ? FixedPoint{0, 0} : frame->currentPoint;
    const auto [sx, sy] = maps.pathToDevice.Map(FixedToDouble(startPath.x), FixedToDouble(startPath.y));
    double penX = 0, penY = 0;
    for (const DrawUnit& unit : UnitsOf(family, run.bytes, run.count)) {
        const UnitAdvance step = AdvanceOf(family, style_, run, unit);
        work->fillRect(plat::Rect{0, 0, cellW, cellH}, plat::Brush::solid(plat::rgb(0, 0, 0)));
        work->textOut(plat::Point{0, 0}, unit.text);
        // The one-bit character image: 1 where the character has ink.
        plat::Bitmap mask = plat::Bitmap::create(cellW, cellH, 1, true, maskColors);
        bool ink = false;
        for (int32_t y = 0; y < cellH; ++y)
            for (int32_t x = 0; x < cellW; ++x)
                if (image.pixel(x, y) & 0x808080) {
                    mask.setPixelValue(x, y, 1);
                    ink = true;
                }
        // Cell pixel (u, v), v down from the top of the cell, on the device.
        const double unitPx = 1.0 / std::max(1, font.emPixels());  // the strike's em
        const auto [ax, ay] = maps.emToDevice.Delta(unitPx, 0);
        const auto [cx, cy] = maps.emToDevice.Delta(0, -unitPx);
        const auto [ex, ey] = maps.emToDevice.Delta(penX, penY + tm.ascent * unitPx);
        plat::DC::AffineMap map{ax, ay, cx, cy, sx + ex, sy + ey};
        double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
        for (const auto& [u, v] : {std::pair{0.0, 0.0}, std::pair{double(cellW), 0.0}, std::pair{0.0, double(cellH)},
                                   std::pair{double(cellW), double(cellH)}}) {
            const double x = map.a * u + map.c * v + map.e, y = map.b * u + map.d * v + map.f;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        plat::Rect box{static_cast<int32_t>(std::floor(std::max(left, double(run.clip.left)))),
                       static_cast<int32_t>(std::floor(std::max(top, double(run.clip.top)))),
                       static_cast<int32_t>(std::ceil(std::min(right, double(run.clip.right)))),
                       static_cast<int32_t>(std::ceil(std::min(bottom, double(run.clip.bottom))))};
        if (ink && box.right > box.left && box.bottom > box.top) {
            const int32_t w = box.right - box.left, h = box.bottom - box.top;
            map.e -= box.left;
            map.f -= box.top;
            auto scratch = plat::DC::memory();
            ciwfont_detail::ScratchBitmap scratchArea(w, h);
            const plat::Bitmap& area = scratchArea.bitmap;
            if (scratch && !area.empty()) {
                scratch->select(area);
                // The mask: black ink on white, combined with AND.
                scratch->fillRect(plat::Rect{0, 0, w, h}, plat::Brush::solid(plat::rgb(255, 255, 255)));
                scratch->transformDib(map, mask);
                run.dc->bitBlt(box, scratch.get(), plat::Point{0, 0}, plat::SRCAND);
                if ((color & 0xFFFFFF) != 0) {
                    // The colour on black, added with OR.
                    mask.setColorTable(inkColors);
                    scratch->fillRect(plat::Rect{0, 0, w, h}, plat::Brush::solid(plat::rgb(0, 0, 0)));
                    scratch->transformDib(map, mask);
                    run.dc->bitBlt(box, scratch.get(), plat::Point{0, 0}, plat::SRCPAINT);
                }
            }
        }
        penX += step.width + step.kern + step.x;
        penY += step.y;
        totalX += step.kern + step.x;
        totalY += step.y;
    }
    const auto [ux, uy] = maps.emToUser.Delta(totalX, totalY);
    const auto [px, py] = maps.userToPath.Delta(ux, uy);
    frame->currentPoint = FixedPoint{startPath.x + DoubleToFixed(px), startPath.y + DoubleToFixed(py)};
    frame->flags &= ~kPortNoCurrentPoint;
    run.drawn = true;
    return true;
}

// A face without outlines: eight copies around a white copy, so that the
// text stays readable on any ground.
void CIwFont::DrawHalo(Run& run) {
    PortFrame* frame = PortCurrentFrame();
    if (!frame)
        return;
    const FixedPoint start = (frame->flags & kPortNoCurrentPoint) ? FixedPoint{0, 0} : frame->currentPoint;
    const Affine userToPath = ToAffine(frame->userMatrix);
    // 2.6 device units in user units, or the line width when larger.
    const Affine userToDevice = Then(userToPath, PathToDevice(*frame)).Linear();
    const double scale = std::sqrt(std::fabs(userToDevice.a * userToDevice.d - userToDevice.b * userToDevice.c));
    const double d = std::max(FixedToDouble(PortGetLineWidth()), scale > 0 ? 2.6 / scale : 2.6);
    const double offsets[8][2] = {{d / 2, 0},           {-d / 2, 0},           {0, d / 2},
                                  {0, -d / 2},          {0.35 * d, 0.35 * d},  {-0.35 * d, 0.35 * d},
                                  {-0.35 * d, -0.35 * d}, {0.35 * d, -0.35 * d}};
    for (const auto& o : offsets) {
        const auto [px, py] = userToPath.Delta(o[0], o[1]);
        PortSetCurrentPoint(start.x + ToFixed(px), start.y + ToFixed(py));
        DrawWithGdi(run);
    }
    PortSetCurrentPoint(start.x, start.y);
    const plat::Color text = run.dc->setTextColor(plat::rgb(255, 255, 255));
    DrawWithGdi(run);
    run.dc->setTextColor(text);
}

int32_t CIwFont::DrawPositionedText(const FixedRect& rect, int16_t count, const char* bytes, int32_t charX, int32_t,
                                    int32_t spaceChar, int32_t spaceX, int32_t, int32_t opaque, const int32_t* added,
                                    plat::DC* dc) {
    if (!bytes)
        return kFontResultPointer;
    if (count < 1)
        return kFontResultOk;
    PortFrame* frame = PortCurrentFrame();
    if (!dc || !frame)
        return kFontResultFail;
    FaceFamily* family = MeasuringFamily();
    // User space to device, the em square to device, and where the run starts.
    const Affine toPath = ToAffine(frame->userMatrix);
    const Affine toDevice = Then(toPath, PathToDevice(*frame));
    const Affine face = ToAffine(matrix_);
    const Affine em = Then(face, toDevice);
    const FixedPoint startPath = (frame->flags & kPortNoCurrentPoint) ? FixedPoint{0, 0} : frame->currentPoint;
    // Em advance of every character: its family width and the adjustments
    // (user units, brought to ems by the face matrix's a).
    std::vector<double> advances(static_cast<size_t>(count));
    // The width of an Arabic character within its word: the word's width up
    // to it and with it differ by it, so that a word's characters add up to
    // the shaped word.
    std::vector<double> widths(static_cast<size_t>(count));
    for (int16_t i = 0; i < count; ++i)
        widths[static_cast<size_t>(i)] = ByteWidth(family, style_, static_cast<uint8_t>(bytes[i]));
    if (ScriptOf(family) == RunScript::Arabic && family) {
        for (const RunUnit& u : ArabicUnitsFromEnd(std::string_view(bytes, static_cast<size_t>(count)))) {
            Fixed before = 0;
            for (int32_t k = 1; k <= u.length; ++k) {
                Fixed upTo = 0;
                family->MeasureText(style_, static_cast<int16_t>(k), bytes + u.start, &upTo);
                widths[static_cast<size_t>(u.start + k - 1)] = FixedToDouble(upTo - before);
                before = upTo;
            }
        }
    }
    double total = 0;
    for (int16_t i = 0; i < count; ++i) {
        const auto code = static_cast<uint8_t>(bytes[i]);
        int64_t adjust = int64_t{charX} + (added ? added[i] : 0);
        if (code == static_cast<uint8_t>(spaceChar))
            adjust += spaceX;
        const double user = FixedToDouble(static_cast<Fixed>(std::clamp<int64_t>(adjust, INT32_MIN, INT32_MAX)));
        advances[static_cast<size_t>(i)] = widths[static_cast<size_t>(i)] + (face.a != 0 ? user / face.a : 0.0);
        total += advances[static_cast<size_t>(i)];
    }

    if (em.b == 0 && em.c == 0 && em.a > 0 && em.d != 0) {
        // Straight text: one clipped output per 100 characters at whole pixels.
        const auto [x0, y0] = toDevice.Map(FixedToDouble(rect.x0), FixedToDouble(rect.y0));
        const auto [x1, y1] = toDevice.Map(FixedToDouble(rect.x1), FixedToDouble(rect.y1));
        const plat::Rect clip{Round(std::min(x0, x1)), Round(std::min(y0, y1)), Round(std::max(x0, x1)),
                              Round(std::max(y0, y1))};
        const int32_t size = Round(std::fabs(em.d));
        if (size >= 1) {
            const auto [startX, startY] =
                PathToDevice(*frame).Map(FixedToDouble(startPath.x), FixedToDouble(startPath.y));
            int32_t width = 0;
            if (std::fabs(em.a - size) >= 0.5 && family) {
                Fixed average = 0;
                family->GetAverageWidth(style_, &average);
                width = Round(FixedToDouble(average) * em.a);
            }
            plat::Font font;
            CreateFontHandle(-size, std::max(width, 0), style_, 0, &font);
            std::vector<int32_t> dx(advances.size());
            std::vector<int32_t> xs(advances.size());
            double x = startX;
            for (size_t i = 0; i < advances.size(); ++i) {
                xs[i] = Round(x);
                x += advances[i] * em.a;
                dx[i] = Round(x) - xs[i];
            }
            const plat::Font oldFont = dc->font();
            dc->setFont(font);
            const uint32_t align = dc->setTextAlign(plat::TA_BASELINE | plat::TA_LEFT);
            dc->setBkMode(static_cast<int>(plat::TRANSPARENT));
            const plat::Color back = dc->setBkColor(plat::rgb(255, 255, 255));
            const uint32_t options = plat::ETO_CLIPPED | (opaque == 1 ? plat::ETO_OPAQUE : 0u);
            const RunScript script = ScriptOf(family);
            if (script == RunScript::Plain) {
                constexpr size_t kChunk = 100;
                for (size_t from = 0; from < advances.size(); from += kChunk) {
                    const size_t n = std::min(kChunk, advances.size() - from);
                    dc->extTextOut(plat::Point{xs[from], Round(startY)}, options, &clip,
                                   std::string_view(bytes + from, n), dx.data() + from);
                }
            } else {
                // Right-to-left runs come in logical order here: drawn from
                // their end, a Hebrew letter with the points after it, an
                // Arabic word shaped, each where the advances before it in
                // display order put it.
                if (opaque == 1)
                    dc->extTextOut(plat::Point{xs[0], Round(startY)}, plat::ETO_OPAQUE, &clip, {}, nullptr);
                const std::string_view run(bytes, advances.size());
                const std::vector<RunUnit> units =
                    script == RunScript::Hebrew ? HebrewUnitsFromEnd(run) : ArabicUnitsFromEnd(run);
                double at = startX;
                for (const RunUnit& u : units) {
                    dc->extTextOut(plat::Point{Round(at), Round(startY)}, plat::ETO_CLIPPED, &clip,
                                   run.substr(static_cast<size_t>(u.start), static_cast<size_t>(u.length)), nullptr);
                    for (int32_t k = u.start; k < u.start + u.length; ++k)
                        at += advances[static_cast<size_t>(k)] * em.a;
                }
            }
            dc->setBkMode(static_cast<int>(plat::OPAQUE));
            dc->setBkColor(back);
            dc->setTextAlign(align);
            dc->setFont(oldFont);
        }
    } else {
        // Turned or skewed: each character through the port's text drawing
        // at its position along the face's baseline.
        if (opaque == 1) {
            PortSaver saver;
            PortSetColor(0xFFFF, 0xFFFF, 0xFFFF);
            PortFillRect(rect);
        }
        double along = 0;
        const int32_t none[5] = {0, 0, 0, 0, 0};
        for (int16_t i = 0; i < count; ++i) {
            const double ux = face.a * along, uy = face.b * along;
            PortSetCurrentPoint(startPath.x + DoubleToFixed(toPath.a * ux + toPath.c * uy),
                                startPath.y + DoubleToFixed(toPath.b * ux + toPath.d * uy));
            const char one[2] = {bytes[i], 0};
            PortDrawText(none, one);
            along += advances[static_cast<size_t>(i)];
        }
    }
    // The current point ends after the run, whether or not it showed.
    const double ux = face.a * total, uy = face.b * total;
    frame = PortCurrentFrame();
    frame->currentPoint = FixedPoint{startPath.x + DoubleToFixed(toPath.a * ux + toPath.c * uy),
                                     startPath.y + DoubleToFixed(toPath.b * ux + toPath.d * uy)};
    frame->flags &= ~kPortNoCurrentPoint;
    return kFontResultOk;
}

// ---- The font manager's services

void SetFontManagerHooks(const FontManagerHooks& hooks) {
    ManagerHooks() = hooks;
}

void SetFaceDrawSettingsHook(FaceDrawSettingsHook hook) {
    DrawSettingsHook() = hook;
}

int32_t GetDefaultFontObject(CIwFont** out) {
    if (!out)
        return kFontResultPointer;
    *out = nullptr;
    if (!ManagerHooks().defaultFontObject)
        return kFontResultFail;
    return ManagerHooks().defaultFontObject(out);
}

void RefreshFonts() {
    if (ManagerHooks().refreshFonts)
        ManagerHooks().refreshFonts();
}

}  // namespace iw

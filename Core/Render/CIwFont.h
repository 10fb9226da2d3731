#pragma once
// CIwFont: one style of one installed family at one transformation, the
// face that text composition holds while it measures and shows characters
// and that the drawing port keeps as its current font. It answers metric
// questions by asking its family (FaceFamily) and scaling the answers by
// its matrix, which maps the em square (1.0 = one em) to user space; a font
// reference sets it to a scale by its point size.
//
// It draws runs of 8-bit text at the port's current point, with the
// device's text output or as glyph outlines made into port paths, and
// moves the current point by the run's advance (widths, kerning and the
// adjustments) whether or not the characters were visible. The platform
// font objects it draws with come from one process-wide cache shared by all
// faces, keyed by family, height, width, style and escapement.
//
// Every operation answers a result code: 0, 1 (no or not found), E_POINTER
// for a null out pointer, E_FAIL, E_NOTIMPL.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "Core/Render/FaceFamily.h"
#include "platform/font.h"

namespace plat {
class DC;
class Font;
}

namespace iw {

class MCanvas;
struct FontHandleEntry;

// Result codes of the font objects.
inline constexpr int32_t kFontResultOk = 0;
inline constexpr int32_t kFontResultNone = 1;
inline constexpr int32_t kFontResultNotImpl = static_cast<int32_t>(0x80004001u);  // E_NOTIMPL
inline constexpr int32_t kFontResultPointer = static_cast<int32_t>(0x80004003u);  // E_POINTER
inline constexpr int32_t kFontResultFail = static_cast<int32_t>(0x80004005u);     // E_FAIL

// Canvas kinds the text drawing tells apart (MCanvas::GetKind).
inline constexpr uint16_t kCanvasKindPrinter = 0x04;
inline constexpr uint16_t kCanvasKindMetafile = 0x10;
inline constexpr uint16_t kCanvasKindEnhancedMetafile = 0x40;

class CIwFont : public Object {
    IW_OBJECT_CLASS(CIwFont, classid::kCIwFont)
    IW_CLONEABLE(CIwFont)
public:
    CIwFont() = default;
    ~CIwFont() override;
    // A face of the family (retained) and style with an identity matrix;
    // count 0. -108 when memory runs out.
    static CIwFont* New(FaceFamily* family, int16_t style);

    virtual int32_t Reserved1() { return kFontResultFail; }
    // out: a copy with the same matrix, family, style and handle entry (one
    // more user), retained for the caller; E_FAIL when memory runs out.
    virtual int32_t Clone(CIwFont** out) const;
    virtual int32_t Reserved3() { return kFontResultFail; }
    // Retained for the caller; null (and 1) for a face without a family.
    virtual int32_t GetFamily(FaceFamily** out) const;
    // out: 260 bytes.
    virtual int32_t GetPostScriptName(char* out) const;
    // A platform font of character height h (LogFont height -h, width 0,
    // the face's style, escapement 0) from the cache; it belongs to the cache.
    virtual int32_t GetFontHandle(int32_t height, plat::Font* out);
    // Fractions of the font height, not scaled by the matrix.
    virtual int32_t GetAscent(Fixed* out) const;
    virtual int32_t GetDescent(Fixed* out) const;
    virtual int32_t GetMatrix(FixedMatrix* out) const;
    virtual int32_t SetMatrix(const FixedMatrix& matrix);
    // Zero-filled, E_NOTIMPL.
    virtual int32_t GetBounds(Fixed out[4]) const;
    // The family's advance of the run as the vector (advance, 0) through
    // the matrix without translation.
    virtual int32_t MeasureText(int16_t count, const char* bytes, FixedPoint* out) const;
    // The seven text arguments follow PostScript's awidthshow: every
    // character's advance gets (charX, charY), every spaceChar (spaceX,
    // spaceY) on top; user units. The run starts at the port's current
    // point, which ends after it.
    // Stroked glyph outlines. E_POINTER for null bytes; 0 and nothing for a
    // count below 1; E_FAIL and nothing without a device context, while
    // Escape is down, or with an empty clip box outside a metafile canvas.
    virtual int32_t DrawText(int32_t spaceX, int32_t spaceY, int32_t spaceChar, int32_t charX, int32_t charY,
                             int16_t count, const char* bytes);
    virtual int32_t ShowText(int32_t spaceX, int32_t spaceY, int32_t spaceChar, int32_t charX, int32_t charY,
                             int16_t count, const char* bytes);
    // The device's text output, or filled outlines where the device, the
    // canvas, the colour, the preferences or force ask for them. E_FAIL for
    // a count below 1; otherwise 0.
    virtual int32_t ShowTextEx(int32_t spaceX, int32_t spaceY, int32_t spaceChar, int32_t charX, int32_t charY,
                               int16_t count, const char* bytes, int32_t force);
    // Text composition's fast screen run: the characters at device pixel
    // positions inside rect (user units, clipped to it; opaque 1 fills it
    // with white behind the text). Every character advances by its family
    // width plus charX, spaceX more for spaceChar, plus its entry of added
    // (may be null); user units. Without rotation or skew the run is one
    // clipped text output per 100 characters with its pixel spacing;
    // otherwise each character is shown through the port at its position.
    // The port's current point ends after the run. E_POINTER for null
    // bytes, 0 and nothing for a count below 1, E_FAIL without a device
    // context or port.
    virtual int32_t DrawPositionedText(const FixedRect& rect, int16_t count, const char* bytes, int32_t charX,
                                       int32_t reserved1, int32_t spaceChar, int32_t spaceX, int32_t reserved2,
                                       int32_t opaque, const int32_t* added, plat::DC* dc);
    virtual int32_t SetStyle(int16_t style);
    // Glyphs of the face's file by their index (the vertical forms of
    // East-Asian characters), filled (stroked with stroke: always as
    // outlines), from the port's current point: glyph
    // i advances by advances[i] (fractions of the em, through the matrix)
    // and (charX, charY) in user units; the current point ends after the
    // run. Through the device's glyph output where the device shows the
    // face at the port's turn, else as the glyphs' outlines. E_POINTER for
    // null glyphs or advances; 0 and nothing for a count below 1 or without
    // a device context or port.
    int32_t ShowGlyphs(int32_t charX, int32_t charY, int16_t count, const uint32_t* glyphs, const Fixed* advances,
                       bool stroke = false);
    // The family's CharWidth (mode below 2: the first byte's width; 2 or
    // more: half the second's minus the first's) as a vector through the
    // matrix.
    virtual int32_t CharWidth(int16_t mode, const char* bytes, FixedPoint* out) const;

    int16_t GetStyle() const { return style_; }
    // The face's platform font for (height, width, style, escapement) from
    // the shared cache; a style outside 0..3 counts as 0, height and width
    // are clamped to the 16-bit range the cache keys hold.
    int32_t CreateFontHandle(int32_t height, int32_t width, int16_t style, int32_t escapement, plat::Font* out);
    // The family the face measures with: its own, else the default font's
    // (a face made empty by the class factory); may be null.
    FaceFamily* MeasuringFamily() const;
    // The port colour ShowTextEx recorded when outlines were forced.
    static void GetForcedOutlineColor(uint16_t out[3]);

    using Object::Clone;

protected:
    CIwFont(const CIwFont& other);

private:
    struct Run;
    // Fills a run's text, clip and em-unit adjustments for the device
    // context; false when nothing of it can show (an empty clip on a canvas
    // that is no metafile).
    bool StartRun(Run& run, MCanvas* canvas, plat::DC* dc, int32_t spaceX, int32_t spaceY, int32_t spaceChar,
                  int32_t charX, int32_t charY, int16_t count, const char* bytes) const;
    // The turns of East-Asian vertical text for one run.
    struct VerticalTurn {
        bool forms = false;        // vertical glyph forms
        bool singleFirst = false;  // the run begins with a single-byte character
        bool quarter = false;      // the port is turned a quarter for the run
        bool flagsCleared = false;
        bool by900 = false;        // the font is turned by 90 degrees
    };
    bool DrawWithGdi(Run& run);
    bool DrawWithGdiTurned(Run& run, const VerticalTurn& turn);
    bool DeviceRotatesText(Run& run);
    // The bitmap path of raster faces; false (nothing drawn) for an outline
    // face, which the caller draws as outlines.
    bool DrawBitmapRun(Run& run);
    void DrawOutlines(Run& run, bool stroke);
    void DrawHalo(Run& run);
    void ReleaseHandleEntry();

    FixedMatrix matrix_ = kIdentityMatrix;
    OPtr<FaceFamily> family_;
    int16_t style_ = 0;
    std::shared_ptr<FontHandleEntry> handleEntry_;
};

// Whether the type manager draws the face: it runs only on the Windows 95
// family of platforms, so never here.
bool IsTypeManagerFont(const CIwFont* face);
// Whether the face has TrueType outlines (the TrueType bit of its font of
// height 12); the rasteriser (FreeType) is always there and enabled.
bool IsTrueTypeFace(CIwFont* face);
// Whether the platform font is scalable (its metrics' vector bit).
bool IsOutlineFont(const plat::Font& handle);

// The number of platform fonts the shared handle cache holds, and whether
// it holds one of the given LogFont height and escapement.
int32_t FontHandleCacheSize();
bool FontHandleCacheHolds(int32_t height, int32_t escapement);

// The escapement (tenths of a degree, 0 to 3599) of text drawn through the
// matrix (em to device, y down) when it is a rotation with a scale; false
// and 0 for skew, reflection or a float matrix.
bool GetTextRotation(const FixedMatrix& matrix, int32_t* escapement);

// A quadratic piece (p0, q, p3) as the control points of the cubic that
// draws it: p0 + 2/3 (q - p0) and p3 + 2/3 (q - p3).
void QuadraticToCubic(const double p0[2], const double q[2], const double p3[2], double c1[2], double c2[2]);
// Adds a glyph outline to the port's current path as closed contours, each
// outline point placed in user space (doubles) by `at`; quadratic pieces
// become cubic curves.
void PortAddGlyphOutline(const plat::GlyphOutline& outline,
                         const std::function<std::pair<double, double>(const plat::GlyphOutline::Point&)>& at);
// Fills (or with stroke, strokes) one glyph outline placed by `at` as a
// path of its own, the port's state kept; a glyph the port cannot draw is
// skipped.
void PortPaintGlyphOutline(const plat::GlyphOutline& outline,
                           const std::function<std::pair<double, double>(const plat::GlyphOutline::Point&)>& at,
                           bool stroke);

// The application's default face, retained for the caller: E_POINTER for a
// null out pointer, E_FAIL without a font manager, 1 when no installed
// family offers a face. The font manager answers it (SetFontManagerHooks).
int32_t GetDefaultFontObject(CIwFont** out);
// After a change of the installed fonts: the families are listed again and
// the default face is chosen again on its next use.
void RefreshFonts();

// What the font manager above this folder installs at start-up.
struct FontManagerHooks {
    int32_t (*defaultFontObject)(CIwFont** out) = nullptr;
    void (*refreshFonts)() = nullptr;
};
void SetFontManagerHooks(const FontManagerHooks& hooks);

// The preferences that choose outlines for text ("ConvertTextNonPS",
// "ConvertTrueTypeToPathsinWMF", "ConvertTrueTypeToPathsinEMF"), read
// through a hook the preferences' owner installs (all off without it).
struct FaceDrawSettings {
    bool convertTextNonPS = false;
    bool convertInWmf = false;
    bool convertInEmf = false;
};
using FaceDrawSettingsHook = FaceDrawSettings (*)();
void SetFaceDrawSettingsHook(FaceDrawSettingsHook hook);

}  // namespace iw

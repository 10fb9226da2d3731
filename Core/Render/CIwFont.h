#pragma once
// CIwFont: one style of one installed family at one transformation, the
// face that the drawing port keeps as its current font. This is the part
// the drawing port uses: the face's matrix, its copy and its two draw
// operations, which show a run at the port's current point with the
// device's text output. Metrics, outlines and the font manager follow with
// the font subsystem.

#include <cstdint>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "Core/Geometry/FixedRect.h"

namespace plat {
class DC;
}

namespace iw {

// Result codes of the font objects.
inline constexpr int32_t kFontResultOk = 0;
inline constexpr int32_t kFontResultNone = 1;
inline constexpr int32_t kFontResultPointer = static_cast<int32_t>(0x80004003u);  // E_POINTER
inline constexpr int32_t kFontResultFail = static_cast<int32_t>(0x80004005u);     // E_FAIL

class CIwFont : public Object {
    IW_OBJECT_CLASS(CIwFont, classid::kCIwFont)
    IW_CLONEABLE(CIwFont)
public:
    CIwFont() = default;

    // out: a copy with the same matrix and style, retained for the caller.
    virtual int32_t Clone(CIwFont** out) const;
    virtual int32_t GetMatrix(FixedMatrix* out) const;
    virtual int32_t SetMatrix(const FixedMatrix& matrix);
    // Show a run of count bytes at the port's current point (nothing below
    // one byte); the adjustments are kept for the full text drawing.
    virtual int32_t DrawText(int32_t spaceX, int32_t spaceY, int32_t spaceChar, int32_t charX, int32_t charY,
                             int16_t count, const char* bytes);
    virtual int32_t ShowText(int32_t spaceX, int32_t spaceY, int32_t spaceChar, int32_t charX, int32_t charY,
                             int16_t count, const char* bytes);
    // Text composition's fast screen run: the characters at device pixel
    // positions inside rect (user units, clipped to it; opaque 1 fills it
    // with white behind the text). Every character advances by its width
    // plus charX, spaceX more for spaceChar, plus its entry of added (may be
    // null); the adjustments are user units. Without rotation or skew the
    // run is one clipped text output per 100 characters with its pixel
    // spacing; otherwise each character is shown through the port at its
    // position. The port's current point ends after the run. E_POINTER for
    // null bytes, 0 and nothing drawn for a count below 1, E_FAIL without a
    // device context or port.
    virtual int32_t DrawPositionedText(const FixedRect& rect, int16_t count, const char* bytes, int32_t charX,
                                       int32_t reserved1, int32_t spaceChar, int32_t spaceX, int32_t reserved2,
                                       int32_t opaque, const int32_t* added, plat::DC* dc);
    int16_t GetStyle() const { return style_; }
    void SetStyle(int16_t style) { style_ = style; }

    using Object::Clone;

protected:
    CIwFont(const CIwFont&) = default;

private:
    FixedMatrix matrix_ = kIdentityMatrix;
    int16_t style_ = 0;
};

// The application's default face, made on first use, retained for the
// caller; kFontResultPointer for a null out pointer.
int32_t GetDefaultFontObject(CIwFont** out);
// After a change of the installed fonts: the default face is dropped and
// made again on its next use.
void RefreshFonts();

}  // namespace iw

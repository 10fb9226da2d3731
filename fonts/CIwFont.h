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

}  // namespace iw

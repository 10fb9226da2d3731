#pragma once
// FaceFamily: what a font face asks of its family. The family itself (the
// installed family with its style metrics, CIwFontFamily) is built by the
// font manager above this folder; a face holds it through this interface.
// Metrics are 16.16 fractions: widths of the em, ascent, descent and
// kerning of the font height. Every operation answers a result code (0, 1,
// E_POINTER, E_FAIL) and reads the style's metrics first when they are not
// loaded yet.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"

namespace iw {

class MString;

// A PostScript name buffer: 259 bytes and a NUL.
inline constexpr size_t kPostScriptNameBytes = 260;

class FaceFamily : public Object {
public:
    virtual int32_t GetCharset(uint8_t* out) = 0;
    // 0 and the amount; 0 for an absent pair; E_FAIL and 0 when the style
    // has no kerning table.
    virtual int32_t GetKernPair(int16_t style, uint8_t first, uint8_t second, Fixed* out) = 0;
    // The advance of a run in ems; always 0 as result.
    virtual int32_t MeasureText(int16_t style, int16_t count, const char* bytes, Fixed* out) = 0;
    // mode below 2: the width of bytes[0]; 2 or more: half of (width of
    // bytes[1] minus width of bytes[0]).
    virtual int32_t CharWidth(int16_t style, int16_t mode, const char* bytes, Fixed* out) = 0;
    virtual int32_t HasStyle(int16_t style, bool* out) = 0;
    virtual int32_t GetFlags(uint16_t* out) = 0;
    virtual int32_t GetStyleMask(uint16_t* out) = 0;
    virtual int32_t GetFontType(uint32_t* out) = 0;
    virtual int32_t GetAscent(int16_t style, Fixed* out) = 0;
    virtual int32_t GetDescent(int16_t style, Fixed* out) = 0;
    virtual int32_t GetAverageWidth(int16_t style, Fixed* out) = 0;
    // The name object, not retained for the caller.
    virtual int32_t GetName(MString** out) = 0;
    // out: kPostScriptNameBytes bytes.
    virtual int32_t GetPostScriptName(int16_t style, char* out) = 0;
    virtual int32_t FindStyleByPostScriptName(const char* name, int16_t* out) = 0;

protected:
    FaceFamily() = default;
    FaceFamily(const FaceFamily&) = default;
};

}  // namespace iw

// Basic types of the platform layer: colours, points, rectangles, resource
// ids, the process code page and the tick counter.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// A colour in the Windows COLORREF forms: 0x00BBGGRR an RGB colour,
// 0x01000000 + index an entry of the selected palette, 0x02BBGGRR the
// palette entry nearest to an RGB colour.
using Color = uint32_t;

constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}
constexpr uint8_t redOf(Color c) { return uint8_t(c); }
constexpr uint8_t greenOf(Color c) { return uint8_t(c >> 8); }
constexpr uint8_t blueOf(Color c) { return uint8_t(c >> 16); }
constexpr Color paletteIndex(uint16_t index) { return 0x01000000u | index; }
constexpr Color paletteRgb(uint8_t r, uint8_t g, uint8_t b) { return 0x02000000u | rgb(r, g, b); }

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int32_t cx = 0;
  int32_t cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// A 64-bit result held to the 32-bit range: coordinates sums and
// differences saturate instead of wrapping.
constexpr int32_t saturate32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// Device rectangle, y down; right and bottom are outside the rectangle.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  // Saturated at the 32-bit limits for rectangles wider than INT32_MAX.
  int32_t width() const { return saturate32(int64_t(right) - left); }
  int32_t height() const { return saturate32(int64_t(bottom) - top); }
  bool empty() const { return left >= right || top >= bottom; }
  bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Intersection; an empty result is all zeros, as IntersectRect gives.
Rect intersect(const Rect& a, const Rect& b);
// Smallest rectangle holding both; an empty rectangle adds nothing.
Rect unite(const Rect& a, const Rect& b);
// Moved by (dx, dy); edges saturate at the 32-bit limits.
Rect offset(const Rect& r, int32_t dx, int32_t dy);
// The rectangle with left <= right and top <= bottom.
Rect normalized(const Rect& r);

using WindowId = uint32_t;   // 0 none; never reused
using MenuId = uint32_t;
using CursorId = uint32_t;
using IconId = uint32_t;

// A resource id: a number, or a name compared without regard to case.
struct ResId {
  uint32_t num = 0;
  std::string name;

  ResId() = default;
  ResId(uint32_t n) : num(n) {}  // NOLINT: ids are written as plain numbers
  ResId(std::string_view n) : name(n) {}  // NOLINT
  ResId(const char* n) : name(n) {}  // NOLINT
  bool isName() const { return !name.empty(); }
  bool operator==(const ResId& other) const;
  std::string text() const;  // "123" or the name, for messages
};

// Process code page: the 8-bit encoding of every text that crosses the API
// (1252 by default; 932, 936, 949, 950 in the double-byte editions; 1255 and
// 1256 in the right-to-left ones). Answers false and keeps the old one when
// iconv does not know the code page.
bool setCodePage(int codePage);
int codePage();
// Code-page bytes to UTF-8; bytes the code page does not define become
// U+FFFD, except that the unassigned single bytes of 1252 map to U+0080..U+009F
// as Windows maps them.
std::string toUtf8(std::string_view bytes);
// UTF-8 to code-page bytes; characters the code page lacks, and malformed
// UTF-8, become '?'.
std::string fromUtf8(std::string_view utf8);
// Converts between two named encodings (iconv names); false on failure.
bool convertText(std::string_view from, std::string_view to, std::string_view in, std::string& out);

// Milliseconds since an arbitrary start, wrapping at 2^32 like GetTickCount.
uint32_t tickCount();

}  // namespace plat

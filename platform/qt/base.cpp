// Rectangles, resource ids, the process code page and the tick counter.
#include "platform/base.h"
#include "platform/constants.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace plat {

// Does rectangle arithmetic, compares resource ids, looks up named constants, converts text with
// iconv and counts milliseconds. The conversions share runIconv and differ in the callback that
// deals with input iconv rejects. setCodePage changes the one process-wide setting, kept under a
// mutex; toUtf8 and fromUtf8 read it once at their start, so a change during a conversion does not
// affect it.
Rect intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  return r.empty() ? Rect{} : r;
}

Rect unite(const Rect& a, const Rect& b) {
  // Empty rectangles are left out, since their edges would otherwise stretch the result.
  if (a.empty()) return b.empty() ? Rect{} : b;
  if (b.empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// The sums are formed in 64 bits, so they cannot overflow before saturate32 brings them back to
// 32.
Rect offset(const Rect& r, int32_t dx, int32_t dy) {
  return {saturate32(int64_t(r.left) + dx), saturate32(int64_t(r.top) + dy), saturate32(int64_t(r.right) + dx),
          saturate32(int64_t(r.bottom) + dy)};
}

Rect normalized(const Rect& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

// Folds only ASCII letters, whatever the locale; other bytes must be equal. The size test keeps
// std::equal within b.
static bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
           return low(x) == low(y);
         });
}

bool ResId::operator==(const ResId& other) const {
  // A name never equals a number, even when it spells the same digits.
  if (isName() != other.isName()) return false;
  return isName() ? equalNoCase(name, other.name) : num == other.num;
}

std::string ResId::text() const { return isName() ? name : std::to_string(num); }

bool constantValue(std::string_view name, uint32_t& value) {
  // Built at the first call. The keys view string literals, so they stay valid; the lookup minds
  // case.
  static const std::unordered_map<std::string_view, uint32_t> table = {
#define IW_PLAT_CONSTANT_ENTRY(n, v) {#n, v},
      IW_PLAT_CONSTANTS(IW_PLAT_CONSTANT_ENTRY)
#undef IW_PLAT_CONSTANT_ENTRY
  };
  auto it = table.find(name);
  if (it == table.end()) return false;
  value = it->second;
  return true;
}

// ---- code pages ----

namespace {

struct CodePageState {
  std::mutex lock;
  int codePage = 1252;
};

CodePageState& cpState() {
  static CodePageState state;
  return state;
}

std::string iconvName(int codePage) { return "CP" + std::to_string(codePage); }

// Converts with iconv; on a sequence that cannot be converted, calls
// onBad(remaining input) which appends a replacement to out and answers how
// many input bytes it consumed.
template <typename OnBad>
bool runIconv(iconv_t cd, std::string_view in, std::string& out, OnBad onBad) {
  out.clear();
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buffer[1024];
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // Also needed after an error: the buffer then holds what was converted before the bad input.
    out.append(buffer, size_t(dst - buffer));
    if (rc == size_t(-1)) {
      // The buffer was full; src and srcLeft have moved on, so the next round continues from
      // there.
      if (errno == E2BIG) continue;
      if (errno == EILSEQ || errno == EINVAL) {
        size_t used = onBad(std::string_view(src, srcLeft), out);
        // At least one byte must go, or the loop would not end; more than srcLeft would wrap the
        // count.
        used = std::max<size_t>(1, std::min(used, srcLeft));
        src += used;
        srcLeft -= used;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        continue;
      }
      return false;
    }
  }
  // Stateful encodings may owe a closing shift sequence, which this last call writes.
  char* dst = buffer;
  size_t dstLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(buffer, size_t(dst - buffer));
  return true;
}

// Length of the UTF-8 sequence that starts with byte b (1 for bad bytes).
size_t utf8Length(unsigned char b) {
  if (b < 0xC0) return 1;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  return 4;
}

}  // namespace

bool setCodePage(int codePage) {
  // Opened only to test that iconv knows the code page; on failure the old setting stays.
  iconv_t cd = iconv_open("UTF-8", iconvName(codePage).c_str());
  if (cd == iconv_t(-1)) return false;
  iconv_close(cd);
  std::lock_guard guard(cpState().lock);
  cpState().codePage = codePage;
  return true;
}

int codePage() {
  // The mutex is not recursive, so this must not be called with it held.
  std::lock_guard guard(cpState().lock);
  return cpState().codePage;
}

std::string toUtf8(std::string_view bytes) {
  int cp = codePage();
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c < 0x80; }))
    return std::string(bytes);
  iconv_t cd = iconv_open("UTF-8", iconvName(cp).c_str());
  if (cd == iconv_t(-1)) return std::string(bytes);
  std::string out;
  runIconv(cd, bytes, out, [cp](std::string_view rest, std::string& o) -> size_t {
    unsigned char b = (unsigned char)rest[0];
    if (cp == 1252 && b >= 0x80 && b < 0xA0) {
      // The five bytes 1252 leaves unassigned map to the C1 controls.
      o += char(0xC2);
      o += char(b);
    } else {
      // U+FFFD in UTF-8, one for each rejected byte.
      o += "\xEF\xBF\xBD";
    }
    return 1;
  });
  iconv_close(cd);
  return out;
}

std::string fromUtf8(std::string_view utf8) {
  int cp = codePage();
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (unsigned char)c < 0x80; }))
    return std::string(utf8);
  iconv_t cd = iconv_open(iconvName(cp).c_str(), "UTF-8");
  if (cd == iconv_t(-1)) return std::string(utf8);
  std::string out;
  runIconv(cd, utf8, out, [cp](std::string_view rest, std::string& o) -> size_t {
    unsigned char b = (unsigned char)rest[0];
    size_t n = utf8Length(b);
    // U+0080..U+009F go back to the unassigned bytes of 1252.
    if (cp == 1252 && b == 0xC2 && rest.size() >= 2 && (unsigned char)rest[1] >= 0x80 &&
        (unsigned char)rest[1] < 0xA0) {
      // The counterpart of toUtf8: byte 0x81 became C2 81 there and returns to 0x81 here.
      o += rest[1];
      return 2;
    }
    // One mark per character: the three bytes E4 B8 AD give a single ? under 1252.
    o += '?';
    // Skip one whole character when it is well formed, else one byte.
    if (n > rest.size()) return 1;
    for (size_t i = 1; i < n; ++i)
      if (((unsigned char)rest[i] & 0xC0) != 0x80) return 1;
    return n;
  });
  iconv_close(cd);
  return out;
}

bool convertText(std::string_view from, std::string_view to, std::string_view in, std::string& out) {
  iconv_t cd = iconv_open(std::string(to).c_str(), std::string(from).c_str());
  if (cd == iconv_t(-1)) return false;
  bool ok = true;
  runIconv(cd, in, out, [&ok](std::string_view, std::string&) -> size_t {
    // Rejected bytes are dropped and the rest is still converted, so out can hold text although
    // the answer is false.
    ok = false;
    return 1;
  });
  iconv_close(cd);
  return ok;
}

uint32_t tickCount() {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  // Wraps after 2^32 ms, about 49.7 days. Unsigned differences survive that: 5 - 0xFFFFFFFB is 10.
  return uint32_t(uint64_t(ms));
}

}  // namespace plat

// DrawText, DrawEdge and DrawFocusRect on plat's DC.
#include "platform/app.h"
#include "platform/controls.h"
#include "platform/font.h"

#include <algorithm>
#include <string>
#include <vector>

namespace plat {

namespace {

// One line of text with its mnemonic (the index of the underlined byte, or
// -1).
struct Line {
  std::string text;
  int32_t underline = -1;
};

// Removes '&' prefixes ("&&" stays one '&'); the underlined byte's index.
Line prefixed(std::string_view text, uint32_t dt) {
  // A lone '&' at the very end has no byte after it and stays in the text as it is. With "&File &&
  // E&xit" the result is "File & Exit" with underline 0: only the first mnemonic counts, and "&&"
  // never sets one.
  Line line;
  if (dt & DT_NOPREFIX) {
    line.text = text;
    return line;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      // The index is taken before the byte is appended, so it points into the text without
      // prefixes, which is the text that gets measured and drawn.
      if (text[i] != '&' && line.underline < 0 && !(dt & DT_HIDEPREFIX)) line.underline = int32_t(line.text.size());
    }
    line.text += text[i];
  }
  return line;
}

// Tab stops lie every 8 bytes of output. "ab\tc" has 2 bytes before the tab, so 6 blanks follow
// and c lands at 8; a tab already on a stop adds a full 8.
std::string expandTabs(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\t') {
      out.append(8 - out.size() % 8, ' ');
      continue;
    }
    out += c;
  }
  return out;
}

// The text cut into lines at line breaks and, with DT_WORDBREAK, between
// words where a line would be wider than `width`.
std::vector<Line> layoutLines(const DC& dc, std::string_view text, int32_t width, uint32_t dt) {
  std::vector<std::string_view> paragraphs;
  if (dt & DT_SINGLELINE) {
    paragraphs.push_back(text);
  } else {
    size_t start = 0;
    // The loop runs one step past the last byte so that the final paragraph is stored too. Empty
    // text therefore gives one empty line, and "a\n" gives two lines.
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == '\n') {
        std::string_view p = text.substr(start, i - start);
        if (!p.empty() && p.back() == '\r') p.remove_suffix(1);
        paragraphs.push_back(p);
        start = i + 1;
      }
    }
  }
  std::vector<Line> lines;
  for (std::string_view p : paragraphs) {
    std::string raw = (dt & DT_EXPANDTABS) ? expandTabs(p) : std::string(p);
    if (!(dt & DT_WORDBREAK) || (dt & DT_SINGLELINE)) {
      lines.push_back(prefixed(raw, dt));
      continue;
    }
    // Greedy word wrap on blanks; a word wider than the line stays whole.
    size_t pos = 0;
    // The body runs at least once, so an empty paragraph still takes up a line.
    do {
      size_t end = pos, lastFit = std::string::npos;
      // Each pass tries one more word, measured from pos with the prefixes already removed, so '&'
      // adds no width. If only "one two" of "one two three" fits, next goes 3, 7, 13; the last is
      // too wide, lastFit stays 7, and the next line starts at 8, after the blank.
      while (end <= raw.size()) {
        size_t next = raw.find(' ', end);
        if (next == std::string::npos) next = raw.size();
        Line candidate = prefixed(std::string_view(raw).substr(pos, next - pos), dt);
        if (dc.textExtent(candidate.text).cx > width && lastFit != std::string::npos) break;
        lastFit = next;
        if (next == raw.size()) break;
        end = next + 1;
      }
      if (lastFit == std::string::npos) lastFit = raw.size();
      lines.push_back(prefixed(std::string_view(raw).substr(pos, lastFit - pos), dt));
      pos = lastFit;
      while (pos < raw.size() && raw[pos] == ' ') ++pos;
    } while (pos < raw.size());
  }
  return lines;
}

// The line shortened with "..." to fit the width.
void ellipsize(const DC& dc, Line& line, int32_t width) {
  // A line that fits stays untouched. Otherwise bytes are dropped from the end until the rest fits
  // together with the dots; if not even the dots fit, "..." alone remains.
  if (dc.textExtent(line.text).cx <= width) return;
  std::string t = line.text;
  while (!t.empty() && dc.textExtent(t + "...").cx > width) t.pop_back();
  line.text = t + "...";
  // A mnemonic that was cut off must not underline a dot: with "Set..." kept from "Settings",
  // underline 5 is past the 3 kept bytes and becomes -1.
  if (line.underline >= int32_t(t.size())) line.underline = -1;
}

// Draws the chosen sides one pixel thick, inside r. Bottom and right come last, so the corners
// they share with top and left get the bottomRight colour.
void edgeSides(DC& dc, const Rect& r, Color topLeft, Color bottomRight, uint32_t flags) {
  if (r.empty()) return;
  Brush tl = Brush::solid(topLeft), br = Brush::solid(bottomRight);
  if (flags & BF_TOP) dc.fillRect({r.left, r.top, r.right, r.top + 1}, tl);
  if (flags & BF_LEFT) dc.fillRect({r.left, r.top, r.left + 1, r.bottom}, tl);
  if (flags & BF_BOTTOM) dc.fillRect({r.left, r.bottom - 1, r.right, r.bottom}, br);
  if (flags & BF_RIGHT) dc.fillRect({r.right - 1, r.top, r.right, r.bottom}, br);
}

// Only sides that were drawn move inwards, so the next ring reaches the rectangle's edge where a
// side was left out.
Rect shrink(const Rect& r, uint32_t flags) {
  return {r.left + ((flags & BF_LEFT) ? 1 : 0), r.top + ((flags & BF_TOP) ? 1 : 0),
          r.right - ((flags & BF_RIGHT) ? 1 : 0), r.bottom - ((flags & BF_BOTTOM) ? 1 : 0)};
}

}  // namespace

// Returns the height of all lines. With DT_CALCRECT it only measures: rect's right and bottom are
// rewritten from its left and top, and nothing is drawn.
int32_t drawText(DC& dc, std::string_view text, Rect& rect, uint32_t dt) {
  TextMetrics tm = dc.textMetrics();
  int32_t width = rect.width();
  std::vector<Line> lines = layoutLines(dc, text, width, dt);
  // Shortening comes before measuring, so DT_CALCRECT reports the width of the text with its dots.
  if ((dt & DT_END_ELLIPSIS) && !lines.empty()) ellipsize(dc, lines.front(), width);
  int32_t height = int32_t(lines.size()) * tm.height;
  if (dt & DT_CALCRECT) {
    int32_t widest = 0;
    for (const Line& l : lines) widest = std::max(widest, dc.textExtent(l.text).cx);
    if ((dt & DT_WORDBREAK) && !(dt & DT_SINGLELINE)) widest = std::min(std::max(widest, 0), std::max(width, widest));
    rect.right = rect.left + widest;
    rect.bottom = rect.top + height;
    return height;
  }
  int32_t y = rect.top;
  if (dt & DT_SINGLELINE) {
    // A 16 pixel line in a 20 pixel rectangle starts 2 pixels down. A line taller than the
    // rectangle gives a negative offset and sticks out above it.
    if (dt & DT_VCENTER) y = rect.top + (rect.height() - tm.height) / 2;
    else if (dt & DT_BOTTOM) y = rect.bottom - tm.height;
  }
  // The positions below are top left corners, which holds only under this alignment; the caller's
  // setting is put back at the end.
  uint32_t oldAlign = dc.setTextAlign(TA_LEFT | TA_TOP);
  uint32_t options = (dt & DT_NOCLIP) ? 0 : ETO_CLIPPED;
  Brush underline = Brush::solid(dc.textColor());
  for (const Line& l : lines) {
    int32_t w = dc.textExtent(l.text).cx;
    int32_t x = rect.left;
    if (dt & DT_CENTER) x = rect.left + (width - w) / 2;
    else if (dt & DT_RIGHT) x = rect.right - w;
    dc.extTextOut({x, y}, options, &rect, l.text);
    if (l.underline >= 0) {
      // The bar starts after the width of the text before the mnemonic and is as wide as the
      // mnemonic itself.
      int32_t ux = x + dc.textExtent(std::string_view(l.text).substr(0, size_t(l.underline))).cx;
      int32_t uw = dc.textExtent(std::string_view(l.text).substr(size_t(l.underline), 1)).cx;
      Rect bar{ux, y + tm.ascent + 1, ux + uw, y + tm.ascent + 2};
      // fillRect is not given the clipping rectangle that extTextOut gets, so the bar is cut to it
      // here.
      if (!(dt & DT_NOCLIP)) bar = intersect(bar, rect);
      if (!bar.empty()) dc.fillRect(bar, underline);
    }
    y += tm.height;
  }
  dc.setTextAlign(oldAlign);
  return height;
}

bool drawEdge(DC& dc, const Rect& rect, uint32_t edge, uint32_t flags) {
  Rect r = normalized(rect);
  uint32_t outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER);
  uint32_t inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
  if (flags & (BF_FLAT | BF_MONO)) {
    Color c = sysColor((flags & BF_MONO) ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW);
    if (outer) {
      edgeSides(dc, r, c, c, flags);
      r = shrink(r, flags);
    }
    if (inner) {
      Color f = sysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE);
      edgeSides(dc, r, f, f, flags);
      r = shrink(r, flags);
    }
  } else {
    if (outer == BDR_RAISEDOUTER) edgeSides(dc, r, sysColor(COLOR_3DLIGHT), sysColor(COLOR_3DDKSHADOW), flags);
    else if (outer == BDR_SUNKENOUTER) edgeSides(dc, r, sysColor(COLOR_BTNSHADOW), sysColor(COLOR_BTNHIGHLIGHT), flags);
    // The inner ring is drawn in what the outer one leaves, so the shrink has to come between the
    // two.
    if (outer) r = shrink(r, flags);
    if (inner == BDR_RAISEDINNER) edgeSides(dc, r, sysColor(COLOR_BTNHIGHLIGHT), sysColor(COLOR_BTNSHADOW), flags);
    else if (inner == BDR_SUNKENINNER) edgeSides(dc, r, sysColor(COLOR_3DDKSHADOW), sysColor(COLOR_3DLIGHT), flags);
    if (inner) r = shrink(r, flags);
  }
  if ((flags & BF_MIDDLE) && !r.empty()) dc.fillRect(r, sysColorBrush(COLOR_BTNFACE));
  return true;
}

// Inverts the pixels under a dotted frame, so a second call with the same rectangle takes the
// frame away again.
bool drawFocusRect(DC& dc, const Rect& rect) {
  Rect r = normalized(rect);
  if (r.empty()) return false;
  static const uint8_t kDots[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  Brush old = dc.setBrush(Brush::pattern8x8(kDots));
  // Pattern bits of 1 take the background colour: white inverts, black keeps.
  Color text = dc.setTextColor(rgb(0, 0, 0));
  Color bk = dc.setBkColor(rgb(255, 255, 255));
  dc.patBlt({r.left, r.top, r.right, r.top + 1}, PATINVERT);
  // No pixel may be inverted twice, or it would return to its old colour. So a height of 1 skips
  // the bottom row, and the side columns leave out the rows already done: at height 5 they cover
  // rows 1 to 3.
  if (r.height() > 1) dc.patBlt({r.left, r.bottom - 1, r.right, r.bottom}, PATINVERT);
  if (r.height() > 2) {
    dc.patBlt({r.left, r.top + 1, r.left + 1, r.bottom - 1}, PATINVERT);
    if (r.width() > 1) dc.patBlt({r.right - 1, r.top + 1, r.right, r.bottom - 1}, PATINVERT);
  }
  dc.setTextColor(text);
  dc.setBkColor(bk);
  dc.setBrush(old);
  return true;
}

}  // namespace plat

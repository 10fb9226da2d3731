/*
 * Reduces an image to a small palette by cutting a cube of 5-bit colours into boxes and taking the
 * mean colour of each box. QuantizeColors runs the stages in a fixed order on one QuantizerState:
 * the histogram is filled, the moments turn it into running totals in place, the cuts and means
 * read those totals, and the remap looks pixels up through the tag table. Box sums come from eight
 * corner reads, so nothing may ask for one before the moments are done. Box k gives palette entry
 * k until white is moved to index 0.
 */
#include "Core/Paint/ColorQuantizer.h"

#include <algorithm>
#include <cstring>

#include "Core/Object/ExceptionRec.h"

namespace iw {

namespace colorquantizer_detail {

enum Axis { kRed, kGreen, kBlue };

inline constexpr int32_t kPlane = kQuantizeLevels * kQuantizeLevels;
// Entries of the group list: five coarse groups.
inline constexpr int32_t kGroups = 5;
// A component above this counts as white.
inline constexpr int32_t kWhiteFloor = 247;

// Red varies slowest and blue fastest: Cell(1, 2, 3) is 1089 + 66 + 3 = 1158, and Cell(32, 32, 32)
// is 35936, the last cell of a table. Each argument must lie in 0 to 32.
constexpr int32_t Cell(int32_t r, int32_t g, int32_t b) {
    return r * kPlane + g * kQuantizeLevels + b;
}

// Sums a box by inclusion and exclusion over its eight corners, at the same cost for a box of any
// size. It holds only for tables that QuantizerMoments has turned into running totals. Lower
// bounds are exclusive, so r0 = 0 takes in cells from 1 upward, and the cells with an index of 0
// must hold zero for that to work.
template <class T>
T Volume(const QuantizeBox& c, const T* m) {
    return m[Cell(c.r1, c.g1, c.b1)] - m[Cell(c.r1, c.g1, c.b0)] - m[Cell(c.r1, c.g0, c.b1)] +
           m[Cell(c.r1, c.g0, c.b0)] - m[Cell(c.r0, c.g1, c.b1)] + m[Cell(c.r0, c.g1, c.b0)] +
           m[Cell(c.r0, c.g0, c.b1)] - m[Cell(c.r0, c.g0, c.b0)];
}

// The part of a box's sum below its lower bound on one axis.
int64_t Bottom(const QuantizeBox& c, Axis axis, const int64_t* m) {
    // These are the four terms of Volume that use the lower bound of the axis, signs included.
    // They do not depend on where a cut falls, so Maximize works them out once per axis.
    switch (axis) {
    case kRed:
        return -m[Cell(c.r0, c.g1, c.b1)] + m[Cell(c.r0, c.g1, c.b0)] + m[Cell(c.r0, c.g0, c.b1)] -
               m[Cell(c.r0, c.g0, c.b0)];
    case kGreen:
        return -m[Cell(c.r1, c.g0, c.b1)] + m[Cell(c.r1, c.g0, c.b0)] + m[Cell(c.r0, c.g0, c.b1)] -
               m[Cell(c.r0, c.g0, c.b0)];
    default:
        return -m[Cell(c.r1, c.g1, c.b0)] + m[Cell(c.r1, c.g0, c.b0)] + m[Cell(c.r0, c.g1, c.b0)] -
               m[Cell(c.r0, c.g0, c.b0)];
    }
}

// The part of a box's sum up to position on one axis.
int64_t Top(const QuantizeBox& c, Axis axis, int32_t pos, const int64_t* m) {
    // The other four terms of Volume, with pos in place of the upper bound. Top plus Bottom is the
    // sum from the lower bound up to and including pos; with pos at r1 on red it equals Volume.
    switch (axis) {
    case kRed:
        return m[Cell(pos, c.g1, c.b1)] - m[Cell(pos, c.g1, c.b0)] - m[Cell(pos, c.g0, c.b1)] +
               m[Cell(pos, c.g0, c.b0)];
    case kGreen:
        return m[Cell(c.r1, pos, c.b1)] - m[Cell(c.r1, pos, c.b0)] - m[Cell(c.r0, pos, c.b1)] +
               m[Cell(c.r0, pos, c.b0)];
    default:
        return m[Cell(c.r1, c.g1, pos)] - m[Cell(c.r1, c.g0, pos)] - m[Cell(c.r0, c.g1, pos)] +
               m[Cell(c.r0, c.g0, pos)];
    }
}

// Channel sums and pixel count w of a box or of half a box; a sum divided by w is the mean of that
// channel.
struct Sums {
    int64_t r = 0, g = 0, b = 0, w = 0;
};

Sums BoxSums(const QuantizerState& s, const QuantizeBox& c) {
    return {Volume(c, s.red), Volume(c, s.green), Volume(c, s.blue), Volume(c, s.weight)};
}

// Scores each position by the squared channel sums over the weight, added for both halves. The sum
// of squares of the box is the same wherever it is cut, so the highest score leaves the least
// variance. Positions run from first to last - 1, and position i goes to the lower half. With two
// pixels of levels (0, 0, 0) and (31, 0, 0), each red cut from 1 to 31 scores 63584 and the first,
// 1, is kept; on green and blue one half is always empty and the cut stays -1.
double Maximize(const QuantizerState& s, const QuantizeBox& c, Axis axis, int32_t first, int32_t last,
                int32_t* cut, const Sums& whole) {
    const Sums base{Bottom(c, axis, s.red), Bottom(c, axis, s.green), Bottom(c, axis, s.blue),
                    Bottom(c, axis, s.weight)};
    double best = 0;
    *cut = -1;
    for (int32_t i = first; i < last; ++i) {
        Sums half{base.r + Top(c, axis, i, s.red), base.g + Top(c, axis, i, s.green),
                  base.b + Top(c, axis, i, s.blue), base.w + Top(c, axis, i, s.weight)};
        // An empty half would divide by zero and make a box without pixels, so the position is
        // passed over; the upper half gets the same test below.
        if (half.w == 0)
            continue;
        double value = (static_cast<double>(half.r) * half.r + static_cast<double>(half.g) * half.g +
                        static_cast<double>(half.b) * half.b) /
                       static_cast<double>(half.w);
        half = {whole.r - half.r, whole.g - half.g, whole.b - half.b, whole.w - half.w};
        if (half.w == 0)
            continue;
        value += (static_cast<double>(half.r) * half.r + static_cast<double>(half.g) * half.g +
                  static_cast<double>(half.b) * half.b) /
                 static_cast<double>(half.w);
        // Cell centres are at least 4 in each channel, so a cut with pixels on both sides scores
        // above 0 and is recorded. The strict comparison keeps the lowest position among equals.
        if (value > best) {
            best = value;
            *cut = i;
        }
    }
    return best;
}

// Counts colour cells, not pixels: the whole cube gives 32 * 32 * 32 = 32768, and a box of volume
// 1 cannot be divided further.
int32_t BoxVolume(const QuantizeBox& c) {
    return (c.r1 - c.r0) * (c.g1 - c.g0) * (c.b1 - c.b0);
}

// Splits set1 on the axis with the best score: set1 keeps the part up to the cut and set2 gets the
// rest. When the result is false, neither box has been changed.
bool CutBox(const QuantizerState& s, QuantizeBox* set1, QuantizeBox* set2) {
    const Sums whole = BoxSums(s, *set1);
    int32_t cutR = -1, cutG = -1, cutB = -1;
    const double maxR = Maximize(s, *set1, kRed, set1->r0 + 1, set1->r1, &cutR, whole);
    const double maxG = Maximize(s, *set1, kGreen, set1->g0 + 1, set1->g1, &cutG, whole);
    const double maxB = Maximize(s, *set1, kBlue, set1->b0 + 1, set1->b1, &cutB, whole);
    Axis axis = kBlue;
    // Ties go to red, then to green. If no axis can be cut, all three scores are 0, so red is
    // taken and its cut of -1 reports the failure. Green or blue is reached only with a score
    // above that of red, hence above 0, so a cut exists there.
    if (maxR >= maxG && maxR >= maxB) {
        axis = kRed;
        if (cutR < 0)
            return false;
    } else if (maxG >= maxR && maxG >= maxB) {
        axis = kGreen;
    }
    // set2 must take the upper bounds before the switch lowers one of them in set1, or the old
    // bound would be lost. A red cut at 1 in 0..32 gives 0..1 and 1..32, which share no cell
    // because lower bounds are exclusive.
    set2->r1 = set1->r1;
    set2->g1 = set1->g1;
    set2->b1 = set1->b1;
    switch (axis) {
    case kRed:
        set2->r0 = set1->r1 = cutR;
        set2->g0 = set1->g0;
        set2->b0 = set1->b0;
        break;
    case kGreen:
        set2->g0 = set1->g1 = cutG;
        set2->r0 = set1->r0;
        set2->b0 = set1->b0;
        break;
    case kBlue:
        set2->b0 = set1->b1 = cutB;
        set2->r0 = set1->r0;
        set2->g0 = set1->g0;
        break;
    }
    set1->volume = BoxVolume(*set1);
    set2->volume = BoxVolume(*set2);
    return true;
}

// Integer division drops the fraction of the mean. The sums hold cell centres, so a box of pixels
// at level 31 gives 252, not 255; a box without pixels gives black.
void Mean(const QuantizerState& s, const QuantizeBox& c, uint8_t out[3]) {
    const Sums sums = BoxSums(s, c);
    if (sums.w == 0) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    out[0] = static_cast<uint8_t>(std::clamp<int64_t>(sums.r / sums.w, 0, 255));
    out[1] = static_cast<uint8_t>(std::clamp<int64_t>(sums.g / sums.w, 0, 255));
    out[2] = static_cast<uint8_t>(std::clamp<int64_t>(sums.b / sums.w, 0, 255));
}

// Equal bounds count as inside, so a box that was not cut again after the groups were taken still
// belongs to its own group.
bool Inside(const QuantizeBox& inner, const QuantizeBox& outer) {
    return inner.r0 >= outer.r0 && inner.r1 <= outer.r1 && inner.g0 >= outer.g0 && inner.g1 <= outer.g1 &&
           inner.b0 >= outer.b0 && inner.b1 <= outer.b1;
}

int32_t Distance2(const uint8_t a[3], const uint8_t b[3]) {
    int32_t d = 0;
    for (int i = 0; i < 3; ++i)
        d += (a[i] - b[i]) * (a[i] - b[i]);
    return d;
}

int32_t WholePixels(Fixed v) {
    return v >> 16;
}

}  // namespace colorquantizer_detail

void QuantizerAlloc(QuantizerState* state, bool remap, int32_t rows) {
    *state = QuantizerState{};
    // The slot order is fixed and the locks below rely on it. Without remap slot 5 has size 0 and
    // stays null; the row table has at least one entry, so an image without rows does not skip it.
    const size_t cells = kQuantizeCells;
    const size_t sizes[7] = {cells * sizeof(int64_t), cells * sizeof(int64_t), cells * sizeof(int64_t),
                             cells * sizeof(int64_t), cells * sizeof(double),  remap ? cells : 0,
                             static_cast<size_t>(std::max(rows, 1)) * sizeof(uint8_t*)};
    for (int i = 0; i < 7; ++i) {
        if (sizes[i] == 0)
            continue;
        state->blocks[i] = HandleNew(sizes[i], true);
        // What was made so far is freed before the raise, so a caller has nothing to release.
        // QuantizeColors relies on this, as it allocates outside its try block.
        if (!state->blocks[i]) {
            QuantizerFree(state);
            Raise(err::kMemory);
        }
    }
    state->weight = static_cast<int64_t*>(HandleLock(state->blocks[0]));
    state->red = static_cast<int64_t*>(HandleLock(state->blocks[1]));
    state->green = static_cast<int64_t*>(HandleLock(state->blocks[2]));
    state->blue = static_cast<int64_t*>(HandleLock(state->blocks[3]));
    state->squares = static_cast<double*>(HandleLock(state->blocks[4]));
    state->tags = remap ? static_cast<uint8_t*>(HandleLock(state->blocks[5])) : nullptr;
    state->rows = static_cast<uint8_t**>(HandleLock(state->blocks[6]));
}

void QuantizerFree(QuantizerState* state) {
    for (Handle& block : state->blocks) {
        HandleUnlock(block);
        HandleDispose(block);
        block = nullptr;
    }
    *state = QuantizerState{};
}

void QuantizerHistogram(QuantizerState* state, const QuantizeRequest& request) {
    using colorquantizer_detail::Cell;
    using colorquantizer_detail::WholePixels;
    const QuantizePixMap& image = request.image;
    const int32_t width = WholePixels(image.right) - WholePixels(image.left);
    const int32_t height = WholePixels(image.bottom) - WholePixels(image.top);
    const bool wide = request.format == kQuantizeFormat15;
    const auto add = [state](int32_t r, int32_t g, int32_t b) {
        // Indices are shifted by one so that index 0 on each axis stays zero for the box sums. A
        // pixel counts with the centre of its cell: level 0 as 4, level 31 as 252. The 15-bit
        // pixel 0x7FFF lands in Cell(32, 32, 32).
        const int32_t cell = Cell(r + 1, g + 1, b + 1);
        const int64_t vr = 8 * r + 4, vg = 8 * g + 4, vb = 8 * b + 4;
        state->weight[cell] += 1;
        state->red[cell] += vr;
        state->green[cell] += vg;
        state->blue[cell] += vb;
        state->squares[cell] += static_cast<double>(vr * vr + vg * vg + vb * vb);
    };
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = image.base + static_cast<ptrdiff_t>(y) * image.rowBytes;
        // QuantizerRemap reads the source rows through this table while it writes with a different
        // row length.
        state->rows[y] = row;
        for (int32_t x = 0; x < width; ++x) {
            if (wide) {
                uint16_t v;
                std::memcpy(&v, row + 2 * x, 2);
                add((v >> 10) & 31, (v >> 5) & 31, v & 31);
            } else {
                const int32_t index = 255 - row[x];
                add(request.levelRed[index] & 31, request.levelGreen[index] & 31, request.levelBlue[index] & 31);
            }
        }
    }
}

void QuantizerMoments(QuantizerState* state) {
    using colorquantizer_detail::Cell;
    using colorquantizer_detail::kPlane;
    // Afterwards a cell holds the sum of all cells whose three indices are no greater than its
    // own. The line totals run along blue, the area totals add those lines over green within one
    // red plane, and the cell at red - 1 adds the planes already finished. It must run exactly
    // once per histogram, since a second pass would sum the totals again.
    for (int32_t r = 1; r < kQuantizeLevels; ++r) {
        int64_t areaW[kQuantizeLevels] = {}, areaR[kQuantizeLevels] = {}, areaG[kQuantizeLevels] = {},
                areaB[kQuantizeLevels] = {};
        double area2[kQuantizeLevels] = {};
        for (int32_t g = 1; g < kQuantizeLevels; ++g) {
            int64_t lineW = 0, lineR = 0, lineG = 0, lineB = 0;
            double line2 = 0;
            for (int32_t b = 1; b < kQuantizeLevels; ++b) {
                const int32_t i = Cell(r, g, b);
                lineW += state->weight[i];
                lineR += state->red[i];
                lineG += state->green[i];
                lineB += state->blue[i];
                line2 += state->squares[i];
                areaW[b] += lineW;
                areaR[b] += lineR;
                areaG[b] += lineG;
                areaB[b] += lineB;
                area2[b] += line2;
                const int32_t below = i - kPlane;
                state->weight[i] = state->weight[below] + areaW[b];
                state->red[i] = state->red[below] + areaR[b];
                state->green[i] = state->green[below] + areaG[b];
                state->blue[i] = state->blue[below] + areaB[b];
                state->squares[i] = state->squares[below] + area2[b];
            }
        }
    }
}

// The result is a total over the pixels, not an average, so well-filled boxes are cut earlier. Two
// pixels at red 4 and 252, with green and blue at 4, have squares of 63584 and channel sums of
// 256, 8 and 8, which gives 63584 - 65664 / 2 = 30752.
double QuantizerVariance(const QuantizerState* state, const QuantizeBox& box) {
    using colorquantizer_detail::Volume;
    const colorquantizer_detail::Sums sums = colorquantizer_detail::BoxSums(*state, box);
    if (sums.w == 0)
        return 0;
    const double squares = Volume(box, state->squares);
    return squares - (static_cast<double>(sums.r) * sums.r + static_cast<double>(sums.g) * sums.g +
                      static_cast<double>(sums.b) * sums.b) /
                         static_cast<double>(sums.w);
}

int32_t QuantizerCut(QuantizerState* state, QuantizeBox* boxes, int32_t count, QuantizeBox* groups) {
    using namespace colorquantizer_detail;
    // The first box spans the whole cube and later ones are cut out of it, so the boxes never
    // overlap and together still cover it. count may not exceed 256, the size of the variance
    // table.
    boxes[0] = QuantizeBox{0, kQuantizeLevels - 1, 0, kQuantizeLevels - 1, 0, kQuantizeLevels - 1, 0};
    boxes[0].volume = BoxVolume(boxes[0]);
    double variance[256] = {};
    int32_t next = 0;
    for (int32_t i = 1; i < count; ++i) {
        if (CutBox(*state, &boxes[next], &boxes[i])) {
            variance[next] = boxes[next].volume > 1 ? QuantizerVariance(state, boxes[next]) : 0.0;
            variance[i] = boxes[i].volume > 1 ? QuantizerVariance(state, boxes[i]) : 0.0;
            // If the cuts end before this point, groups keeps what the caller put there;
            // QuantizeColors recognises that by a volume of -1.
            if (i == kGroups && groups)
                std::copy(boxes, boxes + kGroups, groups);
        } else {
            // Variance 0 keeps a box that cannot be cut from being chosen again, and stepping i
            // back gives the next choice the same free slot.
            variance[next] = 0.0;
            --i;
        }
        next = 0;
        double largest = variance[0];
        for (int32_t k = 1; k <= i; ++k)
            if (variance[k] > largest) {
                largest = variance[k];
                next = k;
            }
        // No box has anything left to separate, so the palette is shorter than asked for. After a
        // failed cut i was stepped back, so i + 1 is the number of boxes there too.
        if (largest <= 0.0)
            return i + 1;
    }
    return count;
}

void QuantizerRemap(QuantizerState* state, QuantizeRequest* request, const uint8_t* cellEntries) {
    using colorquantizer_detail::Cell;
    using colorquantizer_detail::WholePixels;
    QuantizePixMap& image = request->image;
    const int32_t width = WholePixels(image.right) - WholePixels(image.left);
    const int32_t height = WholePixels(image.bottom) - WholePixels(image.top);
    const bool wide = request->format == kQuantizeFormat15;
    const int32_t newRowBytes = wide ? image.rowBytes / 2 : image.rowBytes;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = state->rows[y];
        uint8_t* out = image.base + static_cast<ptrdiff_t>(y) * newRowBytes;
        for (int32_t x = 0; x < width; ++x) {
            int32_t cell;
            if (wide) {
                uint16_t v;
                std::memcpy(&v, row + 2 * x, 2);
                cell = Cell(((v >> 10) & 31) + 1, ((v >> 5) & 31) + 1, (v & 31) + 1);
            } else {
                const int32_t index = 255 - row[x];
                cell = Cell((request->levelRed[index] & 31) + 1, (request->levelGreen[index] & 31) + 1,
                            (request->levelBlue[index] & 31) + 1);
            }
            // A 15-bit image shrinks in place to one byte per pixel. With rowBytes 100, pixel 10
            // of row 3 is read at offset 320 and written at 160, so the output does not overtake
            // the input. Bytes are inverted: entry 0, white, becomes 255.
            out[x] = static_cast<uint8_t>(255 - cellEntries[cell]);
        }
    }
    image.rowBytes = newRowBytes;
}

bool QuantizeColors(QuantizeRequest* request) {
    using namespace colorquantizer_detail;
    // Stopping at 254 leaves room for an added white entry within the 256-entry tables. A request
    // for 0 or fewer colours counts as 1.
    const int32_t wanted = std::clamp<int32_t>(request->colors, 1, kQuantizeMaxColors);
    const int32_t height =
        std::max(0, WholePixels(request->image.bottom) - WholePixels(request->image.top));
    QuantizerState state;
    QuantizerAlloc(&state, request->remap != 0, height);
    bool grouped = false;
    try {
        QuantizerHistogram(&state, *request);
        QuantizerMoments(&state);
        QuantizeBox boxes[256];
        QuantizeBox groups[kGroups];
        bool haveGroups = false;
        QuantizeBox* groupOut = request->grouping ? groups : nullptr;
        for (auto& g : groups)
            g.volume = -1;
        const int32_t count = QuantizerCut(&state, boxes, wanted, groupOut);
        haveGroups = request->grouping && groups[0].volume >= 0;

        // Palette: the mean colour of each box.
        uint8_t colors[256][3] = {};
        for (int32_t k = 0; k < count; ++k) {
            Mean(state, boxes[k], colors[k]);
            // Each cell a pixel can fall in, with indices 1 to 32, lies in exactly one box and
            // gets one tag. Cells with an index of 0 are never looked up.
            if (state.tags)
                for (int32_t r = boxes[k].r0 + 1; r <= boxes[k].r1; ++r)
                    for (int32_t g = boxes[k].g0 + 1; g <= boxes[k].g1; ++g)
                        for (int32_t b = boxes[k].b0 + 1; b <= boxes[k].b1; ++b)
                            state.tags[Cell(r, g, b)] = static_cast<uint8_t>(k);
        }

        // Grouping: each entry joins the remembered box that holds it, else
        // the group of the nearest mean colour.
        uint8_t groupOf[256] = {};
        uint8_t representatives[kGroups] = {};
        grouped = haveGroups && wanted > 8;
        if (grouped) {
            uint8_t groupColors[kGroups][3];
            for (int32_t j = 0; j < kGroups; ++j)
                Mean(state, groups[j], groupColors[j]);
            for (int32_t k = 0; k < count; ++k) {
                int32_t group = -1;
                for (int32_t j = 0; j < kGroups && group < 0; ++j)
                    if (Inside(boxes[k], groups[j]))
                        group = j;
                if (group < 0) {
                    int32_t best = 0;
                    for (int32_t j = 1; j < kGroups; ++j)
                        if (Distance2(colors[k], groupColors[j]) < Distance2(colors[k], groupColors[best]))
                            best = j;
                    group = best;
                }
                groupOf[k] = static_cast<uint8_t>(group);
            }
            // The entry nearest to the mean of the group represents it, the first among equals; a
            // group without entries falls back to entry 0.
            for (int32_t j = 0; j < kGroups; ++j) {
                int32_t best = -1;
                for (int32_t k = 0; k < count; ++k)
                    if (groupOf[k] == j &&
                        (best < 0 || Distance2(colors[k], groupColors[j]) < Distance2(colors[best], groupColors[j])))
                        best = k;
                representatives[j] = static_cast<uint8_t>(best < 0 ? 0 : best);
            }
        }

        // White: the first entry lighter than 247 in every channel, else an
        // added entry, else (a full palette) the lightest darkest component.
        int32_t size = count;
        // Level 31 counts as 252 and level 30 as 244, so a box of level 31 passes, and so does an
        // even mix of both, with a mean of 248.
        int32_t white = -1;
        for (int32_t k = 0; k < count && white < 0; ++k)
            if (colors[k][0] > kWhiteFloor && colors[k][1] > kWhiteFloor && colors[k][2] > kWhiteFloor)
                white = k;
        uint8_t whiteColor[3] = {255, 255, 255};
        if (white >= 0) {
            std::copy(colors[white], colors[white] + 3, whiteColor);
        } else if (size < 256) {
            // With 10 boxes white becomes entry 10, and after the exchange below entry 10 holds
            // the colour of box 0 and entry 0 holds white.
            white = size++;
            groupOf[white] = groupOf[0];
        } else {
            white = 0;
            int32_t lightest = -1;
            for (int32_t k = 0; k < count; ++k) {
                const int32_t darkest = std::min({colors[k][0], colors[k][1], colors[k][2]});
                if (darkest > lightest) {
                    lightest = darkest;
                    white = k;
                }
            }
            std::copy(colors[white], colors[white] + 3, whiteColor);
        }
        // Index 0 stands for white; the white entry takes entry 0's colour.
        std::copy(colors[0], colors[0] + 3, colors[white]);
        std::copy(whiteColor, whiteColor + 3, colors[0]);
        for (int32_t k = 0; k < size; ++k) {
            request->paletteRed[k] = colors[k][0];
            request->paletteGreen[k] = colors[k][1];
            request->paletteBlue[k] = colors[k][2];
        }
        request->lastIndex = static_cast<int16_t>(size - 1);

        if (grouped) {
            // The last writes must follow this order: the entry that took over the colour of entry
            // 0 takes its group, then entry 0 gets group 0, which also has to win when white was
            // entry 0 all along.
            const uint8_t groupOfZero = groupOf[0];
            for (int32_t k = 0; k < size; ++k)
                request->entryGroups[k] = static_cast<uint8_t>(groupOf[k] + 1);
            request->entryGroups[white] = static_cast<uint8_t>(groupOfZero + 1);
            request->entryGroups[0] = 0;
            request->groupRepresentatives[0] = 0;
            for (int32_t j = 0; j < kGroups; ++j) {
                // Representatives were chosen by box number, so they follow the exchange of entry
                // 0 and the white entry.
                int32_t rep = representatives[j];
                if (rep == white)
                    rep = 0;
                else if (rep == 0)
                    rep = white;
                request->groupRepresentatives[j + 1] = static_cast<uint8_t>(rep);
            }
        }

        if (request->remap) {
            // Box 0 (and untagged cells) and the white entry's box exchange
            // their indices.
            uint8_t entryOfBox[256];
            for (int32_t k = 0; k < 256; ++k)
                entryOfBox[k] = static_cast<uint8_t>(k);
            // If white came from box 3, boxes 0 and 3 trade indices. If it was added, no box bears
            // its number and only box 0 moves.
            entryOfBox[0] = static_cast<uint8_t>(white);
            if (white < count)
                entryOfBox[white] = 0;
            for (int32_t i = 0; i < kQuantizeCells; ++i)
                state.tags[i] = entryOfBox[state.tags[i]];
            QuantizerRemap(&state, request, state.tags);
        }
    } catch (...) {
        QuantizerFree(&state);
        throw;
    }
    QuantizerFree(&state);
    return grouped;
}

}  // namespace iw

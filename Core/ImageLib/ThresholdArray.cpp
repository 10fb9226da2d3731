/*
 * Turns a screen request into a tile of pixel ranks held in the caller's cache. The request first
 * becomes a whole-pixel cell vector (a, b), which fixes the period s of a row, the g rows of the
 * tile and the shift between its vertical repeats. The pixels of an n x n square then get spot
 * values, are sorted, and hand their ranks to their lattice classes. The cache keeps the request
 * beside the result, so a repeat of the last request returns before this work starts.
 */
#include "Core/ImageLib/ThresholdArray.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <numeric>
#include <tuple>
#include <utility>

namespace iw {
namespace {

struct CellElement {
    int32_t value;
    int32_t order;
    int16_t row, column;
};

// The spot values of the 4 x 4 cell, rows top to bottom.
constexpr int32_t kSmallCell[4][4] = {{8, 2, 7, 1}, {3, 6, 4, 5}, {7, 1, 8, 2}, {4, 5, 3, 6}};

bool SameRequest(const ThresholdRequest& x, const ThresholdRequest& y) {
    return x.resolution == y.resolution && x.spotKind == y.spotKind && x.angle == y.angle && x.frequency == y.frequency;
}

// x, y with a x + b y = gcd(a, b).
void ExtendedGcd(int64_t a, int64_t b, int64_t* x, int64_t* y) {
    // Through the loop a = x0 A + y0 B and b = x1 A + y1 B hold for the original A and B. Each
    // make_pair is complete before tie assigns, so the right-hand sides use the old values.
    int64_t x0 = 1, y0 = 0, x1 = 0, y1 = 1;
    while (b != 0) {
        const int64_t q = a / b;
        std::tie(a, b) = std::make_pair(b, a - q * b);
        std::tie(x0, x1) = std::make_pair(x1, x0 - q * x1);
        std::tie(y0, y1) = std::make_pair(y1, y0 - q * y1);
    }
    *x = x0;
    *y = y0;
}

int64_t Mod(int64_t v, int64_t m) {
    const int64_t r = v % m;
    return r < 0 ? r + m : r;
}

}  // namespace

ThresholdGeometry ThresholdCellGeometry(const ThresholdRequest& request) {
    ThresholdGeometry geo;
    uint32_t frequency = request.frequency < 5 ? 53u : request.frequency;
    const double angle = (request.angle < -360 || request.angle > 360 ? 45.0 : request.angle) * std::numbers::pi / 180.0;
    // A rising frequency shrinks w until the buffers fit or w reaches the minimum cell, which ends
    // the loop. For 300 dpi, 45 degrees and 53 lines, w is 5.66, so a = b = 4, g = 4, p = q = 1, s
    // = 8 and n = 8.
    for (;;) {
        const double w = std::clamp(static_cast<double>(request.resolution) / frequency, kThresholdMinCell, kThresholdMaxCell);
        int64_t a = std::lround(w * std::cos(angle));
        int64_t b = std::lround(w * std::sin(angle));
        // Quarter turns until both components are non-negative.
        for (int turn = 0; turn < 4 && (a < 0 || b < 0); ++turn) {
            const int64_t t = a;
            a = -b;
            b = t;
        }
        const int64_t g = std::gcd(a, b);
        const int64_t p = g ? a / g : 0, q = g ? b / g : 0;
        const int64_t s = (p * p + q * q) * g;
        const int64_t n = a + b;
        // The first product bounds the tile at two bytes a rank; it counts n rows, which is at
        // least g because g divides both components. The second holds n to 50.
        const bool fits = n * (s + 16) * 2 <= kThresholdMaxTileBytes && n * n * 12 <= kThresholdMaxCellBytes;
        if (fits || w <= kThresholdMinCell) {
            geo.a = static_cast<int32_t>(a);
            geo.b = static_cast<int32_t>(b);
            geo.g = static_cast<int32_t>(g);
            geo.p = static_cast<int32_t>(p);
            geo.q = static_cast<int32_t>(q);
            geo.cell = w;
            geo.frequency = frequency;
            return geo;
        }
        ++frequency;
    }
}

uint16_t ComputeThresholdArray(const ThresholdRequest& request, ThresholdCache* cache) {
    if (!cache)
        return kThresholdNoCache;
    if (request.spotKind != 1 && request.spotKind != 2)
        return kThresholdBadSpot;
    // A run that fails for memory leaves valid set with an empty tile, so the tile test is what
    // makes the same request compute again.
    if (cache->valid && SameRequest(cache->request, request) && !cache->tile.empty())
        return 0;
    cache->valid = true;
    cache->request = request;
    cache->tile.clear();
    cache->width = cache->height = 0;
    cache->levels = 0;
    cache->rowShift = 0;
    ++cache->computations;

    const ThresholdGeometry geo = ThresholdCellGeometry(request);
    const int64_t a = geo.a, b = geo.b, g = geo.g;
    const int64_t s = (int64_t{geo.p} * geo.p + int64_t{geo.q} * geo.q) * g;
    const int32_t n = geo.a + geo.b;
    if (g <= 0 || s <= 0 || n <= 0)
        return kThresholdBadSpot;

    // The lattice of cells is spanned by (a, b) and (-b, a) in (column, row).
    // The vector with a vertical step of g gives the shift between the
    // tile's repeats: m b + k a = g, column m a - k b.
    int64_t shift = 0;
    if (a != 0 && b != 0) {
        int64_t m = 0, k = 0;
        ExtendedGcd(b, a, &m, &k);
        shift = Mod(m * a - k * b, s);
    } else if (a == 0) {
        // (0, b) and (-b, 0): square cells along the axes.
        shift = 0;
    }
    // The class of pixel (column x, row y): its position in the S x g tile.
    auto classOf = [&](int64_t x, int64_t y) -> int64_t {
        // Rounds y / g down and takes back the shift of that many repeats. With a = b = 2, g is 2,
        // s is 4 and shift is 2: pixel (0, 2) gives k = 1 and tx = Mod(-2, 4) = 2, the class of
        // pixel (2, 0).
        const int64_t k = (y >= 0 ? y / g : -((-y + g - 1) / g));
        const int64_t ty = y - k * g;
        const int64_t tx = Mod(x - k * shift, s);
        return ty * s + tx;
    };

    std::vector<CellElement> cell;
    std::vector<uint16_t> ranks;
    try {
        cell.reserve(static_cast<size_t>(n) * n);
        // 0xFFFF marks a class without a rank. The geometry limits keep s * g far below it, so no
        // rank can equal it.
        ranks.assign(static_cast<size_t>(s * g), 0xFFFF);
    } catch (const std::bad_alloc&) {
        return kThresholdNoMemory;
    }
    const double f = std::sqrt(static_cast<double>(a * a + b * b));
    const double r = f / 2;
    const double h = std::floor(r + 0.5);
    const double o = n / 2 - (n % 2 == 0 ? 0.5 : 0.0);
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            CellElement e{0, 0, static_cast<int16_t>(i), static_cast<int16_t>(j)};
            if (n == 4) {
                e.value = kSmallCell[i][j];
            } else if (request.spotKind == 1) {
                // u and v are distances from the centre along two perpendicular axes turned with
                // the cell. Inside the diamond u + v <= r the value grows with the distance from
                // the centre; outside, it falls with the distance from a corner, so pixels near
                // the corner come late in the order.
                const double u = std::abs((a * (j + 0.5 - o) - b * (i + 0.5 - o)) / f);
                const double v = std::abs((a * (i + 0.5 - o) + b * (j + 0.5 - o)) / f);
                const double value = u + v <= r ? u * u + v * v
                                                : 2 * (r * r + 100) - ((h + 0.5 - v) * (h + 0.5 - v) + (h + 0.5 - u) * (h + 0.5 - u));
                e.value = static_cast<int32_t>(4 * value);
                e.order = 4 * (i + j);
            } else {
                const int32_t d = j - n / 2, ee = n / 2 - i;
                e.value = static_cast<int32_t>(std::abs(ee * a - d * b - 1));
                e.order = std::abs(d) + std::abs(ee);
            }
            cell.push_back(e);
        }
    }
    std::sort(cell.begin(), cell.end(), [](const CellElement& x, const CellElement& y) {
        if (x.value != y.value)
            return x.value < y.value;
        if (x.order != y.order)
            return x.order < y.order;
        return x.row != y.row ? x.row < y.row : x.column < y.column;
    });
    uint16_t next = 0;
    // The first pixel of a class in sorted order fixes the rank of the whole class, and later ones
    // are passed over. The ranks therefore run from 0 to s * g - 1 without gaps.
    for (const CellElement& e : cell) {
        uint16_t& slot = ranks[static_cast<size_t>(classOf(e.column, e.row))];
        if (slot == 0xFFFF)
            slot = next++;
    }
    // A class the cell did not reach (none should) still gets a rank.
    for (uint16_t& slot : ranks)
        if (slot == 0xFFFF)
            slot = next++;

    try {
        cache->tile.resize(static_cast<size_t>(g * (s + 16)));
    } catch (const std::bad_alloc&) {
        return kThresholdNoMemory;
    }
    // s can be less than 16, so the run-on needs a modulo and not a single wrap: with s = 4 it
    // repeats the row four times.
    for (int64_t y = 0; y < g; ++y)
        for (int64_t x = 0; x < s + 16; ++x)
            cache->tile[static_cast<size_t>(y * (s + 16) + x)] = ranks[static_cast<size_t>(y * s + (x % s))];
    cache->width = static_cast<uint16_t>(s);
    cache->height = static_cast<uint16_t>(g);
    cache->levels = static_cast<uint32_t>(s * g + 1);
    cache->rowShift = static_cast<uint16_t>(shift);
    return 0;
}

}  // namespace iw

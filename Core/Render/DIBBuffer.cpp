/*
 * Creates pixel buffers that suit the display depth, shares their palettes, and edits packed
 * bitmaps in memory. Create chooses a layout again only when the display depth has changed, takes
 * a reference on the system palette if the layout is indexed, then builds the header block and the
 * bitmap from the same values. Palette records sit in one module-wide list and live by their
 * reference count, so a reference taken must go back through ReleasePalette or DIBBuffer::Release.
 * The routines that edit packed bitmaps run Parse first and leave a block it rejects untouched.
 */
#include "Core/Render/DIBBuffer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace iw {

namespace dibbuffer_detail {

// probedDepth starts at -1, so the first Create sees a mismatch and chooses a format. system
// points to a record in the list at head and holds a reference of its own, which keeps that record
// alive between buffers.
struct ModuleState {
    int16_t displayDepth = 32;
    int16_t probedDepth = -1;
    DIBFormatChoice best;
    PaletteRecord* head = nullptr;
    PaletteRecord* system = nullptr;
    bool systemMissing = false;
};
ModuleState& State() {
    static ModuleState state;
    return state;
}

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void Put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i)
        d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The parts of a packed DIB: width, height, bits, row bytes, the row order,
// where the pixels start and how many bytes they take. False for a
// malformed block: a header shorter than 40 bytes, a width, height or depth
// the layout does not have, a colour table larger than the depth allows,
// or pixel rows (the header's image size, or rows x row bytes when it is
// 0, after the channel masks of bit-field compression) that the block does
// not hold in full.
struct DibParts {
    int32_t width = 0, height = 0, bits = 0, rowBytes = 0;
    bool topDown = false;
    size_t offset = 0, size = 0;
    // Row y counted from the top of the image.
    size_t RowAt(int32_t y) const {
        const int32_t stored = topDown ? y : height - 1 - y;
        return offset + static_cast<size_t>(stored) * static_cast<size_t>(rowBytes);
    }
};
bool Parse(const std::vector<uint8_t>& dib, DibParts* out) {
    if (dib.size() < 40)
        return false;
    const uint32_t headerBytes = Le32(dib.data());
    if (headerBytes < 40 || headerBytes > dib.size())
        return false;
    const auto w = static_cast<int32_t>(Le32(dib.data() + 4));
    const auto h = static_cast<int32_t>(Le32(dib.data() + 8));
    const int32_t bits = dib[14] | dib[15] << 8;
    // INT32_MIN is refused because a negative height marks top-down rows and is negated below,
    // which would overflow for that value.
    if (w <= 0 || h == 0 || h == INT32_MIN ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return false;
    // An indexed image with a count of 0 has a full table: 8 bits give 256 entries, so after a
    // 40-byte header the pixels start at 40 + 1024 = 1064. Above 8 bits the count is ignored.
    uint32_t used = Le32(dib.data() + 32);
    if (bits <= 8 && used == 0)
        used = 1u << bits;
    if (bits > 8)
        used = 0;
    if (bits <= 8 && used > (1u << bits))
        return false;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits need 15 bytes, and (120 + 31) / 8 = 18 is
    // cut to 16.
    const int64_t rowBytes = ((int64_t{w} * bits + 31) / 8) & ~int64_t{3};
    if (rowBytes > INT32_MAX)
        return false;
    out->width = w;
    out->height = h < 0 ? -h : h;
    out->topDown = h < 0;
    out->bits = bits;
    out->rowBytes = static_cast<int32_t>(rowBytes);
    // Bit-field compression of 16- and 32-bit pixels puts the three channel
    // masks after a 40-byte header (longer headers hold them inside).
    const size_t masks = (bits == 16 || bits == 32) && Le32(dib.data() + 16) == 3 && headerBytes == 40 ? 12 : 0;
    out->offset = size_t{headerBytes} + size_t{used} * 4 + masks;
    const uint64_t rows = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(out->height);
    uint64_t image = Le32(dib.data() + 20);
    if (image == 0)
        image = rows;
    // The offset is compared with the block size before being subtracted from it, since the
    // unsigned difference would otherwise wrap. By this point out is partly filled, so a caller
    // must not use it after a false return.
    if (image < rows || out->offset > dib.size() || image > dib.size() - out->offset)
        return false;
    out->size = static_cast<size_t>(image);
    return true;
}

}  // namespace dibbuffer_detail

int DIBFormatBits(int16_t format) {
    static constexpr int kBits[8] = {1, 2, 4, 8, 16, 16, 24, 32};
    return format >= 0 && format < 8 ? kBits[format] : 0;
}

// Times the layouts that suit the depth and keeps the fastest. A candidate must be strictly
// quicker than the best so far, so ties go to the earlier one, and if none gets below 0x7FF0 the
// default choice stays. The first layout is timed twice and its better result counts.
DIBFormatChoice ChooseDIBFormat(int16_t depth, const DIBTimingTest& timing) {
    DIBFormatChoice best;
    if (!timing)
        return best;  // plat's 32-bit top-down layout
    int32_t bestTime = 0x7FF0;
    auto test = [&](int16_t format, bool bottomUp) {
        const int32_t t = timing(format, bottomUp);
        if (t < bestTime) {
            bestTime = t;
            best = DIBFormatChoice{format, bottomUp};
        }
    };
    if (depth == 16) {
        test(kDibFormat555, true);
        test(kDibFormat555, true);
        test(kDibFormat555, false);
        test(kDibFormat565, true);
        test(kDibFormat565, false);
        if (bestTime > 0x7000)
            test(kDibFormat24, true);
    } else if (depth == 24) {
        test(kDibFormat24, true);
        test(kDibFormat24, true);
        test(kDibFormat24, false);
        test(kDibFormat32, true);
        test(kDibFormat32, false);
    } else {
        const int16_t own = depth <= 1 ? 0 : depth <= 2 ? 1 : depth <= 4 ? 2 : depth <= 8 ? 3 : kDibFormat32;
        test(own, true);
        test(own, true);
        test(own, false);
    }
    return best;
}

// Maps a colour cut to 4 bits a channel to a palette index: red 0x80, green 0x40, blue 0xF0 is
// cell 0x84F. Each colour claims cells in a cube around itself, and the cube grows until every
// cell has an owner. Indices are bytes, so colours past the first 256 are not used; an empty
// palette leaves the table all 0.
void BuildInverseTable(const std::vector<plat::RgbQuad>& colors, uint8_t table[4096]) {
    uint8_t distance[4096];
    std::fill(distance, distance + 4096, uint8_t{255});
    std::fill(table, table + 4096, uint8_t{0});
    auto level = [](int c) { return c == 15 ? 255 : 16 * c; };
    int assigned = 0;
    for (int radius = 3; radius <= 15 && assigned < 4096; ++radius) {
        for (size_t i = 0; i < colors.size() && i < 256; ++i) {
            const plat::RgbQuad& c = colors[i];
            const int r4 = c.red >> 4, g4 = c.green >> 4, b4 = c.blue >> 4;
            for (int r = std::max(0, r4 - radius); r <= std::min(15, r4 + radius); ++r)
                for (int g = std::max(0, g4 - radius); g <= std::min(15, g4 + radius); ++g)
                    for (int b = std::max(0, b4 - radius); b <= std::min(15, b4 + radius); ++b) {
                        // 255 marks a cell without an owner, so distances are capped at 254 to let
                        // even the farthest colour claim a free cell. On equal distances the
                        // earlier claim stands.
                        const int d = std::min(254, std::abs(c.red - level(r)) + std::abs(c.green - level(g)) +
                                                        std::abs(c.blue - level(b)));
                        const int cell = (r << 8) | (g << 4) | b;
                        if (d < distance[cell]) {
                            if (distance[cell] == 255)
                                ++assigned;
                            distance[cell] = static_cast<uint8_t>(d);
                            table[cell] = static_cast<uint8_t>(i);
                        }
                    }
        }
    }
}

// The caller gets one reference, whether the record was found or made, and returns it with
// ReleasePalette. Palettes match only with the same colours in the same order, because pixels hold
// indices; the reserved byte plays no part. Null means the record could not be allocated.
PaletteRecord* FindOrAddPalette(const std::vector<plat::RgbQuad>& colors) {
    auto& state = dibbuffer_detail::State();
    auto same = [&](const PaletteRecord* r) {
        if (r->colors.size() != colors.size())
            return false;
        for (size_t i = 0; i < colors.size(); ++i)
            if (r->colors[i].red != colors[i].red || r->colors[i].green != colors[i].green ||
                r->colors[i].blue != colors[i].blue)
                return false;
        return true;
    };
    for (PaletteRecord* r = state.head; r; r = r->next)
        if (same(r)) {
            ++r->refCount;
            return r;
        }
    auto* record = new (std::nothrow) PaletteRecord;
    if (!record)
        return nullptr;
    record->colors = colors;
    for (auto& c : record->colors)
        c.reserved = 0;
    BuildInverseTable(record->colors, record->inverse);
    record->refCount = 1;
    record->next = state.head;
    state.head = record;
    return record;
}

void ReleasePalette(PaletteRecord* record) {
    if (!record || --record->refCount > 0)
        return;
    auto& state = dibbuffer_detail::State();
    for (PaletteRecord** p = &state.head; *p; p = &(*p)->next)
        if (*p == record) {
            *p = record->next;
            break;
        }
    // The cached pointer must not outlive the record; once it is null, the next
    // GetSystemPaletteRecord looks the colours up again.
    if (state.system == record)
        state.system = nullptr;
    delete record;
}

int32_t PaletteRecordCount() {
    int32_t n = 0;
    for (PaletteRecord* r = dibbuffer_detail::State().head; r; r = r->next)
        ++n;
    return n;
}

void SetDIBDisplayDepth(int16_t bits) {
    dibbuffer_detail::State().displayDepth = bits;
}

int16_t DIBDisplayDepth() {
    return dibbuffer_detail::State().displayDepth;
}

void SetSystemPaletteMissing(bool missing) {
    dibbuffer_detail::State().systemMissing = missing;
}

// The pointer returned is borrowed: the reference taken here belongs to the module state, so a
// caller that keeps the record must raise refCount itself, as Create does.
PaletteRecord* GetSystemPaletteRecord() {
    auto& state = dibbuffer_detail::State();
    if (state.displayDepth > 8 || state.systemMissing)
        return nullptr;
    if (!state.system) {
        // The display's colours: the palette of plat's 8-bit bitmaps.
        plat::Bitmap probe = plat::Bitmap::create(1, 1, state.displayDepth <= 8 ? 8 : 32);
        std::vector<plat::RgbQuad> colors = probe.colorTable();
        if (colors.empty())
            return nullptr;
        state.system = FindOrAddPalette(colors);
    }
    return state.system;
}

// Overwrites the fields without releasing anything, so the record must not hold a palette
// reference at this point.
void DIBBuffer::Init(DIBBuffer* record) {
    *record = DIBBuffer{};
}

// May be called repeatedly, as ReleasePalette ignores the null left here. pixels points into the
// bitmap's storage and is cleared with it; the size, format and user word stay.
void DIBBuffer::Release(DIBBuffer* record) {
    ReleasePalette(record->palette);
    record->palette = nullptr;
    record->bitmap = plat::Bitmap();
    record->info.clear();
    record->pixels = nullptr;
}

void DIBBuffer::SetUserWord(DIBBuffer* record, intptr_t value) {
    record->userWord = value;
}

// The record must already be initialised, since its old contents are released first. After a
// failure pixels is null, but size and format may be set and a palette reference may be held until
// the next Release or Create.
bool DIBBuffer::Create(DIBBuffer* record, const plat::Rect& rect) {
    using namespace dibbuffer_detail;
    Release(record);
    auto& state = State();
    if (state.probedDepth != state.displayDepth) {
        state.best = ChooseDIBFormat(state.displayDepth, nullptr);
        // With no timing test the choice is the default layout, so indexed displays get their
        // format here. Depths 2 and 4 both take format 2, which has 4 bits a pixel.
        if (state.displayDepth <= 8)
            state.best.format = state.displayDepth <= 1 ? 0 : state.displayDepth <= 4 ? 2 : 3;
        state.probedDepth = state.displayDepth;
    }
    record->format = state.best.format;
    record->bits = static_cast<int16_t>(DIBFormatBits(record->format));
    record->bottomUp = state.best.bottomUp;
    const int64_t width = int64_t{rect.right} - rect.left, height = int64_t{rect.bottom} - rect.top;
    // Sizes whose rows or pixel area 32 bits cannot count make no bitmap.
    const int64_t rowBytes = ((width * record->bits + 31) / 8) & ~int64_t{3};
    if (width <= 0 || height <= 0 || rowBytes * height > INT32_MAX)
        return false;
    record->width = static_cast<int32_t>(width);
    record->height = static_cast<int32_t>(height);
    record->rowBytes = static_cast<int32_t>(rowBytes);
    record->reserved = 0;
    std::vector<plat::RgbQuad> colors;
    if (record->format <= 3) {
        PaletteRecord* system = GetSystemPaletteRecord();
        if (!system)
            return false;
        ++system->refCount;
        record->palette = system;
        colors = system->colors;
        // The palette can hold more colours than the layout can index: a 4-bit buffer lists the
        // first 16. The shared record is not shortened.
        if (colors.size() > (size_t{1} << record->bits))
            colors.resize(size_t{1} << record->bits);
        record->info.assign(40 + 4 * colors.size(), 0);
    } else {
        record->info.assign(52, 0);
    }
    // The bitmap-information header (a negative height for top-down rows),
    // then the colour table or, for 5-6-5, the three channel masks.
    std::vector<uint8_t>& info = record->info;
    Put32(info, 0, 40);
    Put32(info, 4, static_cast<uint32_t>(record->width));
    Put32(info, 8, static_cast<uint32_t>(record->bottomUp ? record->height : -record->height));
    info[12] = 1;  // planes
    info[14] = static_cast<uint8_t>(record->bits);
    Put32(info, 16, record->format == kDibFormat565 ? 3u : 0u);
    Put32(info, 20, static_cast<uint32_t>(record->rowBytes) * static_cast<uint32_t>(record->height));
    Put32(info, 32, static_cast<uint32_t>(colors.size()));
    Put32(info, 36, static_cast<uint32_t>(colors.size()));
    for (size_t i = 0; i < colors.size(); ++i) {
        info[40 + 4 * i] = colors[i].blue;
        info[41 + 4 * i] = colors[i].green;
        info[42 + 4 * i] = colors[i].red;
    }
    if (record->format == kDibFormat565) {
        Put32(info, 40, 0xF800);
        Put32(info, 44, 0x07E0);
        Put32(info, 48, 0x001F);
    }
    record->bitmap = plat::Bitmap::create(record->width, record->height, record->bits, !record->bottomUp, colors);
    if (record->bitmap.empty())
        return false;
    record->pixels = record->bitmap.bits();
    return true;
}

void FillDIBBits(std::vector<uint8_t>& dib, uint8_t value) {
    dibbuffer_detail::DibParts parts;
    if (!dibbuffer_detail::Parse(dib, &parts))
        return;
    // Row padding is filled too. The value is raw pixel data: 0x11 in a 4-bit image sets each
    // pixel to index 1.
    std::fill(dib.begin() + static_cast<long>(parts.offset),
              dib.begin() + static_cast<long>(parts.offset + parts.size), value);
}

void InvertDIBBits(std::vector<uint8_t>& dib) {
    dibbuffer_detail::DibParts parts;
    if (!dibbuffer_detail::Parse(dib, &parts))
        return;
    // In indexed images this flips indices, not colours: with 8 bits, index 3 becomes 252. A
    // second call restores the block.
    for (size_t i = parts.offset; i < parts.offset + parts.size; ++i)
        dib[i] = static_cast<uint8_t>(~dib[i]);
}

// Corner 0 takes the source rectangle's top left, corner 1 lies across from it and corner 3 down;
// corner 2 is not read but follows from the others. Destination y runs upward, so in an upright
// copy corner 3 has a smaller y than corner 0. Both blocks must have the same depth, and indices
// are copied without conversion, so colours carry over only if the colour tables agree.
void BlitDIBToParallelogram(const std::vector<uint8_t>& source, std::vector<uint8_t>& destination,
                            const plat::Rect& sr, const FixedPoint c[4], bool) {
    using namespace dibbuffer_detail;
    DibParts s, d;
    if (!Parse(source, &s) || !Parse(destination, &d) || s.bits != d.bits)
        return;
    if (s.bits != 1 && s.bits != 4 && s.bits != 8 && s.bits != 24)
        return;
    const int64_t w = int64_t{sr.right} - sr.left, h = int64_t{sr.bottom} - sr.top;
    // The two edges: across (corner 1 - corner 0) and down (corner 3 -
    // corner 0), in destination pixels; an empty or degenerate one copies
    // nothing.
    const double ox = FixedToDouble(c[0].x), oy = FixedToDouble(c[0].y);
    const double ax = FixedToDouble(c[1].x) - ox, ay = FixedToDouble(c[1].y) - oy;
    const double bx = FixedToDouble(c[3].x) - ox, by = FixedToDouble(c[3].y) - oy;
    const double det = ax * by - ay * bx;
    if ((ax == 0 && ay == 0) || (bx == 0 && by == 0) || det == 0 || w <= 0 || h <= 0)
        return;
    // Each destination pixel whose centre lies inside the parallelogram
    // takes the source pixel mapped there, so that an enlarged or turned
    // copy has no gaps; the walk covers the parallelogram's bounds cut to
    // the destination (nothing is written outside a bitmap).
    const double xs[4] = {ox, ox + ax, ox + bx, ox + ax + bx}, ys[4] = {oy, oy + ay, oy + by, oy + ay + by};
    const double left = std::max(0.0, std::floor(*std::min_element(xs, xs + 4)));
    const double right = std::min(static_cast<double>(d.width), std::ceil(*std::max_element(xs, xs + 4)));
    const double bottom = std::max(0.0, std::floor(*std::min_element(ys, ys + 4)));
    const double top = std::min(static_cast<double>(d.height), std::ceil(*std::max_element(ys, ys + 4)));
    for (auto dy = static_cast<int32_t>(bottom); dy < static_cast<int32_t>(top); ++dy) {
        // Destination rows are counted from the bottom row.
        uint8_t* out = destination.data() + d.RowAt(d.height - 1 - dy);
        const double py = dy + 0.5 - oy;
        for (auto dx = static_cast<int32_t>(left); dx < static_cast<int32_t>(right); ++dx) {
            const double px = dx + 0.5 - ox;
            // Solves p = u * across + v * down for the pixel centre. With across (20, 0), down (0,
            // 10) and p (5.5, 2.5), det is 200, u is 0.275 and v is 0.25; a 10 by 10 source then
            // gives column 2, row 2.
            const double u = (px * by - py * bx) / det, v = (ax * py - ay * px) / det;
            if (!(u >= 0 && u < 1 && v >= 0 && v < 1))
                continue;
            // Rounding can lift u * w to w even when u is below 1, hence the cap at the last
            // column.
            const int64_t sx = sr.left + std::min(w - 1, static_cast<int64_t>(u * static_cast<double>(w)));
            const int64_t sy = sr.top + std::min(h - 1, static_cast<int64_t>(v * static_cast<double>(h)));
            // The source rectangle may reach beyond its bitmap; destination pixels mapped there
            // keep their value.
            if (sx < 0 || sx >= s.width || sy < 0 || sy >= s.height)
                continue;
            const uint8_t* in = source.data() + s.RowAt(static_cast<int32_t>(sy));
            switch (s.bits) {
                case 1:
                    // A 1-bit copy only clears bits: a source 1 leaves the destination pixel as it
                    // was. The leftmost pixel is the high bit, so sx = 10 is bit 5 of byte 1.
                    if (!((in[sx / 8] >> (7 - sx % 8)) & 1))
                        out[dx / 8] = static_cast<uint8_t>(out[dx / 8] & ~(0x80 >> (dx % 8)));
                    break;
                case 4: {
                    // Even pixels sit in the high four bits, odd ones in the low four; the
                    // neighbour sharing the destination byte has to be preserved.
                    const uint8_t value = static_cast<uint8_t>(sx % 2 ? in[sx / 2] & 0x0F : in[sx / 2] >> 4);
                    uint8_t& o = out[dx / 2];
                    o = dx % 2 ? static_cast<uint8_t>((o & 0xF0) | value)
                               : static_cast<uint8_t>((o & 0x0F) | (value << 4));
                    break;
                }
                case 8:
                    out[dx] = in[sx];
                    break;
                default:
                    std::memcpy(out + 3 * dx, in + 3 * sx, 3);
                    break;
            }
        }
    }
}

// Starting from corner 0 lets the corners come in any order; four equal points give a rectangle of
// zero size.
void QuadBounds(const FixedPoint quad[4], FixedRect* out) {
    FixedRect r{quad[0].x, quad[0].y, quad[0].x, quad[0].y};
    for (int i = 1; i < 4; ++i) {
        r.x0 = std::min(r.x0, quad[i].x);
        r.y0 = std::min(r.y0, quad[i].y);
        r.x1 = std::max(r.x1, quad[i].x);
        r.y1 = std::max(r.y1, quad[i].y);
    }
    *out = r;
}

}  // namespace iw

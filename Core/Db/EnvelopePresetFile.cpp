/*
 * Turns the bytes of a presets file into preset records and back. Reading goes through one forward
 * cursor whose calls answer false when too few bytes are left; that false travels up through the
 * record parser, and the file reader then returns the presets finished so far with complete still
 * false. Writing puts out the same fields in the same order, so a change to the layout has to be
 * made on both sides.
 */
#include "Core/Db/EnvelopePresetFile.h"

#include <string_view>

#include "Core/Object/ByteOrder.h"

namespace iw {

namespace {

constexpr std::string_view kBuiltInPrefix = "___";

// A cursor over the bytes that never reads past their end.
class PresetByteReader {
public:
    explicit PresetByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // at_ moves only after a length check, so it never passes the size and this unsigned
    // difference cannot wrap.
    size_t left() const { return bytes_.size() - at_; }
    bool Int32(int32_t& v) {
        if (left() < 4) return false;
        v = static_cast<int32_t>(LoadLE32(bytes_.data() + at_));
        at_ += 4;
        return true;
    }
    bool Int16(int16_t& v) {
        if (left() < 2) return false;
        v = static_cast<int16_t>(LoadLE16(bytes_.data() + at_));
        at_ += 2;
        return true;
    }
    bool Byte(uint8_t& v) {
        if (left() < 1) return false;
        v = bytes_[at_++];
        return true;
    }
    bool Bytes(size_t n, std::string& out) {
        if (left() < n) return false;
        out.assign(reinterpret_cast<const char*>(bytes_.data() + at_), n);
        at_ += n;
        return true;
    }
    bool Point(FixedPoint& p) { return Int32(p.x) && Int32(p.y); }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

class PresetByteWriter {
public:
    void Int32(int32_t v) {
        uint8_t b[4];
        StoreLE32(b, static_cast<uint32_t>(v));
        out.insert(out.end(), b, b + 4);
    }
    void Int16(int16_t v) {
        uint8_t b[2];
        StoreLE16(b, static_cast<uint16_t>(v));
        out.insert(out.end(), b, b + 2);
    }
    void Byte(uint8_t v) { out.push_back(v); }
    void Point(const FixedPoint& p) {
        Int32(p.x);
        Int32(p.y);
    }
    std::vector<uint8_t> out;
};

bool ReadRecord(PresetByteReader& in, EnvelopePreset& p) {
    // The stored length may be up to 258 bytes, 255 plus the three-byte prefix. The limit is
    // applied again once the prefix is cut, so a 257-byte name passes only when it starts with the
    // prefix.
    int32_t nameLength = 0;
    if (!in.Int32(nameLength) || nameLength < 0 ||
        static_cast<size_t>(nameLength) > kMaxPresetNameBytes + kBuiltInPrefix.size())
        return false;
    if (!in.Bytes(static_cast<size_t>(nameLength), p.name)) return false;
    bool prefixed = false;
    if (p.name.starts_with(kBuiltInPrefix)) {
        p.name.erase(0, kBuiltInPrefix.size());
        prefixed = true;
    }
    if (p.name.size() > kMaxPresetNameBytes) return false;
    int32_t count = 0;
    if (!in.Int32(p.left) || !in.Int32(p.top) || !in.Int32(p.right) || !in.Int32(p.bottom) || !in.Int32(count))
        return false;
    if (count < kMinPresetPoints || count > kMaxPresetPoints) return false;
    // Each point takes 28 bytes and a 4-byte fraction; the extra fraction, the corners and the
    // flag add 21, so 4 points need 149 bytes. Checking this before the resizes keeps a false
    // count from reserving memory for points the file does not hold.
    const size_t body = static_cast<size_t>(count) * (kPresetPointBytes + 4) + 4 + 16 + 1;
    if (in.left() < body) return false;
    p.points.resize(static_cast<size_t>(count));
    for (EnvelopePresetPoint& pt : p.points) {
        if (!in.Int16(pt.kind) || !in.Byte(pt.marks) || !in.Byte(pt.handleModes) || !in.Point(pt.anchor) ||
            !in.Point(pt.in) || !in.Point(pt.out))
            return false;
    }
    p.fractions.resize(static_cast<size_t>(count) + 1);
    for (Fixed& f : p.fractions)
        if (!in.Int32(f)) return false;
    for (int32_t& c : p.corners)
        if (!in.Int32(c)) return false;
    if (!EnvelopeCornersValid(p.corners, count)) return false;
    uint8_t flag = 0;
    if (!in.Byte(flag) || flag > 1) return false;
    p.builtIn = flag != 0 || prefixed;
    return true;
}

}  // namespace

// Counts the steps, taken in a circle, that go down. Corners 4, 6, 0, 2 go down once (6 to 0) and
// pass; 0, 4, 2, 6 go down twice (4 to 2, 6 to 0) and fail. A single descent also rules out equal
// corners that are not neighbours.
bool EnvelopeCornersValid(const std::array<int32_t, 4>& corners, int32_t pointCount) {
    int descents = 0;
    for (size_t k = 0; k < 4; ++k) {
        const int32_t c = corners[k];
        const int32_t next = corners[(k + 1) % 4];
        if (c < 0 || c >= pointCount || c == next) return false;
        if (next < c) ++descents;
    }
    return descents == 1;
}

PresetReadResult ReadEnvelopePresetFile(std::span<const uint8_t> bytes) {
    PresetReadResult result;
    if (bytes.size() > kMaxPresetFileBytes) return result;
    PresetByteReader in(bytes);
    int32_t count = 0;
    // Dividing the bytes left by the smallest record size, 41, bounds the count without a product
    // that could overflow.
    if (!in.Int32(count) || count < 0 || static_cast<size_t>(count) > in.left() / kMinPresetRecordBytes)
        return result;
    for (int32_t i = 0; i < count; ++i) {
        EnvelopePreset p;
        if (!ReadRecord(in, p)) return result;
        result.presets.push_back(std::move(p));
    }
    result.complete = true;
    return result;
}

std::vector<uint8_t> WriteEnvelopePresetFile(std::span<const EnvelopePreset> presets) {
    PresetByteWriter w;
    w.Int32(static_cast<int32_t>(presets.size()));
    for (const EnvelopePreset& p : presets) {
        w.Int32(static_cast<int32_t>(p.name.size()));
        w.out.insert(w.out.end(), p.name.begin(), p.name.end());
        w.Int32(p.left);
        w.Int32(p.top);
        w.Int32(p.right);
        w.Int32(p.bottom);
        w.Int32(static_cast<int32_t>(p.points.size()));
        for (const EnvelopePresetPoint& pt : p.points) {
            w.Int16(pt.kind);
            w.Byte(pt.marks);
            w.Byte(pt.handleModes);
            w.Point(pt.anchor);
            w.Point(pt.in);
            w.Point(pt.out);
        }
        // Writes one value more than there are points, with 0 for missing ones, because the reader
        // derives the number of fractions from the point count.
        for (size_t i = 0; i <= p.points.size(); ++i) w.Int32(i < p.fractions.size() ? p.fractions[i] : 0);
        for (int32_t c : p.corners) w.Int32(c);
        w.Byte(p.builtIn ? 1 : 0);
    }
    // A member is not moved implicitly on return, so without the move the buffer would be copied.
    return std::move(w.out);
}

}  // namespace iw

/*
 * Reads a stored blob into grey levels, edits them in memory and writes them back to the image
 * through a property command. A GreyMapEdit works with two copies of the map, the bars on show and
 * a reference. Direct edits change the bars, and TakeReference later copies them to the reference;
 * lightness and contrast steps compute the bars anew from that reference. A direct edit therefore
 * needs EndEdit before the next step, or the step starts from the older reference and loses the
 * edit. Nothing reaches the document until ApplyGreyMap runs.
 */
#include "Win/Panels/GreyMap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Core/Command/PropCmd.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Props/Data.h"
#include "Core/Props/PropLst.h"

namespace iw {

namespace greymap_detail {

constexpr int32_t kEditImageCommandName = 96;

// The denominator must be positive, since it is also what pushes the quotient away from zero. For
// 400 / 15 this computes (800 + 15) / 30 = 27.
int32_t RoundDiv(int64_t numerator, int64_t denominator) {
    // Half away from zero, as the steppers round.
    const int64_t twice = 2 * numerator;
    const int64_t q = (twice + (twice >= 0 ? denominator : -denominator)) / (2 * denominator);
    return static_cast<int32_t>(q);
}

// n must be at least 2, because the range is divided by n - 1. Sixteen levels give 0, 13, 27, 40
// and so on to 200; the negative takes the same values from 200 and starts 200, 187, 173.
std::vector<int32_t> Ramp(int32_t n, bool negative) {
    std::vector<int32_t> map(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t v = RoundDiv(int64_t(kGreyMapWhite) * i, n - 1);
        map[static_cast<size_t>(i)] = negative ? kGreyMapWhite - v : v;
    }
    return map;
}

int32_t SnapTwoLevel(int32_t value) { return value > 100 ? kGreyMapWhite : kGreyMapBlack; }

}  // namespace greymap_detail

namespace gmd = greymap_detail;

const std::array<int32_t, 101>& GreyMapGainTable() {
    static const std::array<int32_t, 101> table = [] {
        std::array<int32_t, 101> t{};
        for (int c = 0; c <= 100; ++c) {
            // The limit of 88 degrees keeps contrast 100 away from 90 degrees, where the tangent
            // has no finite value.
            const double degrees = std::min(0.9 * c, 88.0);
            t[static_cast<size_t>(c)] =
                static_cast<int32_t>(std::lround(64.0 * std::tan(degrees * std::numbers::pi / 180.0)));
        }
        return t;
    }();
    return table;
}

std::vector<int32_t> ReadGreyMap(const Object* lightControl, int32_t levels, bool transparent) {
    const int32_t n = levels <= 2 ? 2 : 16;
    auto* data = ObjectCast<Data>(const_cast<Object*>(lightControl));
    // Counts whole 16-bit entries: an odd last byte is dropped and entries beyond n are ignored.
    const int32_t stored = data ? std::min(data->GetByteCount() / 2, n) : 0;
    if (stored <= 0) {
        if (transparent && n == 16) {
            std::vector<int32_t> map(16, kGreyMapBlack);
            std::fill(map.begin() + 8, map.end(), kGreyMapWhite);
            return map;
        }
        return gmd::Ramp(n, false);
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(stored) * 2);
    data->ReadBytes(0, stored * 2, bytes.data());
    std::vector<int32_t> map(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // With three stored entries, levels 3 to 15 all take entry 2.
        const int32_t k = std::min(i, stored - 1);
        // Read as signed, so 0xFFFF counts as -1 and ends up black; read as unsigned it would be
        // limited to white.
        int32_t v = static_cast<int16_t>(LoadBE16(bytes.data() + 2 * k));
        v = std::clamp(v, kGreyMapBlack, kGreyMapWhite);
        if (transparent)
            v = v < 100 ? kGreyMapBlack : kGreyMapWhite;
        map[static_cast<size_t>(i)] = v;
    }
    return map;
}

OPtr<Object> MakeGreyMapData(const std::vector<int32_t>& map) {
    const auto bytes = static_cast<int32_t>(map.size() * 2);
    OPtr<Data> data(NewData(bytes));
    std::vector<uint8_t> be(static_cast<size_t>(bytes));
    for (size_t i = 0; i < map.size(); ++i)
        StoreBE16(be.data() + 2 * i, static_cast<uint16_t>(std::clamp(map[i], kGreyMapBlack, kGreyMapWhite)));
    data->WriteBytes(0, bytes, be.data());
    return OPtr<Object>(data.get());
}

void ApplyGreyMap(DocMan* document, Element* image, const std::vector<int32_t>& map) {
    if (!document || !image || map.empty())
        return;
    OPtr<Object> value = MakeGreyMapData(map);
    OPtr<PropCmd> command(PropCmd::Create(document, GetCommandName(gmd::kEditImageCommandName),
                                          PropKey(Key::kLightControl), value.get(), image, false, false));
    document->DoCommand(command.get());
}

GreyMapEdit::GreyMapEdit(int32_t bitsPerSample, bool transparent, const Object* lightControl)
    : oneBit_(bitsPerSample == 1) {
    opening_ = ReadGreyMap(lightControl, oneBit_ ? 2 : 16, transparent);
    bars_ = opening_;
    // A one-bit image gets mode 1 even when it is transparent.
    mode_ = oneBit_ ? 1 : (transparent ? 2 : 3);
    checked_ = mode_ == 2 ? kGreyModeTransparent : mode_ == 3 ? kGreyModeGrey : kGreyModeTwoLevelA;
    openingChecked_ = checked_;
    // Must come after the bars are filled, as it searches them for the smallest and largest level.
    TakeReference();
}

std::vector<int32_t> GreyMapEdit::ClippedMap() const {
    std::vector<int32_t> map = bars_;
    for (int32_t& v : map)
        v = std::clamp(v, kGreyMapBlack, kGreyMapWhite);
    return map;
}

// The midpoint is the level that contrast leaves in place while the others spread from it or close
// in on it. For levels from 0 to 200 it is 100; for 0 to 13 it is 14 / 2 = 7. Bars outside 0 to
// 200 are taken as they stand.
void GreyMapEdit::TakeReference() {
    reference_ = bars_;
    contrast_ = kGreyMapContrastNeutral;
    lightness_ = 0;
    offset_ = 0;
    const auto [lo, hi] = std::minmax_element(reference_.begin(), reference_.end());
    smallest_ = static_cast<int32_t>(lo - reference_.begin());
    largest_ = static_cast<int32_t>(hi - reference_.begin());
    midpoint_ = (*lo + *hi + 1) / 2;
}

// The values must hold an entry for every bar. An already set changed flag stays set when nothing
// differs.
std::vector<int32_t> GreyMapEdit::SetAll(const std::vector<int32_t>& values) {
    std::vector<int32_t> changed;
    for (size_t i = 0; i < bars_.size(); ++i)
        if (bars_[i] != values[i]) {
            bars_[i] = values[i];
            changed.push_back(static_cast<int32_t>(i));
        }
    if (!changed.empty())
        changed_ = true;
    return changed;
}

std::vector<int32_t> GreyMapEdit::SetBar(int32_t index, int32_t value) {
    return SetBars(index, index, value);
}

// Leaves the reference alone, so a drag may call this many times and still count as one edit when
// EndEdit runs.
std::vector<int32_t> GreyMapEdit::SetBars(int32_t from, int32_t to, int32_t value) {
    const int32_t last = Levels() - 1;
    from = std::clamp(from, 0, last);
    to = std::clamp(to, 0, last);
    if (from > to)
        std::swap(from, to);
    std::vector<int32_t> values = bars_;
    if (IsTwoLevel())
        value = gmd::SnapTwoLevel(value);
    for (int32_t i = from; i <= to; ++i)
        values[static_cast<size_t>(i)] = value;
    if (oneBit_ && IsTwoLevel() && from == to) {
        // The two bars of a one-bit image stay opposite.
        values[static_cast<size_t>(1 - from)] = value == kGreyMapWhite ? kGreyMapBlack : kGreyMapWhite;
    }
    std::vector<int32_t> changed = SetAll(values);
    // Set even when no bar got a new value.
    changed_ = true;
    return changed;
}

void GreyMapEdit::Select(int32_t index) { selected_ = std::clamp(index, 0, Levels() - 1); }

void GreyMapEdit::MoveSelection(int32_t count) { Select(selected_ + count); }

// The two-level modes look only at the sign of the count. Otherwise the sum is limited, so a bar
// that a lightness step took to 230 drops straight to 200 on the first step down.
std::vector<int32_t> GreyMapEdit::StepSelected(int32_t count) {
    const int32_t v = bars_[static_cast<size_t>(selected_)];
    if (IsTwoLevel())
        return SetBar(selected_, count > 0 ? kGreyMapWhite : kGreyMapBlack);
    return SetBar(selected_, std::clamp(v + count, kGreyMapBlack, kGreyMapWhite));
}

void GreyMapEdit::EndEdit() { TakeReference(); }

// Starts from the reference and not from the bars, so rounding does not build up over many steps
// and levels pushed out of range can come back. Contrast 51 has gain 66: around midpoint 100,
// level 200 becomes 103 + 100 = 203 and level 0 becomes -3.
std::vector<int32_t> GreyMapEdit::Recompute() {
    const int32_t gain = GreyMapGainTable()[static_cast<size_t>(contrast_)];
    // Reads offset_ at each call, so the final pass below already uses a corrected offset.
    auto value = [&](int32_t ref) {
        const int32_t v = gmd::RoundDiv(int64_t(gain) * (ref - midpoint_), 64) + midpoint_ + offset_;
        return std::clamp(v, -kGreyMapValueLimit, kGreyMapValueLimit);
    };
    // Keep the map from leaving the range entirely.
    const int32_t low = reference_[static_cast<size_t>(smallest_)];
    const int32_t high = reference_[static_cast<size_t>(largest_)];
    if (value(low) > kGreyMapWhite) {
        // Puts the darkest level exactly on white. On a 0 to 200 ramp at neutral contrast,
        // lightness 101 would show 0 as 202; the offset becomes 100 + 200 - 100 = 200 and the
        // lightness 100.
        offset_ = gmd::RoundDiv(int64_t(gain) * (midpoint_ - low), 64) + kGreyMapWhite - midpoint_;
        lightness_ = offset_ / 2;
    } else if (value(high) < kGreyMapBlack) {
        // The mirror case: the lightest level lands exactly on black.
        offset_ = gmd::RoundDiv(int64_t(gain) * (midpoint_ - high), 64) - midpoint_;
        lightness_ = offset_ / 2;
    }
    std::vector<int32_t> values(reference_.size());
    for (size_t i = 0; i < reference_.size(); ++i)
        values[i] = value(reference_[i]);
    return SetAll(values);
}

std::vector<int32_t> GreyMapEdit::StepLightness(int32_t delta) {
    if (IsTwoLevel())
        return {};
    // Only the sign of delta counts, and one unit of lightness moves the levels by 2.
    lightness_ = std::clamp(lightness_ + (delta > 0 ? 1 : -1), -kGreyMapLightnessLimit, kGreyMapLightnessLimit);
    offset_ = 2 * lightness_;
    return Recompute();
}

std::vector<int32_t> GreyMapEdit::StepContrast(int32_t delta) {
    if (IsTwoLevel())
        return {};
    // The limits also keep the contrast a valid index into the gain table.
    contrast_ = std::clamp(contrast_ + (delta > 0 ? 1 : -1), 0, kGreyMapContrastMax);
    return Recompute();
}

void GreyMapEdit::ApplyPreset(Preset preset) {
    const int32_t n = Levels();
    constexpr int32_t r = kGreyMapWhite;
    std::vector<int32_t> values(static_cast<size_t>(n));
    switch (preset) {
    case Preset::kNormal:
        values = gmd::Ramp(n, false);
        break;
    case Preset::kNegative:
        values = gmd::Ramp(n, true);
        break;
    case Preset::kPosterise:
        // Sixteen levels fall into four steps of four bars: 0, 66, 132 and 198.
        for (int32_t i = 0; i < n; ++i)
            values[static_cast<size_t>(i)] = std::min(r, ((r * i / n) / (r / 4)) * (r / 3));
        break;
    case Preset::kSolarise:
        // Rises to 200 at the middle and falls again: of sixteen bars, bar 4 gets 100, bar 8 gets
        // 200 and bar 12 gets 100.
        for (int32_t i = 0; i < n; ++i) {
            const int32_t v = 2 * r * i / n;
            values[static_cast<size_t>(i)] = v > kGreyMapWhite ? 2 * r - v : v;
        }
        break;
    }
    if (IsTwoLevel()) {
        // Here 100 counts as white, so a solarised map of sixteen bars is white from bar 4 to bar
        // 12.
        for (int32_t& v : values)
            v = v > 99 ? kGreyMapWhite : kGreyMapBlack;
        if (oneBit_ && values[0] == values[1]) {
            values[0] = kGreyMapBlack;
            values[1] = kGreyMapWhite;
        }
    }
    SetAll(values);
    changed_ = true;
    TakeReference();
}

// The selected bar stays where it is; contrast and lightness return to neutral along with the map.
void GreyMapEdit::Reset() {
    SetAll(opening_);
    checked_ = openingChecked_;
    changed_ = true;
    TakeReference();
}

}  // namespace iw

/*
 * Reads DXF values from a stream and turns entity attributes into layer, colour, stroke and fill
 * calls on a builder. The reading and drawing halves share one reader state, which holds the
 * stream size, the insertion stack and the colour switches. DXFNoteStreamSize must run before
 * DXFReadLine, which checks its position against the noted size. Attributes go through
 * DXFResolveAttributes before a stroke or fill is applied, because the colour code expects plain
 * colour numbers.
 */
#include "import/DXFHelpers.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "Core/Db/DBIF.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"
#include "Core/Object/Memory.h"

namespace iw {

namespace dxfhelpers_detail {

// The miter limit of DXF strokes: 3.8637 as 16.16.
inline constexpr Fixed kDxfMiterLimit = 253212;
// A dot (a dash of length 0) is drawn 3 points long.
inline constexpr Fixed kDxfDotLength = 3 * kFixedOne;

inline constexpr uint8_t kCarriageReturn = 13;
inline constexpr uint8_t kLineFeed = 10;
inline constexpr uint8_t kCtrlZ = 26;

// The grey steps of the colour numbers 250 to 254.
inline constexpr double kGreySteps[5] = {0.33, 0.46, 0.59, 0.73, 0.86};

// The handle of the dash lengths, freed on every way out.
class DashHandle {
public:
    explicit DashHandle(size_t bytes) : handle_(HandleNew(bytes, true)) {
        if (!handle_)
            Raise(err::kMemory);
    }
    ~DashHandle() {
        HandleUnlock(handle_);
        HandleDispose(handle_);
    }
    // A copy would dispose of the same handle twice.
    DashHandle(const DashHandle&) = delete;
    DashHandle& operator=(const DashHandle&) = delete;
    // The pointer is usable only while this object lives, since the destructor unlocks and
    // disposes.
    Fixed* Lock() { return static_cast<Fixed*>(HandleLock(handle_)); }

private:
    Handle handle_;
};

}  // namespace dxfhelpers_detail

DxfReaderState& TheDxfReaderState() {
    static DxfReaderState state;
    return state;
}

int16_t DXFNoteStreamSize(MStream* stream) {
    TheDxfReaderState().streamSize = stream->GetSize();
    return 0;
}

bool DXFSeek(MStream* stream, int32_t position) {
    return stream->Seek(position);
}

bool DXFRewind(MStream* stream) {
    return DXFSeek(stream, 0);
}

// Reads in one of three ways: a null count means a text line, a count of 0 or less a binary
// string, and a positive count that many raw bytes. Returns the number of bytes stored, without
// the NUL. A start at or past the noted size raises kDxfErrAtEnd.
int16_t DXFReadLine(MStream* stream, char* destination, int16_t advance, const int32_t* count) {
    using namespace dxfhelpers_detail;
    const DxfReaderState& state = TheDxfReaderState();
    const int32_t start = stream->GetPosition();
    if (start >= state.streamSize)
        Raise(kDxfErrAtEnd);
    const bool fixed = count && *count > 0;
    // A fixed-size field larger than the scratch buffer is refused rather
    // than read past it.
    if (fixed && *count > kDxfScratchBytes)
        Raise(kDxfErrBadLine);
    int32_t n = fixed ? *count : std::min(state.streamSize - start, kDxfLineBytes);
    uint8_t scratch[kDxfScratchBytes];
    stream->Read(&n, scratch);
    // Read gets n by pointer and may change it, so it is bounded again before it indexes the
    // scratch buffer.
    n = std::clamp(n, 0, kDxfScratchBytes);

    // Raw bytes get no closing NUL, and advance is ignored: the stream stays where Read left it.
    if (fixed) {
        std::memcpy(destination, scratch, static_cast<size_t>(n));
        return static_cast<int16_t>(n);
    }

    int32_t i = 0;
    int32_t stored = 0;
    bool terminated = false;
    if (count) {
        // A binary string: up to a NUL or Ctrl-Z.
        for (; i < n; ++i) {
            if (scratch[i] == 0 || scratch[i] == kCtrlZ) {
                terminated = true;
                break;
            }
            destination[stored++] = static_cast<char>(scratch[i]);
        }
    } else {
        // A text line: leading blanks skipped, up to a line end or Ctrl-Z.
        while (i < n && (scratch[i] == ' ' || scratch[i] == '\t'))
            ++i;
        for (; i < n; ++i) {
            if (scratch[i] == kCarriageReturn || scratch[i] == kLineFeed || scratch[i] == kCtrlZ) {
                terminated = true;
                break;
            }
            destination[stored++] = static_cast<char>(scratch[i]);
        }
    }
    // Without a terminator among the bytes read, the line is refused and destination has no
    // closing NUL.
    if (!terminated)
        Raise(kDxfErrBadLine);
    destination[stored] = 0;

    // 1 moves on to the next line, 0 goes back so that the same line can be read again, and other
    // values leave the position as Read left it.
    if (advance == 1) {
        // Counts from i, not stored, because skipped blanks were consumed too. For two blanks,
        // "10", CR and LF at position 100, i is 4 and stored is 2; next is 105, then 106 past the
        // LF.
        int32_t next = start + i + 1;
        // CR LF is one line end; an LF after an LF is the next, empty line.
        if (state.binary == 0 && scratch[i] == kCarriageReturn && i + 1 < n && scratch[i + 1] == kLineFeed)
            ++next;
        stream->Seek(next);
    } else if (advance == 0) {
        stream->Seek(start);
    }
    return static_cast<int16_t>(stored);
}

// Replaces by-layer and by-block values in place with concrete ones, using the insertion at the
// current depth, if there is one.
void DXFResolveAttributes(DxfEntity* attributes, int16_t lineTypeMode) {
    const DxfReaderState& state = TheDxfReaderState();
    const DxfEntity* insertion = state.depth > 0 && state.depth <= kDxfMaxInsertDepth
                                     ? &state.insertions[state.depth]
                                     : nullptr;
    // Has to come first: colour and line type by layer must come from the layer of the insertion,
    // not from layer "0".
    if (attributes->layer && insertion && strcasecmp(attributes->layer->name.c_str(), "0") == 0)
        attributes->layer = insertion->layer;

    if (attributes->color == kDxfColorByLayer && attributes->layer)
        attributes->color = attributes->layer->color;
    else if (attributes->color == kDxfColorByBlock && insertion)
        attributes->color = insertion->color;
    // Whatever is still not a colour number, such as a negative layer colour or a by-block code
    // outside an insertion, becomes 0.
    if (attributes->color < 1 || attributes->color > 255)
        attributes->color = 0;

    if (lineTypeMode == kDxfLineTypeByLayer && attributes->layer)
        attributes->lineType = attributes->layer->lineType;
    else if (lineTypeMode == kDxfLineTypeByBlock && insertion)
        attributes->lineType = insertion->lineType;
}

// A null layer leaves the builder's current layer in use. Layer "0" goes under the default name
// from the reader state.
void DXFSelectLayer(DBIF* builder, const DxfLayerRec* layer) {
    if (!layer)
        return;
    const std::string& name = layer->name == "0" ? TheDxfReaderState().defaultLayerName : layer->name;
    // Bit 1 of the DXF layer flags marks a frozen layer.
    builder->UseLayer(name.c_str(), true, false, (layer->flags & 1) == 0, false);
}

// Each apply takes the null pushed just before it, so the two pairs must not be interleaved.
void DXFClearFillAndStroke(DBIF* builder) {
    builder->Push(nullptr);
    builder->ApplyStroke();
    builder->Push(nullptr);
    builder->ApplyFill();
}

void DXFFractionsToRGB(double red, double green, double blue, DxfRGB* out) {
    // Expects 0 to 1 and truncates, so 0.5 gives 32767; a fraction above 1 would wrap in the
    // 16-bit result.
    const auto component = [](double f) { return static_cast<uint16_t>(static_cast<int32_t>(f * 65535.0)); };
    out->red = component(red);
    out->green = component(green);
    out->blue = component(blue);
}

// Expects 10 to 249, as DXFColorToRGB ensures. The tens choose the hue; the last digit chooses the
// brightness and, when odd, a paler colour. For 34, d = 4, t = 30 and c = 2, so v = 0.5, mid =
// 0.25 and low = 0: red 0.5, green 0.25, blue 0.
void DXFWheelColor(int16_t color, DxfRGB* out) {
    const int32_t d = color % 10;
    const int32_t t = color - d;
    // The pattern repeats every 80 numbers, a third of the wheel. Within it the middle component
    // rises up to 50 and falls after it, so 60, 70 and 80 fold back to 40, 30 and 20.
    int32_t h = ((t - 10) % 80) + 10;
    if (h > 59)
        h = 100 - h;
    const int32_t c = h / 10 - 1;
    static constexpr double kBrightness[10] = {1.0, 1.0, 0.65, 0.65, 0.5, 0.5, 0.29, 0.29, 0.14, 0.14};
    const double v = kBrightness[d];
    double mid = 0;
    double low = 0;
    if (d % 2 == 0) {
        mid = v * c * 0.25;
    } else {
        mid = v * (c * 0.125 + 0.5);
        low = v * 0.5;
    }
    // The starting order serves t from 10 to 50; the branches reassign the three levels for the
    // other sectors.
    double r = v, g = mid, b = low;
    if (t >= 60 && t <= 80) {
        r = mid, g = v, b = low;
    } else if (t >= 90 && t <= 130) {
        r = low, g = v, b = mid;
    } else if (t >= 140 && t <= 160) {
        r = low, g = mid, b = v;
    } else if (t >= 170 && t <= 210) {
        r = mid, g = low, b = v;
    } else if (t >= 220) {
        r = v, g = low, b = mid;
    }
    DXFFractionsToRGB(r, g, b, out);
}

DxfRGB DXFColorToRGB(int16_t color, bool switchOn) {
    DxfRGB rgb;
    switch (color) {
    case 1: DXFFractionsToRGB(1, 0, 0, &rgb); break;
    case 2: DXFFractionsToRGB(1, 1, 0, &rgb); break;
    case 3: DXFFractionsToRGB(0, 1, 0, &rgb); break;
    case 4: DXFFractionsToRGB(0, 1, 1, &rgb); break;
    case 5: DXFFractionsToRGB(0, 0, 1, &rgb); break;
    case 6: DXFFractionsToRGB(1, 0, 1, &rgb); break;
    case 7:
    case 8:
    case 9: {
        // These three numbers are black with the switch on and white with it off.
        const double f = switchOn ? 0 : 1;
        DXFFractionsToRGB(f, f, f, &rgb);
        break;
    }
    case 255: DXFFractionsToRGB(1, 1, 1, &rgb); break;
    default:
        // Numbers outside the ranges, including the 0 of an unresolved colour, keep the initial
        // value of DxfRGB.
        if (color >= 10 && color <= 249) {
            DXFWheelColor(color, &rgb);
        } else if (color >= 250 && color <= 254) {
            const double g = dxfhelpers_detail::kGreySteps[color - 250];
            DXFFractionsToRGB(g, g, g, &rgb);
        }
        break;
    }
    return rgb;
}

void DXFPushColor(DBIF* builder, int16_t color, int16_t apply, int16_t use) {
    const DxfReaderState& state = TheDxfReaderState();
    // A use of 0 selects the stroke switch, other values the fill switch.
    const DxfRGB rgb = DXFColorToRGB(color, use == 0 ? state.strokeSwitch : state.fillSwitch);
    if (rgb.red == rgb.green && rgb.green == rgb.blue) {
        if (rgb.red == 65535) {
            builder->PushWhite();
        } else if (rgb.red == 0) {
            builder->PushBlack();
        } else {
            // Greys become a tint of black, with the ink as the complement of the light: colour
            // 250 has red 21626, hence tint 43909.
            builder->NewTint(static_cast<uint16_t>(65535 - rgb.red));
            builder->PushBlack();
            builder->ApplyColor(0);
        }
    } else {
        // Complements again, with no black: pure red becomes 0, 65535, 65535, 0.
        builder->NewProcessColor(static_cast<uint16_t>(65535 - rgb.red), static_cast<uint16_t>(65535 - rgb.green),
                                 static_cast<uint16_t>(65535 - rgb.blue), 0);
    }
    if (apply != 0)
        builder->ApplyColor(0);
}

void DXFApplyStroke(DBIF* builder, DxfEntity attributes, Fixed width) {
    using namespace dxfhelpers_detail;
    builder->NewBasicStroke(0, width, kDxfMiterLimit, 0, 0);
    if (const DxfLineTypeRec* type = attributes.lineType; type && type->count > 0) {
        DashHandle handle(static_cast<size_t>(type->count) * sizeof(Fixed));
        Fixed* lengths = handle.Lock();
        int16_t taken = 0;
        // Bounded both by the dashes present and by count, which sized the handle.
        for (const Fixed dash : type->dashes) {
            if (taken >= type->count)
                break;
            // Rounding comes before the zero test, so a dash that rounds to 0 is drawn as a dot as
            // well. DXF marks gaps by negative lengths; the sign is dropped, and -5 points becomes
            // 5.
            Fixed length = FixedRoundWhole(dash);
            if (length < 0)
                length = -length;
            if (length == 0)
                length = kDxfDotLength;
            lengths[taken++] = length;
        }
        if (taken > 0)
            builder->SetStrokeDash(0, taken, lengths);
    }
    // The colour belongs to the stroke begun above, so it is pushed and applied before ApplyStroke
    // finishes it.
    DXFPushColor(builder, attributes.color, 1, 0);
    builder->ApplyStroke();
}

void DXFApplyFill(DBIF* builder, DxfEntity attributes) {
    builder->NewBasicFill(0);
    DXFPushColor(builder, attributes.color, 1, 1);
    builder->ApplyFill();
}

}  // namespace iw

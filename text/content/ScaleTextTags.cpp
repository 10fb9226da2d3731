/*
 * Multiplies the lengths in a tag set, or a single value of a container, by the scale of a matrix,
 * or divides that scale out again. The two functions at the end fetch the container's matrix and
 * choose the direction; ScaleTextTags derives a horizontal and a vertical scale and the block's
 * text scale, then works through one tag or all of the target's. Tab tables and fonts have their
 * own branches, and FactorOf picks the factor for the other fixed values. The result is that of
 * the last tag handled.
 */
#include "text/content/ScaleTextTags.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/TabTable.h"
#include "text/content/TextTags.h"

namespace iw {

namespace {

double LengthOf(Fixed dx, Fixed dy) {
    // With one component zero the length is the other's absolute value, which avoids the rounding
    // of a square root: (3, 4) gives 5 and (0, -2) gives 2.
    if (dx != 0 && dy != 0)
        return std::sqrt(FixedToDouble(dx) * FixedToDouble(dx) + FixedToDouble(dy) * FixedToDouble(dy));
    return std::fabs(FixedToDouble(dx) + FixedToDouble(dy));
}

Fixed ToFixed(double v) { return DoubleToFixed(v); }

enum class Factor { kNone, kX, kXG, kYG, kRatio, kVerticalRatio, kLeading, kFirstLeading, kY, kPointX, kPointY };

Factor FactorOf(TagId id) {
    switch (id) {
    case 5652: case 5732: case 21188: case 4932: case 4948: case 4956: case 5036: case 5044: case 5132:
        return Factor::kX;
    case 5636:
        return Factor::kXG;
    case 5764: case 5772: case 5788: case 5940:
        return Factor::kYG;
    case 5844:
        return Factor::kRatio;
    case 6060:
        return Factor::kVerticalRatio;
    case 5852:
        return Factor::kLeading;
    case 5148:
        return Factor::kFirstLeading;
    case 21196: case 5052: case 5092: case 5100: case 4876: case 4884: case 4892:
        return Factor::kY;
    case 4940:
        return Factor::kPointX;
    case 5084:
        return Factor::kPointY;
    default:
        return Factor::kNone;
    }
}

}  // namespace

Fixed ScaleTextTags(Element* container, const FixedMatrix& m, TagId id, VDict* target, Fixed value,
                    bool multiply) {
    double sx = LengthOf(m.a, m.b);
    double sy = LengthOf(m.c, m.d);
    double g = 1.0;
    if (container) {
        if (Object* attrs = GetTagObject(container, tag::kBlockAttrs)) {
            const Fixed scale = GetTagFixed(attrs, tag::kTextScale);
            if (scale >= 7)  // at least 0.0001
                g = FixedToDouble(scale);
        }
    }
    if (!multiply) {
        // A collapsed axis has no reciprocal, so it is left unscaled.
        sx = sx != 0 ? 1.0 / sx : 1.0;
        sy = sy != 0 ? 1.0 / sy : 1.0;
        g = 1.0 / g;
    }
    // Rounding noise in the matrix is dropped, so that an unscaled container passes the exact
    // comparison with 1.0 below.
    if (std::fabs(1.0 - sx) < 0.0001)
        sx = 1.0;
    if (std::fabs(1.0 - sy) < 0.0001)
        sy = 1.0;
    // Only a target allows leaving early; without one the caller still needs the value computed
    // and returned.
    if (target && g * sx == 1.0 && g * sy == 1.0)
        return 0;
    // The tags are listed first because the loop writes to the same set it would otherwise be
    // walking.
    std::vector<TagId> ids;
    if (id != 0) {
        ids.push_back(id);
    } else if (target) {
        for (int32_t i = 0; i < target->TagCount(); ++i)
            ids.push_back(target->GetTagAt(i, nullptr));
    }
    const bool vertical = IsDoubleByteMode() && container && GetTagInt(container, tag::kVertical) == 1;
    Fixed result = 0;
    for (TagId t : ids) {
        if (t == tag::kTabTable) {
            if (multiply && target) {
                if (auto* table = ObjectCast<TabTable>(GetTagObject(target, tag::kTabTable))) {
                    // The table is cloned before scaling, so anything else that refers to it keeps
                    // its tabs. When the scale is being removed, tabs stay as they are.
                    OPtr<TabTable> copy(static_cast<TabTable*>(table->Clone()));
                    ScaleTabs(copy.get(), g * sx);
                    PutTagObject(target, tag::kTabTable, copy.get());
                }
            }
            continue;
        }
        if (t == tag::kFont) {
            auto* font = ObjectCast<KVXFont>(target ? GetTagObject(target, tag::kFont) : nullptr);
            if (!target)
                continue;  // a font value without a target has nowhere to go
            if (!font)
                continue;
            const Fixed s = font->GetSize();
            Fixed n = ToFixed(FixedToDouble(s) * g * (vertical ? sx : sy));
            // A change below 328 units, about 0.005 point, leaves the font alone and reports 0.
            if (std::llabs(static_cast<int64_t>(s) - n) < 328) {
                result = 0;
                continue;
            }
            // Sizes from 4 units below to 7 above a multiple of 1/16 point snap to it when scaling
            // is applied: 786429 becomes 786432, which is 12 points.
            const Fixed u = static_cast<Fixed>((n + 4) & ~0xFFF);
            if (multiply && std::llabs(static_cast<int64_t>(u) - n) < 8)
                n = u;
            OPtr<KVXFont> resized(KVXFont::WithSize(font, n));
            resized->RemoveTag(22004);
            PutTagObject(target, tag::kFont, resized.get());
            result = n;
            continue;
        }
        if (TagTypeOf(t) != TagType::kFixed)
            continue;
        // The target's value comes first; without a target, applying reads the container and
        // removing starts from the value passed in.
        Fixed v = target ? GetTagFixed(target, t) : (multiply ? GetTagFixed(container, t) : value);
        double factor = 1.0;
        switch (FactorOf(t)) {
        case Factor::kX: factor = sx; break;
        case Factor::kXG: factor = sx * g; break;
        case Factor::kYG: factor = (vertical ? sx : sy) * g; break;
        // The font size already takes the vertical scale, so the ratio carries only the rest:
        // scales of 3 across and 2 down give 1.5. In vertical text the font follows the horizontal
        // scale instead.
        case Factor::kRatio: factor = vertical ? 1.0 : sx / sy; break;
        case Factor::kVerticalRatio: factor = vertical ? sx / sy : 1.0; break;
        case Factor::kLeading:
            factor = (target && GetTagInt(target, tag::kLeadingMode) != 2) ? sy * g : 1.0;
            break;
        case Factor::kFirstLeading: {
            const int32_t mode = target ? GetTagInt(target, 5139) : -1;
            factor = (target && (mode == 0 || mode == 1)) ? sy : 1.0;
            break;
        }
        case Factor::kY: factor = sy; break;
        case Factor::kPointX:
            // A point needs both coordinates to pass through the matrix, so the other one is read
            // from the container. The factor stays 1, as the matrix has already done the scaling.
            if (multiply)
                v = MtxTransformPoint(m, v, container ? GetTagFixed(container, 5084) : 0).x;
            break;
        case Factor::kPointY:
            if (multiply) {
                v = MtxTransformPoint(m, container ? GetTagFixed(container, 4940) : 0, v).y;
            } else {
                FixedMatrix inverse;
                if (MtxInvert(m, inverse)) {
                    const FixedPoint p = MtxTransformPoint(inverse, container ? GetTagFixed(container, 4940) : 0, v);
                    // The inverse changes both coordinates, so without a target the new x is
                    // stored here and y follows through the common path below.
                    if (container && !target)
                        PutTagFixed(container, 4940, p.x);
                    v = p.y;
                }
            }
            break;
        case Factor::kNone: break;
        }
        if (factor != 1.0)
            v = ToFixed(FixedToDouble(v) * factor);
        result = v;
        if (target)
            PutTagFixed(target, t, v);
        else if (!multiply && container)
            PutTagFixed(container, t, v);
    }
    return result;
}

// Page units: the element's matrix to the page with the block transform.
Fixed ApplyContainerScale(Element* container, TagId id, VDict* target) {
    FixedMatrix m = kIdentityMatrix;
    if (container)
        container->GetMatrix(&m, nullptr, true);
    // The value is passed as 0 because applying a scale reads from the target or the container,
    // never from this argument.
    return ScaleTextTags(container, m, id, target, 0, true);
}

Fixed RemoveContainerScale(Element* container, TagId id, Fixed value, VDict* target) {
    FixedMatrix m = kIdentityMatrix;
    if (container)
        container->GetMatrix(&m, nullptr, true);
    return ScaleTextTags(container, m, id, target, value, false);
}

}  // namespace iw

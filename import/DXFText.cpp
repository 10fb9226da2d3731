// DXF TEXT, ATTRIB and MTEXT: control codes, the page geometry of a text
// (size, horizontal scale, skew, mirroring, rotation, origin) and the text
// block built through the document-building interface, always in "Arial".

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Core/Db/DBIF.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "fonts/KVXFont.h"
#include "import/DXFImport.h"
#include "import/DXFText.h"
#include "text/DBIFText.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace dxftext_detail {

// Reads one DXF text entity, works out its shape on the page and builds a text block from it.
// DxfReadText gathers the group codes into a TextRec and folds negative heights and style flags
// into plain values, then Build decodes the string, gets size, shear, mirroring, rotation and
// origin from DxfTextGeometry, and applies them to the new block in a fixed order. The current
// group pair, the object matrix and the document builder all live in the shared import context, so
// one text is finished before the next begins.
constexpr int16_t kMirroredX = 2, kUpsideDown = 4;
constexpr const char* kTextFont = "Arial";
// The text block's top lies 1.1 upright heights above the baseline; the
// font size is the upright height over 0.7.
constexpr double kTopFactor = 1.1;
constexpr double kSizeFactor = 1.42857;

// The defaults stand for group codes the entity leaves out, so height and width start at 1, not 0.
struct TextRec {
    DxfHead head;
    DxfVec at;
    double height = 1;
    char text[kDxfScratchBytes + 1] = {};
    double rotation = 0, width = 1, oblique = 0;
    const DxfStyleRec* style = nullptr;
    int16_t generation = 0, attributeFlags = 0;
    // MTEXT: the attachment point mapped to 0 left, 1 centred, 2 right.
    int16_t alignment = 0;
};

void Build(TextRec& text) {
    DxfImportContext& dxf = TheDxfImport();
    DBIF* dbif = dxf.dbif;
    // Decoding comes first because the length it returns drives both the measuring and the append.
    const int32_t length = DxfDecodeText(text.text);
    DXFSelectLayer(dbif, text.head.attr.layer);
    DxfTextGeometryInput in;
    in.at = text.at;
    in.height = text.height;
    in.rotation = text.rotation;
    in.width = text.width;
    in.oblique = text.oblique;
    in.generation = text.generation;
    in.extrusion = text.head.extrusion;
    in.extrusionLength = text.head.extrusionLength;
    in.italic = text.style && strncasecmp(text.style->fontFile.c_str(), "italic", 6) == 0;
    DxfTextState state;
    // Nothing has been put on the builder yet, so a degenerate text leaves no element behind.
    if (!DxfTextGeometry(in, &state))
        return;
    OPtr<KVXFont> font(NewKVXFont(MNameIntern(kTextFont), state.style, state.fontSize));
    const Fixed measured = font ? font->MeasureText(static_cast<int16_t>(length), text.text) : 0;
    // Rounds up past the measured width: 100.3 points at scale 0.5 is 50.15, giving a column of
    // 51. With no font the measure is 0 and the column is 1 point wide.
    const double widthPt = std::floor(FixedToDouble(measured) * FixedToDouble(state.horizontalScale)) + 1;
    const auto columnWidth = static_cast<int16_t>(std::clamp(widthPt, 1.0, 32000.0));

    DBIFNewTextColumn(*dbif, 0, 0, text.alignment, columnWidth, 1, 0);
    DBIFTextAppend(*dbif, length, text.text);
    DBIFTextSetRangeFont(*dbif, kTextFont, state.fontSize, state.style, 0, 32000, true);
    // The fill is made on the builder's stack, picked up and popped again, so the text column is
    // back on top for the tag calls below.
    dbif->NewBasicFill(0);
    DXFPushColor(dbif, text.head.attr.color, 1, 0);
    OPtr<Object> fill(dbif->PeekFileable(0));
    dbif->Pop();
    DBIFTextSetRangeTag(*dbif, 0, 32000, tag::kTextFill, TagValue::Obj(fill.get()));
    DBIFTextSetRangeTag(*dbif, 0, 32000, tag::kHorizontalScale, TagValue::Int(state.horizontalScale));
    DBIFFitTextBlock(*dbif, false, false, 0);

    FixedMatrix m{};
    // A centred or right-aligned MTEXT keeps its attachment point on the
    // insertion point.
    const Fixed shift = text.alignment == 0 ? 0 : -(static_cast<Fixed>(columnWidth) << 16) / (text.alignment == 1 ? 2 : 1);
    // For a column 100 points wide the shift is -50 when centred and -100 when right-aligned. It
    // must precede the shear and rotation, being measured along the unturned line.
    MtxSetTranslate(m, shift, 0);
    dbif->Transform(m);
    // Shear and mirroring are relative to the baseline, so they come before the rotation; the
    // origin is a page position, so its translation comes last.
    if (state.skew != 0)
        dbif->ApplyTransform(kFixedOne, 0, state.skew, kFixedOne, 0, 0);
    if (state.mirrored)
        dbif->ApplyTransform(kFixedOne, 0, 0, -kFixedOne, 0, 0);
    if (state.rotation != 0) {
        MtxSetRotate(m, state.rotation);
        dbif->Transform(m);
    }
    MtxSetTranslate(m, state.originX, state.originY);
    dbif->Transform(m);
    dbif->EndElem(true, false);
}

}  // namespace dxftext_detail

// Works in place: each code is at least as long as what it yields, so the write position never
// overtakes the read position. "45%%d" becomes three bytes, "45" and the degree sign.
int32_t DxfDecodeText(char* text) {
    const size_t n = std::strlen(text);
    size_t out = 0;
    for (size_t i = 0; i < n;) {
        // A lone percent sign is ordinary text, also at the very end.
        if (text[i] != '%' || i + 1 >= n || text[i + 1] != '%') {
            text[out++] = text[i++];
            continue;
        }
        // "%%" and what follows.
        i += 2;
        if (i >= n)
            break;
        const char c = text[i];
        if (c == 'd' || c == 'p' || c == 'c') {
            // In Latin-1 these are the degree sign, the plus-minus sign and the slashed O.
            text[out++] = static_cast<char>(c == 'd' ? 176 : c == 'p' ? 177 : 216);
            ++i;
        } else if (c == '%') {
            text[out++] = '%';
            ++i;
        } else if (c >= '0' && c <= '9') {
            int value = 0;
            int digits = 0;
            // Takes three digits at most, so "%%0651" gives "A1". Values outside printable ASCII
            // become a question mark.
            while (i < n && digits < 3 && text[i] >= '0' && text[i] <= '9') {
                value = value * 10 + (text[i] - '0');
                ++i, ++digits;
            }
            text[out++] = value >= 32 && value <= 126 ? static_cast<char>(value) : '?';
        } else {
            // Other switches vanish without effect: "%%uAB" becomes "AB".
            ++i;
        }
    }
    text[out] = 0;
    return static_cast<int32_t>(out);
}

// 350 leaves 170 after fmod and ends as -10; 100 becomes -80; 88 is held at 85. Values that are
// not finite count as 0. The limit keeps the tangent taken later below about 11.5.
double DxfNormalizeOblique(double degrees) {
    double oblique = std::isfinite(degrees) ? std::fmod(degrees, 180.0) : 0;
    if (oblique >= 90)
        oblique -= 180;
    else if (oblique < -90)
        oblique += 180;
    return std::clamp(oblique, -85.0, 85.0);
}

bool DxfTextGeometry(const DxfTextGeometryInput& in, DxfTextState* state) {
    DxfImportContext& dxf = TheDxfImport();
    *state = DxfTextState{};
    state->style = in.italic ? 2 : 0;
    // Must be set before the first point is mapped, since every mapping below goes through this
    // matrix.
    dxf.object = DxfArbitraryAxis(in.extrusion, in.extrusionLength);
    const DxfMat r = DxfRotScaleMatrix(in.rotation, 1, 1, 1);
    double ox = 0, oy = 0;
    DxfToPage(DxfMatVec(dxf.object, in.at), nullptr, &ox, &oy, nullptr);
    const bool mirroredX = (in.generation & dxftext_detail::kMirroredX) != 0;
    const bool upsideDown = (in.generation & dxftext_detail::kUpsideDown) != 0;
    const double h = in.height;
    const DxfVec baseline{mirroredX ? -h : h, 0, 0};
    // The top of an upright stroke, leaning by the oblique angle: height 10 at 15 degrees gives
    // (2.68, 10). Mirroring negates x here as on the baseline, so the lean is mirrored too.
    DxfVec upright{std::tan(in.oblique * kDxfRadiansPerDegree) * h, h, 0};
    if (mirroredX)
        upright.x = -upright.x;
    if (upsideDown)
        upright.y = -upright.y;
    // Maps the tip of a vector and subtracts the mapped insertion point, leaving a displacement on
    // the page.
    const auto toPage = [&](const DxfVec& v, double* x, double* y) {
        const DxfVec turned = DxfMatVec(r, v);
        const DxfVec p{in.at.x + turned.x, in.at.y + turned.y, in.at.z + turned.z};
        double px = 0, py = 0;
        DxfToPage(DxfMatVec(dxf.object, p), nullptr, &px, &py, nullptr);
        *x = px - ox;
        *y = py - oy;
    };
    double xx = 0, xy = 0, yx = 0, yy = 0;
    toPage(baseline, &xx, &xy);
    toPage(upright, &yx, &yy);
    const double A = std::hypot(xx, xy), C = std::hypot(yx, yy);
    if (A < 0.001 || C < 0.001)
        return false;
    const double ux = xx / A, uy = xy / A;
    // Splits the upright into J along the baseline and L across it. With baseline (10, 0) and
    // upright (2.68, 10), J is 2.68 and L is 10, so the shear is 0.268 and the font size 14.29.
    // The max guards the root against a slightly negative rounding result.
    const double J = yx * ux + yy * uy;
    const double L = std::sqrt(std::max(0.0, C * C - J * J));
    if (L <= 0)
        return false;
    state->skewValue = J / L;
    state->skew = DxfToFixed(J / L);
    state->fontSize = DxfUnitsToFixed(L * dxftext_detail::kSizeFactor);
    // The font size follows L alone, so A / L carries any uneven stretch of the page mapping.
    state->horizontalScale = DxfToFixed(A / L * in.width);
    // The cross product of baseline and upright; a negative sign means the upright lies on the
    // clockwise side, as in a mirrored text.
    const double S = ux * yy - uy * yx;
    if (std::fabs(S) < 0.00001)
        return false;
    state->mirrored = S < 0;
    // acos covers only the upper half turn, so a baseline pointing down, (0, -1), is taken from
    // the full turn and gives 270 degrees.
    const double angle = uy >= 0 ? std::acos(std::clamp(ux, -1.0, 1.0))
                                 : 6.283185308 - std::acos(std::clamp(ux, -1.0, 1.0));
    state->rotationDegrees = angle * kDxfDegreesPerRadian;
    state->rotation = DxfToFixed(state->rotationDegrees);
    // The top left in the baseline's own frame, then turned by the angle: J 0, L 10 and angle 0
    // move the origin by 11 in y.
    const double p = dxftext_detail::kTopFactor * J;
    const double q = dxftext_detail::kTopFactor * L * (state->mirrored ? -1 : 1);
    ox += std::cos(angle) * p - std::sin(angle) * q;
    oy += std::sin(angle) * p + std::cos(angle) * q;
    state->originX = DxfUnitsToFixed(ox);
    state->originY = DxfUnitsToFixed(oy);
    return true;
}

void DxfReadText(bool mtext) {
    using namespace dxftext_detail;
    DxfImportContext& dxf = TheDxfImport();
    TextRec text;
    for (;;) {
        DxfNextPair();
        const int32_t code = dxf.code;
        if (code == 0)
            break;
        switch (code) {
        case 8: text.head.attr.layer = DxfFindLayer(dxf.value); break;
        case 62: text.head.attr.color = DxfValue16(); break;
        case 210: text.head.extrusion.x = dxf.number; break;
        case 220: text.head.extrusion.y = dxf.number; break;
        case 230: text.head.extrusion.z = dxf.number; break;
        case 10: text.at.x = dxf.number; break;
        case 20: text.at.y = dxf.number; break;
        case 30: text.at.z = dxf.number; break;
        case 40: text.height = dxf.number; break;
        case 1: std::snprintf(text.text, sizeof text.text, "%s", dxf.value); break;
        case 50: text.rotation = dxf.number; break;
        case 41:
            // An MTEXT's 41 is the width of its reference rectangle.
            if (!mtext)
                text.width = dxf.number;
            break;
        case 51: text.oblique = dxf.number; break;
        case 7: text.style = DxfFindStyle(dxf.value); break;
        case 71:
            if (mtext) {
                const int16_t attachment = DxfValue16();
                // Attachment points run in rows of three, so 5 gives 1 (centred) and 9 gives 2
                // (right).
                text.alignment = attachment >= 1 && attachment <= 9 ? static_cast<int16_t>((attachment - 1) % 3) : 0;
            } else {
                text.generation = DxfValue16();
            }
            break;
        case 70: text.attributeFlags = DxfValue16(); break;
        default: break;
        }
    }
    // Drops one leading format code, so "\fArial;Hello" becomes "Hello"; without a semicolon the
    // text stays as it is.
    if (mtext && text.text[0] == '\\') {
        if (char* semicolon = std::strchr(text.text, ';'))
            std::memmove(text.text, semicolon + 1, std::strlen(semicolon + 1) + 1);
    }
    if ((text.attributeFlags & 1) && !dxf.importInvisible)
        return;
    // Written as a negation so that NaN also becomes 1.
    if (!(text.width > 0))
        text.width = 1;
    text.oblique = DxfNormalizeOblique(text.oblique);
    if (text.height == 0)
        text.height = 1;
    if (text.height < 0) {
        text.height = -text.height;
        // Flips both mirror bits, which amounts to a half turn; the other bits change too, but
        // only these two are tested.
        text.generation = static_cast<int16_t>(~text.generation);
    }
    // Replaces the text by one turned by 90 degrees less the oblique angle. Height 3, width 1 and
    // oblique 0 give height 2, width 2, a shift of -1 along the old baseline and a rotation
    // lowered by 90.
    if (text.style && (text.style->flags & 4)) {
        if (!(text.generation & kMirroredX))
            text.oblique = -text.oblique;
        double d = 90 - text.oblique;
        if (text.generation & kUpsideDown) {
            d = -d;
            text.oblique = -text.oblique;
        }
        const double c = std::cos(std::fabs(text.oblique) * kDxfRadiansPerDegree);
        const double height = c * text.height * text.width * 2 / 3;
        const double width = 2 / (c * text.width);
        const double shift = (text.generation & kUpsideDown) ? 0.5 * height : -0.5 * height;
        const double rot = text.rotation * kDxfRadiansPerDegree;
        text.at.x += std::cos(rot) * shift;
        text.at.y += std::sin(rot) * shift;
        text.height = height;
        text.width = width;
        // The mirror flags are already folded into the angles and the shift, and would otherwise
        // count twice.
        text.generation = 0;
        text.rotation -= d;
    }
    DxfFinishHead(&text.head, true);
    // Taken before building, so the handler can pop just what a half-built text left on the stack.
    const int16_t depth = dxf.dbif->GetDepth();
    try {
        Build(text);
    } catch (const ExceptionRec& e) {
        // A text that cannot be built is dropped; the import goes on.
        if (e.code() == err::kMemory)
            throw;
        const int16_t now = dxf.dbif->GetDepth();
        if (now > depth)
            dxf.dbif->Pop(static_cast<int16_t>(now - depth));
    }
}

}  // namespace iw

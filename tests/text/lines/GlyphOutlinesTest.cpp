// Glyph outlines of font references as compound paths: DejaVu Sans
// contours and boxes against fontTools' reading of the 'glyf' table, the
// boxes of TrueType and CFF faces against fontTools' curve bounds, the
// space without contours, the "@" family prefix, and the native outline
// walk's refusal of records that reach beyond the buffer.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Db/DBIF.h"
#include "Core/Db/Element.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Render/CIwFont.h"
#include "fonts/KVXFont.h"
#include "platform/font.h"
#include "platform/qt/testing.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "text/lines/GlyphPaths.h"

namespace iw::glyph_outlines_test {
namespace {

using testlit::F;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct GlyphFacts {
    int contours = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The box of the curves themselves (not of their control points): each
// cubic's extremes where its derivative is 0.
class CurveBox : public OutlineSink {
public:
    void MoveTo(Fixed x, Fixed y) override { current_ = Add(x, y); }
    void LineTo(Fixed x, Fixed y) override { current_ = Add(x, y); }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        const double p[4][2] = {{current_[0], current_[1]},
                                {FixedToDouble(c1x), FixedToDouble(c1y)},
                                {FixedToDouble(c2x), FixedToDouble(c2y)},
                                {FixedToDouble(x), FixedToDouble(y)}};
        for (int axis = 0; axis < 2; ++axis) {
            // B'(t) / 3 = a t^2 + b t + c
            const double a = -p[0][axis] + 3 * p[1][axis] - 3 * p[2][axis] + p[3][axis];
            const double b = 2 * (p[0][axis] - 2 * p[1][axis] + p[2][axis]);
            const double c = p[1][axis] - p[0][axis];
            std::vector<double> roots;
            if (std::fabs(a) < 1e-12) {
                if (std::fabs(b) > 1e-12)
                    roots.push_back(-c / b);
            } else if (const double disc = b * b - 4 * a * c; disc >= 0) {
                roots.push_back((-b + std::sqrt(disc)) / (2 * a));
                roots.push_back((-b - std::sqrt(disc)) / (2 * a));
            }
            for (double t : roots) {
                if (t <= 0 || t >= 1)
                    continue;
                const double u = 1 - t;
                const double v = u * u * u * p[0][axis] + 3 * u * u * t * p[1][axis] + 3 * u * t * t * p[2][axis] +
                                 t * t * t * p[3][axis];
                lo[axis] = std::min(lo[axis], v);
                hi[axis] = std::max(hi[axis], v);
            }
        }
        current_ = Add(x, y);
    }
    void ClosePath() override {}
    double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};

private:
    std::array<double, 2> Add(Fixed x, Fixed y) {
        const double v[2] = {FixedToDouble(x), FixedToDouble(y)};
        for (int axis = 0; axis < 2; ++axis) {
            lo[axis] = std::min(lo[axis], v[axis]);
            hi[axis] = std::max(hi[axis], v[axis]);
        }
        return {v[0], v[1]};
    }
    std::array<double, 2> current_{};
};

class GlyphOutlines : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
    }
    void TearDown() override { Runtime::Get().Reset(); }

    static OPtr<KVXFont> Font(const char* family, Fixed size) {
        return OPtr<KVXFont>(NewKVXFont(MNameIntern(family), 0, size));
    }
    // fontTools' contour count and box of each character, and the em.
    static bool Oracle(const std::string& chars, std::vector<GlyphFacts>* out, int* upem) {
        const std::string script = "from fontTools.ttLib import TTFont\n"
                                   "f = TTFont('" + std::string(kDejaVu) + "')\n"
                                   "cm = f.getBestCmap(); g = f['glyf']\n"
                                   "print(f['head'].unitsPerEm)\n"
                                   "for c in '" + chars + "':\n"
                                   "    x = g[cm[ord(c)]]\n"
                                   "    print(x.numberOfContours, x.xMin, x.yMin, x.xMax, x.yMax)\n";
        const auto text = test::RunTool("/usr/bin/python3 -", script);
        if (!text)
            return false;
        std::istringstream in(*text);
        in >> *upem;
        for (size_t i = 0; i < chars.size(); ++i) {
            GlyphFacts f;
            in >> f.contours >> f.x0 >> f.y0 >> f.x1 >> f.y1;
            out->push_back(f);
        }
        return static_cast<bool>(in);
    }
};

TEST_F(GlyphOutlines, DejaVuGlyphsHaveFontToolsContoursAndBoxesAtTheSize) {
    std::vector<GlyphFacts> facts;
    int upem = 0;
    if (!Oracle("OBg", &facts, &upem))
        GTEST_SKIP() << "no fontTools";
    for (Fixed size : {F(12), F(100) + kFixedOne / 3}) {
        OPtr<KVXFont> font = Font("DejaVu Sans", size);
        ASSERT_TRUE(IsTrueTypeFont(font.get()));
        for (size_t i = 0; i < 3; ++i) {
            const char c = "OBg"[i];
            SCOPED_TRACE(std::string(1, c) + " at " + std::to_string(FixedToDouble(size)));
            Object* made = CharToPaths(font.get(), static_cast<uint16_t>(c));
            ASSERT_TRUE(made);
            OPtr<Object> hold(made);
            ReleaseObj(made);
            ASSERT_TRUE(made->IsKindOf(classid::kCompositePath));
            auto* paths = static_cast<Element*>(made);
            EXPECT_EQ(paths->GetCount(), facts[i].contours);
            for (int16_t k = 0; k < paths->GetCount(); ++k)
                EXPECT_TRUE(paths->GetElem(k)->IsClosed());
            FixedRect box{};
            paths->GetBBoxXformed(false, nullptr, &box);
            // TrueType glyphs have on-curve points at their extremes, so the
            // curve box is the table's box; the conversion to the 1000-unit
            // em and back to points rounds twice.
            const double scale = FixedToDouble(size) / upem;
            const double tolerance = 4.0 / 65536;
            EXPECT_NEAR(FixedToDouble(box.x0), facts[i].x0 * scale, tolerance);
            EXPECT_NEAR(FixedToDouble(box.y0), facts[i].y0 * scale, tolerance);
            EXPECT_NEAR(FixedToDouble(box.x1), facts[i].x1 * scale, tolerance);
            EXPECT_NEAR(FixedToDouble(box.y1), facts[i].y1 * scale, tolerance);
        }
    }
}

// The curve bounds of every printable ASCII glyph of TrueType ('glyf') and
// CFF faces, from fontTools' BoundsPen over the file the family's plain
// style is read from, against the box of the paths' curves. CFF cubics
// reach the paths as quadratic pieces within a 4000th of the em of the
// cubic, so the boxes of those faces may differ by that much; where the
// font's control points stay inside its box, the paths' control box is the
// font's box exactly.
TEST_F(GlyphOutlines, BoxesOfTrueTypeAndCffGlyphsAreTheFontsCurveBounds) {
    plat::testing::useFontConfig(std::string(IW_TEST_DATA_DIR) + "/fonts/outline-fonts.conf");
    RefreshFonts();
    struct Face {
        const char* family;
        bool cff;
    };
    const Face faces[] = {{"DejaVu Sans", false}, {"Liberation Serif", false}, {"Nimbus Sans", true},
                          {"Nimbus Roman", true}, {"C059", true}};
    std::string chars;
    for (char c = '!'; c <= '~'; ++c)
        if (c != '\\' && c != '\'')
            chars += c;
    const Fixed size = F(100);
    for (const Face& face : faces) {
        SCOPED_TRACE(face.family);
        std::string file;
        ASSERT_EQ(plat::findFontFile(face.family, 0, &file), 1) << "install fonts-urw-base35";
        const std::string script = "from fontTools.ttLib import TTFont\n"
                                   "from fontTools.pens.boundsPen import BoundsPen, ControlBoundsPen\n"
                                   "f = TTFont('" + file + "')\n"
                                   "print(f['head'].unitsPerEm, 'CFF ' in f)\n"
                                   "gs = f.getGlyphSet(); cm = f.getBestCmap()\n"
                                   "for c in '" + chars + "':\n"
                                   "    p = BoundsPen(gs); gs[cm[ord(c)]].draw(p)\n"
                                   "    q = ControlBoundsPen(gs); gs[cm[ord(c)]].draw(q)\n"
                                   "    print(*p.bounds, int(p.bounds == q.bounds))\n";
        const auto text = test::RunTool("/usr/bin/python3 -", script);
        if (!text)
            GTEST_SKIP() << "no fontTools";
        std::istringstream in(*text);
        int upem = 0;
        std::string cff;
        in >> upem >> cff;
        ASSERT_EQ(cff, face.cff ? "True" : "False") << file;
        OPtr<KVXFont> font = Font(face.family, size);
        const double scale = FixedToDouble(size) / upem;
        const double tolerance = 4.0 / 65536 + (face.cff ? FixedToDouble(size) / 4000 : 0);
        for (char c : chars) {
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            int controlsInside = 0;
            in >> x0 >> y0 >> x1 >> y1 >> controlsInside;
            ASSERT_TRUE(in) << c;
            SCOPED_TRACE(std::string(1, c));
            Object* made = CharToPaths(font.get(), static_cast<uint16_t>(c));
            ASSERT_TRUE(made);
            OPtr<Object> hold(made);
            ReleaseObj(made);
            auto* paths = static_cast<Element*>(made);
            CurveBox box;
            for (int16_t k = 0; k < paths->GetCount(); ++k)
                paths->GetElem(k)->PathForAll(nullptr, box);
            EXPECT_NEAR(box.lo[0], x0 * scale, tolerance);
            EXPECT_NEAR(box.lo[1], y0 * scale, tolerance);
            EXPECT_NEAR(box.hi[0], x1 * scale, tolerance);
            EXPECT_NEAR(box.hi[1], y1 * scale, tolerance);
            if (!controlsInside)
                continue;
            // The font's control points stay inside its curves' box (its
            // extremes are nodes): the paths' control points do too, so the
            // box of the paths (what selection and alignment use) is the
            // font's.
            FixedRect controls{};
            paths->GetBBoxXformed(false, nullptr, &controls);
            EXPECT_NEAR(FixedToDouble(controls.x0), x0 * scale, 4.0 / 65536);
            EXPECT_NEAR(FixedToDouble(controls.y0), y0 * scale, 4.0 / 65536);
            EXPECT_NEAR(FixedToDouble(controls.x1), x1 * scale, 4.0 / 65536);
            EXPECT_NEAR(FixedToDouble(controls.y1), y1 * scale, 4.0 / 65536);
        }
    }
    plat::testing::useFontConfig("");
    RefreshFonts();
}

TEST_F(GlyphOutlines, SpacesMissingFacesAndTheVerticalPrefixNeverThrow) {
    OPtr<KVXFont> font = Font("DejaVu Sans", F(12));
    EXPECT_EQ(CharToPaths(font.get(), ' '), nullptr) << "no contours";
    EXPECT_EQ(CharToPaths(nullptr, 'O'), nullptr);
    EXPECT_EQ(AtmCharToPaths(font.get(), 'O'), nullptr) << "no type manager";
    // "@" names the vertical form; outside the CJK editions the family
    // without it gives the same outline.
    OPtr<KVXFont> vertical = Font("@DejaVu Sans", F(12));
    Object* plain = CharToPaths(font.get(), 'O');
    Object* prefixed = CharToPaths(vertical.get(), 'O');
    ASSERT_TRUE(plain && prefixed);
    FixedRect a{}, b{};
    static_cast<Element*>(plain)->GetBBoxXformed(false, nullptr, &a);
    static_cast<Element*>(prefixed)->GetBBoxXformed(false, nullptr, &b);
    EXPECT_EQ(a.x0, b.x0);
    EXPECT_EQ(a.y1, b.y1);
    ReleaseObj(plain);
    ReleaseObj(prefixed);
}

// A buffer of one triangle: header (size 16 + 4 + 2 * 8 = 36), a line
// record of two points; the walk is fed every truncation and a record
// count larger than its polygon.
TEST_F(GlyphOutlines, TheNativeWalkStopsAtRecordsReachingBeyondTheBuffer) {
    std::vector<uint8_t> bytes;
    const auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    };
    const auto u16 = [&](uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    };
    u32(36);
    u32(24);
    u32(0), u32(0);  // start (0, 0)
    u16(1), u16(2);
    u32(1000u << 16), u32(0);
    u32(0), u32(1000u << 16);
    const auto contours = [](const std::vector<uint8_t>& buffer, uint32_t size) {
        DBIF* dbif = DBIFCreate(nullptr);
        dbif->PenBegin(true);
        WalkNativeOutline(dbif, buffer.data(), size, F(10));
        Element* group = dbif->PenEnd();
        const int n = group ? group->GetCount() : -1;
        int points = 0;
        if (group && n > 0)
            points = group->GetElem(0)->GetPointCount();
        DBIFDestroy(dbif);
        return std::pair<int, int>{n, points};
    };
    EXPECT_EQ(contours(bytes, 36), (std::pair<int, int>{1, 3}));
    for (uint32_t size = 0; size < 36; ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + size);
        EXPECT_EQ(contours(cut, size).first, 0) << size;
    }
    // A record claiming three points inside a polygon that holds two.
    std::vector<uint8_t> liar = bytes;
    liar[18] = 3;
    const auto claimed = contours(liar, 36);
    EXPECT_EQ(claimed.second, 1) << "only the start point was taken";
    // A header larger than the buffer.
    std::vector<uint8_t> big = bytes;
    big[0] = 200;
    EXPECT_EQ(contours(big, 36).first, 0);
}

}  // namespace
}  // namespace iw::glyph_outlines_test

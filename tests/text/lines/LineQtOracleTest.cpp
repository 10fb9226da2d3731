// Effects on screen against Qt's own rendering of the same glyph runs: the
// underlined and the shadowed run painted through the line painters on a
// bitmap, and the same text, bar and offsets drawn with QPainter in DejaVu
// Sans at the same pixel size; every dark pixel of one has a dark pixel of
// the other within one pixel.

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <string>

#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Render/DrawInfo.h"
#include "fonts/FontCanvas.h"
#include "fonts/KVXFont.h"
#include "platform/app.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/content/TextTags.h"
#include "text/content/TextTagIds.h"

namespace iw::line_qt_oracle_test {
namespace {

constexpr int kW = 260, kH = 80;

Fixed F(double v) { return DoubleToFixed(v); }

class LineQtOracleTest : public ::testing::Test, public test::FontCanvas {
protected:
    void SetUp() override {
        // Qt's fonts need the application the platform layer makes.
        ASSERT_TRUE(plat::init(0, nullptr));
        Open(kW, kH);
    }
    void TearDown() override {
        Close();
        Runtime::Get().Reset();
    }
    OPtr<Paragraph> Para(const std::u16string& text, VDict* tags) {
        OPtr<KVXFont> f(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(24)));
        PutTagObject(tags, tag::kFont, f.get());
        return OPtr<Paragraph>(NewParagraphFromChars(tags, text.data(), static_cast<int32_t>(text.size())));
    }
    // Dark pixels of one image without a dark pixel of the other within one
    // pixel, both ways.
    int Unmatched(const QImage& qt) const {
        auto oursDark = [&](int x, int y) { return (bitmap.pixel(x, y) & 0xFF) < 100; };
        auto qtDark = [&](int x, int y) { return qGray(qt.pixel(x, y)) < 100; };
        auto near = [](auto dark, int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < kW && ny < kH && dark(nx, ny))
                        return true;
                }
            return false;
        };
        int unmatched = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                if (oursDark(x, y) && !near(qtDark, x, y))
                    ++unmatched;
                if (qtDark(x, y) && !near(oursDark, x, y))
                    ++unmatched;
            }
        return unmatched;
    }
    int Dark() const {
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                n += (bitmap.pixel(x, y) & 0xFF) < 100;
        return n;
    }
    static QFont Font(double letterSpacing) {
        QFont font("DejaVu Sans");
        font.setPixelSize(24);
        font.setKerning(false);
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
        return font;
    }
};

TEST_F(LineQtOracleTest, AnUnderlinedRunMatchesQt) {
    OPtr<Color6> black(NewColor6());
    black->SetRGB(0, 0, 0);
    OPtr<TEffect> underline(NewTEffect(MNameIntern("UnderlineEffect")));
    PutTagObject(underline.get(), tag::kEffectColor, black.get());
    PutTagFixed(underline.get(), tag::kEffectValueA, F(-4));
    PutTagFixed(underline.get(), tag::kEffectValueB, F(2));
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kTextEffect, underline.get());
    OPtr<Paragraph> p = Para(u"Hello", tags.get());
    DrawInfo info;
    p->RenderLine(0, 5, kIdentityMatrix, F(10), F(30), F(240), nullptr, info, nullptr, 0, 0, 0, nullptr);
    const Fixed width = p->LineWidth(0, 5, nullptr, Distribution(), false);

    QImage qt(kW, kH, QImage::Format_RGB32);
    qt.fill(Qt::white);
    {
        QPainter painter(&qt);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(Font(0));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(10, kH - 30), "Hello");
        // The bar: 2 points centred 4 below the baseline, over the run.
        painter.fillRect(QRectF(10, kH - 30 + 4 - 1, FixedToDouble(width), 2), Qt::black);
    }
    EXPECT_GT(Dark(), 150);
    EXPECT_LE(Unmatched(qt), 4);
}

TEST_F(LineQtOracleTest, AShadowedRunMatchesQt) {
    OPtr<TEffect> shadow(NewTEffect(MNameIntern("ShadowEffect")));
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kTextEffect, shadow.get());
    OPtr<Paragraph> p = Para(u"Shade", tags.get());
    DrawInfo info;
    p->RenderLine(0, 5, kIdentityMatrix, F(10), F(30), F(240), nullptr, info, nullptr, 0, 0, 0, nullptr);

    QImage qt(kW, kH, QImage::Format_RGB32);
    qt.fill(Qt::white);
    {
        // 3 x 24 / 50 = 1.44 right and down in grey, then the text; both
        // spaced 0.06 em wider by the shadow's width factor.
        QPainter painter(&qt);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(Font(0.06 * 24));
        painter.setPen(QColor(128, 128, 128));
        painter.drawText(QPointF(10 + 1.44, kH - 30 + 1.44), "Shade");
        painter.setPen(Qt::black);
        painter.drawText(QPointF(10, kH - 30), "Shade");
    }
    EXPECT_GT(Dark(), 150);
    EXPECT_LE(Unmatched(qt), 4);
}

}  // namespace
}  // namespace iw::line_qt_oracle_test

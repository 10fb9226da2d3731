// What the gradient and halftone pages make, printed: a gradient built
// through the multi-colour page (written by the PostScript emitter) and a
// grey screened through the halftone page (the program's print job) are
// rendered by
// Ghostscript, whose pixels are checked against the values set on the
// pages (the ramp runs monotonically between its stops; the line screen's
// lines lie at the typed angle and repeat at the typed frequency).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/MName.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/Halftone.h"
#include "Core/Paint/MultiColorList.h"
#include "Core/Paint/PSEmitter.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Panels/GradientFillPage.h"
#include "Win/Panels/HalftonePage.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "panel-library/kui32.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "print/PrintJobOutput.h"
#include "tests/support/AppDocumentTest.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/GhostscriptRgb.h"

namespace fillprint_test {

using namespace iw;

// A one-bit rendering at a device resolution (Ghostscript's pbmraw): the
// screen of a halftone shows only on a device with few levels, a 24-bit
// device renders the grey as it is.
struct BitImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rows;
    // Ink at device pixel (x, y), origin bottom-left.
    bool Ink(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return false;
        const size_t stride = size_t(width + 7) / 8;
        const uint8_t byte = rows[size_t(height - 1 - y) * stride + size_t(x) / 8];
        return (byte >> (7 - x % 8)) & 1;
    }
};

BitImage RenderOneBit(const std::string& program, int dpi) {
    BitImage image;
    if (!test::ToolAvailable("gs"))
        return image;
    std::ostringstream command;
    command << "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r" << dpi << " -sOutputFile=- -";
    const auto out = test::RunTool(command.str(), program);
    if (!out)
        return image;
    std::istringstream in(*out);
    std::string magic;
    in >> magic >> std::ws;
    while (in.peek() == '#') {
        std::string comment;
        std::getline(in, comment);
    }
    in >> image.width >> image.height;
    in.get();
    if (magic != "P4" || image.width <= 0 || image.height <= 0)
        return {};
    const size_t size = size_t(image.width + 7) / 8 * size_t(image.height);
    image.rows.resize(size);
    in.read(reinterpret_cast<char*>(image.rows.data()), std::streamsize(size));
    if (size_t(in.gcount()) != size)
        return {};
    return image;
}

class FillPrint : public apptest::AppDocumentTest {
protected:
    void SetUp() override {
        if (!test::ToolAvailable("gs"))
            GTEST_SKIP() << "no Ghostscript";
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-fillprint"));
    }
    static Color6* Rgb(uint16_t r, uint16_t g, uint16_t b) {
        Color6* c = NewColor6();
        c->SetRGB(r, g, b);
        Color6* shared = InternColor(c);
        if (shared != c) {
            c->Retain();
            c->Release();
        }
        return shared;
    }
    // A rectangle at (x, y) from the corner of the document's page, which
    // is the paper's origin when printed.
    Path* AddOnPage(double x, double y, double w, double h) {
        const FixedRect page = PageGetRect(doc->GetValue("CurrentPage"));
        return apptest::AddRectPath(doc, page.x0 / 65536.0 + x, page.y0 / 65536.0 + y, w, h);
    }
    static void Enter(plat::WindowId w) { plat::send(w, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0); }
};

// The box of the pixels that are not white (the only element printed).
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

TEST_F(FillPrint, AGradientMadeOnThePageRampsMonotonicallyBetweenItsStops) {
    Path* a = AddOnPage(100, 100, 300, 120);
    Color6* red = Rgb(65535, 0, 0);
    Color6* green = Rgb(0, 65535, 0);
    Color6* blue = Rgb(0, 0, 65535);
    OPtr<TaperedFill> start(NewTaperedFill());
    start->Init(red, blue, 90 * kFixedOne, 1);
    a->SetAttr(MNameIntern("fill"), start.get());
    aide->DoCommand(288, nullptr, false, 0);
    auto* fills = ObjectCast<FillSw>(app->FindPanel(classid::kFillSw));
    ASSERT_NE(fills, nullptr);
    KUISheet* sheet = ObjectCast<DialogAide>(fills->PeekAide())->GetSheet();
    sheet->GetKUITabPanel()->SelectSheet(sheet);
    apptest::SelectAndPublish(doc, {a});
    ASSERT_EQ(fills->GetCurrentPage()->GetClassId(), classid::kMCFlEd);
    auto* pageAide = ObjectCast<MCFlEdAide>(fills->GetCurrentPage()->PeekAide());
    plat::WindowId w = pageAide->GetDialogWindow();
    // A green stop dropped on the ramp's middle, then the angle 0 typed and
    // entered: red, green, blue from left to right.
    plat::WindowId ramp = plat::dlgItem(w, MCFlEdAide::kRamp);
    const plat::Rect c = plat::clientRect(ramp);
    const plat::Point at = plat::toScreen(ramp, {(c.width() - 3) / 2, c.height() / 2});
    DropRecord drop{at.x, at.y, green};
    ASSERT_NE(plat::send(ramp, plat::Ev::User, kMsgColorDrop, 0, reinterpret_cast<intptr_t>(&drop)), 0);
    plat::setDlgItemText(w, MCFlEdAide::kAngle, "0");
    Enter(w);
    auto* applied = ObjectCast<TaperedFillX>(a->GetAttr(MNameIntern("fill")));
    ASSERT_NE(applied, nullptr);
    ASSERT_EQ(applied->GetList()->GetCount(), 3);
    EXPECT_EQ(applied->GetAngle(), 0);
    const double middle = double(applied->GetList()->GetPosition(1)) / kFixedOne;

    // The element through the emitter with the templates its fill needs
    // (the print job's pre-pass asks for none), the page's corner at the
    // origin.
    const FixedRect paper = PageGetRect(doc->GetValue("CurrentPage"));
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    emitter->NeedResource(kPSOutlineProcSet);
    a->CollectPSUsage(emitter.get(), nullptr, 1);
    emitter->WriteResources();
    emitter->Write(std::to_string(-paper.x0 / 65536.0) + " " + std::to_string(-paper.y0 / 65536.0) + " translate\n");
    a->WritePS(emitter.get());
    emitter->Write("showpage\n");
    const std::string job = emitter->GetOutput();
    const test::RgbImage image = test::RenderPostScriptRGB(job, 612, 792);
    ASSERT_GT(image.width, 0) << job.substr(0, 2000);
    Box box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const auto p = image.At(x, y);
            if (p[0] < 235 || p[1] < 235 || p[2] < 235) {
                box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
                box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
            }
        }
    ASSERT_GE(box.x1, 0) << "nothing printed";
    EXPECT_NEAR(box.x1 - box.x0 + 1, 300, 2);
    EXPECT_NEAR(box.y1 - box.y0 + 1, 120, 2);
    // Along every sampled row: red falls and green rises up to the middle
    // stop, then green falls and blue rises; each column is the same down
    // the rectangle (the gradient runs at angle 0).
    const int split = box.x0 + int(std::lround(middle * (box.x1 - box.x0)));
    for (int y : {box.y0 + 10, (box.y0 + box.y1) / 2, box.y1 - 10}) {
        for (int x = box.x0 + 2; x < box.x1 - 2; ++x) {
            const auto p = image.At(x, y), q = image.At(x + 1, y);
            if (x + 1 < split - 1) {
                EXPECT_LE(q[0], p[0] + 1) << x << "," << y;
                EXPECT_GE(q[1] + 1, p[1]) << x << "," << y;
                EXPECT_LE(q[2], 8) << x << "," << y;
            } else if (x > split + 1) {
                EXPECT_LE(q[1], p[1] + 1) << x << "," << y;
                EXPECT_GE(q[2] + 1, p[2]) << x << "," << y;
                EXPECT_LE(q[0], 8) << x << "," << y;
            }
            EXPECT_EQ(image.At(x, y), image.At(x, box.y0 + 10)) << x << "," << y;
        }
    }
    // The ends and the middle take the stops' colours.
    auto near = [](std::array<int, 3> p, std::array<int, 3> want) {
        return std::abs(p[0] - want[0]) < 40 && std::abs(p[1] - want[1]) < 40 && std::abs(p[2] - want[2]) < 40;
    };
    const int y = (box.y0 + box.y1) / 2;
    EXPECT_TRUE(near(image.At(box.x0 + 1, y), {255, 0, 0}));
    EXPECT_TRUE(near(image.At(split, y), {0, 255, 0}));
    EXPECT_TRUE(near(image.At(box.x1 - 1, y), {0, 0, 255}));
}

TEST_F(FillPrint, AHalftonedGreyShowsItsLineScreenAtTheTypedAngleAndFrequency) {
    Path* a = AddOnPage(72, 72, 216, 216);
    Color6* grey = Rgb(32768, 32768, 32768);
    OPtr<BasicFill> fill(MakeBasicFill(grey));
    a->SetAttr(MNameIntern("fill"), fill.get());
    apptest::SelectAndPublish(doc, {a});
    ASSERT_TRUE(aide->DoCommand(274, nullptr, false, 0));
    auto* page = ObjectCast<HtoneEd>(app->FindPanel(classid::kHtoneEd));
    ASSERT_NE(page, nullptr);
    plat::WindowId w = ObjectCast<HtoneEdAide>(page->PeekAide())->GetDialogWindow();
    ASSERT_NE(w, 0u);
    constexpr int kDpi = 600;
    // Seeded angles (two fixed ones: a screen along an axis and one that
    // is not) at a coarse frequency, so that a cell spans many pixels.
    std::mt19937 random(136);
    std::vector<int> angles = {0, 30};
    for (int i = 0; i < 2; ++i)
        angles.push_back(int(random() % 180));
    for (int angle : angles) {
        const int frequency = 10 + int(random() % 11);
        SCOPED_TRACE(::testing::Message() << "angle " << angle << ", " << frequency << " lpi");
        SetDlgComboSel(w, HtoneEdAide::kScreen, 2);
        plat::setDlgItemText(w, HtoneEdAide::kAngle, std::to_string(angle));
        plat::setDlgItemText(w, HtoneEdAide::kFrequency, std::to_string(frequency));
        Enter(w);
        ASSERT_NE(ObjectCast<Halftone>(a->GetAttr(MNameIntern("halftone"))), nullptr);

        const std::string job = WritePrintDocJob(doc);
        const BitImage image = RenderOneBit(job, kDpi);
        ASSERT_GT(image.width, 0);
        Box box;
        for (int y = 0; y < image.height; y += 4)
            for (int x = 0; x < image.width; x += 4)
                if (image.Ink(x, y)) {
                    box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
                    box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
                }
        ASSERT_GE(box.x1, 0) << "nothing printed";
        EXPECT_NEAR(box.x1 - box.x0, 3 * kDpi, 3 * kDpi / 20);
        // Sample points well inside the square: a step along the lines
        // keeps the pixel, half a line period across them flips it, a whole
        // period keeps it again.
        const double period = double(kDpi) / frequency;
        const double rad = angle * M_PI / 180.0;
        const double along[2] = {std::cos(rad), std::sin(rad)};
        const double across[2] = {-along[1], along[0]};
        auto same = [&](double step, const double* d) {
            int agree = 0, n = 0;
            std::uniform_int_distribution<int> px(box.x0 + 200, box.x1 - 200), py(box.y0 + 200, box.y1 - 200);
            for (int i = 0; i < 2000; ++i) {
                const int x = px(random), y = py(random);
                const bool here = image.Ink(x, y);
                const bool there = image.Ink(int(std::lround(x + step * d[0])), int(std::lround(y + step * d[1])));
                agree += here == there;
                ++n;
            }
            return double(agree) / n;
        };
        EXPECT_GT(same(period * 1.3, along), 0.9);
        EXPECT_LT(same(period / 2, across), 0.2);
        EXPECT_GT(same(period, across), 0.85);
        // About half the cells are ink: the grey is 50 per cent.
        int ink = 0, all = 0;
        for (int y = box.y0 + 200; y < box.y1 - 200; y += 3)
            for (int x = box.x0 + 200; x < box.x1 - 200; x += 3)
                ink += image.Ink(x, y), ++all;
        EXPECT_NEAR(double(ink) / all, 0.5, 0.1);
    }
}

}  // namespace fillprint_test

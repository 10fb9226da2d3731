// A rasterised selection exported as EPS: the bounding box the writer
// states is the one Ghostscript measures from the marks.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include <unistd.h>

#include "Core/Command/ImportBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Render/DrawPort.h"
#include "platform/print.h"
#include "print/EPSWriters.h"
#include "support/DocumentBuilders.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "tests/Core/Object/StreamTestSupport.h"

namespace iw::rasterized_eps_test {
namespace {

using testlit::F;
using testing::MemoryTestStream;

// Together with Description below, this replaces the system's printers, so the result doesn't
// depend on the machine running the test. Description gives the same answer for whatever name it
// is asked about.
std::vector<plat::PrinterInfo> Queues() { return {{"Laser_PS", true}}; }

plat::PrinterDescription Description(std::string_view) {
    plat::PrinterDescription d;
    d.postScript = true;
    d.languageLevel = 3;
    return d;
}

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Takes the first place where the key occurs and reads four numbers after it, looking at no more
// than 200 characters. A missing key or text that isn't a number gives false, and out may then be
// partly filled. The leading percent signs in the key keep "%%BoundingBox:" from matching the
// HiRes line.
bool ParseBox(const std::string& text, const std::string& key, Box* out) {
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return false;
    std::istringstream in(text.substr(at + key.size(), 200));
    return static_cast<bool>(in >> out->x0 >> out->y0 >> out->x1 >> out->y1);
}

class RasterizedEpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
        // The printer replacements are in place before the document is created.
        plat::setPrintersForTesting(&Queues);
        plat::setPrinterDescriptionForTesting(&Description);
        doc = testdoc::NewNativeDocMan();
        NoteDocumentOpened(doc.get());
    }
    void TearDown() override {
        // Runs roughly in reverse of SetUp: the document is closed and released while the port and
        // runtime still exist, and passing null removes the printer replacements.
        if (doc)
            doc->Close();
        doc = nullptr;
        GetPrinterServices(nullptr);
        plat::setPrintersForTesting(nullptr);
        plat::setPrinterDescriptionForTesting(nullptr);
        PortShutdown();
        Runtime::Get().Reset();
    }
    OPtr<DocMan> doc;
};

// The rasterised image stands where its elements stood: the EPS states the
// box Ghostscript measures from the image's marks (within a point, the
// stated box being whole points), at the resolutions and anti-aliasing
// levels of the rasterize dialog, with and without the page.
TEST_F(RasterizedEpsTest, TheStatedBoxIsTheMarkedBox) {
    struct Case {
        const char* label;
        int16_t dpi, antiAlias;
        bool withPage;
        double width, height;  // the area grown by a point at the top and the right
    };
    const Case cases[] = {
        {"72 dpi", 72, 1, false, 101, 51},
        {"300 dpi, four samples", 300, 4, false, 101, 51},
        {"150 dpi on the page", 150, 2, true, 101, 51},
    };
    bool first = true;
    for (const Case& c : cases) {
        // exchange returns the old value, so the first case uses the document that the fixture's
        // SetUp already made, and each later one starts over with an empty layer.
        if (!std::exchange(first, false)) {
            // A fresh document for each case.
            TearDown();
            SetUp();
        }
        Object* page = doc->GetPageList()->At(0);
        const FixedRect r = PageGetRect(page);
        OPtr<Color6> ink(testdoc::SharedCmyk(0, 65535, 65535, 0));
        // Placed relative to the page's corner, the rectangle spans 100 to 200 across and 100 to
        // 150 up, which is 100 by 50 points. The expected 101 by 51 follows from that.
        Path* square =
            testdoc::FilledRect(FixedRect{r.x0 + F(100), r.y0 + F(100), r.x0 + F(200), r.y0 + F(150)}, ink.get());
        square->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);
        OPtr<List> selection(NewList(classid::kElement));
        selection->Append(square);
        doc->SetSelection(selection.get(), false);
        RasterizeSettings settings;
        settings.resolution = c.dpi;
        settings.antiAlias = c.antiAlias;
        RasterizeSelection(doc.get(), GetCommandName(95), settings);
        // One element means the image has taken the place of the rectangle instead of being added
        // beside it.
        ASSERT_EQ(doc->GetDefaultLayer()->GetCount(), 1) << c.label;

        OPtr<EPSWrt> writer(NewObject<EPSWrt>());
        OPtr<MemoryTestStream> out(new MemoryTestStream);
        writer->Write(MNameIntern("DataTypeEPS"), out.get(), doc->GetHeader(), c.withPage ? page : nullptr, nullptr);
        const std::string eps = out->Text();
        Box stated;
        ASSERT_TRUE(ParseBox(eps, "%%BoundingBox:", &stated)) << c.label << eps.substr(0, 400);
        const auto path =
            std::filesystem::temp_directory_path() / ("iw_" + std::to_string(::getpid()) + "_raster.eps");
        // Binary mode keeps the bytes as the writer made them, and the temporary stream closes
        // here, so Ghostscript finds a complete file.
        std::ofstream(path, std::ios::binary) << eps;
        // The bbox device draws nothing and reports the extent of the marks on the error stream,
        // which is why that stream is joined to the output.
        const auto gs =
            test::RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=bbox '" + path.string() + "' 2>&1");
        // Removed before the checks, since a failing ASSERT leaves the test at once and would
        // leave the file behind.
        std::filesystem::remove(path);
        ASSERT_TRUE(gs) << c.label;
        Box marked;
        // The high-resolution line keeps fractions of a point, so rounding on the measured side
        // doesn't use up the tolerance.
        ASSERT_TRUE(ParseBox(*gs, "%%HiResBoundingBox:", &marked)) << c.label << *gs;
        EXPECT_NEAR(stated.x0, marked.x0, 1.0) << c.label;
        EXPECT_NEAR(stated.y0, marked.y0, 1.0) << c.label;
        EXPECT_NEAR(stated.x1, marked.x1, 1.0) << c.label;
        EXPECT_NEAR(stated.y1, marked.y1, 1.0) << c.label;
        // Agreement alone would also pass if both boxes were wrong in the same way, so the
        // measured size is checked against the known one: a width from 100 to 102 and a height
        // from 49.8 to 52.2 are accepted.
        EXPECT_NEAR(marked.x1 - marked.x0, c.width, 1.0) << c.label;
        EXPECT_NEAR(marked.y1 - marked.y0, c.height, 1.2) << c.label;
    }
}

}  // namespace
}  // namespace iw::rasterized_eps_test

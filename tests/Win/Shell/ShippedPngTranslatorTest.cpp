// The PNG translator that ships, found in the program's own plug-in folder
// (beside the test program, where the build puts it) and reached as the
// export reaches it: the writer the services list under "kPexCfFormat_PNG".
// ImageMagick reads the page written: its pixel size at the export
// resolution, RenderToDIB's pixels, an alpha channel only when the export
// options ask for one; a target folder that does not exist fails the write
// and leaves nothing behind.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Command/PasteBd.h"
#include "Core/Db/Block.h"
#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Db/WriteWithWriters.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/TranslationServices.h"
#include "Core/Mutant/VobReadWrite.h"
#include "Core/Mutant/WriterFeeder.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/VDict.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/VMpObj.h"
#include "Core/Render/DrawPort.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Shell/ClipRenderings.h"

namespace iw::shipped_png_test {
namespace {

namespace fs = std::filesystem;

std::string Shell(const std::string& command) {
    std::string out;
    const std::string rooted = "cd / && " + command;
    if (FILE* pipe = ::popen(rooted.c_str(), "r")) {
        char buffer[256];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

class ShippedPngTranslator : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        ASSERT_NO_THROW(LoadLanguageLibraries());
        PortInit();
        root = fs::temp_directory_path() / ("iw_shippedpng_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "plugins");
        SetModletFolderForTesting((root / "plugins").native());
        static std::string cache;
        cache = (root / "cache").native();
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return cache; };
        SetModletShellHooks(hooks);
        const fs::path shipped = fs::canonical("/proc/self/exe").parent_path() / "Xtras";
        ASSERT_TRUE(fs::exists(shipped / "translate-png.m32"));
        SetShippedModletFolder(shipped.native());
        StartModletHost(kModletStartFull);
        InstallWriterFeederRenderer();
        SetPrefByName("VOBOverSampling", "1");
        SetPrefByName("VOBResolution", "72");
        SetPrefByName("VOBUseAlpha", "No");
        ASSERT_GE(RegisterTranslatorReadersWriters(), 2);
        writer = FindVobWriteByFormat("kPexCfFormat_PNG");
        ASSERT_NE(writer, nullptr);
    }
    void TearDown() override {
        ForgetTranslatorWriters();
        SetWriterFeederRenderer(nullptr);
        StopModletHost(true);
        SetShippedModletFolder("");
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        PortShutdown();
        FreeLanguageLibraries();
        Runtime::Get().Reset();
        fs::remove_all(root);
    }
    // A page of w x h points with a black box inside it, the rest empty.
    OPtr<Object> Page(double w, double h) {
        OPtr<Object> header(NewClipboardDocument());
        AddBox(header.get(), FixedRect{0, 0, DoubleToFixed(w), DoubleToFixed(h)});
        return header;
    }
    // A black box without a stroke on the document's default layer.
    void AddBox(Object* header, const FixedRect& box) {
        Block* block = ClipboardBlock(header);
        OPtr<Color6> black = NewColor6();
        black->SetCMYK(0, 0, 0, 65535);
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(nullptr);
            p = NewRectPath(box);
        }
        OPtr<BasicFill> fill(MakeBasicFill(black.get()));
        p->SetAttr(PropKey(Key::kFill), fill.get());
        p->SetAttr(PropKey(Key::kStroke), nullptr);
        p->AddTo(block->GetDefaultLayer(), kAppendIndex);
    }
    bool Write(Object* page, const fs::path& to, Object* pageRecord = nullptr) {
        OPtr<MFile> file(NewMFile(to.native(), nullptr));
        try {
            return writer->WriteSpecial(nullptr, file.get(), page, pageRecord);
        } catch (const ExceptionRec&) {
            return false;
        }
    }

    fs::path root;
    VobWrite* writer = nullptr;
};

TEST_F(ShippedPngTranslator, ExportsThePageAtTheExportResolution) {
    struct Case {
        double w, h;
        const char* resolution;
        int32_t pixelsW, pixelsH;
    };
    const Case cases[] = {{30, 20, "144", 60, 40}, {1, 1, "72", 1, 1}, {250, 3, "300", 1042, 13}};
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + c.resolution;
        SetPrefByName("VOBResolution", c.resolution);
        OPtr<Object> page = Page(c.w, c.h);
        const fs::path out = root / "out.png";
        ASSERT_TRUE(Write(page.get(), out)) << label;
        EXPECT_FALSE(fs::exists(root / "out.png.part")) << label;
        EXPECT_EQ(Shell("identify -format '%m %wx%h %[channels]' " + out.string()),
                  "PNG " + std::to_string(c.pixelsW) + "x" + std::to_string(c.pixelsH) + " srgb")
            << label;
        const FixedRect area{0, 0, DoubleToFixed(c.w), DoubleToFixed(c.h)};
        const int32_t size[2] = {c.pixelsW, c.pixelsH};
        const std::vector<uint8_t> dib = RenderToDIB(page.get(), nullptr, 24, std::atoi(c.resolution) * kFixedOne,
                                                     &area, true, true, false, 5, false, size, false);
        const fs::path bmp = root / "drawn.bmp";
        std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(dib.data()), std::streamsize(dib.size()));
        EXPECT_EQ(Shell("compare -metric AE " + out.string() + " " + bmp.string() + " null: 2>&1"), "0") << label;
    }
}

// A document exported page by page: each file holds the artwork on its
// own page only, clipped to the page. Page 1 (0, 0, 40, 30) is covered by a
// box; a second box runs from the gap between the pages onto page 2 (100,
// 0, 120, 50) and covers its left half; page 3 is blank. The whole
// document is 110 x 50 points of artwork.
TEST_F(ShippedPngTranslator, EachPageOfADocumentIsExportedOnItsOwn) {
    OPtr<Object> header(NewClipboardDocument());
    AddBox(header.get(), FixedRect{0, 0, DoubleToFixed(40), DoubleToFixed(30)});
    AddBox(header.get(), FixedRect{DoubleToFixed(90), 0, DoubleToFixed(110), DoubleToFixed(50)});
    // The page records hold only their rectangles: that is all an export reads.
    auto page = [](double x, double w, double h) {
        OPtr<VMpObj> made(NewVMpObj());
        PutTagFixed(made.get(), tag::kPageX, DoubleToFixed(x));
        PutTagFixed(made.get(), tag::kPageY, 0);
        PutTagFixed(made.get(), tag::kPageWidth, DoubleToFixed(w));
        PutTagFixed(made.get(), tag::kPageHeight, DoubleToFixed(h));
        return made;
    };
    OPtr<VMpObj> first = page(0, 40, 30);
    OPtr<VMpObj> second = page(100, 20, 50);
    OPtr<VMpObj> third = page(200, 30, 20);
    struct Case {
        const char* resolution;
        Object* page;
        const char* label;
        const char* expected;  // size, then the red of a pixel near either side
    };
    const Case cases[] = {
        {"72", first.get(), "page 1", "40x30 0 0"},
        {"72", second.get(), "page 2", "10x50 0 0"},
        {"144", second.get(), "page 2", "20x100 0 0"},
        {"72", third.get(), "blank page 3", "30x20 1 1"},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.label) + " at " + c.resolution;
        SetPrefByName("VOBResolution", c.resolution);
        const fs::path out = root / "page.png";
        fs::remove(out);
        ASSERT_TRUE(Write(header.get(), out, c.page)) << label;
        EXPECT_EQ(Shell("identify -format '%wx%h %[fx:p{1,h/2}.r] %[fx:p{w-2,h/2}.r]' " + out.string()),
                  c.expected)
            << label;
    }
    // Without a page the export is still the document's artwork.
    SetPrefByName("VOBResolution", "72");
    ASSERT_TRUE(Write(header.get(), root / "all.png"));
    EXPECT_EQ(Shell("identify -format '%wx%h' " + (root / "all.png").string()), "110x50");
}

// The page export of plug-ins and the export dialog take a type as
// writable when a writer is registered for it.
TEST_F(ShippedPngTranslator, PngIsAWritableType) {
    MName* png = FindDataType("DataTypePNG");
    ASSERT_NE(png, nullptr);
    EXPECT_TRUE(HasRegisteredWriter(png));
    ForgetTranslatorWriters();
    EXPECT_FALSE(HasRegisteredWriter(png)) << "the clipboard's PNG is drawn, not written by a writer";
}

TEST_F(ShippedPngTranslator, AlphaOnlyWhenTheExportOptionsAskForIt) {
    SetPrefByName("VOBUseAlpha", "Yes");
    OPtr<Object> page = Page(10, 8);
    const fs::path out = root / "alpha.png";
    ASSERT_TRUE(Write(page.get(), out));
    EXPECT_EQ(Shell("identify -format '%m %wx%h %[channels]' " + out.string()), "PNG 10x8 srgba");
}

TEST_F(ShippedPngTranslator, AMissingFolderFailsAndLeavesNothing) {
    OPtr<Object> page = Page(10, 8);
    const fs::path out = root / "no such folder" / "out.png";
    EXPECT_FALSE(Write(page.get(), out));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(out.string() + ".part"));
}

}  // namespace
}  // namespace iw::shipped_png_test

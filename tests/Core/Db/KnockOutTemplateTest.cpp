/*
 * Fills in the knock-out PostScript template from the resources, renders it with Ghostscript over
 * a black page and probes pixels in and around the cleared rectangle. The resource path has to be
 * in the environment before the module is opened.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/resources.h"
#include "support/Ghostscript.h"

namespace iw {
namespace {

// The knock-out template of placed images clears its rectangle on a plate
// that other artwork has inked.
TEST(KnockOutTemplate, ClearsTheImageRectangle) {
    ::setenv("IW_RESOURCES", (std::filesystem::path(IW_SOURCE_DIR) / "resources").c_str(), 1);
    auto module = plat::Module::open("lang", "English");
    ASSERT_TRUE(module);
    const std::string* text = module->postTemplate(214);
    ASSERT_NE(text, nullptr);
    std::string knockOut;
    for (size_t i = 0; i < text->size(); ++i) {
        // Markers ^0 to ^3 become left 10, bottom 20.5, width 30 and height 40, so the cleared
        // area spans 10 to 40 across and 20.5 to 60.5 up. A '^' at the very end is copied as it
        // stands.
        if ((*text)[i] == '^' && i + 1 < text->size()) {
            const char which = (*text)[++i];
            knockOut += which == '0' ? "10" : which == '1' ? "20.5" : which == '2' ? "30" : "40";
            continue;
        }
        knockOut += (*text)[i];
    }
    // The small square is painted after grestore: had the template's white leaked out, the pixel
    // at (2, 2) would turn white.
    const std::string program = "%!PS\n0 setgray 0 0 100 100 rectfill\ngsave\n" + knockOut +
                                "grestore\n0 0 5 5 rectfill\nshowpage\n";
    const test::GreyImage image = test::RenderPostScript(program);
    ASSERT_FALSE(image.pixels.empty()) << "Ghostscript failed on:\n" << program;
    EXPECT_EQ(image.At(25, 40), 255) << "inside the image";
    EXPECT_EQ(image.At(11, 21), 255);
    EXPECT_EQ(image.At(38, 59), 255);
    EXPECT_EQ(image.At(5, 40), 0) << "left of it";
    EXPECT_EQ(image.At(25, 15), 0) << "below it";
    EXPECT_EQ(image.At(41, 40), 0) << "right of it";
    EXPECT_EQ(image.At(25, 62), 0) << "above it";
    EXPECT_EQ(image.At(2, 2), 0) << "the colour is back after the restore";
}

}  // namespace
}  // namespace iw

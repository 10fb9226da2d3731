// A document's palette: the program palette with the colours of the
// block's colour list added in their order; other entries, colours the
// palette already holds and a missing block add nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocumentPalette.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Render/DisplayPalette.h"
#include "platform/gfx.h"

namespace iw::document_palette_test {
namespace {

// The runtime is one instance for the whole process, so it is reset on both sides of a test to
// keep one test's objects and settings out of the next.
class DocumentPaletteTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

// The entry a colour adds: the high byte of each display component.
plat::PaletteEntry EntryOf(const Color6* color) {
    uint16_t rgb[3];
    color->GetDisplayRGB(rgb);
    return plat::PaletteEntry{static_cast<uint8_t>(rgb[0] >> 8), static_cast<uint8_t>(rgb[1] >> 8),
                              static_cast<uint8_t>(rgb[2] >> 8), 0};
}

TEST_F(DocumentPaletteTest, ListColoursFollowTheProgramPaletteInOrder) {
    // A null block gives the program palette alone, which serves as the reference that each case's
    // palette is compared with.
    const plat::Palette base = MakeDocumentPalette(nullptr);
    ASSERT_EQ(base.size(), size_t{kPaletteFirstAdded});

    struct Case {
        const char* label;
        std::vector<std::vector<uint16_t>> rgbs;  // the list's colours; {} an entry that is no colour
        size_t added;                             // entries the palette gains
    };
    const Case cases[] = {
        {"empty list", {}, 0},
        {"one colour", {{0x1100, 0x2200, 0x3300}}, 1},
        {"two colours in order", {{0x1100, 0x2200, 0x3300}, {0x4400, 0x0500, 0x6600}}, 2},
        {"a repeated colour once", {{0x1100, 0x2200, 0x3300}, {0x1100, 0x2200, 0x3300}}, 1},
        {"a cube colour adds nothing", {{0xFFFF, 0, 0}}, 0},
        {"other entries are skipped", {{}, {0x4400, 0x0500, 0x6600}, {}}, 1},
    };
    for (const Case& c : cases) {
        OPtr<Block> block(NewBlock());
        MList* colors = block->GetColorList();
        ASSERT_NE(colors, nullptr) << c.label;
        std::vector<OPtr<Color6>> held;
        for (const std::vector<uint16_t>& rgb : c.rgbs) {
            // An empty inner vector marks an entry that is no colour. A string goes into the list
            // in its place and nothing is put in held, so the check below expects no palette entry
            // for it.
            if (rgb.empty()) {
                OPtr<MString> other(NewMString("not a colour"));
                colors->Append(other.get());
                continue;
            }
            held.emplace_back(NewColor6());
            held.back()->SetRGB(rgb[0], rgb[1], rgb[2]);
            colors->Append(held.back().get());
        }
        const plat::Palette palette = MakeDocumentPalette(block.get());
        ASSERT_EQ(palette.size(), base.size() + c.added) << c.label;
        for (size_t i = 0; i < base.size(); ++i)
            EXPECT_EQ(palette.entry(i), base.entry(i)) << c.label << " entry " << i;
        // next is the index where the coming new colour must stand. For the repeated colour, the
        // first copy matches at base.size() and moves next up by one; the second is then found
        // below next and leaves it alone, so one entry is gained.
        size_t next = base.size();
        for (const OPtr<Color6>& color : held) {
            const plat::PaletteEntry entry = EntryOf(color.get());
            bool before = false;
            // The search covers the program palette as well as the additions already matched,
            // which is why the pure red of the cube case is found at once and next stays at
            // base.size().
            for (size_t i = 0; i < next; ++i)
                before = before || palette.entry(i) == entry;
            if (!before) {
                // Stops the test before entry() is asked for an index past the end.
                ASSERT_LT(next, palette.size()) << c.label;
                EXPECT_EQ(palette.entry(next), entry) << c.label;
                ++next;
            }
        }
        // Every entry of the palette is now accounted for; a surplus one at the end would leave
        // next short of the size.
        EXPECT_EQ(next, palette.size()) << c.label;
    }
}

}  // namespace
}  // namespace iw::document_palette_test

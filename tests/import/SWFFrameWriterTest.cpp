// The least SWF writer: the header (signature, version, file length), the
// frame rectangle decoded bit by bit from the layout, the rate and count,
// and the three tags, for page sizes from empty to beyond the field range.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "import/SWFFrameWriter.h"

namespace iw::swf_frame_writer_test {
namespace {

struct Bits {
    const std::string& bytes;
    size_t bit = 0;
    uint32_t Take(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit)
            v = (v << 1) | ((static_cast<uint8_t>(bytes[8 + bit / 8]) >> (7 - bit % 8)) & 1);
        return v;
    }
};

uint32_t U16(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}

TEST(SWFFrameWriter, OneFrameMovieLayout) {
    struct Case {
        const char* label;
        double w, h;
        uint32_t twipsW, twipsH;
    };
    const std::vector<Case> cases = {
        {"letter", 612, 792, 12240, 15840},
        {"empty page", 0, 0, 0, 0},
        {"beyond the field is cut", 20000, 1e9, 131070, 131070},
        {"negative is empty", -5, 10.25, 0, 205},
    };
    for (const Case& c : cases) {
        const std::string b = OneFrameSWF(c.w, c.h);
        ASSERT_GE(b.size(), 8u) << c.label;
        EXPECT_EQ(b.substr(0, 3), "FWS") << c.label;
        EXPECT_EQ(static_cast<uint8_t>(b[3]), 6) << c.label;
        const uint32_t length = U16(b, 4) | U16(b, 6) << 16;
        EXPECT_EQ(length, b.size()) << c.label;
        Bits bits{b};
        const int n = static_cast<int>(bits.Take(5));
        EXPECT_EQ(n, 18) << c.label;
        EXPECT_EQ(bits.Take(n), 0u) << c.label;
        EXPECT_EQ(bits.Take(n), c.twipsW) << c.label;
        EXPECT_EQ(bits.Take(n), 0u) << c.label;
        EXPECT_EQ(bits.Take(n), c.twipsH) << c.label;
        size_t at = 8 + (bits.bit + 7) / 8;
        EXPECT_EQ(U16(b, at), 12u << 8) << c.label;  // 12 frames a second
        EXPECT_EQ(U16(b, at + 2), 1u) << c.label;    // one frame
        at += 4;
        // SetBackgroundColor (9, 3 bytes of white), ShowFrame (1), End (0).
        EXPECT_EQ(U16(b, at), (9u << 6) | 3u) << c.label;
        EXPECT_EQ(b.substr(at + 2, 3), std::string("\xFF\xFF\xFF", 3)) << c.label;
        EXPECT_EQ(U16(b, at + 5), 1u << 6) << c.label;
        EXPECT_EQ(U16(b, at + 7), 0u) << c.label;
        EXPECT_EQ(at + 9, b.size()) << c.label;
    }
}

}  // namespace
}  // namespace iw::swf_frame_writer_test

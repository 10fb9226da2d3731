#pragma once
// zlib called directly, as the reference the flate filters' tests compare
// with.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace iw::testing {

// The data compressed by zlib in one call at the level.
inline std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& data, int level) {
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(data.size())));
    uLongf length = static_cast<uLongf>(out.size());
    EXPECT_EQ(compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), level), Z_OK);
    out.resize(length);
    return out;
}

}  // namespace iw::testing

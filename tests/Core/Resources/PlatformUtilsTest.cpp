#include <gtest/gtest.h>

#include <string>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/ImageLib/PlaneGeometry.h"
#include "Core/Resources/PlatformUtils.h"
#include "platform/resources.h"

namespace iw {
namespace {

TEST(MulDiv16, RoundsHalvesUp) {
    EXPECT_EQ(MulDiv16(3, 5, 4), 4);
    EXPECT_EQ(MulDiv16(1, 1, 2), 1);
    EXPECT_EQ(MulDiv16(65535, 65535, 65535), 65535);
    EXPECT_EQ(MulDiv16(0x10003, 2, 4), 2);  // operands taken as 16-bit values
    EXPECT_THROW(MulDiv16(1, 1, 0), ExceptionRec);
}

TEST(ScaleArray16, ScalesInPlace) {
    uint16_t values[] = {0, 100, 65535};
    ScaleArray16(3, values, 1, 2);
    EXPECT_EQ(values[1], 50);
    EXPECT_EQ(values[2], 32768);
}

TEST(ResourceSlots, SevenSlotsThenFailure) {
    Runtime::Get().Reset();
    plat::Module module;
    std::string error;
    ASSERT_TRUE(module.parse("data 301 1 hex <<END\n01 02 03\nEND\n", "slots.iwr", {}, &error)) << error;
    const plat::ResId type(301u);
    const plat::ResId name(1u);
    uint16_t handles[7];
    for (uint16_t& h : handles)
        h = LoadResourceSlot(module, type, name);
    EXPECT_EQ(handles[0], 1);
    EXPECT_EQ(handles[6], 7);
    EXPECT_EQ(LoadResourceSlot(module, type, name), 0);  // the eighth fails
    uint32_t size = 0;
    const auto* data = static_cast<const uint8_t*>(LockResourceSlot(3, &size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(data[2], 3);
    EXPECT_EQ(ReleaseResourceSlot(3), 0);
    EXPECT_EQ(LockResourceSlot(3), nullptr);
    EXPECT_EQ(LoadResourceSlot(module, type, name), 3);  // the freed slot is taken again
    EXPECT_EQ(LoadResourceSlot(module, plat::ResId(302u), name), 0);
    EXPECT_EQ(ReleaseResourceSlot(0), 0);
    EXPECT_EQ(ReleaseResourceSlot(8), 0);
    Runtime::Get().Reset();
}

TEST(AllocHandleBuffer, ZeroedLockedBlockOrStatus) {
    Handle handle = nullptr;
    void* pointer = nullptr;
    ASSERT_EQ(AllocHandleBuffer(64, &handle, &pointer), 0);
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(pointer)[63], 0);
    EXPECT_EQ(HandleSize(handle), 64u);
    ReleaseHandleBuffer(handle);
    ReleaseHandleBuffer(nullptr);

    Runtime::Get().Reset();
    Runtime::Get().allocFailureHook = [](size_t size) { return size > 100000; };
    EXPECT_EQ(AllocHandleBuffer(200000, &handle, &pointer), kBufferNoMemory);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(pointer, nullptr);
    Runtime::Get().allocFailureHook = nullptr;
    Runtime::Get().Reset();
}

}  // namespace
}  // namespace iw

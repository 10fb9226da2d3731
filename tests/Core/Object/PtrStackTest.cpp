// The pointer stack: growth by five slots, last-in first-out order, and an
// empty stack answering null.

#include "Core/Object/PtrStack.h"

#include <gtest/gtest.h>

namespace iw {
namespace {

TEST(PtrStackTest, GrowsOnceForSixPushesAndPopsInReverse) {
    PtrStack stack;
    EXPECT_EQ(stack.Capacity(), 5);
    EXPECT_EQ(stack.Count(), 0);
    int values[6] = {};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(stack.Push(&values[i]), i + 1);
        EXPECT_EQ(stack.Capacity(), i < 5 ? 5 : 10) << "after push " << i + 1;
    }
    EXPECT_EQ(stack.Count(), 6);
    for (int i = 5; i >= 0; --i)
        EXPECT_EQ(stack.Pop(), &values[i]);
    EXPECT_EQ(stack.Pop(), nullptr) << "a seventh pop";
    EXPECT_EQ(stack.Count(), 0);
    EXPECT_EQ(stack.Pop(), nullptr);
    // Null pointers are held like any other; the stack is usable again.
    EXPECT_EQ(stack.Push(nullptr), 1);
    EXPECT_EQ(stack.Push(&values[0]), 2);
    EXPECT_EQ(stack.Pop(), &values[0]);
    EXPECT_EQ(stack.Count(), 1);
}

TEST(PtrStackTest, ManyPushesKeepEveryPointer) {
    PtrStack stack;
    static int cells[103];
    for (int i = 0; i < 103; ++i)
        stack.Push(&cells[i]);
    EXPECT_EQ(stack.Capacity(), 105);
    for (int i = 102; i >= 0; --i)
        ASSERT_EQ(stack.Pop(), &cells[i]) << i;
    EXPECT_EQ(stack.Pop(), nullptr);
}

}  // namespace
}  // namespace iw

// The text object factory: a new object of class 444, and -108 with nothing
// left behind when memory runs out.
#include <gtest/gtest.h>

#include <string>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/VMpObj.h"

namespace iw {
namespace {

TEST(NewVMpObj, MakesATextObjectOrRaisesMinus108) {
    Runtime::Get().Reset();
    {
        OPtr<VMpObj> made(NewVMpObj());
        ASSERT_NE(made.get(), nullptr);
        EXPECT_EQ(made->GetClassId(), 444);
        EXPECT_EQ(made->GetMetaClass()->name, std::string("VMpObj"));
    }
    Runtime::Get().allocFailureHook = [](size_t) { return true; };
    try {
        NewVMpObj();
        ADD_FAILURE() << "no exception";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -108);
        EXPECT_EQ(e.context(), 0);
    }
    Runtime::Get().allocFailureHook = nullptr;
    Runtime::Get().Reset();
}

}  // namespace
}  // namespace iw

#include "Core/Object/StartUp.h"

#include <gtest/gtest.h>

#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Runtime.h"

namespace iw {
namespace {

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(StartUpTest, ModulesStartInOrder) {
    StartUpModules();
    EXPECT_TRUE(Runtime::Get().outOfMemoryHandlerInstalled);
    EXPECT_EQ(NameTableCapacity(), 1200);
    EXPECT_STREQ(GetSortedClassTable().front()->name, "Object");
}

TEST_F(StartUpTest, AppKeysAreInternedOnce) {
    InternAppKeys();
    const AppKeys& keys = GetAppKeys();
    EXPECT_EQ(keys.yes, MNameIntern("Yes"));
    EXPECT_EQ(keys.no, MNameIntern("No"));
    InternAppKeys();
    EXPECT_EQ(keys.yes->GetRefCount(), 2);  // the table's and the keys'
}

TEST_F(StartUpTest, EditionCodeFromTheLanguageResources) {
    struct Case {
        const char* item;
        int code;
    };
    for (const Case& c : {Case{"1", 1}, Case{" 4", 4}, Case{"", 0}, Case{"9", 0}, Case{"-2", 0}, Case{"x", 0}}) {
        Runtime::Get().Reset();
        ReadEditionCode(c.item);
        EXPECT_EQ(GetEditionCode(), c.code) << '"' << c.item << '"';
    }
}

}  // namespace
}  // namespace iw

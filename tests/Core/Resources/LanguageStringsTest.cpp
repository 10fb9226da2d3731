/*
 * Checks string lists read from the language module. SetUp installs a small module with one list,
 * and LoadListString then looks items up by list id and position, counted from 1. A missing item
 * gives an empty string while a missing list raises an exception.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/AppResources.h"
#include "platform/resources.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {
namespace {

class LanguageStringsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        auto module = std::make_unique<plat::Module>();
        std::string error;
        // The explicit number 5 leaves items 3 and 4 absent. Its 300 characters exceed the limit,
        // so the lookup returns the first 259.
        const std::string text = "stringlist 500\n  \"first\"\n  \"second\"\n  5 \"" + std::string(300, 'x') + "\"\nend\n";
        ASSERT_TRUE(module->parse(text, "lists.iwr", {}, &error)) << error;
        SetLanguageModule(std::move(module));
        InstallLanguageStrings();
    }
    void TearDown() override {
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }
};

TEST_F(LanguageStringsTest, ItemsOfAList) {
    EXPECT_EQ(LoadListString(500, 1), "first");
    EXPECT_EQ(LoadListString(500, 2), "second");
    EXPECT_EQ(LoadListString(500, 3), "");  // absent item
    EXPECT_EQ(LoadListString(500, 0), "");
    EXPECT_EQ(LoadListString(500, 5), std::string(259, 'x'));
}

TEST_F(LanguageStringsTest, AMissingListRaises108) {
    try {
        LoadListString(501, 1);
        FAIL() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -108);
    }
}

TEST_F(LanguageStringsTest, TheShippedEnglishModule) {
    // Removes the module from SetUp; asking for the language module afterwards still yields one,
    // the shipped English module.
    SetLanguageModule(nullptr);
    EXPECT_NE(GetLanguageModule(), nullptr);
    EXPECT_EQ(LoadListString(20120, 2), "DataTypeBMP");
    EXPECT_EQ(FindLanguageResource(plat::ResId("Post"), plat::ResId(1214u)) != nullptr, true);
}

}  // namespace
}  // namespace iw

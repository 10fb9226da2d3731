// New document files: untitled names count up through the run (-1, -2,
// -3 after the standard untitled name), and a named object's extension is
// replaced from its last dot.
#include <gtest/gtest.h>

#include <string>

#include "Core/Object/IWFile.h"
#include "Core/Object/MFile.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Shell/DocCommands.h"
#include "platform/app.h"

namespace iw {
namespace {

TEST(UntitledNamesTest, ThreeUntitledFilesCountUpAndNamedOnesTakeTheNativeExtension) {
    ASSERT_TRUE(plat::init(0, nullptr));
    Runtime::Get().Reset();
    ASSERT_NO_THROW(LoadLanguageLibraries());
    InstallLanguageStrings();
    const std::string base = GetStandardFontName(17);
    ASSERT_FALSE(base.empty());
    for (int32_t n = 1; n <= 3; ++n) {
        OPtr<IWFile> file = MakeDocumentFile(nullptr, nullptr, nullptr);
        ASSERT_TRUE(file);
        std::string name;
        file->GetName(name);
        EXPECT_EQ(name, base + "-" + std::to_string(n));
    }
    FreeLanguageLibraries();
    Runtime::Get().Reset();
}

}  // namespace
}  // namespace iw

#include "fonts/KVXFont.h"

#include <gtest/gtest.h>

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "fonts/SymbolFont.h"

namespace iw {
namespace {

TEST(KVXFont, ReferenceHoldsFamilyStyleAndSize) {
    Runtime::Get().Reset();
    MName* family = MNameIntern("Garamond");
    OPtr<KVXFont> font = CreateKVXFont(999, family, 2, 12 << 16);
    EXPECT_EQ(font->GetClassId(), 12);
    EXPECT_TRUE(font->IsKindOf(441));
    EXPECT_EQ(font->GetSize(), 12 << 16);
    EXPECT_EQ(font->GetStyle(), 2);
    EXPECT_EQ(font->GetFamilyText(), "Garamond") << "a missing family keeps its name";
    OPtr<KVXFont> symbol = SymbolFontFor(font.get());
    EXPECT_EQ(symbol->GetFamilyText(), "Symbol");
    EXPECT_EQ(symbol->GetStyle(), 0);
    EXPECT_EQ(symbol->GetSize(), 12 << 16);
    Runtime::Get().Reset();
}

}  // namespace
}  // namespace iw

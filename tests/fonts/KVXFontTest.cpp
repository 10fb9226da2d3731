#include "fonts/KVXFont.h"

#include <gtest/gtest.h>

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/ContainerServices.h"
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

// The document model's font check binds through the font layer: an
// installed family and style answers true, a family that is not installed
// false (a substitute draws it, but the font is missing).
TEST(KVXFont, TheDocumentsFontCheckBindsInstalledFonts) {
    const auto bind = iw::GetContainerServices().bindFont;
    ASSERT_NE(bind, nullptr);
    iw::OPtr<iw::KVXFont> installed(iw::NewKVXFont(iw::MNameIntern("DejaVu Sans"), 0, 12 << 16));
    iw::OPtr<iw::KVXFont> bold(iw::NewKVXFont(iw::MNameIntern("DejaVu Sans"), 1, 12 << 16));
    iw::OPtr<iw::KVXFont> gone(iw::NewKVXFont(iw::MNameIntern("No Such Family At All"), 0, 12 << 16));
    EXPECT_TRUE(bind(installed.get()));
    EXPECT_TRUE(bind(bold.get()));
    EXPECT_FALSE(bind(gone.get()));
    EXPECT_FALSE(bind(nullptr));
}

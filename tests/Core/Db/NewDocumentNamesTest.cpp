// A new document as the English language resources name it: its colour
// list (white, black, registration, each named), its standard layers and
// its default graphic and text styles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/LanguageStrings.h"
#include "ElemTestUtil.h"
#include "support/CommandTestDocument.h"

namespace iw {
namespace new_document_names_test {

std::string NameOf(Object* name) {
    if (auto* u = ObjectCast<UString>(name))
        return u->GetString();
    if (auto* m = ObjectCast<MString>(name))
        return std::string(m->GetString());
    return {};
}

class NewDocumentNames : public test::ElementTest {
protected:
    void SetUp() override {
        test::ElementTest::SetUp();
        test::LoadEnglishLists();
    }
    void TearDown() override {
        SetLanguageModule(nullptr);
        test::ElementTest::TearDown();
    }
};

TEST_F(NewDocumentNames, TheColourListHoldsNamedWhiteBlackAndRegistration) {
    DocMan doc;
    auto* colors = ObjectCast<MList>(doc.GetValue("ColorList"));
    ASSERT_NE(colors, nullptr);
    ASSERT_EQ(colors->Count(), 3);
    const char* names[] = {"White", "Black", "Registration"};
    for (int32_t i = 0; i < 3; ++i) {
        auto* color = ObjectCast<Color6>(colors->At(i));
        ASSERT_NE(color, nullptr) << i;
        EXPECT_EQ(NameOf(color->GetName()), names[i]) << i;
    }
    Block* block = doc.AccessBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->FindColorOfKind(kColorKindRegistration), colors->At(2));
    EXPECT_EQ(block->FindColorOfKind(kColorKindBlack), colors->At(1));
}

TEST_F(NewDocumentNames, LayersAndDefaultStylesAreNamed) {
    // The block as a new document's header makes it, with the standard
    // layers a new document asks for.
    OPtr<Block> block(NewBlock());
    ASSERT_NE(block.get(), nullptr);
    block->CreateStandardLayers();
    std::vector<std::string> layers;
    for (int32_t i = 0; block->GetLayers() && i < block->GetLayers()->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(block->GetLayers()->At(i)))
            layers.push_back(NameOf(layer->GetName()));
    // Bottom to top; the pages layer has no name.
    EXPECT_EQ(layers, (std::vector<std::string>{"Background", "", "Guides", "Foreground"}));
    std::vector<std::string> textStyles, otherStyles;
    MList* styles = block->GetStyles();
    for (int32_t i = 0; styles && i < styles->Count(); ++i)
        if (auto* style = ObjectCast<StylePropLst>(styles->At(i)))
            (style->IsTextStyle() ? textStyles : otherStyles).push_back(NameOf(style->GetName()));
    EXPECT_EQ(textStyles, (std::vector<std::string>{"Normal Text"}));
    EXPECT_EQ(otherStyles, (std::vector<std::string>{"Normal"}));
}

}  // namespace new_document_names_test
}  // namespace iw

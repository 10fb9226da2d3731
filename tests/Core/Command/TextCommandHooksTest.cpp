// The text services the program installs at start-up for the document
// model and the commands, driven through their callers: the selection's
// published text attributes, the block's font list and the transform
// centre of a text selection.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/Command/TextCommandHooks.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/LinkCheck.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "fonts/KVXFont.h"
#include "support/CommandTestDocument.h"
#include "support/FixedLiterals.h"
#include "support/TextColumns.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace iw::text_command_hooks_test {
namespace {

using testlit::F;

// Nothing here calls a hook itself: the tests install the hooks, build text columns and then ask
// the document or the transform code for something that needs text knowledge. Selecting goes
// through Select, which also runs the notification, and PublishedSize reads what that left in
// TextAttrsCur. The hooks must be in place before the document is made.
class TextCommandHooks : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        // Installed after the reset, which would otherwise come between the hooks and their use,
        // and anew for each test.
        InstallTextCommandHooks();
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
    }
    void TearDown() override {
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc->SetValue("Document", nullptr);
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    // The column is 200 wide from the given left edge, so blocks placed at 0 and 300 do not
    // overlap.
    TextFormatter* MakeBlock(const std::u16string& chars, Fixed size, Fixed left) {
        return test::AddTextColumn(doc.get(), layer, chars, size, FixedRect{left, F(0), left + F(200), F(100)});
    }

    void Select(std::initializer_list<Element*> elements) {
        test::SelectElements(doc.get(), elements);
        // The idle pass publishes the changes.
        doc->NotifyChanges(true);
    }

    // Gives -1 both when no attributes are published and when they hold no font, as happens for a
    // selection with mixed fonts.
    Fixed PublishedSize() {
        Object* attrs = doc->GetValue("TextAttrsCur");
        auto* font = attrs ? ObjectCast<KVXFont>(GetTagObject(attrs, tag::kFont)) : nullptr;
        return font ? font->GetSize() : -1;
    }

    std::unique_ptr<DocMan> doc;
    Element* layer = nullptr;
};

TEST_F(TextCommandHooks, TheSelectionPublishesTheAttributesOfItsTexts) {
    TextFormatter* small = MakeBlock(u"Hello world", F(12), F(0));
    TextFormatter* large = MakeBlock(u"Second", F(30), F(300));
    Select({small});
    EXPECT_EQ(PublishedSize(), F(12)) << "one text: its font";
    Select({large});
    EXPECT_EQ(PublishedSize(), F(30));
    Select({small, large});
    EXPECT_EQ(PublishedSize(), -1) << "two fonts: the font is mixed and left out";
}

TEST_F(TextCommandHooks, ABlocksFontsAreListed) {
    MakeBlock(u"Hello", F(12), F(0));
    MakeBlock(u"World", F(24), F(300));
    // With false, fonts of one family in two sizes, 12 and 24, count as two; with true they fall
    // together under one name.
    OPtr<List> fonts(doc->AccessBlock()->CollectFonts(false));
    ASSERT_EQ(fonts->Count(), 2);
    OPtr<List> names(doc->AccessBlock()->CollectFonts(true));
    EXPECT_EQ(names->Count(), 1) << "one family";
}

TEST_F(TextCommandHooks, ATextSelectionTransformsAboutTheSelectedCharacters) {
    TextFormatter* block = MakeBlock(u"Hello world, a long line", F(12), F(0));
    Select({block});
    // First the centre is taken with no characters selected, so it is that of the whole block; the
    // later call has the range "Hello" and must give a point further left.
    FixedPoint whole{};
    ASSERT_TRUE(SelectionCenter(doc.get(), &whole));
    block->GetText()->SetSelection(0, 5);
    FixedPoint range{};
    ASSERT_TRUE(SelectionCenter(doc.get(), &range));
    FixedRect bounds{};
    block->GetBBox(0, &bounds);
    EXPECT_LT(range.x, whole.x) << "the centre of \"Hello\", left of the block's";
    EXPECT_GT(range.x, bounds.x0);
}

// A missing font found while a document is checked after reading takes
// the replacement the user chose: every run of every text naming it gets
// the replacement's family at its own size, other fonts stay, and the
// changed block composes again.
TEST_F(TextCommandHooks, AMissingFontsReplacementReachesTheTexts) {
    TextFormatter* missing = test::AddTextColumn(doc.get(), layer, u"Lost", F(14), FixedRect{0, 0, F(200), F(100)},
                                                 "No Such Family Anywhere");
    TextFormatter* kept = MakeBlock(u"Kept", F(12), F(300));
    // Static so that the handler below can reach it without a capture.
    static OPtr<KVXFont> replacement;
    replacement = OPtr<KVXFont>(NewKVXFont(MNameIntern("Serif"), 0, F(10)));
    LinkCheckServices& services = GetLinkCheckServices();
    // The services are shared by the whole program, so they are saved here and put back right
    // after the check, before any expectation can leave the test.
    const LinkCheckServices saved = services;
    // The answer has one entry for each font found, in the same order: the replacement for the
    // missing family, the font itself for any other.
    services.reportMissingFonts = [](MList* found) -> MList* {
        MList* answer = NewMList();
        for (int32_t i = 0; i < found->Count(); ++i) {
            auto* font = ObjectCast<KVXFont>(found->At(i));
            answer->Append(font && font->GetFamilyText() == "No Such Family Anywhere" ? replacement.get()
                                                                                      : found->At(i));
        }
        return answer;
    };
    doc->AccessBlock()->CheckLinksAndFonts(nullptr);
    services = saved;
    // A static would outlive the test, so the font is let go before TearDown resets the runtime.
    replacement.reset();
    auto fontAt = [](TextFormatter* block) {
        return ObjectCast<KVXFont>(GetTagObject(block->GetText()->CharTagsAt(0), tag::kFont));
    };
    ASSERT_TRUE(fontAt(missing));
    EXPECT_EQ(fontAt(missing)->GetFamilyText(), "Serif");
    // The replacement has 10 points and the run 14, so 14 here shows that just the family was
    // taken over.
    EXPECT_EQ(fontAt(missing)->GetSize(), F(14)) << "the run keeps its size";
    EXPECT_EQ(fontAt(kept)->GetFamilyText(), "Serif");
    // This block is in Serif already, so its size is what tells that it was left alone: 12, not
    // the replacement's 10.
    EXPECT_EQ(fontAt(kept)->GetSize(), F(12));
}

}  // namespace
}  // namespace iw::text_command_hooks_test

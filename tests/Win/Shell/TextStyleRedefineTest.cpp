// Redefining a text style restyles the text that uses it: the style panel's
// edit bracket (what the text style editor's OK runs) changes the style's
// attribute set, and every paragraph naming the style takes the new values
// in its runs, in every block; text not using the style stays. Each edit is
// one undo step; a second and third edit keep working; a saved document
// opened again keeps its texts tied to the style.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Core/Command/TextAttrBuilders.h"
#include "Core/Command/TextEffects.h"
#include "Core/Command/TextPlacementBuilders.h"
#include "tests/support/DocumentEditing.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MFile.h"
#include "Win/Framework/FileLocations.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "tests/Win/Shell/AppHarness.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/PropLst.h"
#include "Win/Panels/ListPanel.h"
#include "Win/Panels/StyleListPanel.h"
#include "fonts/KVXFont.h"
#include "tests/support/AppDocumentTest.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/LineTable.h"
#include "text/content/TagSets.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"
#include "text/lines/Paragraph.h"

namespace textstyleredefine_test {

using namespace iw;

constexpr Fixed Pt(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

class TextStyleRedefine : public apptest::AppDocumentTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-textstyle-redefine", false));
        ASSERT_TRUE(aide->DoCommand(322, nullptr, false, 0)) << "Window > Styles";
        lp = ObjectCast<StyleLP>(app->FindPanel(classid::kStyleLP));
        ASSERT_NE(lp, nullptr);
        ASSERT_NO_FATAL_FAILURE(MakeStyle());
        for (int i = 0; i < 3; ++i)
            blocks.push_back(AddBlock(20 + 150 * i));
        // Two blocks take the style from the panel; the third keeps its own.
        for (int i = 0; i < 2; ++i)
            Apply(blocks[size_t(i)]);
    }
    MList* Styles() { return doc->AccessBlock()->GetStyleList(); }
    static VDict* SetOf(PropLst* s) { return ObjectCast<VDict>(s->Get(MNameIntern("TextStyle"))); }
    // "Body": the root text style's attributes at 12 points in Serif, based
    // on the root.
    void MakeStyle() {
        StylePropLst* root = doc->AccessBlock()->NormalizeStyles();
        ASSERT_NE(root, nullptr);
        OPtr<UString> name(NewUString("Body"));
        OPtr<StylePropLst> made(NewStylePropLst(name.get()));
        OPtr<VDict> set(CloneTags(SetOf(root)));
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, Pt(12)));
        PutTagObject(set.get(), tag::kFont, font.get());
        // No leading: the style leaves it to the text, as the root one
        // does, until an edit defines it.
        set->RemoveTag(tag::kLeading);
        set->RemoveTag(tag::kLeadingMode);
        PutTagObject(set.get(), tag::kTextEffect, nullptr);
        PutTagObject(set.get(), tag::kStyleName, name.get());
        made->Put(MNameIntern("TextStyle"), set.get());
        made->SetParent(root);
        made->AttachToParent(0);
        doc->AddToBlockList(Styles(), made.get(), int16_t(Styles()->Count()));
        style = made.get();
    }
    TextFormatter* AddBlock(double y) {
        const std::u16string chars = u"first line\rsecond line\rthird line";
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, Pt(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagObject(tags.get(), tag::kTextEffect, nullptr);
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc);
            block = NewTextColumn(doc->GetDefaultLayer(), text.get(),
                                  FixedRect{Pt(20), Pt(y), Pt(400), Pt(y + 140)});
        }
        doc->InsertElement(block.get(), doc->GetDefaultLayer(), 0x7FFF);
        block->Recompose(-1, 0);
        return block.get();
    }
    void Apply(TextFormatter* block) {
        apptest::SelectAndPublish(doc, {block});
        block->GetText()->SetSelection(0, block->GetText()->PositionCount());
        ApplyStyleToSelection(doc, MNameIntern("Apply Style"), style);
        doc->NotifyChanges(true);
    }
    // What the text style editor's OK runs: the style is published, the
    // edited attributes go back into the published set, the bracket commits.
    void Redefine(const std::function<void(VDict*)>& edit) {
        lp->BeginStylePreview(Styles()->IndexOf(style));
        OPtr<VDict> edited(CloneTags(ObjectCast<VDict>(doc->GetValue("TextAttrsCur"))));
        edit(edited.get());
        doc->SetValue("TextAttrsCur", edited.get());
        lp->EndStylePreview(true, -1, false, false);
        doc->NotifyChanges(true);
    }
    int32_t Steps() { return doc->GetCommandStack()->GetPosition(); }
    static TString* TextOf(TextFormatter* b) { return b->GetText(); }
    // The run tags of a paragraph's first character.
    static VDict* RunAt(TextFormatter* b, int32_t paragraph) {
        TString* t = TextOf(b);
        return t->CharTagsAt(t->ParagraphStart(paragraph));
    }
    // The distance from the first line's baseline to the second's.
    static double LineStep(TextFormatter* b) {
        b->Recompose(-1, 0);
        LineDesc first, second;
        if (!b->Lines() || b->Lines()->CountLines() < 2)
            return -1;
        b->Lines()->GetLine(0, &first);
        b->Lines()->GetLine(1, &second);
        return std::abs(FixedToDouble(second.y - first.y));
    }
    bool NamesStyle(TextFormatter* b) {
        Object* wanted = GetTagObject(SetOf(style), tag::kStyleName);
        TString* t = TextOf(b);
        for (int32_t i = 0; i < t->Count(); ++i)
            if (CompareObjects(GetTagObject(t->ParagraphAt(i)->GetTags(), tag::kStyleName), wanted) != 0)
                return false;
        return t->Count() > 0;
    }

    StyleLP* lp = nullptr;
    StylePropLst* style = nullptr;
    std::vector<TextFormatter*> blocks;
};

TEST_F(TextStyleRedefine, ApplyingAStyleNamesItInEveryParagraph) {
    EXPECT_TRUE(NamesStyle(blocks[0]));
    EXPECT_TRUE(NamesStyle(blocks[1]));
    EXPECT_FALSE(TextOf(blocks[2])->UsesStyle(SetOf(style)));
    EXPECT_TRUE(TextOf(blocks[0])->UsesStyle(SetOf(style)));
}

// Each row edits the style once more (the rows run one after the other, so
// the later ones are second, third and fourth redefinitions), then undo and
// redo.
TEST_F(TextStyleRedefine, EditsReachTheRunsOfEveryTextUsingTheStyle) {
    OPtr<KVXFont> big(NewKVXFont(MNameIntern("Serif"), 0, Pt(36)));
    OPtr<KVXFont> sans(NewKVXFont(MNameIntern("Sans"), 0, Pt(36)));
    OPtr<Object> underline(NewTextEffect(doc, MNameIntern("UnderlineEffect"), 0));
    ASSERT_NE(underline.get(), nullptr);
    struct Row {
        const char* what;
        std::function<void(VDict*)> edit;
        std::function<bool(VDict*)> holds;  // on a run of a styled text
        bool taller;                         // the lines step further apart
    };
    const Row rows[] = {
        {"leading 200 %",
         [](VDict* s) {
             PutTagFixed(s, tag::kLeading, Pt(2));
             PutTagInt(s, tag::kLeadingMode, 2);
         },
         [](VDict* r) { return GetTagInt(r, tag::kLeadingMode) == 2 && GetTagFixed(r, tag::kLeading) == Pt(2); },
         true},
        {"size 36",
         [&](VDict* s) { PutTagObject(s, tag::kFont, big.get()); },
         [&](VDict* r) {
             auto* f = ObjectCast<KVXFont>(GetTagObject(r, tag::kFont));
             return f && f->GetSize() == Pt(36);
         },
         true},
        {"underline",
         [&](VDict* s) { PutTagObject(s, tag::kTextEffect, underline.get()); },
         [&](VDict* r) { return GetTagObject(r, tag::kTextEffect) == underline.get(); }, false},
        {"font Sans",
         [&](VDict* s) { PutTagObject(s, tag::kFont, sans.get()); },
         [&](VDict* r) {
             auto* f = ObjectCast<KVXFont>(GetTagObject(r, tag::kFont));
             return f && f->GetFamilyText() == "Sans" && f->GetSize() == Pt(36);
         },
         false},
    };
    const double plainStep = LineStep(blocks[2]);
    ASSERT_GT(plainStep, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const double before = LineStep(blocks[0]);
        const int32_t at = Steps();
        Redefine(row.edit);
        ASSERT_EQ(Steps(), at + 1) << "one undo step";
        for (int i = 0; i < 2; ++i) {
            for (int32_t p = 0; p < 3; ++p)
                EXPECT_TRUE(row.holds(RunAt(blocks[size_t(i)], p))) << "block " << i << " paragraph " << p;
            EXPECT_TRUE(NamesStyle(blocks[size_t(i)])) << "block " << i << " stays tied to the style";
        }
        EXPECT_FALSE(row.holds(RunAt(blocks[2], 0))) << "the text not using the style keeps its own";
        EXPECT_DOUBLE_EQ(LineStep(blocks[2]), plainStep);
        const double after = LineStep(blocks[0]);
        if (row.taller) {
            EXPECT_GT(after, before * 1.4) << "recomposed with the new values";
        }
        EXPECT_DOUBLE_EQ(LineStep(blocks[1]), after);

        doc->UndoCommand();
        doc->NotifyChanges(true);
        EXPECT_FALSE(row.holds(RunAt(blocks[0], 0))) << "undo";
        EXPECT_TRUE(NamesStyle(blocks[0])) << "undo";
        EXPECT_DOUBLE_EQ(LineStep(blocks[0]), before) << "undo";
        doc->RedoCommand();
        doc->NotifyChanges(true);
        EXPECT_TRUE(row.holds(RunAt(blocks[1], 2))) << "redo";
        EXPECT_DOUBLE_EQ(LineStep(blocks[0]), after) << "redo";
    }
}

// Saved and opened again, the texts still name the style, and an edit then
// reaches them.
TEST_F(TextStyleRedefine, AReopenedDocumentKeepsItsTextsTiedToTheStyle) {
    const std::filesystem::path where = std::filesystem::temp_directory_path() /
                                        ("iw-textstyle-" + std::to_string(::getpid()) + ".iw10");
    {
        OPtr<MDirectory> folder(NewMDirectory(nullptr, where.parent_path().string()));
        OPtr<IWFile> file = NewIWFile(where.filename().string(), folder.get());
        ASSERT_NE(file.get(), nullptr);
        doc->SaveAs(file.get());
    }
    ASSERT_TRUE(std::filesystem::exists(where));
    doc->SetModified(false);
    apptest::CloseAllDocuments(app);
    doc = nullptr;
    blocks.clear();
    OPtr<IWFile> again = OpenIWFileAtPath(where.string());
    aide->OpenFileIntoDocument(again.get());
    doc = GetCurrentDocMan();
    ASSERT_NE(doc, nullptr);
    std::filesystem::remove(where);
    style = nullptr;
    for (int32_t i = 0; i < Styles()->Count(); ++i)
        if (ItemNameText(Styles()->At(i)) == "Body")
            style = ObjectCast<StylePropLst>(Styles()->At(i));
    ASSERT_NE(style, nullptr);
    Element* first = doc->GetDefaultLayer();
    for (int16_t i = 0; first && i < first->GetCount(); ++i) {
        if (auto* b = ObjectCast<TextFormatter>(first->GetElem(i)))
            blocks.push_back(b);
    }
    ASSERT_EQ(blocks.size(), 3u);
    int tied = 0;
    for (TextFormatter* b : blocks)
        tied += TextOf(b)->UsesStyle(SetOf(style)) ? 1 : 0;
    EXPECT_EQ(tied, 2) << "the two styled blocks still name the style";
    OPtr<KVXFont> big(NewKVXFont(MNameIntern("Serif"), 0, Pt(36)));
    Redefine([&](VDict* s) { PutTagObject(s, tag::kFont, big.get()); });
    int grown = 0;
    for (TextFormatter* b : blocks) {
        auto* f = ObjectCast<KVXFont>(GetTagObject(RunAt(b, 0), tag::kFont));
        grown += f && f->GetSize() == Pt(36) ? 1 : 0;
    }
    EXPECT_EQ(grown, 2);
}

// A text flowing from a block into a path (a linked chain) and a text put
// along a path follow an edit of their style too, and undo restores them.
TEST_F(TextStyleRedefine, LinkedChainsAndTextAlongAPathFollow) {
    TextFormatter* chained = blocks[0];
    Path* frame = apptest::AddRectPath(doc, 450, 20, 200, 200);
    LinkTextBlocks(doc, MNameIntern("Link Text"), chained, frame);
    auto* next = ObjectCast<TextFormatter>(GetTagObject(chained, tag::kNextBlock));
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(next->IsKindOf(classid::kTextInPath));
    ASSERT_EQ(next->GetText(), chained->GetText()) << "one text runs through the chain";
    Path* along = apptest::AddRectPath(doc, 450, 300, 200, 100);
    apptest::SelectAndPublish(doc, {blocks[1], along});
    AttachTextToPath(doc, MNameIntern("Attach To Path"));
    TextFormatter* onPath = nullptr;
    Element* layer = doc->GetDefaultLayer();
    for (int16_t i = 0; i < layer->GetCount(); ++i) {
        if (layer->GetElem(i)->IsKindOf(classid::kTFOnPath))
            onPath = ObjectCast<TextFormatter>(layer->GetElem(i));
    }
    ASSERT_NE(onPath, nullptr);
    ASSERT_TRUE(onPath->GetText()->UsesStyle(SetOf(style)));
    OPtr<KVXFont> big(NewKVXFont(MNameIntern("Serif"), 0, Pt(36)));
    auto sizeOf = [](TextFormatter* b, int32_t p) {
        auto* f = ObjectCast<KVXFont>(GetTagObject(RunAt(b, p), tag::kFont));
        return f ? f->GetSize() : 0;
    };
    Redefine([&](VDict* s) { PutTagObject(s, tag::kFont, big.get()); });
    for (int32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(sizeOf(next, p), Pt(36)) << "the chain's text, paragraph " << p;
        EXPECT_EQ(sizeOf(onPath, p), Pt(36)) << "the text along the path, paragraph " << p;
    }
    EXPECT_EQ(next->GetText(), chained->GetText()) << "the chain still shares its text";
    EXPECT_EQ(sizeOf(blocks[2], 0), Pt(12));
    doc->UndoCommand();
    doc->NotifyChanges(true);
    EXPECT_EQ(sizeOf(next, 0), Pt(12)) << "undo";
    EXPECT_EQ(sizeOf(onPath, 0), Pt(12)) << "undo";
    EXPECT_EQ(next->GetText(), chained->GetText());
}

}  // namespace textstyleredefine_test

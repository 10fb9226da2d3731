// Paste Attributes from the Edit menu while a text block is edited in
// place: the edit ends as for a paste, but the copied text attributes go to
// the words that were selected (character and paragraph attributes) or, at
// a caret, only to the caret's paragraph; the block keeps its fill and
// stroke; one Undo takes the paste back and Redo gives the same paste.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/Command/PasteBd.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawPort.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "fonts/KVXFont.h"
#include "support/CommandTestDocument.h"
#include "support/FixedLiterals.h"
#include "tests/support/MemoryDocView.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace iw::text_paste_attributes_test {
namespace {

using testlit::F;

class TextPasteAttributes : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        RegisterPrefs();
        PortInit();
        SetPrefByName("TextRulersVisible", "No");
        SetPrefByName("EditsChangeDefaults", "No");
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
        aide = std::make_unique<MemoryViewAide>(400, 300);
        view = OPtr<GrafView>(NewObject<GrafView>());
        view->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
        view->SetAideLink(aide.get());
        view->Activate();
    }
    void TearDown() override {
        view->Deactivate();
        PasteBd::Get().Clear();
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        view.reset();
        aide.reset();
        doc.reset();
        PortShutdown();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    TextFormatter* MakeBlock(const std::u16string& chars) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(24)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc.get());
            block = NewTextColumn(layer, text.get(), FixedRect{F(0), F(0), F(300), F(120)});
        }
        doc->InsertElement(block.get(), layer, kAppendIndex);
        return block.get();
    }
    void Select(std::initializer_list<Element*> elements) {
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), false);
        doc->NotifyChanges(true);
    }
    // The board's record, as Copy Attributes of a red rectangle leaves it,
    // with the text attributes of a 36 point size and centred paragraphs.
    void CopyRecord() {
        red = OPtr<Color6>(NewColor6());
        red->SetCMYK(0, 65535, 65535, 0);
        OPtr<Path> source(NewRectPath(FixedRect{0, 0, F(10), F(10)}));
        OPtr<BasicFill> fill(MakeBasicFill(red.get()));
        source->SetAttr(PropKey(Key::kFill), fill.get());
        OPtr<Object> contents(NewClipboardDocument());
        PasteBd::Get().put(contents.get());
        PasteBd::Get().CopyAttributes(source.get());
        OPtr<VDict> textTags(NewTagSet());
        OPtr<KVXFont> big(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(36)));
        PutTagObject(textTags.get(), tag::kFont, big.get());
        PutTagInt(textTags.get(), tag::kAlignment, 2);
        PasteBd::Get().Attributes()->Set(PropKey(Key::kContents), textTags.get());
    }
    static Fixed SizeAt(TextFormatter* block, int32_t position) {
        int32_t index = 0, offset = 0;
        Paragraph* p = block->GetText()->FindParagraph(position, &index, &offset);
        auto* font = ObjectCast<KVXFont>(GetTagObject(p->CharTagsAt(offset), tag::kFont));
        return font ? font->GetSize() : 0;
    }
    static int32_t AlignmentAt(TextFormatter* block, int32_t position) {
        return GetTagInt(block->GetText()->ParaTagsAt(position), tag::kAlignment);
    }
    static Object* FillColor(Element* e) {
        auto* fill = ObjectCast<BasicFill>(e->GetAttr(PropKey(Key::kFill)));
        return fill ? fill->GetColor() : nullptr;
    }
    OnscreenTextMgr* Editor() const { return ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr"))); }
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }

    std::unique_ptr<DocMan> doc;
    Element* layer = nullptr;
    std::unique_ptr<MemoryViewAide> aide;
    OPtr<GrafView> view;
    OPtr<Color6> red;
};

TEST_F(TextPasteAttributes, TheEditedTextsSelectionTakesThePastedTextAttributes) {
    struct Case {
        const char* name;
        int32_t start, length;  // the selection while editing
        Fixed sizeInside;       // at position 5 ("quick" of the first paragraph)
        int32_t alignFirst;     // the first paragraph's alignment after the paste
    } cases[] = {
        {"a selected word", 4, 5, F(36), 2},
        {"a caret", 5, 0, F(24), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFormatter* block = MakeBlock(u"The quick brown fox\rjumps over");
        CopyRecord();
        block->GetText()->SetSelection(c.start, c.length);
        Select({block});
        ASSERT_NE(Editor(), nullptr);
        Object* fillBefore = FillColor(block);
        const int32_t position = Position();
        view->PasteAttributes();
        ASSERT_EQ(Position(), position + 1) << "one undo step";
        EXPECT_EQ(SizeAt(block, 5), c.sizeInside);
        EXPECT_EQ(SizeAt(block, 0), F(24)) << "before the range";
        EXPECT_EQ(SizeAt(block, 12), F(24)) << "after the range";
        EXPECT_EQ(AlignmentAt(block, 0), c.alignFirst);
        EXPECT_EQ(AlignmentAt(block, 22), 0) << "the other paragraph";
        EXPECT_EQ(FillColor(block), fillBefore) << "the edited block keeps its fill";
        EXPECT_NE(FillColor(block), red.get());
        // The edit of the text has ended; the editor stays.
        int32_t s = -1, n = -1;
        EXPECT_FALSE(block->GetText()->GetSelection(&s, &n));
        EXPECT_NE(Editor(), nullptr);
        // Undo and redo: redo gives the same paste, the block's own fill
        // included, although the text no longer holds the range.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            doc->UndoCommand();
            EXPECT_EQ(SizeAt(block, 5), F(24));
            EXPECT_EQ(AlignmentAt(block, 0), 0);
            EXPECT_EQ(block->GetText()->Characters(), u"The quick brown fox\rjumps over\r");
            EXPECT_EQ(FillColor(block), fillBefore);
            doc->RedoCommand();
            EXPECT_EQ(SizeAt(block, 5), c.sizeInside);
            EXPECT_EQ(SizeAt(block, 0), F(24));
            EXPECT_EQ(AlignmentAt(block, 0), c.alignFirst);
            EXPECT_EQ(FillColor(block), fillBefore) << "redo keeps the block's own fill";
        }
        doc->UndoCommand();
        Select({});
    }
}

}  // namespace
}  // namespace iw::text_paste_attributes_test

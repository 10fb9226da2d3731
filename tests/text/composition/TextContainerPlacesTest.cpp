// A text container is a dependent of the text it shows exactly while it is
// placed in a document, and the text counts its places: checked through the
// document's own commands (insertion, the transform command's exchange,
// deletion, replacement, grouping) and their undo and redo.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Core/Command/CommandBuilders.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Command/GroupCmd.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/AssocTable.h"
#include "Core/Props/ElementTypes.h"
#include "support/CommandTestDocument.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/composition/TextColumn.h"

namespace iw::text_container_places_test {
namespace {

using testlit::F;

class TextContainerPlacesTest : public ::testing::Test {
public:
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
    }
    void TearDown() override {
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }
    TString* NewText() {
        texts.emplace_back(NewTStringFromWide(nullptr, u"words", 5));
        return texts.back().get();
    }
    // A column showing the text, put into the document as a tool does.
    TextColumn* Column(TString* text, double x) {
        OPtr<TextColumn> c;
        {
            CurrentDocContextScope scope(doc.get());
            c = NewTextColumn(nullptr, text, F(100), F(100), 0, 1, F(x), F(100));
        }
        doc->InsertElement(c.get(), layer, kAppendIndex);
        return c.get();
    }
    void Select(std::initializer_list<Element*> elements) {
        OPtr<List> selection(NewList(classid::kElement));
        for (Element* e : elements)
            selection->Append(e);
        doc->SetSelection(selection.get(), false);
    }
    void Move(std::initializer_list<Element*> elements) {
        Select(elements);
        TransformRecord record;
        MtxSetTranslate(record.matrix, F(40), F(10));
        RunTransformCmd(doc.get(), GetCommandName(47), record, nullptr, nullptr, false);
    }
    static int32_t Places(TString* text) { return GetTagInt(text, tag::kTextPlaces); }
    // The live entries of the text's dependents that name the container.
    static int32_t Registrations(TString* text, Object* container) {
        const AssocTable* table = text->GetDependents();
        int32_t n = 0;
        for (int32_t i = 0; table && i < table->Count(); ++i)
            if (table->EntryAt(i).dependent == container) {
                EXPECT_EQ(table->EntryAt(i).kind, kTextContainerDependency);
                EXPECT_EQ(table->EntryAt(i).word, 1);
                ++n;
            }
        return n;
    }
    // The text shown by each container, registered once while the
    // container is placed and not at all otherwise; the places counted.
    void ExpectPlaced(TString* text, std::initializer_list<TextColumn*> placed,
                      std::initializer_list<TextColumn*> gone, const char* step) {
        SCOPED_TRACE(step);
        for (TextColumn* c : placed) {
            EXPECT_EQ(c->GetText(), text);
            EXPECT_EQ(Registrations(text, c), 1);
        }
        for (TextColumn* c : gone)
            EXPECT_EQ(Registrations(text, c), 0);
        EXPECT_EQ(Places(text), static_cast<int32_t>(placed.size()));
    }

    std::vector<OPtr<TString>> texts;
    std::unique_ptr<DocMan> doc;
    Element* layer = nullptr;
};

TEST_F(TextContainerPlacesTest, InsertedContainersRegisterAndExchangesKeepTheCount) {
    TString* text = NewText();
    TextColumn* first = Column(text, 0);
    ExpectPlaced(text, {first}, {}, "inserted");
    TextColumn* second = Column(text, 200);
    ExpectPlaced(text, {first, second}, {}, "a second container of the same text");

    // The transform command exchanges each moved container with its copy:
    // out of the document and in again, done, undone and redone.
    Move({first});
    ExpectPlaced(text, {first, second}, {}, "one moved");
    Move({first, second});
    ExpectPlaced(text, {first, second}, {}, "both moved");
    doc->UndoCommand();
    ExpectPlaced(text, {first, second}, {}, "undone");
    doc->UndoCommand();
    ExpectPlaced(text, {first, second}, {}, "undone twice");
    doc->RedoCommand();
    doc->RedoCommand();
    ExpectPlaced(text, {first, second}, {}, "redone");
    doc->UpdateAfterChange(false, false);
}

TEST_F(TextContainerPlacesTest, DeletedAndReplacedContainersLeaveTheirTextUntilUndone) {
    struct Case {
        const char* name;
        void (*remove)(TextContainerPlacesTest&, TextColumn*);
    };
    const Case cases[] = {
        {"delete command",
         [](TextContainerPlacesTest& t, TextColumn* c) {
             t.Select({c});
             DeleteSelection(t.doc.get(), GetCommandName(2));
         }},
        {"replaced by a rectangle",
         [](TextContainerPlacesTest& t, TextColumn* c) {
             OPtr<Path> rect;
             {
                 CurrentDocContextScope scope(t.doc.get());
                 rect = NewRectPath(FixedRect{F(0), F(0), F(50), F(50)});
             }
             ReplaceElementsCmd(GetCommandName(2), t.doc.get(), c, rect.get());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TString* text = NewText();
        TextColumn* kept = Column(text, 0);
        TextColumn* removed = Column(text, 200);
        c.remove(*this, removed);
        ASSERT_EQ(layer->IndexOfChild(removed), -1);
        ExpectPlaced(text, {kept}, {removed}, "removed");
        doc->UndoCommand();
        ASSERT_GE(layer->IndexOfChild(removed), 0);
        ExpectPlaced(text, {kept, removed}, {}, "undone");
        doc->RedoCommand();
        ExpectPlaced(text, {kept}, {removed}, "redone");
        // The last container going takes the text out of every place.
        c.remove(*this, kept);
        ExpectPlaced(text, {}, {kept, removed}, "both removed");
        doc->UndoCommand();
        ExpectPlaced(text, {kept}, {removed}, "the last one back");
        doc->UpdateAfterChange(false, false);
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
    }
}

TEST_F(TextContainerPlacesTest, GroupedContainersStayRegisteredThroughTheirGroupsMoves) {
    TString* text = NewText();
    TextColumn* column = Column(text, 0);
    OPtr<Path> rect;
    {
        CurrentDocContextScope scope(doc.get());
        rect = NewRectPath(FixedRect{F(300), F(0), F(350), F(50)});
    }
    doc->InsertElement(rect.get(), layer, kAppendIndex);
    Select({column, rect.get()});
    RunGroupOrUngroup(doc.get(), GetCommandName(34), true);
    Element* group = column->GetParentElement();
    ASSERT_TRUE(group && group->IsKindOf(classid::kGroup));
    EXPECT_EQ(Places(text), 1);

    // Moving the group exchanges it with a copy whose members are copies:
    // the container shown afterwards is the registered one, whichever object
    // it is.
    auto shown = [&]() -> TextColumn* {
        for (int16_t i = 0; i < group->GetCount(); ++i)
            if (auto* c = ObjectCast<TextColumn>(group->GetElem(i)))
                return c;
        return nullptr;
    };
    for (const char* step : {"moved", "undone", "redone"}) {
        SCOPED_TRACE(step);
        if (step[0] == 'm')
            Move({group});
        else if (step[0] == 'u')
            doc->UndoCommand();
        else
            doc->RedoCommand();
        TextColumn* now = shown();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(Registrations(now->GetText(), now), 1);
        EXPECT_EQ(Places(now->GetText()), 1);
    }
    doc->UpdateAfterChange(false, false);
}

}  // namespace
}  // namespace iw::text_container_places_test

// The colours of a copy: the clipboard block's colour list holds only the
// colours the copied elements use, as copies of their own; pasting the
// elements into a document brings each such colour in once (the document's
// own colour of that name when it has one), and a copy or paste of
// attributes uses the colours of the document it lands in.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/Command/CAttrCmd.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Command/PAttrCmd.h"
#include "Core/Command/PasteBd.h"
#include "Core/Command/PasteCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "support/CommandTestDocument.h"
#include "support/FixedLiterals.h"

namespace iw::clipboard_colors_test {
namespace {

using testlit::F;

// Inks run from 0 to 65535. The new colour comes back as a bare pointer, which the callers put
// into an OPtr at once; the name text is let go here, after SetName.
Color6* NamedColor(uint16_t c, uint16_t m, uint16_t y, uint16_t k, const char* name) {
    Color6* color = NewColor6();
    color->SetCMYK(c, m, y, k);
    OPtr<UString> text(NewUString(name));
    color->SetName(text.get());
    return color;
}

// Gives null at whichever step fails: no element, no fill, a fill that is not a BasicFill, or a
// colour that is not a Color6. A test can thus compare with nullptr to say "no fill colour".
Color6* FillColorOf(Element* e) {
    auto* fill = ObjectCast<BasicFill>(e ? e->GetAttr(PropKey(Key::kFill)) : nullptr);
    return fill ? ObjectCast<Color6>(fill->GetColor()) : nullptr;
}

int CountNamed(MList* colors, const std::string& name) {
    int n = 0;
    for (int32_t i = 0; colors && i < colors->Count(); ++i)
        if (auto* c = ObjectCast<Color6>(colors->At(i)); c && c->GetNameText() == name)
            ++n;
    return n;
}

// Walks past empty layers, so it does not matter which layer of the block the copy landed on. Null
// when there is no block or no layer holds anything.
Element* FirstElementOf(Block* block) {
    MList* layers = block ? block->GetLayers() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)); layer && layer->GetCount() > 0)
            return layer->GetElem(0);
    return nullptr;
}

class ClipboardColors : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        doc = std::make_unique<DocMan>();
        second = std::make_unique<DocMan>();
    }
    // The clipboard is shared by all tests, so it is emptied first. The done and undone commands
    // of both documents are dropped while the documents still exist, then the colours, the
    // documents and last the runtime.
    void TearDown() override {
        PasteBd::Get().Clear();
        for (auto* d : {doc.get(), second.get()}) {
            d->SetValue("UndoneCmd", nullptr);
            d->SetValue("DoneCmd", nullptr);
        }
        red = nullptr;
        blue = nullptr;
        second.reset();
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    // The path is made under the document's context and inserted before its fill is set. Once the
    // local reference goes, the document keeps the path alive, so the bare pointer is good as long
    // as the path stays in it. A null fillColor sets no fill.
    static Path* AddRect(DocMan* d, double x, double y, double w, double h, Color6* fillColor) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(d);
            p = NewRectPath(FixedRect{F(x), F(y), F(x + w), F(y + h)});
        }
        d->InsertElement(p.get(), d->GetDefaultLayer(), kAppendIndex);
        if (fillColor) {
            OPtr<BasicFill> fill(MakeBasicFill(fillColor));
            p->SetAttr(PropKey(Key::kFill), fill.get());
        }
        return p.get();
    }
    // A null element makes an empty selection.
    static void Select(DocMan* d, Element* e) {
        OPtr<List> list(NewList(classid::kElement));
        if (e)
            list->Append(e);
        d->SetSelection(list.get(), false);
    }
    static MList* Colors(DocMan* d) { return d->AccessBlock()->GetColorList(); }

    // The document holds a named red and a named blue; a red 100 x 50
    // rectangle is copied.
    Path* CopyRedRectangle() {
        red = OPtr<Color6>(NamedColor(0, 65535, 65535, 0, "Red"));
        blue = OPtr<Color6>(NamedColor(65535, 65535, 0, 0, "Blue"));
        doc->AddToBlockList(Colors(doc.get()), red.get(), kAppendIndex);
        doc->AddToBlockList(Colors(doc.get()), blue.get(), kAppendIndex);
        // Counted after both colours joined and before the copy. It takes in whatever colours a
        // new document starts with, so the tests need not know that number.
        docColors = Colors(doc.get())->Count();
        Path* rect = AddRect(doc.get(), 0, 0, 100, 50, red.get());
        Select(doc.get(), rect);
        CopySelection(doc.get(), GetCommandName(49), nullptr, nullptr, nullptr);
        return rect;
    }

    static void Paste(DocMan* into) {
        OPtr<PasteCmd> cmd(PasteCmd::Create(into, GetCommandName(50), nullptr, PasteBd::Get().Contents(), 1,
                                            FixedPoint{F(300), F(300)}, FixedRect{}, kPasteOrderPlain, nullptr,
                                            false, kPasteFlags));
        into->DoCommand(cmd.get());
    }

    std::unique_ptr<DocMan> doc;
    std::unique_ptr<DocMan> second;
    OPtr<Color6> red;
    OPtr<Color6> blue;
    int32_t docColors = 0;  // the document's colours after red and blue joined
};

TEST_F(ClipboardColors, TheBlockListsOnlyTheUsedColoursAsItsOwnCopies) {
    CopyRedRectangle();
    Block* clipboard = ClipboardBlock(PasteBd::Get().Contents());
    ASSERT_NE(clipboard, nullptr);
    MList* colors = clipboard->GetColorList();
    // The count is asserted before At(0) is read, and one entry alone shows that the unused blue
    // stayed out.
    ASSERT_EQ(colors->Count(), 1) << "blue is not used by the copy";
    auto* listed = ObjectCast<Color6>(colors->At(0));
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->GetNameText(), "Red");
    EXPECT_NE(listed, red.get()) << "the clipboard holds a copy of its own";
    EXPECT_EQ(FillColorOf(FirstElementOf(clipboard)), listed) << "the copy uses the listed colour";
    EXPECT_EQ(Colors(doc.get())->Count(), docColors) << "the copy changes nothing in the document";

    // Editing the document's red afterwards leaves the copy as it was.
    uint16_t before[4] = {};
    listed->GetCMYK(before);
    // Turns the source from magenta and yellow to cyan and yellow. Were the clipboard sharing the
    // object, inks 0 and 1 of the listed colour would change with it.
    red->SetCMYK(65535, 0, 65535, 0);
    uint16_t after[4] = {};
    listed->GetCMYK(after);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(after[i], before[i]) << "ink " << i;
}

TEST_F(ClipboardColors, PastingIntoADocumentWithoutTheColourAddsItOnce) {
    CopyRedRectangle();
    const int32_t count = Colors(second.get())->Count();
    // The first paste adds "Red" and the second finds it there, so both rounds expect count + 1
    // and not count + 2.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Paste(second.get());
        EXPECT_EQ(CountNamed(Colors(second.get()), "Red"), 1);
        EXPECT_EQ(CountNamed(Colors(second.get()), "Blue"), 0);
        EXPECT_EQ(Colors(second.get())->Count(), count + 1);
    }
    Layer* layer = second->GetDefaultLayer();
    ASSERT_EQ(layer->GetCount(), 2);
    Color6* used = FillColorOf(layer->GetElem(0));
    ASSERT_NE(used, nullptr);
    // Compared by pointer: a fill holding an unlisted colour of equal name and inks would fail
    // here.
    EXPECT_GE(Colors(second.get())->IndexOf(used), 0) << "the pasted fill uses the document's list entry";
    EXPECT_EQ(FillColorOf(layer->GetElem(1)), used);
    EXPECT_NE(used, red.get()) << "the documents do not share colour objects";
    // Two pastes were done, so two undos are needed; the colour came with the first paste and
    // leaves with the last undo.
    second->UndoCommand();
    second->UndoCommand();
    EXPECT_EQ(Colors(second.get())->Count(), count) << "undo takes the added colour out again";
}

TEST_F(ClipboardColors, PastingBackIntoTheSourceUsesItsOwnColour) {
    CopyRedRectangle();
    Paste(doc.get());
    EXPECT_EQ(Colors(doc.get())->Count(), docColors);
    Layer* layer = doc->GetDefaultLayer();
    ASSERT_EQ(layer->GetCount(), 2);
    // Element 0 is the copied rectangle and element 1 the pasted one. It must hold the very object
    // red, not an equal colour.
    EXPECT_EQ(FillColorOf(layer->GetElem(1)), red.get());
}

// A document with a red of its own keeps using it when red attributes are
// pasted into it; no second "Red" joins its list.
TEST_F(ClipboardColors, PastedAttributesUseTheTargetsColourOfTheSameName) {
    Path* source = CopyRedRectangle();
    Select(doc.get(), source);
    CopyAttributes(doc.get(), GetCommandName(49), nullptr, nullptr, nullptr);
    auto* recorded = ObjectCast<BasicFill>(PasteBd::Get().Attributes()->Lookup(PropKey(Key::kFill)));
    ASSERT_NE(recorded, nullptr);
    // Here the record differs from a copy of elements: it refers to the source document's colour
    // object itself and makes no copy.
    EXPECT_EQ(recorded->GetColor(), red.get()) << "the record names the document's own colour";
    EXPECT_EQ(Colors(doc.get())->Count(), docColors);

    // Its inks are 60000 where the copied red has 65535, so the two can be matched by name only.
    OPtr<Color6> ownRed(NamedColor(0, 60000, 60000, 0, "Red"));
    second->AddToBlockList(Colors(second.get()), ownRed.get(), kAppendIndex);
    Path* plain = AddRect(second.get(), 0, 0, 10, 10, nullptr);
    Select(second.get(), plain);
    // Taken after the target's own red was listed, so that equality below means the paste added
    // nothing.
    const int32_t count = Colors(second.get())->Count();
    PasteAttributes(second.get(), GetCommandName(50), nullptr);
    ASSERT_EQ(second->GetCommandStack()->GetPosition(), 1);
    // The rectangle had no fill before. It must now use the target's object and neither the copied
    // red nor a new one; undo takes the fill away and redo brings back the same object.
    EXPECT_EQ(FillColorOf(plain), ownRed.get());
    EXPECT_EQ(Colors(second.get())->Count(), count);
    second->UndoCommand();
    EXPECT_EQ(FillColorOf(plain), nullptr);
    second->RedoCommand();
    EXPECT_EQ(FillColorOf(plain), ownRed.get());
}

// A named colour an element uses without the document listing it: a copy
// of attributes leaves the document's list alone.
TEST_F(ClipboardColors, CopyingAttributesOfAnUnlistedColourAddsNothingToTheDocument) {
    OPtr<Color6> loose(NamedColor(0, 0, 65535, 0, "Loose yellow"));
    Path* rect = AddRect(doc.get(), 0, 0, 20, 20, loose.get());
    // Counted after the rectangle was inserted, so only a change made by CopyAttributes can show.
    const int32_t count = Colors(doc.get())->Count();
    Select(doc.get(), rect);
    CopyAttributes(doc.get(), GetCommandName(49), nullptr, nullptr, nullptr);
    EXPECT_EQ(Colors(doc.get())->Count(), count);
    EXPECT_EQ(CountNamed(Colors(doc.get()), "Loose yellow"), 0);
    auto* recorded = ObjectCast<BasicFill>(PasteBd::Get().Attributes()->Lookup(PropKey(Key::kFill)));
    ASSERT_NE(recorded, nullptr);
    auto* color = ObjectCast<Color6>(recorded->GetColor());
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->GetNameText(), "Loose yellow");
}

}  // namespace
}  // namespace iw::clipboard_colors_test

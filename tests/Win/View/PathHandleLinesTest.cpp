// Control-handle lines of a selected curve on an unbuffered view: with
// every point of the curve selected (as a marquee over it leaves it), its
// handle lines reach out of the curve's box; deleting the curve, or
// attaching a text block to it, must take those lines off with the rest of
// its marks, so that the view's own passes leave what a full redraw shows.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Command/DeleteBuilders.h"
#include "Core/Command/TextPlacementBuilders.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocViewList.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawPort.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/View/DocView.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "fonts/KVXFont.h"
#include "platform/gfx.h"
#include "support/CommandTestDocument.h"
#include "tests/Win/View/MarksViewTest.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace iw::path_handle_lines_test {
namespace {

using testlit::F;


class PathHandleLines : public test::MarksViewTest {
protected:
    // An open curve whose middle point's handles stand steeply up and down,
    // far out of the curve's own box.
    Element* MakeTallCurve() {
        OPtr<Path> path;
        {
            CurrentDocContextScope scope(doc.get());
            path = NewPath();
        }
        PathPoint a{}, b{}, c{};
        a.anchor = a.in = a.out = FixedPoint{MidX() - F(70), MidY()};
        b.anchor = FixedPoint{MidX(), MidY() + F(15)};
        b.in = FixedPoint{MidX() - F(20), MidY() - F(25)};
        b.out = FixedPoint{MidX() + F(20), MidY() + F(65)};
        c.anchor = c.in = c.out = FixedPoint{MidX() + F(70), MidY()};
        for (const PathPoint& p : {a, b, c})
            path->AppendPoint(p);
        path->SetParent(doc->GetDefaultLayer());
        return Insert(path.get());
    }
    Element* MakeBlock(const std::u16string& chars) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc.get());
            block = NewTextColumn(doc->GetDefaultLayer(), text.get(),
                                  FixedRect{MidX() - F(40), MidY() - F(10), MidX() + F(40), MidY() + F(10)});
        }
        return Insert(block.get());
    }

    // What a full redraw shows: a second view of the document, drawn once
    // from white (the artwork, then the marks), so that the view under test
    // keeps its own state.
    // A path keeps in its points which handle lines it has drawn (bits 0x08
    // and 0x10), shared by every view of the document: the fresh view draws
    // from a state with none drawn, and the view under test gets its own
    // state back.
    plat::Bitmap FullRedraw() override {
        std::vector<std::pair<PathPoint*, uint8_t>> kept;
        if (List* selection = doc->GetSelection())
            for (int32_t i = 0; i < selection->Count(); ++i)
                if (auto* path = ObjectCast<Path>(selection->At(i)))
                    for (int16_t k = 0; k < path->GetPointCount(); ++k) {
                        PathPoint& p = path->Points()[k];
                        kept.emplace_back(&p, p.marks);
                        p.marks = static_cast<uint8_t>(p.marks & ~0x18);
                    }
        plat::Bitmap picture = FreshPicture();
        for (auto& [point, marks] : kept)
            point->marks = marks;
        return picture;
    }
};

// Deleting a curve with its points selected, attaching a text block to
// it, and the undo and redo of these: no piece of its handle lines stays.
TEST_F(PathHandleLines, RemovingOrReplacingACurveTakesItsHandleLinesOff) {
    enum class Step { kDelete, kAttach, kAttachUndo };
    struct Case {
        const char* what;
        Step step;
    } cases[] = {{"delete", Step::kDelete}, {"attach to path", Step::kAttach}, {"attach, then undo", Step::kAttachUndo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropDocument();
        NewDocument();
        auto* curve = static_cast<Path*>(MakeTallCurve());
        Element* block = c.step == Step::kDelete ? nullptr : MakeBlock(u"Words");
        if (block)
            Select({curve, block});
        else
            Select({curve});
        curve->SelectAllPoints(true);
        PaintAll();
        // The end of the middle point's out handle, far above the box.
        const FixedPoint handleEnd{MidX() + F(20), MidY() + F(65)};
        const FixedPoint alongLine{MidX() + F(15), MidY() + F(52)};
        ASSERT_TRUE(MarkedNear(Screen(), handleEnd)) << "the handle's end is marked";
        ASSERT_TRUE(MarkedNear(Screen(), alongLine)) << "the handle line is drawn";
        if (c.step == Step::kDelete) {
            DeleteSelection(doc.get(), MNameIntern("Clear"));
            EXPECT_EQ(Only(), nullptr);
        } else {
            AttachTextToPath(doc.get(), MNameIntern("Attach to Path"));
            ASSERT_NE(Only(), nullptr);
        }
        ExpectScreenIsFullRedraw("after the command");
        EXPECT_FALSE(MarkedNear(Screen(), alongLine)) << "no piece of the handle line is left";
        if (c.step == Step::kAttachUndo) {
            doc->UndoCommand();
            ExpectScreenIsFullRedraw("after the undo");
            doc->RedoCommand();
            ExpectScreenIsFullRedraw("after the redo");
        }
        if (c.step == Step::kDelete) {
            doc->UndoCommand();
            ExpectScreenIsFullRedraw("after the undo");
        }
    }
}

}  // namespace
}  // namespace iw::path_handle_lines_test

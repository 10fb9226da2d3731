// Text in and along paths on an unbuffered view: after attaching a text
// block to an ellipse (the glyphs standing out of the ellipse's box drawn
// whole, the old selection's marks gone), after a whole move of the text
// and after its undo, the view's own passes leave exactly what a full
// redraw shows; the selected text shows its path's points, taken off at the
// old place and shown at the new one.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Core/Command/TextPlacementBuilders.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocViewList.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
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

namespace iw::path_text_marks_test {
namespace {

using testlit::F;


class PathTextMarks : public test::MarksViewTest {
protected:
    // An ellipse in the middle of the view, well inside it.
    Element* MakeEllipse() {
        OPtr<Oval> oval;
        {
            CurrentDocContextScope scope(doc.get());
            oval = NewOval(nullptr, nullptr,
                           FixedRect{MidX() - F(60), MidY() - F(40), MidX() + F(60), MidY() + F(40)},
                           doc->GetDefaultLayer());
        }
        return Insert(oval.get());
    }
    // An open curve across the view's lower half.
    Element* MakeOpenCurve() {
        OPtr<Path> path;
        {
            CurrentDocContextScope scope(doc.get());
            path = NewPath();
        }
        PathPoint a{}, b{}, c{};
        a.anchor = a.in = a.out = FixedPoint{MidX() - F(70), MidY() - F(20)};
        b.anchor = FixedPoint{MidX(), MidY() + F(10)};
        b.in = FixedPoint{MidX() - F(30), MidY() + F(10)};
        b.out = FixedPoint{MidX() + F(30), MidY() + F(10)};
        c.anchor = c.in = c.out = FixedPoint{MidX() + F(70), MidY() - F(20)};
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

};

// Attaching a block to an ellipse replaces both with one text along (or
// inside) the ellipse: the view's passes draw the new text whole and take
// the old marks off, at once, after the undo and after the redo.
TEST_F(PathTextMarks, AttachingToAnEllipseDrawsWhatAFullRedrawShows) {
    for (const bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "flow inside" : "attach");
        DropDocument();
        NewDocument();
        Element* oval = MakeEllipse();
        Element* block = MakeBlock(u"Words along the ellipse");
        Select({oval, block});
        PaintAll();
        const plat::Bitmap before = Screen();
        const FixedPoint corner{MidX() - F(60), MidY() + F(40)};
        ASSERT_TRUE(MarkedNear(before, corner)) << "the selected ellipse shows its corner handles";
        if (inside)
            FlowTextInsidePath(doc.get(), MNameIntern("Flow Inside Path"));
        else
            AttachTextToPath(doc.get(), MNameIntern("Attach to Path"));
        Element* made = Only();
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->IsKindOf(inside ? classid::kTextInPath : classid::kTFOnPath));
        ExpectScreenIsFullRedraw("after the command");
        // Deselected, the text's marks (its baselines, marker and path
        // points) go; selected again, they come back.
        doc->SetSelection(nullptr, false);
        ExpectScreenIsFullRedraw("deselected");
        Select({made});
        ExpectScreenIsFullRedraw("selected again");
        doc->UndoCommand();
        ExpectScreenIsFullRedraw("after the undo");
        doc->RedoCommand();
        ExpectScreenIsFullRedraw("after the redo");
    }
}

// A selected text along a path shows its path's points; a whole move takes
// them off at the old place and shows them at the new one, and so does its
// undo.
TEST_F(PathTextMarks, TheTextsPathPointsFollowAWholeMoveAndItsUndo) {
    struct Case {
        const char* what;
        bool openCurve;
        bool inside;
    } cases[] = {{"along an ellipse", false, false}, {"along an open curve", true, false},
                 {"inside an ellipse", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropDocument();
        NewDocument();
        Element* path = c.openCurve ? MakeOpenCurve() : MakeEllipse();
        Element* block = MakeBlock(u"On the path");
        Select({path, block});
        if (c.inside)
            FlowTextInsidePath(doc.get(), MNameIntern("Flow Inside Path"));
        else
            AttachTextToPath(doc.get(), MNameIntern("Attach to Path"));
        Element* made = Only();
        ASSERT_NE(made, nullptr);
        Select({made});
        const plat::Bitmap selected = FullRedraw();
        doc->SetSelection(nullptr, false);
        const plat::Bitmap unselected = FullRedraw();
        Select({made});
        EXPECT_GT(Differing(selected, unselected), 0);
        // The path's point marks: the curve's first anchor, the ellipse's
        // top left handle.
        const FixedPoint mark = c.openCurve ? FixedPoint{MidX() - F(70), MidY() - F(20)}
                                            : FixedPoint{MidX() - F(60), MidY() + F(40)};
        EXPECT_TRUE(MarkedNear(selected, mark)) << "the path's point is marked";
        EXPECT_FALSE(MarkedNear(unselected, mark)) << "and not without the selection";
        PaintAll();
        EXPECT_EQ(Differing(Screen(), selected), 0);
        TransformSelectionBy(doc.get(), MNameIntern("Move"), FixedPoint{F(12), F(-9)}, true);
        ExpectScreenIsFullRedraw("after the move");
        EXPECT_TRUE(MarkedNear(Screen(), FixedPoint{mark.x + F(12), mark.y - F(9)}))
            << "the point is marked at its new place";
        doc->UndoCommand();
        ExpectScreenIsFullRedraw("after the undo");
        EXPECT_TRUE(MarkedNear(Screen(), mark)) << "the point is marked at its place again";
    }
}

}  // namespace
}  // namespace iw::path_text_marks_test

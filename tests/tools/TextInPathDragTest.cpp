// Dragging text inside a path: a rotation's feedback shows the path and
// every composed baseline turned; a press of the pointer on one point of
// the path picks that point and the drag reshapes the frame instead.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Path.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "tests/tools/ToolTestSupport.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/content/LineTable.h"
#include "text/content/TagSets.h"
#include "text/content/TextTagIds.h"
#include "tools/DragPartTool.h"
#include "tools/PointerTool.h"
#include "tools/TransformTools.h"

namespace iw::tooltest {
namespace {

// The drag outline as calls: lines (the baselines) and framed paths.
class DragRecorder : public DrawEnvZero {
public:
    std::vector<FixedPoint> lineStarts;
    int framed = 0;
    void DrawLine(Fixed x0, Fixed y0, Fixed, Fixed, bool) override { lineStarts.push_back({x0, y0}); }
    void FramePath(Element*, const FixedMatrix*, int32_t) override { ++framed; }
};

class TextInPathDragTest : public FilledShapesTest {
protected:
    TextInPathDragTest() : FilledShapesTest(0, 0, 0, 65535) {}

    // A text inside the rectangle (20, 20)-(120, 100), composed, in the
    // document and selected.
    TextInPath* PlaceText() {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 10 * kFixedOne));
        PutTagObject(tags.get(), tag::kFont, font.get());
        const char* words = "words inside a rectangle of text";
        OPtr<TString> text(NewTStringFromText(tags.get(), words, static_cast<int32_t>(std::strlen(words))));
        OPtr<Path> shape(NewRectPath(FixedRect{F(20), F(20), F(120), F(100)}));
        auto* t = NewTextInPath(nullptr, shape.get(), text.get(), 1, F(4), nullptr);
        t->Recompose(-1, 0);
        Add(t);
        Select({t});
        return t;
    }
    static int32_t ShownLines(TextInPath* t, LineDesc* first) {
        int32_t shown = 0;
        LineTable* lines = t->Lines();
        for (int32_t i = 0; lines && i < lines->GetCount(); ++i) {
            LineDesc d;
            lines->GetLine(i, &d);
            if (d.count > 0 && shown++ == 0)
                *first = d;
        }
        return shown;
    }
    DragPartTool* Press(FixedPoint p) {
        app->keyWord = 0;
        return ObjectCast<DragPartTool>(GetSelectToolInstance()->TrackBegin(p.x, p.y, doc.get(), 1, view.get()));
    }
    void Release(Tool* tracker) {
        tracker->TrackEnd(doc.get(), view.get());
        tracker->TrackCleanup();
    }
};

TEST_F(TextInPathDragTest, ARotationShowsThePathAndTheTurnedBaselines) {
    TextInPath* t = PlaceText();
    LineDesc first{};
    const int32_t shown = ShownLines(t, &first);
    ASSERT_GT(shown, 0);
    // A quarter turn about the origin: (x, y) goes to (-y, x).
    RotateTool* tool = GetRotateTool();
    OPtr<Tool> hold(tool->TrackBegin(F(0), F(0), doc.get(), 1, view.get()));
    tool->Idle();
    tool->TrackMove(F(0), F(10), doc.get());
    OPtr<DragRecorder> env(new DragRecorder);
    tool->DrawFeedback(view.get(), env.get());
    EXPECT_GE(env->framed, 1) << "the path's outline";
    ASSERT_EQ(static_cast<int32_t>(env->lineStarts.size()), shown) << "one line a baseline";
    EXPECT_NEAR(env->lineStarts[0].x / 65536.0, -first.y / 65536.0, 1e-3);
    EXPECT_NEAR(env->lineStarts[0].y / 65536.0, first.x / 65536.0, 1e-3);
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
}

TEST_F(TextInPathDragTest, APressOnAPointOfThePathReshapesTheFrame) {
    TextInPath* t = PlaceText();
    const Fixed width = GetTagFixed(t, tag::kRowWidth);
    // The path's corner (120, 100) is its point: the press grabs it.
    DragPartTool* drag = Press({F(120), F(100)});
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(t->GetPath()->CountSelectedPoints(), 1);
    drag->TrackMove(F(160), F(100), doc.get());
    OPtr<DragRecorder> env(new DragRecorder);
    drag->DrawFeedback(view.get(), env.get());
    EXPECT_TRUE(env->lineStarts.empty()) << "no baselines: the text reflows";
    Release(drag);
    // Only that corner moved: the frame is the box of the new shape.
    EXPECT_EQ(GetTagFixed(t, tag::kRowWidth), width + F(40));
    FixedRect box{};
    t->GetPath()->GetBBox(0, &box);
    EXPECT_EQ(box.x0, F(20));
    EXPECT_EQ(box.x1, F(160));
}

}  // namespace
}  // namespace iw::tooltest

// The text link tool and the path-text handle tool, driven through the
// pointer tool the way a user's drag reaches them: the press on the link
// marker or on a handle of text on a path hands the drag over.

#include <vector>

#include "Core/Db/CommandStack.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "ToolTestSupport.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/TextHandleParts.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/content/TextTagIds.h"
#include "tools/PointerTool.h"
#include "tools/TextLinkTools.h"

namespace iw::tooltest {
namespace {

// Drives the text link tool and the path-text tool through presses on the pointer tool and checks
// what each release leaves behind. The helpers put real blocks and path texts into the fixture's
// document. A test selects an element, asks where its marker or handle lies, and drags from there.
// Results are read from the element's tags and from the command stack's position, so a refused
// drag shows as an unchanged position. Two tests skip the drag and feed the geometry functions
// numbers directly. The tools are shared instances and keep their last drag's state, which the
// tests read after the release.
class TextLinkTools : public ToolTest {
protected:
    // Returns a text that no one holds yet; both callers put it into an OPtr at once.
    TString* NewText(const std::u16string& chars) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        return NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size()));
    }
    TextFormatter* Block(double x0, double y0, double x1, double y1, const std::u16string& chars = u"aaa bbb ccc") {
        OPtr<TString> text(NewText(chars));
        OPtr<TextFormatter> block;
        {
            // The document is made the current context only while the block is constructed; the
            // insertion below names its document itself.
            CurrentDocContextScope scope(doc.get());
            block = NewTextColumn(doc->GetDefaultLayer(), text.get(), FixedRect{F(x0), F(y0), F(x1), F(y1)});
        }
        doc->InsertElement(block.get(), doc->GetDefaultLayer(), kAppendIndex);
        // The local reference ends here, so the caller gets a borrowed pointer that stays good
        // only as long as the document keeps the block.
        return block.get();
    }
    // Text along an open polyline, or a closed square path.
    TFOnPath* OnPath(std::vector<FixedPoint> points, bool closed) {
        OPtr<Path> path(NewPath());
        // Corner points make straight segments, which lets the tests work out arc lengths by plain
        // addition.
        for (FixedPoint p : points)
            path->AppendPoint(MakeCornerPoint(p.x, p.y));
        if (closed)
            path->SetClosed(true, true);
        OPtr<TString> text(NewText(u"along"));
        OPtr<TFOnPath> onPath;
        {
            CurrentDocContextScope scope(doc.get());
            // Both offsets start at 0 here; the tests that drag handles write their own start and
            // end tags afterwards.
            onPath = OPtr<TFOnPath>(NewTFOnPath(doc->GetDefaultLayer(), path.get(), text.get(), nullptr, 0, 0));
        }
        doc->InsertElement(onPath.get(), doc->GetDefaultLayer(), kAppendIndex);
        return onPath.get();
    }
    void Select(std::vector<Element*> elements) {
        OPtr<MList> list(NewMList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), true);
    }
    // A done command raises the position by one and an undo lowers it, so tests compare it with a
    // value read just before the drag.
    int32_t Commands() { return doc->GetCommandStack()->GetPosition(); }
    // The marker's place depends on the view's pixel size as well as on the block. A block without
    // a marker fails the expectation but does not stop the test, and (0, 0) comes back.
    FixedPoint Marker(Element* block) {
        FixedPoint p{};
        EXPECT_TRUE(TextMarkerPoint(block, view->GetPixelSize(), &p));
        return p;
    }
    Tool* Pointer() { return GetPointerTool(); }
    Fixed Pixel() { return view->GetPixelSize(); }
};

TEST_F(TextLinkTools, TheMarkerHandsTheDragToTheLinkTool) {
    TextFormatter* a = Block(0, 100, 100, 200);
    Select({a});
    const FixedPoint m = Marker(a);
    Tool* tracker = Drag(Pointer(), {m, FixedPoint{m.x + F(300), m.y}});
    EXPECT_EQ(dynamic_cast<LinkTextTool*>(tracker), GetLinkTextTool());
    EXPECT_EQ(GetLinkTextTool()->FeedbackFlags(nullptr), 3);
    EXPECT_EQ(GetPathTextTool()->FeedbackFlags(nullptr), 3);
    // Lookup by class id must give the very instances the getters return, since a drag is handed
    // to a tool whose state is read through the getter.
    EXPECT_EQ(GetToolOfClass(classid::kLinkTextTool), GetLinkTextTool());
    EXPECT_EQ(GetToolOfClass(classid::kChooChooTextTool), GetPathTextTool());
}

TEST_F(TextLinkTools, ReleasesDecideBetweenLinkCutAndNothing) {
    TextFormatter* a = Block(0, 100, 100, 200);
    TextFormatter* b = Block(300, 100, 400, 200);
    TextFormatter* c = Block(0, 400, 100, 500);
    // Over another block: the flow continues there.
    Select({a});
    // One marker point serves all four drags of this test, because linking and cutting do not move
    // block a.
    FixedPoint m = Marker(a);
    int32_t before = Commands();
    Drag(Pointer(), {m, FixedPoint{F(350), F(150)}});
    EXPECT_EQ(GetTagObject(a, tag::kNextBlock), b);
    // Linked blocks share one text object: b gives up the text it was made with and takes a's.
    EXPECT_EQ(GetTagObject(b, tag::kText), a->GetText());
    EXPECT_EQ(Commands(), before + 1);
    // Over the source itself: nothing.
    Select({a});
    // Read again because the link just made added a command. The value then holds for the next
    // three drags, of which only the last may add one.
    before = Commands();
    Drag(Pointer(), {m, FixedPoint{F(50), F(150)}});
    EXPECT_EQ(Commands(), before);
    EXPECT_EQ(GetTagObject(a, tag::kNextBlock), b);
    // Inside the dead zone of 5 pixels: nothing, and no elbow drawn.
    Select({a});
    // The distance is given in pixels and turned into document units, so it stays under the limit
    // of 5 at whatever zoom the view has. Both axes move by 4, which must still count as no
    // movement.
    const Fixed four = 4 * Pixel();
    Tool* tracker = Drag(Pointer(), {m, FixedPoint{m.x + four, m.y - four}});
    ASSERT_EQ(tracker, GetLinkTextTool());
    // The two longer drags before used the same tool instance, so this also shows that no elbow is
    // left over from them.
    EXPECT_EQ(GetLinkTextTool()->GetElbow(), LinkTextTool::kElbowNone);
    EXPECT_EQ(Commands(), before);
    EXPECT_EQ(GetTagObject(a, tag::kNextBlock), b);
    // Over empty space: the flow is cut after the source.
    Select({a});
    // The point (700, 700) lies outside all three blocks, the farthest of which ends at (100,
    // 500).
    Drag(Pointer(), {m, FixedPoint{F(700), F(700)}});
    EXPECT_EQ(Commands(), before + 1);
    EXPECT_EQ(GetTagObject(a, tag::kNextBlock), nullptr);
    // The cut must clear both directions, or b would still name a as its predecessor.
    EXPECT_EQ(GetTagObject(b, tag::kPrevBlock), nullptr);
    (void)c;
}

TEST_F(TextLinkTools, TheElbowFollowsTheFirstLargerMovement) {
    TextFormatter* a = Block(0, 100, 100, 200);
    LinkTextTool* link = GetLinkTextTool();
    // The larger of |dx| and |dy| decides, whatever the sign: 40 against 10 is horizontal, 10
    // against 40 vertical. The equal pair (-30, 30) goes to vertical.
    const struct {
        double dx, dy;
        int16_t elbow;
    } rows[] = {{40, 10, LinkTextTool::kElbowHorizontal}, {10, -40, LinkTextTool::kElbowVertical},
                {-30, 30, LinkTextTool::kElbowVertical}};
    for (const auto& row : rows) {
        Select({a});
        const FixedPoint m = Marker(a);
        app->keyWord = 0;
        // The drag is run by hand and never gets a TrackEnd, so the elbow is read in mid-drag and
        // no row links or cuts anything.
        Tool* t = Pointer()->TrackBegin(m.x, m.y, doc.get(), 1, view.get());
        ASSERT_EQ(t, link);
        OPtr<Tool> hold(t);
        const FixedPoint to{m.x + F(row.dx), m.y + F(row.dy)};
        t->TrackMove(to.x, to.y, doc.get());
        t->DrawFeedback(view.get(), nullptr);
        EXPECT_EQ(link->GetElbow(), row.elbow);
        // The corner takes one coordinate from each end. For (40, 10) it is 40 to the right of the
        // start at the start's height; for (10, -40) it is straight below the start, at the
        // cursor's y.
        const FixedPoint corner = link->ElbowPoint();
        const FixedPoint cur = link->GetCurrentPoint(), st = link->GetStartPoint();
        if (row.elbow == LinkTextTool::kElbowVertical)
            EXPECT_TRUE(corner.x == st.x && corner.y == cur.y);
        else
            EXPECT_TRUE(corner.x == cur.x && corner.y == st.y);
        t->TrackCleanup();
    }
}

TEST_F(TextLinkTools, ClipGroupsBeepAndChangeNothing) {
    TextFormatter* a = Block(0, 100, 100, 200);
    TextFormatter* inside = Block(300, 100, 400, 200);
    // The second block is clipped by a rectangle.
    OPtr<ClipGroup> clip(NewClipGroup());
    {
        // Keeps the block alive between leaving the layer and entering the clip group, while
        // neither container holds it.
        OPtr<Element> hold(inside);
        doc->GetDefaultLayer()->RemoveElem(inside);
        clip->InsertElem(inside, kAppendIndex);
        // The mask is 10 units larger than the block on each side, so the block is wholly visible
        // and the release at (350, 150) falls inside both.
        OPtr<Path> mask(NewRectPath(FixedRect{F(290), F(90), F(410), F(210)}));
        clip->InsertElem(mask.get(), kAppendIndex);
    }
    doc->InsertElement(clip.get(), doc->GetDefaultLayer(), kAppendIndex);
    Select({a});
    const int32_t before = Commands();
    Drag(Pointer(), {Marker(a), FixedPoint{F(350), F(150)}});
    EXPECT_EQ(Commands(), before);
    EXPECT_EQ(GetTagObject(a, tag::kNextBlock), nullptr);
    // From the block inside the clipping group (selected on its own): a
    // beep, nothing else.
    Select({inside});
    Drag(Pointer(), {Marker(inside), FixedPoint{F(50), F(150)}});
    EXPECT_EQ(Commands(), before);
    EXPECT_EQ(GetTagObject(inside, tag::kNextBlock), nullptr);
    // The clipping group itself selected: its text block is the source, and
    // its flow goes on into the free block.
    Select({clip.get()});
    // The press is on the inner block's marker although only the group is selected. The position
    // is still compared with the first reading, since both refused drags left it alone.
    Drag(Pointer(), {Marker(inside), FixedPoint{F(50), F(150)}});
    EXPECT_EQ(Commands(), before + 1);
    EXPECT_EQ(GetTagObject(inside, tag::kNextBlock), a);
}

TEST_F(TextLinkTools, ADoubleClickOnTheMarkerFitsTheBlock) {
    TextFormatter* a = Block(0, 100, 300, 400, u"ab");
    // Composed, as a block on screen is: the fit measures the lines shown.
    a->Recompose(-1, 0);
    Select({a});
    const int32_t before = Commands();
    const Fixed width = GetTagFixed(a, tag::kRowWidth);
    // A single point means press and release in the same place; the final 2 makes it a double
    // click.
    Tool* t = Drag(Pointer(), {Marker(a)}, 0, 2);
    ASSERT_EQ(t, GetLinkTextTool());
    EXPECT_EQ(Commands(), before + 1);
    EXPECT_LT(GetTagFixed(a, tag::kRowWidth), width);
}

// --- Text on a path

TEST_F(TextLinkTools, PathPositionIsTheNearestPointsArcLength) {
    // An L of two legs, 100 each. There is one length fewer than points, and the total must equal
    // their sum, as the struct is filled by hand here.
    FlatTextPath path;
    path.points = {{F(0), F(0)}, {F(100), F(0)}, {F(100), F(100)}};
    path.lengths = {F(100), F(100)};
    path.total = F(200);
    const struct {
        // The nearest point is clamped to the ends: (-20, 5) gives 0 and (300, 300) gives 200.
        // (110, 50) meets the second leg at (100, 50), hence 100 + 50 = 150. (90, 10) is 10 away
        // from both legs, and the earlier leg wins: 90, not 110.
        double x, y, expected;
    } rows[] = {{50, 10, 50}, {-20, 5, 0}, {110, 50, 150}, {300, 300, 200}, {100, -30, 100}, {90, 10, 90}};
    for (const auto& row : rows)
        EXPECT_NEAR(D(PathPositionOnPolyline(path, FixedPoint{F(row.x), F(row.y)})), row.expected, 0.01)
            << row.x << "," << row.y;
}

TEST_F(TextLinkTools, SpanMovesKeepToTheRulesOfEachHandle) {
    // A range is moved by its middle: 20..60 with its middle brought to 50 becomes 30..70. On an
    // open path an overshoot counts twice at the other end. For 100..180 moved to 170, the shift
    // of 30 gives 130..210, which is 10 over, so the end stops at 200 and the start becomes 130 +
    // 20 = 150. A closed path clamps nothing, and a start of -10 is allowed.
    const struct {
        const char* name;
        int16_t mode;
        double s, e, pos, length;
        bool closed, shift;
        double ns, ne;
    } rows[] = {
        {"range inside", -6, 20, 60, 50, 200, false, false, 30, 70},
        {"range past the end of an open path", -6, 100, 180, 170, 200, false, false, 150, 200},
        {"range far past the end", -6, 100, 180, 200, 200, false, false, 200, 200},
        {"range before the start", -6, 20, 60, 10, 200, false, false, 0, 10},
        {"range wraps on a closed path", -6, 150, 190, 10, 200, true, false, -10, 30},
        {"end handle", -5, 20, 60, 100, 200, false, false, 20, 100},
        {"end handle with Shift keeps the length", -5, 20, 60, 100, 200, false, true, 60, 100},
        {"end handle with Shift never starts below 0", -5, 20, 60, 30, 200, false, true, 0, 30},
        {"start handle", -4, 20, 60, 5, 200, false, false, 5, 60},
        {"start handle with Shift keeps the length", -4, 20, 60, 50, 200, false, true, 50, 90},
        {"start handle with Shift stops at the length", -4, 100, 180, 150, 200, false, true, 150, 200},
    };
    for (const auto& row : rows) {
        Fixed ns = 0, ne = 0;
        // Without Shift a handle moves only its own end. With Shift the other end follows at the
        // old distance until it meets 0 or the length: 100..180 with the start at 150 would end at
        // 230 and stops at 200.
        MovedPathTextSpan(row.mode, F(row.s), F(row.e), F(row.pos), F(row.length), row.closed, row.shift, &ns, &ne);
        EXPECT_NEAR(D(ns), row.ns, 0.001) << row.name;
        EXPECT_NEAR(D(ne), row.ne, 0.001) << row.name;
    }
}

TEST_F(TextLinkTools, HandleDragsMoveTheTextAlongItsPath) {
    // The path runs along the x axis from 0, so an offset and the x of its handle are the same
    // number.
    TFOnPath* text = OnPath({{F(0), F(0)}, {F(200), F(0)}}, false);
    PutTagFixed(text, pathtexttag::kStartOffset, F(20));
    PutTagFixed(text, pathtexttag::kEndOffset, F(60));
    Select({text});
    FixedPoint end{};
    ASSERT_TRUE(PathTextHandlePoint(text, kPartPathTextEnd, &end));
    EXPECT_EQ(end.x, F(60));
    EXPECT_EQ(TextMarkerPartAt(text, end.x, end.y, F(2), Pixel()), kPartPathTextEnd);
    int32_t before = Commands();
    // The end handle to x = 120, with a motion the preview follows.
    Tool* t = Drag(Pointer(), {end, FixedPoint{F(90), F(5)}, FixedPoint{F(120), F(8)}});
    // The drag left the path by up to 8 units in y; only the nearest point on the path counts, so
    // the end lands on 120 exactly.
    ASSERT_EQ(t, GetPathTextTool());
    EXPECT_EQ(GetPathTextTool()->GetMode(), -5);
    EXPECT_EQ(Commands(), before + 1);
    EXPECT_NEAR(D(GetTagFixed(text, pathtexttag::kStartOffset)), 20, 0.01);
    EXPECT_NEAR(D(GetTagFixed(text, pathtexttag::kEndOffset)), 120, 0.01);
    // The drag marks the text as due for composition, since its span has changed.
    EXPECT_EQ(GetTagInt(text, tag::kRecompose), 1);
    // The whole range past the path's end: the end stays at the length.
    Select({text});
    FixedPoint mid{};
    ASSERT_TRUE(PathTextHandlePoint(text, kPartPathTextRange, &mid));
    // The range handle sits halfway between the offsets: (20 + 120) / 2 = 70.
    EXPECT_EQ(mid.x, F(70));
    Drag(Pointer(), {mid, FixedPoint{F(190), F(0)}});
    EXPECT_EQ(GetPathTextTool()->GetMode(), -6);
    // shift 120: 140 .. 240, end over by 40: start 140 + 80 = 200 (the length).
    EXPECT_NEAR(D(GetTagFixed(text, pathtexttag::kEndOffset)), 200, 0.01);
    // The doubled overshoot would give 220, so the start is held at the length too and the span is
    // empty.
    EXPECT_NEAR(D(GetTagFixed(text, pathtexttag::kStartOffset)), 200, 0.01);
    // One undo brings back the offsets from before the range drag, so the whole drag is a single
    // command.
    doc->UndoCommand();
    EXPECT_NEAR(D(GetTagFixed(text, pathtexttag::kEndOffset)), 120, 0.01);
    // A press on a handle that is released where it was makes no command.
    Select({text});
    // Read again, because the undo has moved the position back.
    before = Commands();
    Drag(Pointer(), {end});
    EXPECT_EQ(Commands(), before);
}

TEST_F(TextLinkTools, AClosedPathsRangeWrapsThroughTheTool) {
    TFOnPath* text =
        OnPath({{F(0), F(0)}, {F(100), F(0)}, {F(100), F(100)}, {F(0), F(100)}}, true);
    // The total of 400 includes the closing side; the three drawn sides alone would give 300.
    ASSERT_NEAR(D(FlattenTextPath(text).total), 400, 0.01);
    PutTagFixed(text, pathtexttag::kStartOffset, F(300));
    PutTagFixed(text, pathtexttag::kEndOffset, F(380));
    Select({text});
    FixedPoint mid{};
    // The closing side runs down from (0, 100), so 340 is 40 along it, at y = 60.
    ASSERT_TRUE(PathTextHandlePoint(text, kPartPathTextRange, &mid));  // 340: (0, 60)
    EXPECT_EQ(mid.x, F(0));
    EXPECT_EQ(mid.y, F(60));
    // To 20 along the bottom edge: shift -320, start -20 and end 60.
    Drag(Pointer(), {mid, FixedPoint{F(20), F(-3)}});
    // The start stays at -20 and is not rewritten as 380, the same place on the path. That keeps
    // start below end and the span at its length of 80.
    EXPECT_NEAR(D(GetTagFixed(text, pathtexttag::kStartOffset)), -20, 0.01);
    EXPECT_NEAR(D(GetTagFixed(text, pathtexttag::kEndOffset)), 60, 0.01);
}

}  // namespace
}  // namespace iw::tooltest

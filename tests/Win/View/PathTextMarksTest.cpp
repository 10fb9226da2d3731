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
#include "support/FixedLiterals.h"
#include "text/TString.h"
#include "text/TextFormatter.h"
#include "text/TextTags.h"

namespace iw::path_text_marks_test {
namespace {

using testlit::F;

// A memory view that draws selection marks as the program's unbuffered
// window does: inverted, through a drawing environment of its own.
class MarksAide : public MemoryViewAide {
public:
    MarksAide() : MemoryViewAide(200, 150), env_(NewDrawEnvZero()) { env_->SetHiliteSelectedPaths(false); }
    DrawEnvZero* GetDrawEnv() override { return env_.get(); }
    void Attach(GrafView* view) {
        env_->SetView(view);
        env_->SetPixelSize(GetPixelSize());
    }

private:
    OPtr<DrawEnvZero> env_;
};

class PathTextMarks : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        RegisterPrefs();
        PortInit();
        SetPrefByName("TextRulersVisible", "No");
        NewDocument();
    }
    void TearDown() override {
        DropDocument();
        PortShutdown();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    void NewDocument() {
        doc = std::make_unique<DocMan>();
        aide = std::make_unique<MarksAide>();
        view = OPtr<GrafView>(NewObject<GrafView>());
        view->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
        view->SetAideLink(aide.get());
        aide->Attach(view.get());
        // Listed as the document's view, as a window's view is, so that
        // the document's changes mark it for redraw.
        auto* views = ObjectCast<DocViewList>(doc->GetValue("DocViewList"));
        if (!views) {
            OPtr<DocViewList> list(NewDocViewList(3));
            doc->SetValue("DocViewList", list.get());
            views = list.get();
        }
        views->AddView(view.get());
        // The window in front: its view follows the selection's changes.
        doc->GetDocBoard()->Declare(MNameIntern("ActiveView"), nullptr);
        view->Activate();
        ASSERT_TRUE(aide->GetVisibleRect(visible));
    }
    void DropDocument() {
        if (!view)
            return;
        ReleaseOnscreenMgr(view.get());
        view->Deactivate();
        if (auto* views = ObjectCast<DocViewList>(doc->GetValue("DocViewList")))
            views->RemoveView(view.get());
        view->SetAideLink(nullptr);
        view.reset();
        aide.reset();
        doc->SetSelection(nullptr, false);
        doc.reset();
    }

    Fixed MidX() const { return (visible.x0 + visible.x1) / 2; }
    Fixed MidY() const { return (visible.y0 + visible.y1) / 2; }

    Element* Insert(Element* e) {
        doc->InsertElement(e, doc->GetDefaultLayer(), kAppendIndex);
        return e;
    }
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
    void Select(std::initializer_list<Element*> elements) {
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), false);
    }
    Element* Only() {
        auto* layer = doc->GetDefaultLayer();
        return layer && layer->GetCount() == 1 ? layer->GetElem(0) : nullptr;
    }

    // The view's idle pass, as the program runs it.
    void IdlePass() { view->PrepareOffscreen(); }
    // The whole view drawn again through its own passes, as at the start.
    void PaintAll() {
        view->InvalidateDocRects(nullptr, 0, false);
        IdlePass();
    }
    // What a full redraw shows: a second view of the document, drawn once
    // from white (the artwork, then the marks), so that the view under test
    // keeps its own state.
    plat::Bitmap FullRedraw() {
        MarksAide fresh;
        OPtr<GrafView> other(NewObject<GrafView>());
        other->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
        other->SetAideLink(&fresh);
        fresh.Attach(other.get());
        fresh.Clear();
        other->DrawRects(&visible, 1);
        plat::Bitmap picture = fresh.GetBitmap().clone();
        other->SetAideLink(nullptr);
        return picture;
    }
    plat::Bitmap Screen() const { return aide->GetBitmap().clone(); }
    static int32_t Differing(const plat::Bitmap& a, const plat::Bitmap& b) {
        int32_t n = 0;
        for (int32_t y = 0; y < a.height(); ++y)
            for (int32_t x = 0; x < a.width(); ++x)
                n += a.pixelValue(x, y) != b.pixelValue(x, y);
        return n;
    }
    // The window pixel of a page point.
    void PixelOf(FixedPoint p, int32_t* x, int32_t* y) const {
        const Fixed pixel = view->GetPixelSize();
        *x = static_cast<int32_t>((int64_t{p.x} - visible.x0) / pixel);
        *y = static_cast<int32_t>((int64_t{visible.y1} - p.y) / pixel);
    }
    // Whether any pixel within two of the page point is not white.
    bool MarkedNear(const plat::Bitmap& b, FixedPoint p) const {
        int32_t cx = 0, cy = 0;
        PixelOf(p, &cx, &cy);
        for (int32_t y = cy - 2; y <= cy + 2; ++y)
            for (int32_t x = cx - 2; x <= cx + 2; ++x)
                if (x >= 0 && y >= 0 && x < b.width() && y < b.height() && (b.pixelValue(x, y) & 0xFFFFFF) != 0xFFFFFF)
                    return true;
        return false;
    }
    // The screen after the view's own passes equals a full redraw.
    void ExpectScreenIsFullRedraw(const char* what) {
        SCOPED_TRACE(what);
        IdlePass();
        const plat::Bitmap shown = Screen();
        const plat::Bitmap full = FullRedraw();
        EXPECT_EQ(Differing(shown, full), 0) << "the view's passes left other pixels than a full redraw";
    }

    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MarksAide> aide;
    OPtr<GrafView> view;
    FixedRect visible{};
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

// The graphic find slots over one mixed document: each criterion code,
// operator, scope and selection mode a plug-in passes selects exactly the
// elements written down beside it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CallbackHostFixture.h"
#include "Core/Db/Group.h"
#include "Core/Db/Shapes.h"
#include "tests/support/TextColumns.h"

namespace iw::mutant_test {
namespace {

using testlit::F;

// Calls the find and rotation slots through the host's callback table and compares the selection
// or the geometry with fixed expectations. SetUp builds the document and files a borrowed pointer
// to each element in e_ under a short name. Selected turns the document's selection back into
// those names, and Select goes the other way. The table rows do not depend on one another, because
// each starts from a new IWIGSRBegin. The selection mode steps after the table do build on each
// other, so their order matters.
class CallbackGraphicFindTable : public CallbackHostFixture {
protected:
    void SetUp() override {
        CallbackHostFixture::SetUp();
        black_ = OPtr<Color6>(NewColor6());
        black_->SetRGB(0, 0, 0);
        // Held in an OPtr because the table passes this colour to a find after the plug-in call
        // has ended, and a colour made through the callback is otherwise not kept past that point.
        spot_ = OPtr<Color6>(ObjectCast<Color6>(static_cast<Object*>(cb_->vtbl->IWINewSpotColor(cb_, 0, 65535, 0, 0))));
        // The document: a filled and stroked rectangle path, an open stroked
        // path, a rectangle and an oval figure, a group holding a path, and
        // four text columns of 8, 10, 12 and 14 points.
        e_["rect"] = Add(RectPath(0, 0, 20, 20, spot_.get(), F(1)).get());
        // Its three corner points make this the one path under the limit in the "fewer than 4
        // points" row, and its 4 point stroke is the one that the "equal to 4" row must hit.
        OPtr<Path> open(NewObjectWith<Path>([&](Path& p) {
            p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
            for (auto [x, y] : {std::pair{0, 40}, {30, 60}, {60, 40}})
                p.AppendPoint(MakeCornerPoint(F(x), F(y)));
        }));
        Stroke(open.get(), F(4));
        // The fill is written as null explicitly, so the "no fill" row accepts this path and the
        // "basic fills" row passes it over.
        open->SetAttr(PropKey(Key::kFill), nullptr);
        e_["open"] = Add(open.get());
        OPtr<BasicFill> blackFill(MakeBasicFill(black_.get()));
        OPtr<RectFigure> figure(NewRectFigure(blackFill.get(), nullptr, 0, 0, FixedRect{F(100), 0, F(120), F(20)},
                                              nullptr));
        e_["figure"] = Add(figure.get());
        OPtr<Oval> oval(NewOval(blackFill.get(), nullptr, FixedRect{F(130), 0, F(150), F(30)}, nullptr));
        e_["oval"] = Add(oval.get());
        OPtr<::iw::Group> group(NewGroup());
        OPtr<Path> member(RectPath(200, 0, 210, 10, black_.get(), 0));
        group->InsertElem(member.get(), 0);
        e_["group"] = Add(group.get());
        // The member is not inserted into the layer itself, yet it has its own name: a search for
        // paths must reach into the group and select the member, while a search for groups selects
        // the group.
        e_["member"] = member.get();
        const struct {
            const char* name;
            int size;
        } texts[] = {{"t8", 8}, {"t10", 10}, {"t12", 12}, {"t14", 14}};
        int y = 100;
        for (const auto& t : texts) {
            // The columns are 40 points high and start 50 apart, at 100, 150, 200 and 250, so they
            // never overlap.
            e_[t.name] = test::AddTextColumn(doc_.get(), layer_, u"Text", F(t.size), FixedRect{0, F(y), F(200), F(y + 40)});
            y += 50;
        }
        CbkEndPluginCall();
    }
    // Makes a rectangle path that is not yet in the document. A strokeWidth of 0 means no stroke,
    // and both attributes are written in either case, so the result does not hang on the defaults
    // of a new path.
    OPtr<Path> RectPath(double x0, double y0, double x1, double y1, Color6* fill, Fixed strokeWidth) {
        OPtr<Path> p;
        {
            // The document's context is current only while the path is created; p is declared
            // outside the block so that it outlives the scope.
            CurrentDocContextScope scope(doc_.get());
            p = NewRectPath(FixedRect{F(x0), F(y0), F(x1), F(y1)});
        }
        OPtr<BasicFill> f(MakeBasicFill(fill));
        p->SetAttr(PropKey(Key::kFill), f.get());
        if (strokeWidth)
            Stroke(p.get(), strokeWidth);
        else
            p->SetAttr(PropKey(Key::kStroke), nullptr);
        return p;
    }
    // The line is black whatever the fill, so "rect" carries the spot colour in its fill alone.
    void Stroke(Element* e, Fixed width) {
        OPtr<BasicLine> line(MakeBasicLine(black_.get(), width));
        e->SetAttr(PropKey(Key::kStroke), line.get());
    }
    // Hands back the pointer it was given. Callers often pass the content of a temporary OPtr,
    // which is gone after the statement, so from then on the pointer is good only while the
    // document holds the element.
    Element* Add(Element* e) {
        doc_->InsertElement(e, layer_, 0x7FFF);
        return e;
    }
    // A missing selection list counts as empty. An element that is not in e_ becomes "?", so an
    // unexpected hit makes the comparison fail instead of vanishing.
    std::set<std::string> Selected() {
        std::set<std::string> names;
        List* s = doc_->GetSelection();
        for (int32_t i = 0; s && i < s->Count(); ++i) {
            std::string name = "?";
            for (const auto& [n, e] : e_)
                if (s->At(i) == e)
                    name = n;
            names.insert(name);
        }
        return names;
    }
    // The names must be keys of e_: operator[] on a map adds a null entry for an unknown name, and
    // that null would be appended to the list.
    void Select(std::initializer_list<const char*> names) {
        OPtr<List> l(NewList(classid::kElement));
        for (const char* n : names)
            l->Append(e_[n]);
        doc_->ReplaceSelection(l.get(), 0);
    }

    OPtr<Color6> black_, spot_;
    std::map<std::string, Element*> e_;
};

TEST_F(CallbackGraphicFindTable, CriteriaSelectWhatTheirCodesName) {
    auto* v = iw60_->vtbl;
    ::IPexIw60Callback* s = iw60_;
    const std::set<std::string> texts{"t8", "t10", "t12", "t14"};
    // In every row the last two arguments of the call are scope and mode. Scope 2 covers the whole
    // document here, and mode 0 replaces the selection.
    struct Case {
        const char* what;
        std::function<int32_t()> run;
        // 1 means the arguments were accepted, not that something was found: "another family"
        // answers 1 with an empty selection.
        int32_t result;
        std::set<std::string> selected;
    };
    // Comparisons come as a value and an operator, and -1 leaves one out. The rows pin the
    // operators: 0 equal, 5 above, 6 at least, 7 below, 8 at most. With 10 under operator 6 and 12
    // under operator 8, t8 and t14 drop out and t10 and t12 stay. An element without a stroke does
    // not count as width 0, so "below 2" yields only "rect" with its width of 1.
    const Case cases[] = {
        {"kind 1 paths", [&] { return v->IWIGSRFindElemKind(s, nullptr, 1, 2, 0); }, 1, {"rect", "open", "member"}},
        {"kind 2 rectangles", [&] { return v->IWIGSRFindElemKind(s, nullptr, 2, 2, 0); }, 1, {"figure"}},
        {"kind 3 ovals", [&] { return v->IWIGSRFindElemKind(s, nullptr, 3, 2, 0); }, 1, {"oval"}},
        {"kind 7 groups", [&] { return v->IWIGSRFindElemKind(s, nullptr, 7, 2, 0); }, 1, {"group"}},
        {"kind 4 text", [&] { return v->IWIGSRFindElemKind(s, nullptr, 4, 2, 0); }, 1, texts},
        {"kind 5 is refused", [&] { return v->IWIGSRFindElemKind(s, nullptr, 5, 2, 0); }, 0, {}},
        {"kind 6 is refused", [&] { return v->IWIGSRFindElemKind(s, nullptr, 6, 2, 0); }, 0, {}},
        // Text runs are judged by their characters' fills: these texts have none.
        {"no fill", [&] { return v->IWIGSRFindFillKind(s, nullptr, 0, 2, 0); }, 1,
         {"open", "t8", "t10", "t12", "t14"}},
        {"basic fills", [&] { return v->IWIGSRFindFillKind(s, nullptr, 1, 2, 0); }, 1,
         {"rect", "figure", "oval", "member"}},
        {"fill kind 6 is refused", [&] { return v->IWIGSRFindFillKind(s, nullptr, 6, 2, 0); }, 0, {}},
        {"basic strokes", [&] { return v->IWIGSRFindStrokeKind(s, nullptr, 1, 2, 0); }, 1, {"rect", "open"}},
        {"stroke kind 4 is refused", [&] { return v->IWIGSRFindStrokeKind(s, nullptr, 4, 2, 0); }, 0, {}},
        {"stroke width equal to 4", [&] { return v->IWIGSRFindStrokeWidth(s, nullptr, F(4), 0, 0, -1, 2, 0); }, 1,
         {"open"}},
        {"stroke width below 2", [&] { return v->IWIGSRFindStrokeWidth(s, nullptr, F(2), 7, 0, -1, 2, 0); }, 1,
         {"rect"}},
        {"stroke width operator 9 is refused",
         [&] { return v->IWIGSRFindStrokeWidth(s, nullptr, F(2), 9, 0, -1, 2, 0); }, 0, {}},
        {"fewer than 4 points", [&] { return v->IWIGSRFindPointCount(s, nullptr, 4, 7, 2, 0); }, 1, {"open"}},
        {"spot fills", [&] { return v->IWIGSRFindColors(s, nullptr, spot_.get(), 1, 0, 2, 0); }, 1, {"rect"}},
        {"every size of the family", [&] { return v->IWIGSRFindFont(s, nullptr, "Serif", -1, 0, -1, 0, -1, 2, 0); },
         1, texts},
        {"sizes 10 to 12",
         [&] { return v->IWIGSRFindFont(s, nullptr, "Serif", -1, F(10), 6, F(12), 8, 2, 0); }, 1, {"t10", "t12"}},
        {"sizes above 12", [&] { return v->IWIGSRFindFont(s, nullptr, "Serif", -1, F(12), 5, 0, -1, 2, 0); }, 1,
         {"t14"}},
        {"another family", [&] { return v->IWIGSRFindFont(s, nullptr, "NoSuchFamily", -1, 0, -1, 0, -1, 2, 0); }, 1,
         {}},
        {"a style out of range", [&] { return v->IWIGSRFindFont(s, nullptr, "Serif", 4, 0, -1, 0, -1, 2, 0); }, 0,
         {}},
        {"scope 3 is refused", [&] { return v->IWIGSRFindElemKind(s, nullptr, 1, 3, 0); }, 0, {}},
        {"mode 3 is refused", [&] { return v->IWIGSRFindElemKind(s, nullptr, 1, 2, 3); }, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Begin empties the selection, so a refused row with an empty expected set shows that the
        // call selected nothing.
        ASSERT_EQ(v->IWIGSRBegin(s, nullptr), 1);
        EXPECT_EQ(c.run(), c.result);
        EXPECT_EQ(Selected(), c.selected);
    }
    // Selection modes: add to, then remove from the selection.
    ASSERT_EQ(v->IWIGSRBegin(s, nullptr), 1);
    ASSERT_EQ(v->IWIGSRFindElemKind(s, nullptr, 2, 2, 0), 1);
    ASSERT_EQ(v->IWIGSRFindElemKind(s, nullptr, 3, 2, 1), 1);
    EXPECT_EQ(Selected(), (std::set<std::string>{"figure", "oval"}));
    // Mode 2 removes matches. Basic fills match rect, figure, oval and member; the two of them
    // that are selected go, and the other two stay unselected.
    ASSERT_EQ(v->IWIGSRFindFillKind(s, nullptr, 1, 2, 2), 1);
    EXPECT_EQ(Selected(), (std::set<std::string>{}));
    // Scope 0 searches only the selection.
    Select({"rect", "figure", "t8"});
    ASSERT_EQ(v->IWIGSRFindElemKind(s, nullptr, 1, 0, 0), 1);
    // "open" and "member" are paths too, but they were outside the selection and so must not
    // appear.
    EXPECT_EQ(Selected(), (std::set<std::string>{"rect"}));
}

TEST_F(CallbackGraphicFindTable, RotationsBelowATurnAreReducedAndTurnAboutTheCentre) {
    Element* wide = Add(RectPath(300, 0, 340, 20, black_.get(), 0).get());
    CbkEndPluginCall();
    Select({"rect"});
    // The list is built by hand because the new rectangle has no name in e_. It replaces "rect" as
    // the selection, so the turn must act on the later choice alone.
    OPtr<List> only(NewList(classid::kElement));
    only->Append(wide);
    doc_->ReplaceSelection(only.get(), 0);
    auto* v = iw60_->vtbl;
    // 450 degrees is refused; -450 turns by -90 about the box's centre.
    EXPECT_EQ(v->IWIGSRSetRotation(iw60_, nullptr, F(450), 0), 0);
    ASSERT_EQ(v->IWIGSRSetRotation(iw60_, nullptr, F(-450), 0), 1);
    // Read from the last place in the layer instead of through the old pointer, so the check looks
    // at what the layer holds after the turn.
    Element* turned = layer_->GetElem(int16_t(layer_->GetCount() - 1));
    FixedRect box;
    // The box was 300 to 340 by 0 to 20, with its centre at (320, 10). A quarter turn swaps the
    // half sizes 20 and 10, which gives 310 to 330 across and -10 to 30 down. The tolerance allows
    // for rounding in the rotation.
    turned->GetBBoxXformed(false, nullptr, &box);
    EXPECT_NEAR(box.x0 / 65536.0, 310, 0.01);
    EXPECT_NEAR(box.x1 / 65536.0, 330, 0.01);
    EXPECT_NEAR(box.y0 / 65536.0, -10, 0.01);
    EXPECT_NEAR(box.y1 / 65536.0, 30, 0.01);
    // The rest of the document did not move.
    e_["rect"]->GetBBoxXformed(false, nullptr, &box);
    // Compared exactly, since an untouched element has no rounding to allow for.
    EXPECT_EQ(box.x1, F(20));
}

}  // namespace
}  // namespace iw::mutant_test

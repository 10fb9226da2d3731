// The editing commands and their builders on real documents: each command
// is done, undone (the document writes the same container bytes as before)
// and redone (the same bytes as after Do); the behaviours of grouping,
// stacking, replacement, duplication, locking, naming, guides and colours;
// stacking orders against an independent list model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "support/FixedLiterals.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Guides.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Watcher.h"
#include "Core/Props/VMpObj.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Db/OrderList.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Db/PathOps.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Command/TextEditCmd.h"
#include "text/composition/TextEditOps.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Command/ColorCmd.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Db/CommandStack.h"
#include "support/CommandTestDocument.h"
#include "Core/Db/CopyElementsCmd.h"
#include "Core/Command/DuplicateCmd.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Command/ElementCmd.h"
#include "Core/Command/GroupCmd.h"
#include "Core/Command/LockCmd.h"
#include "Core/Props/Prefs.h"

namespace iw::edit_commands_test {
namespace {

using testlit::F;

// An open polyline through the points (x, y pairs).
Path* OpenLine(std::initializer_list<std::pair<double, double>> points) {
    // Both callers in the fixture and tests run this inside a CurrentDocContextScope, as they do
    // with NewRectPath. The points go in as corner points in list order, and nothing here closes
    // the path, so n points give n - 1 segments.
    return NewObjectWith<Path>([&](Path& p) {
        p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
        p.SetEvenOdd(false);
        for (const auto& [x, y] : points)
            p.AppendPoint(MakeCornerPoint(F(x), F(y)));
    });
}

// The shared unnamed colour of the components.
Color6* SharedCmyk(uint16_t c, uint16_t m) {
    Color6* color = NewColor6();
    color->SetCMYK(c, m, 0, 0);
    Color6* shared = InternColor(color);
    // InternColor answers either with the colour it was given or with an equal one that was
    // already shared. In the second case the new colour has no owner yet, so Retain followed by
    // Release takes its count up to one and back to none, which disposes of it. Callers put the
    // returned colour straight into an OPtr.
    if (shared != color) {
        color->Retain();
        color->Release();
    }
    return shared;
}

// Gives a test its own runtime, English lists and empty document. The helpers return raw pointers:
// the OPtr they build with ends on return, so an element stays valid only while the document's
// tree, a command on the stack or an OPtr of the test holds it. Some tests call TearDown and SetUp
// themselves to start again on a new document; pointers taken before that must not be used
// afterwards.
class EditCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The runtime is reset before the document is made, so nothing registered by an earlier
        // test reaches this one.
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
        // Ungrouping may ask a question first; here the answer is yes without any dialog. A test
        // that needs a refusal installs its own hook, and the next SetUp puts this one back.
        SetUngroupQuestionHook([](const std::string&) { return true; });
    }
    void TearDown() override {
        // Both values are emptied while there is still a document to set them on. The language
        // module and the runtime go last, after the document that was built on them.
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    // Writes the whole document into memory, which is how the tests compare two states. The
    // comparison is strict: order, attributes and even the storage size of lists count, so two
    // documents that look alike can still differ here. A write that raises is recorded as a test
    // failure and the bytes written so far are returned.
    std::vector<uint8_t> Bytes() {
        if (canonicalCapacities)
            CanonicalCapacities();
        OPtr<KVX3Filer> filer(new KVX3Filer());
        filer->SetMagic("KVX3");
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
        Block* block = doc->AccessBlock();
        const int32_t serials = block->GetSerialCounter();
        // The counter is part of what is written and would show how many objects were made in the
        // meantime, even after an undo. It is written as 0 and put back afterwards, also when the
        // write raised an ExceptionRec, so that taking the bytes does not disturb the serials
        // given to later elements.
        block->SetSerialCounter(0);
        try {
            filer->Write(block, stream.get());
        } catch (const ExceptionRec& x) {
            ADD_FAILURE() << "write " << x.code() << " " << x.context();
        }
        block->SetSerialCounter(serials);
        return stream->bytes;
    }

    // Takes the corner with the smaller coordinates and a size, in points, and appends the path as
    // the last child of the parent, which is the top of its stacking order. Rect(layer, 20, 0)
    // covers 20 to 30 across and 0 to 10 upwards.
    Path* Rect(Element* parent, double x, double y, double w = 10, double h = 10) {
        OPtr<Path> p;
        {
            // The path is created with this document as the current context. The scope ends before
            // the insertion, which is told the document directly.
            CurrentDocContextScope scope(doc.get());
            p = NewRectPath(FixedRect{F(x), F(y), F(x + w), F(y + h)});
        }
        doc->InsertElement(p.get(), parent, kAppendIndex);
        return p.get();
    }

    Path* Line(Element* parent, double x0, double y0, double x1, double y1) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            p = OpenLine({{x0, y0}, {x1, y1}});
        }
        doc->InsertElement(p.get(), parent, kAppendIndex);
        return p.get();
    }

    // The template parameter keeps the caller's type, so a ClipGroup comes back as a ClipGroup and
    // needs no cast. The new group has no owner when it arrives; hold keeps it alive through the
    // insertion, and from then on the parent does.
    template <class T = Group>
    T* AddGroup(Element* parent, T* group) {
        OPtr<T> hold(group);
        doc->InsertElement(group, parent, kAppendIndex);
        return group;
    }

    // With a null parent the element goes into the document's own list of layers, at its end.
    // Leaving kLayerVisible out of the flags, as the generated documents do, gives a hidden layer.
    Layer* NamedLayer(const char* name, uint16_t flags = kLayerVisible | kLayerForeground) {
        OPtr<MString> text(NewMString(name));
        OPtr<Layer> l(NewLayer(flags, text.get()));
        doc->InsertElement(l.get(), nullptr, kAppendIndex);
        return l.get();
    }

    // An empty list is allowed and leaves nothing selected. The order of the arguments becomes the
    // order of the selection list, whatever the stacking order is.
    void Select(std::initializer_list<Element*> elements) {
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), false);
    }

    void SelectList(MList* list) { doc->SetSelection(list, false); }

    // Index 0 is the bottom of the stacking order and the last index the top. The result is a
    // snapshot of pointers, so comparing two of them checks that the very same objects are back in
    // the same places, which equal bytes alone would not show.
    std::vector<Element*> Children(Element* parent) {
        std::vector<Element*> out;
        for (int16_t i = 0; i < parent->GetCount(); ++i)
            out.push_back(parent->GetElem(i));
        return out;
    }

    // Runs the builder. When it pushed a command: the document changed
    // (when it must), undo writes the bytes of before, redo those of after,
    // and undo again those of before. When it pushed none, nothing changed.
    void RoundTrip(const std::function<void()>& build, bool mustChange = true) {
        // On return the command is in its redone state, so a test that wants the original document
        // calls UndoCommand once more. The build step runs as a callback: an ASSERT that fails
        // inside it leaves only the callback, and the undo and redo checks still follow.
        const std::vector<uint8_t> before = Bytes();
        Command* top = doc->GetCommandStack()->Top();
        const int32_t position = doc->GetCommandStack()->GetPosition();
        build();
        const std::vector<uint8_t> after = Bytes();
        // Top and position are compared together, because a push can show in only one of them: on
        // a full stack, for instance, the position may stay the same while the top command is a
        // new one.
        if (doc->GetCommandStack()->Top() == top && doc->GetCommandStack()->GetPosition() == position) {
            EXPECT_EQ(after, before) << "a builder that ran nothing changes nothing";
            return;
        }
        // Callers pass false where a command may rightly end in the state it began with, such as
        // sending the lowest element to the back.
        if (mustChange) {
            EXPECT_NE(after, before);
        }
        doc->UndoCommand();
        // The undo is checked twice, before and after a redo, because the redo works on what the
        // first undo left behind. A command that loses its saved state on the way back fails only
        // the second time.
        EXPECT_EQ(Bytes(), before) << "undo";
        doc->RedoCommand();
        EXPECT_EQ(Bytes(), after) << "redo";
        doc->UndoCommand();
        EXPECT_EQ(Bytes(), before) << "undo after redo";
        doc->RedoCommand();
    }

    // Whether the element lies in the document's tree (removed elements
    // keep their parent pointers).
    bool InTree(Element* e) {
        // Climbs from the element to its topmost ancestor and asks at each step whether the parent
        // really lists the child. For a path whose group was deleted, the path is still found in
        // the group, but the group is no longer found in its layer, so the answer is false. At the
        // end e is the topmost element, which has to be a layer in the document's list.
        for (Element* p = e->GetParentElement(); p; e = p, p = p->GetParentElement())
            if (p->IndexOfChild(e) < 0)
                return false;
        return e->IsKindOf(classid::kLayer) && doc->GetLayers()->IndexOf(e) >= 0;
    }

    // The slack of the element lists: a list that grew for an insertion
    // keeps its larger storage after the removal that undoes it (lists
    // shrink only when more than ten slots are spare), and the container
    // records the storage size. Long random runs compare the documents
    // with every list given the same slack.
    void CanonicalCapacities() {
        // The lambda calls itself, so it needs a std::function captured by reference; a plain auto
        // variable could not be named in its own initializer. Elements that are not lists end the
        // descent.
        std::function<void(Element*)> walk = [&](Element* e) {
            if (!e->IsKindOf(classid::kElemList))
                return;
            // GetElems may give no list, and such an element is passed over. Count plus a fixed
            // slack depends only on the contents, so two documents with equal contents also get
            // equal storage sizes however they came about. Taking the bytes therefore changes the
            // document's lists, though not what they contain.
            if (MList* members = GetElems(static_cast<ElemList*>(e)))
                members->SetCapacity(members->Count() + kMListSpareSlots);
            for (int16_t i = 0; i < e->GetCount(); ++i)
                walk(e->GetElem(i));
        };
        MList* layers = doc->GetLayers();
        layers->SetCapacity(layers->Count() + kMListSpareSlots);
        for (int32_t i = 0; i < layers->Count(); ++i)
            walk(static_cast<Element*>(layers->At(i)));
    }

    std::unique_ptr<DocMan> doc;
    // Belongs to the current document and is fetched again by SetUp, so it is valid only until the
    // next TearDown.
    Layer* layer = nullptr;
    // Off by default, so that the short tests also compare the storage sizes of lists. Only the
    // long generated runs switch it on, and SetUp does not switch it off again.
    bool canonicalCapacities = false;
};

// --- Replacement commands

TEST_F(EditCommands, ElementCmdWithNothingToDoLeavesEvenTheSelectionAlone) {
    Path* a = Rect(layer, 0, 0);
    Select({a});
    // The three null arguments mean nothing to remove, nothing to insert and nothing to exchange
    // for. A command that does insert something selects it, as the next test shows; this one must
    // not replace the selection with an empty one.
    OPtr<ElementCmd> cmd(ElementCmd::Create(doc.get(), GetCommandName(4), nullptr, nullptr, nullptr));
    const std::vector<uint8_t> before = Bytes();
    doc->DoCommand(cmd.get());
    EXPECT_EQ(Bytes(), before);
    ASSERT_EQ(doc->GetSelection()->Count(), 1);
    EXPECT_EQ(doc->GetSelection()->At(0), a);
}

TEST_F(EditCommands, ElementCmdUndoPutsRemovalsBackAtTheirIndexes) {
    std::vector<Path*> paths;
    for (int i = 0; i < 7; ++i)
        paths.push_back(Rect(layer, i * 20, 0));
    const std::vector<Element*> original = Children(layer);
    OPtr<List> removed(NewList(classid::kElement));
    // Two removals from the middle show whether undo restores them in the right order. Taking 2
    // and 5 out leaves 0 1 3 4 6. Putting 2 back at index 2 and then 5 at index 5 gives 0 to 6
    // again; the other way round, 5 would land at the end and the result would be 0 1 2 3 4 6 5.
    removed->Append(paths[2]);
    removed->Append(paths[5]);
    OPtr<Path> added;
    {
        CurrentDocContextScope scope(doc.get());
        added = NewRectPath(FixedRect{F(200), 0, F(210), F(10)});
    }
    // The command gets no target as an argument, so the new path has to name its parent before it
    // is in that parent's list.
    added->SetParent(layer);
    RoundTrip([&] {
        OPtr<ElementCmd> cmd(ElementCmd::Create(doc.get(), GetCommandName(4), removed.get(), added.get(), nullptr));
        doc->DoCommand(cmd.get());
        // Seven elements less two, plus one, make six, and the new one is the last at index 5.
        EXPECT_EQ(layer->GetCount(), 6);
        EXPECT_EQ(layer->GetElem(5), added.get()) << "inserted at the end";
        ASSERT_EQ(doc->GetSelection()->Count(), 1);
        EXPECT_EQ(doc->GetSelection()->At(0), added.get());
    });
    // RoundTrip left the command done, so one more undo is needed before the children can be
    // compared by identity.
    doc->UndoCommand();
    EXPECT_EQ(Children(layer), original);
}

TEST_F(EditCommands, ReplacingAGroupWithItsOwnMatrixRedrawsItsOldAndNewPlaces) {
    // A group with its own matrix replaced by a copy under another matrix
    // (as a tool that rebuilds a transformed group does), by removal and
    // insertion and by an exchange at its place, then undone: the
    // area to redraw holds the old place and the new one both times, each
    // computed here in doubles from the members' corners.
    struct M {
        double a, b, c, d, tx, ty;
    };
    struct Case {
        const char* label;
        M from, to;
        // When true, the copy has a box from its old matrix stored before it gets the new matrix,
        // and another one after. This checks that a stale box does not survive the change of
        // matrix.
        bool previewed;  // the copy's box was taken under both matrices before the command ran
    };
    // Thirty degrees in radians.
    const double r = 3.14159265358979 / 6;
    const M rotated{std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 40, 20};
    const Case cases[] = {
        {"rotated, moved", rotated, {rotated.a, rotated.b, rotated.c, rotated.d, 160, 90}, false},
        {"rotated to scaled", rotated, {2, 0, 0, 0.5, -30, 10}, true},
        {"skewed to mirrored", {1, 0, 0.6, 1, 0, 0}, {-1, 0, 0, 1, 200, -80}, false},
        {"identity to rotated", {1, 0, 0, 1, 0, 0}, {rotated.a, rotated.b, rotated.c, rotated.d, -50, 35.5}, true},
    };
    // The corners of the two rectangles put into the group below, 0,0 to 30,20 and 50,40 to 60,65.
    // They must be changed together with those Rect calls, or the expected boxes no longer belong
    // to the group.
    const std::pair<double, double> corners[] = {{0, 0},   {30, 0},  {30, 20}, {0, 20},
                                                 {50, 40}, {60, 40}, {60, 65}, {50, 65}};
    struct DBox {
        // The box starts inside out, so the first corner sets all four sides.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    };
    // Maps the corners one by one and takes the extremes, since the box of a turned shape is not
    // the turned box. Under the rotated matrix the left side comes from corner 0,20 at -10 + 40 =
    // 30, and the top from corner 60,65 at about 30 + 56.3 + 20 = 106.3.
    const auto place = [&](const M& m) {
        DBox box;
        for (const auto& [x, y] : corners) {
            const double px = m.a * x + m.c * y + m.tx;
            const double py = m.b * x + m.d * y + m.ty;
            box.x0 = std::min(box.x0, px);
            box.y0 = std::min(box.y0, py);
            box.x1 = std::max(box.x1, px);
            box.y1 = std::max(box.y1, py);
        }
        return box;
    };
    // Fixed values have 16 bits after the point, so 65536 stands for 1.0.
    const auto d = [](Fixed v) { return static_cast<double>(v) / 65536.0; };
    // Every point of a 9x9 grid over the box lies in one of the area's rectangles.
    const auto covers = [&](const std::vector<FixedRect>& area, const DBox& box) {
        // The area is a list of rectangles that may cover the box only between them, so no single
        // one is required to hold it. The grid tests 81 points, edges included, with 0.01 of
        // tolerance for the rounding of fixed values.
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j) {
                const double x = box.x0 + (box.x1 - box.x0) * i / 8.0;
                const double y = box.y0 + (box.y1 - box.y0) * j / 8.0;
                if (std::none_of(area.begin(), area.end(), [&](const FixedRect& q) {
                        return d(q.x0) <= x + 0.01 && x - 0.01 <= d(q.x1) && d(q.y0) <= y + 0.01 &&
                               y - 0.01 <= d(q.y1);
                    }))
                    return false;
            }
        return true;
    };
    // Four pairs of matrices, each run by removal with insertion and by exchange, on a new
    // document for each of the eight runs.
    for (const Case& c : cases)
        for (const bool exchange : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (exchange ? ", exchanged" : ", removed and inserted"));
            {
                Group* group = AddGroup(layer, NewGroup());
                Rect(group, 0, 0, 30, 20);
                Rect(group, 50, 40, 10, 25);
                FixedMatrix m;
                MtxSetFloatValues(m, c.from.a, c.from.b, c.from.c, c.from.d, c.from.tx, c.from.ty);
                ASSERT_TRUE(group->ReplaceTransform(&m));
                FixedRect box{};
                group->GetBBox(0, &box);  // a cached box, as a drawn document has
                OPtr<Group> copy(static_cast<Group*>(group->Clone()));
                copy->SetParent(layer);
                // This first call stores the box under the old matrix; the call after
                // ReplaceTransform takes it again under the new one.
                if (c.previewed)
                    copy->GetBBox(0, &box);
                MtxSetFloatValues(m, c.to.a, c.to.b, c.to.c, c.to.d, c.to.tx, c.to.ty);
                ASSERT_TRUE(copy->ReplaceTransform(&m));
                if (c.previewed)
                    copy->GetBBox(0, &box);
                const DBox before = place(c.from);
                const DBox after = place(c.to);
                OrderList* order = doc->GetOrderList();
                // Building the group has left changes of its own. They are first moved into the
                // redraw area and then thrown away with it, so what is found after the command
                // comes from the command alone. The reverse order would let them turn up later and
                // hide a missing rectangle.
                order->InvalidateChanged();
                order->ClearRedrawArea();
                Select({group});
                if (exchange) {
                    OPtr<List> olds(NewList(classid::kElement));
                    olds->Append(group);
                    OPtr<List> news(NewList(classid::kElement));
                    news->Append(copy.get());
                    OPtr<ExchangeCmd> cmd(ExchangeCmd::Create(doc.get(), GetCommandName(4), olds.get(), news.get()));
                    doc->DoCommand(cmd.get());
                } else {
                    OPtr<ElementCmd> cmd(ElementCmd::Create(doc.get(), GetCommandName(4), group, copy.get(), nullptr));
                    doc->DoCommand(cmd.get());
                }
                // The changes of the command reach the redraw area only through this call, so it
                // must come before the area is read.
                order->InvalidateChanged();
                std::vector<FixedRect> area = order->GetRedrawArea();
                EXPECT_TRUE(covers(area, before)) << "old place";
                EXPECT_TRUE(covers(area, after)) << "new place";
                copy->GetBBox(0, &box);
                // One side from each axis is compared with the box computed in doubles. The margin
                // of 0.05 point leaves room for the rounding of the matrix and the points to fixed
                // values.
                EXPECT_NEAR(d(box.x0), after.x0, 0.05);
                EXPECT_NEAR(d(box.y1), after.y1, 0.05);

                // Emptied before the undo; otherwise the rectangles left by the command would
                // satisfy the checks that follow.
                order->ClearRedrawArea();
                doc->UndoCommand();
                order->InvalidateChanged();
                area = order->GetRedrawArea();
                EXPECT_TRUE(covers(area, after)) << "undo: the copy's place";
                EXPECT_TRUE(covers(area, before)) << "undo: the group's place";
                group->GetBBox(0, &box);
                EXPECT_NEAR(d(box.x0), before.x0, 0.05);
                EXPECT_NEAR(d(box.y1), before.y1, 0.05);
            }
            // The block above has closed, so the copy, the lists and the command are released
            // before their document goes. SetUp also runs after the last case, which leaves a
            // document for the TearDown that the test framework calls.
            TearDown();
            SetUp();
        }
}

TEST_F(EditCommands, JoinPathsJoinsTheClosestEndsFirstAndUndoRestoresAllThree) {
    Path* a = Line(layer, 0, 0, 10, 0);
    Path* b = Line(layer, 50, 0, 60, 0);
    // The gaps are 1 between a and c, 30 between c and b and 40 between a and b, so a and c have
    // to be joined first although b stands between them in the list. Of the six points, the ends
    // at 10 and 11 merge into one, while those at 20 and 50 both stay, which makes five.
    Path* c = Line(layer, 11, 0, 20, 0);
    Select({a, b, c});
    const std::vector<Element*> original = Children(layer);
    RoundTrip([&] {
        OPtr<JoinPathsCmd> cmd(JoinPathsCmd::Create(doc.get(), GetCommandName(6)));
        EXPECT_EQ(cmd->RemoveCount(), 3);
        EXPECT_EQ(cmd->InsertCount(), 1);
        doc->DoCommand(cmd.get());
    });
    ASSERT_EQ(layer->GetCount(), 1);
    EXPECT_EQ(layer->GetElem(0)->GetPointCount(), 5) << "the ends within the snap distance merge";
    doc->UndoCommand();
    EXPECT_EQ(Children(layer), original);
}

TEST_F(EditCommands, JoinPathsKeepsFarEndsApartUnlessAlwaysJoining) {
    Line(layer, 0, 0, 10, 0);
    Line(layer, 100, 0, 110, 0);
    OPtr<List> all(NewList(classid::kElement));
    all->Append(layer->GetElem(0));
    all->Append(layer->GetElem(1));
    SelectList(all.get());
    SetPrefByName("AlwaysJoinPaths", "No");
    // Create already decides which paths to join and reports it in its counts; the command is
    // never run here. The document is therefore unchanged when the second command is made from the
    // same selection under the other preference. The gap is 90 points, far beyond any merging of
    // ends.
    OPtr<JoinPathsCmd> apart(JoinPathsCmd::Create(doc.get(), GetCommandName(6)));
    EXPECT_EQ(apart->RemoveCount(), 0);
    EXPECT_EQ(apart->InsertCount(), 0);
    SetPrefByName("AlwaysJoinPaths", "Yes");
    OPtr<JoinPathsCmd> joined(JoinPathsCmd::Create(doc.get(), GetCommandName(6)));
    EXPECT_EQ(joined->RemoveCount(), 2);
    EXPECT_EQ(joined->InsertCount(), 1);
}

TEST_F(EditCommands, ReleasingAClipGroupReturnsContentsToTheirRememberedLayer) {
    ClipGroup* clip = AddGroup<ClipGroup>(layer, NewClipGroup());
    Rect(clip, 0, 0, 100, 100);
    Path* inside = Rect(clip, 10, 10);
    OPtr<MString> name(NewMString("L"));
    // Grouping writes this attribute to remember where an element came from. Here it is set by
    // hand and names a layer that does not exist, so that releasing the group has to make one.
    inside->SetAttr(OldLayerNameKey(), name.get());
    Select({clip});
    const int32_t layers = doc->GetLayers()->Count();
    RoundTrip([&] {
        RunReleaseClipCmd(doc.get(), GetCommandName(52));
        // The ASSERTs here return from the callback only. The remembered name is used up by the
        // release, so the attribute must be gone from the path once it lies in its layer.
        ASSERT_EQ(doc->GetLayers()->Count(), layers + 1);
        Layer* made = FindLayerNamed(doc.get(), name.get());
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->GetCount(), 1);
        EXPECT_EQ(made->GetElem(0)->GetAttr(OldLayerNameKey()), nullptr);
        ASSERT_EQ(layer->GetCount(), 1);
        EXPECT_EQ(layer->GetElem(0)->GetClassId(), classid::kPath) << "the clipping path takes the group's place";
    });
    doc->UndoCommand();
    // The layer was made by the same command, so a single undo has to take it away as well.
    EXPECT_EQ(doc->GetLayers()->Count(), layers);
    EXPECT_EQ(FindLayerNamed(doc.get(), name.get()), nullptr);
}

TEST_F(EditCommands, DuplicateOutsideTheDocumentRaises34AndChangesNothing) {
    Path* a = Rect(layer, 0, 0);
    Select({a});
    TransformRecord far;
    // 30000 points still fit into a fixed value, whose whole part ends at 32767, so the matrix
    // itself is valid and it is the place of the copy that is refused.
    MtxSetTranslate(far.matrix, F(30000), 0);
    far.options = 12;
    const std::vector<uint8_t> before = Bytes();
    const int32_t position = doc->GetCommandStack()->GetPosition();
    try {
        // The error comes out of the creation, before any command could be run. That is why
        // neither the bytes nor the position of the stack may have moved.
        OPtr<DuplicateCmd> cmd(DuplicateCmd::CreateDuplicate(doc.get(), GetCommandName(33), doc->GetSelection(),
                                                             &far, nullptr));
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& x) {
        EXPECT_EQ(x.code(), 34);
    }
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position);
}

TEST_F(EditCommands, DuplicateMovesByTenPointsAndRemembersTheOffset) {
    Path* a = Rect(layer, 0, 0);
    Select({a});
    RoundTrip([&] { RunDuplicateCmd(doc.get(), GetCommandName(33)); });
    ASSERT_EQ(layer->GetCount(), 2);
    Element* copy = layer->GetElem(1);
    FixedRect box;
    copy->GetBBox(2, &box);
    // The path began at 0,0, so its copy at 10,-10 shows the default offset: ten to the right and
    // ten down, with y growing upwards.
    EXPECT_EQ(box.x0, F(10));
    EXPECT_EQ(box.y0, F(-10));
    ASSERT_EQ(doc->GetSelection()->Count(), 1);
    EXPECT_EQ(doc->GetSelection()->At(0), copy);
    EXPECT_NE(copy->GetSerial(), a->GetSerial());
    // The transform memory holds the offset, so that transform again
    // repeats it.
    TransformRecord accumulated, last;
    doc->GetTransformMemory(&accumulated, &last);
    EXPECT_EQ(last.matrix.tx, F(10));
    EXPECT_EQ(last.matrix.ty, F(-10));
    // A second duplicate of the copy repeats the remembered offset.
    RunDuplicateCmd(doc.get(), GetCommandName(33));
    ASSERT_EQ(layer->GetCount(), 3);
    layer->GetElem(2)->GetBBox(2, &box);
    EXPECT_EQ(box.x0, F(20));
    EXPECT_EQ(box.y0, F(-20));
}

TEST_F(EditCommands, CopiesNeverShareUserWordsWithTheirSources) {
    Group* g = AddGroup(layer, NewGroup());
    Rect(g, 0, 0);
    Rect(g, 20, 0);
    const TagValue word = TagValue::Int(77);
    // The group and both members get the same word, so copying it along at any level would show as
    // a 77.
    for (Element* e : {static_cast<Element*>(g), g->GetElem(0), g->GetElem(1)})
        e->PutTag(tag::kUserWord, &word);
    OPtr<MList> copies(CopyElementsCmd(g, doc.get(), nullptr));
    ASSERT_EQ(copies->Count(), 1);
    auto* copy = static_cast<Element*>(copies->At(0));
    std::vector<int32_t> words;
    for (Element* e : {copy, copy->GetElem(0), copy->GetElem(1)}) {
        TagValue v;
        e->GetTag(tag::kUserWord, &v);
        EXPECT_NE(v.AsInt(), 77);
        words.push_back(v.AsInt());
    }
    // std::unique drops only neighbours that are equal, hence the sort. If nothing is dropped it
    // returns the end, which means the three words differ.
    std::sort(words.begin(), words.end());
    EXPECT_EQ(std::unique(words.begin(), words.end()), words.end()) << "each copy has its own word";
}

// --- Grouping

TEST_F(EditCommands, GroupingElementsOfTwoLayersLandsOnTopOfTheCurrentLayer) {
    // Second enters the list of layers before First, and still its path c is expected as the last
    // member of the group.
    Layer* other = NamedLayer("Second");
    OPtr<MString> firstName(NewMString("First"));
    Layer* first = NamedLayer("First");
    Path* a = Rect(first, 0, 0);
    Rect(first, 5, 5);
    Path* b = Rect(first, 20, 0);
    Path* c = Rect(other, 40, 0);
    doc->SetCurrent("CurrentLayer", first);
    Select({a, b, c});
    const std::vector<Element*> firstBefore = Children(first);
    const std::vector<Element*> otherBefore = Children(other);
    RoundTrip([&] { RunGroupOrUngroup(doc.get(), GetCommandName(34), true); });
    // First held three paths. Two went into the group, so the unselected one is left at index 0
    // and the group stands above it at index 1.
    ASSERT_EQ(first->GetCount(), 2);
    auto* group = ObjectCast<Group>(first->GetElem(1));
    ASSERT_NE(group, nullptr);
    const std::vector<Element*> members = {a, b, c};
    EXPECT_EQ(Children(group), members);
    // The members carry the name of the layer they left, which ungrouping can use to send them
    // back. The emptied layer Second stays in the document.
    EXPECT_EQ(ObjectNameText(a->GetAttr(OldLayerNameKey())), "First");
    EXPECT_EQ(ObjectNameText(c->GetAttr(OldLayerNameKey())), "Second");
    EXPECT_EQ(other->GetCount(), 0);
    doc->UndoCommand();
    EXPECT_EQ(Children(first), firstBefore);
    EXPECT_EQ(Children(other), otherBefore);
    EXPECT_EQ(a->GetAttr(OldLayerNameKey()), nullptr);
}

// Logs the structure notices and element moves it hears, in order.
class StructureWatcher : public Watcher {
    IW_OBJECT_CLASS(StructureWatcher, classid::kWatcher)
public:
    // The words begin, end, out and in, as the tests below look for them. The commands list gets
    // one entry for a begin and one for an end, so entries 0 and 1 belong to the same bracket; the
    // copies list holds a source and its copy per entry.
    std::vector<std::string> log;
    std::vector<Object*> commands;
    std::vector<std::pair<Element*, Element*>> copies;
    void OnSelector2(Object* command) override {
        log.push_back("begin");
        commands.push_back(command);
    }
    void OnSelector3(Object* command) override {
        log.push_back("end");
        commands.push_back(command);
    }
    void OnSelector19(Object*, Word) override { log.push_back("out"); }
    void OnSelector18(Object*, Word) override { log.push_back("in"); }
    void ElementCopied(Element* element, Element* copy) override { copies.emplace_back(element, copy); }
};

TEST_F(EditCommands, GroupingTellsTheWatchersAroundTheMoves) {
    Path* a = Rect(layer, 0, 0);
    Path* b = Rect(layer, 20, 0);
    Select({a, b});
    OPtr<StructureWatcher> watcher(NewObject<StructureWatcher>());
    // Watchers are heard through a list that the document keeps under this name. Adding one needs
    // no command, so the undo stack stays as it was.
    ObjectCast<MList>(doc->GetValue("Watchers"))->Append(watcher.get());
    RunGroupOrUngroup(doc.get(), GetCommandName(34), true);
    ASSERT_FALSE(watcher->log.empty());
    // Every move lies inside one begin ... end bracket of the command.
    auto bracketed = [&] {
        // Checks one run, either Do or Undo, and expects a log trimmed to its bracket. Two
        // elements change their parent, so at least two out notices must lie inside. The same
        // command object has to open and close the bracket.
        ASSERT_GE(watcher->log.size(), 2u);
        EXPECT_EQ(watcher->log.front(), "begin");
        EXPECT_EQ(watcher->log.back(), "end");
        EXPECT_EQ(std::count(watcher->log.begin(), watcher->log.end(), "begin"), 1);
        EXPECT_EQ(std::count(watcher->log.begin(), watcher->log.end(), "end"), 1);
        EXPECT_GE(std::count(watcher->log.begin(), watcher->log.end(), "out"), 2);
        ASSERT_EQ(watcher->commands.size(), 2u);
        EXPECT_EQ(watcher->commands[0], watcher->commands[1]);
        EXPECT_TRUE(watcher->commands[0]->IsKindOf(classid::kGroupCmd));
    };
    // The group itself goes in before the bracket.
    while (!watcher->log.empty() && watcher->log.front() != "begin")
        watcher->log.erase(watcher->log.begin());
    bracketed();
    watcher->log.clear();
    watcher->commands.clear();
    // Undo runs in the opposite order, so the group leaves after its members have gone back, and
    // what follows the last end is cut off. Had no end been logged, the loop would empty the log
    // and the size check in bracketed would fail.
    doc->UndoCommand();
    while (!watcher->log.empty() && watcher->log.back() != "end")
        watcher->log.pop_back();
    bracketed();
}

TEST_F(EditCommands, CopiesAreReportedToTheWatchersInPairs) {
    Group* g = AddGroup(layer, NewGroup());
    Path* a = Rect(g, 0, 0);
    Path* b = Rect(g, 20, 0);
    OPtr<StructureWatcher> watcher(NewObject<StructureWatcher>());
    ObjectCast<MList>(doc->GetValue("Watchers"))->Append(watcher.get());
    OPtr<MList> copies(CopyElementsCmd(g, doc.get(), nullptr));
    ASSERT_EQ(copies->Count(), 1);
    auto* copy = static_cast<Element*>(copies->At(0));
    // The parent is reported before its children, and the children in index order. The vectors are
    // compared as they stand, so a missing, doubled or reordered pair fails.
    const std::vector<std::pair<Element*, Element*>> pairs = {
        {g, copy}, {a, copy->GetElem(0)}, {b, copy->GetElem(1)}};
    EXPECT_EQ(watcher->copies, pairs);
}

TEST_F(EditCommands, GroupingNestedTooDeeplyRaises10) {
    Element* parent = layer;
    for (int i = 0; i < 8; ++i)
        parent = AddGroup(parent, NewGroup());
    Rect(parent, 0, 0);
    Select({layer->GetElem(0)});
    try {
        // Eight nested groups are selected by the outermost one, and the new group would be the
        // ninth level. The refusal already comes from Create, so nothing has to be undone.
        OPtr<GroupCmd> cmd(GroupCmd::Create(doc.get(), GetCommandName(34)));
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& x) {
        EXPECT_EQ(x.code(), 10);
    }
    // Seven levels still group.
    Element* shallow = layer;
    for (int i = 0; i < 7; ++i)
        shallow = AddGroup(shallow, NewGroup());
    Rect(shallow, 0, 0);
    // The second nest lies at index 1, since the first one is still in the layer. Seven levels and
    // the new group make eight, which is accepted. Only the outermost group counts as a member,
    // not what lies inside it.
    Select({layer->GetElem(1)});
    OPtr<GroupCmd> fine(GroupCmd::Create(doc.get(), GetCommandName(34)));
    EXPECT_EQ(fine->MemberCount(), 1);
}

TEST_F(EditCommands, GroupTransformsAsUnitGivesASharedIdentityTransform) {
    SetPrefByName("GroupTransformsAsUnit", "Yes");
    Path* a = Rect(layer, 0, 0);
    Select({a});
    OPtr<GroupCmd> cmd(GroupCmd::Create(doc.get(), GetCommandName(34)));
    FixedMatrix m;
    // With the preference on, the group has a transform from the start, though one that moves
    // nothing. The command need not run for this, as it builds its group in Create.
    ASSERT_TRUE(cmd->GetGroup()->GetTransform(&m));
    EXPECT_TRUE(MtxEqual(m, kIdentityMatrix));
    OPtr<Group> clone(static_cast<Group*>(cmd->GetGroup()->Clone()));
    // Compares the pointers: the clone refers to the same transform object, not to an equal one of
    // its own.
    EXPECT_EQ(clone->GetXform(), cmd->GetGroup()->GetXform());
}

TEST_F(EditCommands, UngroupingWithRememberLayersRecreatesLayersAndUndoRemovesThem) {
    Layer* home = NamedLayer("Home");
    Path* a = Rect(home, 0, 0);
    Path* b = Rect(layer, 20, 0);
    doc->SetCurrent("CurrentLayer", layer);
    Select({a, b});
    RunGroupOrUngroup(doc.get(), GetCommandName(34), true);
    // The remembered layer goes away.
    doc->RemoveFromBlockList(doc->GetLayers(), home);
    doc->GetCommandStack();
    ASSERT_EQ(FindLayerNamed(doc.get(), home->GetName()), nullptr);
    Select({layer->GetElem(0)});
    const int32_t layers = doc->GetLayers()->Count();
    // The layer of b still exists, so only the one remembered by a has to be made again. That is
    // why the count goes up by one and the new layer gets one element.
    RoundTrip([&] { RunGroupOrUngroup(doc.get(), GetCommandName(35), false); });
    ASSERT_EQ(doc->GetLayers()->Count(), layers + 1);
    Layer* made = FindLayerNamed(doc.get(), home->GetName());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetCount(), 1);
    doc->UndoCommand();
    EXPECT_EQ(doc->GetLayers()->Count(), layers);
}

TEST_F(EditCommands, RunGroupOrUngroupSwallowsTheQuietRefusal) {
    Group* g = AddGroup(layer, NewGroup());
    Rect(g, 0, 0);
    OPtr<MString> warning(NewMString("Really?"));
    // The qualified call runs the SetAttr of Element itself, without virtual dispatch to Group.
    g->Element::SetAttr(PropKey(Key::kUngroupWarning), warning.get());
    Select({g});
    // Answers the question with no. The builder has to end quietly: no exception reaches the
    // caller, no command is pushed and the bytes stay equal.
    SetUngroupQuestionHook([](const std::string&) { return false; });
    const std::vector<uint8_t> before = Bytes();
    EXPECT_NO_THROW(RunGroupOrUngroup(doc.get(), GetCommandName(35), false));
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), 0);
}

TEST_F(EditCommands, GroupingWithNothingSelectedDoesNothing) {
    Rect(layer, 0, 0);
    Select({});
    RunGroupOrUngroup(doc.get(), GetCommandName(34), true);
    // An empty selection must not produce an empty group or a command that would take up an undo
    // step.
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), 0);
    EXPECT_EQ(layer->GetCount(), 1);
}

// --- Stacking order

// The independent model: the selected elements go to the top (front) or the
// bottom (back) in their stacking order, the others keep theirs.
std::vector<Element*> ModelArrange(std::vector<Element*> order, const std::vector<Element*>& selected, int kind) {
    // Splits the order into two lists and joins them again, so both parts keep their inner order.
    // With 1 2 3 4 5 and 2 and 4 selected, to front gives 1 3 5 2 4 and to back gives 2 4 1 3 5.
    // Any kind other than kToFront is treated as to back.
    std::vector<Element*> chosen, rest;
    for (Element* e : order)
        (std::find(selected.begin(), selected.end(), e) != selected.end() ? chosen : rest).push_back(e);
    if (kind == ArrangeCmd::kToFront) {
        rest.insert(rest.end(), chosen.begin(), chosen.end());
        return rest;
    }
    chosen.insert(chosen.end(), rest.begin(), rest.end());
    return chosen;
}

TEST_F(EditCommands, ToFrontAndToBackMatchTheListModelOnGeneratedSelections) {
    // The seed is fixed and the values are reduced with a remainder, because the standard fixes
    // the output of mt19937 but not that of its distributions. The forty rounds are therefore the
    // same wherever they run.
    std::mt19937 random(37);
    for (int round = 0; round < 40; ++round) {
        while (layer->GetCount() > 0)
            doc->RemoveElement(layer->GetElem(0), false, false);
        // Two to ten rectangles. About a third of them get selected, so a round may also have
        // nothing or everything selected.
        const int n = 2 + static_cast<int>(random() % 9);
        for (int i = 0; i < n; ++i)
            Rect(layer, i * 12, 0);
        std::vector<Element*> selected;
        OPtr<List> list(NewList(classid::kElement));
        for (int i = 0; i < n; ++i)
            if (random() % 3 == 0) {
                selected.push_back(layer->GetElem(static_cast<int16_t>(i)));
                list->Append(layer->GetElem(static_cast<int16_t>(i)));
            }
        const int kind = round % 2 ? ArrangeCmd::kToFront : ArrangeCmd::kToBack;
        const std::vector<Element*> before = Children(layer);
        const std::vector<Element*> expected = ModelArrange(before, selected, kind);
        SelectList(list.get());
        // The model tells whether anything should change: an empty selection, or one already at
        // its end of the order, gives an expected order equal to the old one, and then equal bytes
        // are correct.
        RoundTrip([&] { RunArrangeCmd(doc.get(), GetCommandName(kind == 2 ? 28 : 29), kind); },
                  expected != before);
        EXPECT_EQ(Children(layer), expected) << "round " << round;
        // When the builder pushed nothing, the stack stands at 0, because the earlier rounds ended
        // undone, and there is nothing to take back.
        doc->UndoCommand();
        EXPECT_EQ(Children(layer), before) << "round " << round;
    }
}

TEST_F(EditCommands, ForwardAndBackwardMoveOnePlace) {
    std::vector<Element*> e;
    for (int i = 0; i < 5; ++i)
        e.push_back(Rect(layer, i * 12, 0));
    Select({e[1]});
    RunArrangeCmd(doc.get(), GetCommandName(1), ArrangeCmd::kForward);
    EXPECT_EQ(Children(layer), (std::vector<Element*>{e[0], e[2], e[1], e[3], e[4]}));
    // Both are selected and fill the top two places. Moving e[3] by itself would carry it over
    // e[4] and swap the two, so the pair has to stay as it is.
    Select({e[3], e[4]});
    RunArrangeCmd(doc.get(), GetCommandName(1), ArrangeCmd::kForward);
    EXPECT_EQ(Children(layer), (std::vector<Element*>{e[0], e[2], e[1], e[3], e[4]})) << "already at the top";
    Select({e[0]});
    RunArrangeCmd(doc.get(), GetCommandName(27), ArrangeCmd::kBackward);
    EXPECT_EQ(Children(layer)[0], e[0]) << "0 stays 0";
    // After the first step e[1] stands at index 2, so one step back returns the list to its
    // original order.
    Select({e[1]});
    RunArrangeCmd(doc.get(), GetCommandName(27), ArrangeCmd::kBackward);
    EXPECT_EQ(Children(layer), (std::vector<Element*>{e[0], e[1], e[2], e[3], e[4]}));
}

TEST_F(EditCommands, SendToBackStopsAboveTheClippingPath) {
    ClipGroup* clip = AddGroup<ClipGroup>(layer, NewClipGroup());
    Path* clipPath = Rect(clip, 0, 0, 100, 100);
    Path* a = Rect(clip, 1, 1);
    Path* b = Rect(clip, 2, 2);
    // The clipping path is the child at index 0 and has to stay there, as it gives the group its
    // shape. The lowest place left for b is index 1.
    Select({b});
    RunArrangeCmd(doc.get(), GetCommandName(29), ArrangeCmd::kToBack);
    EXPECT_EQ(Children(clip), (std::vector<Element*>{clipPath, b, a}));
}

// --- OrderCmd

TEST_F(EditCommands, OrderCmdThatEmptiesAGroupRemovesItAndUndoRestoresIt) {
    Layer* other = NamedLayer("Other");
    Path* target = Rect(other, 0, 0);
    Group* g = AddGroup(layer, NewGroup());
    Path* only = Rect(g, 20, 0);
    const std::vector<uint8_t> before = Bytes();
    // Moves the first element to the place right after the second, across layers. The group it
    // leaves has no other child, so the command has to record the removal of the group too.
    OPtr<OrderCmd> cmd(OrderCmd::Create(doc.get(), only, target, false, false));
    doc->DoCommand(cmd.get());
    EXPECT_EQ(layer->GetCount(), 0) << "the emptied group went with it";
    EXPECT_EQ(Children(other), (std::vector<Element*>{target, only}));
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), before);
    ASSERT_EQ(layer->GetCount(), 1);
    // The same group object returns with the same child, so pointers held elsewhere stay good
    // after the undo.
    EXPECT_EQ(layer->GetElem(0), g);
    EXPECT_EQ(Children(g), (std::vector<Element*>{only}));
}

TEST_F(EditCommands, InsertAfterPutsTheNewElementBesideTheSource) {
    Path* a = Rect(layer, 0, 0);
    Path* b = Rect(layer, 20, 0);
    OPtr<Path> fresh;
    {
        CurrentDocContextScope scope(doc.get());
        fresh = NewRectPath(FixedRect{F(40), 0, F(50), F(10)});
    }
    const std::vector<uint8_t> before = Bytes();
    // The new path is in no parent yet; its place comes from a alone. It lands between a and b and
    // not on top of the layer.
    OPtr<OrderCmd> cmd(NewInsertAfterCmd(doc.get(), fresh.get(), a, false, false));
    doc->DoCommand(cmd.get());
    EXPECT_EQ(Children(layer), (std::vector<Element*>{a, fresh.get(), b}));
    doc->UndoCommand();
    EXPECT_EQ(Children(layer), (std::vector<Element*>{a, b}));
    EXPECT_EQ(Bytes(), before);
}

// --- Lock, name, guides

TEST_F(EditCommands, LockingAPartlyLockedSelectionRecordsOnlyTheUnlocked) {
    Path* a = Rect(layer, 0, 0);
    Path* b = Rect(layer, 20, 0);
    // Locked directly, before any command, so this state must survive the undo of the command
    // below.
    b->SetLocked(true);
    Select({a, b});
    OPtr<List> both(NewList(classid::kElement));
    both->Append(a);
    both->Append(b);
    // The command notes only the elements whose state it changes. Had it noted b as well, undo
    // would have unlocked an element that was locked from the start.
    OPtr<LockCmd> cmd(LockCmd::Create(doc.get(), GetCommandName(24), both.get(), true));
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->GetElements()->Count(), 1);
    doc->DoCommand(cmd.get());
    EXPECT_TRUE(a->IsLocked());
    doc->UndoCommand();
    EXPECT_FALSE(a->IsLocked());
    EXPECT_TRUE(b->IsLocked()) << "undo unlocks only what it locked";
    OPtr<List> locked(NewList(classid::kElement));
    locked->Append(b);
    // With nothing left to lock, Create gives null and not an empty command, so callers have to
    // check the result.
    EXPECT_EQ(LockCmd::Create(doc.get(), GetCommandName(24), locked.get(), true), nullptr);
}

TEST_F(EditCommands, NamingAColourRefreshesTheListAndTwoRunsGiveTheOldNameBack) {
    OPtr<Color6> color(NewColor6());
    OPtr<UString> red(NewUString("Red"));
    color->SetName(red.get());
    doc->AddToBlockList(doc->AccessBlock()->GetColorList(), color.get(), kAppendIndex);
    // Adding the colour has itself marked changes. Publishing them first means that an entry found
    // in changedColors below comes from the rename.
    doc->PublishChanges(true);
    OPtr<UString> blue(NewUString("Blue"));
    OPtr<NameItemCmd> cmd(NameItemCmd::Create(doc.get(), GetCommandName(30), color.get(), blue.get()));
    doc->DoCommand(cmd.get());
    EXPECT_EQ(color->GetNameText(), "Blue");
    ASSERT_TRUE(doc->Changes().changedColors);
    EXPECT_GE(doc->Changes().changedColors->IndexOf(color.get()), 0);
    // Dropped so that the undo has to report the colour on its own; otherwise the list left by the
    // first run would pass the next check.
    doc->Changes().changedColors.reset();
    doc->UndoCommand();
    EXPECT_EQ(color->GetNameText(), "Red");
    ASSERT_TRUE(doc->Changes().changedColors);
    doc->RedoCommand();
    EXPECT_EQ(color->GetNameText(), "Blue");
}

TEST_F(EditCommands, ANewGuideOutsideThePageChangesNothing) {
    {
        FixedRect page{0, 0, F(100), F(100)};
        Fixed x = F(150), y = F(5);
        EXPECT_FALSE(GuideInsidePage(page, true, &x, &y));
    }
    FixedRect page{0, 0, F(100), F(100)};
    Fixed x = F(50), y = F(5);
    EXPECT_TRUE(GuideInsidePage(page, true, &x, &y));
    // 32767 * 65536 is the largest whole value a fixed number holds, and the product still fits
    // into 32 bits. It replaces the 5 that was passed in.
    EXPECT_EQ(y, 32767 * 65536) << "a vertical guide has no y";
    Group* guides = AddGroup(layer, NewGroup());
    EXPECT_EQ(GuidesCmd::Create(doc.get(), GetCommandName(30), guides, F(150), 0, -1, true), nullptr);
}

// --- Colours

Color6* NamedColor(const char* name, uint16_t c, uint16_t m) {
    // No interning here, unlike SharedCmyk: two calls with equal components give two separate
    // colours. The result has no owner yet and goes straight into an OPtr.
    Color6* color = NewColor6();
    color->SetCMYK(c, m, 0, 0);
    OPtr<UString> text(NewUString(name));
    color->SetName(text.get());
    return color;
}

TEST_F(EditCommands, ColourEditKeepsTheObjectAndAlternatesItsContents) {
    MList* colors = doc->AccessBlock()->GetColorList();
    OPtr<Color6> red(NamedColor("Red", 0, 65535));
    doc->AddToBlockList(colors, red.get(), kAppendIndex);
    OPtr<Color6> blue(NamedColor("Blue", 65535, 0));
    // The colour in the list keeps its identity and takes over the contents of the other one, so
    // whatever refers to red need not be changed. The blue object is never put into the list. Undo
    // brings the old components and the old name back into the same object.
    OPtr<ColorCmd> cmd(ColorCmd::Create(doc.get(), GetCommandName(22), red.get(), blue.get()));
    doc->DoCommand(cmd.get());
    EXPECT_GE(colors->IndexOf(red.get()), 0);
    uint16_t cmyk[4];
    red->GetCMYK(cmyk);
    EXPECT_EQ(cmyk[0], 65535);
    EXPECT_EQ(red->GetNameText(), "Blue");
    doc->UndoCommand();
    red->GetCMYK(cmyk);
    EXPECT_EQ(cmyk[0], 0);
    EXPECT_EQ(red->GetNameText(), "Red");
    doc->RedoCommand();
    red->GetCMYK(cmyk);
    EXPECT_EQ(cmyk[0], 65535);
}

TEST_F(EditCommands, DeletingTheDefaultFillColourAndUndoingPutsItBackAtItsIndex) {
    MList* colors = doc->AccessBlock()->GetColorList();
    const int32_t at = colors->Count();
    OPtr<Color6> a(NamedColor("A", 1, 2));
    // A second colour behind the first makes the index matter: if undo only appended the deleted
    // one, it would come back at at + 1.
    OPtr<Color6> b(NamedColor("B", 3, 4));
    doc->AddToBlockList(colors, a.get(), kAppendIndex);
    doc->AddToBlockList(colors, b.get(), kAppendIndex);
    // A null replacement makes this a deletion, and the index is taken when the command is
    // created, while the colour is still listed.
    OPtr<ColorCmd> cmd(ColorCmd::Create(doc.get(), GetCommandName(22), a.get(), nullptr));
    EXPECT_EQ(cmd->GetIndex(), at);
    doc->DoCommand(cmd.get());
    EXPECT_LT(colors->IndexOf(a.get()), 0);
    doc->UndoCommand();
    EXPECT_EQ(colors->IndexOf(a.get()), at);
}

TEST_F(EditCommands, AddingThreeColoursAtIndexTwoKeepsTheirOrder) {
    MList* colors = doc->AccessBlock()->GetColorList();
    // Fills the list up to four, so that index 2 lies inside it and colours from there on have to
    // move up.
    while (colors->Count() < 4) {
        std::string name = "F";
        name += std::to_string(colors->Count());
        OPtr<Color6> filler(NamedColor(name.c_str(), 9, 9));
        doc->AddToBlockList(colors, filler.get(), kAppendIndex);
    }
    OPtr<MList> three(NewMList(classid::kColor6));
    for (const char* n : {"X", "Y", "Z"}) {
        OPtr<Color6> c(NamedColor(n, 7, 7));
        three->Append(c.get());
    }
    const std::vector<uint8_t> before = Bytes();
    OPtr<AddColorsCmd> cmd(AddColorsCmd::Create(doc.get(), GetCommandName(63), colors, three.get(), 2));
    doc->DoCommand(cmd.get());
    // X, Y and Z are expected at 2, 3 and 4. Inserting them one after the other at index 2 would
    // leave them reversed.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(colors->At(2 + i), three->At(i));
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(EditCommands, AnEditThatDuplicatesAnotherColourIsRefused) {
    MList* colors = doc->AccessBlock()->GetColorList();
    OPtr<Color6> listed(SharedCmyk(1000, 2000));
    OPtr<Color6> other(NamedColor("Other", 5, 5));
    doc->AddToBlockList(colors, listed.get(), kAppendIndex);
    doc->AddToBlockList(colors, other.get(), kAppendIndex);
    // A new object with the same components as the listed colour, deliberately not interned, so
    // the refusal has to come from comparing contents and not pointers. It is raised by Create,
    // before anything is exchanged.
    OPtr<Color6> same(NewColor6());
    same->SetCMYK(1000, 2000, 0, 0);
    try {
        OPtr<ColorCmd> cmd(ColorCmd::Create(doc.get(), GetCommandName(22), other.get(), same.get()));
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& x) {
        EXPECT_EQ(x.code(), 8);
        EXPECT_EQ(x.context(), 100);
    }
}

TEST_F(EditCommands, RenamingABaseColourRenamesItsAutomaticTints) {
    MList* colors = doc->AccessBlock()->GetColorList();
    OPtr<Color6> red(NamedColor("Red", 0, 65535));
    doc->AddToBlockList(colors, red.get(), kAppendIndex);
    OPtr<TintColor6> tint(NewTintColor6());
    // 32768 is half of 65536, which fits the 50% in the name given next. Only a name of this
    // automatic form is expected to follow its base colour.
    tint->Init(red.get(), 32768);
    OPtr<UString> tintName(NewUString("50% Red"));
    tint->SetName(tintName.get());
    doc->AddToBlockList(colors, tint.get(), kAppendIndex);
    OPtr<Color6> taken(NamedColor("50% Blue", 5, 5));
    auto rename = [&](bool clash) {
        if (clash)
            doc->AddToBlockList(colors, taken.get(), kAppendIndex);
        // Has the same components as red, so the edit changes nothing but the name. It is made
        // anew for each call, because a command exchanges contents with the colour it is given.
        OPtr<Color6> blue(NamedColor("Blue", 0, 65535));
        OPtr<ColorCmd> cmd(ColorCmd::Create(doc.get(), GetCommandName(22), red.get(), blue.get()));
        doc->DoCommand(cmd.get());
    };
    rename(false);
    EXPECT_EQ(tint->GetNameText(), "50% Blue");
    doc->UndoCommand();
    EXPECT_EQ(tint->GetNameText(), "50% Red");
    // Now another colour already has the name that the tint would get, so the tint takes a number
    // at its end. That colour was added without a command, and the undo below leaves it in the
    // list.
    rename(true);
    EXPECT_EQ(tint->GetNameText(), "50% Blue-1");
    // The preference is read when the command runs, not when it is made. Undoing with it switched
    // off gives the base colour its old name but leaves the tint alone.
    SetPrefByName("AutoRenameChangedColors", "No");
    doc->UndoCommand();
    EXPECT_EQ(tint->GetNameText(), "50% Blue-1") << "without the preference names stay";
}

// --- Utilities

TEST_F(EditCommands, FilterUnlockedFollowsSuperLockedForListsOnly) {
    Path* a = Rect(layer, 0, 0);
    Path* b = Rect(layer, 20, 0);
    b->SetLocked(true);
    OPtr<List> both(NewList(classid::kElement));
    both->Append(a);
    both->Append(b);
    // The filtered list is a temporary; it lives until the end of the whole expression, which is
    // just long enough to read its count.
    auto count = [&] { return static_cast<MList*>(FilterUnlocked(both.get()).get())->Count(); };
    EXPECT_EQ(count(), 1);
    SetPrefByName("SuperLocked", "No");
    EXPECT_EQ(count(), 2);
    EXPECT_FALSE(FilterUnlocked(b)) << "a single locked element gives none whatever the preference";
    EXPECT_EQ(FilterUnlocked(a).get(), a);
    EXPECT_FALSE(FilterUnlocked(nullptr));
}

TEST_F(EditCommands, DeletingAClipGroupsClippingPathDeletesTheGroup) {
    ClipGroup* clip = AddGroup<ClipGroup>(layer, NewClipGroup());
    Path* clipPath = Rect(clip, 0, 0, 100, 100);
    Rect(clip, 10, 10);
    Select({clipPath});
    // A clip group cannot do without its clipping path, so the unselected content goes too.
    // DeleteElementsCmd only records the removals in the command; DoCommandUnlessEmpty then runs
    // it.
    RoundTrip([&] {
        OPtr<AssocCmd> cmd(AssocCmd::Create(doc.get(), GetCommandName(30)));
        DeleteElementsCmd(doc.get(), cmd.get(), doc->GetSelection());
        DoCommandUnlessEmpty(doc.get(), cmd.get());
    });
    EXPECT_EQ(layer->GetCount(), 0);
}

TEST_F(EditCommands, DeletingAllContentsOfAClipGroupLeavesACopyOfTheClippingPath) {
    // Puts the clip group at index 1, so that a copy of the path left at the wrong end of the
    // layer would be noticed.
    Rect(layer, -50, 0);
    ClipGroup* clip = AddGroup<ClipGroup>(layer, NewClipGroup());
    Path* clipPath = Rect(clip, 0, 0, 100, 100);
    Path* a = Rect(clip, 10, 10);
    Path* b = Rect(clip, 30, 10);
    Select({a, b});
    RoundTrip([&] {
        OPtr<AssocCmd> cmd(AssocCmd::Create(doc.get(), GetCommandName(30)));
        DeleteElementsCmd(doc.get(), cmd.get(), doc->GetSelection());
        DoCommandUnlessEmpty(doc.get(), cmd.get());
    });
    ASSERT_EQ(layer->GetCount(), 2);
    Element* left = layer->GetElem(1);
    EXPECT_EQ(left->GetClassId(), classid::kPath);
    // The original path stays with the removed group, which undo needs complete. What remains
    // visible is a separate path with the same box, ending at 100 on the right.
    EXPECT_NE(left, clipPath) << "a copy takes the group's place";
    FixedRect box;
    left->GetBBox(2, &box);
    EXPECT_EQ(box.x1, F(100));
}

TEST_F(EditCommands, DeletingEveryChildOfAGroupDeletesTheGroup) {
    Group* outer = AddGroup(layer, NewGroup());
    Group* inner = AddGroup(outer, NewGroup());
    Path* a = Rect(inner, 0, 0);
    Path* b = Rect(inner, 20, 0);
    Path* c = Rect(outer, 40, 0);
    OPtr<List> all(NewList(classid::kElement));
    for (Element* e : {static_cast<Element*>(a), static_cast<Element*>(b), static_cast<Element*>(c)})
        all->Append(e);
    // Works upwards: a and b are all of inner, so inner stands for them; inner and c are all of
    // outer, so outer is left. It stops there, although outer is the only element of its layer.
    OPtr<List> normal = NormaliseSelection(doc.get(), all.get(), true);
    ASSERT_EQ(normal->Count(), 1);
    EXPECT_EQ(normal->At(0), outer) << "nested groups collapse upwards";
    SelectList(all.get());
    RoundTrip([&] {
        OPtr<AssocCmd> cmd(AssocCmd::Create(doc.get(), GetCommandName(30)));
        DeleteElementsCmd(doc.get(), cmd.get(), doc->GetSelection());
        DoCommandUnlessEmpty(doc.get(), cmd.get());
    });
    EXPECT_EQ(layer->GetCount(), 0);
}

TEST_F(EditCommands, AFillWithEditsChangeDefaultsChangesTheDefaultInTheSameCommand) {
    Path* a = Rect(layer, 0, 0);
    // The block's default list is exchanged with the command's copy: read
    // it afresh each time.
    auto defaultFill = [&] { return doc->AccessBlock()->GetAttrList()->Get(PropKey(Key::kFill)); };
    MName* fillKey = PropKey(Key::kFill);
    // Holds the old default, so it stays alive while the command has the new fill in its place and
    // can be compared by pointer after the undo.
    OPtr<Object> oldDefault(defaultFill());
    OPtr<Color6> color(SharedCmyk(100, 200));
    OPtr<Object> fill(MakeBasicFill(color.get()));
    const TagValue value = TagValue::Obj(fill.get());
    struct Case {
        bool selected;
        bool editsDefaults;
        bool elementFilled;
        bool defaultFilled;
    };
    // In the third case nothing is selected, and the default changes even with the preference off,
    // since there is nothing else the fill could apply to.
    for (const Case& c : {Case{true, false, true, false}, Case{true, true, true, true}, Case{false, false, false, true}}) {
        SCOPED_TRACE(::testing::Message() << c.selected << c.editsDefaults);
        SetPrefByName("EditsChangeDefaults", c.editsDefaults ? "Yes" : "No");
        if (c.selected)
            Select({a});
        else
            Select({});
        const int32_t position = doc->GetCommandStack()->GetPosition();
        SetAttrOnSelection(doc.get(), GetCommandName(30), tag::kFill, &value);
        // When both the element and the default change, they must share one command, so that a
        // single undo takes both back. It also returns the stack to the same position for the next
        // case.
        EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position + 1) << "one command";
        EXPECT_EQ(a->GetAttr(fillKey) == fill.get(), c.elementFilled);
        EXPECT_EQ(defaultFill() == fill.get(), c.defaultFilled);
        doc->UndoCommand();
        EXPECT_NE(a->GetAttr(fillKey), fill.get());
        EXPECT_EQ(defaultFill(), oldDefault.get());
    }
}

// --- Builders

TEST_F(EditCommands, AnAssocCmdThatRecordedNothingIsNeverPushed) {
    Path* a = Rect(layer, 0, 0);
    OPtr<AssocCmd> first(AssocCmd::Create(doc.get(), GetCommandName(30)));
    // Asking for the copy is what records an element. The edit is made on the copy and reaches the
    // element only when the command runs.
    static_cast<Element*>(first->GetCopy(a))->SetHidden(true);
    DoCommandUnlessEmpty(doc.get(), first.get());
    OPtr<AssocCmd> empty(AssocCmd::Create(doc.get(), GetCommandName(30)));
    // An empty command on the stack would cost the user an undo step in which nothing happens. The
    // undo below proves that the step reached is the one that hid the path.
    DoCommandUnlessEmpty(doc.get(), empty.get());
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), 1);
    doc->UndoCommand();
    EXPECT_FALSE(a->IsHidden()) << "undo undid the previous command";
}

TEST_F(EditCommands, ReleasingAClipGroupNeedsExactlyOneSelectedElement) {
    ClipGroup* clip = AddGroup<ClipGroup>(layer, NewClipGroup());
    Rect(clip, 0, 0, 100, 100);
    Rect(clip, 10, 10);
    Path* other = Rect(layer, 200, 0);
    Select({clip, other});
    RunReleaseClipCmd(doc.get(), GetCommandName(52));
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), 0);
    // One element is selected now, but a plain path and not a clip group, so nothing may happen
    // either.
    Select({other});
    RunReleaseClipCmd(doc.get(), GetCommandName(52));
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), 0);
}

TEST_F(EditCommands, UndoAndRedoWithAModalTextWindowActOnItsTextOnly) {
    Path* a = Rect(layer, 0, 0);
    Select({a});
    RunLockCmd(doc.get(), GetCommandName(24), true);
    ASSERT_TRUE(a->IsLocked());
    // The hooks are written without captures, so they can reach only static variables. These keep
    // their values if the test is run again in the same process, hence the reset to 0.
    static int undos = 0;
    static int redos = 0;
    undos = redos = 0;
    SetModalTextHooks(ModalTextHooks{[](Object*) { ++undos; }, [](Object*) { ++redos; }});
    OPtr<MString> window(NewMString("text window"));
    // As long as this value is set, undo and redo go to the hooks, and the stack of the document
    // is not touched. Here the hooks ignore the object they receive and only count.
    doc->SetValue("ModalTextDialog", window.get());
    UndoLastCommand(doc.get());
    RedoLastCommand(doc.get());
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(redos, 1);
    EXPECT_TRUE(a->IsLocked()) << "the document is left alone";
    doc->SetValue("ModalTextDialog", nullptr);
    UndoLastCommand(doc.get());
    EXPECT_FALSE(a->IsLocked());
    RedoLastCommand(doc.get());
    EXPECT_TRUE(a->IsLocked());
}

// --- Do, undo and redo of every builder on generated documents

// Seeded documents: four layers (one locked, one hidden), rectangles and
// open lines, nested groups, clip groups, some locked elements; random
// selections (sometimes empty) and random builders.
TEST_F(EditCommands, EveryBuilderUndoesToTheSameBytesOnGeneratedDocuments) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        // The first pass also replaces the document that the framework has just set up, so that
        // the seeds all start the same way.
        TearDown();
        SetUp();
        std::mt19937 random(seed);
        // Gives 0 to n - 1; coin(2) is a plain yes or no.
        auto coin = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
        Layer* hidden = NamedLayer("Hidden", kLayerForeground);
        Layer* locked = NamedLayer("Locked");
        Layer* top = NamedLayer("Top");
        // The elements a selection may be drawn from. Not everything made is in it: the first
        // rectangle of a group and the clipping paths are left out.
        std::vector<Element*> pool;
        for (Layer* l : {layer, hidden, locked, top}) {
            const int n = 2 + coin(5);
            for (int i = 0; i < n; ++i) {
                const double x = coin(300), y = coin(300);
                switch (coin(4)) {
                case 0:
                    pool.push_back(Line(l, x, y, x + 10 + coin(20), y + coin(20)));
                    break;
                case 1: {
                    Group* g = AddGroup(l, NewGroup());
                    Rect(g, x, y);
                    if (coin(2)) {
                        Group* inner = AddGroup(g, NewGroup());
                        pool.push_back(Rect(inner, x + 5, y + 5));
                        Rect(inner, x + 9, y);
                    } else {
                        pool.push_back(Rect(g, x + 15, y));
                    }
                    pool.push_back(g);
                    break;
                }
                case 2: {
                    ClipGroup* clip = AddGroup<ClipGroup>(l, NewClipGroup());
                    Rect(clip, x, y, 40, 40);
                    pool.push_back(Rect(clip, x + 5, y + 5));
                    pool.push_back(clip);
                    break;
                }
                default:
                    pool.push_back(Rect(l, x, y, 5 + coin(30), 5 + coin(30)));
                    break;
                }
                // In the cases that build a group or a clip group the last entry is the group
                // itself, so the lock falls on the whole group and not on a member.
                if (coin(6) == 0)
                    pool.back()->SetLocked(true);
            }
        }
        doc->SetLayersLocked(locked, true);
        doc->SetLayersVisible(hidden, false);
        doc->SetCurrent("CurrentLayer", top);
        // Set once the document is built and before its first bytes are taken, so that the final
        // comparison uses the same list storage as this one.
        canonicalCapacities = true;
        const std::vector<uint8_t> generated = Bytes();
        for (int step = 0; step < 14; ++step) {
            // A random selection of elements still in the document (top
            // level or inside groups); sometimes none.
            OPtr<List> selection(NewList(classid::kElement));
            for (Element* e : pool)
                if (InTree(e) && coin(4) == 0 && selection->IndexOf(e) < 0)
                    selection->Append(e);
            SelectList(selection.get());
            // Eleven choices: 0 to 9 have their own case and 10 falls to the default, joining
            // paths. Builders 2 to 5 share one case and pass 0 to 3 as the kind of arrangement.
            const int builder = coin(11);
            SCOPED_TRACE(::testing::Message() << "step " << step << " builder " << builder);
            RoundTrip([&] {
                // A refusal is caught inside the callback, so RoundTrip goes on, finds no new
                // command and checks that the bytes are unchanged. Code 10 is the one for groups
                // nested too deeply; any other code fails.
                try {
                    switch (builder) {
                    case 0: RunGroupOrUngroup(doc.get(), GetCommandName(34), true); break;
                    case 1: RunGroupOrUngroup(doc.get(), GetCommandName(35), false); break;
                    case 2: case 3: case 4: case 5:
                        RunArrangeCmd(doc.get(), GetCommandName(1), builder - 2);
                        break;
                    case 6: RunLockCmd(doc.get(), GetCommandName(24), coin(2) == 0); break;
                    case 7: RunDuplicateCmd(doc.get(), GetCommandName(33)); break;
                    case 8: RunCloneCmd(doc.get(), GetCommandName(36)); break;
                    case 9: {
                        OPtr<AssocCmd> cmd(AssocCmd::Create(doc.get(), GetCommandName(30)));
                        DeleteElementsCmd(doc.get(), cmd.get(), doc->GetSelection());
                        DoCommandUnlessEmpty(doc.get(), cmd.get());
                        break;
                    }
                    default: {
                        OPtr<JoinPathsCmd> cmd(JoinPathsCmd::Create(doc.get(), GetCommandName(6)));
                        doc->DoCommand(cmd.get());
                        break;
                    }
                    }
                } catch (const ExceptionRec& x) {
                    // Refusals (nesting) leave the document as it was.
                    EXPECT_EQ(x.code(), 10);
                }
            }, false);
        }
        // Undoing everything gives back the document as generated (while
        // the stack still holds every command).
        const bool complete = doc->GetCommandStack()->GetPosition() < kDefaultUndoCount;
        while (doc->GetCommandStack()->GetPosition() > 0)
            doc->UndoCommand();
        if (complete) {
            EXPECT_EQ(Bytes(), generated);
        }
    }
}

// --- A path operation as a part of a larger edit

TEST_F(EditCommands, APathOperationInsideAMultiCmdLeavesItsResultSelected) {
    Path* a = Rect(layer, 0, 0, 20, 20);
    Path* b = Rect(layer, 10, 10, 20, 20);
    Select({a, b});
    const std::vector<uint8_t> before = Bytes();
    OPtr<MultiCmd> multi(MultiCmd::Create(doc.get(), GetCommandName(85)));
    // While this is set, the operation adds its work to the larger command instead of standing as
    // an edit of its own. It is cleared again before the command runs. The squares overlap between
    // 10 and 20, so their union is one path.
    doc->SetBuildingMultiCmd(multi.get());
    OPtr<List> sources(NewList(classid::kElement));
    sources->Append(a);
    sources->Append(b);
    PathOpContext context;
    context.document = doc.get();
    context.selection = sources.get();
    context.currentLayer = layer;
    context.name = GetCommandName(85);
    context.multiCmd = multi.get();
    OPtr<List> shown;
    ASSERT_TRUE(UnionIntersectOp(context, kPathOpUnion, &shown));
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->Count(), 1);
    Element* result = static_cast<Element*>(shown->At(0));
    doc->SetBuildingMultiCmd(nullptr);
    doc->DoCommand(multi.get());
    ASSERT_EQ(layer->GetCount(), 1);
    EXPECT_EQ(layer->GetElem(0), result);
    ASSERT_EQ(doc->GetSelection()->Count(), 1) << "the document's refresh after the run keeps the result selected";
    EXPECT_EQ(doc->GetSelection()->At(0), result);
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), before);
    // Undo brings back the selection along with the paths: the two sources, and after the redo the
    // single result again.
    ASSERT_EQ(doc->GetSelection()->Count(), 2);
    doc->RedoCommand();
    ASSERT_EQ(doc->GetSelection()->Count(), 1);
    EXPECT_EQ(doc->GetSelection()->At(0), result);
}

TEST_F(EditCommands, SimplifyRunAsAMultiCmdLeavesItsResultSelected) {
    OPtr<Path> wavy;
    {
        CurrentDocContextScope scope(doc.get());
        // The middle points stray from the straight line by only 0.01 point, so there is something
        // for the operation to simplify.
        wavy = OpenLine({{0, 0}, {10, 0.01}, {20, 0}, {30, 0.01}, {40, 0}});
    }
    doc->InsertElement(wavy.get(), layer, kAppendIndex);
    Select({wavy.get()});
    OPtr<List> sources(NewList(classid::kElement));
    sources->Append(wavy.get());
    PathOpContext context;
    context.document = doc.get();
    context.selection = sources.get();
    context.currentLayer = layer;
    context.name = GetCommandName(85);
    // Unlike the test before, no larger command is given in the context, and nothing else is run
    // here: the call itself has to do the edit and leave its result selected.
    OPtr<AssocCmd> command = RunPathOperation(context, kPathOpSimplify, false);
    ASSERT_EQ(layer->GetCount(), 1);
    ASSERT_EQ(doc->GetSelection()->Count(), 1);
    EXPECT_EQ(doc->GetSelection()->At(0), layer->GetElem(0));
}

// --- Typing and text edits

TEST_F(EditCommands, ContinuedTypingMergesIntoOneUndoStep) {
    OPtr<MString> text(NewMString("Hello"));
    // A caret without a selection, behind the five letters of Hello. Each typed piece moves it
    // along, which is what lets the next piece continue the run.
    GetTextEditOps().setSelection(text.get(), 5, 0);
    auto type = [&](const char* chars) {
        OPtr<MString> typed(NewMString(chars));
        OPtr<TextTypeCmd> cmd(TextTypeCmd::Create(doc.get(), GetCommandName(42), text.get(), typed.get()));
        doc->DoMergingCommand(cmd.get());
    };
    type(" w");
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), 1);
    // Saved at "Hello w", in the middle of the typing run. The later pieces merge into a command
    // from before the save, so the position of the stack stays 1 and cannot show that the document
    // has changed.
    doc->MarkSaved();
    type("or");
    type("ld");
    EXPECT_EQ(text->GetString(), "Hello world");
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), 1) << "the typing run is one command";
    EXPECT_TRUE(doc->IsModified()) << "a merged edit marks the saved document modified";
    doc->UndoCommand();
    EXPECT_EQ(text->GetString(), "Hello");
    // The undo takes back the whole run to "Hello". The saved text "Hello w" is no longer a step
    // of its own, so the document still counts as modified.
    EXPECT_TRUE(doc->IsModified());
    doc->RedoCommand();
    EXPECT_EQ(text->GetString(), "Hello world");
    // Typing elsewhere starts a new command.
    GetTextEditOps().setSelection(text.get(), 0, 0);
    type(">");
    EXPECT_EQ(text->GetString(), ">Hello world");
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), 2);
}

// A text edit that does not fold into the top command is applied, not
// done; other commands entering the same way are done.
class RecordingTextEdit : public TextEditCmd {
public:
    // Counts the calls in place of editing any text, which shows which of the two entries the
    // document used.
    int applied = 0;
    int done = 0;
    void Apply() override { ++applied; }
    void Do() override { ++done; }
};

TEST_F(EditCommands, MergingEntryAppliesTextEditsAndDoesOthers) {
    OPtr<RecordingTextEdit> edit(new RecordingTextEdit());
    // The subclass declares no class id of its own and so reports that of a text edit, which the
    // rest of the test relies on.
    ASSERT_EQ(edit->GetClassId(), classid::kTextEditCmd);
    doc->DoMergingCommand(edit.get());
    EXPECT_EQ(edit->applied, 1);
    EXPECT_EQ(edit->done, 0);
    EXPECT_EQ(doc->GetCommandStack()->Top(), edit.get());
}

TEST_F(EditCommands, ATextEditReplacesTheSelectionAndUndoPutsItBack) {
    OPtr<MString> text(NewMString("one two three"));
    // Start 4 and length 3 select "two". One character replaces three, so the caret ends at 4 + 1
    // = 5, and undo has to bring back the selection as well as the text.
    GetTextEditOps().setSelection(text.get(), 4, 3);
    OPtr<MString> replacement(NewMString("2"));
    OPtr<TextEditCmd> cmd(TextEditCmd::Create(doc.get(), GetCommandName(30), text.get(), replacement.get()));
    EXPECT_EQ(cmd->RemovedLength(), 3);
    doc->DoCommand(cmd.get());
    EXPECT_EQ(text->GetString(), "one 2 three");
    int32_t start = 0, length = 0;
    GetTextEditOps().getSelection(text.get(), &start, &length);
    EXPECT_EQ(start, 5) << "the caret after the inserted text";
    EXPECT_EQ(length, 0);
    doc->UndoCommand();
    EXPECT_EQ(text->GetString(), "one two three");
    GetTextEditOps().getSelection(text.get(), &start, &length);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(length, 3);
    doc->RedoCommand();
    EXPECT_EQ(text->GetString(), "one 2 three");
}

// --- Exchanges and list moves

TEST_F(EditCommands, AnExchangePutsTheNewElementsInTheOldOnesPlace) {
    Path* a = Rect(layer, 0, 0);
    Path* old = Rect(layer, 20, 0);
    Path* c = Rect(layer, 40, 0);
    OPtr<Path> first, second;
    {
        CurrentDocContextScope scope(doc.get());
        first = NewRectPath(FixedRect{F(20), 0, F(25), F(5)});
        second = NewRectPath(FixedRect{F(25), 0, F(30), F(5)});
    }
    OPtr<MList> olds(NewMList(classid::kElement));
    olds->Append(old);
    OPtr<MList> pieces(NewMList(classid::kElement));
    pieces->Append(first.get());
    pieces->Append(second.get());
    // Takes no element class, because its entry is itself a list. The entries match the old
    // elements by position: the single old path is replaced by both pieces of the single entry.
    OPtr<MList> news(NewMList());
    news->Append(pieces.get());
    RoundTrip([&] {
        OPtr<ExchangeCmd> cmd(ExchangeCmd::Create(doc.get(), GetCommandName(30), olds.get(), news.get()));
        doc->DoCommand(cmd.get());
    });
    // Later pieces end up below earlier ones, at the old element's place.
    EXPECT_EQ(Children(layer), (std::vector<Element*>{a, second.get(), first.get(), c}));
    EXPECT_EQ(doc->GetSelection()->Count(), 2);
    doc->UndoCommand();
    EXPECT_EQ(Children(layer), (std::vector<Element*>{a, old, c}));
}

TEST_F(EditCommands, MovingAColourInTheListAndBack) {
    MList* colors = doc->AccessBlock()->GetColorList();
    std::vector<OPtr<Color6>> made;
    for (const char* n : {"P", "Q", "R"}) {
        made.emplace_back(NamedColor(n, 3, 3));
        doc->AddToBlockList(colors, made.back().get(), kAppendIndex);
    }
    const int32_t p = colors->IndexOf(made[0].get());
    const std::vector<uint8_t> before = Bytes();
    // The target is the index after the move: P Q R becomes Q R P, with P at p + 2 and Q moved
    // down to p.
    OPtr<MoveItemCmd> cmd(MoveItemCmd::Create(doc.get(), GetCommandName(30), colors, p, p + 2));
    doc->DoCommand(cmd.get());
    EXPECT_EQ(colors->IndexOf(made[0].get()), p + 2);
    EXPECT_EQ(colors->IndexOf(made[1].get()), p);
    doc->UndoCommand();
    EXPECT_EQ(colors->IndexOf(made[0].get()), p);
    EXPECT_EQ(Bytes(), before);
}

TEST_F(EditCommands, ArrowheadsAreAddedAndReplacedThroughTheDocument) {
    MList* arrows = doc->AccessBlock()->GetArrowheads();
    ASSERT_NE(arrows, nullptr);
    OPtr<Path> head, other;
    {
        CurrentDocContextScope scope(doc.get());
        head = NewRectPath(FixedRect{0, 0, F(3), F(3)});
        other = NewRectPath(FixedRect{0, 0, F(4), F(4)});
    }
    // Without an old arrowhead the command adds the new one to the list; with one, as below, the
    // new one takes over its index.
    OPtr<AddArrowHeadCmd> add(AddArrowHeadCmd::Create(doc.get(), GetCommandName(30), head.get(), nullptr));
    doc->DoCommand(add.get());
    ASSERT_GE(arrows->IndexOf(head.get()), 0);
    const int32_t at = arrows->IndexOf(head.get());
    OPtr<AddArrowHeadCmd> replace(AddArrowHeadCmd::Create(doc.get(), GetCommandName(30), other.get(), head.get()));
    doc->DoCommand(replace.get());
    EXPECT_EQ(arrows->IndexOf(other.get()), at);
    EXPECT_LT(arrows->IndexOf(head.get()), 0);
    // The two commands come back one by one: first the old arrowhead returns to its index, then it
    // leaves the list altogether.
    doc->UndoCommand();
    EXPECT_EQ(arrows->IndexOf(head.get()), at);
    doc->UndoCommand();
    EXPECT_LT(arrows->IndexOf(head.get()), 0);
}

TEST_F(EditCommands, ANewGuideInsideThePageAddsAGuideLineAndItsPosition) {
    OPtr<VMpObj> page(NewPageRecord(kPaperCustom, 0, false, F(200), F(100)));
    Group* guides = AddGroup(layer, NewGuideGroup());
    SetGuidesPage(guides, page.get());
    auto* positions = ObjectCast<Guides>(PageGetGuides(page.get()));
    // The page may have no record of guide positions; then only the guide line itself is checked.
    const int32_t vertical = positions ? positions->VerticalCount() : 0;
    OPtr<GuidesCmd> cmd(GuidesCmd::Create(doc.get(), GetCommandName(30), guides, F(50), F(7), -1, true));
    ASSERT_TRUE(cmd);
    // The guide is vertical, so the 7 passed for y is replaced by the value that means no y.
    EXPECT_EQ(cmd->NewY(), 32767 * 65536);
    doc->DoCommand(cmd.get());
    ASSERT_EQ(guides->GetCount(), 1);
    Element* line = guides->GetElem(0);
    EXPECT_TRUE(line->IsGuide());
    FixedRect box;
    line->GetBBox(2, &box);
    EXPECT_EQ(box.x0, F(50));
    // The page is 200 wide and 100 high, so a vertical line across it is 100 long.
    EXPECT_EQ(box.y1 - box.y0, F(100)) << "the line spans the page";
    if (positions) {
        EXPECT_EQ(positions->VerticalCount(), vertical + 1);
    }
    doc->UndoCommand();
    EXPECT_EQ(guides->GetCount(), 0);
    if (positions) {
        EXPECT_EQ(positions->VerticalCount(), vertical);
    }
    doc->RedoCommand();
    EXPECT_EQ(guides->GetCount(), 1);
    // The page and its guide group refer to each other; the document's
    // header breaks the ring when it goes, the test does it here.
    SetGuidesPage(guides, nullptr);
    PageSetGuideGroup(page.get(), nullptr);
}

}  // namespace
}  // namespace iw::edit_commands_test

// The transform builders and the transform command on real documents:
// in-place transforms checked point by point against double-precision
// matrix products on a seeded table of random matrices and shapes, undo
// writing the container bytes of before; step and repeat as one command,
// with a failure inside the loop; nudges of locked elements and of the
// print area; transform again against duplicate; clip groups; kind words.
// The align command: every choice on a seeded table of random rectangles
// against positions computed independently here, locked elements and the
// page as the reference, selected points aligned on their own.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Path.h"
#include "Core/Db/Watcher.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Db/CommandStack.h"
#include "support/CommandTestDocument.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Command/XformCmd.h"
#include "Core/Props/Prefs.h"
#include "tools/ToolInstances.h"
#include "support/FixedLiterals.h"
#include <algorithm>
#include "Core/Db/Pages.h"
#include "Core/Command/AlignCmd.h"
#include "Core/Props/VMpObj.h"


namespace iw::transform_builders_test {
namespace {

using testlit::F;

// Fixed values carry 16 fraction bits, so 98304 becomes 1.5. A double holds each 32-bit value
// exactly, which means the conversion adds no error of its own to the comparisons made with it.
double D(Fixed v) {
    return static_cast<double>(v) / 65536.0;
}

// Gives each test a new document and the steps the tests share: build shapes, select them, run a
// transform, then compare boxes, anchors or written bytes. The helpers return raw pointers, which
// stay usable because the document holds an element once it is inserted.
class TransformBuilders : public ::testing::Test {
protected:
    // The runtime is reset first because the lists and the document are made on it. Pending errors
    // are cleared last, so a test counts only the ones it causes itself.
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
        ClearPendingErrors();
    }
    // The active tool and both command values are taken out while the document is still alive.
    // Then the document goes, then the language module, and the runtime is reset last, after the
    // objects made on it have been let go.
    void TearDown() override {
        ClearPendingErrors();
        doc->SetValue("ActiveTool", nullptr);
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    // Writes the whole block to memory, so two documents can be compared byte by byte. The serial
    // counter is 0 during the write and put back afterwards; a counter that has moved on through
    // commands would otherwise make equal contents compare unequal.
    std::vector<uint8_t> Bytes() {
        OPtr<KVX3Filer> filer(new KVX3Filer());
        filer->SetMagic("KVX3");
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
        Block* block = doc->AccessBlock();
        const int32_t serials = block->GetSerialCounter();
        block->SetSerialCounter(0);
        // A write error becomes a test failure here and doesn't leave the method, so the serial
        // counter is still restored below.
        try {
            filer->Write(block, stream.get());
        } catch (const ExceptionRec& x) {
            ADD_FAILURE() << "write " << x.code() << " " << x.context();
        }
        block->SetSerialCounter(serials);
        return stream->bytes;
    }

    // Takes the low corner and the size in points. The path is appended to its parent, so indexes
    // in the layer follow the order of the calls, which the generation checks rely on.
    Path* Rect(Element* parent, double x, double y, double w = 10, double h = 10) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            p = NewRectPath(FixedRect{F(x), F(y), F(x + w), F(y + h)});
        }
        doc->InsertElement(p.get(), parent, kAppendIndex);
        return p.get();
    }

    // The corners are appended after SetupTrack and in the order given, so index i of Anchors
    // belongs to points[i].
    Path* Polygon(Element* parent, const std::vector<std::pair<double, double>>& points) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            p = NewObjectWith<Path>([&](Path& path) {
                path.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
                for (const auto& [x, y] : points)
                    path.AppendPoint(MakeCornerPoint(F(x), F(y)));
            });
        }
        doc->InsertElement(p.get(), parent, kAppendIndex);
        return p.get();
    }

    // The list keeps the order of the arguments, which need not be the stacking order; the
    // exchange-order test depends on this.
    void Select(std::initializer_list<Element*> elements) {
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), false);
    }

    // The transforms get a list of their own instead of the live selection, because a repeat ends
    // with a different selection. Without a selection the result is an empty list, not null.
    OPtr<List> SelectionCopy() {
        OPtr<List> list(NewList(classid::kElement));
        for (int32_t i = 0; doc->GetSelection() && i < doc->GetSelection()->Count(); ++i)
            list->Append(doc->GetSelection()->At(i));
        return list;
    }

    // Returns copies, so values taken before a command are still there to compare once it has
    // moved the path's points.
    static std::vector<FixedPoint> Anchors(Path* p) {
        std::vector<FixedPoint> out;
        for (int16_t i = 0; i < p->GetPointCount(); ++i)
            out.push_back(p->Points()[i].anchor);
        return out;
    }

    // The default kind 12 is what a move carries when all three transform preferences are off, as
    // the preference test shows.
    static TransformRecord Translation(double dx, double dy, uint16_t kind = 12) {
        TransformRecord r;
        MtxSetTranslate(r.matrix, F(dx), F(dy));
        r.options = kind;
        return r;
    }

    // Compared before and after a call to tell how many commands it pushed: the same value means
    // none, one more means exactly one, however many elements were involved.
    int32_t StackPosition() { return doc->GetCommandStack()->GetPosition(); }

    std::unique_ptr<DocMan> doc;
    Layer* layer = nullptr;
};

// --- In-place transforms against double-precision products

TEST_F(TransformBuilders, InPlaceTransformsMatchDoubleMatrixProductsAndUndoRestoresTheBytes) {
    // The seed is fixed, so a failing round comes back on the next run with the same shape and
    // matrix.
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> coefficient(-1.5, 1.5);
    std::uniform_real_distribution<double> offset(-200.0, 200.0);
    std::uniform_real_distribution<double> coordinate(100.0, 600.0);
    for (int round = 0; round < 40; ++round) {
        // A shape of 3 to 9 corners, and a matrix of random scale, rotation,
        // skew and offset (kept away from the degenerate ones).
        std::vector<std::pair<double, double>> corners;
        // Round 0 has 3 corners, round 6 has 9, and round 7 starts again at 3.
        const int n = 3 + round % 7;
        for (int i = 0; i < n; ++i)
            corners.emplace_back(coordinate(random), coordinate(random));
        Path* path = Polygon(layer, corners);
        double a = coefficient(random), b = coefficient(random), c = coefficient(random), d = coefficient(random);
        // With a determinant near 0 the shape would collapse towards a line. For a = b = c = d =
        // 0.5 it is 0.25 - 0.25 = 0; adding 1 to a and d makes it 2.25 - 0.25 = 2.
        if (std::fabs(a * d - b * c) < 0.1) {
            a += 1.0;
            d += 1.0;
        }
        TransformRecord record;
        record.matrix = kIdentityMatrix;
        MtxSetValues(record.matrix, F(a), F(b), F(c), F(d), F(offset(random)), F(offset(random)));
        record.options = 12;
        Select({path});
        const std::vector<FixedPoint> before = Anchors(path);
        const std::vector<uint8_t> bytesBefore = Bytes();
        OPtr<List> list = SelectionCopy();
        // The last argument is the number of repeats: 0 transforms the listed elements themselves,
        // a positive number makes that many generations of copies. The two null pointers leave out
        // the centre points.
        TransformOrRepeat(doc.get(), GetCommandName(47), list.get(), record, TransformOptions{}, nullptr, nullptr,
                          0);
        ASSERT_EQ(PendingErrorCount(), 0) << "round " << round;
        const std::vector<FixedPoint> after = Anchors(path);
        ASSERT_EQ(after.size(), before.size());
        // The model uses the coefficients as stored in the record, not the doubles they were drawn
        // as. Otherwise the rounding done by F would count as an error of the transform.
        const FixedMatrix& m = record.matrix;
        for (size_t i = 0; i < before.size(); ++i) {
            const double x = D(before[i].x), y = D(before[i].y);
            // x takes a and c, y takes b and d. With a = 0, b = 1, c = -1, d = 0 and no offset,
            // the point (3, 2) goes to (-2, 3).
            const double ex = D(m.a) * x + D(m.c) * y + D(m.tx);
            const double ey = D(m.b) * x + D(m.d) * y + D(m.ty);
            // The tolerance is one fixed unit, the smallest step a coordinate can make, so the
            // command may round a result but not drift further.
            EXPECT_NEAR(D(after[i].x), ex, 1.0 / 65536) << "round " << round << " point " << i;
            EXPECT_NEAR(D(after[i].y), ey, 1.0 / 65536) << "round " << round << " point " << i;
        }
        auto* top = ObjectCast<XformCmd>(doc->GetCommandStack()->Top());
        ASSERT_NE(top, nullptr) << "one transform command";
        EXPECT_EQ(top->GetMode(), -2);
        // Undo and redo are judged by the whole written document, so a change left behind outside
        // the path's anchors would show as well.
        const std::vector<uint8_t> bytesAfter = Bytes();
        doc->UndoCommand();
        EXPECT_EQ(Bytes(), bytesBefore) << "round " << round;
        EXPECT_EQ(Anchors(path), before);
        doc->RedoCommand();
        EXPECT_EQ(Bytes(), bytesAfter) << "round " << round;
    }
}

// Both ways through the call are tried, in place with 0 and as a repeat with 3; neither may push
// even an empty command.
TEST_F(TransformBuilders, AnEmptyListRunsNoCommand) {
    Rect(layer, 0, 0);
    const int32_t position = StackPosition();
    OPtr<List> empty(NewList(classid::kElement));
    TransformOrRepeat(doc.get(), GetCommandName(47), empty.get(), Translation(5, 5), TransformOptions{}, nullptr,
                      nullptr, 0);
    TransformOrRepeat(doc.get(), GetCommandName(47), empty.get(), Translation(5, 5), TransformOptions{}, nullptr,
                      nullptr, 3);
    EXPECT_EQ(StackPosition(), position);
}

// Watchers hear 2 before and 3 after the exchange, with the command.
class RecordingWatcher : public Watcher {
    IW_OBJECT_CLASS(RecordingWatcher, classid::kWatcher)
public:
    // The selector number is stored with the object, so one comparison checks both the order of
    // the notices and the command they carry.
    void OnSelector2(Object* object) override { events.emplace_back(2, object); }
    void OnSelector3(Object* object) override { events.emplace_back(3, object); }
    std::vector<std::pair<int, Object*>> events;
};

// The two points are passed through as given and not worked out from the matrix: the move is 10
// along x, while the points are (1, 2) and (30, 40). The snap state must answer the second after
// the command and the first after its undo.
TEST_F(TransformBuilders, TheTransformCommandTellsTheWatchersAndRestoresTheCentres) {
    Path* a = Rect(layer, 0, 0);
    OPtr<RecordingWatcher> watcher(NewObject<RecordingWatcher>());
    auto* watchers = ObjectCast<MList>(doc->GetValue("Watchers"));
    ASSERT_NE(watchers, nullptr);
    watchers->Append(watcher.get());
    Select({a});
    const FixedPoint before{F(1), F(2)}, after{F(30), F(40)};
    OPtr<List> list = SelectionCopy();
    TransformOrRepeat(doc.get(), GetCommandName(47), list.get(), Translation(10, 0), TransformOptions{}, &before,
                      &after, 0);
    Command* top = doc->GetCommandStack()->Top();
    ASSERT_EQ(watcher->events.size(), 2u);
    EXPECT_EQ(watcher->events[0], std::make_pair(2, static_cast<Object*>(top)));
    EXPECT_EQ(watcher->events[1], std::make_pair(3, static_cast<Object*>(top)));
    FixedPoint reference{};
    EXPECT_EQ(doc->AccessSnapState(&reference, true), after);
    doc->UndoCommand();
    // The undo sends a pair of notices of its own, which makes 2 + 2 = 4.
    EXPECT_EQ(watcher->events.size(), 4u);
    EXPECT_EQ(doc->AccessSnapState(&reference, true), before);
    // Taken off the document's list before the test ends, so that clearing the commands and the
    // document in the teardown doesn't reach the watcher.
    watchers->Remove(watcher.get());
}

// Hears the exchange notice (19) of each element the command swaps.
class ExchangeWatcher : public Watcher {
    IW_OBJECT_CLASS(ExchangeWatcher, classid::kWatcher)
public:
    void OnSelector19(Object* object, Word) override { order.push_back(object); }
    std::vector<Object*> order;
};

// Stacking order is a, b, c and selection order c, a, b. The test doesn't say which of them the
// command has to record; it only asks for all three elements once each, and for notices that
// follow whatever order was recorded.
TEST_F(TransformBuilders, PairsAreExchangedInTheirRecordedOrderAndUndoneInReverse) {
    Path* a = Rect(layer, 0, 0);
    Path* b = Rect(layer, 20, 0);
    Path* c = Rect(layer, 40, 0);
    OPtr<ExchangeWatcher> watcher(NewObject<ExchangeWatcher>());
    auto* watchers = ObjectCast<MList>(doc->GetValue("Watchers"));
    ASSERT_NE(watchers, nullptr);
    watchers->Append(watcher.get());
    // Selected out of their stacking order.
    Select({c, a, b});
    OPtr<List> list = SelectionCopy();
    TransformOrRepeat(doc.get(), GetCommandName(47), list.get(), Translation(5, 0), TransformOptions{}, nullptr,
                      nullptr, 0);
    auto* top = ObjectCast<XformCmd>(doc->GetCommandStack()->Top());
    ASSERT_NE(top, nullptr);
    std::vector<Object*> recorded;
    // Only an entry with both a target and a replacement is an exchange; an entry that lacks
    // either is passed over, so the list can be compared with the notices one to one.
    for (int32_t i = 0; i < top->Count(); ++i)
        if (top->GetEntry(i).target && top->GetEntry(i).replacement)
            recorded.push_back(top->GetEntry(i).target.get());
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(std::set<Object*>(recorded.begin(), recorded.end()), (std::set<Object*>{a, b, c}));
    EXPECT_EQ(watcher->order, recorded) << "done in the recorded order";
    // Emptied between the runs, so each comparison sees the notices of a single do, undo or redo.
    watcher->order.clear();
    doc->UndoCommand();
    EXPECT_EQ(watcher->order, std::vector<Object*>(recorded.rbegin(), recorded.rend())) << "undone in reverse";
    watcher->order.clear();
    doc->RedoCommand();
    EXPECT_EQ(watcher->order, recorded) << "redone in the recorded order";
    watchers->Remove(watcher.get());
}

// --- Step and repeat

TEST_F(TransformBuilders, StepAndRepeatIsOneCommandWhoseUndoRemovesEveryGeneration) {
    Path* a = Rect(layer, 0, 0);
    Path* b = Rect(layer, 20, 0);
    Select({a, b});
    // Taken before the command so that the undo can be checked for more than the element count:
    // the removed copies must leave nothing behind in the written document.
    const std::vector<uint8_t> before = Bytes();
    const int32_t position = StackPosition();
    OPtr<List> list = SelectionCopy();
    TransformOrRepeat(doc.get(), GetCommandName(47), list.get(), Translation(0, 15), TransformOptions{}, nullptr,
                      nullptr, 3);
    EXPECT_EQ(PendingErrorCount(), 0);
    EXPECT_EQ(StackPosition(), position + 1) << "one command";
    ASSERT_NE(ObjectCast<MultiCmd>(doc->GetCommandStack()->Top()), nullptr);
    // Two originals and three generations of two copies: 2 + 3 * 2 = 8.
    ASSERT_EQ(layer->GetCount(), 8);
    // Generation g lies 15 g points up; the last generation is selected.
    for (int g = 1; g <= 3; ++g)
        for (int k = 0; k < 2; ++k) {
            FixedRect box{};
            // Copies follow the originals generation by generation. Generation 2 with k = 1 is
            // element 5 and lies at x 20, y 30.
            layer->GetElem(static_cast<int16_t>(2 * g + k))->GetBBox(0, &box);
            EXPECT_EQ(box.y0, F(15 * g)) << "generation " << g;
            EXPECT_EQ(box.x0, F(20 * k));
        }
    ASSERT_EQ(doc->GetSelection()->Count(), 2);
    // Elements 6 and 7 are the copies of generation 3, so the selection has moved on from the
    // originals to them.
    EXPECT_EQ(doc->GetSelection()->At(0), layer->GetElem(6));
    const std::vector<uint8_t> after = Bytes();
    doc->UndoCommand();
    EXPECT_EQ(layer->GetCount(), 2);
    EXPECT_EQ(Bytes(), before);
    doc->RedoCommand();
    EXPECT_EQ(Bytes(), after);
    // The step is remembered for transform again.
    TransformRecord accumulated, last;
    doc->GetTransformMemory(&accumulated, &last);
    // What is remembered is the single step of 15, not the 45 that the last generation has moved
    // in total.
    EXPECT_EQ(last.matrix.ty, F(15));
}

TEST_F(TransformBuilders, AFailureInsideTheLoopIsPostedAndTheCopiesMadeStillRunAsOneCommand) {
    // The second generation would leave the document's bounds.
    FixedRect bounds{};
    doc->GetBounds(&bounds);
    // For bounds 1000 wide starting at 0, the step is 450 and the path starts at 1. Its copies
    // start at 451 and 901, and the second ends at 911, still inside; a third would start at 1351,
    // beyond the edge.
    const double step = (D(bounds.x1) - D(bounds.x0)) * 0.45;
    Path* a = Rect(layer, D(bounds.x0) + 1, 100);
    Select({a});
    const std::vector<uint8_t> before = Bytes();
    const int32_t position = StackPosition();
    OPtr<List> list = SelectionCopy();
    TransformOrRepeat(doc.get(), GetCommandName(47), list.get(), Translation(step, 0), TransformOptions{}, nullptr,
                      nullptr, 5);
    // Five generations are asked for and the last three would all lie outside, yet the call posts
    // a single error.
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, 34);
    EXPECT_EQ(PendingErrorAt(0).context, GetCommandName(47)) << "posted with the name";
    // The copies made before the failure are kept and share one command, so a single undo takes
    // both away.
    EXPECT_EQ(StackPosition(), position + 1);
    EXPECT_EQ(layer->GetCount(), 3) << "two generations fit";
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(TransformBuilders, ARepeatThatCopiesNothingRunsNothing) {
    FixedRect bounds{};
    doc->GetBounds(&bounds);
    // The path starts 20 points inside the right edge. A step of 100 puts even the first copy 80
    // points beyond it, so there is nothing to keep.
    Path* a = Rect(layer, D(bounds.x1) - 20, 100);
    Select({a});
    const int32_t position = StackPosition();
    OPtr<List> list = SelectionCopy();
    TransformOrRepeat(doc.get(), GetCommandName(47), list.get(), Translation(100, 0), TransformOptions{}, nullptr,
                      nullptr, 2);
    EXPECT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(StackPosition(), position);
    EXPECT_EQ(layer->GetCount(), 1);
    // This way out must also leave no multi-command under construction on the document, even
    // though none reached the stack.
    EXPECT_EQ(DocGetBuildingMultiCmd(doc.get()), nullptr);
}

// --- Nudging

TEST_F(TransformBuilders, NudgingMovesOnlyUnlockedElements) {
    Path* free = Rect(layer, 0, 0);
    Path* locked = Rect(layer, 50, 0);
    locked->SetLocked(true);
    Select({free, locked});
    // The locked path is part of the selection that is passed on; leaving it out is the work of
    // NudgeSelection, not of the caller.
    NudgeSelection(GetCommandName(30), doc.get(), F(3), F(-2));
    FixedRect box{};
    free->GetBBox(0, &box);
    EXPECT_EQ(box.x0, F(3));
    EXPECT_EQ(box.y0, F(-2));
    locked->GetBBox(0, &box);
    EXPECT_EQ(box.x0, F(50));
}

TEST_F(TransformBuilders, NudgingOnlyLockedElementsMovesNothingButThePrintAreaWhenItsToolIsActive) {
    // The same nudge is run twice. Without the tool it changes no byte and pushes no command; with
    // the tool active it shifts the print area, while the locked path stays at 50 both times.
    Path* locked = Rect(layer, 50, 0);
    locked->SetLocked(true);
    Select({locked});
    const std::vector<uint8_t> before = Bytes();
    const int32_t position = StackPosition();
    NudgeSelection(GetCommandName(30), doc.get(), F(4), F(6));
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(StackPosition(), position);

    FixedRect area{F(10), F(20), F(110), F(220)};
    // The flag gives the direction: false stores the rectangle in the document, true reads it back
    // into the argument.
    doc->GetPrintArea(&area, false);
    doc->SetValue("ActiveTool", GetToolForCommand(801));
    // Checked before the second nudge, which would otherwise take the same path as the first and
    // make the failures below hard to read.
    ASSERT_TRUE(doc->PrintAreaToolActive());
    NudgeSelection(GetCommandName(30), doc.get(), F(4), F(6));
    FixedRect moved{};
    doc->GetPrintArea(&moved, true);
    // Both corners move by (4, 6), so the area keeps its size of 100 by 200.
    EXPECT_EQ(moved.x0, F(14));
    EXPECT_EQ(moved.y0, F(26));
    EXPECT_EQ(moved.x1, F(114));
    EXPECT_EQ(moved.y1, F(226));
    EXPECT_EQ(doc->GetSelection() ? doc->GetSelection()->Count() : 0, 0) << "everything deselected";
    FixedRect box{};
    locked->GetBBox(0, &box);
    EXPECT_EQ(box.x0, F(50));
}

// --- Transform memory

TEST_F(TransformBuilders, TransformAgainRepeatsTheLastTransformAndDuplicateTheAccumulatedOne) {
    Path* a = Rect(layer, 0, 0);
    Select({a});
    // Two moves of the pointer (kind 12).
    for (double dx : {5.0, 3.0}) {
        OPtr<List> list = SelectionCopy();
        TransformOrRepeat(doc.get(), GetCommandName(7), list.get(), Translation(dx, 0), TransformOptions{}, nullptr,
                          nullptr, 0);
    }
    // The memory holds two records. After moves of 5 and 3 the last one is 3 and the accumulated
    // one 8. Transform again applies the 3 once more, which brings the path to 8 + 3 = 11 and the
    // accumulated move to 11 as well.
    TransformRecord accumulated, last;
    doc->GetTransformMemory(&accumulated, &last);
    EXPECT_EQ(accumulated.matrix.tx, F(8));
    EXPECT_EQ(last.matrix.tx, F(3));
    RunTransformAgain(doc.get(), GetCommandName(32));
    FixedRect box{};
    a->GetBBox(0, &box);
    EXPECT_EQ(box.x0, F(11)) << "the last move, not the accumulated one";
    // Duplicate moves its copy by everything moved since the selection.
    doc->GetTransformMemory(&accumulated, &last);
    // The memory is read before this call, since the command may change it. The copy lands at 11 +
    // 11 = 22.
    RunDuplicateCmd(doc.get(), GetCommandName(33));
    ASSERT_EQ(layer->GetCount(), 2);
    layer->GetElem(1)->GetBBox(0, &box);
    EXPECT_EQ(box.x0, F(11) + accumulated.matrix.tx);
    EXPECT_EQ(accumulated.matrix.tx, F(11));
}

TEST_F(TransformBuilders, TransformSelectionByCopiesAndRemembersTheMove) {
    Path* a = Rect(layer, 0, 0);
    Select({a});
    // With false as the last argument the layer gains a second element, which lies at the given
    // offset.
    TransformSelectionBy(doc.get(), GetCommandName(36), FixedPoint{F(7), F(9)}, false);
    ASSERT_EQ(layer->GetCount(), 2);
    FixedRect box{};
    layer->GetElem(1)->GetBBox(0, &box);
    EXPECT_EQ(box.x0, F(7));
    EXPECT_EQ(box.y0, F(9));
    TransformRecord accumulated, last;
    doc->GetTransformMemory(&accumulated, &last);
    EXPECT_EQ(last.matrix.tx, F(7));
    // Compared with MoveTransformKind() and not with 12, because this test doesn't set the
    // transform preferences itself.
    EXPECT_EQ(last.options, MoveTransformKind());
    doc->UndoCommand();
    EXPECT_EQ(layer->GetCount(), 1);
}

TEST_F(TransformBuilders, RunTransformCmdTransformsTheSelectionAndRemembersIt) {
    Path* a = Rect(layer, 0, 0);
    Select({a});
    // The final true transforms the selected path itself, so the layer still holds one element
    // afterwards and the undo has to bring that same path back to 0.
    RunTransformCmd(doc.get(), GetCommandName(47), Translation(0, 12), nullptr, nullptr, true);
    FixedRect box{};
    a->GetBBox(0, &box);
    EXPECT_EQ(box.y0, F(12));
    EXPECT_EQ(layer->GetCount(), 1);
    TransformRecord accumulated, last;
    doc->GetTransformMemory(&accumulated, &last);
    EXPECT_EQ(last.matrix.ty, F(12));
    doc->UndoCommand();
    a->GetBBox(0, &box);
    EXPECT_EQ(box.y0, 0);
}

// --- Clip groups and kinds

TEST_F(TransformBuilders, AnElementInsideASelectedClipGroupIsTransformedOnce) {
    OPtr<ClipGroup> clipHold(NewClipGroup());
    ClipGroup* clip = clipHold.get();
    doc->InsertElement(clip, layer, kAppendIndex);
    Rect(clip, 0, 0, 100, 100);
    Path* inside = Rect(clip, 10, 10);
    // With the group and its member both selected, moving each of them would shift the member
    // twice, to 10 + 5 + 5 = 20. The expected 15 shows that it travels with its group and is not
    // transformed again.
    Select({clip, inside});
    OPtr<List> list = SelectionCopy();
    TransformOrRepeat(doc.get(), GetCommandName(47), list.get(), Translation(5, 0), TransformOptions{}, nullptr,
                      nullptr, 0);
    FixedRect box{};
    inside->GetBBox(0, &box);
    EXPECT_EQ(box.x0, F(15)) << "moved with its group only";
}

TEST_F(TransformBuilders, MovesCarryKindTwelvePlusThePreferenceBits) {
    const struct {
        const char* fills;
        const char* lines;
        const char* contents;
        uint16_t kind;
    } cases[] = {
        {"No", "No", "No", 12}, {"Yes", "No", "No", 13}, {"No", "Yes", "No", 14},
        {"No", "No", "Yes", 16}, {"Yes", "Yes", "Yes", 19},
    };
    for (const auto& c : cases) {
        SetPrefByName("TransformFills", c.fills);
        SetPrefByName("TransformLines", c.lines);
        SetPrefByName("TransformContents", c.contents);
        EXPECT_EQ(MoveTransformKind(), c.kind);
        EXPECT_EQ(TransformPreferenceBits(), c.kind - 12);
    }
    Path* a = Rect(layer, 0, 0);
    Select({a});
    // The last row of the table leaves all three preferences on, which is where the 7 below comes
    // from.
    NudgeSelection(GetCommandName(30), doc.get(), F(1), 0);
    TransformRecord accumulated, last;
    doc->GetTransformMemory(&accumulated, &last);
    EXPECT_EQ(last.options, 7) << "a nudge: 0 plus the bits";
}

TEST_F(TransformBuilders, TheSelectionCentreHalvesEachSideBeforeAdding) {
    FixedPoint centre{};
    // Has to come first, while the new document has no selection. The false result tells a caller
    // that there is no centre to use.
    EXPECT_FALSE(SelectionCenter(doc.get(), &centre)) << "nothing selected, no page, no view";
    Path* a = Rect(layer, 10, 20, 30, 40);
    Select({a});
    ASSERT_TRUE(SelectionCenter(doc.get(), &centre));
    // The box runs from (10, 20) to (40, 60). Halving first gives 5 + 20 = 25 across and 10 + 30 =
    // 40 up.
    EXPECT_EQ(centre.x, F(25));
    EXPECT_EQ(centre.y, F(40));
}

}  // namespace
}  // namespace iw::transform_builders_test

namespace iw::align_cmd_test {
namespace {

using testlit::F;

// Lives through the same steps as the transform fixture, but every shape goes straight into the
// default layer and every position is read through Box, so values from before and after a command
// are of the same kind.
class AlignCommand : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
        ClearPendingErrors();
    }
    // The page test leaves its page in the document's values, so that is cleared along with the
    // two command values before the document goes.
    void TearDown() override {
        ClearPendingErrors();
        doc->SetValue("CurrentPage", nullptr);
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    // The serial counter is held at 0 during the write here too, so that a command and its undo
    // are compared by contents alone.
    std::vector<uint8_t> Bytes() {
        OPtr<KVX3Filer> filer(new KVX3Filer());
        filer->SetMagic("KVX3");
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
        Block* block = doc->AccessBlock();
        const int32_t serials = block->GetSerialCounter();
        block->SetSerialCounter(0);
        filer->Write(block, stream.get());
        block->SetSerialCounter(serials);
        return stream->bytes;
    }

    Path* Rect(double x, double y, double w, double h) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            p = NewRectPath(FixedRect{F(x), F(y), F(x + w), F(y + h)});
        }
        doc->InsertElement(p.get(), layer, kAppendIndex);
        return p.get();
    }

    // The order of the vector becomes the order of the selection. Where two items share an anchor,
    // the model below keeps them in this order.
    void Select(const std::vector<Path*>& paths) {
        OPtr<List> list(NewList(classid::kElement));
        for (Path* p : paths)
            list->Append(p);
        doc->SetSelection(list.get(), false);
    }

    static FixedRect Box(Path* p) {
        FixedRect box{};
        p->GetBBox(2, &box);
        return box;
    }

    std::unique_ptr<DocMan> doc;
    Layer* layer = nullptr;
};

// The independent model: the anchor of a box on an axis for a sub-mode.
Fixed Anchor(const FixedRect& b, bool horizontal, int mode) {
    // Mode 0 is the left or top edge, 1 the middle, 2 the right or bottom edge. The y axis points
    // up, so the top is y1. Mode 3 falls through to the low edge, x0 or y0, which suits equal
    // gaps, where items are placed by their start. The middle is summed in 64 bits, so large
    // coordinates can't overflow before the halving.
    if (horizontal)
        return mode == 1 ? static_cast<Fixed>((int64_t{b.x0} + b.x1) >> 1) : mode == 2 ? b.x1 : b.x0;
    return mode == 0 ? b.y1 : mode == 1 ? static_cast<Fixed>((int64_t{b.y0} + b.y1) >> 1) : b.y0;
}

// Each set of rectangles goes through both axes and seven choices: 1 to 3 align, 4 to 6 distribute
// by an anchor, 7 makes the gaps equal. Every run is undone before the next, so all 14 start from
// the same places.
TEST_F(AlignCommand, EveryChoiceOnRandomRectanglesMatchesTheModelAndUndoes) {
    std::mt19937 random(41);
    std::uniform_int_distribution<int> coordinate(0, 400), size(1, 60), count(2, 6);
    for (int round = 0; round < 30; ++round) {
        // Counts down from the last index, so that a removal doesn't shift the elements still to
        // be removed.
        for (int16_t i = layer->GetCount() - 1; i >= 0; --i)
            doc->RemoveElement(layer->GetElem(i), false, false);
        std::vector<Path*> paths;
        const int n = count(random);
        for (int i = 0; i < n; ++i)
            paths.push_back(Rect(coordinate(random), coordinate(random), size(random), size(random)));
        for (bool horizontal : {true, false})
            for (int choice = 1; choice <= 7; ++choice) {
                Select(paths);
                std::vector<FixedRect> before;
                // Starts inside out, with the lows at the maximum and the highs at the minimum, so
                // the first box replaces all four sides.
                FixedRect all{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
                Fixed extentSum = 0;
                for (Path* p : paths) {
                    const FixedRect b = Box(p);
                    before.push_back(b);
                    all = FixedRect{std::min(all.x0, b.x0), std::min(all.y0, b.y0), std::max(all.x1, b.x1),
                                    std::max(all.y1, b.y1)};
                    extentSum += horizontal ? b.x1 - b.x0 : b.y1 - b.y0;
                }
                const std::vector<uint8_t> bytes = Bytes();
                // The axis not under test gets 0, which asks for nothing there; the check at the
                // end of the item loop confirms that it stays.
                RunAlign(doc.get(), horizontal ? choice : 0, horizontal ? 0 : choice, false);
                ASSERT_EQ(PendingErrorCount(), 0);
                // Choices 1 to 3 become modes 0 to 2, and 4 to 7 become 0 to 3. Choice 6 is
                // therefore mode 2, the right or bottom edges.
                const int mode = choice <= 3 ? choice - 1 : choice - 4;
                const Fixed low = horizontal ? all.x0 : all.y0, high = horizontal ? all.x1 : all.y1;
                // The items in anchor order (stable) for distributing.
                std::vector<int> order(paths.size());
                for (size_t i = 0; i < order.size(); ++i)
                    order[i] = static_cast<int>(i);
                // Aligned items share one target, so only the distributing choices need sorting.
                // The sort is stable because items with equal anchors could otherwise swap places
                // in the model.
                if (choice >= 4)
                    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                        return Anchor(before[a], horizontal, mode) < Anchor(before[b], horizontal, mode);
                    });
                const Fixed first = Anchor(before[order.front()], horizontal, mode);
                const Fixed last = Anchor(before[order.back()], horizontal, mode);
                double running = low / 65536.0;
                // The room the items leave between the outer edges, shared among n - 1 gaps.
                // Widths 10, 20 and 30 across 100 leave 40, so each gap is 20. If the items add up
                // to more than the room, the gap is negative and they overlap evenly.
                const double gap = n > 1 ? (high - low - extentSum) / 65536.0 / (n - 1) : 0;
                for (size_t j = 0; j < order.size(); ++j) {
                    // j is the place in the sorted order and i the item's index in the selection;
                    // paths and before are indexed by i, the distributed target by j.
                    const int i = order[j];
                    const FixedRect now = Box(paths[i]);
                    const double got = Anchor(now, horizontal, mode) / 65536.0;
                    double want = 0;
                    // The comparison horizontal == (mode == 0) picks the side. Left is true ==
                    // true, so low; right is true == false, so high; top is false == true, so
                    // high; bottom is false == false, so low.
                    if (choice <= 3) {
                        const double mid = static_cast<double>((int64_t{low} + high) >> 1) / 65536.0;
                        // Left and bottom edges go to the low side, right
                        // and top edges to the high side.
                        if (mode == 1)
                            want = mid;
                        else
                            want = (horizontal == (mode == 0) ? low : high) / 65536.0;
                    } else if (choice == 7) {
                        // Each item starts where the one before it ended, plus the gap. With the
                        // widths 10, 20 and 30 and gaps of 20, the starts are 0, 30 and 70, and
                        // the last item ends at 100, so the outer edges are kept.
                        want = running;
                        running += (horizontal ? before[i].x1 - before[i].x0 : before[i].y1 - before[i].y0) /
                                       65536.0 +
                                   gap;
                    } else {
                        // The first and last anchors stay and the rest are spread evenly between
                        // them: 0, 10 and 100 become 0, 50 and 100. At least two rectangles are
                        // drawn per round, so n - 1 is never 0.
                        want = (first + (last - first) * static_cast<double>(j) / (n - 1)) / 65536.0;
                    }
                    // The tolerance grows by two fixed units per item, because rounding in one gap
                    // carries over to the items after it.
                    EXPECT_NEAR(got, want, 2.0 * n / 65536.0)
                        << "round " << round << (horizontal ? " h" : " v") << " choice " << choice << " item " << j;
                    // The other axis stays.
                    EXPECT_EQ(horizontal ? now.y0 : now.x0, horizontal ? before[i].y0 : before[i].x0);
                }
                doc->UndoCommand();
                EXPECT_EQ(Bytes(), bytes) << "round " << round << " choice " << choice;
            }
    }
}

// Without the locked path the right edges would go to 330, the far side of b. Because it is
// locked, its own right edge at 100 + 20 = 120 is the target instead.
TEST_F(AlignCommand, LockedElementsAreTheReferenceAndStayPut) {
    Path* fixed = Rect(100, 100, 20, 20);
    fixed->SetLocked(true);
    Path* a = Rect(0, 0, 10, 10);
    Path* b = Rect(300, 50, 30, 10);
    Select({a, fixed, b});
    RunAlign(doc.get(), 3, 0, false);  // right edges
    EXPECT_EQ(Box(a).x1, F(120));
    EXPECT_EQ(Box(b).x1, F(120));
    EXPECT_EQ(Box(fixed).x0, F(100));
}

TEST_F(AlignCommand, RelativeToThePageTheItemsGoToItsEdges) {
    OPtr<VMpObj> page(NewPageRecord(0, 0, false, F(500), F(400)));
    doc->SetValue("CurrentPage", page.get());
    // The expected edges are read back from the page, so the checks don't depend on where its
    // rectangle lies.
    const FixedRect r = PageGetRect(page.get());
    Path* a = Rect(40, 40, 10, 10);
    Path* b = Rect(100, 60, 20, 20);
    Select({a, b});
    // One call serves both axes: choice 1 across for the left edges and choice 3 upwards for the
    // bottom edges.
    RunAlign(doc.get(), 1, 3, true);  // left, bottom
    EXPECT_EQ(Box(a).x0, r.x0);
    EXPECT_EQ(Box(b).x0, r.x0);
    EXPECT_EQ(Box(a).y0, r.y0);
    EXPECT_EQ(Box(b).y0, r.y0);
    // Puts both paths back to their first places, so the distribution doesn't start from items
    // already stacked at the left edge.
    doc->UndoCommand();
    RunAlign(doc.get(), 6, 0, true);  // distribute right edges across the page
    // The range for right edges begins one item width inside the page, since a right edge on the
    // page's left side would leave the item outside. Path a, 10 wide, ends at r.x0 + 10 and so
    // starts at r.x0.
    EXPECT_EQ(Box(a).x0, r.x0) << "the leftmost right edge sits one width inside";
    EXPECT_EQ(Box(b).x1, r.x1);
    PageSetGuideGroup(page.get(), nullptr);
}

TEST_F(AlignCommand, SelectedPointsAlignOnTheirOwn) {
    Path* a = Rect(0, 0, 100, 50);
    // Corners 0 and 2 selected; the others keep their place.
    a->MarkSelected(0, true);
    a->MarkSelected(2, true);
    // A copy of the points, as the command changes the path's own array.
    const std::vector<PathPoint> before(a->Points(), a->Points() + a->GetPointCount());
    Select({a});
    const std::vector<uint8_t> bytes = Bytes();
    // Made directly and not through RunAlign, so the point lists can be checked before it runs.
    // The pair -1, -1 is "no choice" for the horizontal axis; 0, 1 is align with mode 1, the
    // middle, for the vertical one.
    OPtr<AlignCmd> command(AlignCmd::Create(doc.get(), GetCommandName(41), doc->GetSelection(), -1, -1, 0, 1, false));
    // The list is counted per path: two selected corners of one path make one list.
    EXPECT_EQ(command->PointListCount(), 1);
    doc->DoCommand(command.get());
    // Halfway between the two selected corners as they were before the command, summed in 64 bits
    // and halved in the same way as in Anchor.
    const Fixed middle = static_cast<Fixed>(
        (int64_t{std::min(before[0].anchor.y, before[2].anchor.y)} + std::max(before[0].anchor.y, before[2].anchor.y)) >> 1);
    EXPECT_EQ(a->Points()[0].anchor.y, middle);
    EXPECT_EQ(a->Points()[2].anchor.y, middle);
    // The unselected corners keep their anchors, so the path changes its shape and is not moved as
    // a whole.
    EXPECT_EQ(a->Points()[1].anchor, before[1].anchor);
    EXPECT_EQ(a->Points()[3].anchor, before[3].anchor);
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), bytes);
}

// A group left without members (Crop takes out every member it cuts away)
// has the empty box: selected with others, unlocked or locked, it neither
// moves them nor is taken for a reference, whatever the choice; the moves
// are those of the others alone.
TEST_F(AlignCommand, AnElementWithoutAnOutlineIsLeftOut) {
    Path* a = Rect(20, 30, 40, 10);
    Path* b = Rect(200, 90, 15, 60);
    Path* c = Rect(120, 10, 25, 25);
    OPtr<Group> empty(NewGroup());
    doc->InsertElement(empty.get(), layer, kAppendIndex);
    FixedRect emptyBox{};
    empty->GetBBox(2, &emptyBox);
    ASSERT_LT(emptyBox.x1, emptyBox.x0) << "an empty group answers the empty box";
    // Both selections list a, b and c in the same order, with the empty group slipped in after a,
    // so a difference between the runs can come only from the group.
    const auto select = [&](bool withEmpty) {
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : std::initializer_list<Element*>{a, empty.get(), b, c})
            if (e != empty.get() || withEmpty)
                list->Append(e);
        doc->SetSelection(list.get(), false);
    };
    for (bool locked : {false, true}) {
        empty->SetLocked(locked);
        for (bool horizontal : {true, false})
            for (int choice = 1; choice <= 7; ++choice) {
                SCOPED_TRACE(::testing::Message() << (locked ? "locked " : "") << (horizontal ? "h" : "v") << choice);
                const std::vector<uint8_t> bytes = Bytes();
                // The first run, without the group, supplies the expected boxes. It is then undone
                // so that the second run starts from the same document.
                select(false);
                RunAlign(doc.get(), horizontal ? choice : 0, horizontal ? 0 : choice, false);
                const std::vector<FixedRect> alone = {Box(a), Box(b), Box(c)};
                doc->UndoCommand();
                // Asserted and not just expected: if the undo had left a trace, the comparison
                // with the second run would mean nothing.
                ASSERT_EQ(Bytes(), bytes);
                select(true);
                RunAlign(doc.get(), horizontal ? choice : 0, horizontal ? 0 : choice, false);
                EXPECT_EQ(PendingErrorCount(), 0);
                Path* moved[] = {a, b, c};
                for (size_t i = 0; i < alone.size(); ++i) {
                    const FixedRect now = Box(moved[i]);
                    // Compared exactly, with no tolerance. Both runs work on the same three boxes,
                    // so even their rounding has to agree.
                    EXPECT_TRUE(now.x0 == alone[i].x0 && now.y0 == alone[i].y0 && now.x1 == alone[i].x1 &&
                                now.y1 == alone[i].y1)
                        << "item " << i;
                }
                doc->UndoCommand();
                EXPECT_EQ(Bytes(), bytes);
            }
    }
}

TEST_F(AlignCommand, NothingToAlignRunsNothing) {
    const int32_t position = doc->GetCommandStack()->GetPosition();
    // A 0 on each axis asks for nothing, so no command may reach the stack.
    RunAlign(doc.get(), 0, 0, false);
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position);
    int16_t kind = 0, mode = 0;
    // Valid choices run from 1 to 7; these are the values next to that range and a negative one.
    // Both results start at 0, so the -1 must have been written by the call.
    for (int32_t choice : {0, 8, -3}) {
        AlignChoiceToKind(choice, &kind, &mode);
        EXPECT_EQ(kind, -1);
        EXPECT_EQ(mode, -1);
    }
    // Kind 1 is distributing, and mode 3 is 7 - 4, the same split that the model of the random
    // test uses.
    AlignChoiceToKind(7, &kind, &mode);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(mode, 3);
}

}  // namespace
}  // namespace iw::align_cmd_test

// --- Redraw after a move of a group with its own matrix

namespace iw::transform_builders_test {
namespace {

// A box in doubles, grown point by point.
struct DBox {
    // Starts inside out, so the first point added sets all four sides.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    void Add(double x, double y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

// Every point of a 9x9 grid over the box lies in one of the area's rectangles.
bool Covers(const std::vector<FixedRect>& area, const DBox& box) {
    // The indexes 0 to 8 include both ends, so the corners and edges of the box are tested as well
    // as its inside. Different points may lie in different rectangles, as a redraw area can be
    // made of several pieces. The slack of 0.01 lets a point on the very rim pass in spite of
    // rounding.
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            const double x = box.x0 + (box.x1 - box.x0) * i / 8.0;
            const double y = box.y0 + (box.y1 - box.y0) * j / 8.0;
            const bool in = std::any_of(area.begin(), area.end(), [&](const FixedRect& r) {
                return D(r.x0) <= x + 0.01 && x - 0.01 <= D(r.x1) && D(r.y0) <= y + 0.01 && y - 0.01 <= D(r.y1);
            });
            if (!in)
                return false;
        }
    return true;
}

TEST_F(TransformBuilders, MovingAGroupWithItsOwnMatrixInvalidatesItsOldAndNewPlaces) {
    // Rotated, scaled and skewed groups moved by whole and odd offsets: the
    // area to redraw holds the group's old place (to erase it) and its new
    // one (to draw it), both computed here from the members' corners.
    struct Case {
        const char* label;
        double a, b, c, d, tx, ty;
        double dx, dy;
        bool undo;
    };
    const double r30 = 3.14159265358979 / 6;
    // The columns follow the point product used above, so a rotation has b = sin and c = -sin. The
    // offsets include fractions, -55.5 and 33.25, and the undone row repeats the first one to test
    // the way back.
    const Case cases[] = {
        {"rotated 30", std::cos(r30), std::sin(r30), -std::sin(r30), std::cos(r30), 40, 20, 120, 70, false},
        {"scaled 2x0.5", 2, 0, 0, 0.5, -30, 10, -55.5, 33.25, false},
        {"skewed", 1, 0, 0.6, 1, 0, 0, 0, -80, false},
        {"rotated, undone", std::cos(r30), std::sin(r30), -std::sin(r30), std::cos(r30), 40, 20, 120, 70, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        {
            OPtr<Group> group(NewGroup());
            doc->InsertElement(group.get(), layer, kAppendIndex);
            Rect(group.get(), 0, 0, 30, 20);
            Rect(group.get(), 50, 40, 10, 25);
            FixedMatrix m;
            MtxSetFloatValues(m, c.a, c.b, c.c, c.d, c.tx, c.ty);
            // The matrix is set on the group and the members keep their own coordinates, which is
            // why place() can start from the plain corners.
            ASSERT_TRUE(group->ReplaceTransform(&m));
            // Takes the eight corners of the two members through the group's matrix and then adds
            // the move. Corners are enough, since such a matrix maps straight edges to straight
            // edges. In the scaled case (60, 65) goes to 2 * 60 - 30 = 90 and 0.5 * 65 + 10 = 42.5
            // before the move.
            const auto place = [&](double dx, double dy) {
                DBox box;
                for (const auto& [x, y] : {std::pair{0.0, 0.0}, {30.0, 0.0}, {30.0, 20.0}, {0.0, 20.0}, {50.0, 40.0},
                                           {60.0, 40.0}, {60.0, 65.0}, {50.0, 65.0}})
                    box.Add(c.a * x + c.c * y + c.tx + dx, c.b * x + c.d * y + c.ty + dy);
                return box;
            };
            const DBox before = place(0, 0);
            const DBox after = place(c.dx, c.dy);
            FixedRect box{};
            group->GetBBox(0, &box);  // a cached box, as a drawn document has
            OrderList* order = doc->GetOrderList();
            // Drops what building the group has added, so that the area read below comes from the
            // move and not from the insertions.
            order->ClearRedrawArea();
            Select({group.get()});
            OPtr<List> list = SelectionCopy();
            TransformOrRepeat(doc.get(), GetCommandName(47), list.get(), Translation(c.dx, c.dy), TransformOptions{},
                              nullptr, nullptr, 0);
            if (c.undo) {
                // Drops the move's own area as well: the undo has to invalidate both places by
                // itself.
                order->ClearRedrawArea();
                doc->UndoCommand();
            }
            // Has to run before the area is read, so that the changes still waiting are part of
            // it.
            order->InvalidateChanged();
            const std::vector<FixedRect> area = order->GetRedrawArea();
            EXPECT_TRUE(Covers(area, before)) << "old place";
            EXPECT_TRUE(Covers(area, after)) << "new place";
            group->GetBBox(0, &box);
            // After an undo the group must be back at its old place. Since its box was read before
            // the command, a stale cached box would fail the checks of the moved cases here.
            const DBox& now = c.undo ? before : after;
            EXPECT_NEAR(D(box.x0), now.x0, 0.05);
            EXPECT_NEAR(D(box.y1), now.y1, 0.05);
        }
        // Each case gets a new document, so no redraw area or cached box carries over. The inner
        // block has closed by now, so the group and the list are let go before the document and
        // the runtime. The closing SetUp leaves a live document for the fixture's own TearDown.
        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace iw::transform_builders_test

/*
 * Drives a document through its command cycle, the publication of changes, the saved state, board
 * values and a family of sub-documents. DoCommand, UndoCommand and RedoCommand move along the
 * command stack and keep UndoneCmd and DoneCmd current on the board, while other changes are
 * collected in a record until PublishChanges sends them between two UpdateInProgress values.
 * Recorders and counting commands note what reaches them, so that number and order of calls can be
 * checked. Pending notifications and the synchronous bracket are shared by all documents.
 */
#include <gtest/gtest.h>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Db/OrderList.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Db/CommandStack.h"
#include "Core/Command/DuplicateCmd.h"
#include "Core/Db/EditHelpers.h"
#include "DocManTestUtil.h"

namespace iw {
namespace {

using test::AddLayer;
using test::CountingCmd;
using test::NewCountingCmd;
using test::NewRecorder;
using test::PlaceRect;

class DocManCommandCycle : public test::ElementTest {};

TEST_F(DocManCommandCycle, UndoRightAfterOpeningDoesNothing) {
    DocMan doc;
    EXPECT_EQ(doc.UndoCommand(), nullptr);
    EXPECT_EQ(doc.RedoCommand(), nullptr);
    EXPECT_EQ(doc.GetValue("UndoneCmd"), nullptr);
    EXPECT_EQ(doc.GetValue("DoneCmd"), nullptr);
    EXPECT_EQ(doc.DoCommand(nullptr), 0);
    EXPECT_FALSE(doc.IsModified());
}

// UndoneCmd holds the command the next undo would take, and DoneCmd the one the next redo would
// take. After the first run UndoneCmd is therefore cmd and DoneCmd is null; an undo swaps them.
TEST_F(DocManCommandCycle, UndoAndRedoSwapThePublishedCommands) {
    DocMan doc;
    OPtr<CountingCmd> cmd(NewCountingCmd(&doc));
    EXPECT_EQ(doc.DoCommand(cmd.get()), 1);
    EXPECT_EQ(cmd->done, 1);
    EXPECT_EQ(doc.GetValue("UndoneCmd"), cmd.get());
    EXPECT_EQ(doc.GetValue("DoneCmd"), nullptr);
    EXPECT_EQ(doc.UndoCommand(), cmd.get());
    EXPECT_EQ(cmd->undone, 1);
    EXPECT_EQ(doc.GetValue("UndoneCmd"), nullptr);
    EXPECT_EQ(doc.GetValue("DoneCmd"), cmd.get());
    EXPECT_EQ(doc.RedoCommand(), cmd.get());
    EXPECT_EQ(cmd->redone, 1);
    EXPECT_EQ(doc.GetValue("UndoneCmd"), cmd.get());
    EXPECT_EQ(doc.GetValue("DoneCmd"), nullptr);
}

TEST_F(DocManCommandCycle, BeginAndEndReachTheWholeFamilyAroundTheRun) {
    DocMan main;
    OPtr<DocMan> sub(DocMan::Create(&main));
    std::vector<std::string> log;
    OPtr<test::KeyRecorder> onMain = NewRecorder();
    OPtr<test::KeyRecorder> onSub = NewRecorder();
    // One shared log is needed, as separate ones could not show the order between documents and
    // command.
    onMain->log = onSub->log = &log;
    onMain->tag = "main:";
    onSub->tag = "sub:";
    onMain->Listen(main, {"CmdBegin", "CmdEnd"});
    onSub->Listen(*sub, {"CmdBegin", "CmdEnd"});
    OPtr<CountingCmd> cmd(NewCountingCmd(&main));
    cmd->log = &log;
    main.DoCommand(cmd.get());
    // Sub-documents hear both signals before the main document, so the end does not run in reverse
    // order of the begin.
    const std::vector<std::string> expected = {"sub:CmdBegin", "main:CmdBegin", "Do", "sub:CmdEnd", "main:CmdEnd"};
    EXPECT_EQ(log, expected);
    sub->Close();
}

// The command is made for the sub-document and run through it, yet it is moved to the main
// document, wrapped in a CommandState and put on the main stack. Code that looks for it on the
// sub-document's own stack finds nothing.
TEST_F(DocManCommandCycle, ColourAdditionInASubDocumentGoesOnTheMainStack) {
    DocMan main;
    OPtr<DocMan> sub(DocMan::Create(&main));
    EXPECT_TRUE(sub->IsSubDocument());
    EXPECT_EQ(sub->GetMainDocMan(), &main);
    OPtr<CountingCmd> cmd(NewCountingCmd(sub.get(), CommandName(63)));
    sub->DoCommand(cmd.get());
    EXPECT_EQ(cmd->done, 1);
    EXPECT_EQ(cmd->GetDocument(), &main);
    EXPECT_EQ(sub->GetCommandStack()->Top(), nullptr);
    auto* state = ObjectCast<CommandState>(main.GetCommandStack()->Top());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetWrapped(), cmd.get());
    EXPECT_EQ(state->GetName(), cmd->GetName());
    // The other documents of the family hear the global change begin and end.
    EXPECT_EQ(sub->GlobalChangeBegins(), 1);
    EXPECT_EQ(sub->GlobalChangeEnds(), 1);
    // Undo answers the wrapper, which passes the call on to cmd. It also ends a global change of
    // its own, raising the ends heard by sub from 1 to 2.
    EXPECT_EQ(main.UndoCommand(), state);
    EXPECT_EQ(cmd->undone, 1);
    EXPECT_EQ(sub->GlobalChangeEnds(), 2);
    sub->Close();
}

TEST_F(DocManCommandCycle, WrappingDependsOnNameAndClass) {
    DocMan doc;
    OPtr<Path> p(PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 10, 10));
    OPtr<MList> list(NewMList());
    list->Append(p.get());
    struct Case {
        int32_t item;
        bool duplicate;
        bool wrapped;
    };
    // Name 33 appears twice because the name alone does not decide: a DuplicateCmd goes on the
    // stack as it is, a counting command of the same name is wrapped.
    for (const Case& c : {Case{33, true, false}, Case{33, false, true}, Case{22, false, true},
                          Case{105, false, true}, Case{36, false, false}}) {
        OPtr<Command> cmd;
        if (c.duplicate)
            cmd = DuplicateCmd::CreateClone(&doc, CommandName(c.item), list.get(), nullptr);
        else
            cmd = NewCountingCmd(&doc, CommandName(c.item));
        doc.DoCommand(cmd.get());
        Command* top = doc.GetCommandStack()->Top();
        EXPECT_EQ(top != cmd.get(), c.wrapped) << c.item;
        EXPECT_EQ(top->IsKindOf(classid::kCommandState), c.wrapped) << c.item;
    }
    // The duplicate ran on its own document: one copy more on the layer.
    EXPECT_EQ(doc.GetDefaultLayer()->GetCount(), 2);
}

// An element whose dependency update queues it again, for ever.
class RequeueingPath : public Path {
    IW_OBJECT_CLASS(RequeueingPath, classid::kPath)
public:
    int updates = 0;
    DocMan* doc = nullptr;
    // Queues itself again during its own update, so the queue never runs empty and only a limit in
    // the drain loop can end it.
    void UpdateAssoc(void*) override {
        ++updates;
        doc->QueueRedraw(this, 1);
    }
};

TEST_F(DocManCommandCycle, DrainLoopsStopAfterFiftyPassesPerElement) {
    DocMan doc;
    OPtr<RequeueingPath> a(NewObject<RequeueingPath>());
    OPtr<RequeueingPath> b(NewObject<RequeueingPath>());
    a->doc = b->doc = &doc;
    doc.QueueRedraw(a.get(), 1);
    doc.QueueRedraw(b.get(), 1);
    doc.QueueRedraw(a.get(), 1);  // queued once
    doc.UpdateAfterChange(false, false);
    // The limit grows with the number of queued elements, two here; the repeated request for a
    // adds nothing. Only the sum is checked, so the split between a and b is left open.
    EXPECT_EQ(a->updates + b->updates, 2 * kDrainPassesPerElement);
    // Switched off, nothing is queued.
    doc.SetRedrawQueueOn(false);
    EXPECT_FALSE(doc.QueueRedraw(a.get(), 1));
}

// A path that asks the document to queue it while its fields are filed.
class QueueingWhileFiledPath : public Path {
    IW_OBJECT_CLASS(QueueingWhileFiledPath, classid::kPath)
public:
    DocMan* doc = nullptr;
    int asked = 0, queued = 0;
    void FileFields(NoteableStream& stream) override {
        ++asked;
        if (doc->QueueRedraw(this, 1))
            ++queued;
        Path::FileFields(stream);
    }
};

// While a container is written, the document queues nothing; afterwards it
// queues again.
TEST_F(DocManCommandCycle, NothingIsQueuedWhileAContainerIsTransferred) {
    DocMan doc;
    OPtr<QueueingWhileFiledPath> path(NewObject<QueueingWhileFiledPath>());
    path->doc = &doc;
    OPtr<IWDoc> file(IWDoc::Create(nullptr, nullptr));
    file->NewContent(true);
    auto* header = static_cast<IWDocHeader*>(file->GetRoot());
    // Placed in the file's block so that writing from the header reaches it. Neither file nor
    // filer is given doc, so the pause in queueing does not depend on which document is written.
    static_cast<Block*>(header->GetBlock())->GetDefaultLayer()->InsertElem(path.get(), kAppendIndex);
    CPtr<Filer> filer = new KVX3Filer();
    filer->SetMagic("KVX3");
    OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
    filer->Write(header, out.get());
    // Proves that filing reached the path; otherwise a queued count of 0 could just mean that
    // nothing was asked.
    EXPECT_GT(path->asked, 0);
    EXPECT_EQ(path->queued, 0);
    EXPECT_TRUE(doc.QueueRedraw(path.get(), 1));
}

TEST_F(DocManCommandCycle, AFailedCommandIsNotLeftToBeUndone) {
    DocMan doc;
    OPtr<CountingCmd> good(NewCountingCmd(&doc));
    doc.DoCommand(good.get());
    // Sets the clean point right after good. The undo and redo below return to this very point, so
    // without the failure the document would count as unmodified at the end.
    doc.MarkSaved();
    OPtr<test::KeyRecorder> rec = NewRecorder();
    rec->Listen(doc, {"CmdBegin", "CmdEnd"});
    OPtr<CountingCmd> bad(NewCountingCmd(&doc));
    bad->failDo = true;
    try {
        doc.DoCommand(bad.get());
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 7);
    }
    // A failed command sends CmdBegin without a CmdEnd, so a listener cannot rely on the two
    // coming in pairs.
    EXPECT_EQ(rec->Count("CmdBegin"), 1);
    EXPECT_EQ(rec->Count("CmdEnd"), 0);
    // Undo reverts the command that ran before, never the failed one.
    EXPECT_EQ(doc.GetCommandStack()->Top(), good.get());
    EXPECT_EQ(doc.UndoCommand(), good.get());
    EXPECT_EQ(bad->undone, 0);
    EXPECT_EQ(doc.RedoCommand(), good.get());
    EXPECT_EQ(doc.RedoCommand(), nullptr);
    // No saved state is claimed for what the failed command may have left.
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(DocManCommandCycle, AFailedCommandLeavesTheUndoneCommandsToBeRedone) {
    DocMan doc;
    OPtr<CountingCmd> first(NewCountingCmd(&doc)), second(NewCountingCmd(&doc));
    doc.DoCommand(first.get());
    doc.DoCommand(second.get());
    doc.UndoCommand();
    OPtr<CountingCmd> bad(NewCountingCmd(&doc));
    // The failure comes while second is undone. Undone commands are dropped only once a new
    // command has run, so both stay on the stack and second can still be redone.
    bad->failDo = true;
    EXPECT_THROW(doc.DoCommand(bad.get()), ExceptionRec);
    EXPECT_EQ(doc.GetCommandStack()->Top(), first.get());
    EXPECT_EQ(doc.GetCommandStack()->GetKept(), 2);
    EXPECT_EQ(doc.GetValue("DoneCmd"), second.get());
    EXPECT_EQ(doc.RedoCommand(), second.get());
    EXPECT_EQ(second->redone, 1);
    EXPECT_EQ(doc.GetValue("UndoneCmd"), second.get());
    EXPECT_EQ(doc.RedoCommand(), nullptr);
    // A command that runs drops them as before.
    doc.UndoCommand();
    OPtr<CountingCmd> good(NewCountingCmd(&doc));
    doc.DoCommand(good.get());
    // Again 2, but now first and good, since good replaced the undone second. The single reference
    // left to second is the one held here, so the stack has let go of it.
    EXPECT_EQ(doc.GetCommandStack()->GetKept(), 2);
    EXPECT_EQ(doc.RedoCommand(), nullptr);
    EXPECT_EQ(second->GetRefCount(), 1);
}

// --- Publication

class DocManPublication : public test::ElementTest {};

TEST_F(DocManPublication, NotificationsOutsideABracketPublishOnceAtIdle) {
    DocMan doc;
    // The pending entries are not kept per document, so whatever already waits is flushed first
    // and cannot enter the count of 1 below.
    FlushPendingDocChanges();
    OPtr<test::KeyRecorder> rec = NewRecorder();
    rec->Listen(doc, {"UpdateInProgress"});
    // Three notifications merge into one pending entry, and nothing is sent until the flush.
    for (int i = 0; i < 3; ++i)
        doc.NotifyChanges(false);
    EXPECT_EQ(rec->Count("UpdateInProgress"), 0);
    EXPECT_EQ(PendingDocChangeCount(), 1);
    EXPECT_TRUE(IdleUpdateRequested());
    FlushPendingDocChanges();
    EXPECT_EQ(rec->Count("UpdateInProgress"), 2);  // Yes, then No
    EXPECT_EQ(PendingDocChangeCount(), 0);
}

TEST_F(DocManPublication, InsideABracketEveryNotificationPublishes) {
    DocMan doc;
    OPtr<test::KeyRecorder> rec = NewRecorder();
    rec->Listen(doc, {"UpdateInProgress"});
    BeginSyncChangeNotify();
    doc.NotifyChanges(false);
    doc.NotifyChanges(false);
    EXPECT_EQ(rec->Count("UpdateInProgress"), 4);
    EndSyncChangeNotify();
    // This end has no matching begin, and the count must stop at 0. At -1 the next begin would
    // only bring it back to 0, and its notifications would wait for idle.
    EndSyncChangeNotify();
    EXPECT_EQ(SyncChangeNotifyCount(), 0);
    doc.NotifyChanges(false);
    EXPECT_EQ(rec->Count("UpdateInProgress"), 4);
    EXPECT_EQ(PendingDocChangeCount(), 1);
}

TEST_F(DocManPublication, KeysGoOutInOrderBetweenUpdateInProgress) {
    DocMan doc;
    doc.PublishChanges(false);
    OPtr<test::KeyRecorder> rec = NewRecorder();
    rec->Listen(doc, {"UpdateInProgress", "DocAlterStatus", "ChangedFlags", "ColorList", "ColorChanged",
                      "CurrentLayer", "LayerList", "LayerChanged", "Selection", "StyleList", "StyleChanged",
                      "DashPatterns", "Arrowheads"});
    Block* block = doc.AccessBlock();
    OPtr<Object> color(test::Cmyk(0, 0, 0, 65535));
    // The fields are set in another order than the keys expected, arrowheads before layers for
    // example, so the order heard comes from PublishChanges itself.
    doc.Changes().flagsChanged = true;
    doc.Changes().alterStatus = SharedYes();
    doc.Changes().arrowheads = block->GetArrowheads();
    doc.Changes().dashPatterns = block->GetDashPatterns();
    doc.Changes().styleList = block->GetStyleList();
    doc.Changes().changedLayer = doc.GetDefaultLayer();
    doc.Changes().layerList = block->GetLayerList();
    doc.Changes().currentLayer = doc.GetDefaultLayer();
    // One changed colour brings out both ColorList and ColorChanged, though the list itself was
    // not recorded. The null after it is ignored, as ColorChanged is expected once.
    doc.AddChangedColor(color.get());
    doc.AddChangedColor(nullptr);
    doc.MarkSelectionStale(true);
    doc.PublishChanges(false);
    const std::vector<std::string> expected = {
        "UpdateInProgress", "DocAlterStatus", "ChangedFlags", "ColorList", "ColorChanged", "CurrentLayer",
        "LayerList", "LayerChanged",
        // The selection summary, told first, republishes the current layer.
        "CurrentLayer", "Selection", "StyleList", "DashPatterns", "Arrowheads", "UpdateInProgress"};
    EXPECT_EQ(rec->Keys(), expected);
    EXPECT_EQ(rec->seen.front().second, SharedYes());
    EXPECT_EQ(rec->seen.back().second, SharedNo());
    // The record was cleared: the next publication only brackets.
    rec->seen.clear();
    doc.PublishChanges(false);
    EXPECT_EQ(rec->Count("ColorList"), 0);
    EXPECT_EQ(rec->Count("Arrowheads"), 0);
}

TEST_F(DocManPublication, PublishAllSendsTheBlockLists) {
    DocMan doc;
    OPtr<test::KeyRecorder> rec = NewRecorder();
    rec->Listen(doc, {"Block", "ColorList", "DashPatterns", "LayerList", "Arrowheads", "StyleList"});
    // The full publication has its own order: the layer list follows the dash patterns here but
    // precedes them when recorded changes go out.
    doc.PublishChanges(true);
    const std::vector<std::string> expected = {"Block",      "ColorList",  "DashPatterns",
                                               "LayerList",  "Arrowheads", "StyleList"};
    EXPECT_EQ(rec->Keys(), expected);
    EXPECT_EQ(doc.GetValue("Block"), doc.AccessBlock());
}

// --- Modified state

class DocManModified : public test::ElementTest {};

TEST_F(DocManModified, UndoingPastTheSavePointThenDoingLeavesItNeverClean) {
    DocMan doc;
    OPtr<CountingCmd> a(NewCountingCmd(&doc));
    OPtr<CountingCmd> b(NewCountingCmd(&doc));
    doc.DoCommand(a.get());
    doc.MarkSaved();
    EXPECT_FALSE(doc.IsModified());
    doc.UndoCommand();
    EXPECT_TRUE(doc.IsModified());
    doc.RedoCommand();
    EXPECT_FALSE(doc.IsModified());
    doc.UndoCommand();
    // Running b drops the undone a, the only way back to the saved state. The depth is then 1,
    // just as it was at the save, so a bare comparison of counts would take the document for a
    // saved one.
    doc.DoCommand(b.get());
    doc.UndoCommand();
    EXPECT_TRUE(doc.IsModified());  // count back at 0, yet never clean
    DocMan::SetSaveHookForTesting(+[](DocMan*) { return true; });
    EXPECT_TRUE(doc.Save());
    EXPECT_FALSE(doc.IsModified());
}

// A sub-document answers with the state of its main: both the command and the save happen on main,
// and sub follows.
TEST_F(DocManModified, ASubDocumentIsModifiedWithItsMain) {
    DocMan main;
    OPtr<DocMan> sub(DocMan::Create(&main));
    EXPECT_FALSE(sub->IsModified());
    OPtr<CountingCmd> cmd(NewCountingCmd(&main));
    main.DoCommand(cmd.get());
    EXPECT_TRUE(sub->IsModified());
    main.MarkSaved();
    EXPECT_FALSE(sub->IsModified());
    sub->Close();
}

// SetModified leaves the board value alone until the next publication, so a reader of
// DocAlterStatus can meanwhile see No for a modified document.
TEST_F(DocManModified, SetModifiedPublishesTheAlterStatusAtTheNextPublication) {
    DocMan doc;
    doc.PublishChanges(false);
    EXPECT_EQ(doc.GetValue("DocAlterStatus"), SharedNo());
    doc.SetModified(true);
    EXPECT_EQ(doc.GetValue("DocAlterStatus"), SharedNo());
    doc.PublishChanges(false);
    EXPECT_EQ(doc.GetValue("DocAlterStatus"), SharedYes());
    doc.SetModified(false);
    doc.PublishChanges(false);
    EXPECT_EQ(doc.GetValue("DocAlterStatus"), SharedNo());
    EXPECT_FALSE(doc.IsModified());
}

// --- Values

class DocManValues : public test::ElementTest {};

TEST_F(DocManValues, SwapValuesExchangesAndReturnsTheFormer) {
    DocMan doc;
    OPtr<MString> one(NewMString("1"));
    OPtr<MQuickDict> values(NewMQuickDict(true));
    values->Set(MNameIntern("ConstrainAngle"), one.get());
    Object* before = doc.GetValue("ConstrainAngle");
    OPtr<MQuickDict> previous(doc.SwapValues(values.get()));
    EXPECT_EQ(doc.GetValue("ConstrainAngle"), one.get());
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->Lookup(MNameIntern("ConstrainAngle")), before);
    OPtr<MQuickDict> empty(NewMQuickDict(true));
    // With nothing to swap the answer is null and not an empty dictionary, so a caller must check
    // it before use.
    EXPECT_EQ(doc.SwapValues(empty.get()), nullptr);
    EXPECT_EQ(doc.SwapValues(nullptr), nullptr);
}

TEST_F(DocManValues, NamedSettingsAndHexEncoding) {
    DocMan doc;
    EXPECT_EQ(doc.GetDocPropValue("PrintAreaInfo"), nullptr);
    OPtr<MString> area(NewMString("0 0 10 10"));
    doc.SetDocPropValue("PrintAreaInfo", area.get());
    EXPECT_EQ(doc.GetDocPropValue("PrintAreaInfo"), area.get());
    const uint8_t bytes[] = {0x00, 0x9F, 0xA5, 0xFF};
    char out[9] = {};
    EXPECT_EQ(HexEncodeBytes(bytes, 0, out), out);
    // Two digits are written per byte and the answer points just past the last one: 4 bytes give
    // out + 8, none give out itself. The ninth place of the zeroed buffer ends the string.
    EXPECT_EQ(HexEncodeBytes(bytes, 4, out), out + 8);
    EXPECT_STREQ(out, "009FA5FF");
}

TEST_F(DocManValues, TheBoardNamesTheDocumentUntilItCloses) {
    OPtr<DocMan> doc(DocMan::Create());
    EXPECT_EQ(DocManFromManager(doc.get()), doc.get());
    EXPECT_EQ(doc->GetBoard()->GetParent(), GetAppBoard());
    EXPECT_EQ(doc->GetValue("LayerList"), doc->AccessBlock()->GetLayerList());
    doc->Close();
    // The object still lives through the OPtr; closing alone is enough for it no longer to be
    // found.
    EXPECT_EQ(DocManFromManager(doc.get()), nullptr);
    EXPECT_TRUE(doc->IsClosed());
}

TEST_F(DocManValues, FamilyIteratorListsSubDocumentsThenTheMain) {
    DocMan main;
    OPtr<DocMan> a(DocMan::Create(&main));
    OPtr<DocMan> b(DocMan::Create(&main));
    // If either call took effect, the walk below would meet a twice or reach main too early.
    main.AddSubDocument(a.get());  // not twice
    main.AddSubDocument(&main);    // not itself
    // The walk is the same from either start, so the result does not depend on which member asks.
    for (DocMan* start : {&main, a.get()}) {
        DocManIterator it(start);
        EXPECT_EQ(it.Next(), a.get());
        EXPECT_EQ(it.Next(), b.get());
        EXPECT_EQ(it.Next(), &main);
        EXPECT_EQ(it.Next(), nullptr);
    }
    a->Close();
    b->Close();
}

// --- Scripted sequence checked against the board after each step

class DocManScriptOracle : public test::ElementTest {};

TEST_F(DocManScriptOracle, BoardValuesFollowEachStep) {
    DocMan doc;
    OPtr<CountingCmd> a(NewCountingCmd(&doc));
    OPtr<CountingCmd> b(NewCountingCmd(&doc));
    enum class Op { kDo, kUndo, kRedo, kSave };
    struct Step {
        Op op;
        CountingCmd* cmd;
        Object* undone;
        Object* done;
        bool modified;
    };
    // The depth runs 1, 2, 1, save, 2, 1, 0, 0, 1, save. After the first save, modified is false
    // exactly where the depth is 1 again; the second undo in a row at 0 changes nothing.
    const Step steps[] = {
        {Op::kDo, a.get(), a.get(), nullptr, true},     {Op::kDo, b.get(), b.get(), nullptr, true},
        {Op::kUndo, nullptr, a.get(), b.get(), true},   {Op::kSave, nullptr, a.get(), b.get(), false},
        {Op::kRedo, nullptr, b.get(), nullptr, true},   {Op::kUndo, nullptr, a.get(), b.get(), false},
        {Op::kUndo, nullptr, nullptr, a.get(), true},   {Op::kUndo, nullptr, nullptr, a.get(), true},
        {Op::kRedo, nullptr, a.get(), b.get(), false},  {Op::kSave, nullptr, a.get(), b.get(), false},
    };
    int index = 0;
    for (const Step& s : steps) {
        switch (s.op) {
        case Op::kDo:
            doc.DoCommand(s.cmd);
            break;
        case Op::kUndo:
            doc.UndoCommand();
            break;
        case Op::kRedo:
            doc.RedoCommand();
            break;
        case Op::kSave:
            doc.MarkSaved();
            break;
        }
        // DocAlterStatus reaches the board only with a publication, so each step forces one before
        // the values are compared.
        FlushPendingDocChanges();
        doc.PublishChanges(false);
        EXPECT_EQ(doc.GetValue("UndoneCmd"), s.undone) << "step " << index;
        EXPECT_EQ(doc.GetValue("DoneCmd"), s.done) << "step " << index;
        EXPECT_EQ(doc.IsModified(), s.modified) << "step " << index;
        EXPECT_EQ(doc.GetValue("DocAlterStatus"), MStringFromBool(s.modified)) << "step " << index;
        ++index;
    }
    // Of the four undos two hit b, one hit a and one found nothing; a ran once and was redone
    // once.
    EXPECT_EQ(a->done + a->redone, 2);
    EXPECT_EQ(a->undone, 1);
}

}  // namespace
}  // namespace iw

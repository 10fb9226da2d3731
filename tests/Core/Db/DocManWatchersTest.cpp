// The document manager's layer flush, document bounds, watcher notices and
// the page and unit steps of its value hook.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocWatchers.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Watcher.h"
#include "Core/Object/MList.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/UnitHandler.h"
#include "DocManTestUtil.h"
#include "Core/Props/VMpObj.h"

namespace iw {
namespace {

using test::PlaceRect;

// Each test builds its own DocMan, drives it through its "Watchers" list, its board values or
// direct calls, and checks what came out. Logging watchers are appended to that list and write to
// one vector shared between them, so the order across watchers shows as well as the order of
// notices. Board keys are heard apart from that, by a KeyRecorder that subscribes to the
// document's board. Set-up steps such as placing a path can fill the log too, so a test clears it
// just before the step it measures.
class DocManWatchers : public test::ElementTest {};

// Logs every notice and hook it hears as "<name>:<what>".
class LoggingWatcher : public Watcher {
    IW_OBJECT_CLASS(LoggingWatcher, classid::kWatcher)
public:
    std::string name;
    std::vector<std::string>* log = nullptr;
    // The object of the latest notice, kept as a bare pointer and overwritten each time; the tests
    // only compare its address.
    Object* last = nullptr;
    // Remembers the object even when no log is set, so a watcher without a log can still be asked
    // what it heard last.
    void Note(const char* what, Object* object) {
        last = object;
        if (log)
            log->push_back(name + ":" + what);
    }
    // The digits logged by the numbered hooks are the codes given to NotifyWatchers, so a log
    // entry names the code that reached the hook.
    void OnSelector2(Object* o) override { Note("2", o); }
    void OnSelector3(Object* o) override { Note("3", o); }
    // Answers null, and the hook of the next watcher is still expected to run: the notice test
    // wants "b:14" followed by "a:14".
    Object* OnSelector14(Object* o) override {
        Note("14", o);
        return nullptr;
    }
    int32_t OnSelector15(Object* o) override {
        Note("15", o);
        return 0;
    }
    void OnSelector18(Object* o, Word) override { Note("18", o); }
    void OnSelector19(Object* o, Word) override { Note("19", o); }
    void CopyBegin(Object* o) override { Note("CopyBegin", o); }
    // Only the first object is remembered; the second one and the flag are dropped, here as in the
    // other hooks with extra arguments.
    void Pasted(Object* o, Object*, bool) override { Note("Pasted", o); }
    void ElementCopied(Element* e, Element*) override { Note("ElementCopied", e); }
    void CopiesMade(Object* o, Object*) override { Note("CopiesMade", o); }
    void ElementChanged(Element* e, int32_t) override { Note("ElementChanged", e); }
    void CopyDone(Object* o) override { Note("CopyDone", o); }
};

// Appends at the end of the list, so a watcher added later is told earlier. The returned pointer
// lets the test reach the watcher's fields while the document uses it.
OPtr<LoggingWatcher> AddWatcher(DocMan& doc, const char* name, std::vector<std::string>* log) {
    OPtr<LoggingWatcher> w(NewObject<LoggingWatcher>());
    w->name = name;
    w->log = log;
    ObjectCast<MList>(doc.GetValue("Watchers"))->Append(w.get());
    return w;
}

TEST_F(DocManWatchers, ANewDocumentRegistersItsLinkManagerAndSymbolWatcher) {
    DocMan doc;
    // The list lives on the document's board as a plain value, which is how the other tests add
    // and remove watchers.
    auto* watchers = ObjectCast<MList>(doc.GetValue("Watchers"));
    ASSERT_NE(watchers, nullptr);
    // The run-around watcher of the text subsystem comes first.
    ASSERT_EQ(watchers->Count(), 3);
    EXPECT_TRUE(watchers->At(0)->IsClass(classid::kRunArndWatcher));
    EXPECT_TRUE(watchers->At(0)->IsKindOf(classid::kWatcher));
    auto* links = ObjectCast<LinkMgr>(watchers->At(1));
    ASSERT_NE(links, nullptr);
    EXPECT_TRUE(watchers->At(2)->IsKindOf(classid::kSymbolWatcher));
    EXPECT_TRUE(watchers->At(2)->IsKindOf(classid::kWatcher));
    // The board value and the list entry are one object, not two managers of the same class.
    EXPECT_EQ(doc.GetValue("LinkManager"), links);
    EXPECT_EQ(links->GetBoard(), doc.GetBoard());
    EXPECT_EQ(links->GetLinks()->Count(), 0);
    EXPECT_EQ(links->GetTouchedLinks()->Count(), 0);
    // Two documents have watchers of their own.
    DocMan other;
    EXPECT_NE(other.GetValue("LinkManager"), links);
}

// The link manager follows the document's notices: an edit touches each
// link set holding the element (or one inside it) once, the end of an
// update forgets them, "DocClosing" clears "LinkManager"; its aide keeps
// the embedding object, which hears notice 4 only while it is set.
TEST_F(DocManWatchers, TheLinkManagerTouchesTheLinksOfEditedElementsAndLeavesOnClosing) {
    DocMan doc;
    auto* links = ObjectCast<LinkMgr>(doc.GetValue("LinkManager"));
    ASSERT_NE(links, nullptr);
    Element* a = PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 10, 10);
    Element* b = PlaceRect(doc, doc.GetDefaultLayer(), 20, 0, 30, 10);
    OPtr<MList> holdsA(NewMList()), holdsB(NewMList());
    holdsA->Append(a);
    holdsB->Append(b);
    links->GetLinks()->Append(holdsA.get());
    links->GetLinks()->Append(holdsB.get());
    links->ElementChanged(static_cast<Element*>(a), 0);
    // A second notice for the same element, through another hook. The set holding it is already
    // touched, so the count stays 1, and the set holding only the other path is not in the list.
    links->OnSelector18(a, 0);
    ASSERT_EQ(links->GetTouchedLinks()->Count(), 1) << "each set once";
    EXPECT_EQ(links->GetTouchedLinks()->At(0), holdsA.get());
    OPtr<MList> both(NewMList());
    both->Append(a);
    both->Append(b);
    // The first path's set is touched already, so this list adds just the second one: 1 becomes 2.
    links->OnSelector19(both.get(), 0);
    EXPECT_EQ(links->GetTouchedLinks()->Count(), 2) << "a list touches each entry's sets";
    // The end of an update forgets them; its start keeps them.
    doc.SetCurrent("UpdateInProgress", MStringFromBool(true));
    EXPECT_EQ(links->GetTouchedLinks()->Count(), 2);
    doc.SetCurrent("UpdateInProgress", MStringFromBool(false));
    EXPECT_EQ(links->GetTouchedLinks()->Count(), 0);
    // The sets are taken out here, so the closing step at the end runs on a link manager with no
    // links.
    links->GetLinks()->RemoveAll();

    // A plain local object handed over by address. It is destroyed before the document, so the
    // aide must have let go of it by then; the later call with null sees to that.
    struct Embed : EmbedObjectLink {
        std::vector<int32_t> notices;
        void EmbedNotify(int32_t notice) override { notices.push_back(notice); }
    } embed;
    auto* aide = ObjectCast<LinkMgrAide>(links->GetAide());
    ASSERT_NE(aide, nullptr);
    EXPECT_EQ(aide->GetClassId(), classid::kLinkMgrAide);
    EXPECT_FALSE(aide->IsEmbedded());
    // No embedding object is set yet, so this call must pass without effect.
    aide->NotifyContainer();
    aide->SetEmbedObject(&embed);
    EXPECT_TRUE(aide->IsEmbedded());
    aide->NotifyContainer();
    aide->SetEmbedObject(nullptr);
    aide->NotifyContainer();
    // Three calls were made and one arrived, the one between setting and clearing. The braces give
    // a vector with the single element 4, not four zeros.
    EXPECT_EQ(embed.notices, std::vector<int32_t>{4});

    doc.SetCurrent("DocClosing", MStringFromBool(true));
    EXPECT_EQ(doc.GetValue("LinkManager"), nullptr);
}

TEST_F(DocManWatchers, NoticesAndHooksGoFromTheLastWatcherToTheFirst) {
    DocMan doc;
    std::vector<std::string> log;
    OPtr<LoggingWatcher> a = AddWatcher(doc, "a", &log);
    // A manager that is no Watcher is never told.
    OPtr<test::KeyRecorder> bystander = test::NewRecorder();
    // Placed between the two loggers: after the three built-in watchers, the first logger is at
    // index 3, this one at 4 and the second logger at 5. The walk therefore has to step over it to
    // get from one logger to the other.
    ObjectCast<MList>(doc.GetValue("Watchers"))->Append(bystander.get());
    OPtr<LoggingWatcher> b = AddWatcher(doc, "b", &log);
    Path* p = PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 1, 1);
    log.clear();
    OPtr<Object> command(NewMList());
    // Code 7 reaches no hook that the loggers record. The other six codes, heard by two watchers,
    // give the twelve entries expected below.
    for (int32_t code : {2, 3, 14, 15, 18, 19, 7})
        doc.NotifyWatchers(code, command.get());
    const std::vector<std::string> notices = {"b:2",  "a:2",  "b:3",  "a:3",  "b:14", "a:14",
                                              "b:15", "a:15", "b:18", "a:18", "b:19", "a:19"};
    EXPECT_EQ(log, notices);
    EXPECT_EQ(a->last, command.get());
    log.clear();
    doc.TellWatchersCopyBegin(p);
    doc.TellWatchersPasted(p, nullptr, true);
    // ReportCopy is the call behind ElementCopied, and NotifyWatchersChanged further down the one
    // behind ElementChanged; the log shows the hook's name, not the caller's.
    doc.ReportCopy(p, p);
    doc.TellWatchersCopiesMade(p, p);
    doc.NotifyWatchersChanged(p, 0);
    doc.TellWatchersCopyDone(p);
    const std::vector<std::string> hooks = {"b:CopyBegin",   "a:CopyBegin",    "b:Pasted",         "a:Pasted",
                                            "b:ElementCopied", "a:ElementCopied", "b:CopiesMade",     "a:CopiesMade",
                                            "b:ElementChanged", "a:ElementChanged", "b:CopyDone", "a:CopyDone"};
    EXPECT_EQ(log, hooks);
}

// A watcher that takes itself out of the list when it hears a notice.
class LeavingWatcher : public Watcher {
    IW_OBJECT_CLASS(LeavingWatcher, classid::kWatcher)
public:
    // Not owned; the test must set it before the first notice, since the hook uses it unchecked.
    MList* list = nullptr;
    int heard = 0;
    void OnSelector2(Object*) override {
        ++heard;
        // Shrinks the list in the middle of the walk. The test's own OPtr still holds the watcher
        // while this runs.
        list->Remove(this);
    }
};

TEST_F(DocManWatchers, AWatcherMayLeaveWhileItIsTold) {
    DocMan doc;
    auto* list = ObjectCast<MList>(doc.GetValue("Watchers"));
    std::vector<std::string> log;
    OPtr<LoggingWatcher> first = AddWatcher(doc, "first", &log);
    // Counted with the logger in the list but before the leaving watcher joins, so an equal count
    // afterwards proves the removal.
    const int32_t before = list->Count();
    OPtr<LeavingWatcher> leaving(NewObject<LeavingWatcher>());
    leaving->list = list;
    list->Append(leaving.get());
    // With three built-in watchers the logger is at index 3 and the leaving one at 4. Index 4 is
    // told first and removes itself, and the walk must still reach index 3 exactly once.
    doc.NotifyWatchers(2, nullptr);
    EXPECT_EQ(leaving->heard, 1);
    EXPECT_EQ(log, std::vector<std::string>{"first:2"});
    EXPECT_EQ(list->Count(), before);
}

TEST_F(DocManWatchers, FlushingLayerChangesReportsTheMarkedLayersOnce) {
    DocMan doc;
    std::vector<std::string> log;
    OPtr<LoggingWatcher> w = AddWatcher(doc, "w", &log);
    Layer* marked = doc.GetDefaultLayer();
    Path* a = PlaceRect(doc, marked, 0, 0, 1, 1);
    PlaceRect(doc, marked, 2, 2, 3, 3);
    Layer* other = test::AddLayer(doc, kLayerVisible | kLayerForeground);
    // A path on the layer that stays unmarked; a flush that ignored the marks would report it as
    // well.
    PlaceRect(doc, other, 4, 4, 5, 5);
    OPtr<List> selection(NewList());
    selection->Append(a);
    doc.SetSelection(selection.get(), false);
    // Placing the paths changed the document, so it is marked saved here; otherwise the later
    // IsModified check would prove nothing.
    doc.MarkSaved();
    ASSERT_FALSE(doc.IsModified());
    OPtr<test::KeyRecorder> recorder = test::NewRecorder();
    recorder->Listen(doc, {"CmdBegin", "CmdEnd"});
    // The layers panel hid the layer and marked it.
    marked->SetLayerFlags(static_cast<uint16_t>(marked->GetLayerFlags() & ~kLayerVisible));
    // This is the mark the flush looks for. The flush sets it back to 0, which is why the second
    // flush finds nothing to do.
    marked->SetTransient(1);
    log.clear();
    doc.FlushLayerChanges();
    // The count matches the two paths on the marked layer. The log does not tell which element was
    // reported.
    EXPECT_EQ(log, (std::vector<std::string>{"w:ElementChanged", "w:ElementChanged"}));
    EXPECT_EQ(marked->GetTransient(), 0);
    EXPECT_EQ(recorder->Keys(), (std::vector<std::string>{"CmdBegin", "CmdEnd"}));
    EXPECT_EQ(doc.GetSelection()->Count(), 0);  // the hidden layer's element left the selection
    EXPECT_TRUE(doc.IsModified());
    // Nothing marked: nothing happens.
    log.clear();
    // Clears the modified state left by the first flush, so the last check shows that an idle
    // flush does not set it.
    doc.MarkSaved();
    doc.FlushLayerChanges();
    EXPECT_TRUE(log.empty());
    // The recorder was not cleared, so two keys means the idle flush opened no command.
    EXPECT_EQ(recorder->Keys().size(), 2u);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(DocManWatchers, DocumentBoundsCentreThePagesInTheGivenArea) {
    DocMan doc;
    MList* pages = doc.GetHeader()->GetPageList();
    ASSERT_NE(pages, nullptr);
    ASSERT_GT(pages->Count(), 0);
    // A second page beside the first one.
    OPtr<VMpObj> second(NewPageRecord(0, 0, false, 200 * kFixedOne, 100 * kFixedOne));
    const TagValue x = TagValue::Fixed(1000 * kFixedOne);
    const TagValue y = TagValue::Fixed(-50 * kFixedOne);
    // With its width of 200 and height of 100, the page spans x 1000 to 1200 and y -50 to 50,
    // which stretches the union on more than one side.
    second->PutTag(tag::kPageX, &x);
    second->PutTag(tag::kPageY, &y);
    pages->Append(second.get());
    // The union, computed here from the page tags.
    FixedRect all{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t i = 0; i < pages->Count(); ++i) {
        TagValue px, py, pw, ph;
        pages->At(i)->GetTag(tag::kPageX, &px);
        pages->At(i)->GetTag(tag::kPageY, &py);
        pages->At(i)->GetTag(tag::kPageWidth, &pw);
        pages->At(i)->GetTag(tag::kPageHeight, &ph);
        all.x0 = std::min(all.x0, px.AsFixed());
        all.y0 = std::min(all.y0, py.AsFixed());
        all.x1 = std::max(all.x1, px.AsFixed() + pw.AsFixed());
        all.y1 = std::max(all.y1, py.AsFixed() + ph.AsFixed());
    }
    const Fixed w = all.x1 - all.x0;
    const Fixed h = all.y1 - all.y0;
    struct Case {
        Fixed width, height;
        Fixed dx, dy;  // expected growth on each side
    };
    // Each growth is half the difference between the given size and the union, cut towards zero.
    // The small numbers are raw Fixed steps: 3 / 2 gives 1 and -3 / 2 gives -1, while 1 / 2 and -1
    // / 2 give 0. A right shift would round the negative ones down to -2 and -1.
    const Case cases[] = {
        {w, h, 0, 0},
        {w + 200 * kFixedOne, h + 100 * kFixedOne, 100 * kFixedOne, 50 * kFixedOne},
        {w + 3, h + 1, 1, 0},        // halves truncated
        {w - 3, h - 1, -1, 0},       // towards zero when the area is smaller
        {w - 100 * kFixedOne, h, -50 * kFixedOne, 0},
    };
    for (const Case& c : cases) {
        // The cases run on one document in turn, so each must start again from the pages and not
        // from the bounds left by the case before. An odd difference loses a step: asking for w +
        // 3 yields w + 2.
        doc.SetDocumentBounds(c.width, c.height);
        FixedRect b;
        doc.GetBounds(&b);
        EXPECT_EQ(b.x0, all.x0 - c.dx);
        EXPECT_EQ(b.x1, all.x1 + c.dx);
        EXPECT_EQ(b.y0, all.y0 - c.dy);
        EXPECT_EQ(b.y1, all.y1 + c.dy);
    }
    pages->Remove(second.get());
    PageSetGuideGroup(second.get(), nullptr);  // the page and its guide group hold each other
}

TEST_F(DocManWatchers, TheCurrentPageGivesTheUnitsItsOriginAndGrid) {
    DocMan doc;
    IWDocHeader* header = doc.GetHeader();
    auto* page = dynamic_cast<Fileable*>(header->GetPageList()->At(0));
    ASSERT_NE(page, nullptr);
    const TagValue ox = TagValue::Fixed(100 * kFixedOne);
    const TagValue oy = TagValue::Fixed(200 * kFixedOne);
    page->PutTag(tag::kPagePlacedX, &ox);
    page->PutTag(tag::kPagePlacedY, &oy);
    header->colourMode = 4;  // millimetres
    header->fixed2[IWDocHeader::kFixK] = 9 * kFixedOne;
    header->fixed2[IWDocHeader::kFixL] = 2 * kFixedOne;
    OPtr<test::KeyRecorder> recorder = test::NewRecorder();
    // Subscribed before the page is set, so the count covers that step alone: units, origin and
    // grid change together but "Units" is published once.
    recorder->Listen(doc, {"Units"});
    doc.SetValue("CurrentPage", page);
    auto* units = ObjectCast<UnitHandler>(doc.GetValue("Units"));
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(recorder->Count("Units"), 1);
    EXPECT_EQ(units->GetUnits(), 4);
    EXPECT_EQ(units->GetOriginX(), 100 * kFixedOne);
    EXPECT_EQ(units->GetOriginY(), 200 * kFixedOne);
    int32_t num = 0, den = 0;
    units->GetGrid(&num, &den);
    // The header holds the grid as Fixed values, 9 and 2 times kFixedOne; the unit object hands
    // back the plain integers.
    EXPECT_EQ(num, 9);
    EXPECT_EQ(den, 2);
    // Unit code 8: the header's own unit object is taken (a copy).
    OPtr<UnitHandler> own(NewUnitHandler());
    own->SetUnits(2);
    header->SetColourProfile(own.get());
    // Setting the unit object is what moves the code from 4 to 8; the test does not write it.
    ASSERT_EQ(header->colourMode, 8);
    // Goes through null so that setting the same page again is a real change of value.
    doc.SetValue("CurrentPage", nullptr);
    doc.SetValue("CurrentPage", page);
    // Fetched again, because the board may now hold a different object than the one read earlier.
    units = ObjectCast<UnitHandler>(doc.GetValue("Units"));
    ASSERT_NE(units, nullptr);
    EXPECT_NE(units, own.get());
    EXPECT_EQ(units->GetUnits(), 2);
    // The copy takes its units from the header's object but its origin still from the page's tags.
    EXPECT_EQ(units->GetOriginX(), 100 * kFixedOne);
}

TEST_F(DocManWatchers, AChangedPageListIsSortedForReadingAndPublishedAgain) {
    DocMan doc;
    OPtr<MList> pages(NewMList(classid::kVMpObj));
    // Document y grows upwards: the page at y 500 is read first.
    OPtr<VMpObj> lower(NewPageRecord(0, 0, false, 100 * kFixedOne, 100 * kFixedOne));
    OPtr<VMpObj> upper(NewPageRecord(0, 0, false, 100 * kFixedOne, 100 * kFixedOne));
    const TagValue high = TagValue::Fixed(500 * kFixedOne);
    upper->PutTag(tag::kPageY, &high);
    // Appended in the wrong reading order on purpose, so the sort has to swap them.
    pages->Append(lower.get());
    pages->Append(upper.get());
    doc.SetValue("PageList", pages.get());
    // Created after the list was put on the board, so that first publication is not counted.
    OPtr<test::KeyRecorder> recorder = test::NewRecorder();
    recorder->Listen(doc, {"PageList", "CurrentPage"});
    // The list changed in place and its pointer is the same, so the document has to be told. It
    // recognises the list as its page list, sorts that very object and publishes the key again.
    doc.SetItemChange(pages.get());
    ASSERT_EQ(pages->Count(), 2);
    EXPECT_EQ(pages->At(0), upper.get());  // top to bottom
    EXPECT_EQ(pages->At(1), lower.get());
    EXPECT_EQ(recorder->Count("PageList"), 1);
    EXPECT_EQ(recorder->Count("CurrentPage"), 0);
    // Another object changing in place leaves the page keys alone.
    OPtr<Object> other(NewMList());
    doc.SetItemChange(other.get());
    EXPECT_EQ(recorder->Count("PageList"), 1);
    // Takes the list off the board before the pages' guide groups are cut loose.
    doc.SetValue("PageList", nullptr);
    // The pages and their guide groups hold each other.
    for (VMpObj* page : {lower.get(), upper.get()})
        PageSetGuideGroup(page, nullptr);
}

}  // namespace
}  // namespace iw

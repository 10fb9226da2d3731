// Document windows: the window's board and class, titles of one and two
// windows, the minimum size, closing with and without the save question,
// keys, drops, and the window drawn to pixels.
#include "tests/support/FrameworkSupport.h"

#include "tests/support/WindowPixels.h"

#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentWindow.h"
#include "Core/Db/IWDoc.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Render/Canvas.h"
#include "Core/Math/FixedMatrix.h"
#include "Win/Framework/CustomControl.h"
#include "Core/Object/IWFile.h"
#include "Win/View/IWWindow.h"
#include "Core/Props/Prefs.h"
#include "Core/Db/DocPrinter.h"
#include "Core/Db/FontNameList.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "platform/print.h"
#include "Win/View/Rulers.h"
#include "Win/View/ScrollView.h"
#include "platform/dnd.h"

namespace fwtest {
namespace docwindowtest {

using iw::Fixed;
using iw::kFixedOne;
using plat::Ev;

// The hooks set in SetUp capture nothing from the fixture, so whatever a test wants to steer or
// count passes through this struct.
struct Record {
    int asks = 0;
    // What the save question returns: 0 keeps the window, 2 lets it close. The rendering test also
    // uses 99 to make its writer raise.
    int answer = 2;
    // Sums the nested close's result plus one, so a close that ran and answered 0 leaves 1, while
    // 0 means no nested close was delivered.
    int reentered = 0;
    // Window to close again from inside the save question; 0 turns this off.
    plat::WindowId closeAgain = 0;
    std::vector<std::pair<Fixed, Fixed>> nudges;
    int deletes = 0;
    std::vector<iw::FixedPoint> colourDrops;
    std::string chars;
    int alerts = 0;
};
// Points at the running fixture's record between SetUp and TearDown. The hooks dereference it
// without a check, so they must not run outside that span.
Record* gRecord = nullptr;

// A view that can take the keyboard target and logs each character it is handed, which shows what
// a key press was turned into.
class KeyTarget : public iw::MView {
public:
    bool AcceptsTarget() override { return true; }
    iw::Word HandleChar(int16_t ch) override {
        gRecord->chars.push_back(static_cast<char>(ch));
        return 1;
    }
};

// The SWF test viewer: a document window that counts as a test window.
class SWFTestWindow : public iw::IWWindow {
public:
    bool IsSWFViewer() const override { return true; }
};

// Each test gets a fresh application board, a document whose file is Report.iwd, and hooks that
// write to the record. No window exists until a test opens one.
class DocumentWindows : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        record = {};
        gRecord = &record;
        appBoard = iw::NewBlackBoard();
        // Starts with no active view. The colour drop test depends on this for its first, refused
        // drop.
        appBoard->Declare(iw::MNameIntern("ActiveView"), nullptr);
        iw::SetAppBoard(appBoard.get());
        iw::SetSaveChangesQuestion([](iw::DocMan*, iw::Object*, bool) {
            ++gRecord->asks;
            // The question is still unanswered here, so this close arrives in the middle of the
            // first one. The ask was counted beforehand, so a nested close that asked too would
            // raise the count above 1.
            if (gRecord->closeAgain)
                gRecord->reentered += static_cast<int>(Deliver(gRecord->closeAgain, Ev::Close, 0, 0, 0)) + 1;
            return gRecord->answer;
        });
        iw::DocWindowHooks hooks;
        hooks.newDocumentView = [](iw::BlackBoard* board) -> iw::VeltoManager* {
            return iw::NewObjectInitWith<iw::VeltoManager>(
                [board](iw::VeltoManager& m) { m.InitWithBoard(iw::classid::kVeltoManager, board); });
        };
        // With the page tool always current, arrow and delete keys end up in the nudge and delete
        // hooks below.
        hooks.pageToolCurrent = [](iw::DocMan*) { return true; };
        hooks.pageToolNudge = [](iw::DocMan*, Fixed dx, Fixed dy) { gRecord->nudges.push_back({dx, dy}); };
        hooks.pageToolDelete = [](iw::DocMan*) { ++gRecord->deletes; };
        hooks.clickObjectAt = [](iw::VeltoManager*, iw::Object*, iw::FixedPoint p) { gRecord->colourDrops.push_back(p); };
        iw::SetDocWindowHooks(hooks);
        doc = new iw::DocMan();
        document = iw::IWDoc::Create(nullptr, nullptr);
        // This name is where the title "Report" in the tests comes from.
        iw::OPtr<iw::IWFile> file = iw::NewIWFile("Report.iwd", nullptr);
        document->SetFile(file.get());
        doc->SetValue("Document", document.get());
    }
    void TearDown() override {
        // The active view keeps its window's board, which hangs under the
        // application's.
        appBoard->Set(iw::MNameIntern("ActiveView"), nullptr);
        // The list is fetched again each round because closing changes it, and it may be null or
        // empty at the end. The loop ends only because each Close takes its window off the list. A
        // document that a test has already closed is left alone.
        if (doc && !doc->IsClosed())
            while (iw::MList* list = doc->GetWindowList()) {
                if (list->Count() == 0)
                    break;
                static_cast<iw::IWWindow*>(list->At(0))->Close();
            }
        doc = nullptr;
        document = nullptr;
        // The hooks and the question go before gRecord is nulled, since their bodies write through
        // it.
        iw::SetDocWindowHooks({});
        iw::SetSaveChangesQuestion(nullptr);
        // Repeated here because a failed ASSERT leaves the printer test before its own reset.
        plat::setPrintersForTesting(nullptr);
        gRecord = nullptr;
        FrameworkTest::TearDown();
        // The global board pointer is cleared before the fixture drops its own reference, and
        // after the base class has finished its teardown.
        iw::SetAppBoard(nullptr);
        appBoard = nullptr;
    }
    // The returned pointer is borrowed: it must not be used once the window has been closed.
    iw::IWWindow* Open() {
        iw::IWWindow* w = iw::NewIWWindow(doc->GetBoard());
        w->Release();  // the document's window list holds it
        w->GetWindowAide()->Show();
        return w;
    }
    static plat::WindowId Handle(iw::IWWindow* w) { return w->GetWindowAide()->GetHWND(); }
    // The document may have no window list at all, which counts as zero windows.
    int Windows() const { return doc->GetWindowList() ? doc->GetWindowList()->Count() : 0; }

    Record record;
    iw::OPtr<iw::BlackBoard> appBoard;
    iw::OPtr<iw::DocMan> doc;
    iw::OPtr<iw::IWDoc> document;
};

TEST_F(DocumentWindows, TheWindowIsAnMdocumentWithTwelveKeysOnItsBoard) {
    iw::IWWindow* w = Open();
    EXPECT_EQ(plat::className(Handle(w)), "MDOCUMENT");
    EXPECT_EQ(plat::parent(Handle(w)), client);
    iw::BlackBoard* board = w->GetBoard();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetParent(), doc->GetBoard());
    ASSERT_EQ(iw::WindowKeyNames().size(), 12u);
    // Asking for the declaring board, not just for a value, proves that each key belongs to the
    // window itself and is not inherited from the document's board above it.
    for (std::string_view key : iw::WindowKeyNames())
        EXPECT_EQ(board->DeclaringBoard(iw::MNameIntern(key)), board) << key;
    EXPECT_EQ(board->Lookup(iw::MNameIntern("ViewClipUpdateFlag")), iw::SharedNo());
    iw::Object* rulers = board->Lookup(iw::MNameIntern("RulerMgr"));
    ASSERT_NE(rulers, nullptr);
    EXPECT_EQ(rulers->GetClassId(), iw::classid::kRulerMgr);
    EXPECT_NE(board->Lookup(iw::MNameIntern("GrafView")), nullptr);
    EXPECT_EQ(w->GetWindowAide()->GetScrollView()->GetClassId(), iw::classid::kIWScrollView);
}

TEST_F(DocumentWindows, TitlesNumberTwoWindowsAndDropTheExtension) {
    iw::IWWindow* a = Open();
    EXPECT_EQ(plat::text(Handle(a)), "Report");
    iw::IWWindow* b = Open();
    // Opening the second window also retitles the first, so the numbers appear only while there
    // are two.
    EXPECT_EQ(plat::text(Handle(a)), "Report:1");
    EXPECT_EQ(plat::text(Handle(b)), "Report:2");
    b->Close();
    EXPECT_EQ(Windows(), 1);

    struct Case {
        const char* name;
        const char* title;
    } cases[] = {{"plain", "plain"}, {"two.dots.AI", "two.dots"}, {"Upper.IWD", "Upper"}, {".hidden", ""}};
    // The name is cut at its last dot, whatever the case of the extension: "two.dots.AI" keeps
    // "two.dots". In ".hidden" the last dot is the first character, so nothing remains.
    for (const Case& c : cases) {
        iw::OPtr<iw::IWFile> file = iw::NewIWFile(c.name, nullptr);
        EXPECT_EQ(iw::DocumentDisplayName(file.get()), c.title) << c.name;
    }
    EXPECT_EQ(iw::DocumentDisplayName(nullptr), "");
}

// The document model opens, titles and closes its windows through
// DocumentWindow; the windows come from the factory the start-up installs.
TEST_F(DocumentWindows, TheDocumentReachesItsWindowsThroughTheInstalledFactory) {
    // Without a factory the call gives null and adds nothing to the document's list. The install
    // below puts the factory back before a window is really made.
    iw::SetNewDocumentWindowHook(nullptr);
    EXPECT_EQ(iw::NewDocumentWindow(doc->GetBoard()), nullptr);
    EXPECT_EQ(Windows(), 0);

    iw::InstallDocumentWindows();
    iw::DocumentWindow* w = iw::NewDocumentWindow(doc->GetBoard());
    ASSERT_NE(w, nullptr);
    w->Release();  // the document's window list holds it
    // Asserted, not just expected, because the downcast below is valid only for this class.
    ASSERT_EQ(w->GetClassId(), iw::classid::kIWWindow);
    EXPECT_EQ(Windows(), 1);
    auto* window = static_cast<iw::IWWindow*>(w);
    w->SetWindowTitle("Plan : Master");
    EXPECT_EQ(plat::text(Handle(window)), "Plan : Master");
    EXPECT_TRUE(w->RefreshDocumentFonts(doc.get(), false));
    w->Close();
    EXPECT_EQ(Windows(), 0);
}

TEST_F(DocumentWindows, MinimumTrackingSizeIs300By200) {
    iw::IWWindow* w = Open();
    plat::MinMaxInfo info;
    // The window writes its limits into the struct whose address travels in the last message
    // argument.
    Deliver(Handle(w), Ev::GetMinMaxInfo, 0, 0, reinterpret_cast<intptr_t>(&info));
    EXPECT_EQ(info.minTrackSize.x, 300);
    EXPECT_EQ(info.minTrackSize.y, 200);
}

// Three closes in a row: b goes silently because a remains, a then asks and stays on answer 0, and
// a asks again and goes on answer 2, which closes the document too.
TEST_F(DocumentWindows, OnlyTheLastRealWindowOfAModifiedDocumentAsks) {
    doc->SetModified(true);
    iw::IWWindow* a = Open();
    iw::IWWindow* b = Open();
    Deliver(Handle(b), Ev::Close, 0, 0, 0);
    EXPECT_EQ(record.asks, 0) << "one of two windows closes without asking";
    EXPECT_EQ(Windows(), 1);
    record.answer = 0;
    Deliver(Handle(a), Ev::Close, 0, 0, 0);
    EXPECT_EQ(record.asks, 1);
    EXPECT_EQ(Windows(), 1) << "cancel keeps the window";
    EXPECT_FALSE(doc->IsClosed());
    record.answer = 2;
    Deliver(Handle(a), Ev::Close, 0, 0, 0);
    EXPECT_EQ(record.asks, 2);
    EXPECT_EQ(Windows(), 0);
    EXPECT_TRUE(doc->IsClosed());
}

TEST_F(DocumentWindows, AnUnmodifiedDocumentClosesWithoutAsking) {
    iw::IWWindow* a = Open();
    Deliver(Handle(a), Ev::Close, 0, 0, 0);
    // The default answer 2 would let the window go in any case, so the count of questions is what
    // tells the two paths apart.
    EXPECT_EQ(record.asks, 0);
    EXPECT_TRUE(doc->IsClosed());
}

TEST_F(DocumentWindows, ARemainingTestViewerClosesWithTheDocument) {
    doc->SetModified(true);
    iw::IWWindow* real = Open();
    auto* viewer = new SWFTestWindow();
    // This reference holds the viewer through its initialisation. After the Release the document's
    // window list keeps it, as the count of 2 below shows.
    viewer->Retain();
    viewer->InitWithBoard(iw::IWWindow::kClassId, doc->GetBoard());
    viewer->Release();
    EXPECT_EQ(Windows(), 2);
    // Two windows are listed, yet the question comes, because the viewer is left out when real
    // windows are counted. Closing the real one then takes the viewer along.
    Deliver(Handle(real), Ev::Close, 0, 0, 0);
    EXPECT_EQ(record.asks, 1) << "the test viewer is no real window";
    EXPECT_EQ(Windows(), 0);
    EXPECT_TRUE(doc->IsClosed());
}

TEST_F(DocumentWindows, ShiftCloseClosesEveryWindowStoppingAtARefusal) {
    doc->SetModified(true);
    iw::IWWindow* a = Open();
    Open();
    Open();
    // Modifier keys are read from the application object, so the state has to be set before the
    // message is delivered. It stays set for the second close as well.
    app->keyWord = iw::kModShift;
    record.answer = 0;
    Deliver(Handle(a), Ev::Close, 0, 0, 0);
    EXPECT_EQ(Windows(), 1) << "two close, the last refuses";
    EXPECT_EQ(record.asks, 1);
    record.answer = 2;
    // Which of the three windows survived is not assumed; it is taken from the list, as the
    // earlier pointer may belong to a closed one.
    iw::IWWindow* last = static_cast<iw::IWWindow*>(doc->GetWindowList()->At(0));
    Deliver(Handle(last), Ev::Close, 0, 0, 0);
    EXPECT_EQ(Windows(), 0);
    EXPECT_TRUE(doc->IsClosed());
}

TEST_F(DocumentWindows, ACloseDuringTheSaveQuestionDoesNothing) {
    doc->SetModified(true);
    iw::IWWindow* a = Open();
    record.closeAgain = Handle(a);
    // Refusing keeps the window alive, so its handle stays valid after the nested close and the
    // final count must be 1.
    record.answer = 0;
    Deliver(Handle(a), Ev::Close, 0, 0, 0);
    EXPECT_EQ(record.asks, 1) << "the second close asked nothing";
    EXPECT_EQ(record.reentered, 1) << "and answered 0";
    EXPECT_EQ(Windows(), 1);
}

TEST_F(DocumentWindows, CtrlQuoteTypesQuotesAndThePageToolNudges) {
    iw::IWWindow* w = Open();
    iw::IWWindowAide* aide = w->GetWindowAide();
    // The target receives the typed quotes, while the arrow and delete keys further down go to the
    // page tool although the same target is set.
    auto* target = new KeyTarget();
    target->InitView(iw::MView::kClassId, nullptr);
    aide->GetRootView()->AddSubview(target);
    aide->SetTarget(target);
    app->keyWord = iw::kModCtrl;
    Deliver(Handle(w), Ev::KeyDown, plat::VK_OEM_7, plat::VK_OEM_7, 1);
    // The same key gives the single quote with Ctrl and the double quote with Ctrl and Shift,
    // hence the two characters logged in that order.
    app->keyWord = iw::kModCtrl | iw::kModShift;
    Deliver(Handle(w), Ev::KeyDown, plat::VK_OEM_7, plat::VK_OEM_7, 1);
    EXPECT_EQ(record.chars, "'\"");

    app->keyWord = iw::kModShift;
    Deliver(Handle(w), Ev::KeyDown, plat::VK_RIGHT, plat::VK_RIGHT, 1);
    app->keyWord = 0;
    Deliver(Handle(w), Ev::KeyDown, plat::VK_RIGHT, plat::VK_RIGHT, 1);
    Deliver(Handle(w), Ev::KeyDown, plat::VK_UP, plat::VK_UP, 1);
    Deliver(Handle(w), Ev::KeyDown, plat::VK_DELETE, plat::VK_DELETE, 1);
    using P = std::pair<Fixed, Fixed>;
    // Shift makes the step 10 units instead of 1, and up is a positive y. The three entries are
    // shifted right, plain right and plain up.
    EXPECT_EQ(record.nudges, (std::vector<P>{{10 * kFixedOne, 0}, {kFixedOne, 0}, {0, kFixedOne}}));
    EXPECT_EQ(record.deletes, 1);

    // The document's own distances win over the defaults.
    iw::OPtr<iw::MString> two(iw::NewMString("2.5"));
    // The distance is stored as text and read as a fixed-point number: "2.5" becomes two and a
    // half units, and the left key makes it negative.
    doc->SetValue("CursorKeyDistance", two.get());
    Deliver(Handle(w), Ev::KeyDown, plat::VK_LEFT, plat::VK_LEFT, 1);
    EXPECT_EQ(record.nudges.back(), (P{-(2 * kFixedOne + kFixedOne / 2), 0}));
}

TEST_F(DocumentWindows, AColourDropReachesTheActiveViewAndBeepsElsewhere) {
    iw::IWWindow* w = Open();
    iw::DropRecord drop;
    // The drop record carries screen coordinates. The window has to convert them back, so the x of
    // 40 chosen here must reach the hook as 40 in fixed point.
    plat::Point screen = plat::toScreen(Handle(w), {40, 30});
    drop.x = screen.x;
    drop.y = screen.y;
    Deliver(Handle(w), Ev::User, iw::kMsgColorDrop, 0, reinterpret_cast<intptr_t>(&drop));
    EXPECT_TRUE(record.colourDrops.empty()) << "not the active view: a beep";
    // The second drop is identical to the first; only the active view has changed, so that alone
    // decides whether the hook is called.
    appBoard->Set(iw::MNameIntern("ActiveView"), iw::GetWindowDocumentView(w));
    Deliver(Handle(w), Ev::User, iw::kMsgColorDrop, 0, reinterpret_cast<intptr_t>(&drop));
    ASSERT_EQ(record.colourDrops.size(), 1u);
    EXPECT_EQ(record.colourDrops[0].x, 40 * kFixedOne);
}

// Drag data offering one format.
class OneFormat : public plat::DragData {
public:
    std::vector<uint32_t> formats() const override { return {7}; }
    bool has(uint32_t f) const override { return f == 7; }
    // No data is ever delivered, so the drop query has to decide from the offered formats alone.
    bool get(uint32_t, std::vector<uint8_t>&) const override { return false; }
};

TEST_F(DocumentWindows, OwnDragsMoveOrCopyWithAltAndOtherDragsCopy) {
    // Starts from the hooks already installed, so the ones from SetUp stay in force and only the
    // importer is added.
    iw::DocWindowHooks hooks = iw::GetDocWindowHooks();
    hooks.findDragImporter = [](const plat::DragData& d) -> iw::Object* {
        return d.has(7) ? iw::SharedYes() : nullptr;
    };
    iw::SetDocWindowHooks(hooks);
    iw::IWWindow* a = Open();
    iw::IWWindow* b = Open();
    OneFormat data;
    EXPECT_EQ(a->GetWindowAide()->DropQueryEffect(data, {}, 0), 1u) << "a drag from elsewhere copies";
    std::vector<uint32_t> effects;
    // The driver runs inside StartDrag, so these queries are made while window a's own drag is in
    // progress. Effect 1 is copy and 2 is move, and 0x20 is the Alt key state. The lambda refers
    // to locals, so it is removed straight after the drag.
    plat::testing::setDragDriver([&](const QMimeData*) {
        effects.push_back(a->GetWindowAide()->DropQueryEffect(data, {}, 0));
        effects.push_back(a->GetWindowAide()->DropQueryEffect(data, {}, 0x20));
        effects.push_back(b->GetWindowAide()->DropQueryEffect(data, {}, 0));
    });
    a->GetWindowAide()->StartDrag({7});
    plat::testing::setDragDriver(nullptr);
    EXPECT_EQ(effects, (std::vector<uint32_t>{2, 1, 1})) << "within the window: move, with Alt copy; from another: copy";
    EXPECT_FALSE(a->GetWindowAide()->IsOwnDragRunning());
}

TEST_F(DocumentWindows, RulersFollowTheViewRulerFlag) {
    iw::IWWindow* w = Open();
    iw::IWScrollView* scroll = w->GetWindowAide()->GetScrollView();
    EXPECT_FALSE(scroll->RulersShown());
    // The flag is changed on the window first and announced through the document second, so the
    // announcement finds the new value.
    w->SetBool(iw::MNameIntern("ViewRulerFlag"), true);
    doc->SetValue("ChangedFlags", iw::SharedYes());
    EXPECT_TRUE(scroll->RulersShown());
    EXPECT_EQ(scroll->GetHorizontalRuler()->GetSuperview(), scroll);
    w->SetBool(iw::MNameIntern("ViewRulerFlag"), false);
    doc->SetValue("ChangedFlags", iw::SharedYes());
    EXPECT_FALSE(scroll->RulersShown());
    // Hiding takes the ruler out of the scroll view but does not destroy it; the scroll view still
    // hands it out.
    EXPECT_EQ(scroll->GetHorizontalRuler()->GetSuperview(), nullptr);
}

TEST_F(DocumentWindows, TheWindowDrawsItsRulersAndDocumentToPixels) {
    app->SetNeedsIdle(true);
    iw::IWWindow* w = Open();
    iw::IWWindowAide* aide = w->GetWindowAide();
    plat::setPos(Handle(w), 0, {0, 0, 300, 220}, plat::SWP_NOZORDER);
    iw::IWScrollView* scroll = aide->GetScrollView();
    iw::FixedRect page{0, 0, 200 * kFixedOne, 100 * kFixedOne};
    iw::MView* docView = iw::NewMView(&page);
    docView->SetDrawCallbackForTesting([](iw::MView* v, const iw::FixedRect*, int32_t) {
        iw::MCanvas* c = v->GetCanvas();
        iw::FixedRect r;
        v->GetInterior(&r);
        iw::FixedMatrix m;
        c->GetMatrix(m);
        // The canvas matrix turns the view's corners into device positions. Device y grows
        // downward while the view's y grows upward, so y1 gives the top edge and y0 the bottom.
        // The shift by 16 drops the fraction.
        iw::FixedPoint a = iw::MtxTransformPoint(m, r.x0, r.y0), b = iw::MtxTransformPoint(m, r.x1, r.y1);
        c->GetHDC()->fillRect({a.x >> 16, b.y >> 16, b.x >> 16, a.y >> 16}, plat::Brush::solid(plat::rgb(200, 0, 0)));
    });
    scroll->SetDocumentView(docView);
    scroll->ShowRulers(true);
    // A negative origin moves the page 20 units right and up, which leaves a bare strip beside it
    // to test against.
    scroll->GetClipView()->SetOrigin(-20 * kFixedOne, -20 * kFixedOne);
    plat::invalidate(Handle(w), static_cast<const plat::Rect*>(nullptr), false);
    Deliver(Handle(w), Ev::Paint, 0, 0, 0);
    WindowPixels img = SnapshotWindow(Handle(w));
    ASSERT_GT(img.height, 0);
    const int h = img.height;
    // The page's corner sits 20 pixels inside the clip view's bottom left,
    // which starts 18 pixels right of the window's left edge.
    EXPECT_EQ(img.pixel(18 + 20 + 5, h - 20 - 5), plat::rgb(200, 0, 0));
    EXPECT_NE(img.pixel(18 + 20 - 3, h - 20 - 5), plat::rgb(200, 0, 0));
    // The rulers: the button face along the top and the left.
    const uint32_t face = plat::sysColor(plat::COLOR_BTNFACE);
    EXPECT_EQ(img.pixel(150, 14), face);
    EXPECT_EQ(img.pixel(3, 120), face);
    EXPECT_FALSE(aide->GetUpdateList().empty());
}

// The conversion preference as the writer saw it, kept so the test can compare it after the
// preference has been put back.
std::string gDuringRender;

TEST_F(DocumentWindows, DropRenderRestoresTheEpsConversionAlsoWhenTheWriterFails) {
    iw::DocWindowHooks hooks = iw::GetDocWindowHooks();
    hooks.dragExportFormats = [] { return std::vector<uint32_t>{9}; };
    hooks.renderSelection = [](iw::VeltoManager*, uint32_t, std::vector<uint8_t>& out) -> bool {
        gDuringRender = iw::GetPrefValue("EPSColorConversionType")->GetString();
        // Raises before any output is written, to take the failure path through DropRender.
        if (gRecord->answer == 99)
            iw::Raise(-108);
        out = {1, 2, 3};
        return true;
    };
    iw::SetDocWindowHooks(hooks);
    // The two preferences differ on purpose: the writer must see "3", and "1" must be back
    // afterwards, both after success and after the raise.
    iw::SetPrefByName("EPSColorConversionType", "1");
    iw::SetPrefByName("DragColorConversionType", "3");
    iw::IWWindowAide* aide = Open()->GetWindowAide();
    std::vector<uint8_t> out;
    EXPECT_TRUE(aide->DropRender(9, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(gDuringRender, "3") << "the drag's conversion while writing";
    EXPECT_EQ(iw::GetPrefValue("EPSColorConversionType")->GetString(), "1");
    record.answer = 99;
    EXPECT_FALSE(aide->DropRender(9, out)) << "a failing writer gives 0";
    EXPECT_EQ(iw::GetPrefValue("EPSColorConversionType")->GetString(), "1") << "restored all the same";
    // The answer is still 99, so a call to the writer would raise and give false. True therefore
    // shows that format 5, which is not among the offered formats, never reaches it.
    EXPECT_TRUE(aide->DropRender(5, out)) << "a format no writer offers answers 1";
}

TEST_F(DocumentWindows, EditAndListChildrenTakeTheButtonFace) {
    iw::IWWindow* w = Open();
    auto dc = plat::DC::memory();
    // The message result is the brush pointer itself, and the text colour and background mode are
    // set on the device context passed along.
    intptr_t brush = Deliver(Handle(w), Ev::CtlColor, plat::CTLCOLOR_EDIT, reinterpret_cast<uintptr_t>(dc.get()), 0);
    ASSERT_NE(brush, 0);
    EXPECT_EQ(reinterpret_cast<const plat::Brush*>(brush)->color, plat::sysColor(plat::COLOR_BTNFACE));
    EXPECT_EQ(dc->bkMode(), int(plat::TRANSPARENT));
    EXPECT_EQ(dc->textColor(), plat::sysColor(plat::COLOR_BTNTEXT));
    EXPECT_EQ(Deliver(Handle(w), Ev::CtlColor, plat::CTLCOLOR_LISTBOX, reinterpret_cast<uintptr_t>(dc.get()), 0), brush);
    Deliver(Handle(w), Ev::SysColorChange, 0, 0, 0);
    // The brush is fetched anew after the colour change instead of through the earlier pointer,
    // which may no longer be current.
    EXPECT_EQ(iw::DocumentControlBrush()->color, plat::sysColor(plat::COLOR_BTNFACE));
}

TEST_F(DocumentWindows, AMissingPrinterIsReportedOncePerActivation) {
    plat::setPrintersForTesting([] { return std::vector<plat::PrinterInfo>{{"PDF", true}}; });
    // A single font name makes the rebuilt list's expected count exactly 1.
    iw::SetFontNameSources([] { return std::vector<std::string>{"Alpha"}; }, nullptr);
    iw::DocPrinterHooks hooks;
    hooks.missingPrinterAlert = [](const std::string&) { ++gRecord->alerts; };
    iw::SetDocPrinterHooks(hooks);
    iw::OPtr<iw::IWDocHeader> header(iw::NewIWDocHeaderWithDefaults());
    document->SetRoot(header.get());
    iw::IWWindow* w = Open();
    iw::IWScrollView* scroll = w->GetWindowAide()->GetScrollView();
    // Names a printer that is not in the list above, whose sole entry is the default "PDF".
    iw::OPtr<iw::MString> gone(iw::NewMString("Gone,LPT1:"));
    static_cast<iw::Fileable*>(header->GetPropDict())->Set(iw::MNameIntern("winPrinter"), gone.get());
    // Opening the window may already have activated the view, so only alerts from here on are
    // counted.
    record.alerts = 0;
    scroll->Activate(true);
    EXPECT_EQ(record.alerts, 1);
    // The first activation empties the property after the alert. That is why the second one finds
    // no missing printer to report and fills in "PDF".
    EXPECT_EQ(iw::GetDocumentPrinterProperty(header.get()), "");
    ASSERT_NE(scroll->GetFontNameReference(), nullptr) << "the view holds the rebuilt font-name list";
    EXPECT_EQ(scroll->GetFontNameReference()->Count(), 1);
    scroll->Activate(true);
    EXPECT_EQ(record.alerts, 1) << "the next activation binds the default printer silently";
    EXPECT_EQ(iw::GetDocumentPrinterProperty(header.get()), "PDF");
    ASSERT_NE(scroll->GetCachedElements(), nullptr);
    plat::setPrintersForTesting(nullptr);
}

}  // namespace docwindowtest
}  // namespace fwtest

// Property boards and their listener pools, and the managers' board
// operations: the chain walk, deferred compaction during notification, and a
// model of the pool checked under random calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Core/Object/BoardMessage.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/RecPool.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/MList.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Framework/MView.h"
#include "Core/Props/VeltoManager.h"
#include "Win/Framework/APAide.h"

namespace iw {
namespace board_test {

// Logs which listener was called, through which hook and with what, to check how property boards
// deliver changes. A call on any board climbs to the parent that declares the key, and that board
// stores the value and walks its listener pool in order of subscription. Ear records each call in
// the shared log and can then act from inside the walk. Records removed during a walk are only
// cleared, and the pool is compacted when the walk ends.
struct Heard {
    Object* who;
    int32_t hook;
    Object* key;
    Object* value;
};

// A listener that logs every hook call; an optional action runs inside the
// hook (to leave, subscribe another or throw).
class Ear : public VeltoManager {
public:
    // The log belongs to the test and must outlive the listener; null means that nothing is
    // recorded.
    std::vector<Heard>* log = nullptr;
    // The action runs after the call has been logged, so a listener that throws or leaves still
    // shows up in the log.
    std::function<void(Ear*)> action;
    // Selector 1 arrives here and selector 8 in the next hook; the number logged tells which one
    // the pool chose.
    void Notify(Object* key, Object* value) override { Hear(1, key, value); }
    void OnSelector8(Object* key, Object* value) override { Hear(8, key, value); }
    void Hear(int32_t hook, Object* key, Object* value) {
        if (log)
            log->push_back({this, hook, key, value});
        if (action)
            action(this);
    }
};

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    // Children are released before their parents, and all boards before the runtime is reset.
    void TearDown() override {
        window.reset();
        doc.reset();
        app.reset();
        Runtime::Get().Reset();
    }

    // app <- doc <- window
    OPtr<BlackBoard> app = NewBlackBoard();
    // Members are initialised in the order they are declared, so each parent has to stand above
    // its child.
    OPtr<BlackBoard> doc = MakeChild(app.get());
    OPtr<BlackBoard> window = MakeChild(doc.get());
    std::vector<Heard> log;

    static BlackBoard* MakeChild(BlackBoard* parent) {
        BlackBoard* b = NewBlackBoard();
        b->SetParent(parent);
        return b;
    }
    // The board given here is what Unsubscribe works through; a listener without one cannot leave.
    OPtr<Ear> MakeEar() {
        OPtr<Ear> ear = NewObject<Ear>();
        ear->SetBoard(app.get());
        ear->log = &log;
        return ear;
    }
};

TEST_F(BoardTest, SetThroughGrandchildStoresOnDeclaringBoardAndNotifiesThere) {
    MName* key = MNameIntern("ActiveTool");
    // Only app declares the key, so a Set through window has to climb two levels to reach it.
    app->Declare(key, nullptr);
    OPtr<Ear> ear = MakeEar();
    app->AddListener(key, ear.get(), selector::kNotify);
    OPtr<MString> v = NewMString("pen");
    window->Set(key, v.get());
    // The qualified calls look into one board's own dictionary, while the plain Lookup below
    // climbs the chain. Together they show that the value is stored once, on app.
    EXPECT_EQ(app->MQuickDict::Lookup(key), v.get());
    EXPECT_FALSE(window->MQuickDict::Contains(key));
    EXPECT_FALSE(doc->MQuickDict::Contains(key));
    EXPECT_EQ(window->Lookup(key), v.get());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].hook, 1);
    EXPECT_EQ(log[0].value, v.get());

    // The same value again notifies again.
    window->Set(key, v.get());
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(v->GetRefCount(), 2);  // the holder and the board, retained once

    // NotifyKey tells without storing.
    OPtr<MString> passing = NewMString("passing");
    // The call climbs from doc to app and hands over the passing value, but the stored one stays.
    doc->NotifyKey(key, passing.get());
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].value, passing.get());
    EXPECT_EQ(window->Lookup(key), v.get());

    // An undeclared key stores and tells nothing.
    MName* other = MNameIntern("NobodyDeclaresThis");
    // A subscription to a key that no board in the chain declares is dropped, so the pool still
    // holds one record.
    app->AddListener(other, ear.get(), selector::kNotify);
    window->Set(other, v.get());
    EXPECT_EQ(window->Lookup(other), nullptr);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(app->GetPool()->GetCount(), 1);

    // Replace works only where the key is declared.
    EXPECT_FALSE(window->Replace(key, passing.get()));
    EXPECT_TRUE(app->Replace(key, passing.get()));
    EXPECT_EQ(app->Lookup(key), passing.get());
}

TEST_F(BoardTest, ResubscribingKeepsOneRecordInItsPlace) {
    MName* key = MNameIntern("CurrentTool");
    app->Declare(key, nullptr);
    OPtr<Ear> a = MakeEar(), b = MakeEar();
    window->AddListener(key, a.get(), 1);
    window->AddListener(key, b.get(), 1);
    // The same key and listener again change only the selector. The pool goes from a:1, b:1 to
    // a:8, b:1, and a is still called first.
    window->AddListener(key, a.get(), 8);
    RecPool* pool = app->GetPool();
    ASSERT_EQ(pool->GetCount(), 2);
    EXPECT_EQ(pool->RecordAt(0).listener, a.get());
    EXPECT_EQ(pool->RecordAt(0).selector, 8);
    // Setting null notifies just as any other value does.
    app->Set(key, nullptr);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].who, a.get());
    EXPECT_EQ(log[0].hook, 8);
    EXPECT_EQ(log[1].who, b.get());
}

TEST_F(BoardTest, LeavingAndJoiningDuringTheWalk) {
    MName* key = MNameIntern("SelectedTool");
    app->Declare(key, nullptr);
    OPtr<Ear> leaver = MakeEar(), joiner = MakeEar(), late = MakeEar();
    // The leaver has already been logged when it leaves. Its record is cleared in place, so the
    // walk neither skips nor repeats the joiner.
    leaver->action = [&](Ear* self) { self->Unsubscribe(key); };
    joiner->action = [&](Ear* self) {
        // The new record goes to the end of the pool, where the walk still reaches it: the first
        // Set calls leaver, joiner and late.
        app->AddListener(key, late.get(), 1);
        self->action = nullptr;
    };
    app->AddListener(key, leaver.get(), 1);
    app->AddListener(key, joiner.get(), 1);
    app->Set(key, nullptr);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].who, leaver.get());
    EXPECT_EQ(log[1].who, joiner.get());
    EXPECT_EQ(log[2].who, late.get());
    log.clear();
    app->Set(key, nullptr);
    // The second walk finds only joiner and late.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].who, joiner.get());
}

TEST_F(BoardTest, FifteenOfTwentyLeavingKeepCapacityUntilTheWalkEnds) {
    MName* key = MNameIntern("DocList");
    app->Declare(key, nullptr);
    std::vector<OPtr<Ear>> ears;
    RecPool* pool = app->GetPool();
    // The start value of -1 would remain if the last listener were never called.
    int32_t capacityDuring = -1;
    for (int i = 0; i < 20; ++i) {
        ears.push_back(MakeEar());
        app->AddListener(key, ears.back().get(), 1);
    }
    ASSERT_EQ(pool->GetCapacity(), 20);
    for (int i = 0; i < 15; ++i)
        ears[i]->action = [&](Ear* self) { self->Unsubscribe(key); };
    // The last listener runs after the fifteen have left, so it sees the pool just before
    // compaction.
    ears[19]->action = [&](Ear*) { capacityDuring = pool->GetCapacity(); };
    app->Set(key, nullptr);
    EXPECT_EQ(capacityDuring, 20);
    EXPECT_EQ(pool->GetCount(), 5);
    // Five records remain after the walk and the capacity shrinks from 20 to 10, not to the exact
    // count.
    EXPECT_EQ(pool->GetCapacity(), 10);
    // Ears 0 to 14 left, so ear 15 moves to the front and the order of the others is kept.
    EXPECT_EQ(pool->RecordAt(0).listener, ears[15].get());
}

TEST_F(BoardTest, RemoveWithoutKeyClearsTheWholeChain) {
    MName* appKey = MNameIntern("AppIdle");
    MName* docKey = MNameIntern("LayerList");
    app->Declare(appKey, nullptr);
    doc->Declare(docKey, nullptr);
    OPtr<Ear> ear = MakeEar(), other = MakeEar();
    // Both subscriptions are made through window, but each record lands in the pool of the board
    // that declares its key: one in app, one in doc.
    window->AddListener(appKey, ear.get(), 1);
    window->AddListener(docKey, ear.get(), 1);
    window->AddListener(appKey, other.get(), 1);
    // A null key stands for every key, and the removal runs from doc up to app. The other
    // listener's record in app must survive.
    doc->RemoveListener(nullptr, ear.get());
    EXPECT_EQ(app->GetPool()->GetCount(), 1);
    EXPECT_EQ(doc->GetPool()->GetCount(), 0);
    EXPECT_EQ(app->GetPool()->RecordAt(0).listener, other.get());
}

TEST_F(BoardTest, ThrowingHookCompactsAndStopsTheWalk) {
    MName* key = MNameIntern("DocWillSave");
    app->Declare(key, nullptr);
    OPtr<Ear> leaver = MakeEar(), thrower = MakeEar(), after = MakeEar();
    leaver->action = [&](Ear* self) { self->Unsubscribe(key); };
    thrower->action = [](Ear*) { Raise(-108); };
    for (Ear* e : {leaver.get(), thrower.get(), after.get()})
        app->AddListener(key, e, 1);
    // The exception passes through to the caller, and the third listener is not called.
    EXPECT_THROW(app->NotifyKey(key, nullptr), ExceptionRec);
    EXPECT_EQ(log.size(), 2u);
    // The leaver's cleared slot must be compacted on the way out too. Otherwise the pool would
    // still count as being walked and the slot would stay.
    EXPECT_EQ(app->GetPool()->GetCount(), 2);
    EXPECT_EQ(app->GetPool()->GetCleared(), 0);
    thrower->action = nullptr;
    log.clear();
    app->NotifyKey(key, nullptr);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(BoardTest, ListenerGoneWithoutLeavingIsSkipped) {
    MName* key = MNameIntern("TrackSetup");
    app->Declare(key, nullptr);
    Ear* gone = NewObject<Ear>();
    gone->log = &log;
    app->AddListener(key, gone, 1);  // not through its board: it cannot leave
    // The Release gives back the only reference, so the listener ends here while its record is
    // still in the pool.
    gone->Retain();
    gone->Release();
    app->Set(key, nullptr);
    EXPECT_TRUE(log.empty());
}

// The pool against a plain vector model, under seeded random calls made
// both outside and inside notifications.
TEST_F(BoardTest, PoolMatchesVectorModelUnderRandomCalls) {
    struct Rec {
        Object* key;
        Object* listener;
        int32_t sel;
    };
    // Four keys and twelve listeners allow at most 48 different pairs, so repeated subscriptions
    // and successful removals come up often.
    std::vector<MName*> keys;
    for (int i = 0; i < 4; ++i)
        keys.push_back(MNameIntern("PoolModelKey" + std::to_string(i)));
    std::vector<OPtr<Ear>> ears;
    for (int i = 0; i < 12; ++i)
        ears.push_back(MakeEar());
    OPtr<RecPool> pool = NewRecPool();
    std::vector<Rec> model;
    std::mt19937 rng(20261214);
    // An existing pair changes only its selector and keeps its place, the same rule the pool
    // follows.
    auto modelAdd = [&](Object* k, Object* l, int32_t s) {
        for (Rec& r : model)
            if (r.key == k && r.listener == l) {
                r.sel = s;
                return;
            }
        model.push_back({k, l, s});
    };
    auto modelRemove = [&](Object* k, Object* l) {
        // A null key removes the listener under every key.
        std::erase_if(model, [&](const Rec& r) { return r.listener == l && (!k || r.key == k); });
    };
    for (int step = 0; step < 3000; ++step) {
        Object* k = keys[rng() % keys.size()];
        Object* l = ears[rng() % ears.size()].get();
        // Half of the steps add, a quarter remove and a quarter notify.
        const int op = static_cast<int>(rng() % 4);
        if (op == 0 || op == 1) {
            const int32_t s = (rng() % 2) ? 1 : 8;
            pool->AddListener(k, l, s);
            modelAdd(k, l, s);
        } else if (op == 2) {
            Object* rk = (rng() % 3 == 0) ? nullptr : k;
            pool->RemoveListener(rk, l);
            modelRemove(rk, l);
        } else {
            // During the walk every called listener removes one random
            // record; expected calls are those still present when reached.
            std::vector<Object*> called;
            std::vector<Object*> expected;
            // Nothing is added during the walk, so this copy holds every record that can still be
            // called.
            std::vector<Rec> walk = model;
            std::vector<std::pair<Object*, Object*>> removals;
            for (auto& e : ears)
                e->action = [&](Ear* self) {
                    called.push_back(self);
                    Object* rk2 = keys[rng() % keys.size()];
                    Object* rl = ears[rng() % ears.size()].get();
                    pool->RemoveListener(rk2, rl);
                    removals.emplace_back(rk2, rl);
                };
            log.clear();
            pool->Notify(k, nullptr);
            // The actions refer to locals of this block and must be gone before it ends.
            for (auto& e : ears)
                e->action = nullptr;
            // Replay the walk on the model.
            size_t ri = 0;
            std::vector<bool> alive(walk.size(), true);
            for (size_t i = 0; i < walk.size(); ++i) {
                // A record removed by an earlier listener, or held under another key, is not
                // called and uses up no removal.
                if (!alive[i] || walk[i].key != k)
                    continue;
                expected.push_back(walk[i].listener);
                // Each expected call takes the next removal. If the pool made fewer calls than the
                // model expects, at() throws instead of reading past the end.
                auto [rk2, rl] = removals.at(ri++);
                for (size_t j = 0; j < walk.size(); ++j)
                    if (walk[j].listener == rl && walk[j].key == rk2)
                        alive[j] = false;
            }
            ASSERT_EQ(called, expected) << "step " << step;
            // The model drops the records only after the replay, which works on its own copy with
            // alive flags.
            for (auto [rk2, rl] : removals)
                modelRemove(rk2, rl);
        }
        ASSERT_EQ(pool->GetCount(), static_cast<int32_t>(model.size())) << "step " << step;
        // Order is compared as well as content, since it decides the order of the calls.
        for (size_t i = 0; i < model.size(); ++i) {
            const RecPool::Record& r = pool->RecordAt(static_cast<int32_t>(i));
            ASSERT_EQ(r.key, model[i].key);
            ASSERT_EQ(r.listener, model[i].listener);
            ASSERT_EQ(r.selector, model[i].sel);
        }
        // Outside a walk the pool never keeps more than ten unused slots.
        ASSERT_LE(pool->GetCapacity() - pool->GetCount(), 10);
    }
}

// --- Managers

TEST_F(BoardTest, ManagerTypedValuesAndImmediateDelivery) {
    MName* key = MNameIntern("AlwaysReviewDocuments");
    app->Declare(key, nullptr);
    OPtr<Ear> m = MakeEar();
    // The key is declared with a null value, which reads as false.
    EXPECT_FALSE(m->GetBool(key));
    struct Case {
        const char* text;
        bool yes;
    };
    // Only the first character counts, in either case: yikes is true, while a leading space or an
    // empty text gives false.
    for (const Case& c : {Case{"Yes", true}, Case{"yes", true}, Case{"Y", true}, Case{"yikes", true},
                          Case{"No", false}, Case{"", false}, Case{" Yes", false}, Case{"1", false}}) {
        OPtr<MString> v = NewMString(c.text);
        m->SetValue(key, v.get());
        EXPECT_EQ(m->GetBool(key), c.yes) << c.text;
    }
    m->SetBool(key, true);
    // The comparison is by pointer: SetBool stores the shared object and not a new string.
    EXPECT_EQ(m->GetValue(key), SharedYes());
    // In 16.16 form 0x18000 is 98304 / 65536 = 1.5, and reading the text back gives the same bits.
    m->SetFixed(key, 0x18000);
    EXPECT_EQ(static_cast<MString*>(m->GetValue(key))->GetText(), "1.5");
    EXPECT_EQ(m->GetFixed(key), 0x18000);
    // 0x10000 is 1.0. A pair is written with ten decimals each and one space between, unlike the
    // short form of a single value.
    m->SetFixedPair(key, 0, 0x10000);
    EXPECT_EQ(static_cast<MString*>(m->GetValue(key))->GetText(), "0.0000000000 1.0000000000");

    // Immediate delivery on an undeclared key: nothing recorded, one call
    // with null.
    log.clear();
    MName* undeclared = MNameIntern("NotOnAnyBoard");
    m->Subscribe(undeclared, 8, true);
    EXPECT_EQ(app->GetPool()->GetCount(), 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].hook, 8);
    EXPECT_EQ(log[0].value, nullptr);
}

TEST_F(BoardTest, ManagersInitialisedOnTheAppShareItsBoardAndTheAppHasAnAide) {
    class App : public VeltoApp {
    public:
        Object* CreateAide() override { return NewVeltoAide(); }
    };
    OPtr<App> theApp = NewObject<App>();
    // The aide exists as soon as the app object does; the test never calls CreateAide itself.
    ASSERT_NE(theApp->PeekAide(), nullptr);
    EXPECT_EQ(dynamic_cast<VeltoAide*>(theApp->PeekAide())->GetManager(), theApp.get());
    BlackBoard* board = theApp->GetBoard();
    ASSERT_NE(board, nullptr);
    MName* key = MNameIntern("XformCopies");
    board->Declare(key, nullptr);
    // Neither manager is given a board. Made after the app, both take the app's, so a value set
    // through one is read through the other.
    OPtr<VeltoManager> one = NewObject<VeltoManager>();
    OPtr<VeltoManager> two = NewObject<VeltoManager>();
    EXPECT_EQ(one->GetBoard(), board);
    OPtr<MString> v = NewMString("3");
    one->SetValue(key, v.get());
    EXPECT_EQ(two->GetValue(key), v.get());
}

TEST_F(BoardTest, PanelHideThenShowLeavesNoSubscriptions) {
    MName* key = MNameIntern("AppPanels");
    app->Declare(key, nullptr);
    OPtr<VeltoPanel> panel = NewObject<VeltoPanel>();
    panel->SetBoard(app.get());
    panel->Subscribe(key, 1, false);
    EXPECT_EQ(app->GetPool()->GetCount(), 1);
    panel->Hide();
    panel->Show();
    // Hiding drops the record and showing does not bring it back, so a panel has to subscribe
    // again after it is shown.
    EXPECT_EQ(app->GetPool()->GetCount(), 0);
}

TEST_F(BoardTest, ManagerLeavesItsRecordsWhenDestroyed) {
    MName* key = MNameIntern("Pasteboard");
    app->Declare(key, nullptr);
    {
        OPtr<VeltoManager> m = NewObject<VeltoManager>();
        // The manager's board is window, but its record goes up into app's pool, so leaving has to
        // climb the chain as well.
        m->SetBoard(window.get());
        m->Subscribe(key, 1, false);
        EXPECT_EQ(app->GetPool()->GetCount(), 1);
    }
    EXPECT_EQ(app->GetPool()->GetCount(), 0);
}

// An aide lets go of its view whether or not the view was placed in a
// superview; one that was is taken out of it.
TEST_F(BoardTest, PanelAideReleasesItsView) {
    // The factory hands over one reference, which the test releases at the end.
    MView* loose = NewMView();
    MView* super = NewMView();
    MView* placed = NewMView();
    super->AddSubview(placed);
    const int32_t looseBefore = loose->GetRefCount();
    {
        OPtr<APAide> a = NewObject<APAide>();
        OPtr<APAide> b = NewObject<APAide>();
        // Setting the window takes one reference, which the aide must give back when it ends with
        // this block.
        a->SetWindow(loose);
        b->SetWindow(placed);
        EXPECT_EQ(loose->GetRefCount(), looseBefore + 1);
    }
    EXPECT_EQ(loose->GetRefCount(), looseBefore);
    // The placed view is also taken out of its superview, though the test's own reference keeps
    // the object alive for this check.
    EXPECT_EQ(placed->GetSuperview(), nullptr);
    loose->Release();
    placed->Release();
    super->Release();
}

// Closing a panel hides it and takes it out of the list under its key.
TEST_F(BoardTest, ClosingAPanelTakesItOutOfItsList) {
    MName* key = MNameIntern("AppPanels");
    OPtr<MList> panels = NewMList(classid::kVeltoPanel);
    // The list is the key's declared value, and the registry key set below tells the panel which
    // list to leave.
    app->Declare(key, panels.get());
    OPtr<VeltoPanel> panel = NewObject<VeltoPanel>();
    panel->SetBoard(app.get());
    panel->SetRegistryKey(key);
    panels->Append(panel.get());
    panel->Subscribe(key, 1, false);
    // Closing also drops the subscription, so both the list and the pool end up empty while the
    // test's holder keeps the panel alive.
    ClosePanelManager(panel.get());
    EXPECT_EQ(panels->Count(), 0);
    EXPECT_EQ(app->GetPool()->GetCount(), 0);
}

}  // namespace board_test
}  // namespace iw

// Choosing a component out of an enumerator's (dialog 30701) and waiting
// for a transfer started on one (dialog 30700): test components that count
// their references, driven through the dialogs as a user would.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Core/Mutant/ComponentRegistry.h"
#include "Core/Mutant/ComponentTransfer.h"
#include "Core/Object/ExceptionRec.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/ComponentDialogs.h"
#include "tools/TransferWait.h"

namespace iw::tooltest {
namespace component_dialogs_test {

int& Live() {
    static int live = 0;
    return live;
}

class Counted {
public:
    Counted() { ++Live(); }
    ~Counted() { --Live(); }
};

class TestComponent : public EnumeratedComponent, Counted {
public:
    TestComponent(std::string n, int32_t k) : name(std::move(n)), kind(k) {}
    int32_t GetKind(int32_t* out) override {
        *out = kind;
        return kindError;
    }
    int32_t GetName(size_t size, char* buffer) override {
        if (nameError)
            return nameError;
        std::snprintf(buffer, size, "%s", name.c_str());
        return 0;
    }
    int32_t Start(const void* argument, int32_t mode, int32_t flags, int32_t reserved, plat::WindowId owner,
                  const ComponentRect& r, const std::string& t, ComponentTransfer* transfer,
                  const PexGuid& iid) override {
        startedWith = argument;
        numbers = {mode, flags, reserved};
        startOwner = owner;
        rect = r;
        title = t;
        startTransfer = transfer;
        startIid = iid;
        ++starts;
        return startError;
    }
    int32_t Stop(int32_t code) override {
        stops.push_back(code);
        return 0;
    }

    std::string name;
    int32_t kind;
    int32_t kindError = 0, nameError = 0, startError = 0;
    const void* startedWith = nullptr;
    std::vector<int32_t> numbers;
    plat::WindowId startOwner = 0;
    ComponentRect rect;
    std::string title;
    ComponentTransfer* startTransfer = nullptr;
    PexGuid startIid{};
    int starts = 0;
    std::vector<int32_t> stops;
};

class TestResult : public ComponentUnknown, Counted {
public:
    explicit TestResult(int n) : serial(n) {}
    int serial;
};

// A transfer that answers the states in turn (the last repeated), with a
// new result for each complete or partial state.
class TestTransfer : public ComponentTransfer, Counted {
public:
    explicit TestTransfer(std::vector<int32_t> s) : states(std::move(s)) {}
    int32_t Poll(ComponentUnknown** result) override {
        const int32_t state = states[std::min(polls++, states.size() - 1)];
        if (state == kTransferComplete || state == int32_t(kTransferPartial))
            *result = new TestResult(int(polls));
        return state;
    }
    std::vector<int32_t> states;
    size_t polls = 0;
};

class TestStepper : public ComponentStepper, Counted {
public:
    void Step() override { ++steps; }
    int steps = 0;
};

using Components = std::vector<ComponentRef<EnumeratedComponent>>;

Components Make(const std::vector<std::pair<std::string, int32_t>>& list) {
    Components out;
    for (const auto& [name, kind] : list)
        out.push_back(ComponentRef<EnumeratedComponent>::Adopt(new TestComponent(name, kind)));
    return out;
}

TestComponent* As(const ComponentRef<EnumeratedComponent>& c) {
    return static_cast<TestComponent*>(c.get());
}

std::vector<std::string> Rows(plat::WindowId dialog) {
    std::vector<std::string> rows;
    const plat::WindowId list = plat::dlgItem(dialog, kComponentChoiceList);
    const intptr_t count = plat::send(list, plat::Ev::Control, plat::LB_GETCOUNT, 0, 0);
    for (intptr_t i = 0; i < count; ++i) {
        std::string text(size_t(plat::send(list, plat::Ev::Control, plat::LB_GETTEXTLEN, uintptr_t(i), 0)), '\0');
        plat::send(list, plat::Ev::Control, plat::LB_GETTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(text.data()));
        rows.push_back(text.c_str());
    }
    return rows;
}

// Runs the choice; when the dialog shows, `act` sees its rows and answers
// the row to select and the button to press (0: the dialog's own).
struct Driven {
    bool shown = false;
    std::vector<std::string> rows;
    ComponentRef<EnumeratedComponent> chosen;
    bool raised = false;
    int32_t code = 0;
};
Driven Choose(ComponentEnumerator& e, bool alwaysAsk, intptr_t row, uint32_t button) {
    Driven d;
    plat::testing::ExpectModalRuns driven;
    plat::testing::repeatUntil([&]() {
        const plat::WindowId w = ShownComponentChoice();
        if (!w)
            return false;
        d.shown = true;
        d.rows = Rows(w);
        plat::sendDlgItem(w, kComponentChoiceList, plat::Ev::Control, plat::LB_SETCURSEL, uintptr_t(row), 0);
        plat::send(w, plat::Ev::Command, button, plat::makeWparam(uint16_t(button), 0), 0);
        return true;
    });
    try {
        d.chosen = ChooseComponent(e, alwaysAsk);
    } catch (const ExceptionRec& x) {
        d.raised = true;
        d.code = x.code();
    }
    plat::testing::stopRepeats();
    EXPECT_EQ(ShownComponentChoice(), 0u);
    return d;
}

class ComponentDialogsTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        Live() = 0;
        // The transfer wait polls every 20 ms instead of every half
        // second: the same polls, without the idle time between them.
        SetTransferWaitMsForTesting(20);
    }
    void TearDown() override {
        SetTransferWaitMsForTesting(0);
        GetComponentRegistry().Clear();
        EXPECT_EQ(Live(), 0) << "every component object released";
        ToolTest::TearDown();
    }
};

TEST_F(ComponentDialogsTest, TheChoiceGroupsByKindAndAnswersTheRowTaken) {
    const std::string dashes(120, '-');
    const std::vector<std::pair<std::string, int32_t>> mixed = {
        {"beta", 2}, {"Zed", 1}, {"alpha", 4}, {"apple", 1}, {"Alpha", 2}, {"other kind", 8}, {"Beta", 2}};
    const std::vector<std::string> mixedRows = {"apple", "Zed", dashes, "Alpha", "beta", "Beta", dashes, "alpha"};
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int32_t>> components;
        bool alwaysAsk;
        intptr_t row;
        uint32_t button;
        bool shown;
        std::vector<std::string> rows;
        const char* chosen;  // null: none
        bool raised;
        int32_t code;
    };
    const Case cases[] = {
        {"one component, not always asked: no dialog", {{"Only", 2}}, false, 0, 0, false, {}, "Only", false, 0},
        // A group that ends the list keeps its separator.
        {"one component, always asked", {{"Only", 2}}, true, 0, plat::IDOK, true, {"Only", dashes}, "Only", false,
         0},
        {"a component row", mixed, false, 4, plat::IDOK, true, mixedRows, "beta", false, 0},
        {"the first separator: none, no error", mixed, false, 2, plat::IDOK, true, mixedRows, nullptr, false, 0},
        {"the second separator", mixed, false, 6, plat::IDOK, true, mixedRows, nullptr, false, 0},
        {"the last group", mixed, false, 7, plat::IDOK, true, mixedRows, "alpha", false, 0},
        {"Cancel raises the silent code", mixed, false, 0, plat::IDCANCEL, true, mixedRows, nullptr, true, 0},
        {"no kind 2: one separator", {{"b", 4}, {"a", 1}}, true, 2, plat::IDOK, true, {"a", dashes, "b"}, "b", false, 0},
        {"kind 4 empty: the separator stays", {{"b", 2}, {"a", 1}}, true, 0, plat::IDOK, true,
         {"a", dashes, "b", dashes}, "a", false, 0},
        {"nothing enumerated", {}, true, 0, 0, false, {}, nullptr, true, kErrNoComponent},
    };
    for (const Case& c : cases) {
        {
            ComponentRef<ComponentEnumerator> e = NewComponentEnumerator(Make(c.components));
            Driven d = Choose(*e, c.alwaysAsk, c.row, c.button);
            EXPECT_EQ(d.shown, c.shown) << c.what;
            EXPECT_EQ(d.rows, c.rows) << c.what;
            EXPECT_EQ(d.raised, c.raised) << c.what;
            EXPECT_EQ(d.code, c.code) << c.what;
            if (c.chosen) {
                ASSERT_TRUE(d.chosen) << c.what;
                EXPECT_EQ(As(d.chosen)->name, c.chosen) << c.what;
                // The enumerator's and the returned reference.
                EXPECT_EQ(d.chosen->RefCount(), 2u) << c.what;
            } else {
                EXPECT_FALSE(d.chosen) << c.what;
            }
        }
        EXPECT_EQ(Live(), 0) << c.what;
    }
}

TEST_F(ComponentDialogsTest, TheChoiceOffersTheFirst128AndPassesComponentErrorsOn) {
    {
        std::vector<std::pair<std::string, int32_t>> many;
        for (int i = 0; i < 130; ++i)
            many.push_back({"c" + std::to_string(1000 + i), 1});
        ComponentRef<ComponentEnumerator> e = NewComponentEnumerator(Make(many));
        Driven d = Choose(*e, false, 127, plat::IDOK);
        // 128 components and the kind 1 group's separator.
        ASSERT_EQ(d.rows.size(), 129u);
        EXPECT_EQ(d.rows[127], "c1127");
        ASSERT_TRUE(d.chosen);
        EXPECT_EQ(As(d.chosen)->name, "c1127");
        // The 129th was never taken from the enumerator.
        EnumeratedComponent* next = nullptr;
        EXPECT_EQ(e->Next(1, &next, nullptr), 0);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(static_cast<TestComponent*>(next)->name, "c1128");
        next->Release();
    }
    EXPECT_EQ(Live(), 0);
    // A kind or a name the component cannot give ends the choice with its
    // code, before any dialog, everything taken released.
    struct Case {
        const char* what;
        int32_t kindError, nameError;
    } cases[] = {{"kind", int32_t(0x80040005), 0}, {"name", 0, int32_t(0x80040002)}};
    for (const Case& c : cases) {
        {
            Components list = Make({{"a", 1}, {"b", 1}, {"c", 2}});
            As(list[1])->kindError = c.kindError;
            As(list[1])->nameError = c.nameError;
            ComponentRef<ComponentEnumerator> e = NewComponentEnumerator(std::move(list));
            Driven d = Choose(*e, true, 0, plat::IDOK);
            EXPECT_FALSE(d.shown) << c.what;
            EXPECT_TRUE(d.raised) << c.what;
            EXPECT_EQ(d.code, c.kindError ? c.kindError : c.nameError) << c.what;
        }
        EXPECT_EQ(Live(), 0) << c.what;
    }
}

TEST_F(ComponentDialogsTest, TheRegistrysComponentsAreOffered) {
    CComponent plain;
    plain.name = "A toolbar item";
    GetComponentRegistry().Add(plain);
    CComponent transferring;
    transferring.name = "Scanner";
    transferring.enumerated = ComponentRef<EnumeratedComponent>::Adopt(new TestComponent("Scanner", 1));
    GetComponentRegistry().Add(transferring);
    transferring.enumerated.reset();
    ComponentRef<ComponentEnumerator> e = NewRegistryComponentEnumerator();
    Driven d = Choose(*e, false, 0, 0);
    EXPECT_FALSE(d.shown);
    ASSERT_TRUE(d.chosen);
    EXPECT_EQ(As(d.chosen)->name, "Scanner");
    // Gone from the registry: nothing to offer.
    GetComponentRegistry().Clear();
    d.chosen.reset();
    e = NewRegistryComponentEnumerator();
    EXPECT_EQ(Choose(*e, false, 0, 0).code, kErrNoComponent);
}

TEST_F(ComponentDialogsTest, ATransferCompletesIsCancelledOrFails) {
    struct Case {
        const char* what;
        std::vector<int32_t> states;
        bool earlyAccept;
        uint32_t press;   // pressed once the last state is reached; 0 none
        bool raised;
        int32_t code;
        int resultSerial;  // the poll that delivered the result; 0 none
        bool stopped;
    };
    const Case cases[] = {
        {"completes", {1, 1, 0}, false, 0, false, 0, 3, false},
        {"partial, then OK: the partial result", {int32_t(kTransferPartial), 1}, false, plat::IDOK, false, 0, 1, true},
        {"two partials then complete: the last", {int32_t(kTransferPartial), int32_t(kTransferPartial), 0}, false, 0,
         false, 0, 3, false},
        {"accepted early: no result", {1}, true, plat::IDOK, false, 0, 0, true},
        {"cancelled by the component", {1, int32_t(kTransferCancelled)}, false, 0, true, 0, 0, false},
        {"a failure after a partial", {int32_t(kTransferPartial), int32_t(0x800412C8)}, false, 0, true,
         int32_t(0x800412C8), 0, false},
        {"Cancel by the user", {1}, false, plat::IDCANCEL, true, 0, 0, true},
    };
    for (const Case& c : cases) {
        {
            auto component = ComponentRef<EnumeratedComponent>::Adopt(new TestComponent("Camera", 1));
            auto transfer = ComponentRef<ComponentTransfer>::Adopt(new TestTransfer(c.states));
            auto stepper = ComponentRef<ComponentStepper>::Adopt(new TestStepper);
            const int argument = 42;
            std::string text;
            bool okEnabled = false, cancelEnabled = false;
            plat::testing::ExpectModalRuns driven;
            auto* t = static_cast<TestTransfer*>(transfer.get());
            plat::testing::repeatUntil([&]() {
                const plat::WindowId w = ShownTransferWait();
                if (!w)
                    return false;
                if (text.empty()) {
                    text = plat::text(plat::dlgItem(w, kTransferWaitText));
                    okEnabled = plat::isEnabled(plat::dlgItem(w, plat::IDOK));
                    cancelEnabled = plat::isEnabled(plat::dlgItem(w, plat::IDCANCEL));
                }
                if (c.press && t->polls >= c.states.size()) {
                    plat::send(w, plat::Ev::Command, c.press, plat::makeWparam(uint16_t(c.press), 0), 0);
                    return true;
                }
                return false;
            });
            ComponentRef<ComponentUnknown> result;
            bool raised = false;
            int32_t code = 0;
            try {
                result = RunComponentTransfer(stepper.get(), &argument, *component, *transfer, c.earlyAccept);
            } catch (const ExceptionRec& x) {
                raised = true;
                code = x.code();
            }
            plat::testing::stopRepeats();
            TestComponent* tc = As(component);
            EXPECT_EQ(raised, c.raised) << c.what;
            EXPECT_EQ(code, c.code) << c.what;
            EXPECT_EQ(result ? static_cast<TestResult*>(result.get())->serial : 0, c.resultSerial) << c.what;
            if (result) {
                EXPECT_EQ(result->RefCount(), 1u) << c.what;
            }
            EXPECT_EQ(tc->stops, c.stopped ? std::vector<int32_t>{int32_t(kTransferCancelled)} : std::vector<int32_t>{})
                << c.what;
            // Started once with the argument, 5, 0, 0, the title, the
            // transfer and the receptor interface.
            EXPECT_EQ(tc->starts, 1) << c.what;
            EXPECT_EQ(tc->startedWith, &argument) << c.what;
            EXPECT_EQ(tc->numbers, (std::vector<int32_t>{5, 0, 0})) << c.what;
            EXPECT_EQ(tc->title, "None") << c.what;
            EXPECT_EQ(tc->startTransfer, transfer.get()) << c.what;
            EXPECT_EQ(std::memcmp(&tc->startIid, &kIID_IPexReceptorDataObject, sizeof(PexGuid)), 0) << c.what;
            EXPECT_EQ(tc->startOwner, app->GetFrameWindow()) << c.what;
            const plat::Rect frame = plat::windowRect(app->GetFrameWindow());
            EXPECT_EQ(tc->rect.top, frame.top);
            EXPECT_EQ(tc->rect.right, frame.right);
            // The wait named the component; OK or Cancel enabled as asked.
            EXPECT_NE(text.find("Camera"), std::string::npos) << c.what;
            EXPECT_EQ(okEnabled, c.earlyAccept) << c.what;
            EXPECT_EQ(cancelEnabled, !c.earlyAccept) << c.what;
            // The stepper ran once before every poll.
            EXPECT_EQ(static_cast<TestStepper*>(stepper.get())->steps, int(t->polls)) << c.what;
        }
        EXPECT_EQ(Live(), 0) << c.what;
    }
}

TEST_F(ComponentDialogsTest, AStartThatFailsShowsNoWait) {
    {
        auto component = ComponentRef<EnumeratedComponent>::Adopt(new TestComponent("Camera", 1));
        As(component)->startError = int32_t(0x800412C7);
        auto transfer = ComponentRef<ComponentTransfer>::Adopt(new TestTransfer({0}));
        bool shown = false;
        plat::testing::repeatUntil([&]() {
            shown = shown || ShownTransferWait() != 0;
            return false;
        });
        int32_t code = 0;
        try {
            RunComponentTransfer(nullptr, nullptr, *component, *transfer, false);
            ADD_FAILURE() << "no error";
        } catch (const ExceptionRec& x) {
            code = x.code();
        }
        plat::testing::stopRepeats();
        EXPECT_EQ(code, int32_t(0x800412C7));
        EXPECT_FALSE(shown);
        EXPECT_EQ(static_cast<TestTransfer*>(transfer.get())->polls, 0u);
        // A name the component cannot give after the start: it is told to
        // stop and the error passes on.
        As(component)->startError = 0;
        As(component)->nameError = int32_t(0x80040002);
        try {
            RunComponentTransfer(nullptr, nullptr, *component, *transfer, false);
            ADD_FAILURE() << "no error";
        } catch (const ExceptionRec& x) {
            code = x.code();
        }
        EXPECT_EQ(code, int32_t(0x80040002));
        EXPECT_EQ(As(component)->stops, std::vector<int32_t>{int32_t(kTransferCancelled)});
    }
    EXPECT_EQ(Live(), 0);
}

}  // namespace component_dialogs_test
}  // namespace iw::tooltest

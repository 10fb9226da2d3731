#include "Core/Object/Runtime.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <unordered_set>
#include <vector>

namespace iw {
namespace {

int gHookRuns = 0;
void CountingHook() { ++gHookRuns; }

struct PoolState : RuntimeState {
    int pools = 3;
    static inline int destroyed = 0;
    ~PoolState() override { ++destroyed; }
};

TEST(Runtime, SubsystemStateIsCreatedOnceAndDroppedByReset) {
    Runtime& rt = Runtime::Get();
    rt.Reset();
    EXPECT_EQ(rt.StateIfPresent<PoolState>(), nullptr);
    rt.State<PoolState>().pools = 9;
    EXPECT_EQ(rt.State<PoolState>().pools, 9);
    const int before = PoolState::destroyed;
    rt.Reset();
    EXPECT_EQ(PoolState::destroyed, before + 1);
    EXPECT_EQ(rt.StateIfPresent<PoolState>(), nullptr);
    EXPECT_EQ(rt.State<PoolState>().pools, 3);
}

template <int N>
struct OrderedState : RuntimeState {
    static inline std::vector<int>* destroyedOrder = nullptr;
    int value = N;
    ~OrderedState() override {
        if (destroyedOrder)
            destroyedOrder->push_back(N);
    }
};

TEST(Runtime, EachStateTypeKeepsItsOwnObjectAndResetDestroysTheLastMadeFirst) {
    Runtime& rt = Runtime::Get();
    rt.Reset();
    std::vector<int> order;
    OrderedState<1>::destroyedOrder = OrderedState<2>::destroyedOrder = OrderedState<3>::destroyedOrder = &order;
    // Made in the order 2, 3, 1: each type finds its own object again.
    rt.State<OrderedState<2>>().value = 20;
    rt.State<OrderedState<3>>().value = 30;
    EXPECT_EQ(rt.StateIfPresent<OrderedState<1>>(), nullptr);
    rt.State<OrderedState<1>>().value = 10;
    EXPECT_EQ(rt.State<OrderedState<1>>().value, 10);
    EXPECT_EQ(rt.State<OrderedState<2>>().value, 20);
    EXPECT_EQ(rt.StateIfPresent<OrderedState<3>>()->value, 30);
    rt.Reset();
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
    for (auto* present : std::initializer_list<const void*>{rt.StateIfPresent<OrderedState<1>>(),
                                                            rt.StateIfPresent<OrderedState<2>>(),
                                                            rt.StateIfPresent<OrderedState<3>>()})
        EXPECT_EQ(present, nullptr);
    EXPECT_EQ(rt.State<OrderedState<3>>().value, 3);
    rt.Reset();
    OrderedState<1>::destroyedOrder = OrderedState<2>::destroyedOrder = OrderedState<3>::destroyedOrder = nullptr;
}

TEST(Runtime, ResetHooksRunOnceEach) {
    Runtime& rt = Runtime::Get();
    rt.AddResetHook(&CountingHook);
    rt.AddResetHook(&CountingHook);
    gHookRuns = 0;
    rt.Reset();
    EXPECT_EQ(gHookRuns, 1);
}

TEST(Runtime, ResetRestoresTheCoreValues) {
    Runtime& rt = Runtime::Get();
    rt.editionCode = 2;
    rt.systemCharset = 136;
    rt.rightToLeftEdition = true;
    rt.outOfMemoryHandlerInstalled = true;
    rt.firstAllocFailureSeen = true;
    rt.Reset();
    EXPECT_EQ(rt.editionCode, 0);
    EXPECT_EQ(rt.systemCharset, 0);
    EXPECT_FALSE(rt.rightToLeftEdition);
    EXPECT_FALSE(rt.outOfMemoryHandlerInstalled);
    EXPECT_FALSE(rt.firstAllocFailureSeen);
}

TEST(Runtime, TheLiveObjectSetAgreesWithAStandardSet) {
    // Seeded inserts and erases of aligned addresses, clustered so that
    // probe runs wrap around and entries move back on erase; a standard set
    // is the reference after every step.
    std::mt19937_64 random(41);
    for (int run = 0; run < 4; ++run) {
        LiveObjectSet set;
        std::unordered_set<uintptr_t> reference;
        std::vector<uintptr_t> keys;
        const uintptr_t base = ~uintptr_t{0} - (random() % 4096) * 16;
        for (int step = 0; step < 60000; ++step) {
            const bool insert = reference.empty() || random() % 100 < (step < 30000 ? 70 : 30);
            if (insert) {
                const uintptr_t key = base - (random() % 50000) * 16;
                set.Insert(key);
                if (reference.insert(key).second)
                    keys.push_back(key);
            } else {
                const size_t at = random() % keys.size();
                const uintptr_t key = keys[at];
                keys[at] = keys.back();
                keys.pop_back();
                set.Erase(key);
                reference.erase(key);
                set.Erase(key);  // a second erase changes nothing
            }
            ASSERT_EQ(set.Size(), reference.size()) << step;
            if (step % 97 == 0) {
                for (uintptr_t key : keys)
                    ASSERT_TRUE(set.Contains(key)) << step;
                ASSERT_FALSE(set.Contains(base + 16)) << step;
            }
        }
        for (uintptr_t key : keys)
            EXPECT_TRUE(set.Contains(key));
        for (uintptr_t key : keys)
            set.Erase(key);
        EXPECT_EQ(set.Size(), 0u);
        EXPECT_FALSE(set.Contains(base));
    }
}

TEST(Runtime, TheLiveObjectSetAnswersAlternatingPagesRightWhilePagesComeAndGo) {
    // Lookups that alternate between a few pages (the pattern the set
    // remembers recently found pages for), while whole pages are emptied and
    // refilled and the table grows, so that remembered slots go stale or
    // come to hold other pages; a standard set is the reference. The lookups
    // of a run (ContainsInRun) keep their last page across all of it, every
    // change included; those of a steady run (ContainsInSteadyRun) keep it
    // between changes, with the page checked (CheckRunPage) after each.
    // Fetches ahead of lookups, of keys present, absent, on pages the set
    // does not hold and unaligned, are made all along: they change no
    // answer.
    std::mt19937_64 random(43);
    constexpr uintptr_t kPage = 4096;
    for (int run = 0; run < 3; ++run) {
        LiveObjectSet set;
        LiveObjectSet::RunPage last;
        LiveObjectSet::RunPage steady;
        uintptr_t probedPage = 0;
        uintptr_t fetchedPage = 0;
        const auto fetchAhead = [&](uintptr_t key) {
            set.FetchProbeAhead(key, &probedPage);
            set.FetchBitsAhead(key, &fetchedPage);
        };
        fetchAhead(~uintptr_t{4096});
        fetchAhead(~uintptr_t{4099});
        std::mt19937_64 runProbes(47 + run);
        std::unordered_set<uintptr_t> reference;
        // Keys are complemented addresses, 8-byte aligned.
        const auto keyAt = [](uintptr_t page, uintptr_t slot) { return ~((page + 1) * kPage + slot * 8); };
        for (int step = 0; step < 20000; ++step) {
            // Two hot pages near each other and one far page per stretch.
            const uintptr_t hot = (step / 500) % 7;
            const uintptr_t pages[3] = {hot, hot + 1, 1000 + random() % 3000};
            const uintptr_t page = pages[random() % 3];
            const uintptr_t key = keyAt(page, random() % 512);
            // The run's last page is the page changed next.
            const uintptr_t before = keyAt(page, runProbes() % 512);
            fetchAhead(random() % 5 == 0 ? keyAt(pages[random() % 3], random() % 512) - 3
                                          : keyAt(random() % 5000, random() % 512));
            ASSERT_EQ(set.ContainsInRun(before, &last), reference.count(before) == 1) << run << " " << step;
            switch (random() % 4) {
                case 0:
                    set.Insert(key);
                    reference.insert(key);
                    break;
                case 1:
                    set.Erase(key);
                    reference.erase(key);
                    break;
                case 2:
                    // Empty one of the hot pages whole: its table entry goes.
                    for (uintptr_t slot = 0; slot < 512; ++slot) {
                        set.Erase(keyAt(page, slot));
                        reference.erase(keyAt(page, slot));
                    }
                    break;
                default:
                    break;
            }
            set.CheckRunPage(&steady);
            for (int probe = 0; probe < 3; ++probe) {
                const uintptr_t k = probe == 0 ? key : keyAt(page, runProbes() % 512);
                ASSERT_EQ(set.ContainsInRun(k, &last), reference.count(k) == 1) << run << " " << step;
                ASSERT_EQ(set.ContainsInSteadyRun(k, &steady), reference.count(k) == 1) << run << " " << step;
            }
            for (const uintptr_t p : pages)
                for (int probe = 0; probe < 4; ++probe) {
                    const uintptr_t k = keyAt(p, random() % 512);
                    ASSERT_EQ(set.Contains(k), reference.count(k) == 1) << run << " " << step;
                    ASSERT_EQ(set.ContainsInRun(k, &last), reference.count(k) == 1) << run << " " << step;
                    ASSERT_EQ(set.ContainsInSteadyRun(k, &steady), reference.count(k) == 1) << run << " " << step;
                    ASSERT_EQ(set.ContainsInSteadyRun(k - 3, &steady), false) << run << " " << step;
                }
            ASSERT_EQ(set.Size(), reference.size()) << step;
        }
    }
}

TEST(Runtime, TheLiveObjectSetForgetsEmptiedPagesAndRefusesUnalignedKeys) {
    // Every 8-byte position of a few neighbouring pages, erased page by page
    // and filled again, beside keys whose address is not 8-byte aligned.
    LiveObjectSet set;
    const uintptr_t base = uintptr_t{0x7f0000400000};
    auto key = [&](uintptr_t offset) { return ~(base + offset); };
    for (int round = 0; round < 2; ++round) {
        for (uintptr_t offset = 0; offset < 4 * 4096; offset += 8)
            set.Insert(key(offset));
        EXPECT_EQ(set.Size(), 4u * 512u);
        for (uintptr_t offset = 0; offset < 2 * 4096; offset += 8)
            set.Erase(key(offset));
        EXPECT_EQ(set.Size(), 2u * 512u);
        EXPECT_FALSE(set.Contains(key(0)));
        EXPECT_FALSE(set.Contains(key(4096 + 4088)));
        EXPECT_TRUE(set.Contains(key(2 * 4096)));
        EXPECT_TRUE(set.Contains(key(4 * 4096 - 8)));
        EXPECT_FALSE(set.Contains(key(4 * 4096)));
        for (uintptr_t offset = 2 * 4096; offset < 4 * 4096; offset += 8)
            set.Erase(key(offset));
        EXPECT_EQ(set.Size(), 0u);
    }
    set.Insert(key(16));
    for (uintptr_t odd : {uintptr_t{17}, uintptr_t{20}, uintptr_t{12}}) {
        set.Insert(key(odd));
        EXPECT_FALSE(set.Contains(key(odd))) << odd;
        LiveObjectSet::RunPage last;
        EXPECT_TRUE(set.ContainsInRun(key(16), &last));
        EXPECT_FALSE(set.ContainsInRun(key(odd), &last)) << odd;
        LiveObjectSet::RunPage steady;
        EXPECT_FALSE(set.ContainsInSteadyRun(key(odd), &steady)) << odd;
        EXPECT_TRUE(set.ContainsInSteadyRun(key(16), &steady));
        EXPECT_FALSE(set.ContainsInSteadyRun(key(odd), &steady)) << odd;
        EXPECT_FALSE(set.ContainsOnRunPage(key(odd), steady)) << odd;
        EXPECT_TRUE(set.ContainsOnRunPage(key(16), steady));
        set.Erase(key(odd));
    }
    EXPECT_EQ(set.Size(), 1u);
    EXPECT_TRUE(set.Contains(key(16)));
}

}  // namespace
}  // namespace iw

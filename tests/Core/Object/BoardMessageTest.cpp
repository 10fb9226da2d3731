// The selector deliveries against the tables of codes and hooks: every code
// from -1 to 40 is sent through each family, and the hooks reached (by
// their position in the operation table) and their arguments are compared
// with the table written out here.

#include "Core/Object/BoardMessage.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Core/Object/Object.h"
#include "Core/Object/Runtime.h"

namespace iw {
namespace {

// Checks that each message family calls the right virtual hook with the right arguments and passes
// its answer back. Receiver overrides the hooks and logs each call as a Call; the fixture supplies
// one receiver and three fake pointers. The table-driven tests clear the log, deliver one code,
// then compare the whole log with the expected row, so an extra call fails as surely as a missing
// one. Two further tests cover the dependency message and null receivers.
struct Call {
    int hook;
    Word a;
    Word b;
    // Compares all three members, which lets whole vectors of calls be checked with EXPECT_EQ.
    friend bool operator==(const Call&, const Call&) = default;
};

// Turns pointers into words so that one Call can hold either a pointer or a plain number.
Word W(const void* p) {
    return reinterpret_cast<Word>(p);
}

// Records every hook by its position: 0 to 21 the selector hooks, 42 the
// dependency hook, 55 the managers' hook. The answering hooks answer
// 1000 + their position.
class Receiver : public Object {
public:
    std::vector<Call> calls;
    // What the hooks returning an object answer; null until a test sets it.
    Object* answer = nullptr;
    void Notify(Object* k, Object* v) override { calls.push_back({0, W(k), W(v)}); }
    // The third word is not recorded, so a test cannot see it; the same goes for the last four of
    // SelectorHookB.
    void SelectorHookA(Word a, Word b, Word) override { calls.push_back({1, a, b}); }
    void OnSelector13(Object* k, Object* v) override { calls.push_back({2, W(k), W(v)}); }
    void OnSelector20(Object* k, Object* v) override { calls.push_back({3, W(k), W(v)}); }
    void OnSelector21(Object* k, Object* v) override { calls.push_back({4, W(k), W(v)}); }
    void OnSelector2(Object* o) override { calls.push_back({5, W(o), 0}); }
    void OnSelector3(Object* o) override { calls.push_back({6, W(o), 0}); }
    // This hook takes no callback, so its second word is logged as 0. That is why code 14 expects
    // 0 there even in the callback family.
    Object* OnSelector14(Object* o) override { return Hear(7, o, nullptr); }
    int32_t OnSelector15(Object* o) override { return Code(8, o, nullptr); }
    void SelectorHookB(Word a, Word b, Word, Word, Word, Word) override { calls.push_back({9, a, b}); }
    Object* SelectorHookC(Object* o, void* c) override { return Hear(10, o, c); }
    Object* SelectorHookD(Object* o, void* c) override { return Hear(11, o, c); }
    Object* SelectorHookE(Object* o, void* c) override { return Hear(12, o, c); }
    Object* SelectorHookF(Object* o, void* c) override { return Hear(13, o, c); }
    Object* SelectorHookG(Object* o, void* c) override { return Hear(14, o, c); }
    int32_t SelectorHookH(Object* o, void* c) override { return Code(15, o, c); }
    int32_t SelectorHookI(Object* o, void* c) override { return Code(16, o, c); }
    void SelectorHookJ(Word a) override { calls.push_back({17, a, 0}); }
    void SelectorHookK() override { calls.push_back({18, 0, 0}); }
    void OnSelector17() override { calls.push_back({19, 0, 0}); }
    void OnSelector18(Object* o, Word w) override { calls.push_back({20, W(o), w}); }
    void OnSelector19(Object* o, Word w) override { calls.push_back({21, W(o), w}); }
    // A Call has room for two words only, so the other three arguments go into the last* fields.
    void UpdateDependent(Object* a, Object* b, int32_t bits, void* data, int16_t kind) override {
        calls.push_back({42, W(a), W(b)});
        lastBits = bits;
        lastData = data;
        lastKind = kind;
    }
    void OnSelector8(Object* k, Object* v) override { calls.push_back({55, W(k), W(v)}); }
    int32_t lastBits = 0;
    void* lastData = nullptr;
    int16_t lastKind = 0;

private:
    Object* Hear(int hook, Object* o, void* c) {
        calls.push_back({hook, W(o), W(c)});
        return answer;
    }
    int32_t Code(int hook, Object* o, void* c) {
        calls.push_back({hook, W(o), W(c)});
        // A different number for each hook, so the answer itself shows which one was reached: hook
        // 8 gives 1008.
        return 1000 + hook;
    }
};

class BoardMessageTest : public ::testing::Test {
protected:
    // The runtime is shared by the whole process, so it is reset before and after each test to
    // keep one test's state out of the next.
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
    Receiver r;
    // Made-up addresses with no object behind them. They are only passed along and compared; a
    // delivery that read through them would break the tests.
    Object* key = reinterpret_cast<Object*>(0x1000);
    Object* value = reinterpret_cast<Object*>(0x2000);
    void* callback = reinterpret_cast<void*>(0x3000);
};

TEST_F(BoardMessageTest, BoardCodesReachTheirHooks) {
    // Maps a code to its hook and words. Code 17 reaches hook 19, which takes no arguments, so
    // both words are 0 although key and value were sent.
    const std::map<int32_t, Call> table = {{1, {0, W(key), W(value)}},  {8, {55, W(key), W(value)}},
                                           {13, {2, W(key), W(value)}}, {17, {19, 0, 0}},
                                           {20, {3, W(key), W(value)}}, {21, {4, W(key), W(value)}}};
    for (int32_t code = -1; code <= 40; ++code) {
        r.calls.clear();
        DeliverBoardMessage(code, &r, key, value);
        const auto it = table.find(code);
        // A code outside the table must leave the log empty; the code is printed on failure, since
        // the loop shares one assertion.
        EXPECT_EQ(r.calls, it == table.end() ? std::vector<Call>{} : std::vector<Call>{it->second}) << code;
    }
}

TEST_F(BoardMessageTest, ObjectCodesReachTheirHooksAndAnswer) {
    r.answer = value;
    struct Row {
        Call call;
        MessageWord answer;
    };
    // Hooks that return nothing must yield the answer 0. Code 14 returns the receiver's object as
    // a word and code 15 the number 1008. Codes 18 and 19 expect a second word of 0, as this
    // family carries no word from the caller.
    const std::map<int32_t, Row> table = {{2, {{5, W(key), 0}, 0}},       {3, {{6, W(key), 0}, 0}},
                                          {14, {{7, W(key), 0}, W(value)}}, {15, {{8, W(key), 0}, 1008}},
                                          {18, {{20, W(key), 0}, 0}},     {19, {{21, W(key), 0}, 0}}};
    for (int32_t code = -1; code <= 40; ++code) {
        r.calls.clear();
        const MessageWord answer = DeliverObjectMessage(code, &r, key);
        const auto it = table.find(code);
        // Unlisted codes must call nothing and answer 0; the continue also keeps the end iterator
        // from being read below.
        if (it == table.end()) {
            EXPECT_TRUE(r.calls.empty()) << code;
            EXPECT_EQ(answer, 0) << code;
            continue;
        }
        EXPECT_EQ(r.calls, std::vector<Call>{it->second.call}) << code;
        EXPECT_EQ(answer, it->second.answer) << code;
    }
}

TEST_F(BoardMessageTest, CallbackCodesReachTheirHooksAndAnswer) {
    r.answer = value;
    struct Row {
        Call call;
        MessageWord answer;
    };
    const Word c = W(callback);
    // The object hooks all answer the same value, so for them only the logged position tells the
    // codes apart; codes 12 and 22 answer 1015 and 1016.
    const std::map<int32_t, Row> table = {
        {5, {{10, W(key), c}, W(value)}},  {6, {{11, W(key), c}, W(value)}}, {7, {{12, W(key), c}, W(value)}},
        {9, {{13, W(key), c}, W(value)}},  {10, {{14, W(key), c}, W(value)}}, {12, {{15, W(key), c}, 1015}},
        {14, {{7, W(key), 0}, W(value)}}, {22, {{16, W(key), c}, 1016}}};
    for (int32_t code = -1; code <= 40; ++code) {
        r.calls.clear();
        const MessageWord answer = DeliverCallbackMessage(code, &r, key, callback);
        const auto it = table.find(code);
        if (it == table.end()) {
            EXPECT_TRUE(r.calls.empty()) << code;
            EXPECT_EQ(answer, 0) << code;
            continue;
        }
        EXPECT_EQ(r.calls, std::vector<Call>{it->second.call}) << code;
        EXPECT_EQ(answer, it->second.answer) << code;
    }
}

TEST_F(BoardMessageTest, PairCodesPassTheCallersWords) {
    for (int32_t code = -1; code <= 40; ++code) {
        r.calls.clear();
        DeliverPairMessage(code, &r, key, 77);
        // Only these two codes exist in this family, and 77 must arrive unchanged: code 18 gives
        // {20, key, 77}. The extra parentheses keep the macro from splitting the braces at their
        // commas.
        if (code == 18 || code == 19)
            EXPECT_EQ(r.calls, (std::vector<Call>{{code == 18 ? 20 : 21, W(key), 77}})) << code;
        else
            EXPECT_TRUE(r.calls.empty()) << code;
    }
}

TEST_F(BoardMessageTest, DependencyMessageCallsTheDependencyHook) {
    int document = 0;
    // 0x8000 does not fit a signed 16-bit number, so bits cut to that width on the way would come
    // out as a different value. The address of document is just a recognisable pointer.
    DeliverDependencyMessage(&r, key, value, 0x8000, &document, 3);
    EXPECT_EQ(r.calls, (std::vector<Call>{{42, W(key), W(value)}}));
    EXPECT_EQ(r.lastBits, 0x8000);
    EXPECT_EQ(r.lastData, &document);
    EXPECT_EQ(r.lastKind, 3);
}

TEST_F(BoardMessageTest, NullReceiverCallsNothing) {
    // Each code used here reaches a hook when there is a receiver, so it is the null that stops
    // the call. The deliveries without an answer pass simply by returning.
    EXPECT_EQ(DeliverObjectMessage(14, nullptr, key), 0);
    EXPECT_EQ(DeliverCallbackMessage(5, nullptr, key, callback), 0);
    DeliverPairMessage(18, nullptr, key, 1);
    DeliverDependencyMessage(nullptr, key, value, 1, nullptr, 0);
    DeliverBoardMessage(1, nullptr, key, value);
}

}  // namespace
}  // namespace iw

// The generation filers answer most substitute queries of the collecting
// pass without their WriteSubstitute (the quick answer, for the classes that
// answer themselves). Each case writes seeded documents with a generation
// filer and with a filer derived from it, whose WriteSubstitute override
// keeps it on the virtual query for every object, under conversions and
// filters installed before the write and while it runs (from a progress
// step, from the filter, from the conversion), with and without a step
// callback, one installed during the write, classes that need conversion and objects
// whose record lies outside the class table. Both must write the same
// bytes, count the same steps and make the same calls, in the same order
// and at the same step counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "Core/Db/KVXFilers.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"
#include "support/SplitMix.h"

namespace iw {
namespace quick_substitute_test {

class QuickSubstituteTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        SetSharedFlateLevel(0);
    }
    void TearDown() override { Runtime::Get().Reset(); }
};

// A text whose record is a copy of the text class's, outside the class
// table: its substitute query never has a row to answer from.
class OutsideText final : public MString {
public:
    const MetaClass* GetMetaClass() const override {
        static const MetaClass record = gClassRecords[static_cast<size_t>(classid::kMString)];
        return &record;
    }
};

// Where a switch to other conversions is made: at the count-th progress
// step report, filter call or conversion call of the write.
enum class At { kStep, kAsk, kConvert };

// What a case installs: the write conversion, its filter (declared to
// answer by class or not) and whether the step callback is on.
struct Install {
    WriteConversion write;
    WriteConversionNeeded needed;
    bool byClass;
    bool stepCallback;
    // Only the step callback is installed, the conversions left as they are.
    bool callbackOnly = false;
};

struct Switch {
    At at;
    int count;
    Install install;
};

struct Case {
    const char* name;
    Install initial;
    std::vector<Switch> switches;
};

// What one write did: each call with its kind, the class of the object
// and the filer's step count at that moment.
struct Trace {
    std::vector<std::string> events;
    int counts[3] = {};
};
Trace* gTrace = nullptr;
const Case* gCase = nullptr;
const ProgressFiler* gWriting = nullptr;

void Apply(const Install& install);

void Note(At at, const std::string& event) {
    gTrace->events.push_back(event + " at " + std::to_string(gWriting->GetStepCount()));
    const int count = ++gTrace->counts[static_cast<int>(at)];
    for (const Switch& s : gCase->switches)
        if (s.at == at && s.count == count)
            Apply(s.install);
}

bool LogStep(int32_t count, int32_t total) {
    Note(At::kStep, "step " + std::to_string(count) + "/" + std::to_string(total));
    return false;
}

void Apply(const Install& install) {
    if (!install.callbackOnly)
        SetGenerationConversions(nullptr, install.write, install.needed, install.byClass);
    SetFilerProgressCallbacks(nullptr, install.stepCallback ? LogStep : nullptr, nullptr);
}

std::string Named(const char* what, const Object& object) {
    return std::string(what) + " " + std::to_string(object.GetClassId());
}

// Filters: texts need conversion, lists do (both answer by class), and
// texts whose last character is an even digit do (an answer of the object).
bool TextsNeeded(const Object& object, int32_t) {
    Note(At::kAsk, Named("texts?", object));
    return object.IsKindOf(classid::kMString);
}
bool ListsNeeded(const Object& object, int32_t) {
    Note(At::kAsk, Named("lists?", object));
    return object.IsKindOf(classid::kMList);
}
bool EvenTextsNeeded(const Object& object, int32_t) {
    Note(At::kAsk, Named("even?", object));
    const auto* text = ObjectCast<MString>(&object);
    return text && !text->GetString().empty() && (text->GetString().back() - '0') % 2 == 0;
}

// Every text becomes its text with "!" added; other objects stay.
OPtr<Object> Mark(Filer&, Object* object, int32_t firstStep) {
    Note(At::kConvert, Named("convert", *object) + " from " + std::to_string(firstStep));
    if (auto* text = ObjectCast<MString>(object))
        return OPtr<Object>(NewMString(text->GetString() + "!"));
    return OPtr<Object>(object);
}

// A seeded list of texts, empty lists, lists of a few texts, texts listed
// twice and texts outside the class table: a few hundred objects, so that
// the write makes several progress steps.
OPtr<MList> SeededDocument(uint64_t seed) {
    test::SplitMix random(seed);
    OPtr<MList> root = NewMList();
    std::vector<MString*> texts;
    const int64_t entries = random.Int(250, 600);
    for (int64_t i = 0; i < entries; ++i) {
        const std::string text = "t" + std::to_string(random.Int(0, 999));
        switch (random.Int(0, 5)) {
            case 0:
                root->Append(NewMList());
                break;
            case 1: {
                OPtr<MList> list = NewMList();
                for (int64_t k = random.Int(1, 3); k > 0; --k)
                    list->Append(NewMString(text + std::to_string(k)));
                root->Append(list.get());
                break;
            }
            case 2:
                if (!texts.empty()) {
                    root->Append(texts[static_cast<size_t>(random.Int(0, static_cast<int64_t>(texts.size()) - 1))]);
                    break;
                }
                [[fallthrough]];
            case 3:
                root->Append(NewObjectWith<OutsideText>([&](OutsideText& t) { t.SetCString(text); }));
                break;
            default: {
                OPtr<MString> made = NewMString(text);
                texts.push_back(made.get());
                root->Append(made.get());
                break;
            }
        }
    }
    return root;
}

// The subclass whose own WriteSubstitute keeps every query on the virtual
// one: it must see every query (each counts one step).
int gOverrideQueries = 0;
template <class Base>
class AskingFiler final : public Base {
public:
    Object* WriteSubstitute(Object* object) override {
        ++gOverrideQueries;
        return Base::WriteSubstitute(object);
    }
};

CPtr<Filer> NewFiler(char generation, bool asking) {
    switch (generation) {
        case '1':
            return asking ? static_cast<Filer*>(new AskingFiler<KVX1Filer>()) : new KVX1Filer();
        case '3':
            return asking ? static_cast<Filer*>(new AskingFiler<KVX3Filer>()) : new KVX3Filer();
        case '4':
            return asking ? static_cast<Filer*>(new AskingFiler<KVX4Filer>()) : new KVX4Filer();
        default:
            return asking ? static_cast<Filer*>(new AskingFiler<KVX5Filer>()) : new KVX5Filer();
    }
}

struct Written {
    std::vector<uint8_t> bytes;
    std::vector<std::string> events;
    int32_t steps = 0;
    int counts[3] = {};
};

Written Write(Object* root, const char* magic, bool asking, const Case& c) {
    CPtr<Filer> filer = NewFiler(magic[3], asking);
    filer->SetMagic(magic);
    Trace trace;
    gTrace = &trace;
    gCase = &c;
    gWriting = static_cast<const ProgressFiler*>(filer.get());
    Apply(c.initial);
    OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
    filer->Write(root, out.get());
    SetFilerProgressCallbacks(nullptr, nullptr, nullptr);
    SetGenerationConversions(nullptr, nullptr);
    Written written{out->bytes, trace.events, gWriting->GetStepCount(), {}};
    std::copy(std::begin(trace.counts), std::end(trace.counts), std::begin(written.counts));
    gTrace = nullptr;
    gCase = nullptr;
    gWriting = nullptr;
    return written;
}

TEST_F(QuickSubstituteTest, QuickAnswersWriteAndCallAsTheVirtualQuery) {
    const Case cases[] = {
        {"no conversions", {nullptr, nullptr, false, true}, {}},
        // Without a step callback the queries that would report are
        // answered quickly too: the same steps are counted.
        {"no conversions, no step callback", {nullptr, nullptr, false, false}, {}},
        {"texts converted, by class, no step callback", {Mark, TextsNeeded, true, false}, {}},
        {"texts converted, by class", {Mark, TextsNeeded, true, true}, {}},
        {"lists converted, by class", {Mark, ListsNeeded, true, true}, {}},
        {"a filter of each object", {Mark, EvenTextsNeeded, false, true}, {}},
        {"every object converted", {Mark, nullptr, false, true}, {}},
        {"switched at steps",
         {Mark, ListsNeeded, true, true},
         {{At::kStep, 1, {Mark, TextsNeeded, true, true}},
          {At::kStep, 2, {nullptr, nullptr, false, true}},
          {At::kStep, 3, {Mark, ListsNeeded, true, true}},
          // The same conversions again: the answers kept still hold.
          {At::kStep, 4, {Mark, ListsNeeded, true, true}},
          {At::kStep, 5, {Mark, EvenTextsNeeded, false, true}},
          {At::kStep, 6, {Mark, TextsNeeded, true, true}}}},
        {"switched by the filter",
         {Mark, ListsNeeded, true, true},
         {{At::kAsk, 2, {Mark, TextsNeeded, true, true}},
          {At::kAsk, 5, {Mark, ListsNeeded, true, true}},
          {At::kAsk, 12, {nullptr, nullptr, false, true}}}},
        {"switched by the conversion",
         {Mark, TextsNeeded, true, true},
         {{At::kConvert, 3, {Mark, ListsNeeded, true, true}}, {At::kConvert, 10, {nullptr, nullptr, false, true}}}},
        {"step callback installed during the write",
         {Mark, ListsNeeded, true, false},
         {{At::kConvert, 2, {Mark, ListsNeeded, true, true}},
          {At::kStep, 2, {Mark, ListsNeeded, true, false}},
          {At::kConvert, 6, {Mark, ListsNeeded, true, true}}}},
        {"step callback alone installed during the write",
         {Mark, ListsNeeded, true, false},
         {{At::kConvert, 2, {Mark, ListsNeeded, true, true, true}}}},
    };
    for (const Case& c : cases) {
        for (uint64_t seed = 1; seed <= 4; ++seed) {
            OPtr<MList> root = SeededDocument(seed);
            for (const char* magic : {"KVX1", "KVX3", "KVX4", "KVX5"}) {
                const Written quick = Write(root.get(), magic, false, c);
                gOverrideQueries = 0;
                const Written asked = Write(root.get(), magic, true, c);
                EXPECT_EQ(gOverrideQueries, asked.steps) << c.name << ", " << magic;
                const std::string label = std::string(c.name) + ", seed " + std::to_string(seed) + ", " + magic;
                ASSERT_EQ(quick.events, asked.events) << label;
                EXPECT_EQ(quick.steps, asked.steps) << label;
                EXPECT_EQ(quick.bytes, asked.bytes) << label;
                // Every switch of the case was made.
                for (const Switch& s : c.switches)
                    EXPECT_GE(quick.counts[static_cast<int>(s.at)], s.count) << label;
                if (c.initial.stepCallback) {
                    EXPECT_GT(quick.counts[static_cast<int>(At::kStep)], 6) << label;
                }
            }
        }
    }
}

TEST_F(QuickSubstituteTest, AStepCallbackInstalledAfterTheQuickAnswerIsArmedReportsFromThen) {
    // A text first, then lists only: the text's conversion installs the
    // step callback (the conversions left as they are) after the query
    // armed the quick answer without one, and every list after it answers
    // itself quickly. The reports from then on must come as the virtual
    // query makes them.
    OPtr<MList> root = NewMList();
    root->Append(NewMString("a"));
    for (int i = 0; i < 200; ++i)
        root->Append(NewMList());
    const Case c{"step callback alone, then quick answers only",
                 {Mark, TextsNeeded, true, false},
                 {{At::kConvert, 1, {Mark, TextsNeeded, true, true, true}}}};
    for (const char* magic : {"KVX1", "KVX5"}) {
        const Written quick = Write(root.get(), magic, false, c);
        const Written asked = Write(root.get(), magic, true, c);
        EXPECT_EQ(quick.events, asked.events) << magic;
        EXPECT_EQ(quick.steps, asked.steps) << magic;
        EXPECT_EQ(quick.bytes, asked.bytes) << magic;
        EXPECT_GE(quick.counts[static_cast<int>(At::kStep)], 5) << magic;
    }
}

}  // namespace quick_substitute_test
}  // namespace iw

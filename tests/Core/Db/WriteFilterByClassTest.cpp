// A write conversion's filter declared to answer by class is asked once a
// class and write, and its kept answers stand only for it: a filter or
// conversion installed while a write runs applies from the next query on,
// whether it is installed from a conversion or from the progress step; a
// filter not so declared is asked about every object and its answers for
// objects of one class may differ. Each case is checked against what the
// objects' texts must read back as.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/KVXFilers.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"

namespace iw {
namespace write_filter_by_class_test {

class WriteFilterByClassTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        SetSharedFlateLevel(0);
    }
    void TearDown() override { Runtime::Get().Reset(); }
};

struct Seen {
    int filterCalls = 0;
    int conversions = 0;
    int switchAt = 0;  // the query (counted by the conversion) that installs the next state
    bool switched = false;
};
Seen* gSeen = nullptr;

// Needed for texts only (answers by class).
bool TextsOnly(const Object& object, int32_t) {
    ++gSeen->filterCalls;
    return object.IsKindOf(classid::kMString);
}
// Needed for nothing (answers by class).
bool Nothing(const Object&, int32_t) {
    ++gSeen->filterCalls;
    return false;
}
// Needed for texts whose last character is an even digit: an answer of
// the object, not of its class.
bool EvenTexts(const Object& object, int32_t) {
    ++gSeen->filterCalls;
    const auto* text = ObjectCast<MString>(&object);
    if (!text || text->GetString().empty())
        return false;
    return (text->GetString().back() - '0') % 2 == 0;
}

// Every text becomes its text with "!" added.
OPtr<Object> Mark(Filer&, Object* object, int32_t) {
    ++gSeen->conversions;
    if (auto* text = ObjectCast<MString>(object))
        return OPtr<Object>(NewMString(text->GetString() + "!"));
    return OPtr<Object>(object);
}

// Keeps every object; at the switchAt-th query installs Mark with the
// filter TextsOnly, declared to answer by class.
OPtr<Object> KeepThenFilterByClass(Filer&, Object* object, int32_t) {
    if (++gSeen->conversions == gSeen->switchAt)
        SetGenerationConversions(nullptr, Mark, TextsOnly, true);
    return OPtr<Object>(object);
}

// A list of count entries: texts "t0", "t1", ..., with an empty list after
// every third text (objects of a second class).
OPtr<MList> Document(int count) {
    OPtr<MList> root = NewMList();
    for (int i = 0; i < count; ++i) {
        root->Append(NewMString("t" + std::to_string(i)));
        if (i % 3 == 2)
            root->Append(NewMList());
    }
    return root;
}

// The texts read back ("[]" for a list).
std::vector<std::string> WriteAndReadTexts(MList* root, const char* magic) {
    CPtr<Filer> filer = magic[3] == '5'   ? static_cast<Filer*>(new KVX5Filer())
                        : magic[3] == '4' ? static_cast<Filer*>(new KVX4Filer())
                                          : static_cast<Filer*>(new KVX1Filer());
    filer->SetMagic(magic);
    OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
    filer->Write(root, out.get());
    OPtr<testing::MemoryTestStream> in = new testing::MemoryTestStream(out->bytes);
    CPtr<Filer> reader = ReadWithKVXFiler(in.get());
    OPtr<Object> read = reader->Read(in.get());
    std::vector<std::string> texts;
    auto* list = ObjectCast<MList>(read.get());
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        auto* text = ObjectCast<MString>(list->At(i));
        texts.push_back(text ? text->GetString() : "[]");
    }
    return texts;
}

// What the document reads back as when the entries from the query `from`
// on (the root is query 1, entry i query i + 2) are converted by Mark
// where marked says so, and those before where before says so.
template <class Marked, class Before>
std::vector<std::string> Expected(MList* root, int from, Marked marked, Before before) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < root->Count(); ++i) {
        auto* text = ObjectCast<MString>(root->At(i));
        if (!text) {
            texts.push_back("[]");
            continue;
        }
        const bool converted = i + 2 >= from ? marked(text->GetString()) : before(text->GetString());
        texts.push_back(text->GetString() + (converted ? "!" : ""));
    }
    return texts;
}

TEST_F(WriteFilterByClassTest, FilterByClassInstalledDuringAWriteAppliesFromTheNextQuery) {
    for (const char* magic : {"KVX1", "KVX4", "KVX5"}) {
        for (int switchAt : {1, 2, 7, 20}) {
            OPtr<MList> root = Document(24);
            Seen seen;
            seen.switchAt = switchAt;
            gSeen = &seen;
            SetGenerationConversions(nullptr, KeepThenFilterByClass);
            const std::vector<std::string> texts = WriteAndReadTexts(root.get(), magic);
            gSeen = nullptr;
            EXPECT_EQ(texts, Expected(
                                 root.get(), switchAt + 1, [](const std::string&) { return true; },
                                 [](const std::string&) { return false; }))
                << magic << ", switch at " << switchAt;
            // Asked once for the texts and once for the lists after the
            // switch (the root, query 1, is the only list before entry 2).
            EXPECT_EQ(seen.filterCalls, 2) << magic << ", switch at " << switchAt;
            Runtime::Get().Reset();
            SetSharedFlateLevel(0);
        }
    }
}

TEST_F(WriteFilterByClassTest, AFilterInstalledAtAStepReplacesTheKeptAnswers) {
    // The progress step of the 32nd query installs the next state; that
    // query already answers from it.
    using Marked = bool (*)(const std::string&);
    const Marked all = [](const std::string&) { return true; };
    const Marked none = [](const std::string&) { return false; };
    const Marked even = [](const std::string& t) { return (t.back() - '0') % 2 == 0; };
    struct Next {
        WriteConversionNeeded before;  // declared by class
        Marked markedBefore;
        WriteConversionNeeded needed;
        bool byClass;
        Marked marked;
        int maxFilterCalls;  // after the switch
    };
    const Next nexts[] = {
        {Nothing, none, TextsOnly, true, all, 2},
        // The same filter again: its kept answers still hold.
        {Nothing, none, Nothing, true, none, 2},
        {Nothing, none, EvenTexts, false, even, 1000},
        // A filter declared by class is trusted: the answer for the first
        // text ("t0") stands for every text; installed again undeclared it
        // is asked about each.
        {EvenTexts, all, EvenTexts, false, even, 1000},
    };
    static const Next* gNext;
    for (const Next& next : nexts) {
        for (const char* magic : {"KVX4", "KVX5"}) {
            OPtr<MList> root = Document(60);
            Seen seen;
            gSeen = &seen;
            gNext = &next;
            // Before the switch a filter declared by class: its kept answers
            // must not outlive it.
            SetGenerationConversions(nullptr, Mark, next.before, true);
            SetFilerProgressCallbacks(nullptr,
                                      [](int32_t count, int32_t) {
                                          // The write's step, not the reading back's.
                                          if (count == 32 && !gSeen->switched) {
                                              gSeen->switched = true;
                                              gSeen->filterCalls = 0;
                                              SetGenerationConversions(nullptr, Mark, gNext->needed, gNext->byClass);
                                          }
                                          return false;
                                      },
                                      nullptr);
            const std::vector<std::string> texts = WriteAndReadTexts(root.get(), magic);
            SetFilerProgressCallbacks(nullptr, nullptr, nullptr);
            gSeen = nullptr;
            const int state = static_cast<int>(&next - nexts);
            EXPECT_EQ(texts, Expected(root.get(), 32, next.marked, next.markedBefore)) << magic << ", state " << state;
            EXPECT_LE(seen.filterCalls, next.maxFilterCalls) << magic << ", state " << state;
            if (!next.byClass) {
                // Asked about every object from the 32nd query on.
                EXPECT_EQ(seen.filterCalls, root->Count() + 2 - 32) << magic;
            }
            Runtime::Get().Reset();
            SetSharedFlateLevel(0);
        }
    }
}

TEST_F(WriteFilterByClassTest, EveryWriteAsksAfresh) {
    // Writes by one filer: each asks the filter again for each class, the
    // same filter too, and a filter installed between them is the one
    // asked.
    OPtr<MList> root = Document(9);
    Seen seen;
    gSeen = &seen;
    CPtr<Filer> filer = new KVX5Filer();
    filer->SetMagic("KVX5");
    for (int round = 0; round < 3; ++round) {
        seen.filterCalls = 0;
        SetGenerationConversions(nullptr, Mark, round < 2 ? Nothing : TextsOnly, true);
        OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
        filer->Write(root.get(), out.get());
        EXPECT_EQ(seen.filterCalls, 2) << "write " << round;
        OPtr<testing::MemoryTestStream> in = new testing::MemoryTestStream(out->bytes);
        CPtr<Filer> reader = ReadWithKVXFiler(in.get());
        OPtr<Object> read = reader->Read(in.get());
        auto* list = ObjectCast<MList>(read.get());
        ASSERT_TRUE(list);
        auto* first = ObjectCast<MString>(list->At(0));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->GetString(), round < 2 ? "t0" : "t0!");
    }
    gSeen = nullptr;
}

}  // namespace write_filter_by_class_test
}  // namespace iw

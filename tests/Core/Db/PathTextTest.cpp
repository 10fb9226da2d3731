// Old stored text on paths and ovals: the codes the replacement hands to
// the text-on-path element for every placement flag, the centring of an
// oval's paragraphs, the replacement as the container reads it, and
// damaged containers refused.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/PathText.h"
#include "Core/Db/Shapes.h"
#include "Core/Db/Xform.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/StreamTestSupport.h"
#include "ElemTestUtil.h"
#include "ModelFixtures.h"
#include "text/TFOnPath.h"
#include "text/composition/TString.h"
#include "Core/Object/VDict.h"

namespace iw {
namespace {

// One recorded call of the range tag hook. The text pointer owns nothing; the tests compare it and
// do not follow it.
struct RangeCall {
    Object* text;
    TagId id;
    int32_t value, first, last;
};
// The hook is a plain function without a context argument, so its calls reach the tests through
// this one list, which outlives each test.
std::vector<RangeCall>& RangeCalls() {
    static std::vector<RangeCall> calls;
    return calls;
}
void RecordRange(Object* text, TagId id, int32_t value, int32_t first, int32_t last) {
    RangeCalls().push_back({text, id, value, first, last});
}

// Builds old text elements by hand and gets their replacements in two ways: directly through
// ResolveAfterRead, or by writing a container and reading it back.
class PathTextTest : public testing::ModelTest {
protected:
    // The characters of an element's styled text; empty without one.
    static std::u16string StyledText(Object* element) {
        // A string that was left unconverted fails this cast and reads as "(none)", so comparing
        // the characters also checks that the text became a TString.
        auto* styled = ObjectCast<TString>(GetTagObject(element, onpathtag::kTextString));
        return styled ? styled->Characters() : std::u16string(u"(none)");
    }

    void SetUp() override {
        ModelTest::SetUp();
        // Calls left by an earlier test in the same process would otherwise spoil the checks on
        // how many were made.
        RangeCalls().clear();
        SetTextRangeTagHookForTesting(RecordRange);
    }

    // A text object as the old generations store it: the styled text under
    // 5105 and its transform under 4921.
    static VDict* TextObject(const char* text) {
        // The caller takes ownership of the returned dictionary; the local references to the
        // string and the transform end with this function.
        VDict* dict = NewVDict();
        OPtr<MString> string(NewMString(text));
        PutTagObject(dict, onpathtag::kTextString, string.get());
        FixedMatrix m{};
        // 0x10000 is 1.0 in 16.16 fixed point, and the braces zero the other members, so this is
        // the identity matrix.
        m.a = m.d = 0x10000;
        OPtr<Xform> xform(NewXform(m));
        PutTagObject(dict, tag::kTextMatrix, xform.get());
        return dict;
    }

    // T decides whether the flags are read as those of a path's text or of an oval's. The path may
    // be null, which gives the damaged element one test needs.
    template <class T>
    static OPtr<T> Make(uint16_t flags, Element* path, Object* text) {
        OPtr<T> made(NewObject<T>());
        made->SetPathTextFlags(flags);
        made->SetPath(path);
        made->SetText(text);
        return made;
    }

    // The element goes in first, so after reading its replacement is looked for at index 0, ahead
    // of the fillers.
    static std::vector<uint8_t> WriteList(Object* element) {
        OPtr<MList> root(NewMList());
        root->Append(element);
        // A container holds at least ten objects: filler texts make up the
        // count.
        for (int i = 0; i < 10; ++i) {
            OPtr<MString> filler(NewMString("filler " + std::to_string(i)));
            root->Append(filler.get());
        }
        CPtr<Filer> filer = new KVX5Filer();
        filer->SetMagic("KVX5");
        OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
        filer->Write(root.get(), out.get());
        return out->bytes;
    }
    // Exceptions from choosing the reader and from reading both pass to the caller, which the
    // damage tests rely on.
    static OPtr<Object> ReadBytes(const std::vector<uint8_t>& bytes) {
        OPtr<testing::MemoryTestStream> in = new testing::MemoryTestStream(bytes);
        CPtr<Filer> reader = ReadWithKVXFiler(in.get());
        return reader->Read(in.get());
    }
};

// Each flag is tried alone, then with its rivals to fix which wins. With 0x1FF every bit is set:
// 0x001 gives orientation 3, 0x008 beats 0x010 for alignment 0, 0x040 beats 0x080 for bottom 0,
// and 0x020 sets the switch.
TEST_F(PathTextTest, PlacementFlagsBecomeTheComposersCodes) {
    struct Case {
        const char* label;
        bool oval;
        uint16_t flags;
        int32_t alignment, orientation, bottom;
        bool flag4866;
    };
    const Case cases[] = {
        {"no flags", false, 0x000, 1, 0, -1, false},
        {"upright", false, 0x001, 1, 3, -1, false},
        {"horizontal skew", false, 0x002, 1, 1, -1, false},
        {"vertical skew", false, 0x004, 1, 2, -1, false},
        {"upright wins over vertical skew", false, 0x005, 1, 3, -1, false},
        {"vertical skew wins over horizontal", false, 0x006, 1, 2, -1, false},
        {"left", false, 0x008, 0, 0, -1, false},
        {"right", false, 0x010, 2, 0, -1, false},
        {"left wins over right", false, 0x018, 0, 0, -1, false},
        {"flag 0x20", false, 0x020, 1, 0, -1, true},
        {"side bits ignored on a path", false, 0x0C0, 1, 0, -1, false},
        {"oval, no side", true, 0x000, 1, 0, 1, false},
        {"oval inside", true, 0x040, 1, 0, 0, false},
        {"oval outside", true, 0x080, 1, 0, 2, false},
        {"oval inside wins", true, 0x0C0, 1, 0, 0, false},
        {"oval everything", true, 0x1FF, 0, 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The oval cases get a polyline too, so their bottom codes can come only from the class of
        // the old text, not from the shape it runs along.
        OPtr<Path> path(test::Polyline({{0, 0}, {100, 0}}));
        OPtr<VDict> text(TextObject("Along"));
        // The two calls of Make return different pointer types, so one arm is converted to give
        // the conditional a common type.
        OPtr<PathText> old = c.oval ? OPtr<PathText>(Make<OvalText>(c.flags, path.get(), text.get()))
                                    : Make<PathText>(c.flags, path.get(), text.get());
        bool keep = true;
        OPtr<Object> made(old->ResolveAfterRead(&keep));
        ASSERT_TRUE(made && made->IsKindOf(classid::kTFOnPath));
        EXPECT_EQ(GetTagInt(made.get(), onpathtag::kTopTextAlign), c.alignment);
        EXPECT_EQ(GetTagInt(made.get(), onpathtag::kOrientation), c.orientation);
        EXPECT_EQ(GetTagInt(made.get(), onpathtag::kBottomTextAlign), c.bottom);
        EXPECT_EQ(GetTagBool(made.get(), tag::kTextOnPathSwitch), c.flag4866);
        EXPECT_TRUE(GetTagBool(made.get(), onpathtag::kNeedsRecomposition));
        // The path and the transform are handed over as they are; the plain
        // stored string becomes styled text with the same characters.
        EXPECT_EQ(GetTagObject(made.get(), tag::kTextPath), path.get());
        EXPECT_EQ(path->GetParent(), made.get());
        EXPECT_EQ(StyledText(made.get()), u"Along\r");  // one paragraph, with its end
        // This compares pointers: the transform must be the same object, not an equal copy.
        EXPECT_EQ(GetTagObject(made.get(), tag::kTextMatrix), GetTagObject(text.get(), tag::kTextMatrix));
        EXPECT_EQ(static_cast<TFOnPath*>(made.get())->GetAttrList(), path->GetAttrList());
    }
}

TEST_F(PathTextTest, OnlyACentredOvalTextCentresEveryParagraph) {
    OPtr<VDict> text(TextObject("Round"));
    // Fetched before either replacement is made, because the hook must be handed this very object
    // and not styled text built from it.
    Object* string = GetTagObject(text.get(), onpathtag::kTextString);
    {
        // The plain path goes first, while the list is still empty; the single call counted later
        // then belongs to the oval, though both carry flag 0x100.
        OPtr<Path> path(test::Polyline({{0, 0}, {100, 0}}));
        bool keep = true;
        OPtr<Object> made(Make<PathText>(0x100, path.get(), text.get())->ResolveAfterRead(&keep));
        EXPECT_TRUE(RangeCalls().empty());
    }
    OPtr<Oval> oval(NewObject<Oval>());
    bool keep = true;
    OPtr<Object> made(Make<OvalText>(0x100, oval.get(), text.get())->ResolveAfterRead(&keep));
    ASSERT_EQ(RangeCalls().size(), 1u);
    const RangeCall& call = RangeCalls()[0];
    EXPECT_EQ(call.text, string);
    EXPECT_EQ(call.id, 5603);
    EXPECT_EQ(call.value, 2);
    EXPECT_EQ(call.first, 0);
    // The range runs far past the few characters of "Round", so it takes in every paragraph
    // without measuring the text.
    EXPECT_EQ(call.last, 32000);
}

TEST_F(PathTextTest, ReadingAContainerPutsTheNewElementWhereTheOldTextWas) {
    OPtr<Path> path(test::Polyline({{10, 20}, {110, 20}, {110, 90}}));
    OPtr<VDict> text(TextObject("Read back"));
    // 0x11 is 0x10 with 0x01, hence alignment 2 and orientation 3 below.
    OPtr<PathText> old = Make<PathText>(0x11, path.get(), text.get());
    // Nothing here calls ResolveAfterRead; the replacement has to come about during the read. The
    // count of 11, one element and ten fillers, shows that it took the old slot and was not added.
    OPtr<Object> root = ReadBytes(WriteList(old.get()));
    auto* list = ObjectCast<MList>(root.get());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 11);
    Object* made = list->At(0);
    ASSERT_TRUE(made->IsKindOf(classid::kTFOnPath));
    EXPECT_EQ(GetTagInt(made, onpathtag::kTopTextAlign), 2);
    EXPECT_EQ(GetTagInt(made, onpathtag::kOrientation), 3);
    // The path read back is a new object, so its points and parent are checked instead of its
    // address.
    auto* readPath = ObjectCast<Path>(GetTagObject(made, tag::kTextPath));
    ASSERT_TRUE(readPath);
    EXPECT_EQ(readPath->GetPointCount(), 3);
    EXPECT_EQ(readPath->GetParent(), made);
    EXPECT_EQ(StyledText(made), u"Read back\r");
}

TEST_F(PathTextTest, ATextWithoutAPathIsRefusedAsDamage) {
    OPtr<VDict> text(TextObject("Lost"));
    OPtr<PathText> old = Make<PathText>(0, nullptr, text.get());
    try {
        ReadBytes(WriteList(old.get()));
        // Reached only if nothing was thrown. FAIL records the failure and returns, so the handler
        // below does not swallow it.
        FAIL() << "read";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kBadData);
    }
}

TEST_F(PathTextTest, TruncatedAndDamagedContainersAreRefusedOrRead) {
    OPtr<Oval> oval(NewObject<Oval>());
    OPtr<VDict> text(TextObject("Damage"));
    // 0x1C5 joins 0x100, 0x080, 0x040, 0x004 and 0x001, so the intact container already holds
    // competing flags.
    OPtr<OvalText> old = Make<OvalText>(0x1C5, oval.get(), text.get());
    const std::vector<uint8_t> bytes = WriteList(old.get());
    // A successful read and an ExceptionRec both pass; a crash or an exception of another type
    // fails the test.
    auto attempt = [](const std::vector<uint8_t>& data) {
        try {
            OPtr<Object> root = ReadBytes(data);
        } catch (const ExceptionRec&) {
        }
    };
    // Every proper prefix, from no bytes at all to one byte short of the whole.
    for (size_t n = 0; n < bytes.size(); ++n)
        attempt(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
    // The fixed seed repeats the same damage on each run, so a failing case can be reproduced.
    std::mt19937 random(3242);
    for (int i = 0; i < 400; ++i) {
        // A fresh copy each time keeps damage from piling up. One to four bytes are overwritten,
        // possibly the same one twice or with its old value.
        std::vector<uint8_t> damaged = bytes;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f)
            damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
        attempt(damaged);
    }
}

}  // namespace
}  // namespace iw

/*
 * Checks the byte strings, interned names and 16-bit strings of the object layer, and the
 * conversions between numbers and text. The name table, the edition code and the system charset
 * are set through global calls, so each test runs between two resets of the Runtime, and exact
 * table counts depend on that. Tests of double-byte text first switch the edition and charset and
 * only then convert text, because the same bytes give other characters in the default edition.
 * Expected values are largely exact stored units or element counts, which makes the tests
 * sensitive to changes in storage layout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Object/UString.h"

namespace iw {
namespace {

class StringsTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

// Asks RomanBytesToWChars for the unit of one byte, so expectations built with it follow the
// conversion table instead of repeating its values.
char16_t RomanChar(uint8_t b) {
    char16_t c = 0;
    RomanBytesToWChars(&b, &c, 1);
    return c;
}

// Reduces a result to -1, 0 or 1, for comparisons where only the sign is checked: for -23 it is 0
// - 1.
int32_t Sign(int32_t v) {
    return (v > 0) - (v < 0);
}

TEST_F(StringsTest, MStringStorageHoldsTheTextAndANul) {
    struct Case {
        const char* text;
        int32_t elems;
    };
    // Elements are four bytes and must hold the text and its NUL, so the count is (length + 4) /
    // 4. "abc" fills one element exactly; "abcd" needs a second one for the NUL alone.
    for (const Case& c : {Case{"", 1}, Case{"abc", 1}, Case{"abcd", 2}, Case{"abcdefgh", 3}}) {
        OPtr<MString> s = NewMString(c.text);
        EXPECT_EQ(s->GetElemCount(), c.elems) << '"' << c.text << '"';
        EXPECT_EQ(s->GetText(), c.text);
        EXPECT_EQ(static_cast<const char*>(s->GetElems())[s->GetLength()], '\0');
    }
}

TEST_F(StringsTest, MStringEditing) {
    OPtr<MString> s = NewMString("ab");
    s->Append("cd");
    s->Append("");
    // Source and target are the same object here, so the append has to cope with its source
    // growing and perhaps moving while it is copied.
    s->AppendMString(s.get());
    EXPECT_EQ(s->GetText(), "abcdabcd");
    char buffer[4];
    // The size passed includes the NUL: four bytes take three characters, and the one-byte buffer
    // below takes only the NUL.
    s->GetCString(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "abc");
    char one[1] = {'x'};
    s->GetCString(one, 1);
    EXPECT_STREQ(one, "");
    MStringToCString(nullptr, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");
    char range[8] = {};
    // The range starts at offset 6 of 8 characters, so only 2 of the 5 asked for exist. The result
    // is the number copied, and the check below builds its string from that count rather than from
    // a NUL.
    EXPECT_EQ(s->CopyRange(6, 5, range), 2);
    EXPECT_EQ(std::string(range, 2), "cd");
    s->SetLength(2);
    EXPECT_EQ(s->GetText(), "ab");
}

TEST_F(StringsTest, MStringLengthLimit) {
    OPtr<MString> s = NewMString("keep");
    try {
        s->SetLength(32768);
        FAIL() << "SetLength(32768) returned";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kStringTooLong);
    }
    // A refused length must leave the text as it was, so the limit has to be checked before
    // anything is changed. 32767 is the largest length accepted.
    EXPECT_EQ(s->GetText(), "keep");
    s->SetLength(32767);
    EXPECT_EQ(s->GetLength(), 32767);
}

TEST_F(StringsTest, MStringCompareUsesSignedBytes) {
    struct Case {
        const char* a;
        const char* b;
        int32_t order;
    };
    // As a signed byte 0xE9 is -23, below both 'a' (97) and the NUL (0). That is why "a" sorts
    // after "a\xE9": at the second byte 0 is compared with -23.
    const Case cases[] = {
        {"\xE9", "a", -1},  // bytes above 127 sort before ASCII
        {"a", "b", -1},   {"b", "a", 1},   {"abc", "abc", 0},
        {"ab", "abc", -1}, {"a", "a\xE9", 1},  // the terminating NUL compares too
    };
    for (const Case& c : cases) {
        OPtr<MString> a = NewMString(c.a);
        OPtr<MString> b = NewMString(c.b);
        EXPECT_EQ(Sign(a->Compare(b.get())), c.order) << c.a << " vs " << c.b;
    }
    OPtr<MString> s = NewMString("x");
    OPtr<UString> u = NewUString("x");
    // Objects of different classes are ordered by address even when their text is equal. std::less
    // is used because a plain < on unrelated pointers has no guaranteed order.
    const int32_t byAddress = std::less<const Object*>()(s.get(), u.get()) ? -1 : 1;
    EXPECT_EQ(s->Compare(u.get()), byAddress);
}

TEST_F(StringsTest, CloneOfAnMStringIsIndependent) {
    OPtr<MString> s = NewMString("text");
    OPtr<MString> copy = static_cast<MString*>(s->Clone());
    // Growing the copy must not reach the source, which would happen if the two shared their
    // storage.
    copy->Append("!");
    EXPECT_EQ(s->GetText(), "text");
    EXPECT_EQ(copy->GetText(), "text!");
}

TEST_F(StringsTest, InternedNamesAreUnique) {
    MName* fill = MNameIntern("fill");
    EXPECT_EQ(MNameIntern("fill"), fill);
    EXPECT_NE(MNameIntern("stroke"), fill);
    EXPECT_EQ(fill->GetRefCount(), 1);  // the table's reference
    OPtr<MName> kept = InternName("fill");
    EXPECT_EQ(kept.get(), fill);
    // Three references: the table's, the one InternName gives its caller, and the one held by
    // kept. The destructor of kept drops only its own, so the caller's reference has to be
    // released by hand.
    EXPECT_EQ(fill->GetRefCount(), 3);
    EXPECT_EQ(fill->GetClassId(), 237);
    EXPECT_TRUE(fill->IsKindOf(243));
    fill->Release();  // the reference InternName handed over
}

TEST_F(StringsTest, NamesCompareByIdentity) {
    MName* a = MNameIntern("a");
    MName* b = MNameIntern("b");
    // Two different names are ordered by address, not by text, so "a" may sort after "b" and the
    // expected value has to be worked out at run time.
    const int32_t expected = std::less<const Object*>()(a, b) ? -1 : 1;
    EXPECT_EQ(a->Compare(b), expected);
    EXPECT_EQ(a->Compare(a), 0);
}

TEST_F(StringsTest, NameBucketIsTheSignedByteSumModulo71) {
    EXPECT_EQ(NameBucket(""), 0u);
    EXPECT_EQ(NameBucket("a"), 97u % 71);
    // 97 + 98 is 195, which gives bucket 53.
    EXPECT_EQ(NameBucket("ab"), (97u + 98u) % 71);
    // One byte of 0xE9 is -23 as a signed byte: the sum wraps as unsigned.
    EXPECT_EQ(NameBucket("\xE9"), static_cast<uint32_t>(-23) % 71);
    // 97 - 23 is 74, bucket 3. Summing unsigned bytes would give 330 and bucket 46, so a change of
    // char signedness would move names to other buckets.
    EXPECT_EQ(NameBucket("a\xE9"), static_cast<uint32_t>(97 - 23) % 71);
}

TEST_F(StringsTest, NameTableGrowsOneNodeBeforeItIsFull) {
    InitNameTable();
    EXPECT_EQ(NameTableCapacity(), 1200);
    // Starting at 1 makes 1199 names, which leaves exactly one node free and must not yet cause
    // growth.
    for (int i = 1; i < 1200; ++i)
        MNameIntern(std::string(1, 'n').append(std::to_string(i)));
    EXPECT_EQ(NameTableUsed(), 1199);
    EXPECT_EQ(NameTableCapacity(), 1200);
    // The 1200th name would still fit in the last free node, but the table grows by 20 nodes at
    // this point.
    MNameIntern("n1200");
    EXPECT_EQ(NameTableCapacity(), 1220);
    EXPECT_EQ(MNameIntern("n17"), MNameIntern("n17"));
}

TEST_F(StringsTest, NodeNumbersStopAt65535) {
    for (int i = 0; i < 65535; ++i)
        MNameIntern(std::to_string(i));
    EXPECT_EQ(NameTableUsed(), 65535);
    // The capacity is capped as well: steps of 20 from 1200 never land on 65535, so the last
    // growth has to be cut short.
    EXPECT_EQ(NameTableCapacity(), 65535);
    try {
        // A name that needs a new node must raise an error here, since a number above 65535 does
        // not fit in 16 bits.
        MNameIntern("one more");
        FAIL() << "a node number above 65535 was handed out";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kMemory);
    }
    EXPECT_EQ(MNameIntern("65534"), MNameIntern("65534"));  // the names already there still answer
}

TEST_F(StringsTest, LongNamesCompareTheirWholeText) {
    // The two names differ only in byte 301, so they would become one if the text were cut
    // anywhere before it.
    const std::string base(300, 'x');
    MName* a = MNameIntern(base + "a");
    MName* b = MNameIntern(base + "b");
    EXPECT_NE(a, b);
    EXPECT_EQ(MNameIntern(base + "a"), a);
    EXPECT_EQ(NameTableUsed(), 2);
}

TEST_F(StringsTest, NameReadFromADocumentResolvesToTheInternedOne) {
    MName* interned = MNameIntern("contents");
    OPtr<MName> read = static_cast<MName*>(NewObjectByClassId(237));
    read->SetCString("contents");
    bool flag = true;
    // When the text is already in the table, the answer is the interned object and not the one
    // that was read, so a reader must go on with the returned pointer. A name with new text, as
    // below, is itself taken into the table.
    EXPECT_EQ(read->ResolveAfterRead(&flag), interned);
    OPtr<MName> fresh = static_cast<MName*>(NewObjectByClassId(237));
    fresh->SetCString("brand new");
    EXPECT_EQ(fresh->ResolveAfterRead(&flag), fresh.get());
    EXPECT_EQ(MNameIntern("brand new"), fresh.get());
}

TEST_F(StringsTest, YesAndNo) {
    InternAppKeys();
    EXPECT_TRUE(MStringIsYes(SharedYes()));
    EXPECT_FALSE(MStringIsYes(SharedNo()));
    EXPECT_FALSE(MStringIsYes(nullptr));
    // Compares pointers: the conversion returns the shared object instead of making a new string.
    EXPECT_EQ(MStringFromBool(true), SharedYes());
    EXPECT_EQ(MStringFromBool(false), SharedNo());
    EXPECT_EQ(SharedYes()->GetText(), "Yes");
    struct Case {
        const char* text;
        bool yes;
    };
    // Text counts as yes by its first letter, y in either case, so "Yup" passes while "1" and
    // "true" do not.
    for (const Case& c : {Case{"yes", true}, Case{"Yup", true}, Case{"y", true}, Case{"No", false},
                          Case{"1", false}, Case{"", false}, Case{"true", false}}) {
        OPtr<MString> s = NewMString(c.text);
        EXPECT_EQ(MStringIsYes(s.get()), c.yes) << '"' << c.text << '"';
    }
}

TEST_F(StringsTest, NumbersAsText) {
    struct FixedCase {
        Fixed value;
        const char* text;
    };
    // Fixed has 16 fraction bits, so 0x18000 is 98304 / 65536 = 1.5. The smallest step, 1 / 65536,
    // needs ten decimals to survive the way back: 0.0000152588 * 65536 is just above 1.
    const FixedCase fixedCases[] = {
        {0x20000, "2"}, {0x18000, "1.5"}, {0, "0"}, {-0x10000, "-1"}, {0x4000, "0.25"}, {1, "0.0000152588"},
    };
    for (const FixedCase& c : fixedCases) {
        OPtr<MString> s = FixedToMString(c.value);
        EXPECT_EQ(s->GetText(), c.text) << c.value;
        EXPECT_EQ(MStringToFixed(s.get()), c.value) << c.text;
    }
    OPtr<MString> d = DoubleToMString(3.25);
    // Unlike the Fixed conversion, this one keeps all ten decimals and strips no zeros.
    EXPECT_EQ(d->GetText(), "3.2500000000");
    EXPECT_DOUBLE_EQ(MStringToDouble(d.get()), 3.25);
    EXPECT_EQ(MStringToFixed(nullptr), 0);
    OPtr<MString> junk = NewMString("abc");
    EXPECT_EQ(MStringToDouble(junk.get()), 0.0);
    OPtr<MString> signedText = NewMString("  +1.5");
    EXPECT_EQ(MStringToFixed(signedText.get()), 0x18000);
}

TEST_F(StringsTest, PointsRectanglesAndTriples) {
    OPtr<MString> p = FixedPointToMString(0x10000, -0x8000);
    EXPECT_EQ(p->GetText(), "1.0000000000 -0.5000000000");
    Fixed x = 0, y = 0;
    MStringToFixedPoint(p.get(), &x, &y);
    EXPECT_EQ(x, 0x10000);
    EXPECT_EQ(y, -0x8000);
    const Fixed rect[4] = {0, 0x10000, 0x20000, 0x30000};
    OPtr<MString> r = FixedRectToMString(rect);
    EXPECT_EQ(r->GetText(), "0.0000000000 1.0000000000 2.0000000000 3.0000000000");
    // Filled with 9 so that an element the parser fails to write shows up.
    Fixed back[4] = {9, 9, 9, 9};
    MStringToFixedRect(r.get(), back);
    EXPECT_EQ(std::vector<Fixed>(back, back + 4), std::vector<Fixed>(rect, rect + 4));
    // A null string still writes the rectangle: back[2] held 0x20000 and must now be 0.
    MStringToFixedRect(nullptr, back);
    EXPECT_EQ(back[2], 0);
    OPtr<MString> guide = NewMString("0.0 1.0 1.0");
    uint16_t color[3] = {};
    // Maps 0.0 to 1.0 onto 0 to 65535, and the text made from it below is back in that range with
    // its trailing zeros stripped.
    MStringToShorts3(guide.get(), color);
    EXPECT_EQ(color[0], 0);
    EXPECT_EQ(color[1], 65535);
    OPtr<MString> colorText = Shorts3ToMString(color);
    EXPECT_EQ(colorText->GetText(), "0 1 1");
}

TEST_F(StringsTest, IntegersAsText) {
    OPtr<MString> l = LongToMString(-123456);
    EXPECT_EQ(l->GetText(), "-123456");
    EXPECT_EQ(MStringToLong(l.get()), -123456);
    OPtr<MString> big = NewMString("70000");
    // Keeps the low 16 bits, 70000 - 65536 = 4464, instead of clamping to 32767.
    EXPECT_EQ(MStringToShort(big.get()), static_cast<int16_t>(70000 & 0xFFFF));
    OPtr<MString> s = ShortToMString(-5);
    EXPECT_EQ(MStringToShort(s.get()), -5);
    EXPECT_EQ(MStringToLong(nullptr), 0);
}

TEST_F(StringsTest, StripTrailingZeros) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Zeros go only after a decimal point, so "100" stays whole, and a point left bare goes too,
    // as in "2.000". Both overloads must agree.
    for (const Case& c : {Case{"2.000", "2"}, Case{"1.50", "1.5"}, Case{"100", "100"}, Case{"0.0", "0"},
                          Case{"-3.10", "-3.1"}}) {
        std::string s = c.in;
        StripTrailingZeros(s);
        EXPECT_EQ(s, c.out) << c.in;
        char buffer[16];
        std::strcpy(buffer, c.in);
        StripTrailingZeros(buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
}

TEST_F(StringsTest, UStringFromAnsiText) {
    OPtr<UString> u = NewUString("caf\xE9\xAD");
    // Byte 0xAD is stored as unit 0x1F and comes back from GetString as a plain '-', so a round
    // trip does not return the original byte.
    EXPECT_EQ(u->GetWText(), (std::u16string{u'c', u'a', u'f', 0xE9, 0x1F}));
    // Two bytes a unit and no room for a NUL: 13 / 4 gives 3 elements.
    EXPECT_EQ(u->GetElemCount(), (2 * 5 + 3) / 4);
    char buffer[4];
    EXPECT_EQ(u->GetCString(buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "caf");
    EXPECT_EQ(u->GetString(), "caf\xE9-");
    EXPECT_EQ(u->CharAt(3), 0xE9);
    // Index 5 is one past the last unit and reads as 0, as does index 0 of an empty string.
    EXPECT_EQ(u->CharAt(5), 0);
    OPtr<UString> empty = NewUString();
    EXPECT_EQ(empty->CharAt(0), 0);
}

TEST_F(StringsTest, UStringsAreCutTo2048) {
    OPtr<UString> u = NewUString(std::string(3000, 'x').c_str());
    EXPECT_EQ(u->GetLength(), 2048);
    std::u16string wide(3000, u'y');
    u->SetWString(wide.c_str());
    EXPECT_EQ(u->GetLength(), 2048);
    char16_t out[4];
    u->GetWString(out, 4);
    EXPECT_EQ(std::u16string(out), u"yyy");
    out[0] = u'q';
    // Differs from MString's GetCString, which writes the NUL into a one-byte buffer; here even
    // the terminator is left out.
    u->GetWString(out, 1);  // too small: nothing
    EXPECT_EQ(out[0], u'q');
}

TEST_F(StringsTest, UStringCompare) {
    struct Case {
        const char* a;
        const char* b;
        int32_t order;
    };
    // Length is compared before content, so "b" sorts before "aa".
    for (const Case& c : {Case{"b", "aa", -1}, Case{"aa", "b", 1}, Case{"ab", "ab", 0}, Case{"ab", "ac", -1}}) {
        OPtr<UString> a = NewUString(c.a);
        OPtr<UString> b = NewUString(c.b);
        EXPECT_EQ(a->Compare(b.get()), c.order) << c.a << " vs " << c.b;
    }
    // The sign of the 16-bit difference decides: 0x0001 - 0xFFFF is 2.
    OPtr<UString> low = NewUString();
    OPtr<UString> high = NewUString();
    low->SetChars(std::u16string{0x0001});
    high->SetChars(std::u16string{0xFFFF});
    EXPECT_EQ(low->Compare(high.get()), 1);
}

TEST_F(StringsTest, UStringInTheDoubleByteEdition) {
    SetEditionCode(1);
    SetSystemCharset(kCharsetShiftJis);
    PrepareDbcsTables();
    OPtr<UString> u = NewUString("A\x88\xEA\xB1");
    // The lead byte 0x88 joins with 0xEA into one unit, while the single-byte katakana 0xB1 is
    // stored with 0x80 as its high byte.
    EXPECT_EQ(u->GetWText(), (std::u16string{u'A', 0x88EA, 0x80B1}));
    EXPECT_EQ(u->GetString(), "A\x88\xEA\xB1");
    char small[5];
    // Characters go in while at least 3 bytes are free: "A" and the
    // ideograph fit, then 1 byte is left for the NUL.
    EXPECT_EQ(u->GetCString(small, sizeof small), 2);
    EXPECT_STREQ(small, "A\x88\xEA");
}

TEST_F(StringsTest, UStringFromMStringAndRepair) {
    OPtr<MString> roman = NewMString("a\xDE");
    OPtr<UString> u = UStringFromMString(roman.get());
    EXPECT_EQ(u->GetWText(), (std::u16string{u'a', 0xF003}));
    // Null gives null, not an empty string.
    EXPECT_EQ(UStringFromMString(nullptr), nullptr);
    // In a double-byte edition the bytes of an old name are re-read as
    // double-byte text; markers stay where they were.
    SetEditionCode(1);
    SetSystemCharset(kCharsetShiftJis);
    OPtr<UString> name = NewUString();
    name->SetChars(std::u16string{RomanChar(0x88), RomanChar(0xEA), u'b', 0xFFFF, u'c'});
    // The first two units go back to bytes 0x88 and 0xEA and join into 0x88EA, so the length falls
    // from 5 to 4.
    name->RepairDbcs();
    EXPECT_EQ(name->GetWText(), (std::u16string{0x88EA, u'b', 0xFFFF, u'c'}));
}

TEST_F(StringsTest, ToBytePerUnitSpreadsDoubleByteCharacters) {
    SetEditionCode(1);
    SetSystemCharset(kCharsetShiftJis);
    OPtr<UString> u = NewUString();
    u->SetChars(std::u16string{0x88EA, 0xFFFF, u'b'});
    // Works in the opposite direction to RepairDbcs: 0x88EA becomes two units, one for each byte,
    // and the length grows from 3 to 4. The marker 0xFFFF must not be split.
    u->ToBytePerUnit();
    EXPECT_EQ(u->GetWText(), (std::u16string{RomanChar(0x88), RomanChar(0xEA), 0xFFFF, u'b'}));
}

}  // namespace
}  // namespace iw

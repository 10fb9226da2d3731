// The EPS comment scanner: boxes, process and custom colours, colour
// definitions, fonts, "(atend)" values in the trailer (nested documents
// skipped), DOS EPS sections, long lines, and malformed or truncated files
// that raise 13 and never read outside the data; the needed-fonts scan; the
// colour import of the placing reader.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/LinkCheck.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Data.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Geometry/FixedRect.h"
#include "import/EPSComments.h"
#include "import/EPSImport.h"
#include "import/EPSRdr.h"
#include "support/FixedLiterals.h"

namespace iw::eps_comments_test {
namespace {

using testlit::F;

// An open stream over the bytes.
OPtr<MStream> StreamOf(const std::string& bytes) {
    OPtr<DataList> data(NewDataList(0));
    // A zero-length write is skipped, so empty text gives a stream over an empty list; the "empty"
    // case further down relies on that.
    if (!bytes.empty())
        BlobWriteBytes(data.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
    OPtr<MStream> stream(NewDataStream(data.get()));
    stream->Open(0);
    return stream;
}

// Builds a DOS EPS file: the four magic bytes, the offset and length of the PostScript section as
// 32-bit values, zeros up to byte 30, then the text. The text sits at byte 30 whatever start says,
// so a test can pass a start or length that disagrees with the bytes and see how the scanner takes
// it.
std::string DosEps(const std::string& postScript, uint32_t start = 30, uint32_t length = 0) {
    std::string bytes = "\xC5\xD0\xD3\xC6";
    const auto put = [&](uint32_t v) {
        // The low byte goes first, as the DOS header requires: 30 becomes 1E 00 00 00.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(start);
    // A length of 0 stands for the real size of the text, so this helper cannot write a header
    // that declares an empty section.
    put(length ? length : static_cast<uint32_t>(postScript.size()));
    while (bytes.size() < 30)
        bytes.push_back('\0');
    return bytes + postScript;
}

// Holds what one scan hands back and owns the three lists. Both flags start at 9, which is neither
// 0 nor 1, so a test that expects 0 or 1 also proves that the scan wrote the flag.
struct Scan {
    FixedRect box{};
    uint8_t black = 9;
    uint8_t other = 9;
    OPtr<MList> names{NewMList()};
    OPtr<MList> colors{NewMList()};
    OPtr<MList> fonts{NewMList()};
};

// Runs the scan with each output asked for. An exception from the scan passes through to the test,
// so the check of the stream position covers successful scans only.
Scan ScanAll(const std::string& bytes) {
    Scan scan;
    OPtr<MStream> stream = StreamOf(bytes);
    ScanEPSComments(stream.get(), &scan.box, &scan.black, &scan.other, scan.names.get(), scan.colors.get(),
                    scan.fonts.get());
    EXPECT_EQ(stream->GetPosition(), 0) << "the stream is left at its start";
    return scan;
}

// Reads the names out of a list whether they are kept as UString or as MName objects. Entries of
// another kind are passed over, so the result can be shorter than the list; tests that care about
// the number of colours look at Count() instead.
std::vector<std::string> Texts(MList* list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list->Count(); ++i) {
        if (auto* u = ObjectCast<UString>(list->At(i)))
            out.push_back(u->GetString());
        else if (auto* n = ObjectCast<MName>(list->At(i)))
            out.push_back(n->GetString());
    }
    return out;
}

// Resets the shared runtime before and after each test, so objects and state from one test do not
// reach the next.
class EpsComments : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

// One header with a case for each rule. The first custom colour line yields just Gold, and Silver
// comes from its continuation line. The process colour with the empty name defines nothing, the
// procset resource is no font, and the fonts named after %%EndComments are too late to count.
TEST_F(EpsComments, TheHeaderCommentsGiveBoxColoursAndFonts) {
    const std::string eps =
        "%!PS-Adobe-3.0 EPSF-3.0\r\n"
        "%%BoundingBox: 0 0 100 50\r\n"
        "%%DocumentProcessColors: Cyan Black\r\n"
        "%%DocumentCustomColors: (Gold) (Silver)\r\n"
        "%%+ (Silver)\r\n"
        "%%CMYKCustomColor: 0 0.5 1 0 (Gold)\r\n"
        "%%+ 0 0 0 0.25 (Silver)\r\n"
        "%%CMYKProcessColor: 1 0 0 0 ()\r\n"
        "%%DocumentFonts: Times-Roman Times-Roman Courier\r\n"
        "%%DocumentNeededResources: font Symbol Symbol\r\n"
        "%%DocumentNeededResources: procset Foo\r\n"
        "%%EndComments\r\n"
        "%%DocumentFonts: Late\r\n";
    Scan scan = ScanAll(eps);
    EXPECT_EQ(scan.box.x0, 0);
    EXPECT_EQ(scan.box.y0, 0);
    EXPECT_EQ(scan.box.x1, F(100));
    EXPECT_EQ(scan.box.y1, F(50));
    EXPECT_EQ(scan.black, 1);
    EXPECT_EQ(scan.other, 1);
    EXPECT_EQ(Texts(scan.names.get()), (std::vector<std::string>{"Gold", "Silver"})) << "one name a line";
    ASSERT_EQ(scan.colors->Count(), 2) << "an empty name defines nothing";
    auto* gold = ObjectCast<Color6>(scan.colors->At(0));
    ASSERT_NE(gold, nullptr);
    EXPECT_EQ(gold->GetNameText(), "Gold");
    EXPECT_TRUE(gold->IsSpot(nullptr));
    // Inks are 16-bit, with 65535 for full ink. Half is 32767.5 on that scale, so the check below
    // allows a difference of 1 for rounding either way.
    uint16_t cmyk[4];
    gold->GetCMYK(cmyk);
    EXPECT_EQ(cmyk[0], 0);
    EXPECT_NEAR(cmyk[1], 32768, 1);
    EXPECT_EQ(cmyk[2], 65535);
    EXPECT_EQ(cmyk[3], 0);
    EXPECT_EQ(ObjectCast<Color6>(scan.colors->At(1))->GetNameText(), "Silver") << "a %%+ line continues the keyword";
    EXPECT_EQ(Texts(scan.fonts.get()), (std::vector<std::string>{"Times-Roman", "Courier", "Symbol", "Symbol"}))
        << "fonts once, resources as listed, nothing after the comments";
}

// The other flag has to go from its starting 9 to 0, so the scan must write it even when black is
// the sole ink named.
TEST_F(EpsComments, OnlyBlackSetsOnlyTheBlackFlag) {
    Scan scan = ScanAll("%!PS-Adobe-3.0\n%%BoundingBox: 1 2 3 4\n%%DocumentProcessColors: Black\n%%EndComments\n");
    EXPECT_EQ(scan.black, 1);
    EXPECT_EQ(scan.other, 0);
}

TEST_F(EpsComments, InksOutsideZeroToOneAreHeldToIt) {
    // The four inks of Odd come out as nan to 0, inf to 65535, -1 to 0 and 2 to 65535. The second
    // line has one number where four are needed.
    Scan scan = ScanAll("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 1 1\n%%CMYKCustomColor: nan inf -1 2 (Odd)\n"
                        "%%CMYKCustomColor: 0.5 (Short)\n%%EndComments\n");
    ASSERT_EQ(scan.colors->Count(), 1) << "too few numbers: the name is taken as one, nothing is defined";
    uint16_t cmyk[4];
    ObjectCast<Color6>(scan.colors->At(0))->GetCMYK(cmyk);
    EXPECT_EQ(cmyk[0], 0);
    EXPECT_EQ(cmyk[1], 65535);
    EXPECT_EQ(cmyk[2], 0);
    EXPECT_EQ(cmyk[3], 65535);
}

TEST_F(EpsComments, AtEndValuesComeFromTheTrailerSkippingNestedDocuments) {
    // The nested document carries two boxes and a %%Trailer of its own. Were it not skipped, the
    // scan could take 7 7 8 8 or 9 9 10 10 as the answer to the outer "(atend)"; the right values
    // come after the outer %%Trailer.
    const std::string eps =
        "%!PS-Adobe-3.0\n%%BoundingBox: (atend)\n%%DocumentFonts: (atend)\n%%EndComments\n"
        "%%BeginDocument: inner.eps\n%!PS-Adobe-3.0\n%%BoundingBox: 7 7 8 8\n%%Trailer\n"
        "%%BoundingBox: 9 9 10 10\n%%EndDocument:\n"
        "body\n%%Trailer\n%%BoundingBox: 10 20 30 40\n%%DocumentFonts: Helvetica\n%%EOF\n";
    Scan scan = ScanAll(eps);
    EXPECT_EQ(scan.box.x0, F(10));
    EXPECT_EQ(scan.box.y1, F(40));
    EXPECT_EQ(Texts(scan.fonts.get()), (std::vector<std::string>{"Helvetica"}));
}

TEST_F(EpsComments, ADosEpsIsScannedOnlyWithinItsSection) {
    const std::string postScript = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\n";
    // The declared length covers the first two lines only, so the font comment starts at the first
    // byte past the section although the file does contain it.
    Scan scan = ScanAll(DosEps(postScript + "%%DocumentFonts: Outside\n", 30,
                               static_cast<uint32_t>(postScript.size())));
    EXPECT_EQ(scan.box.x1, F(10));
    EXPECT_TRUE(Texts(scan.fonts.get()).empty()) << "a comment beyond the section is not seen";
}

// A comment line keeps its first 255 characters; the rest, however long,
// is passed over and never read as lines of its own (a keyword in it is not
// seen), and the line after it is read as usual.
TEST_F(EpsComments, ALongCommentLineKeepsItsFirst255Characters) {
    // This prefix is 21 characters long, so the cases pad it with 234 blanks to reach 255, or with
    // 231 to leave room for three letters of the next word. "%%Title: " is 9 characters and takes
    // 246 more.
    const std::string fonts = "%%DocumentFonts: Kept";
    struct Case {
        const char* label;
        std::string line;
        std::vector<std::string> fonts;
    } const cases[] = {
        {"a keyword past 255", "%%Title: " + std::string(246, 'x') + "%%DocumentFonts: Hidden", {}},
        {"a keyword line of 255 and more", fonts + std::string(255 - fonts.size(), ' ') + "Cut", {"Kept"}},
        {"a name cut at 255", fonts + std::string(255 - fonts.size() - 3, ' ') + "Cutoff", {"Kept", "Cut"}},
        {"a line of 255 then its end", "%%Title: " + std::string(246, 'x'), {}},
        // Read in pieces of 255, each of these would continue the fonts.
        {"a megabyte of continuation pieces", [&] {
             // The first 255 characters are the font line itself. Each later piece is also 255
             // long and begins with "%%+", so a reader that split the line at that length would
             // see a continuation at each split and collect Hidden.
             std::string line = fonts + std::string(255 - fonts.size(), ' ');
             const std::string piece = "%%+ Hidden";
             while (line.size() < (1 << 20))
                 line += piece + std::string(255 - piece.size(), ' ');
             return line;
         }(), {"Kept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The end of the line has to be found after the dropped part as well, in each of its three
        // forms; otherwise the box and the Next font on the following lines would be lost.
        for (const char* end : {"\n", "\r\n", "\r"}) {
            Scan scan = ScanAll("%!PS-Adobe-3.0\n" + c.line + end + "%%BoundingBox: 0 0 1 1\n%%DocumentFonts: Next\n"
                                "%%EndComments\n");
            std::vector<std::string> expected = c.fonts;
            expected.push_back("Next");
            EXPECT_EQ(Texts(scan.fonts.get()), expected) << "the next line is read as usual";
            EXPECT_EQ(scan.box.x1, F(1));
        }
    }
    // The needed-fonts scan keeps 259 characters after the leading blanks.
    LinkCheckServices saved = GetLinkCheckServices();
    // With no font lookup, no font counts as available, and the result depends on the comments
    // alone. The services are shared by the whole program, so the saved copy is put back at the
    // end.
    GetLinkCheckServices().findFontByPSName = nullptr;
    const std::string needed = "%%DocumentNeededFonts: Kept";
    // The prefix is 27 characters, so 229 blanks and "Cut" fill the 259; the three blanks in front
    // are not counted. The empty lines and the blank before "%%+" must not end the continuation,
    // which is why Next is still expected.
    OPtr<MStream> stream = StreamOf("%!PS-Adobe-3.0\n   " + needed + std::string(259 - needed.size() - 3, ' ') +
                                    "Cutoff" + std::string(100000, 'x') + " Hidden\n\n\n %%+ Next\n");
    OPtr<MList> missing(ScanEPSNeededFonts(stream.get()));
    EXPECT_EQ(Texts(missing.get()), (std::vector<std::string>{"Kept", "Cut", "Next"}));
    GetLinkCheckServices() = saved;
}

// A file naming more fonts or colours than a list holds: the lists keep the
// first ones, as many as they hold, and the scan answers as for any other
// file (the lists raised -108 once full, which no caller takes for "not an
// EPS").
TEST_F(EpsComments, MoreNamesThanAListHoldsKeepTheFirstOnes) {
    // Must stay above the number of entries a list can hold, or the lists never fill and the
    // checks below fail. The test does not fix the exact capacity, only that it lies between 31000
    // and this number.
    constexpr int kNamed = 32100;
    std::string eps = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\n%%DocumentNeededFonts: F0\n";
    for (int i = 1; i < kNamed; ++i)
        eps += "%%+ F" + std::to_string(i) + "\n";
    // F0 and F1 are already listed by the needed fonts, so naming them again must not add them a
    // second time.
    eps += "%%DocumentFonts: F0 F1\n%%DocumentCustomColors: (C0)\n";
    for (int i = 1; i < kNamed; ++i)
        eps += "%%+ (C" + std::to_string(i) + ")\n";
    eps += "%%CMYKCustomColor: 0 0 0 1 (D0)\n";
    for (int i = 1; i < kNamed; ++i)
        eps += "%%+ 0 0 0 1 (D" + std::to_string(i) + ")\n";
    // The supplied font comes after the list has filled up, so the needed-fonts scan below must
    // still go on reading and take F5 out.
    eps += "%%DocumentSuppliedFonts: F5\n%%EndComments\n";
    Scan scan = ScanAll(eps);
    EXPECT_EQ(scan.box.x1, F(10));
    for (MList* list : {scan.fonts.get(), scan.names.get(), scan.colors.get()}) {
        EXPECT_GT(list->Count(), 31000);
        EXPECT_LT(list->Count(), kNamed);
        EXPECT_FALSE(list->HasRoom()) << "full";
    }
    const std::vector<std::string> fonts = Texts(scan.fonts.get());
    const std::vector<std::string> names = Texts(scan.names.get());
    // Fonts and names are compared index by index in the loop below, so the sizes must agree
    // first; a mismatch ends the test here.
    ASSERT_EQ(names.size(), fonts.size());
    for (size_t i = 0; i < fonts.size(); ++i) {
        ASSERT_EQ(fonts[i], "F" + std::to_string(i)) << "the first ones, in order, each once";
        ASSERT_EQ(names[i], "C" + std::to_string(i));
    }
    // Colours are checked by their last entry alone: in a list of n colours it must be D followed
    // by n - 1, which shows that none was dropped or repeated before it.
    EXPECT_EQ(ObjectCast<Color6>(scan.colors->At(scan.colors->Count() - 1))->GetNameText(),
              "D" + std::to_string(scan.colors->Count() - 1));

    // A caller's list that already holds names is not added to twice.
    OPtr<MList> fontsOnly(NewMList());
    // The list starts with F7. The line F6 F7 F8 F6 then adds F6 and F8, giving F7, F6, F8:
    // existing entries keep their place and count when duplicates are looked for.
    fontsOnly->Append(MNameIntern("F7"));
    OPtr<MStream> stream = StreamOf("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 1 1\n%%DocumentFonts: F6 F7 F8 F6\n");
    // Outputs the caller does not want are passed as null, and the scan must accept that.
    ScanEPSComments(stream.get(), nullptr, nullptr, nullptr, nullptr, nullptr, fontsOnly.get());
    EXPECT_EQ(Texts(fontsOnly.get()), (std::vector<std::string>{"F7", "F6", "F8"}));

    // The needed-fonts scan: the first names the list holds, less the one
    // supplied.
    LinkCheckServices saved = GetLinkCheckServices();
    GetLinkCheckServices().findFontByPSName = nullptr;
    OPtr<MStream> again = StreamOf(eps);
    OPtr<MList> missing(ScanEPSNeededFonts(again.get()));
    EXPECT_GT(missing->Count(), 31000);
    EXPECT_LT(missing->Count(), kNamed);
    const std::vector<std::string> missed = Texts(missing.get());
    // F5 was supplied, so the names shift by one from there: index 4 is F4, index 5 is F6 and
    // index 9 is F10.
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(missed[i], "F" + std::to_string(i < 5 ? i : i + 1));
    GetLinkCheckServices() = saved;
}

// Needed fonts supplied and needed again: each name once, where it was last
// needed after its last supply.
TEST_F(EpsComments, NeededFontsSuppliedAndNeededAgainComeOnceInOrder) {
    LinkCheckServices saved = GetLinkCheckServices();
    GetLinkCheckServices().findFontByPSName = nullptr;
    // Traced line by line: A B A C leaves A, B, C; supplying A leaves B, C; D A B adds D and A, as
    // B is there already; supplying C leaves B, D, A; supplying E changes nothing; the last line
    // puts C at the end. A supply therefore cancels earlier needs only, and a font needed again
    // afterwards loses its old place.
    OPtr<MStream> stream = StreamOf(
        "%!PS-Adobe-3.0\n%%DocumentNeededFonts: A B A C\n%%DocumentSuppliedFonts: A\n"
        "%%DocumentNeededFonts: D A B\n%%DocumentSuppliedResources: font C\n%%DocumentSuppliedFonts: E\n"
        "%%DocumentNeededResources: font C B\n%%EndComments\n");
    OPtr<MList> missing(ScanEPSNeededFonts(stream.get()));
    EXPECT_EQ(Texts(missing.get()), (std::vector<std::string>{"B", "D", "A", "C"}));
    GetLinkCheckServices() = saved;
}

TEST_F(EpsComments, MalformedAndTruncatedFilesRaise13) {
    struct Case {
        const char* label;
        std::string bytes;
    };
    // The empty box has x0 equal to x1, so its width is zero. 1e300 is far past the 16.16 range,
    // which ends just below 32768. The truncated header is built with an explicit length because
    // it contains a zero byte, which would otherwise end the string. For the huge section, 30 plus
    // 0xFFFFFFF0 wraps round to 14 in 32 bits, so an end computed that way would look as if it lay
    // inside the file.
    const Case cases[] = {
        {"empty", ""},
        {"not PostScript", "GIF89a"},
        {"no bounding box", "%!PS-Adobe-3.0\n%%DocumentFonts: A\n%%EndComments\n"},
        {"empty box", "%!PS-Adobe-3.0\n%%BoundingBox: 10 10 10 20\n"},
        {"box of too few numbers", "%!PS-Adobe-3.0\n%%BoundingBox: 1 2\n"},
        {"box beyond 16.16", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 1e300 5\n"},
        {"box not a number", "%!PS-Adobe-3.0\n%%BoundingBox: nan inf 3 4\n"},
        {"atend never given", "%!PS-Adobe-3.0\n%%BoundingBox: (atend)\n%%EndComments\nbody\n"},
        {"truncated DOS header", std::string("\xC5\xD0\xD3\xC6\x1E\x00", 6)},
        {"DOS section past the end", DosEps("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 1 1\n", 5000, 40)},
        {"DOS section of a huge length", DosEps("%!PS-Adobe-3.0\n", 30, 0xFFFFFFF0u)},
        {"truncated before the box", "%!PS-Adobe-3.0\n%%Bound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<MStream> stream = StreamOf(c.bytes);
        FixedRect box{};
        // Caught by hand because the code inside the exception matters, not just its type. A scan
        // that returns normally is recorded as a failure, and the loop goes on with the next case.
        try {
            ScanEPSComments(stream.get(), &box, nullptr, nullptr, nullptr, nullptr, nullptr);
            ADD_FAILURE() << "no error";
        } catch (const ExceptionRec& e) {
            EXPECT_EQ(e.code(), 13);
        }
    }
    // Without a box line even a caller that asks only for fonts gets 13.
    OPtr<MStream> stream = StreamOf("%!PS-Adobe-3.0\n%%DocumentFonts: A\n");
    OPtr<MList> fonts(NewMList());
    // The font is there to be read, yet the call must fail, since the box is required even when
    // its output is null.
    EXPECT_THROW(ScanEPSComments(stream.get(), nullptr, nullptr, nullptr, nullptr, nullptr, fonts.get()),
                 ExceptionRec);
}

TEST_F(EpsComments, SeededCorruptionsRaiseOrScanButNeverReadOutside) {
    const std::string base =
        "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 100 50\n%%DocumentCustomColors: (Gold)\n"
        "%%CMYKCustomColor: 0 0.5 1 0 (Gold)\n%%DocumentFonts: Courier\n%%EndComments\n";
    // The seed is fixed, so the generator gives the same numbers on each run and a failing round
    // can be looked at again.
    std::mt19937 random(40);
    for (int round = 0; round < 400; ++round) {
        // Odd rounds use the DOS form. Together with the choice by round % 4, this means that
        // cutting short and inserting act on the plain text, while overwriting and erasing act on
        // the DOS file, where they can also hit the header's offset and length.
        std::string bytes = round % 2 ? DosEps(base) : base;
        switch (round % 4) {
        // The new size runs from 0 up to the full size, so both an empty file and an untouched one
        // are possible.
        case 0: bytes.resize(random() % (bytes.size() + 1)); break;
        case 1:
            for (int k = 0; k < 6; ++k)
                bytes[random() % bytes.size()] = static_cast<char>(random());
            break;
        // Up to 599 opening brackets, enough to push a line past the 255 characters kept and to
        // leave brackets without a match.
        case 2: bytes.insert(random() % bytes.size(), std::string(random() % 600, '(')); break;
        default: bytes.erase(random() % bytes.size(), random() % 20); break;
        }
        Scan scan;
        OPtr<MStream> stream = StreamOf(bytes);
        // Two outcomes are allowed: a box with positive width and height, or error 13. Damaged
        // names or colours may give odd lists, so those are not checked.
        try {
            ScanEPSComments(stream.get(), &scan.box, &scan.black, &scan.other, scan.names.get(), scan.colors.get(),
                            scan.fonts.get());
            EXPECT_LT(scan.box.x0, scan.box.x1);
            EXPECT_LT(scan.box.y0, scan.box.y1);
        } catch (const ExceptionRec& e) {
            EXPECT_EQ(e.code(), 13) << "round " << round;
        }
    }
}

TEST_F(EpsComments, NeededFontsLessSuppliedOnesEachOnce) {
    LinkCheckServices saved = GetLinkCheckServices();
    GetLinkCheckServices().findFontByPSName = nullptr;
    // Helvetica and Missing-Three are needed and then supplied, so they drop out. Missing-Two is
    // supplied too, but as the second name on its line, and stays missing. Late follows
    // %%EndComments and is not read.
    const std::string eps =
        "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 1 1\n"
        "%%DocumentNeededFonts: Helvetica Missing-One\n%%+ Missing-One Missing-Two\n"
        "%%DocumentNeededResources: font Missing-Three\n"
        "%%DocumentSuppliedFonts: Helvetica Missing-Two\n"
        "%%DocumentSuppliedResources: font Missing-Three\n"
        "%%EndComments\n%%DocumentNeededFonts: Late\n";
    OPtr<MStream> stream = StreamOf(eps);
    OPtr<MList> missing(ScanEPSNeededFonts(stream.get()));
    EXPECT_EQ(Texts(missing.get()), (std::vector<std::string>{"Missing-One", "Missing-Two"}))
        << "only the first supplied font of a line counts";

    // A font the font service finds under exactly that name is available.
    GetLinkCheckServices().findFontByPSName = [](const std::string& name, Fixed) -> Object* {
        // The name object itself plays the font here, so the service below can give back the very
        // name that was asked for. Other names get null, meaning not found.
        return name == "Missing-One" ? MNameIntern(name) : nullptr;
    };
    GetLinkCheckServices().postScriptName = [](Object* font) {
        return ObjectCast<MName>(font)->GetString();
    };
    OPtr<MStream> again = StreamOf(eps);
    OPtr<MList> left(ScanEPSNeededFonts(again.get()));
    EXPECT_EQ(Texts(left.get()), (std::vector<std::string>{"Missing-Two"}));
    GetLinkCheckServices() = saved;
}

TEST_F(EpsComments, PlacingAnEpsBringsItsColoursAndReportsMissingFonts) {
    // The address of the test object in the folder name keeps tests that run at the same time in
    // one process apart.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("iw-epscomments-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "art.eps").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the reader opens the file.
    std::ofstream(path, std::ios::binary)
        << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n"
           "%%DocumentCustomColors: (Gold)\n%%CMYKCustomColor: 0 0.5 1 0 (Gold)\n"
           "%%CMYKProcessColor: 1 0 0 0 (Sky)\n%%DocumentNeededFonts: No-Such-Font\n%%EndComments\n";
    // The count is a running total for the program, so the test compares it with the value before
    // the import instead of with 1.
    const int32_t reports = MissingFontsReportCount();
    OPtr<MFile> file(NewMFile(path, nullptr));
    OPtr<EPSRdr> reader(NewObject<EPSRdr>());
    OPtr<Object> document = reader->Read(DataTypeEPS(), file.get(), true);
    auto* header = ObjectCast<IWDocHeader>(document.get());
    ASSERT_NE(header, nullptr);
    auto* block = ObjectCast<Block>(header->GetBlock());
    ASSERT_NE(block, nullptr);
    // The imported picture is expected as the first element of the block's default layer.
    auto* eps = ObjectCast<EPSImport>(block->GetDefaultLayer()->GetElem(0));
    ASSERT_NE(eps, nullptr);
    MList* colors = block->GetColorList();
    ASSERT_NE(colors, nullptr);
    Color6* gold = nullptr;
    Color6* sky = nullptr;
    // Both colours must end up in the block's list, though they come from different comments: Gold
    // is a custom colour and Sky a process colour. The position in the list is left open, so they
    // are looked up by name.
    for (int32_t i = 0; i < colors->Count(); ++i)
        if (auto* c = ObjectCast<Color6>(colors->At(i))) {
            if (c->GetNameText() == "Gold")
                gold = c;
            if (c->GetNameText() == "Sky")
                sky = c;
        }
    ASSERT_NE(gold, nullptr);
    ASSERT_NE(sky, nullptr);
    EXPECT_TRUE(gold->IsFromEPS()) << "a custom colour name marks its colour";
    // The element keeps its own list of colours. Sky is not a spot colour and stays out of it,
    // while the entry for Gold has to be the same object as in the block's list, not a second one
    // of that name.
    auto* used = ObjectCast<MList>(eps->GetAttr(PropKey(Key::kEPSColors)));
    ASSERT_NE(used, nullptr);
    ASSERT_EQ(used->Count(), 1) << "only spot colours are the element's";
    EXPECT_EQ(used->At(0), gold);
    EXPECT_EQ(MissingFontsReportCount(), reports + 1);

    // Placing it again keeps the document's colours: nothing is added twice.
    const int32_t count = colors->Count();
    // Runs the colour import again on the element that has already been placed; Gold and Sky must
    // be found by name in the block instead of being added.
    ImportEPSColors(eps, block);
    EXPECT_EQ(colors->Count(), count);
    reader.reset();
    // The plain pointers taken above, such as eps, block and gold, belong to the document and must
    // not be used from here on.
    document.reset();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace iw::eps_comments_test

// The EPS placing reader: linked and embedded placements of real files,
// the bounding box of plain and DOS EPS files, "(atend)" boxes, and files
// that are no EPS (error 13) including seeded random corruptions, which
// never read out of bounds.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Data.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "import/EPSImport.h"
#include "import/EPSRdr.h"
#include "ReaderFileTest.h"
#include "support/FixedLiterals.h"

namespace iw::eps_rdr_test {
namespace {

using testlit::F;

// The box is 200 points wide (300 - 100) and 200 high (400 - 200), with its corner away from the
// origin. The placement tests below count on both: the size shows that the box was read, and the
// offset shows whether it was moved to zero.
const std::string kPlain =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: test\n%%BoundingBox: 100 200 300 400\n%%EndComments\n"
    "newpath 100 200 moveto 300 400 lineto stroke\nshowpage\n%%EOF\n";

// A DOS EPS file: the 30-byte header, then the PostScript section.
std::string DosEps(const std::string& postScript, uint32_t start = 30, uint32_t length = 0) {
    // None of the four magic bytes is zero, so building the string from a plain literal keeps them
    // all.
    std::string bytes = "\xC5\xD0\xD3\xC6";
    // Appends the low byte first, so 30 becomes 1E 00 00 00.
    const auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // The start is only a number in the header. The section itself is appended at byte 30 whatever
    // is passed, so another start, or an explicit length, describes a section that is not there.
    put(start);
    // A length of 0 stands for the real size, so this helper cannot write a header with a true
    // zero length.
    put(length ? length : static_cast<uint32_t>(postScript.size()));
    // The magic and the two numbers fill 12 bytes, and the other header fields stay zero up to
    // byte 30.
    while (bytes.size() < 30)
        bytes.push_back('\0');
    return bytes + postScript;
}

class EpsPlacing : public reader_test::ReaderFileTest {
protected:
    // Walks from header to block to default layer and answers null as soon as a step fails, or
    // when the layer holds anything but exactly one element. Callers therefore assert the result
    // before using it, and keep the document in its OPtr for as long as they use the element.
    static EPSImport* PlacedIn(Object* document) {
        auto* header = ObjectCast<IWDocHeader>(document);
        auto* block = header ? ObjectCast<Block>(header->GetBlock()) : nullptr;
        Layer* layer = block ? block->GetDefaultLayer() : nullptr;
        if (!layer || layer->GetCount() != 1)
            return nullptr;
        return ObjectCast<EPSImport>(layer->GetElem(0));
    }
    static FixedRect Box(Element* e) {
        FixedRect box;
        e->GetBBox(2, &box);
        return box;
    }
};

TEST_F(EpsPlacing, ALinkedPlacementStartsAtTheOriginAndKeepsTheFile) {
    OPtr<MFile> file = File("art.eps", kPlain);
    OPtr<EPSRdr> reader(NewObject<EPSRdr>());
    ASSERT_TRUE(reader->CanRead(file.get()));
    OPtr<Object> document = reader->Read(DataTypeEPS(), file.get(), true);
    EPSImport* eps = PlacedIn(document.get());
    ASSERT_NE(eps, nullptr);
    // The file's box 100 200 300 400 is shifted by its own lower corner: 100 - 100 = 0 and 300 -
    // 100 = 200 across, 200 - 200 = 0 and 400 - 200 = 200 up.
    const FixedRect box = Box(eps);
    EXPECT_EQ(box.x0, 0);
    EXPECT_EQ(box.y0, 0);
    EXPECT_EQ(box.x1, F(200));
    EXPECT_EQ(box.y1, F(200));
    ASSERT_NE(eps->GetFileDesc(), nullptr);
    // Compares pointers: the descriptor has to hold the very MFile that was passed in, not another
    // one for the same path.
    EXPECT_EQ(eps->GetFileDesc()->GetFile(), file.get());
    std::string path;
    file->GetPath(path);
    ASSERT_NE(eps->GetFileDesc()->GetPath(), nullptr);
    EXPECT_EQ(eps->GetFileDesc()->GetPath()->GetString(), path);
    EXPECT_EQ(eps->GetData(), nullptr) << "nothing embedded";
}

TEST_F(EpsPlacing, AnEmbeddedReadHoldsTheWholeFileAndItsName) {
    OPtr<MFile> file = File("art.eps", kPlain);
    OPtr<EPSRdr> reader(NewObject<EPSRdr>());
    OPtr<Object> document = reader->Read(DataTypeEPS(), file.get(), false);
    EPSImport* eps = PlacedIn(document.get());
    ASSERT_NE(eps, nullptr);
    // Only the size is compared here; the position at the origin is checked by the linked test.
    const FixedRect box = Box(eps);
    EXPECT_EQ(box.x1 - box.x0, F(200));
    EXPECT_EQ(box.y1 - box.y0, F(200));
    EXPECT_EQ(eps->GetFileDesc(), nullptr);
    auto* data = ObjectCast<DataList>(eps->GetData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetByteCount(), static_cast<int32_t>(kPlain.size()));
    // An embedded placement has no file descriptor, so the original path survives only in this
    // attribute.
    auto* name = ObjectCast<MString>(eps->GetAttr(PropKey(Key::kEmbedOriginalFileName)));
    ASSERT_NE(name, nullptr);
    std::string path;
    file->GetPath(path);
    EXPECT_EQ(name->GetString(), path);
}

TEST(EpsBoundingBox, PlainDosAndAtEndBoxesAndWhatIsNoBox) {
    struct Case {
        const char* label;
        std::string bytes;
        bool found;
        FixedRect box;
    };
    const FixedRect plain{F(100), F(200), F(300), F(400)};
    // A few rows need their exact bytes. The section of 100000 bytes from byte 30 runs far past
    // the end of the file. The cut header holds a zero byte, so its length of 6 is spelled out.
    // The negative corner uses carriage returns as line ends. "5 5 5 9" has no width (5 - 5 = 0),
    // and 1e9 is above 32767, the largest whole number 16.16 can hold.
    const Case cases[] = {
        {"plain", kPlain, true, plain},
        {"real numbers", "%!PS-Adobe-3.0\n%%BoundingBox: 0.5 1.25 10 20\n", true, FixedRect{F(0.5), F(1.25), F(10), F(20)}},
        {"negative corner", "%!PS-Adobe-3.0\r%%BoundingBox: -10 -20 10 20\r", true, FixedRect{F(-10), F(-20), F(10), F(20)}},
        {"atend", "%!PS-Adobe-3.0\n%%BoundingBox: (atend)\n%%EndComments\nshowpage\n%%Trailer\n%%BoundingBox: 1 2 3 4\n",
         true, FixedRect{F(1), F(2), F(3), F(4)}},
        {"DOS EPS", DosEps(kPlain), true, plain},
        {"DOS EPS section outside the file", DosEps(kPlain, 30, 100000), false, {}},
        {"DOS EPS header cut short", std::string("\xC5\xD0\xD3\xC6\x1E\x00", 6), false, {}},
        {"no box", "%!PS-Adobe-3.0\nshowpage\n", false, {}},
        {"three numbers", "%!PS-Adobe-3.0\n%%BoundingBox: 1 2 3\n", false, {}},
        {"keyword inside a line", "%!PS-Adobe-3.0\n% %%BoundingBox: 1 2 3 4\n", false, {}},
        {"empty box", "%!PS-Adobe-3.0\n%%BoundingBox: 5 5 5 9\n", false, {}},
        {"beyond 16.16", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 1e9 10\n", false, {}},
        {"not a number", "%!PS-Adobe-3.0\n%%BoundingBox: nan 0 10 10\n", false, {}},
        {"nothing", "", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FixedRect box{};
        EXPECT_EQ(ScanEpsBoundingBox(c.bytes, &box), c.found);
        // The coordinates are compared only for a found box; what the scan leaves in the box
        // otherwise is not laid down here.
        if (c.found) {
            EXPECT_EQ(box.x0, c.box.x0);
            EXPECT_EQ(box.y0, c.box.y0);
            EXPECT_EQ(box.x1, c.box.x1);
            EXPECT_EQ(box.y1, c.box.y1);
        }
    }
}

TEST_F(EpsPlacing, OnlyEpsFilesAreReadAndOthersRaise13) {
    OPtr<EPSRdr> reader(NewObject<EPSRdr>());
    struct Case {
        const char* label;
        std::string bytes;
        bool canRead;
    };
    // The last row shows the split between the two calls: CanRead accepts PostScript that has no
    // bounding box, and the missing box comes to light only in Read.
    for (const Case& c : {Case{"plain", kPlain, true}, Case{"DOS", DosEps(kPlain), true},
                          Case{"text", "hello", false}, Case{"PostScript without a box", "%!PS-Adobe-2.0\n", true}}) {
        SCOPED_TRACE(c.label);
        OPtr<MFile> file = File("f.eps", c.bytes);
        EXPECT_EQ(reader->CanRead(file.get()), c.canRead);
    }
    OPtr<MFile> noBox = File("nobox.eps", "%!PS-Adobe-2.0\nshowpage\n");
    // Linked and embedded reads must fail alike, so neither way may place an element without a
    // box.
    for (bool link : {true, false}) {
        try {
            reader->Read(DataTypeEPS(), noBox.get(), link);
            // Reached only when Read returns normally, which would let the missing exception pass
            // unnoticed.
            ADD_FAILURE() << "no bounding box";
        } catch (const ExceptionRec& e) {
            EXPECT_EQ(e.code(), kErrNotEps);
        }
    }
}

TEST(EpsBoundingBox, SeededCorruptionsNeverReadOutOfBounds) {
    // The fixed seed repeats the same corruptions on every run of a build, so a failing round can
    // be reproduced.
    std::mt19937 random(4711);
    const std::string sources[] = {kPlain, DosEps(kPlain)};
    int found = 0;
    for (int round = 0; round < 400; ++round) {
        // Even rounds start from the plain file and odd rounds from the DOS one, 200 of each.
        std::string bytes = sources[round % 2];
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            switch (random() % 3) {
            case 0: bytes[random() % bytes.size()] = static_cast<char>(random()); break;
            // The modulus is the size plus one, so the new length runs from 0 (everything cut) to
            // the old size (no change).
            case 1: bytes.resize(random() % (bytes.size() + 1)); break;
            default: bytes.insert(random() % (bytes.size() + 1), 1, static_cast<char>(random())); break;
            }
            // Leaves the loop over the edits. The next edit might take a random number modulo the
            // size, which would be a division by zero on an empty string. The empty string is
            // still scanned below.
            if (bytes.empty())
                break;
        }
        FixedRect box{};
        // Whether a corrupted file still has a box is not predicted; but one that is reported must
        // have a positive width and height.
        if (ScanEpsBoundingBox(bytes, &box)) {
            ++found;
            EXPECT_LT(box.x0, box.x1);
            EXPECT_LT(box.y0, box.y1);
        }
    }
    EXPECT_GT(found, 0) << "some corruptions leave the box alone";
}

}  // namespace
}  // namespace iw::eps_rdr_test

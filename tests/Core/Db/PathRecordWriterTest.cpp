// The record writers of paths and of elements' property lists store what
// the field walk stores through the write stream. Here the bytes of both
// are held against each other for a table of paths (open and closed,
// curves, no point to several blocks of points) and lists (empty, with
// entries, spare slots or a parent style), in the generation before the
// point count decides how many points are stored and in the newest, through
// a stream that lends the writer room and through one that does not, with
// each record placed so that the end of the writer's 16 KB buffer falls at
// every offset of its first bytes and at the ends of its blocks of points.
// The byte-shuffling point encoder is held against the field-by-field one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/Filer.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/ReferenceListing.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Object/Tag.h"
#include "Core/Props/PropLst.h"
#include "ElemTestUtil.h"
#include "support/GenerationSaves.h"
#include "support/SplitMix.h"

namespace iw {
namespace path_record_writer_test {

class PathRecordWriterTest : public test::ElementTest {
protected:
    void SetUp() override {
        test::ElementTest::SetUp();
        CreateSharedFlateEncoder();
        SetSharedFlateLevel(0);
    }
    void TearDown() override {
        SetRecordWritersEnabledForTesting(true);
        RegisterRecordWriter(Path::kClassId, Path::RecordWriterForProcessor(), typeid(Path));
        test::ElementTest::TearDown();
    }
};

// A seeded point: any kind word and handle modes, marks that are never
// stored, coordinates over the whole range.
PathPoint SeededPoint(test::SplitMix& random) {
    const auto coordinate = [&] { return static_cast<Fixed>(random.Int(INT32_MIN, INT32_MAX)); };
    PathPoint p;
    p.kind = static_cast<int16_t>(random.Int(INT16_MIN, INT16_MAX));
    p.marks = static_cast<uint8_t>(random.Int(0, 255));
    p.handleModes = static_cast<uint8_t>(random.Int(0, 255));
    p.anchor = {coordinate(), coordinate()};
    p.in = {coordinate(), coordinate()};
    p.out = {coordinate(), coordinate()};
    return p;
}

TEST_F(PathRecordWriterTest, StoredPointsAreTheFieldByFieldEncodingAndStayInTheirBytes) {
    test::SplitMix random(7);
    constexpr uint8_t kUntouched = 0xA5;
    // Every count up to a block of points (64) and past it: the encoder
    // places the last eight or fewer at their places, the others eight a
    // turn.
    for (int32_t k = 0; k <= 64 + 9; ++k) {
        std::vector<PathPoint> points;
        for (int32_t i = 0; i < k; ++i)
            points.push_back(SeededPoint(random));
        const size_t bytes = static_cast<size_t>(k * path_detail::kStoredPointBytes);
        std::vector<uint8_t> portable(bytes + 32, kUntouched);
        std::vector<uint8_t> encoded(bytes + 32, kUntouched);
        path_detail::EncodeStoredPointsPortable(points.data(), k, portable.data());
        path_detail::EncodeStoredPoints(points.data(), k, encoded.data());
        EXPECT_EQ(encoded, portable) << k << " points";
        // Nothing is stored past the points.
        EXPECT_TRUE(std::all_of(encoded.begin() + static_cast<std::ptrdiff_t>(bytes), encoded.end(),
                                [](uint8_t b) { return b == kUntouched; }))
            << k << " points";
        // The first point as its fields say, most significant bytes first.
        if (k > 0) {
            const PathPoint& p = points[0];
            EXPECT_EQ(LoadBE16(encoded.data()), static_cast<uint16_t>(p.kind));
            EXPECT_EQ(encoded[2], p.handleModes);
            const Fixed stored[6] = {p.anchor.x, p.anchor.y, p.in.x, p.in.y, p.out.x, p.out.y};
            for (int32_t f = 0; f < 6; ++f)
                EXPECT_EQ(LoadBE32(encoded.data() + 3 + 4 * f), static_cast<uint32_t>(stored[f])) << "field " << f;
        }
    }
}

TEST_F(PathRecordWriterTest, FixedFieldsAreTheFieldByFieldEncodingAndStayInTheirBytes) {
    test::SplitMix random(11);
    constexpr uint8_t kUntouched = 0x5A;
    for (int32_t trial = 0; trial < 200; ++trial) {
        const auto serial = static_cast<uint32_t>(random.Int(0, UINT32_MAX));
        uint16_t words[6];
        for (uint16_t& word : words)
            word = static_cast<uint16_t>(random.Int(0, 0xFFFF));
        std::vector<uint8_t> portable(16 + 8, kUntouched);
        std::vector<uint8_t> encoded(16 + 8, kUntouched);
        path_detail::EncodeFixedFieldsPortable(serial, words, portable.data());
        path_detail::EncodeFixedFields(serial, words, encoded.data());
        ASSERT_EQ(encoded, portable) << "trial " << trial;
        EXPECT_EQ(LoadBE32(encoded.data()), serial);
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(LoadBE16(encoded.data() + 4 + 2 * i), words[i]) << "word " << i;
        EXPECT_TRUE(std::all_of(encoded.begin() + 16, encoded.end(), [](uint8_t b) { return b == kUntouched; }));
    }
}

// A path of the test's own (keeping the path's class id, so that no record
// writer stands for it) whose record carries pad bytes more: it moves the
// records after it to where the test wants them.
class PaddingPath : public Path {
    IW_OBJECT_CLASS(PaddingPath, classid::kPath)
public:
    int32_t pad = 0;
    void FileFields(NoteableStream& stream) override {
        Path::FileFields(stream);
        std::vector<char> bytes(static_cast<size_t>(pad), 'p');
        if (pad > 0)
            stream.Chars(pad, bytes.data());
    }
};

// What the path of a case holds.
struct PathCase {
    const char* name;
    int32_t points;
    bool closed;
    bool curved;
    // Its property list: none, an empty one, entries, spare pair slots, a
    // parent style.
    enum class List { kNone, kEmpty, kEntries, kSpareSlots, kParent } list;
};

struct Shared {
    OPtr<BasicFill> fill{test::Fill(0, 65535, 65535, 0)};
    OPtr<BasicLine> stroke{test::Stroke(2)};
    OPtr<StylePropLst> style{NewStylePropLst(NewMString("Record style"))};
};

Path* CasePath(const PathCase& c, const Shared& shared, int32_t salt) {
    Path* path = NewObjectWith<Path>([&](Path& p) {
        p.SetupTrack(nullptr, nullptr, nullptr, c.closed, 0, nullptr);
        for (int32_t i = 0; i < c.points; ++i) {
            PathPoint point = MakeCornerPoint(test::F(i + salt), test::F((i * 7) % 13 - 6));
            if (c.curved) {
                point.kind = 2;
                point.handleModes = kHandlesFixed;
                point.in = {point.anchor.x - test::F(1), point.anchor.y + test::F(2)};
                point.out = {point.anchor.x + test::F(3), point.anchor.y - test::F(4)};
            }
            p.AppendPoint(point);
        }
    });
    using List = PathCase::List;
    if (c.list == List::kNone)
        return path;
    PropLst* list = test::AttrListOf(path);
    switch (c.list) {
        case List::kEntries:
            test::SetFill(path, shared.fill.get());
            test::SetStroke(path, shared.stroke.get());
            break;
        case List::kSpareSlots:
            test::SetFill(path, shared.fill.get());
            list->SetCapacity(4);
            break;
        case List::kParent:
            list->SetParent(shared.style.get());
            break;
        default:
            break;
    }
    return path;
}

// A document of copies of the case's path, each after a padding path, in
// one layer.
struct CaseDocument {
    OPtr<IWDocHeader> header = NewIWDocHeaderWithDefaults();
    OPtr<Layer> layer{NewLayer(kLayerVisible | kLayerForeground, NewMString("Foreground"))};
    std::vector<OPtr<PaddingPath>> pads;
    std::vector<OPtr<Path>> paths;

    CaseDocument(const PathCase& c, const Shared& shared, size_t copies) {
        auto* block = static_cast<Block*>(header->GetBlock());
        block->GetLayerList()->Append(layer.get());
        block->SetDefaultLayer(layer.get());
        for (size_t i = 0; i < copies; ++i) {
            pads.emplace_back(NewObject<PaddingPath>());
            layer->InsertElem(pads.back().get(), kAppendIndex);
            paths.emplace_back(CasePath(c, shared, static_cast<int32_t>(i)));
            // A serial number of its own, by which the test finds its record.
            const TagValue serial = TagValue::Int(0x5EC00000 + static_cast<int32_t>(i));
            paths.back()->PutTag(tag::kUserWord, &serial);
            layer->InsertElem(paths.back().get(), kAppendIndex);
        }
    }
};

std::vector<uint8_t> Save(Object* root, const char* magic, bool lendingStream, int32_t level = 0) {
    return testing::SaveWithGeneration(root, magic, level, lendingStream);
}

// The fixed fields of the path's record (its serial number is its own).
std::vector<uint8_t> FixedFields(Path& path) {
    std::vector<uint8_t> fixed(16);
    StoreBE32(fixed.data(), static_cast<uint32_t>(path.GetSerial()));
    StoreBE16(fixed.data() + 4, path.GetFlags());
    StoreBE16(fixed.data() + 6, path.GetIndexInParent());
    StoreBE16(fixed.data() + 8, static_cast<uint16_t>(path.GetFlatness()));
    StoreBE16(fixed.data() + 10, static_cast<uint16_t>(path.GetReservedWord()));
    StoreBE16(fixed.data() + 12, path.GetPathFlags());
    StoreBE16(fixed.data() + 14, static_cast<uint16_t>(path.GetPointCount()));
    return fixed;
}

// Where the path's fixed fields begin in the container, from offset from
// on, or -1.
int64_t FixedFieldsAt(const std::vector<uint8_t>& bytes, Path& path, int64_t from) {
    const std::vector<uint8_t> fixed = FixedFields(path);
    const auto at = std::search(bytes.begin() + from, bytes.end(), fixed.begin(), fixed.end());
    return at == bytes.end() ? -1 : at - bytes.begin();
}

bool FixedFieldsLieAt(const std::vector<uint8_t>& bytes, Path& path, int64_t at) {
    const std::vector<uint8_t> fixed = FixedFields(path);
    return at >= 0 && static_cast<size_t>(at) + fixed.size() <= bytes.size() &&
           std::equal(fixed.begin(), fixed.end(), bytes.begin() + at);
}

// The case's documents, with the buffer ending at each offset of one of its
// records, written by the record writers (the path's as registered) and by
// the field walks.
void ExpectTheWalksBytesWhereverTheBufferEnds(const PathCase& c, const Shared& shared, const char* writerName) {
    // Where the buffer ends, from the start of the fixed fields: in the
    // record's element count, references and fixed fields, and in the
    // list's record before it; at the edges of the first points; at the
    // end of the first block and of the record.
    const int32_t firstBlock = std::min(c.points, 64);
    const int32_t run = 16 + firstBlock * path_detail::kStoredPointBytes;
    const int32_t record = 16 + c.points * path_detail::kStoredPointBytes;
    std::vector<int32_t> offsets;
    for (int32_t d = -24; d <= 20; ++d)
        offsets.push_back(d);
    for (const int32_t edge : {16 + path_detail::kStoredPointBytes, run, record})
        for (int32_t d = edge - 2; d <= edge + 2; ++d)
            offsets.push_back(d);
    CaseDocument document(c, shared, offsets.size());
    for (const char* magic : {"KVX3", "KVX5"}) {
        // Where each path's fixed fields begin without padding; then the
        // padding before each path that makes the buffer end at its
        // offset from them (the buffer starts with the container).
        for (OPtr<PaddingPath>& pad : document.pads)
            pad->pad = 0;
        std::vector<uint8_t> bytes = Save(document.header.get(), magic, false);
        // Where each path's fixed fields lie with the padding.
        std::vector<int64_t> planned;
        int64_t unpadded = 0;
        int64_t moved = 0;
        for (size_t i = 0; i < offsets.size(); ++i) {
            unpadded = FixedFieldsAt(bytes, *document.paths[i], unpadded);
            ASSERT_GE(unpadded, 0) << c.name;
            const int64_t at = unpadded + moved + offsets[i];
            const int64_t pad = (kFilerBufferBytes - at % kFilerBufferBytes) % kFilerBufferBytes;
            document.pads[i]->pad = static_cast<int32_t>(pad);
            moved += pad;
            planned.push_back(unpadded + moved);
        }
        for (const bool lending : {false, true}) {
            SetRecordWritersEnabledForTesting(false);
            const std::vector<uint8_t> walked = Save(document.header.get(), magic, lending);
            SetRecordWritersEnabledForTesting(true);
            const std::vector<uint8_t> written = Save(document.header.get(), magic, lending);
            ASSERT_EQ(written.size(), walked.size()) << c.name << ", " << magic;
            EXPECT_TRUE(written == walked)
                << c.name << ", " << magic << (lending ? ", lending" : ", plain") << writerName;
            // Each record lies where its buffer end falls as planned.
            for (size_t i = 0; i < offsets.size(); ++i) {
                ASSERT_EQ((planned[i] + offsets[i]) % kFilerBufferBytes, 0);
                EXPECT_TRUE(FixedFieldsLieAt(written, *document.paths[i], planned[i]))
                    << c.name << ", " << magic << ", offset " << offsets[i];
            }
        }
        // Compressed, the records reach the filter a buffer at a time.
        SetRecordWritersEnabledForTesting(false);
        const std::vector<uint8_t> walked = Save(document.header.get(), magic, false, 1);
        SetRecordWritersEnabledForTesting(true);
        EXPECT_TRUE(Save(document.header.get(), magic, false, 1) == walked)
            << c.name << ", " << magic << ", compressed" << writerName;
        SetSharedFlateLevel(0);
    }
}

TEST_F(PathRecordWriterTest, PathsAndListsWriteTheFieldWalksBytesWhereverTheBufferEnds) {
    using List = PathCase::List;
    const PathCase cases[] = {
        {"open, no point", 0, false, false, List::kNone},
        {"open, one point, empty list", 1, false, false, List::kEmpty},
        {"closed rectangle, empty list", 4, true, false, List::kEmpty},
        {"closed rectangle, fill and stroke", 4, true, false, List::kEntries},
        {"closed curve, spare slots", 5, true, true, List::kSpareSlots},
        {"open curve, parent style", 9, false, true, List::kParent},
        {"one block of points", 64, false, false, List::kEmpty},
        {"a block and a point", 65, true, true, List::kEntries},
        {"three blocks", 140, false, true, List::kNone},
    };
    const Shared shared;
    // The writer registered for this processor, and the one that encodes
    // the points a field at a time (registered where there are no byte
    // shuffles).
    const struct {
        RecordWriter writer;
        const char* name;
    } writers[] = {{Path::RecordWriterForProcessor(), ""}, {&Path::WriteRecord, ", fields one by one"}};
    for (const auto& [writer, name] : writers) {
        RegisterRecordWriter(Path::kClassId, writer, typeid(Path));
        for (const PathCase& c : cases)
            ExpectTheWalksBytesWhereverTheBufferEnds(c, shared, name);
    }
}

}  // namespace path_record_writer_test
}  // namespace iw

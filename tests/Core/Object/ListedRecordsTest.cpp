// The collecting pass lists each object with its class record and, for a
// class that writes its records alone, the record writer; the records pass
// takes the writer, the record and the class id from that listing instead
// of asking the object again, and the class-id table is written from the
// same listing. Here documents of many objects (so that the table of class
// ids runs past the writer's 16 KB buffer more than once), mixing classes
// written by record writers, a subclass of one of them that keeps its class
// id, and classes that take the field walk, are written with the listers
// and writers on and off: the bytes must be those of the field walks alone,
// and the documents read back must write them again.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/FlateFilter.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/ReferenceListing.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Props/PropertyNames.h"
#include "support/DocumentBuilders.h"
#include "support/GenerationSaves.h"

namespace iw {
namespace listed_records_test {

class ListedRecordsTest : public testing::WriterSwitchesTest {};

Fixed Units(int64_t n) {
    return static_cast<Fixed>(n * kFixedOne);
}

// A subclass that keeps the path's class id and stores a field of its own:
// it takes the field walk in both passes, under the id the path's writer
// lists its objects with.
class MarkedPath : public Path {
    IW_OBJECT_CLASS(MarkedPath, classid::kPath)
public:
    int16_t mark = 0x2B2B;
    void FileFields(NoteableStream& stream) override {
        Path::FileFields(stream);
        stream.Short(&mark);
    }
};

// A document of n elements: paths of 0 to 3 points, most with a fill (a
// property list each), every 9th a group holding one path, and, when
// marked, every 13th a path of the subclass.
OPtr<IWDocHeader> ManyObjects(int32_t n, bool marked) {
    OPtr<IWDocHeader> header = NewIWDocHeaderWithDefaults();
    auto* block = static_cast<Block*>(header->GetBlock());
    OPtr<Layer> layer(NewLayer(kLayerVisible | kLayerForeground, NewMString("Foreground")));
    block->GetLayerList()->Append(layer.get());
    block->SetDefaultLayer(layer.get());
    OPtr<Color6> black(testdoc::SharedCmyk(0, 0, 0, 65535));
    OPtr<BasicFill> fill(MakeBasicFill(black.get()));
    const auto points = [](Path& p, int32_t i) {
        for (int32_t k = 0; k < i % 4; ++k)
            p.AppendPoint(MakeCornerPoint(Units(i % 97 + k), Units(k - i % 31)));
    };
    for (int32_t i = 0; i < n; ++i) {
        OPtr<Element> element;
        if (marked && i % 13 == 0) {
            element = NewObjectWith<MarkedPath>([&](MarkedPath& p) { points(p, i); });
        } else if (i % 9 == 0) {
            OPtr<Group> group(NewGroup());
            OPtr<Path> inner(NewObjectWith<Path>([&](Path& p) { points(p, i + 1); }));
            group->InsertElem(inner.get(), kAppendIndex);
            element = group.get();
        } else {
            element = NewObjectWith<Path>([&](Path& p) { points(p, i); });
        }
        if (i % 5 != 0)
            element->SetAttr(PropKey(Key::kFill), fill.get());
        layer->InsertElem(element.get(), kAppendIndex);
    }
    return header;
}

// The bytes a generation filer writes, into a memory block of the runtime
// (which lends the writer room) or a test stream (which does not).
std::vector<uint8_t> Save(Object* root, const char* magic, bool lendingStream) {
    return testing::SaveWithGeneration(root, magic, 0, lendingStream);
}

OPtr<Object> Read(const std::vector<uint8_t>& bytes) {
    OPtr<testing::MemoryTestStream> in = new testing::MemoryTestStream(bytes);
    CPtr<Filer> reader = ReadWithKVXFiler(in.get());
    return reader ? reader->Read(in.get()) : OPtr<Object>();
}

TEST_F(ListedRecordsTest, ManyObjectsWriteTheBytesOfTheFieldWalksWhateverTheListingTook) {
    struct Case {
        const char* label;
        int32_t elements;
        bool marked;
    };
    // Some 2 objects an element: the class-id table of the larger documents
    // is several times the writer's buffer.
    const Case cases[] = {
        {"a few elements", 12, false},
        {"many elements", 9000, false},
        {"many elements, some of a subclass", 9000, true},
    };
    for (const Case& c : cases) {
        OPtr<IWDocHeader> document = ManyObjects(c.elements, c.marked);
        for (const char* magic : {"KVX3", "KVX5"})
            for (const bool lending : {false, true}) {
                SetReferenceListersEnabledForTesting(false);
                SetRecordWritersEnabledForTesting(false);
                const std::vector<uint8_t> walked = Save(document.get(), magic, lending);
                ASSERT_GT(walked.size(), 12u) << c.label;
                for (const bool listers : {false, true})
                    for (const bool writers : {false, true}) {
                        SetReferenceListersEnabledForTesting(listers);
                        SetRecordWritersEnabledForTesting(writers);
                        EXPECT_EQ(Save(document.get(), magic, lending), walked)
                            << c.label << ", " << magic << (lending ? ", lending stream" : ", plain stream")
                            << (listers ? ", listers" : "") << (writers ? ", writers" : "");
                    }
                // The reader makes each object of the class the table names
                // for it: a file read and written again gives the file (the
                // subclass reads back as a plain path, so it has no case).
                if (!c.marked && !lending) {
                    OPtr<Object> back = Read(walked);
                    ASSERT_TRUE(back) << c.label << ", " << magic;
                    const std::vector<uint8_t> file = Save(back.get(), magic, false);
                    OPtr<Object> again = Read(file);
                    ASSERT_TRUE(again) << c.label << ", " << magic;
                    EXPECT_EQ(Save(again.get(), magic, false), file) << c.label << ", " << magic << ", read back";
                }
            }
    }
}

}  // namespace listed_records_test
}  // namespace iw

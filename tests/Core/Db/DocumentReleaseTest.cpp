// Releasing a whole document, built in memory or read from its container,
// leaves no object of it alive: the live-object registry counts as many
// objects after the release as before the document was made.
#include <gtest/gtest.h>

#include <vector>

#include "ContainerRoundTrip.h"
#include "OneLayerDocument.h"
#include "support/ContainerBytes.h"
#include "Core/Db/Block.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"

namespace iw::document_release_test {
namespace {

class DocumentReleaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        CreateSharedFlateEncoder();
    }
    void TearDown() override { Runtime::Get().Reset(); }
};

// One layer of groups of 100 rectangle paths, some groups nested in the
// group before them.
OPtr<IWDocHeader> GroupsOfPaths(int elements) {
    auto [header, block, layer] = test::NewOneLayerDocument();
    OPtr<Group> group;
    for (int i = 0; i < elements; ++i) {
        if (i % 100 == 0) {
            OPtr<Group> next(NewGroup());
            if (group && i % 300 == 0)
                group->InsertElem(next.get(), kAppendIndex);
            else
                layer->InsertElem(next.get(), kAppendIndex);
            group = next;
        }
        const Fixed x = (i % 50) * kFixedOne;
        const Fixed y = (i / 50) * kFixedOne;
        OPtr<Path> path(NewRectPath(FixedRect{x, y, x + 3 * kFixedOne, y + 2 * kFixedOne}));
        group->InsertElem(path.get(), kAppendIndex);
    }
    return header;
}

std::vector<uint8_t> Save(Object* root) {
    CPtr<Filer> filer = new KVX5Filer();
    filer->SetMagic("KVX5");
    OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
    filer->Write(root, out.get());
    return out->bytes;
}

TEST_F(DocumentReleaseTest, BuiltAndReadDocumentsLeaveNoObjectAlive) {
    // A first document makes the process's shared objects (interned
    // colours, names); what is alive after it goes is the baseline.
    const std::vector<uint8_t> bytes = Save(GroupsOfPaths(2500).get());
    ASSERT_FALSE(bytes.empty());
    const size_t baseline = Runtime::Get().LiveObjectCount();
    for (int round = 0; round < 2; ++round) {
        {
            OPtr<testing::MemoryTestStream> in = new testing::MemoryTestStream(bytes);
            CPtr<Filer> reader = ReadWithKVXFiler(in.get());
            OPtr<Object> read = reader->Read(in.get());
            ASSERT_TRUE(read);
            EXPECT_GT(Runtime::Get().LiveObjectCount(), baseline + 2500);
        }
        EXPECT_EQ(Runtime::Get().LiveObjectCount(), baseline) << "read, round " << round;
        {
            OPtr<IWDocHeader> built = GroupsOfPaths(2500);
            EXPECT_GT(Runtime::Get().LiveObjectCount(), baseline + 2500);
        }
        EXPECT_EQ(Runtime::Get().LiveObjectCount(), baseline) << "built, round " << round;
    }
}

}  // namespace
}  // namespace iw::document_release_test

// A refused read releases what it made, rings of owned references among
// its objects included: a list and a dictionary that hold each other, read
// from a container cut or changed anywhere, leave nothing alive but the
// names the read entered in the name table. Objects a caller still holds
// after the refusal (and all they reach) are left as they are.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Filer.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "ContainerTestSupport.h"
#include "support/ContainerBytes.h"

namespace iw {
namespace {

using testing::MemoryTestStream;

class RefusedReadRingsTest : public testing::FreshRuntimeTest {};

// A root list of eight strings, a list and a dictionary; the list holds the
// dictionary and the dictionary holds the list under a name, so that the
// dictionary's record refers ahead to the list's. The ring is taken apart
// once the bytes are written.
std::vector<uint8_t> RingContainer() {
    OPtr<MList> root = NewMList();
    for (int i = 0; i < 8; ++i)
        root->Append(NewMString(std::string(1, static_cast<char>('a' + i))));
    OPtr<MList> list = NewMList();
    OPtr<MDict> dict = NewMDict();
    list->Append(dict.get());
    dict->Set(MNameIntern("ring"), list.get());
    root->Append(list.get());
    root->Append(dict.get());
    std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
    list->RemoveAll();
    dict->Remove(MNameIntern("ring"));
    return bytes;
}

// The code of a read of bytes (0 when it succeeded), the filer and what it
// read released.
int32_t ReadAndRelease(const std::vector<uint8_t>& bytes) {
    try {
        testing::ReadContainer("KVX5", bytes);
    } catch (const ExceptionRec& e) {
        return e.code();
    }
    return 0;
}

// The code of a read of bytes (0 when it succeeded). Some changed
// containers read successfully with the list and the dictionary holding
// each other, which releasing the root would leave alive; such reads are
// not what these tests check, and what they read is kept for the rest of
// the process instead.
int32_t ReadCodeKeepingReadObjects(const std::vector<uint8_t>& bytes) {
    static auto* const kept = new std::vector<OPtr<Object>>();
    try {
        kept->push_back(testing::ReadContainer("KVX5", bytes));
    } catch (const ExceptionRec& e) {
        return e.code();
    }
    return 0;
}

TEST_F(RefusedReadRingsTest, CutOrChangedContainersWithARingLeaveNothingAliveButNewNames) {
    const std::vector<uint8_t> saved = RingContainer();
    struct Damage {
        std::vector<uint8_t> bytes;
        std::string what;
    };
    std::vector<Damage> damaged;
    // Every cut before the end mark, and every byte changed by 0x01 and 0xFF.
    for (size_t at = 0; at + 4 < saved.size(); ++at)
        damaged.push_back({std::vector<uint8_t>(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(at)),
                           "cut at " + std::to_string(at)});
    for (size_t at = 0; at < saved.size(); ++at) {
        for (const uint8_t mask : {uint8_t{0x01}, uint8_t{0xFF}}) {
            std::vector<uint8_t> bytes = saved;
            bytes[at] ^= mask;
            damaged.push_back({std::move(bytes), "byte " + std::to_string(at) + " ^ " + std::to_string(mask)});
        }
    }
    int refused = 0;
    for (const Damage& damage : damaged) {
        // The first read tells whether the bytes are refused and enters the
        // names they hold; the second is the one checked.
        const int32_t code = ReadCodeKeepingReadObjects(damage.bytes);
        if (code == 0)
            continue;
        ++refused;
        const size_t liveBefore = Runtime::Get().LiveObjectCount();
        const int32_t namesBefore = NameTableUsed();
        EXPECT_EQ(ReadAndRelease(damage.bytes), code) << damage.what;
        const auto names = static_cast<size_t>(NameTableUsed() - namesBefore);
        ASSERT_EQ(Runtime::Get().LiveObjectCount(), liveBefore + names) << damage.what << ", code " << code;
    }
    EXPECT_GT(refused, static_cast<int>(saved.size()));
}

TEST_F(RefusedReadRingsTest, ObjectsACallerHoldsAfterARefusalAreLeftWhole) {
    // The read is refused in the root's record (its last reference names no
    // object), after the list and the dictionary were read. A caller that
    // took the list from the filer's slots keeps the ring whole: the list
    // still holds the dictionary and the dictionary the list. Releasing the
    // filer leaves them be.
    std::vector<uint8_t> cut = RingContainer();
    const testing::ContainerTable table = testing::ReadContainerTable(cut);
    const size_t beyond = table.objectClassIds.size() + 1;
    cut[table.tableOffset - 2] = static_cast<uint8_t>(beyond >> 8);
    cut[table.tableOffset - 1] = static_cast<uint8_t>(beyond);
    OPtr<MList> kept;
    {
        CPtr<Filer> filer = new Filer();
        filer->SetMagic("KVX5");
        OPtr<MemoryTestStream> stream = new MemoryTestStream(cut);
        EXPECT_THROW(filer->Read(stream.get()), ExceptionRec);
        for (int32_t i = 0; i < filer->GetObjectCount() && !kept; ++i) {
            Object* object = nullptr;
            filer->GetSlot(i, nullptr, &object);
            auto* list = ObjectCast<MList>(object);
            if (list && list->Count() == 1)
                kept = list;
        }
    }
    ASSERT_TRUE(kept);
    auto* dict = ObjectCast<MDict>(kept->At(0));
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(dict->Lookup(MNameIntern("ring")), kept.get());
    kept->RemoveAll();
}

}  // namespace
}  // namespace iw

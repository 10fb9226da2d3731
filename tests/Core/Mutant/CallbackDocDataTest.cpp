// Plug-in data kept with documents: named byte blocks of the document's
// block (names, sizes around the blob-list boundary, short buffers,
// removal, the stored form read back from a container), character data on
// ranges of a text (runs, undo, the stored form), and the document's file
// information through the 6.0 interface.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CallbackHostFixture.h"
#include "Core/Db/Block.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Object/MString.h"
#include "Core/Props/Data.h"
#include "support/TextColumns.h"
#include "tests/Core/Db/ContainerRoundTrip.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTagIds.h"

namespace iw::mutant_test {
namespace {

using testlit::F;

std::vector<uint8_t> Seeded(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

class CallbackDocData : public CallbackHostFixture {
protected:
    int32_t Set(const char* name, const std::vector<uint8_t>& bytes) {
        return iw60_->vtbl->IWISetCustomDataEx(iw60_, doc_.get(), name, int32_t(bytes.size()), bytes.data());
    }
    int32_t Size(const char* name) { return iw60_->vtbl->IWIGetCustomDataSize(iw60_, doc_.get(), name); }
    Object* Container(const char* name) {
        Object* value = nullptr;
        doc_->AccessBlock()->HasAttr(MNameIntern(std::string("IWX_QuibData_") + name), &value);
        return value;
    }
};

// Entry names: empty and 129 characters are refused by all three
// operations, 128 are taken.
TEST_F(CallbackDocData, EntryNamesAreOneTo128Characters) {
    const std::vector<uint8_t> bytes = Seeded(40, 1);
    struct Case {
        std::string name;
        bool taken;
    } cases[] = {{"", false}, {"a", true}, {std::string(128, 'n'), true}, {std::string(129, 'n'), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        EXPECT_EQ(Set(c.name.c_str(), bytes), c.taken ? 1 : 0);
        EXPECT_EQ(Size(c.name.c_str()), c.taken ? 40 : 0);
        std::vector<uint8_t> back(40, 0);
        EXPECT_EQ(iw60_->vtbl->IWIGetCustomDataEx(iw60_, doc_.get(), c.name.c_str(), 40, back.data()),
                  c.taken ? 1 : 0);
        EXPECT_EQ(back == bytes, c.taken);
    }
    // A 129-character name is refused even when its first 128 are stored.
    EXPECT_EQ(iw60_->vtbl->IWISetCustomDataEx(iw60_, doc_.get(), std::string(129, 'n').c_str(), 0, nullptr), 0);
    EXPECT_EQ(Size(std::string(128, 'n').c_str()), 40);
}

// Sizes around the blob-list boundary are stored, reported and read back
// equal, in a blob below 16384 bytes and a blob list from there on; the
// stored form reads back from a native container with the same bytes.
TEST_F(CallbackDocData, BytesAreStoredInBlobsOrBlobListsAndSurviveTheContainer) {
    struct Case {
        int32_t size;
        int32_t classId;
    } cases[] = {{1, classid::kData}, {16383, classid::kData}, {16384, classid::kDataList},
                 {100001, classid::kDataList}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string name = "entry" + std::to_string(c.size);
        const std::vector<uint8_t> bytes = Seeded(size_t(c.size), uint32_t(c.size));
        ASSERT_EQ(Set(name.c_str(), bytes), 1);
        EXPECT_EQ(Size(name.c_str()), c.size);
        Object* container = Container(name.c_str());
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->GetClassId(), c.classId);
        std::vector<uint8_t> back(bytes.size() + 4, 0xEE);
        ASSERT_EQ(iw60_->vtbl->IWIGetCustomDataEx(iw60_, doc_.get(), name.c_str(), int32_t(back.size()), back.data()), 1);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back.begin()));
        EXPECT_EQ(back[bytes.size()], 0xEE) << "nothing written past the stored bytes";
    }
    // A smaller buffer gets its size and nothing more.
    const std::vector<uint8_t> bytes = Seeded(16384, 16384);
    std::vector<uint8_t> part(120, 0xEE);
    ASSERT_EQ(iw60_->vtbl->IWIGetCustomDataEx(iw60_, doc_.get(), "entry16384", 100, part.data()), 1);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 100, part.begin()));
    EXPECT_EQ(part[100], 0xEE);
    // Written and read again, the block keeps the entries.
    OPtr<Object> back = test::ContainerRoundTrip(doc_->AccessBlock(), "KVX5");
    auto* block = ObjectCast<Block>(back.get());
    ASSERT_NE(block, nullptr);
    Object* stored = nullptr;
    ASSERT_TRUE(block->HasAttr(MNameIntern("IWX_QuibData_entry16384"), &stored));
    ASSERT_EQ(BlobByteCount(stored), 16384);
    std::vector<uint8_t> reread(16384);
    BlobReadBytes(stored, 0, 16384, reread.data());
    EXPECT_TRUE(reread == bytes);
}

TEST_F(CallbackDocData, RemovingAndRefusedLengths) {
    EXPECT_EQ(iw60_->vtbl->IWISetCustomDataEx(iw60_, doc_.get(), "missing", 0, nullptr), 1) << "nothing to remove";
    ASSERT_EQ(Set("kept", Seeded(8, 2)), 1);
    EXPECT_EQ(iw60_->vtbl->IWISetCustomDataEx(iw60_, doc_.get(), "kept", 8, nullptr), 1);
    EXPECT_EQ(Size("kept"), 0);
    const uint8_t byte = 7;
    for (int32_t length : {0, -1, -100000, kMaxCustomDataBytes + 1}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(iw60_->vtbl->IWISetCustomDataEx(iw60_, doc_.get(), "refused", length, &byte), 0);
        EXPECT_EQ(Size("refused"), 0);
    }
    uint8_t buffer[4];
    ASSERT_EQ(Set("kept", Seeded(8, 2)), 1);
    EXPECT_EQ(iw60_->vtbl->IWIGetCustomDataEx(iw60_, doc_.get(), "kept", 0, buffer), 0);
    EXPECT_EQ(iw60_->vtbl->IWIGetCustomDataEx(iw60_, doc_.get(), "kept", -4, buffer), 0);
    EXPECT_EQ(iw60_->vtbl->IWIGetCustomDataEx(iw60_, doc_.get(), "kept", 4, nullptr), 0);
    EXPECT_EQ(iw60_->vtbl->IWIGetCustomDataEx(iw60_, doc_.get(), "absent", 4, buffer), 0);
    // Null stands for the current document.
    EXPECT_EQ(iw60_->vtbl->IWIGetCustomDataSize(iw60_, nullptr, "kept"), 8);
}

// Character data on characters 5 to 9 is one run at position 5, read back
// whole, gone after undo, and kept by the text's stored form; the text's
// characters stay as they were.
TEST_F(CallbackDocData, CharacterDataCoversItsRange) {
    TextFormatter* block = test::AddTextColumn(doc_.get(), layer_, u"0123456789ABCDEF", F(12),
                                               FixedRect{F(0), F(0), F(200), F(100)});
    const std::u16string before = block->GetText()->Characters();
    ::ElemHandle h = Handle(block);
    int32_t run = -1;
    EXPECT_EQ(iw60_->vtbl->IWITextGetCharDataSize(iw60_, h, 5, &run), 0) << "no data yet";
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Mark"), 1);
    EXPECT_EQ(iw60_->vtbl->IWITextSetCharData(iw60_, h, 5, 0, "x"), 0) << "a count of 0";
    EXPECT_EQ(iw60_->vtbl->IWITextSetCharData(iw60_, h, 5, 5, nullptr), 0);
    ASSERT_EQ(iw60_->vtbl->IWITextSetCharData(iw60_, h, 5, 5, "plug-in note"), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    CbkEndPluginCall();
    EXPECT_EQ(block->GetText()->Characters(), before);
    h = Handle(block);
    struct Case {
        int32_t position;
        int32_t size;
        int32_t run;
    } cases[] = {{5, 13, 5}, {7, 13, 3}, {9, 13, 1}, {4, 0, 1}, {10, 0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        run = -1;
        EXPECT_EQ(iw60_->vtbl->IWITextGetCharDataSize(iw60_, h, c.position, &run), c.size);
        if (c.size) {
            EXPECT_EQ(run, c.run);
        }
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(iw60_->vtbl->IWITextGetCharData(iw60_, h, c.position, buffer), c.size ? 1 : 0);
        EXPECT_STREQ(buffer, c.size ? "plug-in note" : "");
        if (c.size) {
            EXPECT_EQ(buffer[13], '#');
        }
    }
    // The stored text keeps the blob on its range.
    OPtr<Object> copy = test::ContainerRoundTrip(doc_->AccessBlock(), "KVX5");
    auto* written = ObjectCast<Block>(copy.get());
    ASSERT_NE(written, nullptr);
    TString* text = nullptr;
    Layer* layer = written->GetDefaultLayer();
    for (int32_t i = 0; layer && i < layer->GetCount(); ++i)
        if (auto* shown = ObjectCast<TextFormatter>(layer->GetElem(i)))
            text = shown->GetText();
    ASSERT_NE(text, nullptr);
    for (int32_t p : {4, 5, 9, 10}) {
        Object* blob = GetTagObject(text->CharTagsAt(p), tag::kRunMergeKey);
        ASSERT_EQ(blob != nullptr, p >= 5 && p <= 9) << p;
        if (blob) {
            char bytes[13];
            BlobReadBytes(blob, 0, 13, bytes);
            EXPECT_STREQ(bytes, "plug-in note");
        }
    }
    Undo();
    EXPECT_EQ(iw60_->vtbl->IWITextGetCharDataSize(iw60_, Handle(block), 5, &run), 0) << "undone";
    // Not a text.
    run = -1;
    EXPECT_EQ(iw60_->vtbl->IWITextGetCharDataSize(iw60_, Handle(Box(0, 0, 1, 1)), 0, &run), 0);
    EXPECT_EQ(run, 1);
}

// The 6.0 interface's file information of a given document.
TEST_F(CallbackDocData, FileInformationOfTheGivenDocument) {
    uint8_t record[8];
    std::memset(record, 0xAA, sizeof record);
    OPtr<MString> resolution(NewMString("1200"));
    doc_->SetValue("TargetResolution", resolution.get());
    doc_->SetModified(true);
    ASSERT_EQ(iw60_->vtbl->IWIGetDocFileInfo(iw60_, doc_.get(), nullptr, record), 1);
    int16_t read = 0;
    std::memcpy(&read, record + 4, 2);
    EXPECT_EQ(read, 1200);
    EXPECT_EQ(record[7], 1);
    for (int i : {0, 1, 2, 3})
        EXPECT_EQ(record[i], 0xAA) << i;
    EXPECT_EQ(iw60_->vtbl->IWIGetDocFileInfo(iw60_, doc_.get(), nullptr, nullptr), 1);
}

}  // namespace
}  // namespace iw::mutant_test

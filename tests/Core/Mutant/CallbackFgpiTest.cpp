// The file-dialog filter lists plug-ins ask of the host (IPexFgpi): types
// declared through the callback interface as a plug-in declares them,
// readable and writable through the reader registry, listed by the flags
// as description and pattern pairs ending with two zero bytes.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CallbackHostFixture.h"
#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/PexRegistry.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MName.h"

namespace iw::mutant_test {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

class CallbackFgpi : public CallbackHostFixture {
protected:
    void SetUp() override {
        CallbackHostFixture::SetUp();
        void* made = nullptr;
        ASSERT_EQ(cb_->vtbl->QueryInterface(cb_, &PexIID_IPexFgpi, &made), 0);
        fgpi_ = static_cast<::IPexFgpi*>(made);
    }
    void TearDown() override {
        if (fgpi_)
            fgpi_->vtbl->Release(fgpi_);
        CallbackHostFixture::TearDown();
    }
    // The block's pairs, checked to end with two zero bytes; freed through
    // the allocator of the object's host instance, as a plug-in frees it.
    Pairs Read(char* block, size_t* bytes = nullptr) {
        Pairs out;
        size_t at = 0;
        while (block[at] != 0) {
            std::string description(block + at);
            at += description.size() + 1;
            std::string patterns(block + at);
            at += patterns.size() + 1;
            out.emplace_back(std::move(description), std::move(patterns));
        }
        EXPECT_EQ(block[at + 1], 0) << "two zero bytes end the list";
        if (bytes)
            *bytes = at + 2;
        HostCallocFree(block, reinterpret_cast<HostInterfaceObject*>(fgpi_)->owner->allocator);
        return out;
    }
    Pairs Filters(int32_t flags) {
        char* block = nullptr;
        EXPECT_EQ(fgpi_->vtbl->FgpiGetFileFilters(fgpi_, flags, &block), 0);
        if (!block)
            return {};
        Pairs all = Read(block);
        // Only the types this test declares (the program may have others).
        Pairs ours;
        for (auto& p : all)
            if (p.first.rfind("Fgpi ", 0) == 0)
                ours.push_back(p);
        return ours;
    }
    ::IPexFgpi* fgpi_ = nullptr;
};

// A plug-in declares its type at every start of the host: declared again
// (a restart from the manager), the type keeps one record per pattern and
// the file dialogs list each pattern once. A new pattern is still added.
TEST_F(CallbackFgpi, ATypeDeclaredAgainListsEachPatternOnce) {
    void* first = nullptr;
    for (int start = 0; start < 3; ++start) {
        void* type = cb_->vtbl->IWINewDataType(cb_, "DataTypeFgpiAgain", "Fgpi Again", 0, 0, "agn");
        ASSERT_NE(type, nullptr);
        if (!first)
            first = type;
        EXPECT_EQ(type, first);
        EXPECT_EQ(cb_->vtbl->IWIAddMatchData(cb_, type, 0, "agn"), 1);
        EXPECT_EQ(cb_->vtbl->IWIAddMatchData(cb_, type, 0, "again"), 1);
    }
    const DocumentReader reader = [](MFile*, MStream&, bool) -> OPtr<Object> { return nullptr; };
    RegisterReader(classid::kReader, static_cast<MName*>(first), reader);
    EXPECT_EQ(MatchRecordCount(static_cast<MName*>(first)), 2);
    EXPECT_EQ(Filters(1), (Pairs{{"Fgpi Again", "*.agn;*.again"}}));
    EXPECT_EQ(cb_->vtbl->IWIAddMatchData(cb_, first, 0x41474E20, "agn"), 1) << "another code: a record of its own";
    EXPECT_EQ(MatchRecordCount(static_cast<MName*>(first)), 3);
}

TEST_F(CallbackFgpi, ReadableAndWritableTypesAreListedByTheFlags) {
    // Declared as a plug-in declares them: the primary record, then the
    // match records of every extension it reads.
    void* tiff = cb_->vtbl->IWINewDataType(cb_, "DataTypeFgpiTiff", "Fgpi TIFF", 0x54494646, 0, "tif");
    ASSERT_NE(tiff, nullptr);
    ASSERT_EQ(cb_->vtbl->IWIAddMatchData(cb_, tiff, 0, "tif"), 1);
    ASSERT_EQ(cb_->vtbl->IWIAddMatchData(cb_, tiff, 0, "tiff"), 1);
    void* ppm = cb_->vtbl->IWINewDataType(cb_, "DataTypeFgpiPpm", "Fgpi PPM", 0, 0, "ppm");
    ASSERT_EQ(cb_->vtbl->IWIAddMatchData(cb_, ppm, 0, "ppm"), 1);
    ASSERT_EQ(cb_->vtbl->IWIAddMatchData(cb_, ppm, 0, "pnm"), 1);
    void* svg = cb_->vtbl->IWINewDataType(cb_, "DataTypeFgpiSvg", "Fgpi SVG", 0, 0, "svg");
    ASSERT_EQ(cb_->vtbl->IWIAddMatchData(cb_, svg, 0, "svg"), 1);
    void* none = cb_->vtbl->IWINewDataType(cb_, "DataTypeFgpiNone", "Fgpi None", 0, 0, "non");
    ASSERT_NE(none, nullptr);
    const DocumentReader reader = [](MFile*, MStream&, bool) -> OPtr<Object> { return nullptr; };
    const DocumentWriter writer = [](MStream&, Object*) {};
    RegisterReader(classid::kReader, static_cast<MName*>(tiff), reader);
    RegisterReader(classid::kReader, static_cast<MName*>(ppm), reader);
    RegisterWriter(classid::kWriter, static_cast<MName*>(ppm), writer);
    RegisterWriter(classid::kWriter, static_cast<MName*>(svg), writer);

    const struct {
        int32_t flags;
        Pairs want;
    } cases[] = {
        {1, {{"Fgpi TIFF", "*.tif;*.tiff"}, {"Fgpi PPM", "*.ppm;*.pnm"}}},
        {4, {{"Fgpi TIFF", "*.tif;*.tiff"}, {"Fgpi PPM", "*.ppm;*.pnm"}}},
        {2, {{"Fgpi PPM", "*.ppm"}, {"Fgpi SVG", "*.svg"}}},
        {8, {{"Fgpi PPM", "*.ppm"}, {"Fgpi SVG", "*.svg"}}},
        // Both asked: a type both readable and writable once, as readable.
        {3, {{"Fgpi TIFF", "*.tif;*.tiff"}, {"Fgpi PPM", "*.ppm;*.pnm"}, {"Fgpi SVG", "*.svg"}}},
        {0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Filters(c.flags), c.want) << "flags " << c.flags;
    // A type the plug-in's writer now serves keeps its declaration.
    EXPECT_EQ(cb_->vtbl->IWINewDataType(cb_, "DataTypeFgpiSvg", "Changed", 0, 0, "x"), nullptr);
    EXPECT_EQ(Filters(2).back(), (std::pair<std::string, std::string>{"Fgpi SVG", "*.svg"}));
}

TEST_F(CallbackFgpi, AnEmptyListIsTwoZeroBytesAndTheEmptyListFour) {
    char* block = nullptr;
    ASSERT_EQ(fgpi_->vtbl->FgpiGetFileFilters(fgpi_, 0, &block), 0);
    ASSERT_NE(block, nullptr);
    size_t bytes = 0;
    EXPECT_TRUE(Read(block, &bytes).empty());
    EXPECT_EQ(bytes, 2u);
    block = nullptr;
    ASSERT_EQ(fgpi_->vtbl->FgpiGetEmptyFilterList(fgpi_, 12345, &block), 0);
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(block[i], 0);
    HostCallocFree(block, reinterpret_cast<HostInterfaceObject*>(fgpi_)->owner->allocator);
    EXPECT_NE(fgpi_->vtbl->FgpiGetFileFilters(fgpi_, 1, nullptr), 0) << "no place for the list";
    EXPECT_NE(fgpi_->vtbl->FgpiGetEmptyFilterList(fgpi_, 0, nullptr), 0);
}

}  // namespace
}  // namespace iw::mutant_test

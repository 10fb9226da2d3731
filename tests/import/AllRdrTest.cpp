// The catch-all reader: it finds the reader of a file by the file-name
// extension (first among the readers that accept the content, then among
// all readers of the matching data types), then by content across every
// data type, trying each reader at most once and moving on past readers
// that fail; the EPS reader that finds a native document is asked before
// the PostScript reader when "CrackPlacedEPS" is on; the post-read step
// runs as the reader that produced the document wants.

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Core/Object/CharSet.h"
#include "import/AllRdr.h"
#include "text/composition/TString.h"
#include "Core/Db/Reader.h"
#include "Core/Db/ReaderRegistry.h"
#include "support/FixedLiterals.h"
#include "Core/Object/VDict.h"

namespace iw::allrdr_test {
namespace {

using testlit::F;
using Log = std::vector<std::string>;

// What a fake reader does when asked.
struct Behaviour {
    bool accepts = false;     // CanRead's answer
    bool reads = false;       // Read answers a document
    bool raisesOnRead = false;
    bool raisesOnTest = false;  // CanRead raises
    bool fixup = true;
};

// A reader that records every question in a shared log ("name:CanRead",
// "name:Read", "name:ReadStream") and answers its own document.
template <int32_t Id>
class FakeReader : public Reader {
    IW_OBJECT_CLASS(FakeReader, Id)
public:
    FakeReader(std::string name, Behaviour behaviour, std::shared_ptr<Log> log)
        : name_(std::move(name)), behaviour_(behaviour), log_(std::move(log)) {
        OPtr<IWDocHeader> header(NewIWDocHeader());
        document_ = header;
    }
    bool CanRead(MFile*) override {
        log_->push_back(name_ + ":CanRead");
        if (behaviour_.raisesOnTest)
            Raise(err::kBadData);
        return behaviour_.accepts;
    }
    bool WantsFixup() override { return behaviour_.fixup; }
    OPtr<Object> Read(MName* type, MFile*, bool) override {
        log_->push_back(name_ + ":Read");
        if (IsImportingRtfRtl())
            log_->push_back(name_ + ":right-to-left RTF");
        lastType_ = type;
        if (behaviour_.raisesOnRead)
            Raise(err::kBadData);
        return behaviour_.reads ? document_ : nullptr;
    }
    OPtr<Object> ReadStream(MName*, MStream*) override {
        log_->push_back(name_ + ":ReadStream");
        return nullptr;
    }
    Object* Document() const { return document_.get(); }
    MName* LastType() const { return lastType_; }

private:
    std::string name_;
    Behaviour behaviour_;
    std::shared_ptr<Log> log_;
    OPtr<Object> document_;
    MName* lastType_ = nullptr;
};

using Plain = FakeReader<classid::kReader>;
using FakeAI = FakeReader<classid::kAIRdr>;
using FakeVEPS = FakeReader<classid::kVEPSRdr>;
using FakeCorel = FakeReader<classid::kCorelRdr>;
using FakeDXF = FakeReader<classid::kDXFRdr>;

class AllRdrTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        folder = std::filesystem::temp_directory_path() /
                 ("iw-allrdr-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(folder);
        anyType = MNameIntern("DataTypeAllFilesTest");
        all = NewAllRdr();
        RegisterReader(classid::kReader, anyType, all.get());
    }
    void TearDown() override {
        all = nullptr;
        std::filesystem::remove_all(folder);
        Runtime::Get().Reset();
    }
    OPtr<MFile> File(const std::string& name, const std::string& bytes = "%!PS-Adobe-3.0\n") {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return OPtr<MFile>(NewMFile(path, nullptr));
    }
    template <class R = Plain>
    R* Add(const char* type, const std::string& name, Behaviour behaviour) {
        OPtr<R> reader(new R(name, behaviour, log));
        RegisterReader(classid::kReader, MNameIntern(type), reader.get());
        return reader.get();
    }
    void Also(const char* type, Reader* reader) { RegisterReader(classid::kReader, MNameIntern(type), reader); }
    OPtr<Object> ReadAll(const std::string& name) {
        OPtr<MFile> file = File(name);
        return all->Read(anyType, file.get(), true);
    }

    std::filesystem::path folder;
    std::shared_ptr<Log> log = std::make_shared<Log>();
    OPtr<AllRdr> all;
    MName* anyType = nullptr;
};

TEST_F(AllRdrTest, TheExtensionPassesAskTheAcceptingReadersFirstThenTheOthersOnce) {
    // The ".eps" readers: one that refuses the content but reads it, one
    // that accepts but reads nothing, one that accepts and reads.
    auto* refuses = Add("DataTypeEPS", "refuses", {.accepts = false, .reads = true});
    Add("DataTypeEPS", "empty", {.accepts = true, .reads = false});
    auto* reads = Add("DataTypeEPS", "reads", {.accepts = true, .reads = true});
    OPtr<Object> document = ReadAll("art.eps");
    EXPECT_EQ(document.get(), reads->Document());
    EXPECT_EQ(*log, (Log{"refuses:CanRead", "empty:CanRead", "empty:Read", "empty:ReadStream", "reads:CanRead",
                         "reads:Read"}));
    // The reader is told the data type whose description holds the
    // extension, not the catch-all type.
    EXPECT_EQ(reads->LastType(), MNameIntern("DataTypeEPS"));
    EXPECT_EQ(refuses->LastType(), nullptr);
}

TEST_F(AllRdrTest, ThePassWithoutTheContentTestAsksOnlyTheReadersNotYetTried) {
    auto* refuses = Add("DataTypeEPS", "refuses", {.accepts = false, .reads = true});
    Add("DataTypeEPS", "empty", {.accepts = true, .reads = false});
    OPtr<Object> document = ReadAll("art.eps");
    EXPECT_EQ(document.get(), refuses->Document());
    EXPECT_EQ(*log, (Log{"refuses:CanRead", "empty:CanRead", "empty:Read", "empty:ReadStream", "refuses:Read"}));
}

TEST_F(AllRdrTest, AFileNoReaderReadsRunsAllThreePassesAskingEachReaderOnce) {
    Add("DataTypeEPS", "empty", {.accepts = true, .reads = false});
    Add("DataTypeEPS", "refuses", {.accepts = false, .reads = false});
    Add("DataTypeOther", "other", {.accepts = false, .reads = true});
    OPtr<Object> document = ReadAll("art.eps");
    EXPECT_EQ(document.get(), nullptr);
    EXPECT_EQ(*log, (Log{"empty:CanRead", "empty:Read", "empty:ReadStream", "refuses:CanRead", "refuses:Read",
                         "refuses:ReadStream", "other:CanRead"}));
}

TEST_F(AllRdrTest, OnlyAnExtensionOfTwoToFourCharactersIsLookedUp) {
    // A reader that refuses the content but reads the file is found only
    // through the extension (pass 2), never by content.
    struct Case {
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {"art.eps", true}, {"art.EPS", true},  {"art.ep", true},   {"art.tiff", false},
        {"art", false},    {"art.e", false},   {"art.epsfx", false}, {"art.txt", false},
    };
    auto* refuses = Add("DataTypeEPS", "refuses", {.accepts = false, .reads = true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        OPtr<Object> document = ReadAll(c.name);
        EXPECT_EQ(document.get(), c.found ? refuses->Document() : nullptr);
    }
}

// The right-to-left edition marks a file read by the extension ".rtf" or
// ".RTF" while its extension pass runs, and only then.
TEST_F(AllRdrTest, TheRightToLeftEditionMarksRtfFilesReadByExtension) {
    struct Case {
        const char* name;
        bool rightToLeftEdition;
        bool marked;
    };
    const Case cases[] = {
        {"story.rtf", true, true}, {"story.RTF", true, true},   {"story.Rtf", true, false},
        {"story.rtf", false, false}, {"story.txt", true, false},
    };
    Add("DataTypeRTF", "rtf", {.accepts = true, .reads = true});
    Add("DataTypeText", "text", {.accepts = true, .reads = true});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.rightToLeftEdition ? " right-to-left" : " western"));
        SetRightToLeftEdition(c.rightToLeftEdition);
        log->clear();
        OPtr<Object> document = ReadAll(c.name);
        EXPECT_NE(document.get(), nullptr);
        const bool marked = std::find(log->begin(), log->end(), "rtf:right-to-left RTF") != log->end() ||
                            std::find(log->begin(), log->end(), "text:right-to-left RTF") != log->end();
        EXPECT_EQ(marked, c.marked);
        EXPECT_FALSE(IsImportingRtfRtl()) << "cleared when the pass ends";
    }
    SetRightToLeftEdition(false);
}

TEST_F(AllRdrTest, TheContentPassAsksEveryReaderOnceInRegistrationOrderAndSkipsTheClipboardType) {
    // ".xyz" names no data type: only the content pass runs.
    Add("DataTypeAICB", "clipboard", {.accepts = true, .reads = true});
    Add("DataTypeOne", "refuses", {.accepts = false, .reads = true});
    auto* failing = Add("DataTypeOne", "failing", {.accepts = true, .raisesOnRead = true});
    Also("DataTypeTwo", failing);
    auto* reads = Add("DataTypeTwo", "reads", {.accepts = true, .reads = true});
    Add("DataTypeTwo", "later", {.accepts = true, .reads = true});
    OPtr<Object> document = ReadAll("art.xyz");
    EXPECT_EQ(document.get(), reads->Document());
    EXPECT_EQ(*log, (Log{"refuses:CanRead", "failing:CanRead", "failing:Read", "reads:CanRead", "reads:Read"}));
    // Readers are told the catch-all type in this pass.
    EXPECT_EQ(reads->LastType(), anyType);
}

TEST_F(AllRdrTest, ErrorsOfOneReaderMoveOnByExtensionAndEndTheContentPass) {
    // By extension a reader whose content test raises is passed over.
    Add("DataTypeEPS", "raises", {.raisesOnTest = true});
    auto* reads = Add("DataTypeEPS", "reads", {.accepts = true, .reads = true});
    EXPECT_EQ(ReadAll("art.eps").get(), reads->Document());
    // By content the first raise ends the search: no document, no error.
    log->clear();
    OPtr<Object> document;
    EXPECT_NO_THROW(document = ReadAll("art.xyz"));
    EXPECT_EQ(document.get(), nullptr);
    EXPECT_EQ(*log, (Log{"raises:CanRead"}));
}

TEST_F(AllRdrTest, WithCrackPlacedEpsTheEmbeddedDocumentReaderGoesBeforeThePostScriptReader) {
    auto* ai = Add<FakeAI>("DataTypeEPS", "ai", {.accepts = true, .reads = true});
    auto* veps = Add<FakeVEPS>("DataTypeEPS", "veps", {.accepts = true, .reads = true});
    SetPrefByName("CrackPlacedEPS", "Yes");
    EXPECT_EQ(ReadAll("art.xyz").get(), veps->Document());
    EXPECT_EQ(*log, (Log{"veps:CanRead", "veps:Read"}));
    log->clear();
    SetPrefByName("CrackPlacedEPS", "No");
    EXPECT_EQ(ReadAll("art.xyz").get(), ai->Document());
    EXPECT_EQ(*log, (Log{"ai:CanRead", "ai:Read"}));
}

TEST_F(AllRdrTest, APostScriptReaderWithoutANeighbourIsNotAskedByContent) {
    Add<FakeAI>("DataTypeEPS", "ai", {.accepts = true, .reads = true});
    SetPrefByName("CrackPlacedEPS", "Yes");
    EXPECT_EQ(ReadAll("art.xyz").get(), nullptr);
    EXPECT_TRUE(log->empty());
}

TEST_F(AllRdrTest, ThePostReadStepRunsAsTheReaderThatReadTheFileWants) {
    EXPECT_FALSE(all->WantsFixup());
    struct Case {
        const char* what;
        bool fixup;
    };
    for (const Case c : {Case{"foreign", true}, Case{"keeps its page", false}, Case{"foreign again", true}}) {
        SCOPED_TRACE(c.what);
        Runtime::Get().Reset();
        anyType = MNameIntern("DataTypeAllFilesTest");
        all = NewAllRdr();
        RegisterReader(classid::kReader, anyType, all.get());
        auto* reader = Add("DataTypeEPS", c.what, {.accepts = true, .reads = true, .fixup = c.fixup});
        auto* header = ObjectCast<IWDocHeader>(reader->Document());
        ASSERT_NE(header, nullptr);
        Object* page = header->GetPageList()->At(0);
        PutTagFixed(page, tag::kPageX, 0);
        PutTagFixed(page, tag::kPageY, 0);
        OPtr<MFile> file = File("art.eps");
        OPtr<Object> document = FindReaderForFile(classid::kReader, anyType, file.get(), true);
        ASSERT_EQ(document.get(), header);
        EXPECT_EQ(all->WantsFixup(), c.fixup);
        const FixedRect rect = PageGetRect(page);
        EXPECT_EQ(rect.x0, c.fixup ? F(1998) - (rect.x1 - rect.x0) / 2 : 0);
    }
}


// The content pass tests DXF and CorelDRAW readers by their class: a DXF
// reader is never asked by content (even when its own test would accept),
// a CorelDRAW reader when "RIFF" stands at 0 and "CDR " (any case) at 8.
TEST_F(AllRdrTest, DXFAndCorelReadersAreTestedByTheirClass) {
    const struct {
        const char* label;
        std::string bytes;
        bool corelReads;
    } cases[] = {
        {"a CorelDRAW file", std::string("RIFF\x10\0\0\0CDR vrsn", 16), true},
        {"the CDR mark in lower case", std::string("RIFF\x10\0\0\0cdr vrsn", 16), true},
        {"RIFF of another kind", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), false},
        {"a DXF drawing", "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n", false},
    };
    for (const auto& c : cases) {
        log->clear();
        FakeDXF* dxf = Add<FakeDXF>("DataTypeDXFTest", "dxf", Behaviour{true, true});
        FakeCorel* corel = Add<FakeCorel>("DataTypeCorelTest", "corel", Behaviour{false, true});
        OPtr<MFile> file = File("drawing.qqqqq", c.bytes);
        OPtr<Object> read = all->Read(anyType, file.get(), true);
        EXPECT_EQ(read.get(), c.corelReads ? corel->Document() : nullptr) << c.label;
        EXPECT_NE(read.get(), dxf->Document()) << c.label;
        for (const std::string& entry : *log)
            EXPECT_EQ(entry.rfind("dxf:", 0), std::string::npos) << c.label << ": " << entry;
        file = nullptr;
        read = nullptr;
        all = nullptr;
        Runtime::Get().Reset();
        anyType = MNameIntern("DataTypeAllFilesTest");
        all = NewAllRdr();
        RegisterReader(classid::kReader, anyType, all.get());
    }
}

}  // namespace
}  // namespace iw::allrdr_test

// The content test behind every reader's CanRead, and the order in which the
// registry asks its readers: each registration is asked, a reader listed
// under two types is asked once per lookup of each, and a reader's error
// ends the search unchanged.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Reader.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "import/FileRecognition.h"

namespace iw::reader_lookup_test {
namespace {

class CountingReader : public Reader {
public:
    explicit CountingReader(int32_t raise = 0) : raise_(raise) {}
    bool WantsFixup() override { return false; }
    OPtr<Object> Read(MName*, MFile*, bool) override {
        ++asked;
        if (raise_)
            Raise(raise_);
        return nullptr;
    }
    int asked = 0;

private:
    int32_t raise_;
};

class ReaderLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        folder = std::filesystem::temp_directory_path() /
                 ("iw-readerlookup-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        Runtime::Get().Reset();
    }
    OPtr<MFile> FileWith(const std::string& name, const std::string& bytes) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return OPtr<MFile>(NewMFile(path, nullptr));
    }
    std::filesystem::path folder;
};

TEST_F(ReaderLookupTest, ContentTestByLengthCaseAndZeroBytes) {
    std::string long259(259, 'A');
    const struct {
        std::string file;
        std::string expected;
        int32_t length, offset;
        bool want;
    } cases[] = {
        {"%PDF-1.4", "%PDF", 4, 0, true},
        {"%pdf-1.4", "%PDF", 4, 0, true},              // letters match in either case
        {std::string("%PD\0-1", 6), "%PDF", 4, 0, false},  // the file's zero byte never matches that way
        {"%PD", "%PDF", 4, 0, false},                  // too short
        {"xx%PDF", "%PDF", 4, 2, true},                // at an offset
        {"xx%PDF", "%PDF", 4, 3, false},
        {std::string("MM\0*rest", 8), std::string("MM\0*", 4), 4, 0, true},   // exact bytes with a zero
        {std::string("mm\0*rest", 8), std::string("MM\0*", 4), 4, 0, false},  // no folding when expected has a zero
        {long259 + "tail", long259, 259, 0, true},
        {long259 + "tail", long259 + "t", 260, 0, false},  // 260 is refused without reading
    };
    int n = 0;
    for (const auto& c : cases) {
        OPtr<MFile> file = FileWith("case" + std::to_string(n++), c.file);
        EXPECT_EQ(ReadFileStart(file.get(), c.expected.data(), c.length, c.offset), c.want)
            << n << ": " << c.expected.substr(0, 8);
    }
    EXPECT_FALSE(ReadFileStart(nullptr, "%PDF", 4, 0));
    OPtr<MFile> missing(NewMFile((folder / "missing").string(), nullptr));
    EXPECT_FALSE(ReadFileStart(missing.get(), "%PDF", 4, 0));
}

TEST_F(ReaderLookupTest, EveryRegistrationIsAskedAndAnErrorEndsTheSearchUnchanged) {
    OPtr<MFile> file = FileWith("art.dat", "content");
    OPtr<CountingReader> twice(new CountingReader), shared(new CountingReader);
    MName* one = MNameIntern("DataTypeLookupOne");
    MName* other = MNameIntern("DataTypeLookupOther");
    RegisterReader(classid::kReader, one, twice.get());
    RegisterReader(classid::kReader, one, twice.get());
    RegisterReader(classid::kReader, one, shared.get());
    RegisterReader(classid::kReader, other, shared.get());
    EXPECT_FALSE(FindReaderForFile(classid::kReader, one, file.get(), true));
    EXPECT_EQ(twice->asked, 2);
    EXPECT_EQ(shared->asked, 1);
    EXPECT_FALSE(FindReaderForFile(classid::kReader, other, file.get(), true));
    EXPECT_EQ(shared->asked, 2);
    EXPECT_FALSE(FindReaderForFile(classid::kReader, MNameIntern("DataTypeLookupNone"), file.get(), true));

    MName* failing = MNameIntern("DataTypeLookupFailing");
    OPtr<CountingReader> raising(new CountingReader(14)), after(new CountingReader);
    RegisterReader(classid::kReader, failing, raising.get());
    RegisterReader(classid::kReader, failing, after.get());
    try {
        FindReaderForFile(classid::kReader, failing, file.get(), true);
        ADD_FAILURE() << "the reader's error did not reach the caller";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 14);
    }
    EXPECT_EQ(raising->asked, 1);
    EXPECT_EQ(after->asked, 0);
}

TEST_F(ReaderLookupTest, TheFileDialogsListTheTypesOfTheDataTypeRegistry) {
    NewDataTypeRegistry();
    RegisterKnownDataTypes();
    // The known formats keep their patterns, now read from their match
    // records; the primary record holds the first.
    MName* tiff = MNameIntern("DataTypeTIFF");
    EXPECT_EQ(GetDataTypeFilter(tiff, false), "*.tif;*.tiff");
    EXPECT_EQ(GetDataTypeFilter(tiff, true), "*.tif");
    EXPECT_EQ(DataTypeFromExtension("scan.TIFF"), tiff);
    bool byCode = true;
    EXPECT_EQ(FindDataTypeByMatch(MatchRecordForPattern(".TIF"), &byCode), tiff);
    EXPECT_FALSE(byCode);

    // A type registered later (as a plug-in registers its own) is offered
    // once a reader reads it, and found by its extension.
    MName* added = RegisterDataType("DataTypeLookupPlugin");
    ASSERT_NE(added, nullptr);
    SetDataTypeDescription(added, "Lookup drawing");
    AddMatchRecord(added, MatchRecordForPattern("lkp"));
    OPtr<CountingReader> reader(new CountingReader);
    RegisterReader(classid::kReader, added, reader.get());
    std::string filter, extensions;
    BuildFileTypeFilter(1, &filter, &extensions);
    EXPECT_NE(filter.find("Lookup drawing (*.lkp)|*.lkp|"), std::string::npos) << filter;
    EXPECT_NE(extensions.find("*.lkp"), std::string::npos);
    EXPECT_EQ(DataTypeFromExtension("plan.lkp"), added);
    // Registering a known format again changes nothing.
    RegisterKnownDataTypes();
    EXPECT_EQ(GetDataTypeFilter(tiff, false), "*.tif;*.tiff");
    EXPECT_EQ(MatchRecordCount(tiff), 2);
}

// The filters list their types by description in byte order (upper case
// before lower case); a description that is a whole entry keeps its own
// patterns; a type without patterns, or an entry that does not end in one,
// is left out; a placing filter without placeable types is its two opening
// entries.
TEST_F(ReaderLookupTest, FiltersSortByDescriptionAndKeepWholeEntries) {
    NewDataTypeRegistry();
    OPtr<CountingReader> reader(new CountingReader);
    OPtr<Writer> writer(new Writer);
    struct Type {
        const char* key;
        const char* description;
        const char* pattern;  // null: no extension record
    } types[] = {
        {"DataTypeFilterAlpha", "alpha drawing", "alp"},
        {"DataTypeFilterZeta", "Zeta drawing", "zet"},
        {"DataTypeFilterWhole", "Custom (*.cu1;*.cu2)|*.cu1;*.cu2|", nullptr},
        {"DataTypeFilterBare", "Bare type", nullptr},
        {"DataTypeFilterBroken", "Broken|", nullptr},
    };
    for (const Type& t : types) {
        MName* key = RegisterDataType(t.key);
        ASSERT_NE(key, nullptr) << t.key;
        SetDataTypeDescription(key, t.description);
        if (t.pattern) {
            SetDataTypeRecord(key, MatchRecordForPattern(t.pattern));
            AddMatchRecord(key, MatchRecordForPattern(t.pattern));
        }
        RegisterReader(classid::kReader, key, reader.get());
        RegisterWriter(classid::kWriter, key, writer.get());
    }
    // The all-files entries name the catch-all type of the language
    // module, absent here: the types listed end before them.
    struct Case {
        int32_t mode;
        const char* filter;
        const char* extensions;
        std::vector<const char*> keys;  // the entries' types in order
    } cases[] = {
        {1,
         "Custom (*.cu1;*.cu2)|*.cu1;*.cu2|Zeta drawing (*.zet)|*.zet|alpha drawing (*.alp)|*.alp|All Files (*.*)|*.*|",
         "*.cu1;*.cu2;*.zet;*.alp",
         {"DataTypeFilterWhole", "DataTypeFilterZeta", "DataTypeFilterAlpha"}},
        {3, "Custom (*.cu1;*.cu2)|*.cu1;*.cu2|Zeta drawing (*.zet)|*.zet|alpha drawing (*.alp)|*.alp|",
         "*.cu1;*.cu2;*.zet;*.alp", {"DataTypeFilterWhole", "DataTypeFilterZeta", "DataTypeFilterAlpha"}},
        {8, "All placeable graphics ()||All Files (*.*)|*.*|", "", {}},
        {5, "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::string filter, extensions;
        BuildFileTypeFilter(c.mode, &filter, &extensions);
        EXPECT_EQ(filter, c.filter);
        EXPECT_EQ(extensions, c.extensions);
        std::vector<std::string> keys;
        for (int32_t i = 0; MName* key = DataTypeForFilterIndex(i, nullptr); ++i)
            keys.emplace_back(key->GetText());
        EXPECT_EQ(keys, std::vector<std::string>(c.keys.begin(), c.keys.end()));
        EXPECT_EQ(DataTypeForFilterIndex(100, nullptr), nullptr) << "past the list";
    }
}

// The right-to-left edition's PDF state: set only while the one reader of
// a data type reads a file whose extension is ".pdf" or ".PDF", and
// cleared when the lookup ends, also by a reader's error.
TEST_F(ReaderLookupTest, ThePdfStateHoldsOnlyWhileTheOnlyReaderReadsAPdfFile) {
    struct Case {
        const char* name;
        bool edition;
        int readers;
        bool want;
    } cases[] = {
        {"a.pdf", true, 1, true},      {"a.PDF", true, 1, true},   {"a.pDf", true, 1, false},
        {"a.pdf", true, 2, false},     {"a.pdf", false, 1, false}, {"pdf", true, 1, false},
        {"a.eps", true, 1, false},     {"x.pdf.eps", true, 1, false}, {"a.b.pdf", true, 1, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetRightToLeftEdition(c.edition);
        MName* type = MNameIntern(("DataTypePdfState" + std::to_string(n++)).c_str());
        std::vector<bool> seen;
        for (int i = 0; i < c.readers; ++i)
            RegisterReader(classid::kReader, type, [&seen](MFile*, MStream&, bool) -> OPtr<Object> {
                seen.push_back(ImportingPdfRtl());
                return nullptr;
            });
        OPtr<MFile> file = FileWith(c.name, "%PDF-1.4");
        EXPECT_FALSE(FindReaderForFile(classid::kReader, type, file.get(), true));
        ASSERT_EQ(seen.size(), size_t(c.readers));
        for (bool s : seen)
            EXPECT_EQ(s, c.want);
        EXPECT_FALSE(ImportingPdfRtl());
    }
    SetRightToLeftEdition(true);
    MName* failing = MNameIntern("DataTypePdfStateFailing");
    RegisterReader(classid::kReader, failing, [](MFile*, MStream&, bool) -> OPtr<Object> {
        EXPECT_TRUE(ImportingPdfRtl());
        Raise(14);
    });
    OPtr<MFile> file = FileWith("raise.pdf", "%PDF-1.4");
    EXPECT_THROW(FindReaderForFile(classid::kReader, failing, file.get(), true), ExceptionRec);
    EXPECT_FALSE(ImportingPdfRtl());
    SetRightToLeftEdition(false);
}

}  // namespace
}  // namespace iw::reader_lookup_test

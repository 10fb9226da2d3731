// Format translators as readers and writers: a test translator registered
// with the translation services reads "TST" files (three letters, then
// rows x columns of red, green, blue after a two-byte size) and writes the
// pixels it pulls from the writer feeder. Format choice, the errors, the
// path limit, the stream a write leaves behind, cancels, copies and the
// component's settings.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Core/Command/PasteBd.h"
#include "Core/Db/Block.h"
#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Object/ClassIds.h"
#include "Core/Mutant/ClipFormatTable.h"
#include "Core/Mutant/EnableList.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/PexRegistry.h"
#include "Core/Mutant/TranslationServices.h"
#include "Core/Mutant/VobReadWrite.h"
#include "Core/Mutant/WriterFeeder.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/ImageImport.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/ErrorTexts.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Shell/ClipRenderings.h"
#include "import/FileRecognition.h"

namespace iw::vob_rw_test {
namespace {

namespace fs = std::filesystem;

// Stands first in the translator's format list during SetUp, so a read succeeds only if the reader
// passes over a format it does not share and goes on to the pixel format behind it. Alone in the
// list, it leaves no common format and the read raises code 4.
PEX_GUID(kOtherFormat, 0x12345678, 0x1111, 0x2222, 1, 2, 3, 4, 5, 6, 7, 8);

// --- The test translator

struct Translator;

// A receptor of the writing side: keeps the pixels the feeder delivers.
struct Collect {
    // Must stay the first member: Of turns the receptor pointer the feeder hands back into a
    // Collect pointer by a plain cast, which holds only while both have the same address.
    PexPixelReceptor base;
    int32_t rows = 0, columns = 0, format = -1, rowCount = 0;
    static Collect* Of(PexPixelReceptor* r) { return reinterpret_cast<Collect*>(r); }
    static PexResult Q(PexPixelReceptor*, const PexGuid*, void**) { return PEX_E_NOINTERFACE; }
    // Fills both the second and the third slot of the table. The object lives on Pull's stack, so
    // references are not counted and no call here can destroy it.
    static uint32_t R(PexPixelReceptor*) { return 1; }
    static PexResult Owner(PexPixelReceptor*, void*) { return 0; }
    static PexResult Res(PexPixelReceptor*) { return 0; }
    // Accepts the first format offered, takes the size as rows then columns, and picks row order
    // 0. A zero answer lets the delivery go on to Begin, the rows and End.
    static PexResult Neg(PexPixelReceptor* self, int32_t, int32_t* formats, int32_t, int32_t* size, int32_t,
                         int32_t, int32_t* orders) {
        Of(self)->format = formats[0];
        Of(self)->rows = size[0], Of(self)->columns = size[1];
        orders[0] = 0;
        return 0;
    }
    static PexResult Begin(PexPixelReceptor*, const uint8_t*) { return 0; }
    // Counts the calls and lets the bytes go. Pull reports the count next to the negotiated row
    // number, so a feeder that delivers too few or too many rows shows up in the written text.
    static PexResult Row(PexPixelReceptor* self, int32_t, const uint8_t*, int32_t) {
        ++Of(self)->rowCount;
        return 0;
    }
    static PexResult End(PexPixelReceptor*) { return 0; }
    static constexpr PexPixelReceptorVtbl kTable = {Q, R, R, Owner, Res, Neg, Begin, Row, End};
    Collect() { base.vtbl = &kTable; }
};

// A translator whose behaviour the tests steer through plain fields. One descriptor makes the
// Reading and Writing objects, and both point back to it, so a test changes the fields before a
// call and reads the recorded ones after it. It never deletes itself; the test or the fixture owns
// it.
struct Translator {
    IPexTranslatorDesc base;
    // Starts at 1 for the test's own hold. DAdd and DRel only move the number, which lets the
    // tests measure who still holds the translator without its memory going away.
    int32_t refs = 1;
    std::vector<PexGuid> formats;
    // Any nonzero value is returned by ToFile and ToStream after the pixels have been pulled but
    // before anything is written.
    PexResult writeAnswer = 0;
    // How many extra references ToStream takes on its stream and does not give back, to imitate a
    // component that holds on to the stream.
    int32_t keepStreamRefs = 0;
    // Counts the Describe calls, so a test can show that a path was refused before the translator
    // was asked anything.
    int32_t describes = 0;
    PexTransDescriptor described{};
    // Kept only to compare addresses with the writer's settings. No reference is taken, so it must
    // not be used after the writer has let its dictionary go.
    IPexDictionary* applied = nullptr;
    std::vector<::IPexStream*> kept;

    static Translator* Of(void* p) { return *reinterpret_cast<Translator**>(static_cast<char*>(p) + sizeof(void*)); }
    static Translator* Self(IPexTranslatorDesc* d) { return reinterpret_cast<Translator*>(d); }

    static PexResult DQ(IPexTranslatorDesc*, const PexGuid*, void** out) {
        *out = nullptr;
        return PEX_E_NOINTERFACE;
    }
    static uint32_t DAdd(IPexTranslatorDesc* d) { return uint32_t(++Self(d)->refs); }
    static uint32_t DRel(IPexTranslatorDesc* d) { return uint32_t(--Self(d)->refs); }
    // Starts from an all-zero record, so the code lists, the filter text and their counts are
    // empty unless a test fills them. The extension is given without a star or a dot; other tests
    // use pattern lists in the same field.
    PexTranslatorInfo info = [] {
        PexTranslatorInfo i{};
        std::strcpy(i.formatName, "kPexCfFormat_TST");
        std::strcpy(i.displayName, "TST");
        std::strcpy(i.extension, "tst");
        i.directions = PEX_TRANSLATE_READS | PEX_TRANSLATE_WRITES;
        return i;
    }();
    static PexResult Info(IPexTranslatorDesc* d, PexTranslatorInfo* info) {
        *info = Self(d)->info;
        return 0;
    }
    static PexResult Describe(IPexTranslatorDesc* d, PexTransDescriptor* descriptor, void*) {
        ++Self(d)->describes;
        // Copies the descriptor by value, because the caller's structure need not outlive the
        // call; the tests look at its version and limit later.
        Self(d)->described = *descriptor;
        return 0;
    }
    static PexResult Res(IPexTranslatorDesc*) { return PEX_E_MISSING; }

    // The reading translator: an object holding its source.
    struct Reading {
        IPexReadTranslator base;
        int32_t refs = 1;
        Translator* owner;
        // Holds one reference, taken in MakeReader and given back by RRel when the last reference
        // to the reading object goes.
        IPexTransSource* source;
    };
    static Reading* R(IPexReadTranslator* r) { return reinterpret_cast<Reading*>(r); }
    static PexResult RQ(IPexReadTranslator*, const PexGuid*, void** out) {
        *out = nullptr;
        return PEX_E_NOINTERFACE;
    }
    static uint32_t RAdd(IPexReadTranslator* r) { return uint32_t(++R(r)->refs); }
    // The count is saved in a local first, because the object may be deleted before the return.
    // The source is released before the delete, while the pointer to it can still be read.
    static uint32_t RRel(IPexReadTranslator* r) {
        const int32_t n = --R(r)->refs;
        if (n == 0) {
            R(r)->source->vtbl->Release(R(r)->source);
            delete R(r);
        }
        return uint32_t(n);
    }
    static PexResult Count(IPexReadTranslator* r, int32_t* n) {
        *n = int32_t(R(r)->owner->formats.size());
        return 0;
    }
    static PexResult Format(IPexReadTranslator* r, int32_t i, PexGuid* f) {
        // Valid indexes run from 0 to the list size less one. The sign is tested before the cast,
        // since a negative index cast to size_t would become a huge number.
        if (i < 0 || size_t(i) >= R(r)->owner->formats.size())
            return PEX_E_MISSING;
        *f = R(r)->owner->formats[size_t(i)];
        return 0;
    }
    static PexResult RRes(IPexReadTranslator*) { return PEX_E_MISSING; }
    // Opens the file by its path, not through the source. A file that cannot be opened or has
    // fewer than three bytes puts the stream in a failed state, so it gets the same refusal as one
    // with other first letters.
    static PexResult CanTranslate(IPexReadTranslator*, const PexFileSpec* spec, intptr_t) {
        std::ifstream in(spec->path, std::ios::binary);
        char magic[3] = {};
        in.read(magic, 3);
        return in && std::memcmp(magic, "TST", 3) == 0 ? 0 : PEX_E_MISSING;
    }
    // Reads the whole picture from the source first, then drives the receptor in the fixed order
    // Negotiate, Begin, one Row per line, End, and stops at the first nonzero answer. For a 2 x 3
    // picture that is 5 head bytes, 18 pixel bytes and two rows of 9 bytes.
    static PexResult Translate(IPexReadTranslator* r, void* receptorPtr, const PexGuid*) {
        ::IPexStream* s = nullptr;
        if (PexResult e = R(r)->source->vtbl->GetStream(R(r)->source, &s))
            return e;
        uint8_t head[5] = {};
        int32_t got = 0;
        PexResult e = s->vtbl->PexStreamRead(s, head, 5, &got);
        const int32_t rows = head[3], columns = head[4];
        // Each dimension is a single byte, so the product is at most 255 * 255 * 3 = 195075 and
        // fits an int. With zero rows or columns the buffer is empty and the second read is
        // skipped.
        std::vector<uint8_t> pixels(size_t(rows * columns * 3));
        if (e == 0 && !pixels.empty())
            e = s->vtbl->PexStreamRead(s, pixels.data(), int32_t(pixels.size()), &got);
        // Released before the result is judged, so that none of the later returns has to give the
        // stream back.
        s->vtbl->Release(s);
        if (e != 0 || std::memcmp(head, "TST", 3) != 0)
            return PEX_E_IO;
        auto* receptor = static_cast<PexPixelReceptor*>(receptorPtr);
        // Offers one format, one size given as rows then columns, and two row orders. The rows are
        // afterwards sent from top to bottom whichever order the receptor picks.
        int32_t fmts[1] = {0}, size[2] = {rows, columns}, orders[2] = {0, 1};
        if (PexResult n = receptor->vtbl->Negotiate(receptor, 1, fmts, 1, size, 0, 2, orders))
            return n;
        // The header is a byte buffer filled at named offsets, and fields that are not set stay
        // zero. The resolution of 72 makes one pixel one point, which is why the tests expect a
        // picture three columns wide to be placed three points wide.
        std::vector<uint8_t> header(PEX_IMAGE_HEADER_SIZE, 0);
        std::memcpy(&header[PEX_IH_ROWS], &rows, 4);
        std::memcpy(&header[PEX_IH_COLUMNS], &columns, 4);
        const int32_t res = 72, rowBytes = 3 * columns;
        std::memcpy(&header[PEX_IH_XRES], &res, 4);
        std::memcpy(&header[PEX_IH_ROWBYTES], &rowBytes, 4);
        if (PexResult b = receptor->vtbl->Begin(receptor, header.data()))
            return b;
        // Rows are packed without padding, so row y starts at y * 3 * columns in the buffer.
        for (int32_t y = 0; y < rows; ++y)
            if (PexResult w = receptor->vtbl->Row(receptor, y, pixels.data() + size_t(y * rowBytes), rowBytes))
                return w;
        return receptor->vtbl->End(receptor);
    }
    // The table is filled by position, so the entries must keep the order of the interface's
    // slots. Slots answered by RRes refuse with the same code as an index out of range.
    static constexpr IPexReadTranslatorVtbl kReading = {RQ,   RAdd, RRel, Count, Format,       RRes, RRes,     RRes,
                                                        RRes, RRes, CanTranslate, RRes, RRes, RRes, Translate};
    // The new object starts with one reference, which belongs to the caller, and takes its own on
    // the source. The table pointer goes into the first member, as the casts in R require.
    static PexResult MakeReader(IPexTranslatorDesc* d, IPexTransSource* source, IPexReadTranslator** out) {
        auto* r = new Reading{{&kReading}, 1, Self(d), source};
        source->vtbl->AddRef(source);
        *out = &r->base;
        return 0;
    }

    // The writing translator: pulls from the feeder.
    struct Writing {
        IPexWriteTranslator base;
        int32_t refs = 1;
        Translator* owner;
        // The feeder the pixels and new settings come from. MakeWriter takes a reference and WRel
        // gives it back with the last reference to the writing object.
        IPexReader* reader;
    };
    static Writing* W(IPexWriteTranslator* w) { return reinterpret_cast<Writing*>(w); }
    static PexResult WQ(IPexWriteTranslator*, const PexGuid*, void** out) {
        *out = nullptr;
        return PEX_E_NOINTERFACE;
    }
    static uint32_t WAdd(IPexWriteTranslator* w) { return uint32_t(++W(w)->refs); }
    // Works as RRel does: the new count is kept in a local, then the feeder is released before the
    // object that points to it is deleted.
    static uint32_t WRel(IPexWriteTranslator* w) {
        const int32_t n = --W(w)->refs;
        if (n == 0) {
            W(w)->reader->vtbl->Release(W(w)->reader);
            delete W(w);
        }
        return uint32_t(n);
    }
    static PexResult WRes(IPexWriteTranslator*) { return PEX_E_MISSING; }
    static PexResult Apply(IPexWriteTranslator* w, IPexDictionary* settings) {
        W(w)->owner->applied = settings;
        return 0;
    }
    // Asks the feeder for the new dictionary before touching the slot, so a refusal leaves the
    // earlier settings in place. On success the old dictionary is released and the reference to
    // the new one passes to the slot's owner.
    static PexResult Dialog(IPexWriteTranslator* w, intptr_t, IPexDictionary** slot) {
        IPexDictionary* made = nullptr;
        if (PexResult r = W(w)->reader->vtbl->NewSettings(W(w)->reader, &made))
            return r;
        if (*slot)
            (*slot)->vtbl->Release(*slot);
        *slot = made;
        return 0;
    }
    // Lets the feeder deliver into a receptor on the stack and turns what arrived into text: rows,
    // columns, rows delivered. A 30 x 20 point page at 72 ppi gives "TSTW 20 30 20". The feeder's
    // answer comes back through the second argument, and the text means something only when that
    // is 0.
    static std::string Pull(IPexWriteTranslator* w, PexResult* answer) {
        Collect c;
        *answer = W(w)->reader->vtbl->Deliver(W(w)->reader, &c.base, &PexFMT_Pixels);
        return "TSTW " + std::to_string(c.rows) + " " + std::to_string(c.columns) + " " +
               std::to_string(c.rowCount);
    }
    static PexResult ToFile(IPexWriteTranslator* w, const PexFileSpec* spec) {
        PexResult r = 0;
        const std::string text = Pull(w, &r);
        if (r)
            return r;
        // Tested after the pull and before the file is opened, so a forced refusal comes at the
        // end of a full delivery and leaves the file on disk as it was.
        if (W(w)->owner->writeAnswer)
            return W(w)->owner->writeAnswer;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the method reports success.
        std::ofstream(spec->path, std::ios::binary) << text;
        return 0;
    }
    static PexResult ToStream(IPexWriteTranslator* w, ::IPexStream* s) {
        // The extra references are taken before anything can fail, so they are held on the error
        // and cancel paths too.
        for (int32_t i = 0; i < W(w)->owner->keepStreamRefs; ++i)
            s->vtbl->AddRef(s);
        PexResult r = 0;
        const std::string text = Pull(w, &r);
        if (r)
            return r;
        if (W(w)->owner->writeAnswer)
            return W(w)->owner->writeAnswer;
        int32_t written = 0;
        return s->vtbl->PexStreamWrite(s, text.data(), int32_t(text.size()), &written);
    }
    static constexpr IPexWriteTranslatorVtbl kWriting = {WQ,   WAdd,   WRel, WRes,   WRes,   WRes, Apply,
                                                         WRes, WRes,   Dialog, WRes, ToFile, ToStream};
    // The counterpart of MakeReader: the caller gets the first reference, and the object holds its
    // own on the feeder until WRel drops it.
    static PexResult MakeWriter(IPexTranslatorDesc* d, IPexReader* reader, IPexWriteTranslator** out) {
        auto* w = new Writing{{&kWriting}, 1, Self(d), reader};
        reader->vtbl->AddRef(reader);
        *out = &w->base;
        return 0;
    }

    static constexpr IPexTranslatorDescVtbl kDesc = {DQ, DAdd, DRel, Info, Describe, Res, MakeReader, MakeWriter};
    Translator() { base.vtbl = &kDesc; }
};

// A translator whose description cannot be read.
struct Failing : Translator {
    // Can be changed after construction. FailInfo returns it without filling the record, so
    // setting it to 0 is not enough to make the translator usable; the test also puts the ordinary
    // table back.
    PexResult answer = 0;
    static PexResult FailInfo(IPexTranslatorDesc* d, PexTranslatorInfo*) {
        // The downcast is valid because kFailing is installed only by this type's constructor, so
        // a descriptor that reaches this function is the base of a Failing object.
        return static_cast<Failing*>(Self(d))->answer;
    }
    static constexpr IPexTranslatorDescVtbl kFailing = {DQ, DAdd, DRel, FailInfo, Describe, Res, MakeReader, MakeWriter};
    // The Translator constructor has already installed its own table by the time this body runs;
    // the assignment here replaces it.
    explicit Failing(PexResult r) : answer(r) { base.vtbl = &kFailing; }
};

// Gives each test a fresh runtime, a running modlet host, a folder of its own and one registered
// TST translator. The helpers make input files, a small page to write, and turn a raised exception
// into a code that can be compared.
class VobReadWrite : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        ASSERT_NO_THROW(LoadLanguageLibraries());
        PortInit();
        // The process id and the test's name keep test programs that run side by side out of each
        // other's folders. A folder left by an earlier process with the same id is removed before
        // the new one is made.
        root = fs::temp_directory_path() / ("iw_vobrw_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "plugins");
        // The folders are set before the host starts, so the start already works with this test's
        // own empty plug-in folder.
        SetModletFolderForTesting((root / "plugins").native());
        SetShippedModletFolder("");
        StartModletHost(kModletStartBuiltIn);
        ASSERT_NE(GetModletSession(), nullptr);
        InstallWriterFeederRenderer();
        // No oversampling and 72 ppi make one point one pixel, so the expected sizes in the tests
        // can be read straight from the page size. Tests that need another resolution set it
        // themselves.
        SetPrefByName("VOBOverSampling", "1");
        SetPrefByName("VOBResolution", "72");
        SetPrefByName("VOBUseAlpha", "No");
        translator.formats = {kOtherFormat, PexFMT_Pixels};
        // Hands over a pointer to a fixture member, so the registrations must be gone before the
        // fixture is destroyed; TearDown sees to that.
        AddTranslatorForTesting(&translator.base);
    }
    // Undoes SetUp from the users down to the base: first the readers and writers that hold
    // translators, then the translator list, then the renderer and the host, and the port,
    // languages and runtime last. The folder goes at the very end, when nothing started from it is
    // running.
    void TearDown() override {
        ForgetTranslatorWriters();
        ClearTranslatorsForTesting();
        SetWriterFeederRenderer(nullptr);
        StopModletHost(true);
        SetModletFolderForTesting("");
        PortShutdown();
        FreeLanguageLibraries();
        Runtime::Get().Reset();
        fs::remove_all(root);
    }
    OPtr<MFile> File(const std::string& name, const std::string& bytes) {
        const fs::path path = root / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return OPtr<MFile>(NewMFile(path.native(), nullptr));
    }
    // Returns the bytes unchanged. A file that cannot be opened gives an empty string, so a
    // comparison with expected text fails instead of raising.
    std::string OnDisk(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Builds a file as Translate reads it: three letters, a row byte, a column byte, then three
    // bytes per pixel. Picture(2, 3) is 5 + 18 = 23 bytes, with pixels (255, 0, 0), (255, 10, 0)
    // and so on. The green value wraps round after 26 pixels.
    static std::string Picture(uint8_t rows, uint8_t columns) {
        std::string s = "TST";
        s += char(rows);
        s += char(columns);
        for (int i = 0; i < rows * columns; ++i)
            s += std::string{char(255), char(i * 10), 0};
        return s;
    }
    // A document with one black box of the size in points.
    OPtr<Object> Document(double w, double h) {
        OPtr<Object> header(NewClipboardDocument());
        Block* block = ClipboardBlock(header.get());
        OPtr<Color6> black = NewColor6();
        black->SetCMYK(0, 0, 0, 65535);
        OPtr<Path> p;
        {
            // The path is made with no current document; the scope puts the former context back
            // when the block ends.
            CurrentDocContextScope scope(nullptr);
            p = NewRectPath(FixedRect{0, 0, DoubleToFixed(w), DoubleToFixed(h)});
        }
        OPtr<BasicFill> fill(MakeBasicFill(black.get()));
        p->SetAttr(PropKey(Key::kFill), fill.get());
        // Without a stroke the black area is exactly w by h. An outline would reach past the edges
        // and change the pixel sizes the writing tests expect.
        p->SetAttr(PropKey(Key::kStroke), nullptr);
        p->AddTo(block->GetDefaultLayer(), kAppendIndex);
        return header;
    }
    // Runs the body and returns the code it raised. The value 12345 means that nothing was raised,
    // which keeps that case apart from a cancel, since a cancel raises an exception whose code is
    // 0. Exceptions of other types pass through and fail the test.
    int32_t CodeOf(auto&& body) {
        try {
            body();
        } catch (const ExceptionRec& e) {
            return e.code();
        }
        return 12345;
    }

    fs::path root;
    // A member and not a heap object: its own reference count never frees it, and it outlives
    // TearDown, where the host drops its pointers to it.
    Translator translator;
};

TEST_F(VobReadWrite, StartUpRegistersAReaderAndAWriterNamedAfterTheFormat) {
    // The result counts readers and writers separately, so one translator that does both adds two.
    EXPECT_EQ(RegisterTranslatorReadersWriters(), 2);
    MName* type = FindDataType("DataTypeTST");
    ASSERT_NE(type, nullptr);
    VobWrite* writer = FindVobWriteByFormat("kPexCfFormat_TST");
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->GetClassId(), 251);
    EXPECT_EQ(writer->GetFlags(type), 17);
    EXPECT_EQ(FindVobWriteByFormat("kPexCfFormat_GIF"), nullptr);
    // The test's own and the services' list's, then one per reader and
    // writer.
    EXPECT_EQ(translator.refs, 4);
    // Takes back the two references of the reader and the writer, from 4 to 2; the test's own and
    // the list's remain.
    ForgetTranslatorWriters();
    EXPECT_EQ(translator.refs, 2) << "they let it go before the plug-ins stop";
}

// Translators of the host's own formats, of BMP and of a foreign format,
// registered at start-up: which readers, writers, match records and drag
// types each leaves.
TEST_F(VobReadWrite, StartUpRegistrationByFormat) {
    // Replaces the whole default record, so nothing of the TST description, its extension
    // included, carries over into the extra translators.
    auto make = [](const char* format, const char* display, const char* extension, uint32_t fileType,
                   int32_t directions) {
        auto t = std::make_unique<Translator>();
        t->info = PexTranslatorInfo{};
        std::strcpy(t->info.formatName, format);
        std::strcpy(t->info.displayName, display);
        std::strcpy(t->info.extension, extension);
        t->info.fileType = fileType;
        t->info.directions = directions;
        return t;
    };
    constexpr int32_t kBoth = PEX_TRANSLATE_READS | PEX_TRANSLATE_WRITES;
    // The translators live in this local vector while the services keep bare pointers to them, so
    // the list has to be cleared before the test returns.
    std::vector<std::unique_ptr<Translator>> extra;
    extra.push_back(make("kPexCfFormat_TIFF", "TiffX", "*.tif", 0, PEX_TRANSLATE_READS));
    extra.push_back(make("kPexCfFormat_XTIFF", "XTiffX", "*.xtf", 0, PEX_TRANSLATE_READS));
    extra.push_back(make("kPexCfFormat_LRG", "LrgX", "*.lrg", 0, PEX_TRANSLATE_READS));
    extra.push_back(make("kPexCfFormat_PNG", "PngX", "*.png", 0, PEX_TRANSLATE_READS));
    extra.push_back(make("kPexCfFormat_BMP", "BmpX", "*.bmp", 0, PEX_TRANSLATE_READS));
    // A foreign format: a file type code, a pattern list with ".*" and one
    // pattern longer than the record's 7 characters.
    extra.push_back(make("kPexCfFormat_QQQ", "QQQ", "q;.*;*.abcdefgh", 0x51515166u, kBoth));
    extra.push_back(make("kPexCfFormat_PICT", "PictX", "*.pct", 0, PEX_TRANSLATE_WRITES));
    for (auto& t : extra)
        AddTranslatorForTesting(&t->base);

    // A board with the two lists declared on it receives the drag types. It must be installed
    // before the registration, which adds the names to these lists.
    OPtr<BlackBoard> app(NewBlackBoard());
    OPtr<MList> imports(NewMList()), exports(NewMList());
    app->Declare(MNameIntern("DragImportTypes"), imports.get());
    app->Declare(MNameIntern("DragExportTypes"), exports.get());
    SetAppBoard(app.get());

    // Counts only entries of the translator reader class, so the program's own readers of a type
    // do not show. A type with no reader list counts as 0.
    auto vobReaders = [](MName* type) {
        int32_t n = 0;
        if (auto* list = ObjectCast<MList>(RegisteredReaders()->Lookup(type)))
            for (int32_t i = 0; i < list->Count(); ++i)
                n += list->At(i) && list->At(i)->GetClassId() == classid::kVobRead;
        return n;
    };
    auto records = [](MName* type) {
        std::vector<std::pair<uint32_t, std::string>> out;
        for (int32_t i = 0; i < MatchRecordCount(type); ++i) {
            MatchRecord r;
            EXPECT_TRUE(GetMatchRecord(type, i, &r));
            out.emplace_back(r.typeCode, std::string(r.pattern, strnlen(r.pattern, sizeof r.pattern)));
            // The pattern field holds seven characters and a final zero. The length above is
            // bounded by the field size, so the lambda copes with a record that has no zero, and
            // this check then reports it.
            EXPECT_EQ(r.pattern[sizeof r.pattern - 1], 0);
        }
        return out;
    };
    auto names = [](MList* list) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list->Count(); ++i)
            out.push_back(static_cast<MName*>(list->At(i))->GetString());
        return out;
    };

    // TST reads and writes, BMP reads, QQQ reads and writes, PICT writes.
    EXPECT_EQ(RegisterTranslatorReadersWriters(), 6);
    // The display names differ from the program's own type names on purpose: if one of these
    // formats were registered as a foreign one, a data type with that display name would appear.
    for (const char* skipped : {"DataTypeTiffX", "DataTypeXTiffX", "DataTypeLrgX", "DataTypePngX", "DataTypeBmpX"})
        EXPECT_EQ(FindDataType(skipped), nullptr) << skipped;
    EXPECT_EQ(vobReaders(DataTypePNG()), 0) << "the host reads PNG itself";
    EXPECT_EQ(vobReaders(DataTypeTIFF()), 0);
    EXPECT_EQ(vobReaders(DataTypeLRG()), 0);
    EXPECT_EQ(vobReaders(DataTypeBMP()), 1) << "an extra reader of the program's BMP type";

    MName* qqq = FindDataType("DataTypeQQQ");
    ASSERT_NE(qqq, nullptr);
    EXPECT_EQ(vobReaders(qqq), 1);
    // The code comes first, in a record without a pattern. Then the list "q;.*;*.abcdefgh" is
    // taken apart: "q" gains its dot, ".*" leaves no record, and ".abcdefgh" is cut to the seven
    // characters of ".abcdef".
    const std::vector<std::pair<uint32_t, std::string>> expected{
        {0x51515166u, ""}, {0, ".q"}, {0, ".abcdef"}};
    EXPECT_EQ(records(qqq), expected);
    std::string name, description;
    ASSERT_TRUE(GetDataTypeNames(qqq, &name, &description));
    EXPECT_EQ(description, "QQQ");
    EXPECT_EQ(GetDataTypeFilter(qqq, false), "*.q;*.abcdef") << "the patterns as the records hold them";
    // The primary record joins what the match records keep apart: the file type code and the first
    // pattern stand in one record.
    MatchRecord primary;
    ASSERT_TRUE(GetDataTypeRecord(qqq, &primary));
    EXPECT_STREQ(primary.pattern, ".q");
    EXPECT_EQ(primary.typeCode, 0x51515166u);

    // The order is that of registration, so the fixture's TST comes first. BMP appears among the
    // imports under the program's own type name and not among the exports, since its translator
    // only reads.
    const std::vector<std::string> imported{"DataTypeTST", "DataTypeBMP", "DataTypeQQQ"};
    const std::vector<std::string> exported{"DataTypeTST", "DataTypeQQQ"};
    EXPECT_EQ(names(imports.get()), imported);
    EXPECT_EQ(names(exports.get()), exported) << "PICT is never a drag export";

    // A second start makes them again without repeating records or types.
    EXPECT_EQ(RegisterTranslatorReadersWriters(), 6);
    EXPECT_EQ(records(qqq), expected);
    EXPECT_EQ(vobReaders(qqq), 1);
    EXPECT_EQ(names(imports.get()), imported);

    // Stopping takes the drag types away with their readers and writers.
    ForgetTranslatorWriters();
    EXPECT_EQ(imports->Count(), 0);
    EXPECT_EQ(exports->Count(), 0);
    EXPECT_EQ(vobReaders(qqq), 0);

    // The user switched QQQ's reading off: it only writes.
    TheEnableList().Clear();
    // One line of the list's text form: category, name and n for off. Only the import category is
    // named, so the writer of the same translator stays on and the total falls from 6 to 5.
    TheEnableList().ReadText("1\n(" + GetStandardFontName(64) + ") (QQQ) (n)\n");
    EXPECT_EQ(RegisterTranslatorReadersWriters(), 5);
    EXPECT_EQ(vobReaders(qqq), 0);
    EXPECT_NE(FindVobWriteByFormat("kPexCfFormat_QQQ"), nullptr);
    EXPECT_EQ(names(imports.get()), (std::vector<std::string>{"DataTypeTST", "DataTypeBMP"}));
    FreeEnableList();

    // Everything that refers to this test's locals is dropped while they still exist: the readers
    // and writers, the list of translators, and the board. TearDown would come too late, because
    // the vector and the board end with this function.
    ForgetTranslatorWriters();
    ClearTranslatorsForTesting();
    SetAppBoard(nullptr);
}

// Registered on their own (the program's start registers translators after
// the host's start has saved its list), translators still follow the
// user's enable list, and no table is left behind for the next read of the
// list to add to: the file does not grow from one start to the next.
TEST_F(VobReadWrite, TranslatorsRegisteredOnTheirOwnFollowTheSavedListAndLeaveItAsItWas) {
    const std::string path = (root / "enable list").native();
    // Reading and saving of the list both go to this file, so each pass of the loop below starts
    // from what the one before it wrote.
    SetEnableListPathForTesting(path);
    const std::string importCategory = GetStandardFontName(64), exportCategory = GetStandardFontName(65);
    ASSERT_FALSE(importCategory.empty());
    {
        std::ofstream(path) << "(3)\n(ModletCategoryID) (" << importCategory << ") (y)\n(" << importCategory
                            << ") (TST) (n)\n";
    }
    // Drops the table held in memory, so that the registration has to read the file just written.
    FreeEnableList();
    auto tstReaders = [] {
        int32_t n = 0;
        if (auto* list = ObjectCast<MList>(RegisteredReaders()->Lookup(MNameIntern("DataTypeTST"))))
            for (int32_t i = 0; i < list->Count(); ++i)
                n += list->At(i) && list->At(i)->GetClassId() == classid::kVobRead;
        return n;
    };
    // Three passes, because a table left in memory would be added to by the next read of the file,
    // and the repeated lines would appear only from the second pass on.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        ForgetTranslatorWriters();
        RegisterTranslatorReadersWriters();
        EXPECT_EQ(tstReaders(), 0) << "reading switched off in the saved list";
        EXPECT_NE(FindVobWriteByFormat("kPexCfFormat_TST"), nullptr) << "writing is on";
        EXPECT_FALSE(EnableListInUse());
        const std::string saved = OnDisk(path);
        // Counts the places where the text occurs. The search goes on one character after each
        // hit, so it also finds repeats that follow each other directly.
        auto lines = [&](const std::string& line) {
            size_t n = 0;
            for (size_t at = saved.find(line); at != std::string::npos; at = saved.find(line, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(lines("(ModletCategoryID) (" + importCategory + ")"), 1u) << saved;
        EXPECT_EQ(lines("(" + importCategory + ") (TST) (n)"), 1u) << saved;
        // The file written above names only the import category. The export category and its entry
        // for TST are added by the registration, switched on, and must not be added again by later
        // passes.
        EXPECT_EQ(lines("(ModletCategoryID) (" + exportCategory + ")"), 1u) << saved;
        EXPECT_EQ(lines("(" + exportCategory + ") (TST) (y)"), 1u) << saved;
    }
    SetEnableListPathForTesting("");
}

// The translator record's later fields: several file type codes, second
// codes and a file-dialog filter text, each read within its capacity. What
// the data type's match records, primary record, the host's translator
// import types and the file dialogs' filters make of them.
TEST_F(VobReadWrite, FileCodesAndFilterTextMakeTheMatchRecordsAndTheDialogFilters) {
    using Records = std::vector<std::tuple<uint32_t, uint32_t, std::string>>;
    auto records = [](MName* type) {
        Records out;
        for (int32_t i = 0; i < MatchRecordCount(type); ++i) {
            MatchRecord r;
            EXPECT_TRUE(GetMatchRecord(type, i, &r));
            EXPECT_EQ(r.pattern[sizeof r.pattern - 1], 0) << "the record's terminator";
            out.emplace_back(r.typeCode, r.codeB, std::string(r.pattern, strnlen(r.pattern, sizeof r.pattern)));
        }
        return out;
    };
    // Clears the field and then copies at most its full size. A text as long as the field
    // therefore leaves no zero at the end, which is the case the reading side has to cope with.
    auto filterText = [](PexTranslatorInfo& info, const std::string& bytes) {
        std::memset(info.filterText, 0, sizeof info.filterText);
        std::memcpy(info.filterText, bytes.data(), std::min(bytes.size(), sizeof info.filterText));
    };
    struct Case {
        const char* display;
        std::vector<uint32_t> fileTypes;  // given as the list
        // Kept apart from the length of the list so that a case can claim more entries than the
        // record has room for.
        int32_t fileTypeCount;            // the count the translator claims
        uint32_t fileType;                // the single code of the first fields
        std::vector<uint32_t> secondCodes;
        std::string filter;  // the 1024-byte text, cut or padded
        const char* extension;
        Records expected;
        const char* primaryPattern;
        uint32_t primaryCode;
    };
    // Used by the UUU case: 1000 letters and a zero take 1001 bytes of the 1024-byte field. The
    // last byte is given up for the terminator, which leaves 22 characters of patterns:
    // "*.aaa;*.bbb;*.ccc;" takes 18 and "*.dd" the other 4, hence the expected ".dd".
    const std::string longDescription(1000, 'd');
    // The expected records stand in a fixed order: file type codes, second codes, then patterns.
    // In RRR the list of codes wins over the single code, and the primary pattern comes from the
    // extension. In UUU the extension is empty, so the first pattern takes its place. In VVV 64
    // equal codes leave one record.
    const Case cases[] = {
        // Two file codes, two second codes, a description and four patterns
        // (".*" skipped, one cut to 7 characters); the extension names the
        // written files.
        {"RRR", {0x52525266u, 0x52523266u}, 2, 0x11111111u, {0x2E727272u, 0x72723200u},
         std::string("RRR pictures\0*.rrr;*.rr2;.*;*.verylong", 38), "rrw",
         {{0x52525266u, 0, ""}, {0x52523266u, 0, ""}, {0, 0x2E727272u, ""}, {0, 0x72723200u, ""},
          {0, 0, ".rrr"}, {0, 0, ".rr2"}, {0, 0, ".verylo"}},
         ".rrw", 0x52525266u},
        // No list: the single code; a filter text without a pattern list
        // (its description fills the whole text, no terminator): the
        // extension list stands in.
        {"SSS", {}, 0, 0x53535366u, {}, std::string(1024, 's'), "*.sss;*.ss2",
         {{0x53535366u, 0, ""}, {0, 0, ".sss"}, {0, 0, ".ss2"}}, ".sss", 0x53535366u},
        // A pattern list that runs to the end of the text without its zero:
        // read up to the kept terminator, the last pattern cut there.
        {"UUU", {}, 0, 0, {}, longDescription + std::string(1, '\0') + "*.aaa;*.bbb;*.ccc;*.dddddd", "",
         {{0, 0, ".aaa"}, {0, 0, ".bbb"}, {0, 0, ".ccc"}, {0, 0, ".dd"}}, ".aaa", 0},
        // A count past the list's 64 entries reads 64; zero codes are none.
        {"VVV", std::vector<uint32_t>(64, 0x56565666u), 5000, 0, std::vector<uint32_t>(64, 0), "", "vvv",
         {{0x56565666u, 0, ""}, {0, 0, ".vvv"}}, ".vvv", 0x56565666u},
    };
    std::vector<std::unique_ptr<Translator>> extra;
    for (const Case& c : cases) {
        auto t = std::make_unique<Translator>();
        t->info = PexTranslatorInfo{};
        std::snprintf(t->info.formatName, sizeof t->info.formatName, "kPexCfFormat_%s", c.display);
        std::strcpy(t->info.displayName, c.display);
        std::strcpy(t->info.extension, c.extension);
        t->info.directions = PEX_TRANSLATE_READS | PEX_TRANSLATE_WRITES;
        t->info.fileType = c.fileType;
        t->info.creator = 0x43524541u;
        t->info.fileTypeCount = c.fileTypeCount;
        std::copy(c.fileTypes.begin(), c.fileTypes.end(), t->info.fileTypes);
        t->info.secondCodeCount = int32_t(c.secondCodes.size());
        std::copy(c.secondCodes.begin(), c.secondCodes.end(), t->info.secondCodes);
        filterText(t->info, c.filter);
        extra.push_back(std::move(t));
    }
    // A BMP translator reads into the program's own type: not a translator
    // import type.
    extra.push_back(std::make_unique<Translator>());
    // Only the names and the directions are changed; the rest of the record stays as a new
    // Translator sets it.
    std::strcpy(extra.back()->info.formatName, "kPexCfFormat_BMP");
    std::strcpy(extra.back()->info.displayName, "BmpX");
    extra.back()->info.directions = PEX_TRANSLATE_READS;
    for (auto& t : extra)
        AddTranslatorForTesting(&t->base);

    // Two for TST, two for each of the four cases and one for the reading BMP translator make 11.
    EXPECT_EQ(RegisterTranslatorReadersWriters(), 2 + 2 * int32_t(std::size(cases)) + 1);
    EXPECT_TRUE(TranslatorRegistrationFailures().empty());
    std::vector<std::string> importTypes;
    for (const TranslatorImportType& entry : TranslatorImportTypes())
        importTypes.push_back(entry.type->GetString() + "=" + entry.displayName);
    EXPECT_EQ(importTypes, (std::vector<std::string>{"DataTypeTST=TST", "DataTypeRRR=RRR", "DataTypeSSS=SSS",
                                                     "DataTypeUUU=UUU", "DataTypeVVV=VVV"}));
    EXPECT_FALSE(IsTranslatorImportType(DataTypeBMP()));

    std::string openFilter, importFilter, linkFilter, exportFilter, extensions;
    // One filter text for each kind of file dialog. The loop expects the full pattern list in the
    // open and import texts, no entry in the link text, and only the primary pattern in the export
    // text.
    BuildFileTypeFilter(1, &openFilter, &extensions);
    BuildFileTypeFilter(4, &importFilter, &extensions);
    BuildFileTypeFilter(8, &linkFilter, &extensions);
    BuildFileTypeFilter(3, &exportFilter, &extensions);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        MName* type = FindDataType(std::string("DataType") + c.display);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(records(type), c.expected);
        MatchRecord primary;
        ASSERT_TRUE(GetDataTypeRecord(type, &primary));
        EXPECT_STREQ(primary.pattern, c.primaryPattern);
        EXPECT_EQ(primary.typeCode, c.primaryCode);
        EXPECT_EQ(primary.unused, 0x43524541u) << "the creator code";
        // The dialogs: the display name and the patterns of the filter text.
        const std::string patterns = GetDataTypeFilter(type, false);
        const std::string entry = std::string(c.display) + " (" + patterns + ")|" + patterns + "|";
        EXPECT_NE(openFilter.find(entry), std::string::npos) << openFilter;
        EXPECT_NE(importFilter.find(entry), std::string::npos) << importFilter;
        EXPECT_EQ(linkFilter.find(entry), std::string::npos) << "an embedded picture is never a link's target";
        // An export offers one extension, the one the written files get. For RRR this is "RRR
        // (*.rrw)|*.rrw|", although .rrw is not among the patterns it opens.
        const std::string written = std::string(c.display) + " (*" + c.primaryPattern + ")|*" + c.primaryPattern + "|";
        EXPECT_NE(exportFilter.find(written), std::string::npos) << exportFilter;
    }
    EXPECT_NE(openFilter.find("RRR (*.rrr;*.rr2;*.verylo)|*.rrr;*.rr2;*.verylo|"), std::string::npos);

    // The records are not repeated by a second start; a stop empties the
    // import types.
    const Records rrr = records(FindDataType("DataTypeRRR"));
    // Run again without a stop in between, so the comparison shows that records already present
    // are recognised and not added twice.
    RegisterTranslatorReadersWriters();
    EXPECT_EQ(records(FindDataType("DataTypeRRR")), rrr);
    EXPECT_EQ(TranslatorImportTypes().size(), 5u);
    ForgetTranslatorWriters();
    EXPECT_TRUE(TranslatorImportTypes().empty());
    BuildFileTypeFilter(1, &openFilter, &extensions);
    EXPECT_EQ(openFilter.find("RRR ("), std::string::npos) << "no reader left to open it";
    ClearTranslatorsForTesting();
}

// A translator that cannot be registered is left out, the others are still
// registered, and the user is told once: a whole-message alert naming it,
// queued for the main loop, not repeated by the next start.
TEST_F(VobReadWrite, ATranslatorThatFailsToRegisterIsReportedOnceAndTheOthersStay) {
    // The two codes differ in how they map: the first becomes 44 and counts as a failure, the
    // second becomes 0, the value of a cancel, and the translator is passed over without a report.
    Failing outOfMemory(PexResult(0x80040002u)), cancelled(PexResult(0x80045208u));
    AddTranslatorForTesting(&outOfMemory.base);
    AddTranslatorForTesting(&cancelled.base);
    // Empties the queue first, so that an error left by start-up cannot be taken for the one alert
    // expected here.
    ClearPendingErrors();

    EXPECT_EQ(RegisterTranslatorReadersWriters(), 2) << "TST still reads and writes";
    EXPECT_NE(FindVobWriteByFormat("kPexCfFormat_TST"), nullptr);
    const auto& failures = TranslatorRegistrationFailures();
    ASSERT_EQ(failures.size(), 1u) << "a code that maps to 0 is no error";
    // The index counts from 0 and the fixture's TST holds 0. The alert counts from 1 for the user,
    // so the same translator is number 2 in the text.
    EXPECT_EQ(failures[0].index, 1);
    EXPECT_EQ(failures[0].code, 44) << "the component's code through the error map";
    ASSERT_EQ(PendingErrorCount(), 1);
    const PendingError alert = PendingErrorAt(0);
    EXPECT_EQ(alert.code, kWholeMessageItem - 1);
    auto* text = ObjectCast<MString>(alert.context);
    ASSERT_NE(text, nullptr);
    const std::string said = text->GetString();
    // A search from the back that may only start at position 0 answers 0 exactly when the text
    // begins with these words. The part between the two fixed pieces is left open.
    EXPECT_EQ(said.rfind("The format translator number 2 could not be started", 0), 0u) << said;
    EXPECT_GE(said.size(), 30u);
    // Thirty characters is the length of the closing words, counted from the period before them.
    EXPECT_EQ(said.substr(said.size() - 30), ". The program runs without it.") << said;

    // The next start meets the same failure: kept again, not told again.
    ClearPendingErrors();
    EXPECT_EQ(RegisterTranslatorReadersWriters(), 2);
    EXPECT_EQ(TranslatorRegistrationFailures().size(), 1u);
    EXPECT_EQ(PendingErrorCount(), 0);

    // Mended, it registers and nothing is kept.
    outOfMemory.answer = 0;
    std::strcpy(outOfMemory.info.formatName, "kPexCfFormat_WWW");
    std::strcpy(outOfMemory.info.displayName, "WWW");
    // Both the answer and the table have to change: with the failing table still in place, the
    // information call would report success and leave the record unfilled. The default directions
    // then give WWW a reader and a writer, which raises the total from 2 to 4.
    outOfMemory.base.vtbl = &Translator::kDesc;
    EXPECT_EQ(RegisterTranslatorReadersWriters(), 4);
    EXPECT_TRUE(TranslatorRegistrationFailures().empty());
    // The two failing translators are locals, so the list must forget them before the function
    // ends.
    ForgetTranslatorWriters();
    ClearTranslatorsForTesting();
    ClearPendingErrors();
}

// The host's raster formats as the components see them: the codes are the
// four characters with the first in the high byte.
TEST_F(VobReadWrite, TheHostPublishesItsFourRasterFormats) {
    struct Row {
        const char* name;
        uint32_t creator, fileType;
        const char* extensions;
        const char* mime;
    };
    const Row expected[] = {{"kPexCfFormat_TIFF", 0x5A6F7276, 0x54494646, "*.tif;*.tiff", "image/tiff"},
                            {"kPexCfFormat_LRG", 0x5A6F7276, 0x4C524720, "*.lrg", "image/lrg"},
                            {"kPexCfFormat_PNG", 0x49573930, 0x504E4766, "*.png", "image/png"},
                            {"kPexCfFormat_BMP", 0x424D5020, 0x424D5066, "*.bmp;*.dib;*.rle", "image/bmp"}};
    const auto published = PublishedImageFormats();
    ASSERT_EQ(published.size(), std::size(expected));
    ResetClipboardFormatTable();  // the table outlives the runtime of earlier tests
    EXPECT_EQ(PublishedImageFormatId("kPexCfFormat_TIFF"), 0) << "nothing is published before start-up";
    RegisterTranslatorReadersWriters();
    for (size_t i = 0; i < published.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(published[i].name, expected[i].name);
        EXPECT_EQ(published[i].creator, expected[i].creator);
        EXPECT_EQ(published[i].fileType, expected[i].fileType);
        EXPECT_STREQ(published[i].extensions, expected[i].extensions);
        EXPECT_STREQ(published[i].mime, expected[i].mime);
        // Identifiers start at 1 and follow the order of publication, which leaves 0 free to mean
        // that a name is not published.
        EXPECT_EQ(PublishedImageFormatId(expected[i].name), int32_t(i) + 1);
    }
    EXPECT_EQ(PublishedImageFormatId("kPexCfFormat_GIF"), 0);
    EXPECT_EQ(ClipboardFormatName(DataTypeBMP()), "kPexCfFormat_BMP");
    EXPECT_EQ(ClipboardFormatName(DataTypePNG()), "kPexCfFormat_PNG");
}

TEST_F(VobReadWrite, ReadsPlaceOneImageThroughTheFirstCommonFormat) {
    OPtr<VobRead> reader = NewVobRead(&translator.base);
    OPtr<MFile> good = File("a.tst", Picture(2, 3));
    OPtr<MFile> other = File("b.tst", "PNG....");
    OPtr<MFile> missing(NewMFile((root / "none.tst").native(), nullptr));
    EXPECT_TRUE(reader->CanRead(good.get()));
    EXPECT_FALSE(reader->CanRead(other.get()));
    EXPECT_FALSE(reader->CanRead(missing.get())) << "a failed probe answers false";
    // Recorded by the probes above, so the descriptor is already filled in when the reader only
    // asks whether it can read a file.
    EXPECT_EQ(translator.described.version, 1);
    EXPECT_EQ(translator.described.limit, -1);

    OPtr<Object> doc = reader->Read(nullptr, good.get(), false);
    ASSERT_TRUE(doc);
    Layer* layer = ClipboardBlock(doc.get())->GetDefaultLayer();
    // The assertion stops the test here if the layer is empty, since the lines below take its
    // first element.
    ASSERT_EQ(layer->GetCount(), 1);
    FixedRect box{};
    ASSERT_TRUE(layer->GetElem(0)->GetBBox(0, &box));
    // Coordinates are fixed point with kFixedOne as one point. The file's 2 rows and 3 columns at
    // 72 ppi therefore give a box 3 wide and 2 high.
    EXPECT_EQ(box.x1 - box.x0, 3 * kFixedOne) << "three columns at 72 ppi";
    EXPECT_EQ(box.y1 - box.y0, 2 * kFixedOne);
    EXPECT_EQ(reader->fileName.get(), nullptr) << "the file name is dropped after the read";

    // The same through a stream.
    Handle block = HandleNew(0, false);
    OPtr<PCStream> stream(NewPCStream(block));
    const std::string bytes = Picture(4, 1);
    stream->Open(kStreamWrite);
    stream->WriteBytes(int32_t(bytes.size()), bytes.data());
    // Writing has left the position behind the 17 bytes of the 4 x 1 picture. The reader starts
    // where the stream stands, so it has to go back to the letters at the front.
    stream->Seek(0);
    OPtr<Object> fromStream = reader->ReadStream(nullptr, stream.get());
    ASSERT_TRUE(fromStream);
    EXPECT_EQ(ClipboardBlock(fromStream.get())->GetDefaultLayer()->GetCount(), 1);
    // The stream works on the memory block, so it is let go before the block is disposed of.
    stream = nullptr;
    HandleDispose(block);
}

TEST_F(VobReadWrite, ReadErrors) {
    OPtr<VobRead> reader = NewVobRead(&translator.base);
    OPtr<MFile> good = File("a.tst", Picture(2, 2));
    translator.formats = {kOtherFormat};
    EXPECT_EQ(CodeOf([&] { reader->Read(nullptr, good.get(), false); }), 4) << "no common pixel format";
    translator.formats = {PexFMT_Pixels};
    // The head promises 5 x 5 pixels, which is 75 bytes, and nothing follows it. The letters are
    // right, so the refusal comes from the second read. The code has no entry in the error map and
    // reaches the caller unchanged.
    OPtr<MFile> broken = File("c.tst", "TST\x05\x05");
    EXPECT_EQ(CodeOf([&] { reader->Read(nullptr, broken.get(), false); }), int32_t(PEX_E_IO));
    OPtr<MFile> missing(NewMFile((root / "none.tst").native(), nullptr));
    EXPECT_EQ(CodeOf([&] { reader->Read(nullptr, missing.get(), false); }), 14) << "a refused path";
    // A path that does not fit the services' buffer is refused, never cut.
    const std::string longName(600, 'x');
    OPtr<MFile> tooLong(NewMFile((root / longName).native(), nullptr));
    // The counter is taken just before the read; finding it unchanged shows that the long path was
    // turned down before the translator was given a descriptor.
    const int32_t describes = translator.describes;
    EXPECT_EQ(CodeOf([&] { reader->Read(nullptr, tooLong.get(), false); }), 14);
    EXPECT_EQ(translator.describes, describes) << "refused before any call";
    EXPECT_FALSE(reader->CanRead(tooLong.get()));
}

TEST_F(VobReadWrite, TheErrorMapping) {
    // Pairs of a component code and the host's code for it. Several codes share one answer, 0
    // stands for a cancel, and the last two pairs show that a code without an entry passes through
    // as it is, whether large or small.
    const std::pair<uint32_t, int32_t> cases[] = {
        {0x80040001u, -1}, {0x80040014u, -1}, {0x800412CCu, -1}, {0x80040002u, 44}, {0x800412C8u, 44},
        {0x80040064u, 14}, {0x80040069u, 14}, {0x800412C2u, 14}, {0x800412C3u, 14}, {0x800412C4u, 28},
        {0x800412C7u, 57}, {0x800412CBu, 57}, {0x80045208u, 0},  {0x80040054u, int32_t(0x80040054u)},
        {uint32_t(-39), -39},
    };
    for (auto [code, host] : cases)
        EXPECT_EQ(MapTranslatorError(int32_t(code)), host) << std::hex << code;
}

TEST_F(VobReadWrite, WritesToAFileAndToAStreamThatIsGoneAfterwards) {
    OPtr<VobWrite> writer = NewVobWrite(&translator.base);
    OPtr<Object> doc = Document(30, 20);
    OPtr<MFile> file(NewMFile((root / "out.tst").native(), nullptr));
    EXPECT_TRUE(writer->WriteSpecial(nullptr, file.get(), doc.get(), nullptr));
    EXPECT_EQ(OnDisk(root / "out.tst"), "TSTW 20 30 20");

    // The translator now keeps three references to its stream. If the stream's life followed its
    // count, it would outlast the write and the live count below would be three references away
    // from falling back.
    translator.keepStreamRefs = 3;
    const int32_t live = HostLiveObjectCount();
    Handle block = HandleNew(0, false);
    OPtr<PCStream> stream(NewPCStream(block));
    stream->Open(kStreamWrite);
    writer->Write(nullptr, stream.get(), doc.get(), nullptr, nullptr);
    EXPECT_EQ(HostLiveObjectCount(), live) << "the component stream is destroyed whatever the translator kept";
    // The length of "TSTW 20 30 20", the same text the file received, so both ways of writing
    // deliver the same page.
    EXPECT_EQ(stream->GetSize(), 13);

    // A cancel surfaces as code 0, a refusal mapped.
    translator.keepStreamRefs = 0;
    translator.writeAnswer = PEX_E_CANCELLED;
    // Here 0 proves that an exception was raised, because CodeOf answers 12345 when the write
    // returns normally.
    EXPECT_EQ(CodeOf([&] { writer->Write(nullptr, stream.get(), doc.get(), nullptr, nullptr); }), 0);
    EXPECT_EQ(CodeOf([&] { writer->WriteSpecial(nullptr, file.get(), doc.get(), nullptr); }), 0);
    translator.writeAnswer = int32_t(0x800412C4u);
    EXPECT_EQ(CodeOf([&] { writer->WriteSpecial(nullptr, file.get(), doc.get(), nullptr); }), 28);
    // The writes that were refused must also leave no component object alive, not only the one
    // that succeeded.
    EXPECT_EQ(HostLiveObjectCount(), live);
    stream = nullptr;
    HandleDispose(block);
}

TEST_F(VobReadWrite, ComponentSettingsAreKeptAppliedAndSharedByCopies) {
    OPtr<VobWrite> writer = NewVobWrite(&translator.base);
    EXPECT_EQ(writer->GetSettings(), nullptr);
    // Leads to the translator's Dialog, which obtains a dictionary from the feeder and puts it in
    // the writer's slot. Before this call the writer has no settings at all.
    writer->ShowComponentOptions(nullptr);
    IPexDictionary* settings = writer->GetSettings();
    ASSERT_NE(settings, nullptr) << "the translator's dialog stored a dictionary from the feeder";
    OPtr<Object> doc = Document(5, 5);
    OPtr<MFile> file(NewMFile((root / "s.tst").native(), nullptr));
    writer->WriteSpecial(nullptr, file.get(), doc.get(), nullptr);
    EXPECT_EQ(translator.applied, settings) << "applied before every write";

    const int32_t refs = translator.refs;
    {
        OPtr<Object> copy(writer->Clone());
        ASSERT_TRUE(copy);
        auto* vob = ObjectCast<VobWrite>(copy.get());
        ASSERT_NE(vob, nullptr);
        // The copy points to the same dictionary and not to a duplicate, while it takes a
        // reference of its own on the translator. When the inner block ends only that reference
        // goes, and the last write shows that the original still works.
        EXPECT_EQ(vob->GetSettings(), settings);
        EXPECT_EQ(translator.refs, refs + 1);
    }
    EXPECT_EQ(translator.refs, refs) << "the copy went on its own";
    EXPECT_TRUE(writer->WriteSpecial(nullptr, file.get(), doc.get(), nullptr));
}

// Returns what the command prints to standard output, without trailing newlines and spaces. Error
// output is included only when the command redirects it, and the exit status only when the command
// echoes it. If the pipe cannot be opened, the result is empty.
std::string Shell(const std::string& command) {
    std::string out;
    // From the root: an earlier test of the program may have removed the
    // folder the process stands in, and the commands name absolute paths.
    const std::string rooted = "cd / && " + command;
    if (FILE* pipe = ::popen(rooted.c_str(), "r")) {
        char buffer[256];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

fs::path PluginDir() {
    // Goes from the program's file up two levels and then down: a test program at /build/bin/tests
    // looks in /build/testplugins. It follows the program's real place, so the current folder has
    // no influence.
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins";
}

// The sample translator plug-in (binary PPM) found in the plug-in folder:
// listed from its registry entry, made a reader and a writer; ImageMagick
// makes the file read and reads the file written, whose pixels are those
// RenderToDIB draws.
TEST_F(VobReadWrite, AnInstalledTranslatorPlugInReadsAndWritesItsFormat) {
    // The fixture has already started the host with built-in parts only and registered TST. Both
    // are taken back, so the count of 2 below can come only from the plug-in.
    ClearTranslatorsForTesting();
    StopModletHost(true);
    // Static because the hook's lambda captures nothing and reads the string whenever the host
    // calls it. The value is set anew for this test's folder.
    static std::string cache;
    cache = (root / "cache").native();
    ModletShellHooks hooks;
    hooks.prepareMenus = [] { return cache; };
    SetModletShellHooks(hooks);
    // Copied before the host starts, so that the start finds the plug-in in the folder.
    fs::copy_file(PluginDir() / "sample_translator.m32", root / "plugins" / "sample_translator.m32");
    const fs::path marker = root / "marker";
    ::setenv("IW_SAMPLE_MARKER", marker.c_str(), 1);
    StartModletHost(kModletStartFull);
    EXPECT_EQ(RegisterTranslatorReadersWriters(), 2);
    MName* type = FindDataType("DataTypePPM");
    ASSERT_NE(type, nullptr);

    const fs::path in = root / "in.ppm";
    // The command's messages and its exit status are read together, so the result is "0" only if
    // the conversion succeeded without printing anything.
    ASSERT_EQ(Shell("convert -size 5x4 xc:'#ff0000' -fill '#0000ff' -draw 'point 1 1' -depth 8 " + in.string() +
                  " 2>&1; echo $?"),
              "0");
    OPtr<MFile> inFile(NewMFile(in.native(), nullptr));
    OPtr<Object> doc;
    try {
        doc = FindReaderForFile(classid::kReader, type, inFile.get(), false);
    } catch (const ExceptionRec& e) {
        FAIL() << "read raised " << e.code() << " " << OnDisk(marker);
    }
    ASSERT_TRUE(doc);
    Layer* layer = ClipboardBlock(doc.get())->GetDefaultLayer();
    ASSERT_EQ(layer->GetCount(), 1);
    FixedRect box{};
    ASSERT_TRUE(layer->GetElem(0)->GetBBox(0, &box));
    EXPECT_EQ(box.x1 - box.x0, 5 * kFixedOne);
    EXPECT_EQ(box.y1 - box.y0, 4 * kFixedOne);

    VobWrite* writer = FindVobWriteByFormat("kPexCfFormat_PPM");
    ASSERT_NE(writer, nullptr);
    OPtr<Object> page = Document(30, 20);
    // Twice 72 ppi, so the page of 30 x 20 points comes out as 60 x 40 pixels, the size asked of
    // RenderToDIB below.
    SetPrefByName("VOBResolution", "144");
    const fs::path out = root / "out.ppm";
    OPtr<MFile> outFile(NewMFile(out.native(), nullptr));
    ASSERT_TRUE(writer->WriteSpecial(nullptr, outFile.get(), page.get(), nullptr));
    EXPECT_EQ(Shell("identify -format '%m %wx%h' " + out.string()), "PPM 60x40");
    const FixedRect area{0, 0, 30 * kFixedOne, 20 * kFixedOne};
    const int32_t size[2] = {60, 40};
    // Draws the same page at the same resolution and size without going through the plug-in, which
    // gives the pixels the written file is measured against.
    const std::vector<uint8_t> dib =
        RenderToDIB(page.get(), nullptr, 24, 144 * kFixedOne, &area, true, true, false, 5, false, size, false);
    const fs::path bmp = root / "drawn.bmp";
    std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(dib.data()), std::streamsize(dib.size()));
    // The metric counts the pixels that differ. ImageMagick prints that number to error output,
    // hence the redirection, and "0" means the two pictures are equal.
    EXPECT_EQ(Shell("compare -metric AE " + out.string() + " " + bmp.string() + " null: 2>&1"), "0");
    // The plug-in's own record of its work: one read of 5 x 4 and one write of 60 x 40, so no
    // other reader or writer did the job in its place.
    EXPECT_EQ(OnDisk(marker), "read 5 4\nwrote 60 40\n");
    ::unsetenv("IW_SAMPLE_MARKER");
    ForgetTranslatorWriters();
    StopModletHost(true);
    SetModletShellHooks({});
}

// The GIF translator that ships, found in the program's own plug-in folder
// (beside the test program, where the build puts it): ImageMagick's GIFs,
// interlaced and transparent, open as one placed image whose pixels draw
// as ImageMagick shows the file over white; a page exported as GIF has the
// page's pixel size at the export resolution and RenderToDIB's pixels.
TEST_F(VobReadWrite, TheShippedGifTranslatorOpensAndExportsGif) {
    ClearTranslatorsForTesting();
    StopModletHost(true);
    static std::string cache;
    cache = (root / "cache").native();
    ModletShellHooks hooks;
    hooks.prepareMenus = [] { return cache; };
    SetModletShellHooks(hooks);
    // Unlike the sample plug-in, this folder lies directly beside the test program. It is handed
    // to the host before the start, as the folder of shipped plug-ins and not as the user's.
    const fs::path shipped = fs::canonical("/proc/self/exe").parent_path() / "Xtras";
    ASSERT_TRUE(fs::exists(shipped / "translate-gif.m32"));
    SetShippedModletFolder(shipped.native());
    StartModletHost(kModletStartFull);
    // GIF's reader and writer, and those of the other translators shipped beside it.
    EXPECT_GE(RegisterTranslatorReadersWriters(), 2);
    MName* type = FindDataType("DataTypeGIF");
    ASSERT_NE(type, nullptr);

    struct Fixture {
        const char* name;
        const char* make;
        int32_t w, h;
    };
    // The first file stores its rows out of order and so tests that they are put back in place.
    // The second is clear except for a green rectangle, and so tests what is drawn where the
    // picture has no colour.
    const Fixture fixtures[] = {
        {"interlaced.gif", "-size 12x9 gradient:'#ff0000'-'#0000ff' -interlace GIF", 12, 9},
        {"transparent.gif", "-size 10x6 xc:none -fill '#00ff00' -draw 'rectangle 2 1 6 4'", 10, 6},
    };
    for (const Fixture& f : fixtures) {
        const fs::path in = root / f.name;
        ASSERT_EQ(Shell(std::string("convert ") + f.make + " " + in.string() + " 2>&1; echo $?"), "0") << f.name;
        OPtr<MFile> inFile(NewMFile(in.native(), nullptr));
        OPtr<Object> doc;
        try {
            doc = FindReaderForFile(classid::kReader, type, inFile.get(), false);
        } catch (const ExceptionRec& e) {
            FAIL() << f.name << ": read raised " << e.code();
        }
        ASSERT_TRUE(doc) << f.name;
        Layer* layer = ClipboardBlock(doc.get())->GetDefaultLayer();
        ASSERT_EQ(layer->GetCount(), 1) << f.name;
        FixedRect box{};
        ASSERT_TRUE(layer->GetElem(0)->GetBBox(0, &box));
        EXPECT_EQ(box.x1 - box.x0, f.w * kFixedOne) << f.name;
        EXPECT_EQ(box.y1 - box.y0, f.h * kFixedOne) << f.name;
        const int32_t size[2] = {f.w, f.h};
        // Draws exactly the picture's box at 72 ppi into as many pixels as the file has, so each
        // file pixel meets one drawn pixel and no scaling blurs the comparison.
        const std::vector<uint8_t> dib =
            RenderToDIB(doc.get(), nullptr, 24, 72 * kFixedOne, &box, true, true, false, 5, false, size, false);
        const fs::path bmp = root / (std::string(f.name) + ".bmp");
        std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(dib.data()), std::streamsize(dib.size()));
        // Flattens the file over white first, since the drawing has a white ground and no
        // transparency. The comparison runs only if that step succeeds; otherwise its error text
        // comes back in place of "0".
        EXPECT_EQ(Shell("convert " + in.string() + " -background white -flatten -alpha off " + in.string() +
                        ".ppm && compare -metric AE " + in.string() + ".ppm " + bmp.string() + " null: 2>&1"),
                  "0")
            << f.name;
    }

    VobWrite* writer = FindVobWriteByFormat("kPexCfFormat_GIF");
    ASSERT_NE(writer, nullptr);
    OPtr<Object> page = Document(30, 20);
    SetPrefByName("VOBResolution", "144");
    const fs::path out = root / "out.gif";
    OPtr<MFile> outFile(NewMFile(out.native(), nullptr));
    ASSERT_TRUE(writer->WriteSpecial(nullptr, outFile.get(), page.get(), nullptr));
    EXPECT_EQ(Shell("identify -format '%m %wx%h' " + out.string()), "GIF 60x40");
    const FixedRect area{0, 0, 30 * kFixedOne, 20 * kFixedOne};
    const int32_t size[2] = {60, 40};
    // The page holds only black on white, which fits a GIF palette without loss, so the exported
    // file can be asked to match the drawing pixel for pixel.
    const std::vector<uint8_t> dib =
        RenderToDIB(page.get(), nullptr, 24, 144 * kFixedOne, &area, true, true, false, 5, false, size, false);
    const fs::path bmp = root / "drawn.bmp";
    std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(dib.data()), std::streamsize(dib.size()));
    EXPECT_EQ(Shell("compare -metric AE " + out.string() + " " + bmp.string() + " null: 2>&1"), "0");
    // The reader and writer go before the host that loaded their plug-in stops, and the hooks are
    // taken off last, when the host no longer needs them.
    ForgetTranslatorWriters();
    StopModletHost(true);
    SetShippedModletFolder("");
    SetModletShellHooks({});
}

}  // namespace
}  // namespace iw::vob_rw_test

// The clipboard manager and its aide on the platform clipboard: the order
// the formats register in, the preferred orders, what an ordinary copy and
// a Copy Special offer, the clipboard blocks, rendering on demand and at
// quit with writer failures, the Photoshop choices of Copy Special and the
// preferences they leave, the paste side (held contents while the marker
// is ours, the formats otherwise, text cut at its first zero byte, bitmaps
// as BMP files, the EPS read preference, error 14) and the two managers'
// Put.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/Command/PasteBd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/StartUp.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Core/Db/Path.h"
#include "Win/Framework/MApp.h"
#include "Win/Shell/ClipFormats.h"
#include "Win/Shell/ClipboardOwner.h"
#include "Win/Shell/PasteBdAide.h"
#include "platform/app.h"
#include "platform/clipboard.h"
#include "platform/constants.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "support/FixedLiterals.h"
#include "tests/support/FrameworkSupport.h"

namespace iw::clipboard_manager_test {
namespace {

using testlit::F;

// The application frame hands render requests to the clipboard owner, as
// the application aide's frame does.
class ClipApp : public fwtest::TestApp {
public:
    // Passes delayed rendering on to the aide. The event's wparam carries the format wanted, and
    // the false argument marks a single format asked for on demand, where the quit conversion in
    // the tests below calls Render(0, true). The request counts as handled even when no owner is
    // set, so it does not reach the base class; other events do.
    intptr_t FrameWindowProc(plat::Event& e) override {
        if (e.kind == plat::Ev::RenderFormat) {
            if (ClipboardRenderer* owner = GetClipboardOwner())
                owner->Render(static_cast<uint32_t>(e.wparam), false);
            return 0;
        }
        return MApp::FrameWindowProc(e);
    }
};

// A writer of fixed bytes; it can raise, or set the failure flag, and it
// notes the preferences it saw.
struct WriterScript {
    // Not empty by default, because several tests take a non-empty block as the sign that a
    // rendering succeeded.
    std::string bytes = "written";
    bool raise = false;
    bool failFlag = false;
    // One map for each call of Write, in call order, so its size also tells how often, and
    // whether, the writer ran.
    std::vector<std::map<std::string, std::string>> seen;
};

// Stands in for a real format writer. The script is borrowed and is read without a null check, so
// a writer that is asked to write needs one that outlives it; the fixture's scripts list provides
// that.
class ScriptWriter : public Writer {
    IW_OBJECT_CLASS(ScriptWriter, classid::kWriter)
public:
    explicit ScriptWriter(WriterScript* script = nullptr) : script_(script) {}
    void Write(MName*, MStream* stream, Object*, Object*, MFile*) override {
        std::map<std::string, std::string> prefs;
        // A preference that does not exist is noted as an empty string, which keeps a missing name
        // from ending the test with a null dereference.
        for (const char* name : {"Photoshop4RGBPaste", "Photoshop3Paste", "EmbedDocInEps", "EPSColorConversionType"})
            prefs[name] = GetPrefValue(name) ? GetPrefValue(name)->GetString() : "";
        // The snapshot is taken before the raise, so a writer that fails still leaves an entry. It
        // has to be taken here because Copy Special sets these preferences only while it renders
        // and puts them back afterwards.
        script_->seen.push_back(prefs);
        // Raising comes ahead of the stream write, so this failure leaves no bytes behind. The
        // failure flag below is the opposite case: the bytes are all written and only then is the
        // write reported as failed.
        if (script_->raise)
            Raise(38);
        auto count = static_cast<int32_t>(script_->bytes.size());
        stream->Write(&count, script_->bytes.data());
        // The flag lives in the shared clipboard write state, not in the stream or a return value;
        // that is where the rendering code finds out about the failure.
        if (script_->failFlag)
            GetClipboardWriteState().writerFailed = true;
    }

private:
    WriterScript* script_;
};

// What the readers of a data type were handed.
struct ReadLog {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> reads;  // type, bytes
};

// Drains a stream to its end in pieces of up to 512 bytes. The count goes in as the room available
// and comes back as the bytes delivered, so it is set again on each round; 600 bytes arrive as 512
// and then 88.
std::vector<uint8_t> StreamBytes(MStream& stream) {
    std::vector<uint8_t> out;
    uint8_t chunk[512];
    for (;;) {
        int32_t count = sizeof chunk;
        const bool end = stream.Read(&count, chunk);
        // The bytes are added before the end is tested, since the read that reports the end may
        // also deliver the last piece. The test for a zero count keeps a stream that delivers
        // nothing from looping for ever.
        out.insert(out.end(), chunk, chunk + count);
        if (end || count == 0)
            break;
    }
    return out;
}

// Builds a small application around the real PasteBd singleton: a frame window that answers render
// requests, a second window that plays another program, a blackboard with the keys the clipboard
// code looks up, and a document holding one rectangle. Tests set the lists and preferences, copy
// or plant foreign data, then look at the platform clipboard or at what the scripted writers and
// readers noted.
class ClipboardManager : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }

    void SetUp() override {
        SetLanguageModule(nullptr);
        // The runtime and the windows are reset here as well as in TearDown, so a test starts
        // clean whatever ran earlier in the process. The start-up modules, strings and preferences
        // follow because they fill the runtime that was just reset.
        Runtime::Get().Reset();
        plat::testing::resetWindows();
        InstallFrameworkStartUp();
        StartUpModules();
        InstallLanguageStrings();
        RegisterPrefs();
        app = new ClipApp();
        app->CreateFrameWindow(MApp::kClassId, plat::SW_HIDE);
        SetCurrentAide(app);
        frame = app->GetFrameWindow();
        plat::WindowClass cls;
        cls.name = "ClipboardManagerOther";
        // This window only does the default handling and knows no aide, so it can open, own and
        // read the clipboard as a foreign program would.
        cls.proc = [](plat::Event& e) { return plat::defaultProc(e); };
        plat::registerClass(cls);
        plat::CreateSpec spec;
        spec.cls = "ClipboardManagerOther";
        spec.style = plat::WS_POPUP;
        spec.rect = {0, 0, 10, 10};
        other = plat::create(spec);
        board = NewBlackBoard();
        SetAppBoard(board.get());
        // Each key gets a list of its own. SetList and several tests change these lists in place,
        // so a shared one would let the write order alter the read order.
        for (const char* key : {"PBPrefWriteFormat", "PBPrefReadFormat", "PBReadTypes", "PBElemWriteTypes"}) {
            OPtr<MList> list(NewMList());
            board->Declare(MNameIntern(key), list.get());
        }
        board->Declare(MNameIntern("Pasteboard"), nullptr);
        board->Declare(MNameIntern("DoingCopyPasteSpecial"), SharedNo());
        board->Declare(MNameIntern("CopySpecialColorConversion"), nullptr);
        board->Declare(MNameIntern("CopySpecialPhotoshop4"), nullptr);
        doc = std::make_unique<DocMan>();
        {
            // The path is made while the document is the current context. The scope ends before
            // the insertion, so no context is left set for the test body.
            CurrentDocContextScope scope(doc.get());
            rect = NewRectPath(FixedRect{F(0), F(0), F(100), F(50)});
        }
        doc->InsertElement(rect.get(), doc->GetDefaultLayer(), kAppendIndex);
        SetCurrentDocMan(doc.get());
    }

    // The pasteboard is cleared first, while the document, blackboard and windows it may refer to
    // still exist. After that each global pointer is set to null before the object behind it goes:
    // the current document before doc, the application board before board.
    void TearDown() override {
        PasteBd::Get().Clear();
        SetCurrentDocMan(nullptr);
        rect.reset();
        doc.reset();
        SetAppBoard(nullptr);
        board.reset();
        // A test may end with a window already gone, and a setup that stopped early leaves the id
        // at zero, so the windows are checked before they are destroyed.
        if (plat::isWindow(other))
            plat::destroy(other);
        if (plat::isWindow(frame))
            plat::destroy(frame);
        app->Delete();
        plat::testing::resetWindows();
        Runtime::Get().Reset();
    }

    static MName* T(const char* name) { return MNameIntern(name); }
    MList* Types(const char* key) { return ObjectCast<MList>(board->Lookup(MNameIntern(key))); }
    // Refills the list that the blackboard already holds instead of putting a new one there. The
    // order of the arguments is the order of preference the clipboard code will see.
    void SetList(const char* key, std::initializer_list<const char*> types) {
        MList* list = Types(key);
        list->RemoveAll();
        for (const char* type : types)
            list->Append(T(type));
    }
    void SetSpecial(bool on) { board->Set(MNameIntern("DoingCopyPasteSpecial"), MStringFromBool(on)); }

    // The script is held through a unique_ptr so that its address stays the same when the vector
    // grows. Both the registered writer and the returned pointer depend on that, as tests change
    // the script after registering it.
    WriterScript* AddWriter(const char* type) {
        scripts.push_back(std::make_unique<WriterScript>());
        RegisterWriter(classid::kWriter, T(type), new ScriptWriter(scripts.back().get()));
        return scripts.back().get();
    }
    // The reader drains the stream into the log and returns a new document, so a paste that
    // reaches it succeeds with contents that are not null. The lambda keeps only the pointer to
    // the type name, so callers must pass a string that outlives the registration, as the literals
    // here do.
    void AddReader(const char* type) {
        RegisterReader(classid::kReader, T(type), [this, type](MFile*, MStream& stream, bool) -> OPtr<Object> {
            log.reads.emplace_back(type, StreamBytes(stream));
            return OPtr<Object>(NewClipboardDocument());
        });
    }

    // An ordinary copy of the rectangle (text selection as asked).
    PasteBdAide* Copy() {
        // The pasteboard gets a clone in a clipboard document of its own, so the rectangle stays
        // in the source document and can be copied again. The null type list in the Put makes this
        // an ordinary copy; Copy Special passes a list.
        PasteBd& bd = PasteBd::Get();
        OPtr<Object> contents(NewClipboardDocument());
        Layer* layer = ClipboardBlock(contents.get())->GetDefaultLayer();
        {
            // The clone is made with no current document context, unlike the original, because it
            // goes to the layer of the clipboard document and not to doc.
            CurrentDocContextScope scope(nullptr);
            OPtr<Element> copy(static_cast<Element*>(rect->Clone()));
            copy->Attach(layer, copy->GetAttrList());
            layer->InsertElem(copy.get(), kAppendIndex);
        }
        bd.Put(contents.get(), nullptr, nullptr, doc.get());
        return Aide();
    }
    // Gives null when there is no aide or it is of another class, so callers that depend on the
    // aide should check the result first.
    PasteBdAide* Aide() { return dynamic_cast<PasteBdAide*>(PasteBd::Get().GetAide()); }

    // Another program's data: a window of no aide owns the clipboard.
    void Foreign(uint32_t format, std::vector<uint8_t> data) {
        // Emptying drops every format left by an earlier copy, so that afterwards the given one is
        // the only format on offer.
        ASSERT_TRUE(plat::openClipboard(other));
        plat::emptyClipboard();
        plat::setClipboardData(format, std::move(data));
        plat::closeClipboard();
    }

    std::vector<uint32_t> Offered() { return plat::clipboardFormats(); }
    bool IsOffered(uint32_t format) {
        const std::vector<uint32_t> f = Offered();
        return std::find(f.begin(), f.end(), format) != f.end();
    }
    // Asking for a promised format makes the platform send the frame a render request, so this
    // call can run a writer. A format that is absent or fails to render gives an empty vector. The
    // check on opening does not end the function, which has to go on to return a value; gtest's
    // ASSERT macros work only in void functions.
    std::vector<uint8_t> Read(uint32_t format) {
        std::vector<uint8_t> out;
        EXPECT_TRUE(plat::openClipboard(other));
        plat::getClipboardData(format, out);
        plat::closeClipboard();
        return out;
    }

    // Held as a plain pointer because TearDown disposes of it through Delete, after the frame
    // window has been destroyed.
    ClipApp* app = nullptr;
    plat::WindowId frame = 0;
    plat::WindowId other = 0;
    OPtr<BlackBoard> board;
    std::unique_ptr<DocMan> doc;
    OPtr<Path> rect;
    std::vector<std::unique_ptr<WriterScript>> scripts;
    ReadLog log;
};

// --- Formats and orders

TEST_F(ClipboardManager, FormatsRegisterOnceInTheirOrder) {
    // Names this process registered before keep their numbers: the order
    // shows among the names registered now.
    std::vector<std::string> before;
    // Registered format numbers start at 0xC000 and are given out one after the other, so the
    // first number without a name ends the list. This has to run before RegisterClipFormats, or
    // all its names would count as old.
    for (uint32_t f = 0xC000; !plat::clipboardFormatName(f).empty(); ++f)
        before.push_back(plat::clipboardFormatName(f));
    const auto fresh = [&](uint32_t f) {
        return std::find(before.begin(), before.end(), plat::clipboardFormatName(f)) == before.end();
    };
    RegisterClipFormats();
    // The registration order is not the index order: 8 and 9 come before 4, and the private format
    // lies between 4 and 10.
    const std::vector<uint32_t> order = {RegisteredClipFormat(1), RegisteredClipFormat(2),  RegisteredClipFormat(3),
                                         RegisteredClipFormat(8), RegisteredClipFormat(9),  RegisteredClipFormat(4),
                                         PrivateClipFormat(),     RegisteredClipFormat(10), RegisteredClipFormat(11)};
    uint32_t last = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_NE(order[i], 0u) << i;
        // A name known from an earlier test keeps its old number and says nothing about the order,
        // so it is passed over. The others must rise strictly, starting from zero, which no valid
        // format has.
        if (!fresh(order[i]))
            continue;
        EXPECT_LT(last, order[i]) << "position " << i;
        last = order[i];
    }
    // A second registration must change nothing; format 11 is compared with the number it had
    // after the first.
    RegisterClipFormats();
    EXPECT_EQ(RegisteredClipFormat(11), order.back());
    EXPECT_EQ(plat::clipboardFormatName(PrivateClipFormat()), "_Inkwright10Private_");
}

TEST_F(ClipboardManager, PreferredOrdersFollowTheFixedOrderOverWhatIsAvailable) {
    // KVX3 is the only type with a writer here. That is why KVX4 and ASCII drop out of the last
    // case below, while the four picture types stay without one.
    AddWriter("DataTypeKVX3");
    struct Case {
        const char* label;
        bool write;
        std::vector<const char*> available;
        // The native type comes first even when nothing is available. In the long read case 13
        // types go in, TIFF has no place in the order and is dropped, and the 12 left plus IPTC
        // make 13 again. KVX3 stands before the pictures when reading and after them when writing.
        std::vector<const char*> expected;
    } cases[] = {
        {"empty write list", true, {}, {"DataTypeIPTC"}},
        {"empty read list", false, {}, {"DataTypeIPTC"}},
        {"read: all of the order, given backwards",
         false,
         {"DataTypeDIB", "DataTypeBMP", "DataTypeWMF", "DataTypeASCII", "DataTypeEMF", "DataTypeRTF", "DataTypeEPS",
          "DataTypeEPSDocument", "DataTypePNG", "DataTypeLRG", "DataTypeKVX3", "DataTypeKVX4", "DataTypeTIFF"},
         {"DataTypeIPTC", "DataTypeKVX4", "DataTypeKVX3", "DataTypeLRG", "DataTypePNG", "DataTypeEPSDocument",
          "DataTypeEPS", "DataTypeRTF", "DataTypeEMF", "DataTypeASCII", "DataTypeWMF", "DataTypeBMP", "DataTypeDIB"}},
        {"write: pictures always, written types only with a writer that writes",
         true,
         {"DataTypeKVX4", "DataTypeKVX3", "DataTypeASCII", "DataTypeDIB", "DataTypeBMP", "DataTypeWMF",
          "DataTypeEMF"},
         {"DataTypeIPTC", "DataTypeEMF", "DataTypeWMF", "DataTypeBMP", "DataTypeDIB", "DataTypeKVX3"}},
    };
    for (const Case& c : cases) {
        MList* available = Types(c.write ? "PBElemWriteTypes" : "PBReadTypes");
        available->RemoveAll();
        for (const char* type : c.available)
            available->Append(T(type));
        // Reads the list of available types and fills the matching preferred list. That list is
        // not emptied here between cases, so the call itself must replace the earlier result for
        // the comparison to hold.
        BuildClipFormatOrder(c.write);
        MList* preferred = Types(c.write ? "PBPrefWriteFormat" : "PBPrefReadFormat");
        std::vector<std::string> got;
        for (int32_t i = 0; i < preferred->Count(); ++i)
            got.push_back(ObjectCast<MName>(preferred->At(i))->GetString());
        EXPECT_EQ(got, std::vector<std::string>(c.expected.begin(), c.expected.end())) << c.label;
    }
}

// --- Copy

TEST_F(ClipboardManager, AnOrdinaryCopyOffersByThePreferencesAndTheSelection) {
    // Every type is in the write order, so a format absent in a case below is held back by the
    // selection or a preference. No writers are registered: the test looks only at what is offered
    // and reads none of it.
    SetList("PBPrefWriteFormat", {"DataTypeIPTC", "DataTypeEMF", "DataTypeWMF", "DataTypeBMP", "DataTypeDIB",
                                  "DataTypeEPS", "DataTypeRTF", "DataTypeASCII", "DataTypeKVX3", "DataTypeKVX4"});
    RegisterClipFormats();
    const uint32_t rtf = RegisteredClipFormat(1), eps = RegisteredClipFormat(2), native = RegisteredClipFormat(3),
                   ai = RegisteredClipFormat(4);
    struct Case {
        const char* label;
        bool text;
        std::vector<std::pair<const char*, const char*>> prefs;
        std::vector<uint32_t> offered;
        std::vector<uint32_t> absent;
    } cases[] = {
        {"no text selected", false, {}, {native, plat::CF_DIB, eps, ai, PrivateClipFormat()}, {plat::CF_TEXT, rtf}},
        {"text selected", true, {}, {plat::CF_TEXT, rtf, PrivateClipFormat()}, {}},
        {"text, but its preferences No",
         true,
         {{"OnExitConvertToASCII", "No"}, {"OnExitConvertToRTF", "No"}},
         {native},
         {plat::CF_TEXT, rtf}},
        {"EPS without the Illustrator format", false, {{"PostIllToClipBoardWithEPS", "No"}}, {eps}, {ai}},
        {"no bitmaps", false, {{"OnExitConvertToDIB", "No"}, {"OnExitConvertToBitmap", "No"}}, {native},
         {plat::CF_DIB, plat::CF_BITMAP}},
    };
    for (const Case& c : cases) {
        // Defaults are brought back for each case, so that a No set by one row does not carry over
        // into the next.
        RestoreDefaultPreferences();
        RegisterPrefs();
        for (const auto& [name, value] : c.prefs)
            SetPrefByName(name, value);
        OPtr<List> selection(NewList(classid::kElement));
        if (c.text) {
            // A text column of the document, selected.
            OPtr<Element> text;
            {
                CurrentDocContextScope scope(doc.get());
                text = OPtr<Element>(static_cast<Element*>(NewObjectByClassId(classid::kTextFormatter)));
            }
            ASSERT_TRUE(text) << c.label;
            selection->Append(text.get());
        } else {
            selection->Append(rect.get());
        }
        // The selection of the source document decides about the text formats, not the contents
        // copied: Copy clones the rectangle in each case, even in the rows that expect text.
        doc->SetSelection(selection.get(), false);
        Copy();
        for (uint32_t f : c.offered)
            EXPECT_TRUE(IsOffered(f)) << c.label << ": format " << f;
        for (uint32_t f : c.absent)
            EXPECT_FALSE(IsOffered(f)) << c.label << ": format " << f;
        EXPECT_EQ(GetClipboardOwner(), Aide()) << c.label;
    }
}

// Goes through the three Photoshop options, then a failing writer. Writers see the preferences as
// changed for the copy, and the test compares them with the values found after Put has returned.
TEST_F(ClipboardManager, CopySpecialRendersTheListAtOnceWithItsPhotoshopChoiceAndNoMarker) {
    WriterScript* aicb = AddWriter("DataTypeAICB");
    WriterScript* ps4 = AddWriter("DataTypePhotoshop4RGB");
    WriterScript* eps = AddWriter("DataTypeEPS");
    RegisterClipFormats();
    const uint32_t ai = RegisteredClipFormat(4);
    struct Case {
        const char* option;
        const char* ps4Seen;
        const char* ps3Seen;
        // The writer expected to run. Option 3 turns on the Photoshop 4 preference alone and goes
        // to the Photoshop4RGB writer; 4 and 5 turn on the Photoshop 3 one and go to the AICB
        // writer. All three end up offered as the Illustrator format.
        WriterScript* written;
    } cases[] = {{"3", "Yes", "No", ps4}, {"4", "Yes", "Yes", aicb}, {"5", "No", "Yes", aicb}};
    for (const Case& c : cases) {
        for (WriterScript* s : {aicb, ps4, eps})
            s->seen.clear();
        // Known starting values, each different from what at least one option sets, so that the
        // checks after the copy can tell a restored value from one left behind.
        SetPrefByName("Photoshop4RGBPaste", "No");
        SetPrefByName("Photoshop3Paste", "No");
        SetPrefByName("DragColorConversionType", "1");
        OPtr<MString> option(NewMString(c.option));
        board->Set(MNameIntern("CopySpecialPhotoshop4"), option.get());
        // The conversion 2 chosen on the blackboard differs from the 1 in DragColorConversionType.
        // The writer must see 2 as EPSColorConversionType, and the drag preference must read 1
        // again afterwards.
        OPtr<MString> conversion(NewMString("2"));
        board->Set(MNameIntern("CopySpecialColorConversion"), conversion.get());
        // The flag must be up before Put, which is what looks at it, and is lowered straight after
        // so that later calls count as ordinary ones.
        SetSpecial(true);
        PasteBd& bd = PasteBd::Get();
        // The Illustrator format is copied under the type it is rendered
        // as.
        OPtr<MList> types(NewMList());
        types->Append(T("DataTypeEPS"));
        OPtr<Object> contents(NewClipboardDocument());
        bd.Put(contents.get(), types.get(), nullptr, doc.get());
        SetSpecial(false);
        EXPECT_FALSE(IsOffered(PrivateClipFormat())) << c.option;
        // Nothing has read the clipboard yet, so one entry here proves that the format was
        // rendered inside Put and not promised for later.
        ASSERT_EQ(c.written->seen.size(), 1u) << c.option;
        EXPECT_EQ(c.written->seen[0]["Photoshop4RGBPaste"], c.ps4Seen) << c.option;
        EXPECT_EQ(c.written->seen[0]["Photoshop3Paste"], c.ps3Seen) << c.option;
        EXPECT_EQ(c.written->seen[0]["EmbedDocInEps"], "No") << c.option;
        EXPECT_EQ(c.written->seen[0]["EPSColorConversionType"], "2") << c.option;
        EXPECT_TRUE(IsOffered(ai)) << c.option;
        // The old values after the copy.
        EXPECT_EQ(GetPrefValue("Photoshop4RGBPaste")->GetString(), "No") << c.option;
        EXPECT_EQ(GetPrefValue("Photoshop3Paste")->GetString(), "No") << c.option;
        EXPECT_EQ(GetPrefValue("DragColorConversionType")->GetString(), "1") << c.option;
        EXPECT_EQ(GetPrefValue("EmbedDocInEps")->GetString(), "Yes") << c.option;
    }
    // A writer that raises loses its format and still restores everything.
    ps4->raise = true;
    // Option 3 is the one that leads to the Photoshop4RGB writer, which now raises. The exception
    // must not come out of Put, and the preferences must be back as if the copy had worked.
    OPtr<MString> option(NewMString("3"));
    board->Set(MNameIntern("CopySpecialPhotoshop4"), option.get());
    SetSpecial(true);
    OPtr<MList> types(NewMList());
    types->Append(T("DataTypeEPS"));
    OPtr<Object> contents(NewClipboardDocument());
    PasteBd::Get().Put(contents.get(), types.get(), nullptr, doc.get());
    SetSpecial(false);
    EXPECT_FALSE(IsOffered(ai));
    EXPECT_EQ(GetPrefValue("Photoshop4RGBPaste")->GetString(), "No");
    EXPECT_EQ(GetPrefValue("DragColorConversionType")->GetString(), "1");
}

// --- Blocks and rendering

TEST_F(ClipboardManager, BlocksArePaddedToThirtyTwoBytesPlusSixtyFour) {
    struct Case {
        // The size is the written length rounded down to a multiple of 32, plus 64: 100 gives 96 +
        // 64 = 160, and 128 gives 128 + 64 = 192. At least 33 spare bytes therefore follow the
        // data. The last row makes sure the sum is not cut to 32 bits.
        uint64_t written, block;
    } cases[] = {{1, 64}, {31, 64}, {32, 96}, {100, 160}, {127, 160}, {128, 192}, {uint64_t(1) << 33, (uint64_t(1) << 33) + 64}};
    for (const Case& c : cases)
        EXPECT_EQ(ClipboardBlockSize(c.written), c.block) << c.written;
    WriterScript* text = AddWriter("DataTypeASCII");
    text->bytes = std::string(100, 'x');
    OPtr<Object> contents(NewClipboardDocument());
    // SetContents followed by a direct render tests the block without going through the platform
    // clipboard.
    PasteBd::Get().SetContents(contents.get());
    const std::vector<uint8_t> block = RenderDataTypeToGlobal(&PasteBd::Get(), T("DataTypeASCII"));
    ASSERT_EQ(block.size(), 160u);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 100), text->bytes);
    EXPECT_EQ(block[100], 0) << "text ends in a zero byte";
}

TEST_F(ClipboardManager, AWritersFailureFlagLosesItsFormatButTheNativeOne) {
    // The scripts are kept by type name because three rows share the KVX3 writer; both switches
    // are set again for each row so that none inherits the failure of the one before.
    std::map<std::string, WriterScript*> writers = {{"DataTypeKVX3", AddWriter("DataTypeKVX3")},
                                                    {"DataTypeIPTC", AddWriter("DataTypeIPTC")}};
    struct Case {
        const char* type;
        bool raise, failFlag;
        bool kept;
    } cases[] = {
        {"DataTypeKVX3", false, false, true},
        {"DataTypeKVX3", false, true, false},
        {"DataTypeKVX3", true, false, false},
        {"DataTypeIPTC", false, true, true},
    };
    OPtr<Object> contents(NewClipboardDocument());
    PasteBd::Get().SetContents(contents.get());
    for (const Case& c : cases) {
        WriterScript* w = writers[c.type];
        w->raise = c.raise;
        w->failFlag = c.failFlag;
        const std::vector<uint8_t> block = RenderDataTypeToGlobal(&PasteBd::Get(), T(c.type));
        // An empty block stands for a lost format. The last row is the exception: the native type
        // keeps its data although its writer set the failure flag.
        EXPECT_EQ(!block.empty(), c.kept) << c.type << " raise " << c.raise << " flag " << c.failFlag;
        // The writing mark must come down on each path, the one through an exception included, or
        // the next rendering would start with it still up.
        EXPECT_FALSE(GetClipboardWriteState().writing) << "lowered again";
    }
}

TEST_F(ClipboardManager, PromisesRenderOnDemandAndAFailedOneReadsEmpty) {
    WriterScript* kvx3 = AddWriter("DataTypeKVX3");
    WriterScript* kvx4 = AddWriter("DataTypeKVX4");
    kvx3->bytes = "KVX3 data";
    kvx4->raise = true;
    // KVX4 is listed and promised although its writer will raise; the failure can show only when
    // somebody reads it.
    SetList("PBPrefWriteFormat", {"DataTypeIPTC", "DataTypeDIB", "DataTypeKVX3", "DataTypeKVX4"});
    Copy();
    RegisterClipFormats();
    EXPECT_TRUE(kvx3->seen.empty()) << "nothing rendered before it is asked for";
    const std::vector<uint8_t> bytes = Read(RegisteredClipFormat(10));
    ASSERT_GE(bytes.size(), kvx3->bytes.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 9), kvx3->bytes);
    // Nine bytes make a block of 64, so the reader gets the data with its padding and only the
    // first nine bytes are compared.
    EXPECT_EQ(bytes.size(), ClipboardBlockSize(9));
    EXPECT_TRUE(Read(RegisteredClipFormat(11)).empty()) << "the failed rendering loses its format";
    const std::vector<uint8_t> dib = Read(plat::CF_DIB);
    // A packed DIB begins with its 40-byte info header, and the first field of that header is its
    // own size, low byte first. No writer is registered for this type.
    ASSERT_GE(dib.size(), 40u);
    EXPECT_EQ(dib[0], 40) << "a packed DIB from the rectangle";
    EXPECT_TRUE(Read(PrivateClipFormat()).empty()) << "the marker carries no data";
}

// One failing writer costs the whole clipboard, not just its own format: the native data and the
// bitmap in the same list are gone as well.
TEST_F(ClipboardManager, TheQuitConversionRendersByPreferenceAndAFailureEmptiesTheClipboard) {
    WriterScript* kvx3 = AddWriter("DataTypeKVX3");
    AddWriter("DataTypeIPTC");
    SetList("PBPrefWriteFormat", {"DataTypeIPTC", "DataTypeKVX3", "DataTypeDIB"});
    struct Case {
        const char* label;
        bool raise;
        const char* png;
        bool empty;
    } cases[] = {{"all rendered", false, "Yes", false}, {"a writer fails", true, "Yes", true}};
    for (const Case& c : cases) {
        kvx3->raise = c.raise;
        SetPrefByName("OnExitConvertToPNG", c.png);
        // A new copy is needed for each case, since the conversion before it has replaced the
        // promises with data or emptied the clipboard.
        PasteBdAide* aide = Copy();
        ASSERT_NE(aide, nullptr);
        // Format 0 names no single format; with true as the second argument it asks for the
        // conversion of the whole offer, as done when the program quits.
        aide->Render(0, true);
        if (c.empty) {
            EXPECT_TRUE(Offered().empty()) << c.label;
            continue;
        }
        EXPECT_TRUE(IsOffered(RegisteredClipFormat(3))) << c.label;
        EXPECT_FALSE(IsOffered(PrivateClipFormat())) << c.label << ": converted, no marker";
        // These reads find data put there by the conversion, with the marker already gone.
        EXPECT_FALSE(Read(RegisteredClipFormat(10)).empty()) << c.label;
        EXPECT_FALSE(Read(plat::CF_DIB).empty()) << c.label;
    }
}

TEST_F(ClipboardManager, PngRendersOnDemandAndAtQuitWhenItsPreferenceIsYes) {
    WriterScript* png = AddWriter("DataTypePNG");
    png->bytes = "PNG bytes";
    RegisterClipFormats();
    const uint32_t format = RegisteredClipFormat(8);
    SetList("PBPrefWriteFormat", {"DataTypeIPTC", "DataTypePNG"});
    Copy();
    ASSERT_TRUE(IsOffered(format));
    EXPECT_FALSE(Read(format).empty()) << "on demand";
    for (const char* pref : {"Yes", "No"}) {
        SetPrefByName("OnExitConvertToPNG", pref);
        png->seen.clear();
        // The preference is compared through the quit conversion: with Yes the PNG is still
        // offered afterwards, with No it is left out, although the type stays in the write order.
        Copy()->Render(0, true);
        EXPECT_EQ(IsOffered(format), std::string(pref) == "Yes") << pref;
    }
}

// --- The managers' Put

class AideLessBoard : public PasteBd {
public:
    // Leaves the base manager without an aide, the condition under which its Put must raise.
    Object* CreateAide() override { return nullptr; }
};

TEST_F(ClipboardManager, OnlyTheSwappingManagerPutsWithoutAnAide) {
    OPtr<Object> first(NewClipboardDocument());
    OPtr<OLEPasteBd> ole(NewObject<OLEPasteBd>());
    ole->Put(first.get(), nullptr, nullptr, doc.get());
    // The OLE manager simply takes the contents; neither the put count nor the clipboard owner
    // changes.
    EXPECT_EQ(ole->Contents(), first.get());
    EXPECT_EQ(ole->PutCount(), 0) << "no announcement";
    EXPECT_EQ(ole->PeekAide(), nullptr) << "no aide";
    EXPECT_EQ(GetClipboardOwner(), nullptr) << "the desktop clipboard is left alone";
    AideLessBoard bare;
    // Caught by hand because the error code has to be compared, which EXPECT_THROW does not do.
    // The line after Put reports a failure if nothing was raised.
    try {
        bare.Put(first.get(), nullptr, nullptr, doc.get());
        ADD_FAILURE() << "no -108";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -108);
    }
    // Put must raise before it stores the contents, so a refused call leaves the manager as it
    // was.
    EXPECT_EQ(bare.Contents(), nullptr) << "nothing stored";
}

// --- Paste

TEST_F(ClipboardManager, TheMarkerKeepsPastesInMemoryUntilAPasteSpecial) {
    AddReader("DataTypeASCII");
    AddReader("DataTypeIPTC");
    SetList("PBPrefReadFormat", {"DataTypeIPTC", "DataTypeASCII"});
    SetList("PBPrefWriteFormat", {"DataTypeIPTC"});
    Copy();
    Object* held = PasteBd::Get().Contents();
    // The very same object must come back, not a copy read through the native format.
    EXPECT_EQ(PasteBd::Get().GetContents(true, nullptr), held);
    EXPECT_TRUE(log.reads.empty()) << "nothing read while the marker is ours";
    // A Paste Special list without the native type never takes them.
    OPtr<MList> special(NewMList());
    // The held contents are native, and this list asks for text alone, so they may not be used;
    // the clipboard has no text to read either, hence the exception.
    special->Append(T("DataTypeASCII"));
    SetSpecial(true);
    EXPECT_THROW(PasteBd::Get().GetContents(true, special.get()), ExceptionRec) << "no text on the clipboard";
    SetSpecial(false);
    // After the Paste Special the next paste reads the formats: the
    // native one is not offered, so it finds nothing.
    Foreign(plat::CF_TEXT, {'h', 'i', 0});
    // The native type stands first in the read order but is not waiting, so the paste moves on to
    // the text.
    ASSERT_NE(PasteBd::Get().GetContents(true, nullptr), nullptr);
    ASSERT_EQ(log.reads.size(), 1u);
    EXPECT_EQ(log.reads[0].first, "DataTypeASCII");
}

TEST_F(ClipboardManager, ForeignDataIsReadByTypeWithItsFormsChecked) {
    for (const char* type : {"DataTypeASCII", "DataTypeBMP", "DataTypeDIB", "DataTypeEPS", "DataTypeEPSDocument"})
        AddReader(type);
    RegisterClipFormats();
    plat::Bitmap picture = plat::Bitmap::create(3, 2, 24);
    struct Case {
        const char* label;
        uint32_t format;
        std::vector<uint8_t> data;
        std::vector<const char*> order;
        std::vector<std::pair<const char*, const char*>> prefs;
        bool special;
        // This may differ from the type listed: in the Paste Special rows an EPSDocument entry is
        // read by the DataTypeEPS reader, and an EPS entry accepts the Illustrator format.
        const char* readAs;  // null: nothing read
        std::vector<uint8_t> bytes;  // expected, when given
        int32_t code = 0;
    } cases[] = {
        {"text stops at its first zero byte", plat::CF_TEXT, {'a', 'b', 'c', 0, 'd', 'e', 0}, {"DataTypeASCII"}, {}, false,
         "DataTypeASCII", {'a', 'b', 'c'}},
        {"text read off", plat::CF_TEXT, {'a', 0}, {"DataTypeASCII"}, {{"OnReadConvertToASCII", "No"}}, false,
         nullptr, {}},
        {"EPS read off: not by a paste", RegisteredClipFormat(2), {'%', '!', 'P', 'S'},
         {"DataTypeEPSDocument", "DataTypeEPS"}, {{"OnReadConvertToEPS", "No"}}, false, nullptr, {}},
        {"EPS read off: by a Paste Special", RegisteredClipFormat(2), {'%', '!', 'P', 'S'}, {"DataTypeEPSDocument"},
         {{"OnReadConvertToEPS", "No"}}, true, "DataTypeEPS", {'%', '!', 'P', 'S'}},
        {"Illustrator read off: by a Paste Special", RegisteredClipFormat(4), {'%', '!'}, {"DataTypeEPS"},
         {{"OnReadConvertToEPS", "No"}}, true, "DataTypeEPS", {'%', '!'}},
        {"nothing of the list waits", plat::CF_TEXT, {'a', 0}, {"DataTypeBMP"}, {}, false, nullptr, {}},
        {"a Paste Special finds nothing: error 14", plat::CF_TEXT, {'a', 0}, {"DataTypeBMP"}, {}, true, nullptr, {},
         14},
    };
    for (const Case& c : cases) {
        RestoreDefaultPreferences();
        RegisterPrefs();
        for (const auto& [name, value] : c.prefs)
            SetPrefByName(name, value);
        log.reads.clear();
        // Without this the contents pasted in the row before could be returned and hide the fact
        // that nothing was read.
        PasteBd::Get().ClearContents();
        MList* order = Types("PBPrefReadFormat");
        order->RemoveAll();
        for (const char* type : c.order)
            order->Append(T(type));
        Foreign(c.format, c.data);
        SetSpecial(c.special);
        OPtr<MList> special(NewMList());
        // The special list repeats the preferred one, so only the Paste Special flag and the list
        // passed with it make the difference between rows.
        for (const char* type : c.order)
            special->Append(T(type));
        Object* contents = nullptr;
        int32_t code = 0;
        try {
            contents = PasteBd::Get().GetContents(true, c.special ? special.get() : nullptr);
        } catch (const ExceptionRec& e) {
            code = e.code();
        }
        SetSpecial(false);
        // Opening works only if the paste closed the clipboard again, so this also covers the rows
        // where it ended in an exception.
        EXPECT_TRUE(plat::openClipboard(other)) << c.label << ": the clipboard was closed";
        plat::closeClipboard();
        // An ordinary paste that finds nothing returns null with no error, code 0, while a Paste
        // Special raises 14. In both cases no reader may have been called.
        if (!c.readAs) {
            EXPECT_EQ(code, c.code) << c.label;
            EXPECT_EQ(contents, nullptr) << c.label;
            EXPECT_TRUE(log.reads.empty()) << c.label;
            continue;
        }
        EXPECT_EQ(code, 0) << c.label;
        EXPECT_NE(contents, nullptr) << c.label;
        ASSERT_EQ(log.reads.size(), 1u) << c.label;
        EXPECT_EQ(log.reads[0].first, c.readAs) << c.label;
        EXPECT_EQ(log.reads[0].second, c.bytes) << c.label;
    }
    // A bitmap reads as a BMP file image, its file header included.
    ASSERT_TRUE(plat::openClipboard(other));
    // Done by hand, as Foreign can plant only plain bytes and this needs a bitmap.
    plat::emptyClipboard();
    plat::setClipboardBitmap(picture);
    plat::closeClipboard();
    SetList("PBPrefReadFormat", {"DataTypeBMP"});
    log.reads.clear();
    ASSERT_NE(PasteBd::Get().GetContents(true, nullptr), nullptr);
    ASSERT_EQ(log.reads.size(), 1u);
    const std::vector<uint8_t>& bmp = log.reads[0].second;
    // 54 bytes are the 14-byte file header plus the 40-byte info header, the least that the checks
    // below index into.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // Bytes 2 to 5 hold the file size, low byte first, and must match the whole stream. Bytes 10
    // and 11 hold the offset of the bits, 14 + 40 = 54, and byte 14 starts the info header with
    // its size.
    EXPECT_EQ(uint32_t(bmp[2] | bmp[3] << 8 | bmp[4] << 16 | bmp[5] << 24), bmp.size());
    EXPECT_EQ(uint32_t(bmp[10] | bmp[11] << 8), 54u) << "the bits follow the 40-byte header";
    EXPECT_EQ(bmp[14], 40);
}

TEST_F(ClipboardManager, CanPasteAsksThePreferencesOnlyWhenPreferredOnly) {
    SetList("PBPrefReadFormat", {"DataTypeASCII"});
    // Both lists name the text type, so the only thing that can separate the two calls below is
    // the preference, which counts for AideCall(true) alone.
    SetList("PBReadTypes", {"DataTypeASCII"});
    SetPrefByName("OnReadConvertToASCII", "No");
    Foreign(plat::CF_TEXT, {'a', 0});
    EXPECT_FALSE(PasteBd::Get().AideCall(true));
    EXPECT_TRUE(PasteBd::Get().AideCall(false));
    SetPrefByName("OnReadConvertToASCII", "Yes");
    EXPECT_TRUE(PasteBd::Get().AideCall(true));
    // The bytes are no real metafile and need not be, because the question is only whether a
    // listed type is waiting, and the list has nothing but text.
    Foreign(plat::CF_ENHMETAFILE, {1, 2, 3});
    EXPECT_FALSE(PasteBd::Get().AideCall(false)) << "no listed type waits";
}

}  // namespace
}  // namespace iw::clipboard_manager_test

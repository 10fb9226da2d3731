// The application object: its shared names and keys, the start-up values,
// the reader and writer registry, the pending errors and idle pass, and
// quitting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "print/PrintJobOutput.h"
#include "Core/Command/PasteBd.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Object/FlateFilter.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Object/UserAbort.h"
#include "Core/Db/EnvelopePresets.h"
#include "Core/Object/Channel.h"
#include "Core/Object/ChannelReaders.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/AppShell.h"
#include "Core/Object/IWFile.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Shell/DocCommands.h"
#include "Win/Shell/IwApp.h"
#include "Core/Db/DocManSnap.h"
#include "Core/Db/DocPrinter.h"
#include "Win/Framework/FontCombo.h"
#include "Win/Panels/LinksDialog.h"
#include "Win/Panels/PerspectiveGridDialog.h"
#include "Win/Panels/UnitsDialog.h"
#include "Win/View/DocPrinterDialogs.h"
#include "Win/Shell/TextToolbar.h"
#include "Core/Db/DocPrintJob.h"
#include "Win/View/DocView.h"
#include "Win/View/IWWindow.h"
#include "Win/View/Rulers.h"
#include "Win/View/ViewCommands.h"
#include "tools/PageTool.h"
#include "tools/ToolInstances.h"
#include "Win/Shell/MailDocuments.h"
#include "Win/Shell/ServiceHooks.h"
#include "Win/Framework/WindowPlacementPrefs.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/ErrorTexts.h"
#include "Core/Db/Reader.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"
#include "Core/Paint/ColorManagement.h"

namespace iw {
namespace app_object_test {

// One call of the report hook. The argument is held as a copy of the text, so it stays valid after
// the MString it came from is gone.
struct Reported {
    int32_t code;
    int32_t context;
    std::string argument;
};
// The hooks are plain functions without a context pointer, so what they record and what they
// answer has to live in globals. SetUp puts all five back to their starting values.
std::vector<Reported> gReported;
std::vector<DocMan*> gClosed;
// What the quit question returns. The quitting test below uses 0 for cancel, 1 for discard and 3
// for review.
int32_t gAnswer = 0;
int32_t gAsked = 0;
bool gRefuse = false;

// A null argument is recorded as an empty string, so a test cannot tell it from an empty text.
void RecordReport(int32_t code, int32_t context, const MString* argument) {
    gReported.push_back({code, context, argument ? std::string(argument->GetText()) : std::string()});
}

int32_t Answer() {
    ++gAsked;
    return gAnswer;
}

// Takes the place of closing a document's windows. A refusal returns before anything is recorded,
// so gClosed holds just the documents that really closed, in closing order. The DocMan itself is
// not deleted here: the fixture's docs still owns it.
bool CloseDoc(DocMan* doc, bool) {
    if (gRefuse)
        return false;
    gClosed.push_back(doc);
    NoteDocumentClosed(doc);
    return true;
}

// Gives each test an empty runtime and recording hooks. No application object is made in SetUp;
// the first call of App() makes it, so a test can look at the state before that.
class AppObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        gReported.clear();
        gClosed.clear();
        gAsked = 0;
        gAnswer = 0;
        gRefuse = false;
        SetErrorReportHook(&RecordReport);
        SetQuitQuestionHook(&Answer);
        SetCloseDocumentHook(&CloseDoc);
    }
    void TearDown() override {
        // The documents go first, while the application object and the runtime they were made
        // under still exist; the application follows and the runtime is reset last.
        docs.clear();
        ReleaseIwApp();
        Runtime::Get().Reset();
    }
    IwApp* App() { return GetIwApp(); }
    std::vector<std::unique_ptr<DocMan>> docs;
};

TEST_F(AppObjectTest, SharedNamesAndDeclaredKeys) {
    // This count and the board's count below are exact, so a change to the set of keys or to the
    // board's first entries has to be matched here.
    EXPECT_EQ(IwApp::InternAppKeys(), 83);
    IwApp* app = App();
    BlackBoard* board = app->GetBoard();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetParent(), GetPrefsBoard());
    EXPECT_EQ(board->Count(), 46);
    // Preferences are read through the application board.
    EXPECT_EQ(static_cast<MString*>(app->GetValue(AppKey("UndoCount")))->GetText(), "10");
    auto* docList = dynamic_cast<MList*>(app->GetValue(AppKey("DocList")));
    ASSERT_NE(docList, nullptr);
    EXPECT_EQ(docList->GetElemClass(), classid::kBlackBoard);
    EXPECT_NE(dynamic_cast<MList*>(app->GetValue(AppKey("AppPanels"))), nullptr);
    auto* defaultDoc = dynamic_cast<BlackBoard*>(app->GetValue(AppKey("DefaultDocBB")));
    ASSERT_NE(defaultDoc, nullptr);
    // With no document open, the current document's board is the default one, whose parent is the
    // application board; a lookup can so climb from document to application to preferences.
    EXPECT_EQ(app->GetValue(AppKey("CurrentDocBB")), defaultDoc);
    EXPECT_EQ(defaultDoc->GetParent(), board);
    EXPECT_NE(dynamic_cast<MDict*>(app->GetValue(AppKey("Readers"))), nullptr);
    // Still null because StartUp has not run; the next test finds "0" under the same key after it.
    EXPECT_EQ(app->GetValue(AppKey("XformCopies")), nullptr);
    EXPECT_EQ(app->GetClassId(), 127);
    EXPECT_STREQ(app->GetClassName(), "IwApp");
}

TEST_F(AppObjectTest, StartUpGivesTheToolsAndTransformValues) {
    IwApp* app = App();
    app->StartUp();
    Object* pointer = SharedPointerTool();
    // The three keys must name the very same object, so pointers are compared and not class names
    // or contents.
    for (const char* key : {"ActiveTool", "CurrentTool", "SelectedTool"})
        EXPECT_EQ(app->GetValue(AppKey(key)), pointer) << key;
    EXPECT_EQ(GetSelectedTool(), pointer);
    EXPECT_EQ(static_cast<MString*>(app->GetValue(AppKey("XformCopies")))->GetText(), "0");
    EXPECT_EQ(static_cast<MString*>(app->GetValue(AppKey("XformScale")))->GetText(), "1.0000000000 1.0000000000");
    EXPECT_TRUE(app->GetBool(AppKey("OverrideStickyText")));
    EXPECT_FALSE(app->GetBool(AppKey("WeArePlacingFile")));
    EXPECT_EQ(static_cast<MString*>(GetPrefValue("SimplifyTolerance0"))->GetText(), "1.0");

    // A tool picked in the toolbox becomes the current and active tool.
    OPtr<MString> pen = NewMString("pen tool");
    // A string stands for the tool: the checks go by identity alone, so no real tool is needed.
    SetSelectedTool(pen.get());
    EXPECT_EQ(app->GetCurrentTool(), pen.get());
    EXPECT_EQ(app->GetValue(AppKey("ActiveTool")), pen.get());
}

// The document model, the view and the managers reach the dialogs, the
// tools and the cursors of higher parts only through hooks: the start-up
// installs each of them with the part that owns it.
TEST_F(AppObjectTest, StartUpInstallsTheServicesLowerPartsReachThroughHooks) {
    IwApp* app = App();
    app->StartUp();
    const DocPrinterHooks& printing = GetDocPrinterHooks();
    const DocumentDialogHooks& dialogs = GetDocumentDialogHooks();
    const DocWindowHooks& windows = GetDocWindowHooks();
    // The conditions are worked out while the table is built, so StartUp has to come before it.
    // Most rows compare with the exact function expected; the last two ask only that something is
    // installed. The label names the failing row.
    struct Case {
        const char* label;
        bool installed;
    } cases[] = {
        {"printer choice dialog", printing.choosePrinter == &ChoosePrinterForDocument},
        {"missing printer alert", printing.missingPrinterAlert == &ShowMissingPrinterAlert},
        {"fonts panel and Font menu refresh", printing.refreshFontsPanel == &RefreshFontListsAndMenu},
        {"print jobs to the document's printer", GetPrintJobRunner() == &RunDocumentPrintJob},
        {"units dialog", dialogs.editUnits == &EditUnits},
        {"perspective grid dialog", dialogs.defineGrids == &RunDefineGridDialog},
        {"links dialog", dialogs.showLinks == &RunLinksDialog},
        {"page tool keys", windows.pageToolCurrent == &PageToolIsCurrent && windows.pageToolDelete == &PageToolDeleteKey &&
                               windows.pageToolNudge == &PageToolNudgeKey},
        {"ruler marks of the tracking tool", GetRulerTrackingHooks().showFeedback != nullptr},
        {"guide tools in the rulers", GetRulerTrackingHooks().begin != nullptr},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.installed) << c.label;
    // The view's tool commands get the tools' shared instances.
    for (int32_t id : {621, 622, 637, 640, 801})
        EXPECT_EQ(ToolForCommand(id), GetToolForCommand(id)) << id;
    EXPECT_EQ(ToolForCommand(999), nullptr);
}

TEST_F(AppObjectTest, StartUpInstallsTheShellServicesOfLowerFolders) {
    // Taken away first: the test programs install them before any test.
    SetViewFileCommandHooks({});
    SetFileDataTypeRecogniser(nullptr);
    OPtr<IWFile> file = NewIWFile("drawing.unknownextension", nullptr);
    EXPECT_EQ(AppOpenFile(file.get()), nullptr) << "no recogniser yet";
    App()->StartUp();
    const ViewFileCommandHooks& hooks = GetViewFileCommandHooks();
    EXPECT_EQ(hooks.saveAs, &SaveAsCommand);
    EXPECT_EQ(hooks.revert, &RevertCommand);
    EXPECT_EQ(hooks.exportDocument, &ExportCommand);
    EXPECT_EQ(hooks.mailDocuments, &MailDocuments);
    // Nothing cached and nothing to read: the name's extension decides.
    EXPECT_EQ(AppOpenFile(file.get()), MNameIntern("DataTypeUnknown")) << "the recogniser is installed";
    // The services were taken away at the top of this test, and other tests count on finding them,
    // so they are put in place once more.
    InstallShellServiceHooks();
}

TEST_F(AppObjectTest, StartUpHasChannelsReadAndWriteThroughTheRegistry) {
    // The slot has to be empty before StartUp, or finding it filled afterwards would prove
    // nothing.
    EXPECT_EQ(GetChannelReaders().readFile, nullptr);
    App()->StartUp();
    EXPECT_NE(GetChannelReaders().readFile, nullptr);
    MName* type = MNameIntern("DataTypeChannelCheck");
    OPtr<MString> document = NewMString("read");
    // The reader ignores its stream and hands back a fixed object, which makes an empty stream
    // enough. Both lambdas refer to locals of this test, so they may be called only until it
    // returns.
    RegisterReader(classid::kReader, type, [&](MFile*, MStream&, bool) { return OPtr<Object>(document.get()); });
    int32_t writes = 0;
    // The comparison adds 1 only when the object to be written is the one the reader gave. A final
    // count of 1 therefore shows both that the writer ran once with it and that the channel kept
    // the same document.
    RegisterWriter(classid::kWriter, type, [&](MStream&, Object* written) { writes += written == document.get(); });
    OPtr<OLEChannel> channel = NewObject<OLEChannel>();
    OPtr<PCStream> stream = NewPCStream(nullptr);
    EXPECT_TRUE(channel->ReadDocument(type, stream.get()));
    EXPECT_EQ(channel->GetDocument(), document.get());
    channel->WriteDocument(type, stream.get());
    EXPECT_EQ(writes, 1);
}

// Restoring the preference defaults reads the colour management settings
// again when their mode changed: the start-up installs that step. The
// settings loaded with management off are seen to change to the defaults.
TEST_F(AppObjectTest, StartUpMakesRestoredDefaultsReloadColorManagement) {
    App()->StartUp();
    // The settings are first moved away from their defaults and loaded. The two assertions below
    // make sure of that, since otherwise the final checks would pass without any reload. The
    // stored intent "3" reads back as 4.
    SetPrefByName("ColorManage", "0");
    SetPrefByName("CMSpotColor", "No");
    SetPrefByName("CMIntent", "3");
    CmLoadSettings();
    ASSERT_FALSE(CmSpotColorsManaged());
    ASSERT_EQ(CmGetIntent(), 4);
    // CmLoadSettings is not called again by the test, so the changed values can come only from the
    // step that StartUp installed.
    RestoreDefaultPreferences();
    EXPECT_TRUE(CmSpotColorsManaged());
    EXPECT_EQ(CmGetIntent(), 2);
}

TEST_F(AppObjectTest, ReadersAndWritersInRegistrationOrder) {
    IwApp* app = App();
    // Only the registration is run, not the whole StartUp, so the lists hold what these two calls
    // put there.
    app->RegisterReaders();
    app->RegisterWriters();
    // Gives the class names in list order. A null list yields an empty vector, so a type without
    // readers shows up as a failed comparison and not as a crash.
    auto names = [](MList* list) {
        std::vector<std::string> out;
        for (int32_t i = 0; list && i < list->Count(); ++i)
            out.emplace_back(list->At(i)->GetClassName());
        return out;
    };
    EXPECT_EQ(names(ReadersFor(AppKey("DataTypeEPS"))), (std::vector<std::string>{"AIRdr", "VEPSRdr", "EPSRdr"}));
    EXPECT_EQ(names(ReadersFor(AppKey("DataTypeASCII"))), (std::vector<std::string>{"PCDXFRdr", "ASCIIRdr"}));
    // One reader object is shared by the native types, so it is compared by pointer. At(0) is
    // called without a null check: a type that lost its list would end the test program here.
    Object* native = ReadersFor(AppKey("DataTypeKVX4"))->At(0);
    for (const char* type : {"DataTypeKVX3", "DataTypeInkwright5", "DataTypeInkwright7"})
        EXPECT_EQ(ReadersFor(AppKey(type))->At(0), native) << type;
    // The first EPS reader was checked above to be AIRdr, so this places the same object at the
    // head of the AICB list.
    EXPECT_EQ(ReadersFor(AppKey("DataTypeAICB"))->At(0), ReadersFor(AppKey("DataTypeEPS"))->At(0));
    Object* ai = WritersFor(AppKey("DataTypeAICB"))->At(0);
    EXPECT_STREQ(ai->GetClassName(), "AIWrt");
    for (const char* type : {"DataTypePhotoshop3", "DataTypeIllustrator7", "DataTypeIllustrator5",
                             "DataTypeIllustrator88", "DataTypeIllustrator11"})
        EXPECT_EQ(WritersFor(AppKey(type))->At(0), ai) << type;
    // The Illustrator 3 writer moves to the export key of the data-type list.
    EXPECT_FALSE(HasWritersFor(AppKey("DataTypeIllustrator3")));
    EXPECT_TRUE(HasReadersFor(AppKey("DataTypePNG")));
    EXPECT_FALSE(HasReadersFor(AppKey("DataTypeUnknown")));
    EXPECT_TRUE(HasWritersFor(AppKey("DataTypePhotoshop5")));
    // The registry is what the board publishes.
    EXPECT_EQ(dynamic_cast<MDict*>(app->GetValue(AppKey("Writers")))->Lookup(AppKey("DataTypeAICB")),
              WritersFor(AppKey("DataTypeAICB")));
}

// Listens for a notification and notes how many errors had been reported by then, which lets a
// test prove the order of two things that happen within one idle pass.
class IdleEar : public VeltoManager {
public:
    int32_t heard = 0;
    size_t reportsWhenHeard = 0;
    void Notify(Object*, Object*) override {
        ++heard;
        reportsWhenHeard = gReported.size();
    }
};

TEST_F(AppObjectTest, PendingErrorsAreReportedOnceEachThenAppIdle) {
    IwApp* app = App();
    OPtr<IdleEar> ear = NewObject<IdleEar>();
    ear->Subscribe(AppKey("AppIdle"), 1, false);
    OPtr<MString> name = NewMString("drawing.iw");
    // Code 0 means no error and is not queued, so no idle pass is asked for.
    QueuePendingError(0, 0, nullptr);
    EXPECT_FALSE(IdleUpdateRequested());
    // Seven errors are queued from here. The second -108 is dropped although its context differs,
    // which leaves six distinct codes: -108, 4, 5, 6, 7 and 8. Only five reports come out, and the
    // fifth carries code 36 without an argument instead of 7 or 8.
    QueuePendingError(-108, 1, nullptr);
    QueuePendingError(-108, 2, nullptr);
    QueuePendingError(4, 0, name.get());
    for (int32_t code : {5, 6, 7, 8})
        QueuePendingError(code, 0, nullptr);
    EXPECT_TRUE(IdleUpdateRequested());
    app->Idle();
    ASSERT_EQ(gReported.size(), 5u);
    EXPECT_EQ(gReported[0].code, -108);
    EXPECT_EQ(gReported[1].code, 4);
    EXPECT_EQ(gReported[1].argument, "drawing.iw");
    EXPECT_EQ(gReported[4].code, 36);
    EXPECT_EQ(gReported[4].argument, "");
    EXPECT_EQ(ear->heard, 1);
    // All five reports had been made when AppIdle arrived, so listeners run after the errors are
    // out of the way.
    EXPECT_EQ(ear->reportsWhenHeard, 5u);
    // The first pass emptied the queue: the second reports nothing more but still notifies, taking
    // the count to 2.
    app->Idle();
    EXPECT_EQ(gReported.size(), 5u);
    EXPECT_EQ(ear->heard, 2);
}

TEST_F(AppObjectTest, QuittingAsksOnlyForModifiedDocumentsAndClosesFromTheLast) {
    // The first four fields set up a row: whether the middle document is modified, whether the
    // review preference is on, what the question answers and whether closing is refused. The last
    // three are the results expected: whether the program quits, how often it asked, and whether
    // the middle document is still marked modified.
    struct Case {
        bool modified;
        bool review;
        int32_t answer;
        bool refuse;
        bool quits;
        int32_t asked;
        bool keepsModified;
    };
    const Case cases[] = {
        {false, false, 0, false, true, 0, false},  // nothing to ask
        {true, false, 1, false, true, 1, false},   // discard
        {true, false, 3, false, true, 1, true},    // review: changes kept for the windows' own question
        {true, false, 0, false, false, 1, true},   // cancel
        {true, true, 0, false, true, 0, true},     // always review
        {true, false, 1, true, false, 1, true},    // the last document's window refuses: the rest untouched
    };
    for (const Case& c : cases) {
        // Each row gets a new application by running the fixture's steps by hand. The framework
        // also runs them around the whole test, so SetUp and TearDown must both bear being called
        // twice in a row.
        SetUp();
        IwApp* app = App();
        if (c.review)
            SetPrefByName("AlwaysReviewDocuments", "Yes");
        // Constructing a DocMan is all it takes here for the application to know the document.
        // They are made after App(), so they belong to this row's application.
        for (int i = 0; i < 3; ++i)
            docs.push_back(std::make_unique<DocMan>());
        docs[1]->SetModified(c.modified);
        gAnswer = c.answer;
        gRefuse = c.refuse;
        // The closing order expected is last to first. The raw pointers stay good because docs
        // keeps ownership until TearDown.
        std::vector<DocMan*> order = {docs[2].get(), docs[1].get(), docs[0].get()};
        EXPECT_EQ(app->CanQuit(true), c.quits);
        EXPECT_EQ(gAsked, c.asked);
        // The order is compared only for rows that quit, as the others do not close all three
        // documents.
        if (c.quits) {
            EXPECT_EQ(gClosed, order);
        }
        // In the last row the answer is discard, yet the middle document keeps its mark: docs[2]
        // is closed first and refuses, so docs[1] is never reached. Changes are thus dropped
        // document by document and not all at once after the answer.
        EXPECT_EQ(docs[1]->IsModified(), c.keepsModified);
        TearDown();
    }
}

TEST_F(AppObjectTest, SavingModeStopsWhenASaveFails) {
    IwApp* app = App();
    docs.push_back(std::make_unique<DocMan>());
    docs.push_back(std::make_unique<DocMan>());
    // The plus sign turns the lambda into a plain function pointer, which works only as long as it
    // captures nothing.
    DocMan::SetSaveHookForTesting(+[](DocMan*) { return false; });
    // Neither document has been marked modified, yet the failing save still stops everything, and
    // no document has been closed by then.
    EXPECT_FALSE(app->CloseAllDocuments(true, false, true));
    EXPECT_TRUE(gClosed.empty());
    DocMan::SetSaveHookForTesting(+[](DocMan*) { return true; });
    docs[0]->SetModified(true);
    EXPECT_TRUE(app->CloseAllDocuments(true, false, true));
    // The hook only returns true and does not touch the document, so the mark is cleared by the
    // code that called it.
    EXPECT_FALSE(docs[0]->IsModified());
    EXPECT_EQ(gClosed.size(), 2u);
}

TEST_F(AppObjectTest, FailingStartUpStepIsReportedWithContext105) {
    IwApp* app = App();
    // The language library fails while the locale step reads it.
    SetListStringLoader(+[](int32_t list, int32_t) -> std::string {
        if (list == 25000)
            Raise(-39);
        return {};
    });
    try {
        app->StartUp();
        // Reached only if StartUp returns normally. The error has to be reported through the hook
        // and then also passed on to the caller, and the test checks both.
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -39);
    }
    // The loader is taken out before the assertion, which may leave the test at once, so a failure
    // here does not leave it behind for the next test.
    SetListStringLoader(nullptr);
    ASSERT_EQ(gReported.size(), 1u);
    EXPECT_EQ(gReported[0].code, -39);
    EXPECT_EQ(gReported[0].context, kStartUpErrorContext);
}

// A preferences file that cannot be read to its end (here one whose every
// read fails) leaves the defaults: the start goes on and queues the message
// of list 20103 item 8 for the user.
TEST_F(AppObjectTest, DamagedPreferencesFileIsReportedAndTheStartGoesOn) {
    IwApp* app = App();
    // Starts from an empty queue, because the test expects exactly one entry after the start.
    ClearPendingErrors();
    SetListStringLoader(+[](int32_t list, int32_t item) -> std::string {
        // This Linux file can be opened, but reading it from its beginning fails, since nothing is
        // mapped at address zero. That reaches the case of a file that exists and cannot be read,
        // which a missing file would not.
        if (list == kPrefsFileList && item == 2)
            return "/proc/self/mem";
        if (list == kPrefsFileList && item == 3)
            return "Header";
        if (list == kPrefsFileList && item == kDamagedPrefsItem)
            return "Damaged.";
        return {};
    });
    EXPECT_NO_THROW(app->StartUp());
    SetListStringLoader(nullptr);
    ASSERT_EQ(PendingErrorCount(), 1);
    const PendingError queued = PendingErrorAt(0);
    // The queued code is one less than the item's number, and the finished message travels in the
    // context object.
    EXPECT_EQ(queued.code, kWholeMessageItem - 1);
    ASSERT_NE(ObjectCast<MString>(queued.context), nullptr);
    EXPECT_EQ(ObjectCast<MString>(queued.context)->GetText(), "Damaged.");
    EXPECT_EQ(GetPrefInteger("UndoCount"), 10);
    ClearPendingErrors();
}

}  // namespace app_object_test
}  // namespace iw

namespace iw::app_object_test {

// Readers of the two kinds FindComponentReader looks for.
class TranslationReader : public Reader {
    // Apart from being types of their own, the two readers differ only in the name and number
    // given here, and they add no behaviour.
    IW_OBJECT_CLASS(TranslationReader, 249)
};
class CatchAllReader : public Reader {
    IW_OBJECT_CLASS(CatchAllReader, 456)
};

TEST_F(AppObjectTest, ComponentReaderIsTheLastTranslationReader) {
    // Called only for its effect: the application object must exist before anything is registered.
    App();
    MName* type = AppKey("DataTypeComponentTest");
    EXPECT_EQ(FindComponentReader(type, true), nullptr) << "no list";
    OPtr<Reader> first = new TranslationReader();
    OPtr<Reader> second = new TranslationReader();
    OPtr<Reader> all = new CatchAllReader();
    OPtr<Reader> plain = new Reader();
    // The order matters. The second translation reader comes after the first, so the last one is
    // seen to win, and the plain reader comes at the very end to show that being last is not
    // enough.
    for (Reader* reader : {first.get(), second.get(), all.get(), plain.get()})
        RegisterReader(classid::kReader, type, reader);
    EXPECT_EQ(FindComponentReader(type, false), second.get());
    // With true, the catch-all reader is accepted too and is found before the translation readers;
    // with false, as above, it is passed over.
    EXPECT_EQ(FindComponentReader(type, true), all.get());
    EXPECT_EQ(FindComponentReader(AppKey("DataTypeEPS"), true), nullptr);
}

TEST_F(AppObjectTest, StartUpStoresTheMenuManagerAndForgetsPanelPlacements) {
    IwApp* app = App();
    app->StartUp();
    auto* menus = dynamic_cast<MenuMgr*>(app->GetValue(AppKey("MenuManager")));
    ASSERT_NE(menus, nullptr);
    EXPECT_EQ(menus->GetClassId(), 247);
    plat::Rect rect;
    // A false result means that no placement is stored for the panel; rect is only there to
    // receive one.
    for (int32_t panel : {24, 453, 378, 370})
        EXPECT_FALSE(ReadWindowPlacementPref(panel, kPlacementRect, &rect)) << panel;
}

// The code below the shell reaches the application through AppShell.h
// while it exists: the manager and its idle pass; nothing before it is made
// or after it has ended.
TEST_F(AppObjectTest, CodeBelowTheShellReachesTheApplicationWhileItExists) {
    EXPECT_EQ(PeekAppObject(), nullptr);
    // Has to return quietly with no application made. App() must not be called before this point,
    // because it would make one.
    RunAppIdle();
    IwApp* app = App();
    EXPECT_EQ(PeekAppObject(), app);
    {
        // The inner block ends the listener before ReleaseIwApp, so its subscription does not
        // outlast the application that notifies it.
        OPtr<IdleEar> ear = NewObject<IdleEar>();
        ear->Subscribe(AppKey("AppIdle"), 1, false);
        RunAppIdle();
        EXPECT_EQ(ear->heard, 1);
    }
    ReleaseIwApp();
    EXPECT_EQ(PeekAppObject(), nullptr);
    RunAppIdle();
}

// The clipboard, once made, hears of a closing document and no longer names
// it as its contents' source; another document's closing leaves it named.
TEST_F(AppObjectTest, AClosingDocumentStopsBeingTheClipboardsSource) {
    docs.push_back(std::make_unique<DocMan>());
    docs.push_back(std::make_unique<DocMan>());
    PasteBd& board = PasteBd::Get();
    // The three nulls stand for contents this test does not need; only the source document in the
    // last argument counts.
    board.Put(nullptr, nullptr, nullptr, docs[0].get());
    NoteDocumentClosed(docs[1].get());
    EXPECT_EQ(board.GetDocument(), docs[0].get());
    NoteDocumentClosed(docs[0].get());
    EXPECT_EQ(board.GetDocument(), nullptr);
}

}  // namespace iw::app_object_test

namespace iw::app_object_test {

// The start-up reads the envelope presets: on a new profile the presets the
// program ships with (seeded from the default settings), afterwards also
// the presets the user saved in an earlier session.
TEST_F(AppObjectTest, StartUpReadsTheEnvelopePresets) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The text is copied because a later setenv may invalidate the pointer from getenv. From here
    // on, old is only tested for null, to tell an unset variable from an empty one.
    const std::string saved = old ? old : "";
    const std::filesystem::path profile =
        std::filesystem::temp_directory_path() / ("iw-presets-" + std::to_string(::getpid()));
    // Presets left by an earlier run with the same process id would be counted as the user's and
    // spoil the checks for a new profile.
    std::filesystem::remove_all(profile);
    setenv("XDG_CONFIG_HOME", profile.c_str(), 1);

    App()->StartUp();
    // More than two entries means the separator and at least two shipped presets, so that indexes
    // 0 and 1 can be used below.
    ASSERT_GT(EnvelopePresetCount(), 2);
    EXPECT_EQ(EnvelopePresetUserCount(), 0);
    for (int32_t i = 0; i < EnvelopePresetCount(); ++i)
        EXPECT_TRUE(GetEnvelopePreset(i)->builtIn) << i;
    // Entry 0 separates the user's presets from the shipped ones; the one
    // after it is current, so Envelope > Create works at once.
    EXPECT_EQ(CurrentEnvelopePresetIndex(), 1);
    EXPECT_FALSE(CurrentPresetIsUser());
    const int32_t shipped = EnvelopePresetCount();

    // Entry 1 is the first shipped preset. The copy keeps its points, and clearing builtIn makes
    // it count as one of the user's.
    EnvelopePreset mine = *GetEnvelopePreset(1);
    mine.name = "Mine";
    mine.builtIn = false;
    AddEnvelopePreset(std::make_unique<EnvelopePreset>(mine));
    SaveEnvelopePresets();

    // The next session.
    ReleaseIwApp();
    // Releasing the application and resetting the runtime drops the presets held in memory, so
    // "Mine" can come back only from what was saved in the profile.
    Runtime::Get().Reset();
    App()->StartUp();
    // The user's presets stand before the separator: "Mine" is entry 0, the separator moves to 1
    // and the first shipped preset to 2. The current index therefore goes from 1 to 2 while still
    // naming the same shipped preset.
    ASSERT_EQ(EnvelopePresetCount(), shipped + 1);
    EXPECT_EQ(EnvelopePresetUserCount(), 1);
    EXPECT_EQ(GetEnvelopePreset(0)->name, "Mine");
    EXPECT_EQ(GetEnvelopePreset(0)->points, mine.points);
    EXPECT_EQ(CurrentEnvelopePresetIndex(), 2);

    // The variable belongs to the whole process, so later tests need it back as it was, unset
    // included.
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(profile);
}

}  // namespace iw::app_object_test

namespace iw::app_object_test {

// The start-up gives the container its shared Flate encoder (so that the
// newest generations are written compressed), the filers their progress
// callbacks and the path library the user-abort check.
TEST_F(AppObjectTest, StartUpInstallsTheContainerAndPathLibraryServices) {
    App()->StartUp();
    ASSERT_NE(GetSharedFlateEncoder(), nullptr);
    // Level 9 is the strongest compression on zlib's scale.
    EXPECT_EQ(GetSharedFlateEncoder()->GetLevel(), 9);

    OPtr<IWDoc> doc(IWDoc::Create(nullptr, nullptr));
    doc->NewContent(true);
    CPtr<Filer> filer = new KVX5Filer();
    filer->SetMagic("KVX5");
    OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
    ASSERT_TRUE(BusyFlag());
    filer->Write(doc->GetRoot(), out.get());
    EXPECT_TRUE(BusyFlag()) << "set again when the transfer ends";
    const std::string bytes(out->bytes.begin(), out->bytes.end());
    // The filter's name stands in the file as plain text even though the data it describes is
    // compressed, so a search of the raw bytes finds it.
    EXPECT_NE(bytes.find("FlateDecode"), std::string::npos) << "the object area is compressed";
    // Read back whole.
    OPtr<testing::MemoryTestStream> in = new testing::MemoryTestStream(out->bytes);
    // Reading goes through a second stream over the same bytes and a filer chosen from them, so a
    // header object at the root shows that the compressed area can be unpacked again.
    CPtr<Filer> reader = ReadWithKVXFiler(in.get());
    OPtr<Object> root = reader->Read(in.get());
    EXPECT_NE(ObjectCast<IWDocHeader>(root.get()), nullptr);

    // A cancel asked for by the user ends a path operation at its next
    // allocation.
    LatchUserAbort();
    // Starts at 1, so the 0 expected at the end can come only from a caught exception. If the path
    // were built without being cancelled, the value would stay 1 and the check would fail.
    int32_t code = 1;
    try {
        PHandle* ph = PHandleNew();
        PHandleMoveTo(ph, 0, 0);
        // The abort is noticed only when memory is allocated, so enough points are added to make
        // the path grow, whatever room it starts with.
        for (int i = 1; i < 100; ++i)
            PHandleLineTo(ph, i * kFixedOne, 0);
    } catch (const ExceptionRec& e) {
        code = e.code();
    }
    // The latch is cleared first, as it would otherwise cancel later path operations as well. The
    // exception left the handle out of reach, since ph is local to the try block, so all handles
    // are freed together.
    ResetUserAbort();
    PHandleFreeAll();
    EXPECT_EQ(code, 0) << "cancelled silently";
}

}  // namespace iw::app_object_test

// The document operations of the callback interfaces through the host's own
// tables: the slot order against the list of every interface, the plug-in
// command as one undo step, the element traversal with its budget, handles
// and their registry, geometry, element lists, the end of a plug-in call and
// the fault guard of every operation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentView.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Block.h"
#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/OrderList.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/WriteWithWriters.h"
#include "Core/Db/Writer.h"
#include "Core/Mutant/ModletReaders.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "import/AllRdr.h"
#include "import/FileRecognition.h"
#include "support/CommandTestDocument.h"
#include "Core/Resources/LanguageStrings.h"
#include "Core/Object/IWFile.h"
#include "Core/Resources/DataTypeKeys.h"
#include "Core/Db/Path.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextColumn.h"
#include "text/content/TextTags.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/TextTagIds.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/VDict.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/ContainerRoundTrip.h"
#include "Core/Db/ElemTestUtil.h"
#include "Core/Props/Data.h"
#include "Core/Props/PropLst.h"
#include <random>

namespace iw::callback_frame_test {
namespace {

namespace fs = std::filesystem;

// Holds what the host prints through the debugger sink, in order of arrival. Checks use either
// Said, which looks at the whole list, or gSink.back(), so a test that cares about one step has to
// clear the list just before that step.
std::vector<std::string> gSink;
// The table pointer is the first and sole field, the layout an interface object has in C. That is
// what lets SetUp cast &gSinkObj to ::IPexMutantDebugger*; a field put in front of vtbl would
// break the cast.
struct SinkObj {
    const IPexMutantDebuggerVtbl* vtbl;
};
// Refuses whatever interface is asked for and nulls the output, so the sink can be reached just
// through the pointer SetUp hands over.
PexResult SinkQuery(::IPexMutantDebugger*, const PexGuid*, void** out) {
    *out = nullptr;
    return PEX_E_NOINTERFACE;
}
// Fills both the add-reference and the release slot. The sink is a static object, so references
// are not counted and the constant 1 tells the caller it is still alive.
uint32_t SinkRef(::IPexMutantDebugger*) {
    return 1;
}
// The text is copied into a std::string, so an entry stays valid after the host has reused or
// freed its own buffer.
void SinkPrint(::IPexMutantDebugger*, const char* text) {
    gSink.emplace_back(text);
}
// The initialisers are positional: the query, the two counting slots served by SinkRef, then the
// print. They have to follow the field order of IPexMutantDebuggerVtbl.
const IPexMutantDebuggerVtbl kSinkVtbl = {SinkQuery, SinkRef, SinkRef, SinkPrint};
SinkObj gSinkObj{&kSinkVtbl};

// Menu items the host reported through the addMenuItem hook, each as "category/name" with its
// dictionary entry. The entry pointers are stored as they come, with no reference taken here, so
// they are meant for use while the host that reported them is running.
std::vector<std::pair<std::string, ::IPexDictionary*>> gEntries;

// Finds the folder with the built test plug-ins. A non-empty IW_TEST_PLUGINS wins; otherwise the
// folder is taken beside the one the test program lies in, so /b/tests/run leads to
// /b/testplugins. Going through /proc/self/exe makes the result independent of the working
// directory.
std::string PluginDir() {
    if (const char* env = std::getenv("IW_TEST_PLUGINS"); env && *env)
        return env;
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins").native();
}

// Compares whole strings, including the line end. Some host messages end in \n and some do not, as
// the one about IWIEndCommand shows, so a text copied without its exact ending makes an
// EXPECT_FALSE(Said(...)) pass for no reason.
bool Said(const std::string& text) {
    for (const std::string& s : gSink)
        if (s == text)
            return true;
    return false;
}

// One in 16.16 fixed point, so 100 * kOne is the coordinate 100 and kOne / 2 is a half.
constexpr Fixed kOne = 0x10000;

// The callback's kind code of an element (IWIElemType).
int32_t ElemTypeOf(Element* element) {
    ::IPexIwCallback* cb = GetHostIwCallbackObject();
    // Asking for the handle may register a new one, which stays until the plug-in call ends. A
    // test that counts handles afterwards has to run CbkEndPluginCall first, as the reader test
    // does after its two type checks.
    return cb->vtbl->IWIElemType(cb, reinterpret_cast<::ElemHandle>(GetElemHandle(element, false)));
}

// Gives each test a freshly reset runtime, a running host with the built-in modules, an empty
// current document and a folder of its own. The callback slots take no document argument: they
// work on the current DocMan, which is why tests switch it off and on to check the answers without
// a document.
class CallbackFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The runtime is one object for the whole process, so it is reset here and again in
        // TearDown to keep one test's state out of the next.
        Runtime::Get().Reset();
        // The process id and the test name together keep test processes that run side by side out
        // of each other's files.
        root_ = fs::temp_directory_path() / ("iw_cbkframe_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended early may have left a folder of the same name; plug-ins still lying in
        // it would otherwise be found by a full start.
        fs::remove_all(root_);
        fs::create_directories(root_ / "plugins");
        ModletShellHooks hooks;
        const std::string cache = (root_ / "cache").native();
        // Kept in a static member because the prepareMenus lambda captures nothing and reaches the
        // path through CachePath().
        cachePath_ = cache;
        hooks.prepareMenus = [] { return CachePath(); };
        hooks.addMenuItem = [](const char* category, const char* name, ::IPexDictionary* entry, bool,
                               ModletItemRecord* out) {
            // The entry is added before the size is read, so command ids start at 1001 and go up
            // by one per item, which keeps them distinct.
            gEntries.emplace_back(std::string(category) + "/" + name, entry);
            out->commandId = uint16_t(1000 + gEntries.size());
        };
        gEntries.clear();
        // Hooks and plug-in folder are set before the host starts, because starting is when
        // plug-ins are looked for and menu items are reported through addMenuItem.
        SetModletShellHooks(hooks);
        SetModletFolderForTesting((root_ / "plugins").native());
        // The built-in start is enough for tests that just call the host's tables. The two tests
        // that load a plug-in stop this host, copy the plug-in into root_/plugins and start again
        // with kModletStartFull.
        StartModletHost(kModletStartBuiltIn);
        cb_ = GetHostIwCallbackObject();
        ASSERT_NE(cb_, nullptr);
        void* made = nullptr;
        // Each successful query hands out a reference, which TearDown gives back with Release. The
        // variable made is reused once its value has been stored in iw80_.
        ASSERT_EQ(cb_->vtbl->QueryInterface(cb_, &PexIID_IPexIw80Callback, &made), 0);
        iw80_ = static_cast<::IPexIw80Callback*>(made);
        ASSERT_EQ(cb_->vtbl->QueryInterface(cb_, &PexIID_IPexIw90Callback, &made), 0);
        iw90_ = static_cast<::IPexIw90Callback*>(made);
        doc_ = std::make_unique<DocMan>();
        SetCurrentDocMan(doc_.get());
        layer_ = doc_->GetDefaultLayer();
        // The sink is emptied and installed last, so messages from starting the host and setting
        // up the document are not taken for answers to the test's own calls.
        gSink.clear();
        SetModletDebugSinkForTesting(reinterpret_cast<::IPexMutantDebugger*>(&gSinkObj));
    }
    // Takes things down in dependency order: faults off first, then the plug-in call ended while
    // the document still exists, then the interfaces released before their host stops, and the
    // document made non-current before it is destroyed.
    void TearDown() override {
        SetModletDebugSinkForTesting(nullptr);
        SetCallbackFaultForTesting(0);
        // A test may stop half way with a command or a traversal open. Ending the plug-in call
        // drops them and the handles while doc_ is still the current document.
        CbkEndPluginCall();
        // The null checks matter for the plug-in tests, which release both interfaces and clear
        // the members before they stop the host themselves.
        if (iw80_)
            iw80_->vtbl->Release(iw80_);
        if (iw90_)
            iw90_->vtbl->Release(iw90_);
        SetCurrentDocMan(nullptr);
        doc_.reset();
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        Runtime::Get().Reset();
        fs::remove_all(root_);
    }
    static std::string& CachePath() { return cachePath_; }

    // Adds a square whose top left corner is (x, y) to the parent, or to the default layer.
    // Position 0x7FFF puts it after the elements already there, so calls made in a row give
    // elements 0, 1, 2. The result is borrowed: the local OPtr lets go on return and the document
    // keeps the element.
    Path* AddRect(Fixed x, Fixed y, Fixed size, Element* parent = nullptr) {
        OPtr<Path> path(NewRectPath(FixedRect{x, y, x + size, y + size}));
        doc_->InsertElement(path.get(), parent ? parent : layer_, 0x7FFF);
        return path.get();
    }
    int32_t LayerCount() const { return layer_->GetCount(); }

    static inline std::string cachePath_;
    fs::path root_;
    ::IPexIwCallback* cb_ = nullptr;
    ::IPexIw80Callback* iw80_ = nullptr;
    ::IPexIw90Callback* iw90_ = nullptr;
    // The fixture owns the document; layer_ points into it and is valid for as long as doc_ is.
    std::unique_ptr<DocMan> doc_;
    Layer* layer_ = nullptr;
};

// The list of every interface's operations in table order (the data file),
// against the host's tables: the host's name of each slot, and for every
// slot that is not available the name it reports when called through the
// raw table.
TEST_F(CallbackFrameTest, EverySlotHoldsTheOperationOfItsPlace) {
    // Without IW_TEST_DATA the path is relative, so the test then has to be started from the
    // folder that contains tests/data.
    std::ifstream in(std::string(std::getenv("IW_TEST_DATA") ? std::getenv("IW_TEST_DATA") : "tests/data") +
                     "/mutant/callback_slots.txt");
    ASSERT_TRUE(in.good());
    struct Iface {
        std::string name;
        std::vector<std::string> slots;
    };
    std::vector<Iface> lists;
    // A line "interface NAME" opens a list, and each further line adds its second word to the list
    // opened last. The first line that is neither empty nor a comment therefore has to be an
    // interface line, or lists.back() would have nothing to refer to.
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        if (first == "interface")
            lists.push_back({second, {}});
        else
            lists.back().slots.push_back(second);
    }
    const struct {
        const char* name;
        CallbackIface iface;
        const PexGuid* iid;
    } served[] = {
        {"IPexIwCallback", CallbackIface::kCallback, &PexIID_IPexIwCallback},
        {"IPexIw60Callback", CallbackIface::kIw60, &PexIID_IPexIw60Callback},
        {"IPexIw80Callback", CallbackIface::kIw80, &PexIID_IPexIw80Callback},
        {"IPexIw81Callback", CallbackIface::kIw81, &PexIID_IPexIw81Callback},
        {"IPexIw90Callback", CallbackIface::kIw90, &PexIID_IPexIw90Callback},
        {"IPexIw10Callback", CallbackIface::kIw10, &PexIID_IPexIw10Callback},
        {"IPexIwDbcsCallback", CallbackIface::kDbcs, &PexIID_IPexIwDbcsCallback},
        {"IPexIwVersionInfo", CallbackIface::kVersionInfo, &PexIID_IPexIwVersionInfo},
        {"IPexEUI", CallbackIface::kEUI, &PexIID_IPexEUI},
        {"IPexFgpi", CallbackIface::kFgpi, &PexIID_IPexFgpi},
    };
    size_t checked = 0;
    for (const auto& s : served) {
        const Iface* list = nullptr;
        for (const Iface& l : lists)
            if (l.name == s.name)
                list = &l;
        ASSERT_NE(list, nullptr) << s.name;
        // This has to stop the test when it fails: the loop below indexes the host's table by the
        // length of the list, and a shorter table would be read past its end.
        ASSERT_EQ(CallbackSlotCount(s.iface), list->slots.size()) << s.name;
        void* object = nullptr;
        ASSERT_EQ(cb_->vtbl->QueryInterface(cb_, s.iid, &object), 0) << s.name;
        // Any interface leads to every other.
        void* back = nullptr;
        auto* unknown = static_cast<::IPexUnknown*>(object);
        ASSERT_EQ(unknown->vtbl->QueryInterface(unknown, &PexIID_IPexIwCallback, &back), 0);
        static_cast<::IPexUnknown*>(back)->vtbl->Release(static_cast<::IPexUnknown*>(back));
        // These interfaces report an unavailable slot as a result code, the others as plain 0.
        // Since kIw90 and kVersionInfo are skipped further down, the code 0x80040018 is in
        // practice checked for kIw10 alone.
        const bool status = s.iface == CallbackIface::kIw90 || s.iface == CallbackIface::kIw10 ||
                            s.iface == CallbackIface::kVersionInfo;
        // An interface object starts with the pointer to its table. Reading it as an array of
        // untyped slots lets the loop reach each operation by number, independent of the field
        // names in the header.
        auto* const* table = *static_cast<PexAnySlot* const* const*>(object);
        for (size_t n = 0; n < list->slots.size(); ++n) {
            EXPECT_STREQ(CallbackSlotName(s.iface, n), list->slots[n].c_str()) << s.name << " slot " << n;
            // Slots 0 to 2 are the query and the two reference counting operations. Their names
            // are compared, but they are not called blind: a query wants more arguments, and a
            // stray release would drop a reference.
            if (n < 3)
                continue;
            gSink.clear();
            // Only slots that answer "not available" are called blind.
            const std::string expected = list->slots[n] + ": not available\n";
            // True for slots that do real work. The blind call below passes nothing but the
            // object, so such a slot would read arguments nobody supplied. When a slot is
            // implemented its name has to be added here and the total checked at the end goes down
            // by one.
            const bool built = [&] {
                for (const char* name : {"IWIDebugPrintf", "IWIStrToNum", "IWINumToStr", "IWIGetIndString",
                                         "IWIGetStdCategory", "IWIFixedToString", "IWIStringToFixed",
                                         "IWINewGroupFromGroupedEx", "IWINewRGBProcessColor", "IWINewColorEx",
                                         "IWIColorGetModel", "IWIColorGetRGB", "IWIColorGetSixInks", "IWINewExtGradFill",
                                         "IWINewExtRadialFill", "IWIGetExtGradFillRec", "IWIGetExtRadialFillRec",
                                         "IWIInitExtGradFillRec", "IWIInitExtRadialFillRec",
                                         "IWINewExtRadialFill10", "IWIGetExtRadialFillRec10",
                                         "IWIInitExtRadialFillRec10", "IWINewTiledFill", "IWIGetTiledFillRec",
                                         "IWIInitTiledFillRec", "IWIElemGetTransparency", "IWIGetTiledFillOutput",
                                         "IWICopyToClipboard", "IWISetUngroupWarning", "IWIGetGlyphOutline",
                                         "IWIFindFont", "IWIGetFontNameFace", "IWIGetTextWidth", "IWIFontIsSame",
                                         "IWIGetFontBBox", "IWIGetFontMetrics", "IWISetCustomDataEx",
                                         "IWIGetCustomDataSize", "IWIGetCustomDataEx", "IWITextSetCharData",
                                         "IWITextGetCharDataSize", "IWITextGetCharData", "IWIGetDocFileInfo",
                                         "IWIInitDbcsCharAttrs", "IWIInitDbcsParaAttrs",
                                         "IWITextGetDbcsCharAttrs", "IWITextGetDbcsParaAttrs",
                                         "IWITextSetDbcsCharAttrs", "IWITextSetDbcsParaAttrs",
                                         "IWIInitCharGroupRec", "IWICharGroupSetElem",
                                         "IWITextElemGetNextCharGroup", "IWIReservedSlot4", "IWIReservedSlot5",
                                         "IWIReservedSlot6", "FgpiGetEmptyFilterList", "FgpiGetFileFilters"})
                    if (list->slots[n] == name)
                        return true;
                // The whole-document slots (32 to 38, 62 to 64).
                if (s.iface == CallbackIface::kIw60 && ((n >= 32 && n <= 38) || (n >= 62 && n <= 64)))
                    return true;
                // Generated groups and the arrowhead walk; IPTC data, brushes
                // and window menu items.
                for (const char* name : {"IWIGenerateGroup", "IWIGenerateGroupEx", "IWIArrowPathForAll"})
                    if (s.iface == CallbackIface::kIw60 && list->slots[n] == name)
                        return true;
                // On this interface slots 3 to 10 are named by position rather than by text, so
                // inserting a slot before them in the table shifts the range.
                if (s.iface == CallbackIface::kIw10 && n >= 3 && n <= 10)
                    return true;
                // The graphic find and replace slots (39 to 61).
                return s.iface == CallbackIface::kIw60 && list->slots[n].rfind("IWIGSR", 0) == 0;
            }();
            // Besides the slots listed as built, five interfaces are left out of the blind calls
            // altogether; their slots take part just in the comparison of names and counts.
            if (built || s.iface == CallbackIface::kCallback || s.iface == CallbackIface::kIw80 ||
                s.iface == CallbackIface::kIw90 || s.iface == CallbackIface::kIw81 ||
                s.iface == CallbackIface::kVersionInfo)
                continue;
            // The answer is compared in its low 32 bits, because a slot that returns a 32-bit
            // value need not define the upper half of the 64-bit result.
            const intptr_t answer = reinterpret_cast<PexAnySlot>(table[n])(object);
            EXPECT_EQ(int32_t(answer), status ? int32_t(0x80040018u) : 0) << s.name << " " << n;
            // Exactly one message is required, and the check has to end the test on failure
            // because gSink[0] is read next.
            ASSERT_EQ(gSink.size(), 1u) << s.name << " " << n;
            EXPECT_EQ(gSink[0], expected);
            ++checked;
        }
        unknown->vtbl->Release(unknown);
    }
    // Guards the loop itself: if a name in the list of built slots matched too much, slots would
    // be skipped silently and the total would fall below 41.
    EXPECT_EQ(checked, 41u) << "every slot of the interfaces not built here";
    // The main interface's table as the plug-in header lays it out.
    EXPECT_EQ(reinterpret_cast<void* const*>(cb_->vtbl)[80], reinterpret_cast<void*>(cb_->vtbl->IWIElemBBox));
    // Cleared because the message of the next call is read with gSink.back().
    gSink.clear();
    EXPECT_EQ(cb_->vtbl->IWIPathGetPath(cb_), nullptr);
    EXPECT_EQ(gSink.back(), "PathGetPath called without matching PathNewPath call.");
    // The PHandle family and the walk along a path are built: null operands
    // answer null or 0 without the not-available message.
    gSink.clear();
    EXPECT_EQ(cb_->vtbl->IWIPHandleUnion(cb_, nullptr, nullptr), nullptr);
    EXPECT_EQ(cb_->vtbl->IWIPHandleIsEmpty(cb_, nullptr), 1);
    EXPECT_EQ(cb_->vtbl->IWIAlongAPathLength(cb_), 0);
    EXPECT_EQ(cb_->vtbl->IWIElemToPHandle(cb_, nullptr), nullptr);
    // So are the blends.
    EXPECT_EQ(cb_->vtbl->IWINewBlend(cb_, nullptr, 0, nullptr, 0, 5), nullptr);
    EXPECT_EQ(iw80_->vtbl->IWINewBlendOnAPath(iw80_, nullptr, nullptr), nullptr);
    EXPECT_EQ(iw80_->vtbl->IWINewBlendFromList(iw80_, nullptr, nullptr), nullptr);
    EXPECT_EQ(iw80_->vtbl->IWINewBlendGetMatrix(iw80_, nullptr, nullptr, nullptr), 0);
    // Messages about null operands are allowed here; what must not appear since the last clear is
    // the text of an unimplemented slot.
    EXPECT_EQ(std::count_if(gSink.begin(), gSink.end(),
                            [](const std::string& t) { return t.find("not available") != std::string::npos; }),
              0);
    // Starts out non-null, so the null found afterwards proves that a refused query writes the
    // output.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(cb_->vtbl->QueryInterface(cb_, &PexIID_IPexIwMenuItem, &none), PEX_E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
}

// Plays a whole plug-in command: one square is walked, copied three times at steps of 10, and
// itself moved by 5. The layer then has to go from 1 to 4 elements in a single undo step.
TEST_F(CallbackFrameTest, BeginInsertsTransformAndEndMakeOneUndoStep) {
    Path* original = AddRect(100 * kOne, 100 * kOne, 50 * kOne);
    ASSERT_EQ(LayerCount(), 1);
    CommandStack* stack = doc_->GetCommandStack();
    const int32_t before = stack->Count();

    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Offset Copies"), 1);
    ASSERT_EQ(cb_->vtbl->IWIBeginElemTraversal(cb_, 0, 0), 1);
    ::ElemHandle source = cb_->vtbl->IWINextElem(cb_);
    ASSERT_NE(source, nullptr);
    // The walk is over after this null, yet source is used on below. Handles belong to the plug-in
    // call and not to the traversal.
    EXPECT_EQ(cb_->vtbl->IWINextElem(cb_), nullptr);
    for (int i = 1; i <= 3; ++i) {
        ::ElemHandle copy = cb_->vtbl->IWICopyElement(cb_, source);
        ASSERT_NE(copy, nullptr);
        const PexFixedPoint offset{10 * i * kOne, 10 * i * kOne};
        ASSERT_EQ(cb_->vtbl->IWITranslate(cb_, copy, &offset), 1);
        // Up to here the copy is a free element, which is why it could be moved like that; from
        // here on it is part of the command and reaches the layer when the command ends.
        ASSERT_EQ(cb_->vtbl->IWICmdInsertElem(cb_, copy), 1);
        if (i == 1) {
            // The same new element a second time: a warning, inserted once.
            EXPECT_EQ(cb_->vtbl->IWICmdInsertElem(cb_, copy), 1);
            EXPECT_TRUE(Said("IWICmdInsertElem: WARNING: elemToInsert was previously inserted.\n"));
        }
    }
    const PexFixedPoint move{5 * kOne, 0};
    // The source is moved after the copies were taken. The edit goes to a pending version, so the
    // copies keep their distances from 100 and not from 105.
    ASSERT_EQ(cb_->vtbl->IWITranslate(cb_, source, &move), 1);
    cb_->vtbl->IWIEndElemTraversal(cb_);
    cb_->vtbl->IWIEndCommand(cb_);
    CbkEndPluginCall();

    ASSERT_EQ(LayerCount(), 4);
    // Committing the edit has to write the result back into the same object. If the element were
    // exchanged for its edited copy, other pointers to it, such as this one, would be left behind.
    EXPECT_EQ(layer_->GetElem(0), original) << "the original keeps its identity";
    FixedRect box;
    original->GetBBox(2, &box);
    EXPECT_EQ(box.x0, 105 * kOne);
    auto* last = layer_->GetElem(3);
    last->GetBBox(2, &box);
    // The third copy lies at 100 + 3 * 10 = 130. A value of 135 would mean that the later move of
    // the source had leaked into it.
    EXPECT_EQ(box.x0, 130 * kOne);
    EXPECT_EQ(box.y0, 130 * kOne);
    ASSERT_EQ(stack->Count(), before + 1) << "one undo step";
    // Names are interned, so the same text gives the same MName and comparing pointers is enough.
    EXPECT_EQ(stack->Top()->GetName(), MNameIntern("Offset Copies"));

    // Undo has to revert both kinds of change at once, the three insertions and the move of the
    // original from 105 back to 100; redo brings back all four elements.
    doc_->UndoCommand();
    EXPECT_EQ(LayerCount(), 1);
    original->GetBBox(2, &box);
    EXPECT_EQ(box.x0, 100 * kOne);
    doc_->RedoCommand();
    EXPECT_EQ(LayerCount(), 4);
    EXPECT_FALSE(Said("IWIEndCommand() expected after IWIBeginCommand"));
}

// Walks through the wrong uses in one plug-in call after another: inserting or editing without a
// command, inserting an element the document already has, leaving a command open, and using
// handles from a finished call.
TEST_F(CallbackFrameTest, CommandMisuseAndTheEndOfTheCall) {
    AddRect(0, 0, kOne);
    // A path the document does not know. It is kept alive by this OPtr, so its handle refers to a
    // living object for the whole first call.
    OPtr<Path> loose(NewRectPath(FixedRect{0, 0, kOne, kOne}));
    ::ElemHandle h = reinterpret_cast<::ElemHandle>(GetElemHandle(loose.get(), false));
    EXPECT_EQ(reinterpret_cast<::ElemHandle>(GetElemHandle(loose.get(), true)), h) << "one handle per element";
    // Without a command an insertion answers 0 silently.
    EXPECT_EQ(cb_->vtbl->IWICmdInsertElem(cb_, h), 0);
    // A missing command is not announced on insertion, unlike the edit of a document element just
    // below, which prints a message.
    EXPECT_TRUE(gSink.empty());
    // A document element written without a command.
    ASSERT_EQ(cb_->vtbl->IWIBeginElemTraversal(cb_, 0, 0), 1);
    ::ElemHandle inDoc = cb_->vtbl->IWINextElem(cb_);
    ASSERT_NE(inDoc, nullptr);
    EXPECT_EQ(cb_->vtbl->IWIElemSetFlags(cb_, inDoc, 1), 0);
    EXPECT_TRUE(Said("IWIElemSetFlags: elems in DB cannot be edited without calling IWIBeginCommand first\n"));
    // With a command two writes and a later read give one editable copy.
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Edit"), 1);
    // The first write access makes the editable copy, the second has to find that same copy, and a
    // read after it has to see it too. Otherwise a plug-in would not see its own edits within a
    // command.
    Object* a = CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(inDoc), "t", kCbkWrite);
    Object* b = CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(inDoc), "t", kCbkWrite);
    Object* c = CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(inDoc), "t", kCbkRead);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    // A document element cannot be inserted.
    EXPECT_EQ(cb_->vtbl->IWICmdInsertElem(cb_, inDoc), 0);
    EXPECT_TRUE(Said("IWICmdInsertElem: cannot insert elem already in database.\n"));
    // The call ends with the command open: dropped with a warning.
    const int32_t undo = doc_->GetCommandStack()->Count();
    gSink.clear();
    // Stands in for the host's step after a plug-in returns. With the command still open it has to
    // discard the pending edits, so the undo count stays the same.
    CbkEndPluginCall();
    EXPECT_TRUE(Said("IWIEndCommand() expected after IWIBeginCommand"));
    EXPECT_EQ(doc_->GetCommandStack()->Count(), undo);
    // Handles made during the call are gone: the old value is refused.
    EXPECT_EQ(CbkHandleCount(), 0u);
    gSink.clear();
    // The pointer value is unchanged, but its record went with the call. The slot has to answer
    // with a message and not use the stale value.
    EXPECT_EQ(cb_->vtbl->IWIElemType(cb_, inDoc), 0);
    EXPECT_EQ(gSink.back(), "IWIElemType: invalid element.\n");
    // 0x1234 was at no time a handle and points to nothing readable. Surviving this call requires
    // that a value is looked up among the registered handles before it is followed.
    EXPECT_EQ(cb_->vtbl->IWIElemType(cb_, reinterpret_cast<::ElemHandle>(0x1234)), 0);
    EXPECT_EQ(gSink.back(), "IWIElemType: invalid element.\n");
    // Right after an abort the end of the call says nothing.
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Edit"), 1);
    cb_->vtbl->IWIAbortCommand(cb_);
    // Cleared after the abort, so the check below covers what the end of the call itself prints.
    gSink.clear();
    CbkEndPluginCall();
    EXPECT_FALSE(Said("IWIEndCommand() expected after IWIBeginCommand"));
    // CURRENT_ELEMENT without a traversal.
    EXPECT_EQ(cb_->vtbl->IWIElemType(cb_, CURRENT_ELEMENT), 0);
    EXPECT_EQ(gSink.back(), "IWIElemType: CURRENT_ELEMENT not valid (call IWIBeginTraversal first)\n");
}

// The layer holds two squares and a group of two more. That gives 3 elements when the group counts
// as one and 4 when its members are walked, and the group also serves to check parent, sibling and
// child navigation.
TEST_F(CallbackFrameTest, TraversalCountsItsStepsAndWalksGroupsAsAsked) {
    AddRect(0, 0, kOne);
    AddRect(2 * kOne, 0, kOne);
    OPtr<Group> group(NewGroup());
    doc_->InsertElement(group.get(), layer_, 0x7FFF);
    AddRect(4 * kOne, 0, kOne, group.get());
    AddRect(6 * kOne, 0, kOne, group.get());

    // Bit 1 clear: the group is one element.
    ASSERT_EQ(iw90_->vtbl->IWIBeginElemTraversal(iw90_, 0), 1);
    std::vector<int32_t> types;
    while (::ElemHandle h = cb_->vtbl->IWINextElem(cb_))
        types.push_back(cb_->vtbl->IWIElemType(cb_, h));
    // Type 1 is a path and 7 a group, so the group comes last and as a single step.
    EXPECT_EQ(types, (std::vector<int32_t>{1, 1, 7}));
    // The loop above already used the step that answers null. The budget is the elements plus that
    // final null, here 3 + 1 = 4, so this fifth call goes beyond it and is taken as a sign of a
    // changed document.
    EXPECT_EQ(cb_->vtbl->IWINextElem(cb_), nullptr);
    EXPECT_TRUE(Said("IWINextElem is finding more elements than expected due to db modification.\n"));
    // Bit 1 set: its members come, the group does not.
    ASSERT_EQ(iw90_->vtbl->IWIBeginElemTraversal(iw90_, 2), 1);
    types.clear();
    ::ElemHandle member = nullptr;
    while (::ElemHandle h = cb_->vtbl->IWINextElem(cb_)) {
        types.push_back(cb_->vtbl->IWIElemType(cb_, h));
        // Remembers the last handle that was not null, since h is gone when the loop ends. It is
        // the second square in the group, the start for the navigation below.
        member = h;
    }
    EXPECT_EQ(types, (std::vector<int32_t>{1, 1, 1, 1}));
    // Navigation from the last member.
    ::ElemHandle parent = cb_->vtbl->IWIGetElemParent(cb_, member);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(cb_->vtbl->IWIElemType(cb_, parent), 7);
    EXPECT_EQ(cb_->vtbl->IWIGetElemParent(cb_, parent), nullptr) << "a layer is no parent";
    EXPECT_EQ(cb_->vtbl->IWIGetElemSibling(cb_, member), nullptr);
    ::ElemHandle prior = cb_->vtbl->IWIGetElemPriorSibling(cb_, member);
    ASSERT_NE(prior, nullptr);
    // Going back and then forward must return the very same handle value, which holds because an
    // element has one handle however it is reached.
    EXPECT_EQ(cb_->vtbl->IWIGetElemSibling(cb_, prior), member);
    EXPECT_EQ(cb_->vtbl->IWIGetElemFirstChild(cb_, parent), prior);
    EXPECT_EQ(cb_->vtbl->IWIGetElemLayer(cb_, member), 0);
    ::ElemHandle first = cb_->vtbl->IWIGetLayerFirstElem(cb_, 0);
    EXPECT_EQ(cb_->vtbl->IWIElemType(cb_, first), 1);
    cb_->vtbl->IWIEndElemTraversal(cb_);

    // An empty selection with bit 0.
    doc_->SetSelection(nullptr, true);
    gSink.clear();
    // With an empty selection the begin call fails and leaves no traversal open, so the next step
    // is refused with the message for a missing begin, even though earlier walks succeeded.
    EXPECT_EQ(cb_->vtbl->IWIBeginElemTraversal(cb_, 1, 0), 0);
    EXPECT_EQ(cb_->vtbl->IWINextElem(cb_), nullptr);
    EXPECT_TRUE(Said("IWINextElem called before IWIBeginElemTraversal.\n"));
}

// Deletion through CURRENT_ELEMENT must not take the element out at once, or the walk would lose
// the place from which it finds the next one.
TEST_F(CallbackFrameTest, DeletingTheCurrentElementWaitsForTheCommit) {
    for (int i = 0; i < 3; ++i)
        AddRect(i * 2 * kOne, 0, kOne);
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Delete"), 1);
    ASSERT_EQ(cb_->vtbl->IWIBeginElemTraversal(cb_, 0, 0), 1);
    int seen = 0;
    while (cb_->vtbl->IWINextElem(cb_)) {
        ++seen;
        EXPECT_EQ(cb_->vtbl->IWICmdDeleteElem(cb_, CURRENT_ELEMENT), 1);
        // The layer still has all three after each deletion; the command keeps them as pending
        // removals.
        EXPECT_EQ(LayerCount(), 3) << "deferred";
    }
    EXPECT_EQ(seen, 3) << "the traversal goes on";
    // The traversal is still open when the command ends, and the commit has to cope with that. All
    // three removals are carried out here and come back with one undo.
    cb_->vtbl->IWIEndCommand(cb_);
    EXPECT_EQ(LayerCount(), 0);
    doc_->UndoCommand();
    EXPECT_EQ(LayerCount(), 3);
}

// The current element deleted, then deleted again through its own handle:
// it goes once, cannot be moved or transformed meanwhile, and an abort puts
// everything back in its place.
TEST_F(CallbackFrameTest, DeletingTheCurrentElementTwiceTakesItOnce) {
    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "aborted" : "ended");
        // The second pass begins with the three squares that undo restored in the first or the
        // abort left in place, so the layer is emptied directly, outside any command.
        while (LayerCount() > 0)
            layer_->RemoveElem(layer_->GetElem(0));
        for (int i = 0; i < 3; ++i)
            AddRect(i * 2 * kOne, 0, kOne);
        // The boxes before the command, taken in layer order, so that the abort can be checked for
        // order as well as for count.
        std::vector<FixedRect> boxes(3);
        for (int16_t i = 0; i < 3; ++i)
            layer_->GetElem(i)->GetBBox(2, &boxes[size_t(i)]);
        ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Delete"), 1);
        ASSERT_EQ(cb_->vtbl->IWIBeginElemTraversal(cb_, 0, 0), 1);
        // The first element is passed over so that the middle one becomes current. With a
        // neighbour on either side, a wrong place after the abort would show in the boxes.
        ASSERT_NE(cb_->vtbl->IWINextElem(cb_), nullptr);
        ::ElemHandle current = cb_->vtbl->IWINextElem(cb_);
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(cb_->vtbl->IWICmdDeleteElem(cb_, CURRENT_ELEMENT), 1);
        // The same element is named three times in two ways, by CURRENT_ELEMENT and by its handle.
        // Each request is accepted, but together they must lead to one removal.
        EXPECT_EQ(cb_->vtbl->IWICmdDeleteElem(cb_, current), 1);
        EXPECT_EQ(cb_->vtbl->IWICmdDeleteElem(cb_, CURRENT_ELEMENT), 1);
        // A doomed element can still be read and copied; what is refused are the changes tried
        // next.
        EXPECT_NE(cb_->vtbl->IWICopyElement(cb_, CURRENT_ELEMENT), nullptr);
        // Going with the batch, it moves nowhere, and nothing moves next to it.
        const ::ElemHandle first = reinterpret_cast<::ElemHandle>(GetElemHandle(layer_->GetElem(0), true));
        EXPECT_EQ(cb_->vtbl->IWICmdReorderElemAt(cb_, CURRENT_ELEMENT, first, 1, 0), 0);
        EXPECT_EQ(cb_->vtbl->IWICmdReorderElemAt(cb_, first, current, 0, 0), 0);
        const PexFixedPoint by{kOne, 0};
        EXPECT_EQ(cb_->vtbl->IWITranslate(cb_, CURRENT_ELEMENT, &by), 0) << "nor transformed";
        if (abort) {
            cb_->vtbl->IWIAbortCommand(cb_);
            ASSERT_EQ(LayerCount(), 3);
            for (int16_t i = 0; i < 3; ++i) {
                FixedRect box;
                layer_->GetElem(i)->GetBBox(2, &box);
                EXPECT_EQ(box.x0, boxes[size_t(i)].x0) << i;
                EXPECT_EQ(box.x1, boxes[size_t(i)].x1) << i;
            }
        } else {
            cb_->vtbl->IWIEndCommand(cb_);
            // Three less one is two. A second removal of the same element would leave one, or take
            // a neighbour along.
            EXPECT_EQ(LayerCount(), 2);
            doc_->UndoCommand();
            EXPECT_EQ(LayerCount(), 3);
        }
        // Ends the call in both passes, so the second starts without handles or a traversal from
        // the first.
        CbkEndPluginCall();
    }
}

// Covers the two ways a replacement is carried out, and that the walk continues after each. The
// layer holds a square, a group of two squares and another square.
TEST_F(CallbackFrameTest, ReplacingTheCurrentElement) {
    Path* rect = AddRect(0, 0, kOne);
    OPtr<Group> group(NewGroup());
    doc_->InsertElement(group.get(), layer_, 0x7FFF);
    AddRect(4 * kOne, 0, kOne, group.get());
    AddRect(6 * kOne, 0, kOne, group.get());
    AddRect(10 * kOne, 0, kOne);
    OPtr<Path> wide(NewRectPath(FixedRect{0, 0, 3 * kOne, kOne}));
    OPtr<Path> single(NewRectPath(FixedRect{4 * kOne, 0, 7 * kOne, kOne}));
    ::ElemHandle hWide = reinterpret_cast<::ElemHandle>(GetElemHandle(wide.get(), false));
    ::ElemHandle hSingle = reinterpret_cast<::ElemHandle>(GetElemHandle(single.get(), false));

    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Replace"), 1);
    // An open command is not enough here. Without a traversal there is no element to replace, so
    // the call fails and says why.
    EXPECT_EQ(cb_->vtbl->IWICmdReplaceCurrentElem(cb_, hWide), 0);
    EXPECT_TRUE(Said("No current element in IWICmdReplaceCurrentElem.\n"));
    ASSERT_EQ(cb_->vtbl->IWIBeginElemTraversal(cb_, 0, 0), 1);
    int seen = 0;
    while (cb_->vtbl->IWINextElem(cb_)) {
        ++seen;
        if (seen == 1) {
            EXPECT_EQ(cb_->vtbl->IWICmdReplaceCurrentElem(cb_, hWide), 1) << "a path by a path: exchanged";
        } else if (seen == 2) {
            EXPECT_EQ(cb_->vtbl->IWICmdReplaceCurrentElem(cb_, hSingle), 1) << "a group by a path: re-inserted";
        }
    }
    // Three steps for three original elements: the replacements themselves are not handed out as
    // further elements of the walk.
    EXPECT_EQ(seen, 3) << "the traversal goes on past both";
    cb_->vtbl->IWIEndCommand(cb_);
    ASSERT_EQ(LayerCount(), 3);
    // A path takes over the other path's content, so the object at place 0 is still rect and just
    // its box grows from 1 to 3 wide. The group cannot take a path's content, so at place 1 the
    // new object itself stands in the layer.
    EXPECT_EQ(layer_->GetElem(0), rect) << "the exchange keeps the element";
    FixedRect box;
    rect->GetBBox(2, &box);
    EXPECT_EQ(box.x1, 3 * kOne);
    EXPECT_EQ(layer_->GetElem(1), single.get()) << "in the group's place";
    doc_->UndoCommand();
    ASSERT_EQ(LayerCount(), 3);
    // Undo puts back the original group object, not a copy, and narrows the exchanged path again
    // from 3 to 1.
    EXPECT_EQ(layer_->GetElem(1), group.get());
    rect->GetBBox(2, &box);
    EXPECT_EQ(box.x1, kOne);
}

// Uses one square from (10, 10) to (30, 30), so its box corners and its centre (20, 20) can be
// worked out by hand.
TEST_F(CallbackFrameTest, GeometryAndParts) {
    AddRect(10 * kOne, 10 * kOne, 20 * kOne);
    ASSERT_EQ(cb_->vtbl->IWIBeginElemTraversal(cb_, 0, 0), 1);
    ::ElemHandle h = cb_->vtbl->IWINextElem(cb_);
    ASSERT_NE(h, nullptr);
    PexFixedPoint tl{}, br{};
    ASSERT_EQ(cb_->vtbl->IWIElemBBox(cb_, h, &tl, &br), 1);
    EXPECT_EQ(tl.x, 10 * kOne);
    EXPECT_EQ(br.y, 30 * kOne);
    PexFixedPoint tl2{}, br2{};
    // With no matrix given, the extended call has to answer the same box as the plain one.
    ASSERT_EQ(cb_->vtbl->IWIElemBBoxEx(cb_, h, nullptr, &tl2, &br2), 1);
    EXPECT_EQ(tl2.x, tl.x);
    EXPECT_EQ(br2.y, br.y);
    // Scaling a free copy about its centre keeps the centre.
    ::ElemHandle copy = cb_->vtbl->IWICopyElement(cb_, h);
    const PexFixedPoint centre{20 * kOne, 20 * kOne};
    // A copy is outside the document, so no command is needed. Doubling about (20, 20) moves the
    // left edge from 10 to 20 - 2 * 10 = 0 and the right edge from 30 to 40.
    ASSERT_EQ(cb_->vtbl->IWIScale(cb_, copy, &centre, 2 * kOne, 2 * kOne), 1);
    ASSERT_EQ(cb_->vtbl->IWIElemBBox(cb_, copy, &tl, &br), 1);
    EXPECT_EQ(tl.x, 0);
    EXPECT_EQ(br.x, 40 * kOne);
    EXPECT_EQ((tl.y + br.y) / 2, 20 * kOne);
    // A transform of a document element needs a command.
    const PexFixedPoint offset{kOne, kOne};
    EXPECT_EQ(cb_->vtbl->IWITranslate(cb_, h, &offset), 0);
    // The top byte of a part value selects its kind. With a zero top byte, 0 itself answers 1 and
    // a point number such as 5 answers 2; a top byte of 5 matches no kind and answers 0.
    const struct {
        int32_t part, kind;
    } parts[] = {{0, 1}, {5, 2}, {0x01000000, 4}, {0x02000000, 5}, {0x03000000, 6}, {0x04000000, 3},
                 {0x05000000, 0}};
    for (const auto& p : parts)
        EXPECT_EQ(cb_->vtbl->IWIGetPart(cb_, p.part), p.kind) << std::hex << p.part;
}

// First checks when tags may be written and read, then how elements collected one by one are
// turned into a group and inserted.
TEST_F(CallbackFrameTest, TagsAndGroups) {
    AddRect(0, 0, kOne);
    ASSERT_EQ(cb_->vtbl->IWIBeginElemTraversal(cb_, 0, 0), 1);
    ::ElemHandle h = cb_->vtbl->IWINextElem(cb_);
    ASSERT_NE(h, nullptr);
    // One tag serves both the Boolean and the integer calls, so a refused integer write can be
    // recognised by the Boolean's value still being there.
    constexpr int32_t kUserWord = 1627;
    // A Boolean tag is written on the stored element without a command; an
    // integer tag needs one.
    cb_->vtbl->IWIPutTagBool(cb_, h, kUserWord, 1);
    EXPECT_EQ(cb_->vtbl->IWIGetTagBool(cb_, h, kUserWord), 1);
    gSink.clear();
    cb_->vtbl->IWIPutTagInt(cb_, h, kUserWord, 77);
    EXPECT_EQ(gSink.back(), "IWIPutTagInt: elems in DB cannot be edited without calling IWIBeginCommand first\n");
    // Still the 1 stored by the Boolean write: the refused 77 left no trace.
    EXPECT_EQ(cb_->vtbl->IWIGetTagInt(cb_, h, kUserWord), 1);
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Tag"), 1);
    cb_->vtbl->IWIPutTagInt(cb_, h, kUserWord, 77);
    EXPECT_EQ(cb_->vtbl->IWIGetTagInt(cb_, h, kUserWord), 77) << "reads see the pending copy";
    cb_->vtbl->IWIEndElemTraversal(cb_);
    cb_->vtbl->IWIEndCommand(cb_);
    // Read straight from the stored element and not through the callback, which shows that ending
    // the command moved the value from the pending copy into the document.
    EXPECT_EQ(GetTagInt(layer_->GetElem(0), TagId(kUserWord)), 77);

    // Collected elements become one group; one element stays itself.
    OPtr<Path> a(NewRectPath(FixedRect{0, 0, kOne, kOne}));
    OPtr<Path> b(NewRectPath(FixedRect{2 * kOne, 0, 3 * kOne, kOne}));
    ::ElemHandle ha = reinterpret_cast<::ElemHandle>(GetElemHandle(a.get(), false));
    ::ElemHandle hb = reinterpret_cast<::ElemHandle>(GetElemHandle(b.get(), false));
    // Nothing has been collected yet, so there is no group to make and the answer is null.
    EXPECT_EQ(cb_->vtbl->IWINewGroupFromGrouped(cb_), nullptr);
    ASSERT_EQ(cb_->vtbl->IWIInsertGroupedElem(cb_, ha), 1);
    EXPECT_EQ(cb_->vtbl->IWINewGroupFromGrouped(cb_), ha);
    // ha is collected again because the call above emptied the collection when it handed ha back.
    // Had it stayed in, the new group would hold it twice, and the sibling of ha checked below
    // would not be hb.
    ASSERT_EQ(cb_->vtbl->IWIInsertGroupedElem(cb_, ha), 1);
    ASSERT_EQ(cb_->vtbl->IWIInsertGroupedElem(cb_, hb), 1);
    ::ElemHandle group = cb_->vtbl->IWINewGroupFromGrouped(cb_);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(cb_->vtbl->IWIElemType(cb_, group), 7);
    // Members stand in the order in which they were collected, ha first and hb after it.
    EXPECT_EQ(cb_->vtbl->IWIGetElemFirstChild(cb_, group), ha);
    EXPECT_EQ(cb_->vtbl->IWIGetElemSibling(cb_, ha), hb);
    ::ElemHandle empty = cb_->vtbl->IWINewGroup(cb_, 1);
    EXPECT_EQ(cb_->vtbl->IWIElemType(cb_, empty), 7);
    // The group goes into the document in one command.
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Group"), 1);
    EXPECT_EQ(cb_->vtbl->IWICmdInsertElem(cb_, group), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    EXPECT_EQ(LayerCount(), 2);
    // The collected group goes in as one element with its two members, so the layer has 2 elements
    // and not 3.
    EXPECT_EQ(layer_->GetElem(1)->GetCount(), 2);
}

// Follows the unit slots from the default to a unit handler of the document's own, then adds a
// ruler origin. The last argument of the conversions chooses between an axis, 0 here, and a plain
// length, 2 here.
TEST_F(CallbackFrameTest, UnitsOfTheCurrentDocument) {
    // The unit names of the language resources.
    SetListStringLoader([](int32_t list, int32_t item) -> std::string {
        // Items count from 1, so item 3 is names[2], "inches". Any other list or item gives an
        // empty string.
        const char* names[] = {"points", "picas", "inches"};
        return list == 20160 && item >= 1 && item <= 3 ? names[item - 1] : "";
    });
    char buffer[300] = {};
    // The document has no "Units" value yet, so the names and conversions answer in points.
    ASSERT_EQ(cb_->vtbl->IWIGetUnitName(cb_, buffer), 1);
    EXPECT_STREQ(buffer, "points");
    cb_->vtbl->IWIUnitToString(cb_, 72 * kOne, 2, buffer);
    EXPECT_STREQ(buffer, "72");
    EXPECT_EQ(cb_->vtbl->IWIStringToUnit(cb_, "36", 2), 36 * kOne);
    OPtr<UnitHandler> own(NewUnitHandler());
    doc_->SetValue("Units", own.get());
    // The document uses this same object, so the changes made through the pointer below take
    // effect without setting the value again.
    UnitHandler* units = own.get();
    units->SetUnits(2);  // inches
    ASSERT_EQ(cb_->vtbl->IWIGetUnitName(cb_, buffer), 1);
    EXPECT_STREQ(buffer, "inches");
    cb_->vtbl->IWIUnitToString(cb_, 72 * kOne, 2, buffer);
    // An inch has 72 points, so 72 becomes "1" and, in the other direction, "0.5" becomes 36.
    EXPECT_STREQ(buffer, "1");
    EXPECT_EQ(cb_->vtbl->IWIStringToUnit(cb_, "0.5", 2), 36 * kOne);
    // The ruler origin counts on the axes.
    units->SetOrigin(72 * kOne, 0);
    // On an axis the origin is taken off before the conversion: (144 - 72) / 72 = 1. Reading "1"
    // back adds it again, 72 + 72 = 144.
    cb_->vtbl->IWIUnitToString(cb_, 144 * kOne, 0, buffer);
    EXPECT_STREQ(buffer, "1");
    EXPECT_EQ(cb_->vtbl->IWIStringToUnit(cb_, "1", 0), 144 * kOne);
    // Text that is no number gives 0. The length kind is used so that the origin of 72 does not
    // enter the result.
    EXPECT_EQ(cb_->vtbl->IWIStringToUnit(cb_, "none", 2), 0);
    // The loader is shared by the whole process and would otherwise go on answering in later
    // tests.
    SetListStringLoader(nullptr);
}

// Checks lists of element handles. These slots answer 0 for success and 0x80040001 for failure,
// the opposite of the main callback, where 1 means success.
TEST_F(CallbackFrameTest, ElementLists) {
    Path* a = AddRect(0, 0, kOne);
    Path* b = AddRect(2 * kOne, 0, kOne);
    ::ElemHandle ha = reinterpret_cast<::ElemHandle>(GetElemHandle(a, true));
    ::ElemHandle hb = reinterpret_cast<::ElemHandle>(GetElemHandle(b, true));
    ::PexElemList list = iw80_->vtbl->IWIListCreate(iw80_);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(iw80_->vtbl->IWIListInsertLast(iw80_, list, ha), 0);
    // The same handle may stand in a list more than once, so the count goes to 2.
    EXPECT_EQ(iw80_->vtbl->IWIListInsertLast(iw80_, list, ha), 0);
    int32_t count = 0;
    EXPECT_EQ(iw80_->vtbl->IWIListCount(iw80_, list, &count), 0);
    EXPECT_EQ(count, 2);
    gSink.clear();
    EXPECT_EQ(iw80_->vtbl->IWIListGetNthItem(iw80_, list, -1), nullptr);
    // The list holds two items, so 2 is the first index past its end. Reading there gives a quiet
    // null, while deleting there gives a failure code.
    EXPECT_EQ(iw80_->vtbl->IWIListGetNthItem(iw80_, list, 2), nullptr);
    EXPECT_TRUE(gSink.empty());
    EXPECT_EQ(iw80_->vtbl->IWIListDelNthItem(iw80_, list, 2), PexResult(0x80040001u));
    EXPECT_EQ(iw80_->vtbl->IWIListFindItem(iw80_, list, hb), -1);
    // One call replaces each occurrence of ha, which is why items 0 and 1 are both hb afterwards.
    EXPECT_EQ(iw80_->vtbl->IWIListReplaceItem(iw80_, list, ha, hb), 0);
    EXPECT_EQ(iw80_->vtbl->IWIListGetNthItem(iw80_, list, 0), hb);
    EXPECT_EQ(iw80_->vtbl->IWIListGetNthItem(iw80_, list, 1), hb);
    // Bit 0 of a list value is ignored; 1 is no list, without a message.
    auto marked = reinterpret_cast<::PexElemList>(reinterpret_cast<uintptr_t>(list) | 1);
    // Clearing bit 0 of the marked value gives the list back. The value 1 has nothing left once
    // the bit is cleared, so it is treated like null and refused without a message.
    EXPECT_EQ(iw80_->vtbl->IWIListCount(iw80_, marked, &count), 0);
    EXPECT_EQ(iw80_->vtbl->IWIListCount(iw80_, reinterpret_cast<::PexElemList>(1), &count), PexResult(0x80040001u));
    EXPECT_TRUE(gSink.empty());
    // A living object of another class. The slot has to test what kind of object it was given, and
    // this refusal does print a message.
    OPtr<Path> notList(NewRectPath(FixedRect{0, 0, kOne, kOne}));
    EXPECT_EQ(iw80_->vtbl->IWIListCount(iw80_, reinterpret_cast<::PexElemList>(notList.get()), &count),
              PexResult(0x80040001u));
    EXPECT_EQ(gSink.back(), "IWIListCount: invalid list.\n");
}

// Makes the operations fail from inside with three different codes. No exception may reach the
// plug-in, the user is told once per command, and a command in which something failed must not be
// committed, including what had succeeded before.
TEST_F(CallbackFrameTest, NoErrorLeavesAnOperationAndAFailedCommandRollsBack) {
    AddRect(0, 0, kOne);
    for (int32_t code : {-108, 10, 27}) {
        // The count of posted errors is checked anew for each code, so the previous round's entry
        // has to go first.
        ClearPendingErrors();
        ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Fails"), 1);
        ASSERT_EQ(cb_->vtbl->IWIBeginElemTraversal(cb_, 0, 0), 1);
        ::ElemHandle h = cb_->vtbl->IWINextElem(cb_);
        ASSERT_NE(h, nullptr);
        ::ElemHandle copy = cb_->vtbl->IWICopyElement(cb_, h);
        // This insertion succeeds before the faults begin. It is the half-done work that the end
        // of the command has to take back.
        ASSERT_EQ(cb_->vtbl->IWICmdInsertElem(cb_, copy), 1);
        // From here until the code is set back to 0, the guarded operations called below fail with
        // it.
        SetCallbackFaultForTesting(code);
        PexFixedPoint p{};
        // The slots return integers, fixed numbers and handles. Casting each to intptr_t allows
        // one check, since 0 and null are both the failure answer.
        const std::vector<std::function<intptr_t()>> calls = {
            [&] { return intptr_t(cb_->vtbl->IWICmdInsertElem(cb_, copy)); },
            [&] { return intptr_t(cb_->vtbl->IWICmdDeleteElem(cb_, h)); },
            [&] { return intptr_t(cb_->vtbl->IWICopyElement(cb_, h)); },
            [&] { return intptr_t(cb_->vtbl->IWIElemType(cb_, h)); },
            [&] { return intptr_t(cb_->vtbl->IWIElemBBox(cb_, h, &p, &p)); },
            [&] { return intptr_t(cb_->vtbl->IWIGetElemParent(cb_, h)); },
            [&] { return intptr_t(cb_->vtbl->IWIBeginElemTraversal(cb_, 0, 0)); },
            [&] { return intptr_t(iw80_->vtbl->IWIListCreate(iw80_)); },
            [&] { return intptr_t(cb_->vtbl->IWISetCustomData(cb_, h, "Data", "ab", 2)); },
            [&] {
                char out[4];
                return intptr_t(cb_->vtbl->IWIGetCustomData(cb_, h, "Data", out, 4));
            },
            [&] { return intptr_t(cb_->vtbl->IWIGetViewRect(cb_, &p, &p)); },
            [&] { return intptr_t(cb_->vtbl->IWISetViewRect(cb_)); },
            [&] { return intptr_t(cb_->vtbl->IWIGetDocPrefs(cb_, nullptr, nullptr)); },
            [&] { return intptr_t(cb_->vtbl->IWIFindElemAtPoint(cb_, &p)); },
            [&] { return intptr_t(cb_->vtbl->IWIGetPickDistance(cb_, &p, 1, 0, 0, 1)); },
            [&] { return intptr_t(cb_->vtbl->IWIViewHitElem(cb_, &p)); },
            [&] { return intptr_t(cb_->vtbl->IWIElemMeasure(cb_, nullptr, &p)); },
        };
        for (const auto& call : calls)
            EXPECT_EQ(call(), 0) << code;
        // All the calls above failed, yet a single error was posted. The first failure marks the
        // command as reported and the later ones stay quiet.
        EXPECT_EQ(PendingErrorCount(), 1) << "posted once per command";
        SetCallbackFaultForTesting(0);
        // The fault is already off, so the null comes from the failed command and not from a new
        // error.
        EXPECT_EQ(cb_->vtbl->IWINextElem(cb_), nullptr) << "a failed command walks no further";
        cb_->vtbl->IWIEndCommand(cb_);
        // The end of the command rolls back: the copy inserted before the faults is gone, and the
        // square, whose deletion was tried, is still there.
        EXPECT_EQ(LayerCount(), 1) << "nothing half done";
        CbkEndPluginCall();
    }
    ClearPendingErrors();
}

// The C plug-in, built against the SDK headers alone, loaded by the host
// and run as a menu item: three offset copies of the selected rectangle in
// one undo step named as the plug-in asked.
TEST_F(CallbackFrameTest, APlugInEditsTheDocumentInOneCommand) {
    // The interfaces have to be given back before their host stops. Clearing the members keeps
    // TearDown from releasing them a second time.
    iw80_->vtbl->Release(iw80_);
    iw90_->vtbl->Release(iw90_);
    iw80_ = nullptr;
    iw90_ = nullptr;
    StopModletHost(true);
    // The copy is made while no host is running, since the plug-in folder is searched when a host
    // starts.
    fs::copy_file(fs::path(PluginDir()) / "offset_copies.m32", root_ / "plugins" / "offset_copies.m32");
    const fs::path marker = root_ / "marker";
    ::setenv("IW_SAMPLE_MARKER", marker.c_str(), 1);
    StartModletHost(kModletStartFull);
    ::IPexDictionary* item = nullptr;
    // The item is looked up by its path because other modules may have reported entries of their
    // own to the same list.
    for (const auto& [path, entry] : gEntries)
        if (path == "Sample Edits/Offset Copies")
            item = entry;
    ASSERT_NE(item, nullptr);
    Path* rect = AddRect(100 * kOne, 100 * kOne, 40 * kOne);
    OPtr<List> selection(NewObject<List>(classid::kElement));
    selection->Append(rect);
    doc_->SetSelection(selection.get(), true);
    doc_->SnapshotSelection(false, false);
    const int32_t before = doc_->GetCommandStack()->Count();
    RunModletItem(item, false);
    ::unsetenv("IW_SAMPLE_MARKER");
    std::ifstream in(marker);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "offset 1 3");
    // The plug-in walked the rectangle's outline through the host.
    std::getline(in, line);
    // rfind with position 0 matches at the start of the line alone, so this is a test for a
    // prefix. The square runs from 100 to 140, so the corner "140 140" has to appear, and the
    // closing Z shows a closed outline.
    EXPECT_EQ(line.rfind("outline M ", 0), 0u) << line;
    EXPECT_NE(line.find(" 140 140"), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 2), " Z") << line;
    ASSERT_EQ(LayerCount(), 4);
    FixedRect box;
    layer_->GetElem(3)->GetBBox(2, &box);
    // The third copy again: 100 + 3 * 10 = 130.
    EXPECT_EQ(box.x0, 130 * kOne);
    // The plug-in gave each copy its step as custom data.
    for (int32_t k = 1; k <= 3; ++k) {
        // The step is read back under the plain name the plug-in used, from elements 1 to 3;
        // element 0 is the original.
        int32_t step = 0;
        EXPECT_TRUE(GetModletCustomData(layer_->GetElem(k), "OffsetStep", &step, sizeof step));
        EXPECT_EQ(step, k);
    }
    ASSERT_EQ(doc_->GetCommandStack()->Count(), before + 1);
    EXPECT_EQ(doc_->GetCommandStack()->Top()->GetName(), MNameIntern("Offset Copies"));
    EXPECT_EQ(CbkHandleCount(), 0u) << "the call's handles went with it";
    doc_->UndoCommand();
    EXPECT_EQ(LayerCount(), 1);
    // The pointer from SetUp came from the host stopped above, so it is taken anew from the
    // running one.
    cb_ = GetHostIwCallbackObject();
}


// Custom data through the callback's two slots: blobs under the plug-in's
// name, the note, the saved copy, removal, bounds, layer data, undo, and the
// data read back from the saved document.
TEST_F(CallbackFrameTest, CustomDataIsKeptOnTheElementAndSavedWithIt) {
    // Two elements are needed: the second is saved as data of the first, and also shows that data
    // set on one is not found on the other.
    AddRect(0, 0, kOne);
    AddRect(4 * kOne, 0, kOne);
    ASSERT_EQ(cb_->vtbl->IWIBeginElemTraversal(cb_, 0, 0), 1);
    ::ElemHandle h = cb_->vtbl->IWINextElem(cb_);
    ::ElemHandle other = cb_->vtbl->IWINextElem(cb_);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(other, nullptr);
    auto set = cb_->vtbl->IWISetCustomData;
    auto get = cb_->vtbl->IWIGetCustomData;

    // A fixed seed gives the same bytes on each run, since the generator's sequence is laid down
    // by the standard.
    std::mt19937 random(146);
    std::vector<uint8_t> bytes(1024);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    // Larger than the 1024 bytes a blob may have, so the request for 1025 bytes below cannot
    // overrun it even if it were wrongly granted.
    uint8_t buffer[1100];

    // Without a command the document element is not changed.
    EXPECT_EQ(set(cb_, h, "ShadowInfo", bytes.data(), 140), 0);
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Data"), 1);
    EXPECT_EQ(set(cb_, h, "ShadowInfo", bytes.data(), 140), 1);
    // 1024 bytes is the largest size accepted; 1025 stands among the refused cases below.
    EXPECT_EQ(set(cb_, h, "Full", bytes.data(), 1024), 1);
    EXPECT_EQ(set(cb_, h, "SetName", "abc", 4), 1);
    // The size given is larger than the 12 bytes of the literal, so the note has to be read as a
    // terminated string. Copying 64 bytes would run past its end.
    EXPECT_EQ(set(cb_, h, "note", "hello world", 64), 1);
    // For this name the data argument is the element handle itself, not a pointer to one. Reading
    // it back works the other way round and writes a handle into the buffer.
    EXPECT_EQ(set(cb_, h, "SavedObj", other, 1), 1);
    struct Refused {
        const char* name;
        const void* data;
        int32_t size;
    };
    // In order: one byte over the limit, an empty name, no name, no data with size 0 under a
    // general name, and a negative size.
    for (const Refused& r : {Refused{"Big", bytes.data(), 1025}, Refused{"", bytes.data(), 4},
                             Refused{nullptr, bytes.data(), 4}, Refused{"ShadowInfo", nullptr, 0},
                             Refused{"Neg", bytes.data(), -1}})
        EXPECT_EQ(set(cb_, h, r.name, r.data, r.size), 0) << (r.name ? r.name : "(null)") << " " << r.size;

    // Reads: the smaller of the stored size and the buffer; the rest of the
    // buffer is left alone.
    std::memset(buffer, 0xEE, sizeof buffer);
    // 140 bytes are stored and 1024 offered, so 140 are copied. The filler 0xEE still standing at
    // index 140 shows that the rest was not cleared.
    EXPECT_EQ(get(cb_, h, "ShadowInfo", buffer, 1024), 1);
    EXPECT_EQ(0, std::memcmp(buffer, bytes.data(), 140));
    EXPECT_EQ(buffer[140], 0xEE);
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(get(cb_, h, "Full", buffer, 10), 1);
    EXPECT_EQ(0, std::memcmp(buffer, bytes.data(), 10));
    EXPECT_EQ(buffer[10], 0xEE);
    // A buffer size over the limit is refused as a whole and not cut down to 1024, although the
    // data would fit.
    EXPECT_EQ(get(cb_, h, "Full", buffer, 1025), 0);
    EXPECT_EQ(get(cb_, h, "Full", nullptr, 10), 0);
    EXPECT_EQ(get(cb_, h, "Missing", buffer, 10), 0);
    EXPECT_EQ(get(cb_, other, "ShadowInfo", buffer, 10), 0) << "data belongs to one element";
    char note[8];
    EXPECT_EQ(get(cb_, h, "note", note, sizeof note), 1);
    // Eight bytes hold seven characters and the terminator, so "hello world" comes back as "hello
    // w".
    EXPECT_STREQ(note, "hello w") << "cut to the buffer with its terminator";
    ::ElemHandle saved = nullptr;
    EXPECT_EQ(get(cb_, h, "SavedObj", &saved, sizeof saved), 1);
    ASSERT_NE(saved, nullptr);
    // A change to the other element later on must not alter what was saved, hence a copy with a
    // handle of its own and the same type.
    EXPECT_NE(saved, other) << "a copy is saved";
    EXPECT_EQ(cb_->vtbl->IWIElemType(cb_, saved), cb_->vtbl->IWIElemType(cb_, other));

    // Size 0 removes the note and "SetName" only.
    EXPECT_EQ(set(cb_, h, "note", nullptr, 0), 1);
    EXPECT_EQ(get(cb_, h, "note", note, sizeof note), 0);
    EXPECT_EQ(set(cb_, h, "SetName", nullptr, 0), 1);
    EXPECT_EQ(get(cb_, h, "SetName", buffer, 4), 0);
    // Under a general name size 0 is an error and not a removal; the read that follows shows the
    // data is still there.
    EXPECT_EQ(set(cb_, h, "Full", nullptr, 0), 0);
    EXPECT_EQ(get(cb_, h, "Full", buffer, 4), 1);
    // A null data pointer with a size removes a general name.
    EXPECT_EQ(set(cb_, h, "Full", nullptr, 8), 1);
    EXPECT_EQ(get(cb_, h, "Full", buffer, 4), 0);

    // Layer data: the first argument is an index into the block's layers.
    EXPECT_EQ(set(cb_, reinterpret_cast<::ElemHandle>(intptr_t(99)), "IWXLayerData", "L", 2), 0);
    // With this name the first argument is no handle but a number, so null means layer 0. The 99
    // above is past the last layer and is refused.
    EXPECT_EQ(set(cb_, nullptr, "IWXLayerData", "L", 2), 1);
    char layerData[2] = {};
    EXPECT_EQ(get(cb_, nullptr, "IWXLayerData", layerData, 2), 1);
    EXPECT_STREQ(layerData, "L");
    cb_->vtbl->IWIEndElemTraversal(cb_);
    cb_->vtbl->IWIEndCommand(cb_);
    CbkEndPluginCall();

    // The stored element holds the blob under its prefixed name; the data
    // comes back from the saved document.
    Element* stored = layer_->GetElem(0);
    Object* blob = nullptr;
    // The name on the element is "IWXCD_" followed by the plug-in's name. GetModletCustomData
    // below is given the name without the prefix.
    ASSERT_TRUE(stored->HasAttr(MNameIntern("IWXCD_ShadowInfo"), &blob));
    EXPECT_EQ(BlobByteCount(blob), 140);
    OPtr<Object> reread = test::ContainerRoundTrip(stored, "KVX5");
    Element* copy = ObjectCast<Element>(reread.get());
    ASSERT_NE(copy, nullptr);
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_TRUE(GetModletCustomData(copy, "ShadowInfo", buffer, 140));
    EXPECT_EQ(0, std::memcmp(buffer, bytes.data(), 140));
    // "Full" was removed before the command ended, so neither the stored element nor its saved
    // form may have it.
    EXPECT_FALSE(GetModletCustomData(copy, "Full", buffer, 4));

    // The change is one undo step: undoing takes the data away again.
    doc_->UndoCommand();
    EXPECT_FALSE(GetModletCustomData(layer_->GetElem(0), "ShadowInfo", buffer, 4));
}


// A document view that reports a fixed visible area and pixel size.
class AreaView final : public DocumentView {
public:
    // The test hands in the two values that the callback asks of a view; the other overrides give
    // fixed neutral answers.
    AreaView(FixedRect visible, Fixed pixel) : visible_(visible), pixel_(pixel) {}
    // Kind tests of a board value take every document view as the program's.
    int32_t GetClassId() const override { return classid::kGrafView; }
    const MetaClass* GetMetaClass() const override { return GetClassRecord(classid::kGrafView); }
    DocMan* GetDocMan() const override { return nullptr; }
    bool GetBoardFlag(std::string_view) const override { return false; }
    void SetBoardKey(std::string_view) override {}
    void ClearBoardKey(std::string_view) override {}
    bool GetVisibleDocRect(FixedRect* out) const override {
        *out = visible_;
        // An area without width or height is reported as not visible although the rectangle has
        // been written. The second case below relies on that: x0 and x1 are both 0.
        return visible_.x0 < visible_.x1 && visible_.y0 < visible_.y1;
    }
    void GetVisibleCenter(FixedPoint& out) override { out = FixedPoint{}; }
    Fixed GetPixelSize() const override { return pixel_; }
    Fixed GetZoom() override { return kOne; }
    int32_t GetDrawEnvClassId() const override { return 0; }
    void RedrawArea(const FixedRect&) override {}
    void PrepareOffscreen() override {}
    void ZoomTo(bool, const FixedRect&, FixedPoint, int32_t) override {}
    void ShowNamedCursor(const char*) override {}
    void ShowDrawProgress(DrawInfo&) override {}
    DrawEnvZero* GetDrawEnv() const override { return nullptr; }

private:
    FixedRect visible_;
    Fixed pixel_;
};

// The active view's visible area split into its corners, and its pixel
// size; without a document, or without a view, both answer 0.
TEST_F(CallbackFrameTest, TheActiveViewsAreaAndPixelSize) {
    // The value 7 marks corners that have not been written, so the zeros expected for a hidden
    // view cannot be left over from the initialisation.
    PexFixedPoint topLeft{7, 7}, bottomRight{7, 7};
    EXPECT_EQ(cb_->vtbl->IWIGetViewRect(cb_, &topLeft, &bottomRight), 0) << "no view yet";
    EXPECT_EQ(cb_->vtbl->IWISetViewRect(cb_), 0);
    struct Case {
        FixedRect visible;
        Fixed pixel;
        int32_t shown;
        // The value expected from IWISetViewRect. That slot takes no rectangle here and answers
        // the pixel size of the view.
        Fixed answeredPixel;
    } cases[] = {
        {{-10 * kOne, 20 * kOne, 600 * kOne, 400 * kOne}, kOne / 2, 1, kOne / 2},
        {{0, 0, 0, 300 * kOne}, kOne, 0, kOne},
        {{5 * kOne, 5 * kOne, 6 * kOne, 6 * kOne}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        OPtr<AreaView> view(new AreaView(c.visible, c.pixel));
        doc_->SetValue("ActiveView", view.get());
        EXPECT_EQ(cb_->vtbl->IWIGetViewRect(cb_, &topLeft, &bottomRight), c.shown);
        // When nothing is visible both corners have to be zero. In the second case the view itself
        // reports y1 = 300, and that must not come through.
        const FixedRect want = c.shown ? c.visible : FixedRect{};
        EXPECT_EQ(topLeft.x, want.x0);
        EXPECT_EQ(topLeft.y, want.y0);
        EXPECT_EQ(bottomRight.x, want.x1);
        EXPECT_EQ(bottomRight.y, want.y1);
        EXPECT_EQ(cb_->vtbl->IWIGetViewRect(cb_, nullptr, nullptr), c.shown) << "corners are optional";
        // The pixel size does not depend on the area: the second case answers a full pixel
        // although nothing is visible, and the third passes on a pixel size of 0.
        EXPECT_EQ(cb_->vtbl->IWISetViewRect(cb_), c.answeredPixel);
        // Taken out of the document again before this round's view is let go, so the next round
        // starts without it.
        doc_->SetValue("ActiveView", nullptr);
    }
    SetCurrentDocMan(nullptr);
    EXPECT_EQ(cb_->vtbl->IWIGetViewRect(cb_, &topLeft, &bottomRight), 0);
    EXPECT_EQ(cb_->vtbl->IWISetViewRect(cb_), 0);
    SetCurrentDocMan(doc_.get());
}


// The document's file state: the record's three fields are written, its
// other bytes left; without a document the slot answers 0 and writes
// nothing.
TEST_F(CallbackFrameTest, TheDocumentsFileStateFillsItsThreeFields) {
    // Ten bytes with the fields at 4 and 5 (a 16-bit number), 6 and 7. The filler 0xAA makes any
    // other byte that is written show up.
    uint8_t record[10];
    char path[260];
    std::memset(record, 0xAA, sizeof record);
    std::memset(path, 'x', sizeof path);
    doc_->SetModified(false);
    // The resolution is stored in the document as text and reaches the plug-in as a number.
    OPtr<MString> resolution(NewMString("300"));
    doc_->SetValue("TargetResolution", resolution.get());
    ASSERT_EQ(cb_->vtbl->IWIGetDocPrefs(cb_, path, record), 1);
    int16_t read = 0;
    // Copied with memcpy because a place inside a byte array need not be aligned for a 16-bit
    // read.
    std::memcpy(&read, record + 4, 2);
    EXPECT_EQ(read, 300);
    EXPECT_EQ(record[6], 0xAA) << "no files";
    // A flag that does not hold is left as it was and not set to 0. A caller therefore has to
    // clear the record beforehand to read the flags correctly.
    EXPECT_EQ(record[7], 0xAA) << "no unsaved changes";
    for (int i : {0, 1, 2, 3, 8, 9})
        EXPECT_EQ(record[i], 0xAA) << i;
    EXPECT_EQ(path[0], 'x') << "a document without a file leaves the path";
    doc_->SetModified(true);
    ASSERT_EQ(cb_->vtbl->IWIGetDocPrefs(cb_, nullptr, record), 1);
    EXPECT_EQ(record[7], 1);
    EXPECT_EQ(cb_->vtbl->IWIGetDocPrefs(cb_, nullptr, nullptr), 1) << "both outputs are optional";
    SetCurrentDocMan(nullptr);
    // Filled again because the call above set byte 7 to 1, which would hide whether this one
    // writes to it.
    std::memset(record, 0xAA, sizeof record);
    EXPECT_EQ(cb_->vtbl->IWIGetDocPrefs(cb_, path, record), 0);
    EXPECT_EQ(record[7], 0xAA);
    SetCurrentDocMan(doc_.get());
}


// The element under a point: the document's pick, one handle per element
// (the traversal's own), null over empty space and without a document.
TEST_F(CallbackFrameTest, TheElementUnderAPoint) {
    // The pick tests fills through the current drawing port.
    RecordingPort port;
    SetCurrentPort(&port);
    OPtr<Object> fill(test::Fill(0, 0, 0, 65535));
    // Both squares get a fill, because the points tested lie in their interiors and the pick tests
    // fills. They cover 0 to 40 and 100 to 140 in x, and 0 to 40 in y.
    test::SetFill(AddRect(0, 0, 40 * kOne), fill.get());
    test::SetFill(AddRect(100 * kOne, 0, 40 * kOne), fill.get());
    // The handles come from a traversal, so the comparisons below also show that a pick returns
    // the handle already given out for an element.
    ASSERT_EQ(cb_->vtbl->IWIBeginElemTraversal(cb_, 0, 0), 1);
    ::ElemHandle first = cb_->vtbl->IWINextElem(cb_);
    ::ElemHandle second = cb_->vtbl->IWINextElem(cb_);
    cb_->vtbl->IWIEndElemTraversal(cb_);
    struct Case {
        Fixed x, y;
        ::ElemHandle want;
    } cases[] = {
        {20 * kOne, 20 * kOne, first},    // inside the first
        {120 * kOne, 20 * kOne, second},  // inside the second
        {70 * kOne, 300 * kOne, nullptr},  // empty space
    };
    for (const Case& c : cases) {
        const PexFixedPoint p{c.x, c.y};
        EXPECT_EQ(cb_->vtbl->IWIFindElemAtPoint(cb_, &p), c.want) << c.x / kOne << "," << c.y / kOne;
        // With these arguments this slot answers the element that was hit, as a handle, just like
        // IWIFindElemAtPoint; it does not answer a distance.
        EXPECT_EQ(cb_->vtbl->IWIGetPickDistance(cb_, &p, 0, 0, 0, 1), c.want);
    }
    EXPECT_EQ(cb_->vtbl->IWIFindElemAtPoint(cb_, nullptr), nullptr);
    SetCurrentDocMan(nullptr);
    const PexFixedPoint p{0, 20 * kOne};
    EXPECT_EQ(cb_->vtbl->IWIFindElemAtPoint(cb_, &p), nullptr);
    SetCurrentDocMan(doc_.get());
    // The port is a local object, so it must stop being the current one before the test returns.
    SetCurrentPort(nullptr);
}


// --- Outlines, part locations, the document filter and the frame's walks

struct OutlineStep {
    // One callback received: M and L carry a point (2 values), C two control points and the end
    // point (6), Z nothing. The values stay in fixed units, 65536 to the point, as doubles.
    char kind;
    std::vector<double> values;
};
// This and the next three functions append to the vector that is passed as the user argument of
// IWIElemPathForAll. A wrong pointer there would go unnoticed by the compiler because of the cast.
int32_t OutlineMove(const PexFixedPoint* p, void* user) {
    static_cast<std::vector<OutlineStep>*>(user)->push_back({'M', {double(p->x), double(p->y)}});
    return 1;
}
int32_t OutlineLine(const PexFixedPoint* p, void* user) {
    static_cast<std::vector<OutlineStep>*>(user)->push_back({'L', {double(p->x), double(p->y)}});
    return 1;
}
// The order is the handle leaving the start point, the handle entering the end point, then the end
// point; the expected values are built in the same order.
int32_t OutlineCurve(const PexFixedPoint* a, const PexFixedPoint* b, const PexFixedPoint* e, void* user) {
    static_cast<std::vector<OutlineStep>*>(user)->push_back(
        {'C', {double(a->x), double(a->y), double(b->x), double(b->y), double(e->x), double(e->y)}});
    return 1;
}
int32_t OutlineClose(void* user) {
    static_cast<std::vector<OutlineStep>*>(user)->push_back({'Z', {}});
    return 1;
}

// Seeded paths (corners and curves, open and closed) under seeded matrices:
// the steps the plug-in receives against the path's points mapped in double
// precision.
TEST_F(CallbackFrameTest, TheOutlineReachesThePluginsCallbacksUnderItsMatrix) {
    // A fixed seed repeats the same sixty paths and matrices with a given standard library, so a
    // failing round number can be looked up again.
    std::mt19937 rng(148);
    std::uniform_int_distribution<int> coord(-300, 300), count(2, 6), coin(0, 1);
    std::uniform_real_distribution<double> lin(-2.0, 2.0), shift(-100.0, 100.0);
    for (int round = 0; round < 60; ++round) {
        const bool closed = coin(rng) != 0;
        // The path is made with a single placeholder point, because this is where it is set to be
        // open or closed. The point is then overwritten and the others are appended.
        OPtr<Path> path(test::Polyline({{0, 0}}, closed));
        path->Points()[0].anchor = FixedPoint{coord(rng) * kOne, coord(rng) * kOne};
        // Both handles have to move with the anchor. Left at the origin they would turn the
        // segments at this point into curves.
        path->Points()[0].in = path->Points()[0].out = path->Points()[0].anchor;
        const int n = count(rng);
        for (int i = 1; i < n; ++i)
            path->AppendPoint(MakeCornerPoint(coord(rng) * kOne, coord(rng) * kOne));
        for (int i = 0; i < n; ++i)
            if (coin(rng)) {
                PathPoint& p = path->Points()[i];
                // The | 1 makes the number odd and so not 0: 12 becomes 13 and gives an offset of
                // 3.25. Together with the fixed 3 and -5 this keeps both handles off the anchor,
                // so the point always bends its segments.
                p.out = FixedPoint{p.anchor.x + (coord(rng) | 1) * kOne / 4, p.anchor.y + 3 * kOne};
                p.in = FixedPoint{p.anchor.x - 5 * kOne, p.anchor.y + (coord(rng) | 1) * kOne / 4};
            }
        const double a = lin(rng), b = lin(rng), c = lin(rng), d = lin(rng), tx = shift(rng), ty = shift(rng);
        // Rounds 0, 4, 8 and so on pass no matrix, 15 of the 60, and then the points have to
        // arrive unchanged.
        const bool withMatrix = round % 4 != 0;
        PexFixedMatrix m{};
        FixedMatrix fm;
        MtxSetValues(fm, Fixed(a * kOne), Fixed(b * kOne), Fixed(c * kOne), Fixed(d * kOne), Fixed(tx * kOne),
                      Fixed(ty * kOne));
        // The plug-in's matrix type is filled byte by byte from the host's, so both have to hold
        // the same fields in the same order.
        std::memcpy(&m, &fm, sizeof m);
        // The factors are taken back from the fixed matrix and not from a to d. The conversion
        // cuts off up to 1/65536, which at a coordinate of 300 makes up to 300 fixed units, far
        // more than the tolerance of 4.
        const double ma = withMatrix ? fm.a / 65536.0 : 1, mb = withMatrix ? fm.b / 65536.0 : 0,
                     mc = withMatrix ? fm.c / 65536.0 : 0, md = withMatrix ? fm.d / 65536.0 : 1,
                     mtx = withMatrix ? fm.tx / 65536.0 : 0, mty = withMatrix ? fm.ty / 65536.0 : 0;
        auto map = [&](FixedPoint p, std::vector<double>& out) {
            const double x = p.x / 65536.0, y = p.y / 65536.0;
            // Points are row vectors: x' = a * x + c * y + tx, and y' = b * x + d * y + ty.
            out.push_back((ma * x + mc * y + mtx) * 65536.0);
            out.push_back((mb * x + md * y + mty) * 65536.0);
        };
        std::vector<OutlineStep> expected;
        const PathPoint* pts = path->Points();
        expected.push_back({'M', {}});
        map(pts[0].anchor, expected.back().values);
        // A closed path has one segment more, from its last point back to the first; the index
        // modulo n below provides that end point.
        const int segments = closed ? n : n - 1;
        for (int s = 0; s < segments; ++s) {
            const PathPoint& from = pts[s];
            const PathPoint& to = pts[(s + 1) % n];
            // A segment is a line when the handle leaving its start and the handle entering its
            // end both lie on their anchors. One handle off its anchor is enough for a curve.
            if (from.out == from.anchor && to.in == to.anchor) {
                expected.push_back({'L', {}});
            } else {
                expected.push_back({'C', {}});
                map(from.out, expected.back().values);
                map(to.in, expected.back().values);
            }
            map(to.anchor, expected.back().values);
        }
        if (closed)
            expected.push_back({'Z', {}});

        std::vector<OutlineStep> got;
        ::ElemHandle h = reinterpret_cast<::ElemHandle>(GetElemHandle(path.get(), false));
        ASSERT_EQ(cb_->vtbl->IWIElemPathForAll(cb_, h, withMatrix ? &m : nullptr, &got, OutlineMove, OutlineLine,
                                               OutlineCurve, OutlineClose),
                  1);
        // Ends the test on a difference in length, because the loop indexes both vectors by the
        // length of got.
        ASSERT_EQ(got.size(), expected.size()) << "round " << round;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, expected[i].kind) << "round " << round << " step " << i;
            ASSERT_EQ(got[i].values.size(), expected[i].values.size());
            // With a matrix, rounding in fixed arithmetic may cost up to 4 units, 4/65536 of a
            // point; without one the coordinates have to match exactly.
            for (size_t v = 0; v < got[i].values.size(); ++v)
                EXPECT_NEAR(got[i].values[v], expected[i].values[v], withMatrix ? 4.0 : 0.0)
                    << "round " << round << " step " << i;
        }
        // Runs while this round's path still exists, since the path is released at the end of the
        // loop body.
        CbkSweepHandles();
    }
    // Missing callbacks skip their steps; a stale handle and a fault inside
    // give 0 without an error for the user.
    OPtr<Path> square(NewRectPath(FixedRect{0, 0, kOne, kOne}));
    ::ElemHandle h = reinterpret_cast<::ElemHandle>(GetElemHandle(square.get(), false));
    std::vector<OutlineStep> got;
    // The callbacks for moves, curves and the close are null, so just the lines of the square
    // arrive.
    EXPECT_EQ(cb_->vtbl->IWIElemPathForAll(cb_, h, nullptr, &got, nullptr, OutlineLine, nullptr, nullptr), 1);
    EXPECT_FALSE(got.empty());
    for (const OutlineStep& s : got)
        EXPECT_EQ(s.kind, 'L');
    // The address of a real variable that is no handle. It has to be refused because it is not
    // registered, not because it cannot be read.
    int fake = 0;
    EXPECT_EQ(cb_->vtbl->IWIElemPathForAll(cb_, reinterpret_cast<::ElemHandle>(&fake), nullptr, &got, OutlineMove,
                                           OutlineLine, OutlineCurve, OutlineClose),
              0);
    EXPECT_TRUE(Said("IWIElemPathForAll: invalid element.\n"));
    SetCallbackFaultForTesting(-108);
    EXPECT_EQ(cb_->vtbl->IWIElemPathForAll(cb_, h, nullptr, &got, OutlineMove, OutlineLine, OutlineCurve,
                                           OutlineClose),
              0);
    SetCallbackFaultForTesting(0);
    // This differs from the operations in the command test, where a failure is posted to the user:
    // here the plug-in gets a 0 and nothing more happens.
    EXPECT_FALSE(GetCbkState().errorReported) << "an outline failure is not reported";
}

// Points are counted from 1 and segments from 0. Part 4 is therefore the last corner, p[3], and
// 0x01000000 is the segment from p[0] to p[1].
TEST_F(CallbackFrameTest, PartLocationsOfPointsAndSegments) {
    OPtr<Path> square(NewRectPath(FixedRect{10 * kOne, 10 * kOne, 30 * kOne, 30 * kOne}));
    ::ElemHandle h = reinterpret_cast<::ElemHandle>(GetElemHandle(square.get(), false));
    const PathPoint* p = square->Points();
    const FixedPoint a0 = p[0].anchor, a1 = p[1].anchor;
    const struct {
        // The parameter runs from 0 to kOne along a segment, so kOne / 2 is the middle and kOne
        // the end point a1. For points it is 0 here.
        int32_t part, parameter, answer;
        FixedPoint at;
    } cases[] = {
        {1, 0, 1, a0},
        {4, 0, 1, p[3].anchor},
        {5, 0, 0, {0, 0}},                                     // past the points
        {0x01000000, kOne / 2, 1, {(a0.x + a1.x) / 2, (a0.y + a1.y) / 2}},  // segment 0, half way
        {0x01000000, kOne, 1, a1},
        {0x01000007, 0, 0, {0, 0}},                            // no such segment
        {0x05000000, 0, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        // The 77 shows that a failed call writes as well: a part that does not exist leaves (0,
        // 0), not the caller's old values.
        PexFixedPoint at{77, 77};
        EXPECT_EQ(cb_->vtbl->IWIGetPartLocation(cb_, h, c.part, c.parameter, &at), c.answer) << std::hex << c.part;
        EXPECT_EQ(at.x, c.at.x) << std::hex << c.part;
        EXPECT_EQ(at.y, c.at.y) << std::hex << c.part;
    }
    PexFixedPoint at{77, 77};
    EXPECT_EQ(cb_->vtbl->IWIGetPartLocation(cb_, nullptr, 1, 0, &at), 0);
    EXPECT_EQ(at.x, 0);
    SetCallbackFaultForTesting(10);
    EXPECT_EQ(cb_->vtbl->IWIGetPartLocation(cb_, h, 1, 0, &at), 0);
    SetCallbackFaultForTesting(0);
    // As with the outline, a fault inside gives the answer 0 without an error being reported.
    EXPECT_FALSE(GetCbkState().errorReported);
}

// An element that records another document's context is not reported by
// the traversal (unless bit 5 asks for every element) nor by navigation.
TEST_F(CallbackFrameTest, TheDocumentContextFiltersTraversalAndNavigation) {
    DocMan other;
    Path* foreign = nullptr;
    {
        // While the scope is open, new elements record the other document's context. Its end at
        // the closing brace makes the next square one of the current document's own, although both
        // go into the same layer.
        CurrentDocContextScope scope(&other);
        foreign = AddRect(0, 0, kOne);
    }
    ASSERT_EQ(foreign->GetDocContext(), &other);
    Path* own = AddRect(4 * kOne, 0, kOne);
    ASSERT_NE(own->GetDocContext(), &other);
    // Walks with the given flags and collects the elements themselves instead of their handles, so
    // the result can be compared with the paths made above. A begin that fails counts as an empty
    // walk.
    auto walk = [&](uint32_t flags) {
        std::vector<Object*> seen;
        if (iw90_->vtbl->IWIBeginElemTraversal(iw90_, flags) != 1)
            return seen;
        while (::ElemHandle h = cb_->vtbl->IWINextElem(cb_))
            seen.push_back(CbkFindHandle(h)->element);
        return seen;
    };
    EXPECT_EQ(walk(0), std::vector<Object*>{own});
    // 32 is bit 5: each element is reported, and the foreign one comes first because it was
    // inserted first.
    EXPECT_EQ(walk(32), (std::vector<Object*>{foreign, own}));
    ::ElemHandle first = cb_->vtbl->IWIGetLayerFirstElem(cb_, doc_->GetLayers()->IndexOf(layer_));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CbkFindHandle(first)->element, own) << "the foreign element is passed over";
    ::ElemHandle hForeign = reinterpret_cast<::ElemHandle>(GetElemHandle(foreign, true));
    ::ElemHandle next = cb_->vtbl->IWIGetElemSibling(cb_, hForeign);
    ASSERT_NE(next, nullptr);
    // Navigation may start from a foreign element. Just the results are filtered, so its next
    // sibling is found normally.
    EXPECT_EQ(CbkFindHandle(next)->element, own);
    // The element before own is the foreign one. It is skipped, and as nothing else comes before
    // it the answer is null.
    EXPECT_EQ(cb_->vtbl->IWIGetElemPriorSibling(cb_, next), nullptr);
    // A context that accepts every element owns the foreign one too.
    doc_->SetAcceptAll(true);
    EXPECT_EQ(walk(0), (std::vector<Object*>{foreign, own}));
    doc_->SetAcceptAll(false);
}

// First restarts a walk through CbkRecountTraversal, then checks when the current element adds its
// box to the area to be redrawn.
TEST_F(CallbackFrameTest, RecountingAndRedrawingTheCurrentElement) {
    AddRect(0, 0, kOne);
    Path* second = AddRect(4 * kOne, 0, kOne);
    AddRect(8 * kOne, 0, kOne);
    CbkState& s = GetCbkState();
    ASSERT_EQ(cb_->vtbl->IWIBeginElemTraversal(cb_, 0, 0), 1);
    EXPECT_EQ(CbkRecountTraversal(cb_), 4) << "three elements and the final null";
    // The new count becomes the budget of the walk, so the loop below can take its three elements
    // and the null without the warning about a changed document.
    EXPECT_EQ(s.stepBudget, 4);
    EXPECT_EQ(s.walker.flags & 0x104u, 0x104u);
    EXPECT_EQ(s.walker.depth, 0);
    int seen = 0;
    while (cb_->vtbl->IWINextElem(cb_))
        ++seen;
    EXPECT_EQ(seen, 3) << "the walk starts again from the first element";
    EXPECT_FALSE(Said("IWINextElem is finding more elements than expected due to db modification.\n"));

    // The current element's own box is redrawn only when asked; a plain
    // element's change shows nowhere else.
    OrderList* order = doc_->GetOrderList();
    ASSERT_NE(order, nullptr);
    ASSERT_EQ(cb_->vtbl->IWIBeginElemTraversal(cb_, 0, 0), 1);
    cb_->vtbl->IWINextElem(cb_);
    ::ElemHandle h = cb_->vtbl->IWINextElem(cb_);
    ASSERT_EQ(CbkFindHandle(h)->element, second);
    // Inserting the squares may already have left areas here, so the list is emptied to see what
    // the next calls add by themselves.
    order->ClearBounds();
    CbkInvalCurrentElement(false);
    EXPECT_TRUE(order->GetRedrawArea().empty()) << "nothing to redraw";
    CbkInvalCurrentElement(true);
    const std::vector<FixedRect> area = order->GetRedrawArea();
    ASSERT_EQ(area.size(), 1u);
    FixedRect box;
    // The area is compared with box 1 of the element, while the geometry checks elsewhere in these
    // tests use box 2.
    second->GetBBox(1, &box);
    EXPECT_EQ(area[0].x0, box.x0);
    EXPECT_EQ(area[0].x1, box.x1);
    cb_->vtbl->IWIEndElemTraversal(cb_);
    order->ClearBounds();
    // The traversal is over, so there is no current element and even the request to redraw it adds
    // nothing.
    CbkInvalCurrentElement(true);
    EXPECT_TRUE(order->GetRedrawArea().empty()) << "no current element";
}

}  // namespace
}  // namespace iw::callback_frame_test

namespace iw::callback_frame_test {
namespace {

// Two linked blocks share one text; the first shows "aaaa ", the second
// the rest. A block put in the first one's place joins the chain: its
// text takes the first one's range, and undo gives the range back.
TEST_F(CallbackFrameTest, ALinkedBlockReplacedByABlockKeepsTheChain) {
    AddFixedMetricFamily("Inkwright Fixed Metric");
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Inkwright Fixed Metric"), 0, 12 * kOne));
    PutTagObject(tags.get(), tag::kFont, font.get());
    // Makes a text with the shared font tags. The caller owns the result.
    auto text = [&](const std::u16string& chars) {
        return OPtr<TString>(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
    };
    // Builds a block of one column and one row, 60 wide and 40 high, at height 100, showing the
    // text it is given.
    auto block = [&](TString* t, Fixed x) {
        OPtr<TextColumn> b(NewObject<TextColumn>());
        PutTagObject(b.get(), tag::kText, t);
        PutTagFixed(b.get(), tag::kOriginX, x);
        PutTagFixed(b.get(), tag::kOriginY, 100 * kOne);
        PutTagFixed(b.get(), tag::kRowWidth, 60 * kOne);
        PutTagFixed(b.get(), tag::kColumnHeight, 40 * kOne);
        PutTagInt(b.get(), tag::kColumns, 1);
        PutTagInt(b.get(), tag::kRows, 1);
        return b;
    };
    OPtr<TString> shared = text(u"aaaa bbbb");
    OPtr<TextColumn> first = block(shared.get(), 0);
    OPtr<TextColumn> second = block(shared.get(), 100 * kOne);
    // The chain is written in both directions, and each block has the number of its first
    // character. The end is exclusive: "aaaa " is five characters, so the first block shows 0 to 5
    // and the second starts at 5.
    PutTagObject(first.get(), tag::kNextBlock, second.get());
    PutTagObject(second.get(), tag::kPrevBlock, first.get());
    PutTagInt(first.get(), tag::kFirstChar, 0);
    PutTagInt(first.get(), tag::kEndChar, 5);
    PutTagInt(second.get(), tag::kFirstChar, 5);
    doc_->InsertElement(first.get(), layer_, 0x7FFF);
    doc_->InsertElement(second.get(), layer_, 0x7FFF);
    OPtr<TString> own = text(u"XY");
    OPtr<TextColumn> replacement = block(own.get(), 0);
    ::ElemHandle h = reinterpret_cast<::ElemHandle>(GetElemHandle(replacement.get(), false));

    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Retext"), 1);
    ASSERT_EQ(cb_->vtbl->IWIBeginElemTraversal(cb_, 0, 0), 1);
    ASSERT_NE(cb_->vtbl->IWINextElem(cb_), nullptr);
    ASSERT_EQ(cb_->vtbl->IWICmdReplaceCurrentElem(cb_, h), 1);
    // The links and the shared text are taken over at the moment of the replacement, before the
    // command ends, which is why the walk can go on to the second block.
    EXPECT_EQ(GetTagObject(replacement.get(), tag::kNextBlock), second.get()) << "the links come along";
    EXPECT_EQ(replacement->GetText(), shared.get()) << "the block shows the chain's text";
    ASSERT_NE(cb_->vtbl->IWINextElem(cb_), nullptr) << "the walk goes on with the second block";
    cb_->vtbl->IWIEndCommand(cb_);
    CbkEndPluginCall();

    ASSERT_EQ(LayerCount(), 2);
    auto* now = ObjectCast<TextFormatter>(layer_->GetElem(0));
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->GetText(), shared.get());
    EXPECT_EQ(GetTagObject(now, tag::kNextBlock), second.get());
    EXPECT_EQ(GetTagObject(second.get(), tag::kPrevBlock), now);
    std::u16string chars = shared->Characters();
    // The range 0 to 5, "aaaa ", gives way to "XY" and "bbbb" stays. Characters() ends with one
    // character more than the text that was put in, so the last one is cut off before comparing.
    EXPECT_EQ(chars.substr(0, chars.size() - 1), u"XYbbbb") << "the range replaced, the rest kept";
    doc_->UndoCommand();
    chars = shared->Characters();
    EXPECT_EQ(chars.substr(0, chars.size() - 1), u"aaaa bbbb");
    EXPECT_EQ(GetTagObject(layer_->GetElem(0), tag::kNextBlock), second.get());
    // The links hold the blocks: they go before the blocks.
    for (TextFormatter* f : {static_cast<TextFormatter*>(first.get()), static_cast<TextFormatter*>(second.get()),
                             static_cast<TextFormatter*>(replacement.get())}) {
        // The replacement is in the list as well, because it took over the first block's links
        // when it joined the chain.
        f->RemoveTag(tag::kNextBlock);
        f->RemoveTag(tag::kPrevBlock);
    }
}

}  // namespace
}  // namespace iw::callback_frame_test

namespace iw::callback_frame_test {
namespace {

// The part under a point, found and located again: every corner of a
// square is found as a part whose location is that corner; a point far
// off is no part; the pick distance needs a document.
TEST_F(CallbackFrameTest, APartFoundUnderAPointLiesThere) {
    Path* square = AddRect(10 * kOne, 10 * kOne, 20 * kOne);
    ::ElemHandle h = reinterpret_cast<::ElemHandle>(GetElemHandle(square, true));
    // The search goes round the circle: from the corner to a part, and from that part back to a
    // place, which has to be the same corner exactly and not just close to it.
    const int16_t n = square->GetPointCount();
    for (int16_t i = 0; i < n; ++i) {
        const FixedPoint corner = square->Points()[i].anchor;
        const PexFixedPoint at{corner.x, corner.y};
        // Both start at -1, which neither expected answer has, so a call that leaves them
        // unwritten is noticed.
        int32_t part = -1, parameter = -1;
        ASSERT_EQ(cb_->vtbl->IWIFindPart(cb_, h, &at, 0, &part, &parameter), 1);
        EXPECT_NE(part, 0) << "corner " << i;
        EXPECT_EQ(parameter, 0);
        PexFixedPoint back{};
        ASSERT_EQ(cb_->vtbl->IWIGetPartLocation(cb_, h, part, 0, &back), 1) << std::hex << part;
        EXPECT_EQ(back.x, at.x);
        EXPECT_EQ(back.y, at.y);
    }
    const PexFixedPoint far{200 * kOne, 200 * kOne};
    int32_t part = -1;
    // Finding nothing is a success: the call answers 1 and the part is 0. The answer 0 is kept for
    // a call that could not be carried out. The parameter output may be null.
    ASSERT_EQ(cb_->vtbl->IWIFindPart(cb_, h, &far, 0, &part, nullptr), 1);
    EXPECT_EQ(part, 0);
    // A made-up handle, and the pick distance without a document, fail.
    int fake = 0;
    EXPECT_EQ(cb_->vtbl->IWIFindPart(cb_, reinterpret_cast<::ElemHandle>(&fake), &far, 0, &part, nullptr), 0);
    EXPECT_TRUE(Said("IWIFindPart: invalid element.\n"));
    SetCurrentDocMan(nullptr);
    // The element and its handle are still valid here. The call fails because the 1 in fourth
    // place asks for the pick distance, and that needs a current document.
    EXPECT_EQ(cb_->vtbl->IWIFindPart(cb_, h, &far, 1, &part, nullptr), 0);
    SetCurrentDocMan(doc_.get());
}

}  // namespace
}  // namespace iw::callback_frame_test

namespace iw::callback_frame_test {
namespace {

// A plug-in reader (C, SDK only) found at start: its data type is declared
// with its pattern, a reader stands under it, a file of the format becomes
// a document with the shapes the plug-in made, a file of another name is
// never read, and the reader goes with the stop.
TEST_F(CallbackFrameTest, APlugInReaderAndWriterServeTheirFormat) {
    iw80_->vtbl->Release(iw80_);
    iw90_->vtbl->Release(iw90_);
    iw80_ = nullptr;
    iw90_ = nullptr;
    StopModletHost(true);
    // A new registry before the start, so the type looked up next cannot come from an earlier
    // host.
    NewDataTypeRegistry();
    fs::copy_file(fs::path(PluginDir()) / "rects_reader.m32", root_ / "plugins" / "rects_reader.m32");
    const fs::path marker = root_ / "marker";
    ::setenv("IW_SAMPLE_MARKER", marker.c_str(), 1);
    StartModletHost(kModletStartFull);
    MName* type = FindDataType("DataTypeSampleRects");
    ASSERT_NE(type, nullptr) << "declared when the host asked";
    EXPECT_EQ(GetDataTypeFilter(type, false), "*.rects");
    std::string name, description;
    ASSERT_TRUE(GetDataTypeNames(type, &name, &description));
    EXPECT_EQ(description, "Sample Rectangles|*.rects");
    auto* readers = ObjectCast<MList>(RegisteredReaders()->Lookup(type));
    ASSERT_NE(readers, nullptr);
    ASSERT_EQ(readers->Count(), 1);
    EXPECT_TRUE(readers->At(0)->IsKindOf(classid::kMutRead));

    // The stream is a temporary that is closed at the end of its statement, so the text is on disk
    // before the file object is made.
    auto write = [&](const std::string& file, const std::string& text) {
        std::ofstream(root_ / file) << text;
        return OPtr<MFile>(NewMFile((root_ / file).native(), nullptr));
    };
    // Four lines, of which "noise" is no shape, so the layer has to hold three elements.
    OPtr<MFile> good = write("three.rects", "rect 100 100 200 150\noval 300 300 340 360\nnoise\nrect 0 0 10 10\n");
    OPtr<Object> read = FindReaderForFile(classid::kReader, type, good.get(), false);
    auto* header = ObjectCast<IWDocHeader>(read.get());
    ASSERT_NE(header, nullptr);
    auto* block = ObjectCast<Block>(header->GetBlock());
    ASSERT_NE(block, nullptr);
    Layer* layer = block->GetDefaultLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->GetCount(), 3);
    EXPECT_EQ(CbkHandleCount(), 0u) << "the read ended the plug-in call";
    FixedRect box;
    layer->GetElem(0)->GetBBox(2, &box);
    // "rect 100 100 200 150" gives left, top, right and bottom, so x0 is 100 and y1 is 150.
    EXPECT_EQ(box.x0, 100 * kOne);
    EXPECT_EQ(box.y1, 150 * kOne);
    EXPECT_EQ(ElemTypeOf(layer->GetElem(0)), 2) << "a rectangle";
    EXPECT_EQ(ElemTypeOf(layer->GetElem(1)), 3) << "an oval";
    CbkEndPluginCall();

    // The plug-in's writer writes the document back in its own form.
    auto* writers = ObjectCast<MList>(RegisteredWriters()->Lookup(type));
    ASSERT_NE(writers, nullptr);
    ASSERT_EQ(writers->Count(), 1);
    auto* writer = dynamic_cast<Writer*>(writers->At(0));
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(writer->IsKindOf(classid::kMutWrite));
    EXPECT_TRUE(writer->IsAvailable());
    EXPECT_TRUE(writer->CanWrite(header));
    OPtr<MFile> out(NewMFile((root_ / "back.rects").native(), nullptr));
    WriteWithWriters(classid::kWriter, type, out.get(), header, nullptr, out.get(), nullptr);
    std::ifstream back(root_ / "back.rects");
    std::stringstream written;
    written << back.rdbuf();
    // The line "noise" is missing, which shows that the output is made from the document's shapes
    // and not copied from the file that was read.
    EXPECT_EQ(written.str(), "rect 100 100 200 150\noval 300 300 340 360\nrect 0 0 10 10\n");
    EXPECT_EQ(CbkHandleCount(), 0u) << "the write ended the plug-in call";
    EXPECT_EQ(doc_->GetDefaultLayer()->GetCount(), 0) << "the open document is not touched";
    // The flags word the writer is handed carries 8 exactly when the
    // document's view flags have 0x4000.
    const int32_t viewFlags = GetTagInt(header, tag::kHeaderViewFlags);
    ASSERT_EQ(viewFlags & 0x4000, 0);
    // The marker lists both results: 32768 for the first write and 32768 + 8 = 32776 for this one.
    // The check above makes sure the bit was clear for the first.
    PutTagInt(header, tag::kHeaderViewFlags, viewFlags | 0x4000);
    OPtr<MFile> out2(NewMFile((root_ / "back2.rects").native(), nullptr));
    WriteWithWriters(classid::kWriter, type, out2.get(), header, nullptr, out2.get(), nullptr);
    PutTagInt(header, tag::kHeaderViewFlags, viewFlags);
    // A failing write raises the item's result; its after-write step does
    // not run.
    OPtr<MFile> out3(NewMFile((root_ / "empty.rects").native(), nullptr));
    int32_t raised = 0;
    try {
        // The open document is empty, so the plug-in has no shape to write and fails. The marker
        // then has "wrote 0" with no "after empty.rects" following it.
        WriteWithWriters(classid::kWriter, type, out3.get(), doc_->GetHeader(), nullptr, out3.get(), nullptr);
    } catch (const ExceptionRec& e) {
        raised = e.code();
    }
    EXPECT_EQ(uint32_t(raised), 0x80040123u);
    CbkEndPluginCall();

    // Not the format: the read ends as a silent cancel (code 0), with no
    // document. Another name: the begin call refuses and the stream is
    // never read.
    OPtr<MFile> empty = write("none.rects", "nothing here\n");
    // Starts at -1 so that the expected code 0 means an exception with code 0; without an
    // exception the value would still be -1.
    int32_t code = -1;
    try {
        FindReaderForFile(classid::kReader, type, empty.get(), false);
    } catch (const ExceptionRec& e) {
        code = e.code();
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(CbkHandleCount(), 0u);
    // The content is a valid rectangle line, so the refusal can come from the file's name alone.
    OPtr<MFile> other = write("three.txt", "rect 1 1 2 2\n");
    EXPECT_EQ(FindReaderForFile(classid::kReader, type, other.get(), false).get(), nullptr);
    // A file opened by its path (or chosen under "all files") carries a
    // catch-all key: the plug-in's extension names its type, so the same
    // reader as the format's own filter reads it. A signature still wins,
    // and other names keep the catch-all key for its reader to search.
    test::LoadEnglishLists();
    InternDataTypeItems();
    MName* provisional = DataTypeItem(kDataTypeProvisional);
    MName* anyContent = DataTypeItem(kDataTypeAnyContent);
    ASSERT_NE(provisional, nullptr);
    ASSERT_NE(anyContent, nullptr);
    OPtr<MDirectory> folder(NewMDirectory(nullptr, root_.native()));
    // Stores the given key in a newly opened file, runs the recognition and reads the key back.
    // The second argument of AccessDataType tells the two apart: false stores, true fetches.
    auto recognised = [&](const std::string& file, MName* cached) {
        OPtr<IWFile> opened = NewIWFile(file, folder.get());
        MName* key = cached;
        opened->AccessDataType(&key, false);
        MName* found = RecogniseFileDataType(opened.get());
        MName* stored = nullptr;
        opened->AccessDataType(&stored, true);
        EXPECT_EQ(stored, found) << file << ": the key is kept in the file";
        return found;
    };
    // The length 17 is needed because the text has a zero byte after "II*"; without it the string
    // would end after three characters and the signature would be incomplete.
    std::ofstream(root_ / "tiff.rects", std::ios::binary) << std::string("II*\0rect 1 1 2 2\n", 17);
    // The name decides for the .rects files, even for none.rects with unusable content, but the
    // signature in tiff.rects beats the name. The .txt file keeps whichever catch-all key it came
    // with.
    const struct {
        const char* file;
        MName* cached;
        MName* expected;
    } kOpens[] = {
        {"three.rects", provisional, type},      {"three.rects", anyContent, type},
        {"none.rects", provisional, type},       {"tiff.rects", provisional, MNameIntern("DataTypeTIFF")},
        {"three.txt", provisional, provisional}, {"three.txt", anyContent, anyContent},
    };
    for (const auto& c : kOpens)
        EXPECT_EQ(recognised(c.file, c.cached), c.expected) << c.file;
    // Recognised that way, the file reads through the plug-in as from its
    // own filter.
    {
        OPtr<IWFile> opened = NewIWFile("three.rects", folder.get());
        opened->AccessDataType(&provisional, false);
        OPtr<Object> again = FindReaderForFile(classid::kReader, RecogniseFileDataType(opened.get()), opened.get(), false);
        EXPECT_NE(ObjectCast<IWDocHeader>(again.get()), nullptr);
        CbkEndPluginCall();
    }
    ::unsetenv("IW_SAMPLE_MARKER");
    std::ifstream in(marker);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The log follows the steps above: one read, two writes with their after steps, the failed
    // write, the failed read and the read of the recognised file. Neither three.txt nor the
    // recognitions leave a line.
    EXPECT_EQ(lines, (std::vector<std::string>{"read 3", "write flags 32768", "wrote 3", "after back.rects",
                                               "write flags 32776", "wrote 3", "after back2.rects",
                                               "write flags 32768", "wrote 0", "read 0",
                                               "read 3"}));

    StopModletHost(true);
    // The same file and key as in the table above, where the plug-in's type was found. With the
    // host stopped, the extension no longer leads anywhere.
    EXPECT_EQ(recognised("three.rects", provisional), provisional) << "no plug-in reader, no plug-in type";
    SetLanguageModule(nullptr);
    // Looked up again, as the list held since the start may not be the registered one any more.
    // Either no list or an empty one is accepted.
    readers = ObjectCast<MList>(RegisteredReaders()->Lookup(type));
    EXPECT_TRUE(!readers || readers->Count() == 0) << "the plug-in's reader goes with the stop";
    writers = ObjectCast<MList>(RegisteredWriters()->Lookup(type));
    EXPECT_TRUE(!writers || writers->Count() == 0) << "and its writer";
}

}  // namespace
}  // namespace iw::callback_frame_test

namespace iw::callback_frame_test {
namespace {

// The editable copy of the path a blend is placed on leads back to the
// document's path; without an edit command, or for a path in no blend, the
// path is its own original.
TEST_F(CallbackFrameTest, ThePathOfABlendOnAPathIsFoundFromItsCopy) {
    OPtr<Path> a(test::RectPath(500, 500, 510, 510)), b(test::RectPath(700, 500, 710, 510));
    OPtr<MultiBlend> source(NewMultiBlend());
    OPtr<MList> keys(NewMList());
    keys->Append(a.get());
    keys->Append(b.get());
    source->InitFromList(keys.get(), nullptr);
    // The steps are set before Rebuild, which then works with them. This first blend runs between
    // two small squares and is the source for the one on the path.
    source->SetShortProp(PropName(Prop::kSteps), 0, 3);
    source->SetupStartPoints(nullptr);
    source->Rebuild();
    OPtr<Path> along(test::Polyline({{0, 0}, {200, 0}}));
    OPtr<MultiBlend> blend(NewMultiBlend());
    blend->Init(source.get(), along.get(), nullptr);
    blend->SetupStartPoints(nullptr);
    blend->Rebuild();
    // The rest of the test depends on this and on the next check: the blend lies on the path, and
    // the path has the blend as its parent.
    ASSERT_TRUE(blend->IsOnPath());
    ASSERT_EQ(along->GetParentElement(), blend.get());
    OPtr<Group> group(NewGroup());
    // The blend is put inside a group, so the path is three levels below the layer when it is
    // searched for.
    doc_->InsertElement(group.get(), layer_, 0x7FFF);
    doc_->InsertElement(blend.get(), group.get(), 0x7FFF);
    Path* plain = AddRect(0, 0, kOne);

    EXPECT_EQ(CbkFindBlendPathOriginal(along.get()), along.get()) << "no edit command";
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Bend"), 1);
    ElemHandleRecord* h = GetElemHandle(along.get(), true);
    // Write access under an open command gives a copy of the path, and that copy is what a plug-in
    // would be working on.
    auto* copy = ObjectCast<Element>(CbkResolveElem(h, "test", kCbkWrite));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, along.get()) << "an editable copy";
    EXPECT_EQ(CbkFindBlendPathOriginal(copy), along.get()) << "the copy leads back to the document's path";
    EXPECT_EQ(CbkFindBlendPathOriginal(along.get()), along.get());
    EXPECT_EQ(CbkFindBlendPathOriginal(plain), plain) << "a path in no blend";
    // Nothing was changed on purpose, so the command is dropped and leaves no undo step.
    cb_->vtbl->IWIAbortCommand(cb_);
}

}  // namespace
}  // namespace iw::callback_frame_test

namespace iw::callback_frame_test {
namespace {

// A read document's run-arounds: a shape with a run-around object wraps the
// text blocks met before it whose boxes its widened box overlaps. A block
// that comes after the shape, a shape without the object, and a block the
// widened box misses stay unlinked.
TEST_F(CallbackFrameTest, AReadRunAroundWrapsOnlyTheBlocksBeforeIt) {
    AddFixedMetricFamily("Inkwright Fixed Metric");
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Inkwright Fixed Metric"), 0, 12 * kOne));
    PutTagObject(tags.get(), tag::kFont, font.get());
    const std::u16string chars = u"wrap me around";
    // A block 60 wide and 40 high with its top at 100, so block(0) covers 0 to 60 in x and 100 to
    // 140 in y. Each block has a text of its own.
    auto block = [&](Fixed x) {
        OPtr<TString> t(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
        OPtr<TextColumn> b(NewObject<TextColumn>());
        PutTagObject(b.get(), tag::kText, t.get());
        PutTagFixed(b.get(), tag::kOriginX, x);
        PutTagFixed(b.get(), tag::kOriginY, 100 * kOne);
        PutTagFixed(b.get(), tag::kRowWidth, 60 * kOne);
        PutTagFixed(b.get(), tag::kColumnHeight, 40 * kOne);
        PutTagInt(b.get(), tag::kColumns, 1);
        PutTagInt(b.get(), tag::kRows, 1);
        return b;
    };
    // A shape with the same margin on its four sides. What makes it a run-around is the object
    // under tag 1633; a shape without it is no wrap wherever it lies.
    auto shape = [&](FixedRect r, Fixed margin, bool runAround) {
        OPtr<Path> p(NewRectPath(r));
        if (runAround) {
            OPtr<VDict> around(NewTagSet());
            for (int32_t side : {6972, 6964, 6980, 6988})
                PutTagFixed(around.get(), TagId(side), margin);
            PutTagObject(p.get(), TagId(1633), around.get());
        }
        return p;
    };
    auto wraps = [](TextColumn* b, Element* e) {
        // The list can be missing when no shape has been linked to the block, which counts as not
        // wrapped.
        MList* list = b->WrapObjects();
        if (!list)
            return false;
        for (int32_t i = 0; i < list->Count(); ++i)
            if (list->At(i) == e)
                return true;
        return false;
    };

    // Block, then a shape over it: linked.
    OPtr<TextColumn> before = block(0);
    // A block 300 to the right: the shape's box, widened by 10, misses it.
    OPtr<TextColumn> far = block(300 * kOne);
    // Widened by 10 it covers 0 to 60 in x and 80 to 140 in y, so it overlaps the first block and
    // ends far from the one at 300.
    OPtr<Path> over = shape(FixedRect{10 * kOne, 90 * kOne, 50 * kOne, 130 * kOne}, 10 * kOne, true);
    // A shape without the object over the first block: never a wrap.
    OPtr<Path> plain = shape(FixedRect{10 * kOne, 90 * kOne, 50 * kOne, 130 * kOne}, 0, false);
    // A shape 5 short of the next block reaches it only through its margin.
    OPtr<Path> near = shape(FixedRect{235 * kOne, 100 * kOne, 295 * kOne, 130 * kOne}, 10 * kOne, true);
    // A block after the shape that covers it: the other order, not linked.
    OPtr<Path> first = shape(FixedRect{610 * kOne, 90 * kOne, 650 * kOne, 130 * kOne}, 10 * kOne, true);
    OPtr<TextColumn> after = block(600 * kOne);
    // The order of insertion is the order in which the elements are met. Both blocks come before
    // the shapes that might wrap them, except for the last pair, where the shape comes first.
    for (Element* e : std::initializer_list<Element*>{before.get(), far.get(), over.get(), plain.get(),
                                                       near.get(), first.get(), after.get()})
        doc_->InsertElement(e, layer_, 0x7FFF);

    LinkReadRunArounds(doc_->GetHeader());

    EXPECT_TRUE(wraps(before.get(), over.get()));
    EXPECT_FALSE(wraps(before.get(), plain.get()));
    // The widened box of near starts at 235 - 10 = 225, while this block ends at 60.
    EXPECT_FALSE(wraps(before.get(), near.get()));
    // Without the margin the shape ends at 295 and misses the block at 300; with it the box
    // reaches 305.
    EXPECT_TRUE(wraps(far.get(), near.get())) << "the margin widens the shape's box";
    EXPECT_FALSE(wraps(far.get(), over.get()));
    EXPECT_FALSE(wraps(after.get(), first.get())) << "a block read after the shape stays free";
    // Either no list or an empty one is accepted: the shape that covers this block was met before
    // it and must not have been linked.
    EXPECT_EQ(after->WrapObjects() ? after->WrapObjects()->Count() : 0, 0);
}

}  // namespace
}  // namespace iw::callback_frame_test

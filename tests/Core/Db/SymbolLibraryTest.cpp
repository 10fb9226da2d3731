// The symbol library and the notifications of symbols: listeners and what
// reaches them through nested folders and nested symbols, the names the
// library makes, the library's stored form, and instances that follow an
// edited symbol.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ContainerRoundTrip.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Resources/AppResources.h"
#include "ModelFixtures.h"
#include "support/FixedLiterals.h"
#include "symbols/SymbolFiles.h"

namespace iw::symbol_library_test {
namespace {

using testlit::F;

std::string NameOf(const Object* item) {
    TagValue value;
    item->GetTag(tag::kName, &value);
    const auto* text = ObjectCast<UString>(value.AsObject());
    return text ? text->GetString() : std::string("<none>");
}

// Records every notification as "Kind(arg,arg)" with the items' names.
struct Recorder : ISymbolNotify {
    std::vector<std::string> log;
    std::string Name(const Object* o) const { return o ? NameOf(o) : "null"; }
    void SymbolAdded(Object* l, Object* i) override { log.push_back("Added(" + Name(l) + "," + Name(i) + ")"); }
    void SymbolChanged(Object* s) override { log.push_back("Changed(" + Name(s) + ")"); }
    void SymbolRemoved(Object* l, Object* i) override { log.push_back("Removed(" + Name(l) + "," + Name(i) + ")"); }
    void SymbolRenamed(Object* i) override { log.push_back("Renamed(" + Name(i) + ")"); }
    void SymbolUseCountChanged(Object* s, int32_t n) override {
        log.push_back("Count(" + Name(s) + "," + std::to_string(n) + ")");
    }
    void SymbolInfoChanged(Object* i) override { log.push_back("Info(" + Name(i) + ")"); }
    void SymbolWillChange(Object* s) override { log.push_back("Will(" + Name(s) + ")"); }
    void SymbolDidChange(Object* s) override { log.push_back("Did(" + Name(s) + ")"); }
    void LibraryChanged(Object* l, Object* i) override { log.push_back("Library(" + Name(l) + "," + Name(i) + ")"); }
};

class SymbolLibraryTest : public testing::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        SetListStringLoader([](int32_t list, int32_t item) -> std::string {
            if (list != 20163)
                return {};
            switch (item) {
            case 13: return "Copy of ";
            case 75: return "Symbol";
            case 76: return "Folder";
            case 77: return "Master Page";
            case 78: return "Item";
            default: return {};
            }
        });
    }
    void TearDown() override {
        SetListStringLoader(nullptr);
        ModelTest::TearDown();
    }

    OPtr<SymbolLibrary> Folder(const char* name) {
        OPtr<Object> text(NewUString(name));
        return OPtr<SymbolLibrary>(NewSymbolLibrary(text.get()));
    }
    OPtr<SymbolClass> Symbol(const char* name, Element* contents = nullptr) {
        OPtr<Object> text(NewUString(name));
        return OPtr<SymbolClass>(NewSymbolClass(text.get(), contents));
    }
    static OPtr<Element> Rect(int x0, int y0, int x1, int y1) {
        return OPtr<Element>(NewRectPath(FixedRect{F(x0), F(y0), F(x1), F(y1)}));
    }
};

// A listener that removes itself, or another, while a broadcast runs.
struct Remover : ISymbolNotify {
    SymbolEvents* events = nullptr;
    ISymbolNotify* victim = nullptr;
    int calls = 0;
    void SymbolRenamed(Object*) override {
        ++calls;
        events->RemoveListener(victim);
    }
};

struct Counter : ISymbolNotify {
    int calls = 0;
    void SymbolRenamed(Object*) override { ++calls; }
};

TEST_F(SymbolLibraryTest, ListenersMayLeaveDuringABroadcast) {
    SymbolEvents events;
    Counter a, c;
    Remover self, other;
    events.AddListener(nullptr);
    events.AddListener(&a);
    events.AddListener(&a);
    EXPECT_EQ(events.ListenerCount(), 1) << "null and duplicates are ignored";
    events.RemoveListener(&c);
    events.RemoveListener(nullptr);
    EXPECT_EQ(events.ListenerCount(), 1) << "an absent listener is no change";

    self.events = &events;
    self.victim = &self;
    other.events = &events;
    other.victim = &c;
    // Order: a, self (leaves), other (removes c, which is later), c.
    events.AddListener(&self);
    events.AddListener(&other);
    events.AddListener(&c);
    events.SymbolRenamed(nullptr);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(other.calls, 1);
    EXPECT_EQ(c.calls, 0) << "removed before its turn: not called";
    EXPECT_FALSE(events.HasListener(&self));
    events.SymbolRenamed(nullptr);
    EXPECT_EQ(a.calls, 2);
    EXPECT_EQ(self.calls, 1) << "gone for good";
    EXPECT_EQ(other.calls, 2);
}

// One scenario through a tree root > F1 > F2 > F3 > S: what each listener
// hears, in order.
TEST_F(SymbolLibraryTest, NotificationsTravelUpTheTree) {
    OPtr<SymbolLibrary> root(NewSymbolLibrary());
    OPtr<SymbolLibrary> f1 = Folder("F1"), f2 = Folder("F2"), f3 = Folder("F3");
    OPtr<Element> art = Rect(0, 0, 10, 10);
    OPtr<SymbolClass> s = Symbol("S", art.get());
    EXPECT_TRUE(root->AppendItem(f1.get()));
    f1->AppendItem(f2.get());
    f2->AppendItem(f3.get());
    f3->AppendItem(s.get());
    EXPECT_EQ(s->GetLibrary(), f3.get()) << "the item names its library";

    Recorder atRoot, atF3;
    root->AddListener(&atRoot);
    f3->AddListener(&atF3);

    // A contents change three folders deep reaches the root with the symbol.
    OPtr<Element> bigger = Rect(0, 0, 20, 20);
    s->SetContents(bigger.get());
    EXPECT_EQ(atRoot.log, (std::vector<std::string>{"Will(S)", "Did(S)", "Info(S)"}));

    // Renaming a symbol: renamed, then info, and a new date.
    atRoot.log.clear();
    Object* dateBefore = s->GetModified();
    OPtr<Object> newName(NewUString("T"));
    const TagValue rename = TagValue::Obj(newName.get());
    s->PutTag(tag::kName, &rename);
    EXPECT_EQ(atRoot.log, (std::vector<std::string>{"Renamed(T)", "Info(T)"}));
    EXPECT_NE(s->GetModified(), dateBefore);
    // A value of another class is ignored.
    atRoot.log.clear();
    OPtr<Element> notAName = Rect(0, 0, 1, 1);
    const TagValue wrong = TagValue::Obj(notAName.get());
    s->PutTag(tag::kName, &wrong);
    EXPECT_EQ(NameOf(s.get()), "T");
    EXPECT_TRUE(atRoot.log.empty());

    // A library's renaming: renamed twice, no info.
    OPtr<Object> folderName(NewUString("G3"));
    const TagValue renameFolder = TagValue::Obj(folderName.get());
    f3->PutTag(tag::kName, &renameFolder);
    EXPECT_EQ(atRoot.log, (std::vector<std::string>{"Renamed(G3)", "Renamed(G3)"}));

    // Removal: removed, library info, then the local LibraryChanged that
    // does not travel.
    atRoot.log.clear();
    atF3.log.clear();
    OPtr<SymbolClass> held(s.get());
    EXPECT_EQ(f3->Remove(s.get()), 0);
    EXPECT_EQ(atF3.log, (std::vector<std::string>{"Removed(G3,T)", "Info(G3)", "Library(G3,T)"}));
    EXPECT_EQ(atRoot.log, (std::vector<std::string>{"Removed(G3,T)", "Info(G3)"}));
    EXPECT_EQ(s->GetLibrary(), nullptr);
    EXPECT_FALSE(s->HasListener(f3.get())) << "the library stopped listening";

    // Emptying: a removal per item, one info, no LibraryChanged.
    OPtr<SymbolClass> a = Symbol("A"), b = Symbol("B");
    f3->AppendItem(a.get());
    f3->AppendItem(b.get());
    atF3.log.clear();
    f3->RemoveAll();
    EXPECT_EQ(atF3.log, (std::vector<std::string>{"Removed(G3,A)", "Removed(G3,B)", "Info(G3)"}));

    // Anything but a symbol or a library is refused silently.
    atF3.log.clear();
    OPtr<Element> stray = Rect(0, 0, 1, 1);
    EXPECT_FALSE(f3->AppendItem(stray.get()));
    f3->InsertAt(0, stray.get());
    EXPECT_EQ(f3->Count(), 0);
    EXPECT_TRUE(atF3.log.empty());
    root->RemoveListener(&atRoot);
    f3->RemoveListener(&atF3);
}

TEST_F(SymbolLibraryTest, UseCountsAreBroadcast) {
    OPtr<SymbolClass> s = Symbol("S");
    Recorder r;
    s->AddListener(&r);
    OPtr<SymbolInstance> one(NewSymbolInstance(s.get())), never(NewSymbolInstance(s.get()));
    s->RegisterInstance(one.get());
    s->RegisterInstance(one.get());
    s->UnregisterInstance(never.get());
    s->AddBrushUse();
    EXPECT_EQ(r.log, (std::vector<std::string>{"Count(S,1)", "Count(S,1)", "Count(S,2)"}))
        << "a second registration is silent; unregistering a stranger still reports the count";
    s->RemoveListener(&r);
    s->UnregisterInstance(one.get());
}

// A change of a nested symbol is a change of the symbol that holds it.
TEST_F(SymbolLibraryTest, NestedSymbolChangesReachTheOuterSymbol) {
    OPtr<SymbolLibrary> root(NewSymbolLibrary());
    OPtr<Element> innerArt = Rect(0, 0, 10, 10);
    OPtr<SymbolClass> inner = Symbol("Inner", innerArt.get());
    OPtr<SymbolInstance> nested(NewSymbolInstance(inner.get()));
    inner->RegisterInstance(nested.get());
    OPtr<Group> outerArt(NewGroup());
    outerArt->InsertElem(nested.get(), kAppendIndex);
    OPtr<SymbolClass> outer = Symbol("Outer", outerArt.get());
    root->AppendItem(inner.get());
    root->AppendItem(outer.get());
    EXPECT_TRUE(outer->ListensTo(inner.get()));

    OPtr<SymbolInstance> placed(NewSymbolInstance(outer.get()));
    outer->RegisterInstance(placed.get());
    FixedRect box{};
    placed->GetBBox(2, &box);
    EXPECT_EQ(box.x1, F(10));

    Recorder r;
    outer->AddListener(&r);
    OPtr<Element> wider = Rect(0, 0, 40, 10);
    inner->SetContents(wider.get());
    EXPECT_EQ(r.log, (std::vector<std::string>{"Will(Outer)", "Did(Outer)"}));
    placed->GetBBox(2, &box);
    EXPECT_EQ(box.x1, F(40)) << "the outer instance measures the new inner artwork";
    outer->RemoveListener(&r);
    inner->UnregisterInstance(nested.get());
    outer->UnregisterInstance(placed.get());
}

// Three instances of one symbol follow one edit of its contents, each
// through its own matrix; the edit is heard by the root's listener.
TEST_F(SymbolLibraryTest, InstancesFollowAnEditedSymbol) {
    OPtr<Element> art = Rect(0, 0, 10, 10);
    OPtr<SymbolClass> s = Symbol("S", art.get());
    std::vector<OPtr<SymbolInstance>> placed;
    for (int i = 0; i < 3; ++i) {
        placed.emplace_back(NewSymbolInstance(s.get()));
        FixedMatrix m;
        MtxSetTranslate(m, F(100 * i), F(0));
        placed.back()->SetInstanceMatrix(m);
        s->RegisterInstance(placed.back().get());
    }
    OPtr<Element> edited = Rect(0, 0, 30, 5);
    s->SetContents(edited.get());
    for (int i = 0; i < 3; ++i) {
        FixedRect box{};
        placed[size_t(i)]->GetBBox(2, &box);
        EXPECT_EQ(box.x0, F(100 * i)) << i;
        EXPECT_EQ(box.x1, F(100 * i + 30)) << i;
        EXPECT_EQ(box.y1, F(5)) << i;
    }
    EXPECT_EQ(edited->GetParent(), s.get());
    EXPECT_EQ(art->GetParent(), nullptr) << "the old contents are let go";
    // Contents that measure nothing: (-1, -1, 1, 1) through the matrix.
    OPtr<Group> empty(NewGroup());
    s->SetContents(empty.get());
    FixedRect box{};
    placed[2]->GetBBox(2, &box);
    EXPECT_EQ(box.x0, F(199));
    EXPECT_EQ(box.x1, F(201));
    for (auto& instance : placed)
        s->UnregisterInstance(instance.get());
}

// The naming rules, one row per case: the tree's names, the call, the
// answer.
TEST_F(SymbolLibraryTest, UniqueAndCopyNames) {
    struct Case {
        const char* label;
        std::vector<const char*> symbols;  // at the top level
        std::vector<const char*> folders;  // nested one level, in F0
        int kind;                          // 0 unique, 1 copy, 2 copy only if taken
        int32_t classId;
        int32_t skip;
        const char* name;
        std::string expected;
    } cases[] = {
        {"first symbol", {}, {}, 0, classid::kSymbolClass, 0, nullptr, "Symbol-01"},
        {"next number", {"Symbol-01"}, {}, 0, classid::kSymbolClass, 0, nullptr, "Symbol-02"},
        {"skip one", {}, {}, 0, classid::kSymbolClass, 1, nullptr, "Symbol-02"},
        {"gap filled", {"Symbol-02"}, {}, 0, classid::kSymbolClass, 0, nullptr, "Symbol-01"},
        {"a folder blocks the name", {}, {"Symbol-01"}, 0, classid::kSymbolClass, 0, nullptr, "Symbol-02"},
        {"nested name counts", {}, {"Folder-01"}, 0, classid::kSymbolLibrary, 0, nullptr, "Folder-02"},
        {"master page", {}, {}, 0, classid::kMasterPageSymbolClass, 0, nullptr, "Master Page-01"},
        {"anything else", {}, {}, 0, classid::kGroup, 0, nullptr, "Item-01"},
        {"copy", {"Rose"}, {}, 1, 0, 0, "Rose", "Copy of Rose"},
        {"copy taken twice", {"Rose", "Copy of Rose"}, {}, 1, 0, 0, "Rose", "Copy of Rose(2)"},
        {"copy taken thrice", {"Rose", "Copy of Rose", "Copy of Rose(2)"}, {}, 1, 0, 0, "Rose", "Copy of Rose(3)"},
        {"only if taken: free", {"Tulip"}, {}, 2, 0, 0, "Rose", "Rose"},
        {"only if taken: taken", {"Rose"}, {}, 2, 0, 0, "Rose", "Copy of Rose"},
    };
    for (const Case& c : cases) {
        OPtr<SymbolLibrary> root(NewSymbolLibrary());
        for (const char* n : c.symbols)
            root->AppendItem(Symbol(n).get());
        OPtr<SymbolLibrary> f0 = Folder("F0");
        root->AppendItem(f0.get());
        for (const char* n : c.folders)
            f0->AppendItem(Folder(n).get());
        OPtr<Object> made;
        if (c.kind == 0) {
            made = SymbolLibrary::MakeUniqueName(root.get(), c.classId, c.skip);
        } else {
            OPtr<Object> name(NewUString(c.name));
            made = SymbolLibrary::MakeCopyName(root.get(), name.get(), c.kind == 2);
        }
        auto* text = ObjectCast<UString>(made.get());
        ASSERT_NE(text, nullptr) << c.label;
        EXPECT_EQ(text->GetString(), c.expected) << c.label;
    }
}

// A name near the limit: the prefix and the number stay whole.
TEST_F(SymbolLibraryTest, LongCopyNamesStayWithinTheirBuffer) {
    const std::string longName(300, 'x');
    OPtr<SymbolLibrary> root(NewSymbolLibrary());
    OPtr<Object> name(NewUString(longName.c_str()));
    OPtr<Object> first = SymbolLibrary::MakeCopyName(root.get(), name.get(), false);
    const std::string a = ObjectCast<UString>(first.get())->GetString();
    EXPECT_EQ(a.size(), SymbolLibrary::kMaxCopyNameBytes);
    EXPECT_EQ(a.rfind("Copy of x", 0), 0u);
    root->AppendItem(Symbol(a.c_str()).get());
    OPtr<Object> second = SymbolLibrary::MakeCopyName(root.get(), name.get(), false);
    const std::string b = ObjectCast<UString>(second.get())->GetString();
    EXPECT_EQ(b.size(), SymbolLibrary::kMaxCopyNameBytes);
    EXPECT_EQ(b.substr(b.size() - 3), "(2)");
}

// The library's stored form: the items, then name, date and parent; read
// back, the library listens to its items again and its symbols hear their
// nested symbols. A second write gives the same bytes.
TEST_F(SymbolLibraryTest, LibrariesSurviveTheContainer) {
    OPtr<SymbolLibrary> root(NewSymbolLibrary());
    OPtr<SymbolLibrary> folder = Folder("Flowers");
    OPtr<Element> innerArt = Rect(0, 0, 10, 10);
    OPtr<SymbolClass> inner = Symbol("Inner", innerArt.get());
    OPtr<SymbolInstance> nested(NewSymbolInstance(inner.get()));
    inner->RegisterInstance(nested.get());
    OPtr<Group> outerArt(NewGroup());
    outerArt->InsertElem(nested.get(), kAppendIndex);
    OPtr<SymbolClass> outer = Symbol("Outer", outerArt.get());
    root->AppendItem(folder.get());
    folder->AppendItem(inner.get());
    root->AppendItem(outer.get());
    const TagValue parent = TagValue::Obj(root.get());
    folder->PutTag(tag::kParent, &parent);

    const std::vector<uint8_t> bytes = test::SaveKVX5(root.get(), 0);
    OPtr<Object> read = test::OpenContainer(bytes);
    auto* root2 = ObjectCast<SymbolLibrary>(read.get());
    ASSERT_NE(root2, nullptr);
    ASSERT_EQ(root2->Count(), 2);
    auto* folder2 = ObjectCast<SymbolLibrary>(root2->At(0));
    auto* outer2 = ObjectCast<SymbolClass>(root2->At(1));
    ASSERT_NE(folder2, nullptr);
    ASSERT_NE(outer2, nullptr);
    EXPECT_EQ(NameOf(folder2), "Flowers");
    EXPECT_EQ(folder2->GetParent(), root2);
    EXPECT_NE(folder2->GetModified(), nullptr);
    EXPECT_EQ(root2->GetName(), nullptr);
    auto* inner2 = ObjectCast<SymbolClass>(folder2->At(0));
    ASSERT_NE(inner2, nullptr);
    EXPECT_TRUE(folder2->HasListener(root2));
    EXPECT_TRUE(inner2->HasListener(folder2)) << "the library listens to its items after reading";

    Recorder r;
    root2->AddListener(&r);
    OPtr<Element> wider = Rect(0, 0, 50, 10);
    inner2->SetContents(wider.get());
    EXPECT_TRUE(outer2->ListensTo(inner2)) << "nested symbols are heard once a change comes";
    // The inner symbol tells its folder (listening since the read) before
    // the outer symbol (listening since the change began).
    EXPECT_EQ(r.log, (std::vector<std::string>{"Will(Inner)", "Will(Outer)", "Did(Inner)", "Did(Outer)", "Info(Inner)"}));
    root2->RemoveListener(&r);

    // Unchanged, the library writes the bytes it was read from.
    OPtr<Object> again = test::OpenContainer(bytes);
    EXPECT_EQ(test::SaveKVX5(again.get(), 0), bytes);
}

// Exporting: two symbols of one folder and the symbol nested in one of them
// land in the target in one re-created folder; the nested symbol is copied
// once and the copies name each other, not the source's symbols. Written
// and read back, the target's tree is the same.
TEST_F(SymbolLibraryTest, ExportedSymbolsKeepTheirFolders) {
    OPtr<SymbolLibrary> source(NewSymbolLibrary());
    OPtr<SymbolLibrary> folder = Folder("Flowers");
    source->AppendItem(folder.get());
    OPtr<Element> leafArt = Rect(0, 0, 4, 4);
    OPtr<SymbolClass> leaf = Symbol("Leaf", leafArt.get());
    source->AppendItem(leaf.get());
    const auto holding = [&](const char* name) {
        OPtr<Group> art(NewGroup());
        for (int i = 0; i < 2; ++i) {
            OPtr<SymbolInstance> use(NewSymbolInstance(leaf.get()));
            leaf->RegisterInstance(use.get());
            art->InsertElem(use.get(), kAppendIndex);
        }
        return Symbol(name, art.get());
    };
    OPtr<SymbolClass> rose = holding("Rose"), tulip = holding("Tulip");
    folder->AppendItem(rose.get());
    folder->AppendItem(tulip.get());

    const std::vector<SymbolClass*> items = WithUsedSymbols({rose.get(), tulip.get()});
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2], leaf.get()) << "the symbol used inside comes along";
    EXPECT_EQ(SymbolsOfTree(source.get()), (std::vector<SymbolClass*>{rose.get(), tulip.get(), leaf.get()}));

    OPtr<SymbolLibrary> target(NewSymbolLibrary());
    InstantiateCache cache;
    CopySymbolsInto(items, target.get(), cache, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(cache.copies.size(), 3u) << "each symbol copied once";
    ASSERT_EQ(target->Count(), 2) << "one folder and the top-level symbol";
    auto* folder2 = ObjectCast<SymbolLibrary>(target->At(0));
    ASSERT_NE(folder2, nullptr);
    EXPECT_EQ(NameOf(folder2), "Flowers");
    ASSERT_EQ(folder2->Count(), 2);
    auto* leaf2 = ObjectCast<SymbolClass>(target->At(1));
    ASSERT_NE(leaf2, nullptr);
    EXPECT_NE(leaf2, leaf.get());
    auto* rose2 = ObjectCast<SymbolClass>(folder2->At(0));
    ASSERT_NE(rose2, nullptr);
    auto* art2 = ObjectCast<Group>(rose2->GetContents());
    ASSERT_NE(art2, nullptr);
    for (int16_t i = 0; i < art2->GetCount(); ++i)
        EXPECT_EQ(ObjectCast<SymbolInstance>(art2->GetElem(i))->GetSymbol(), leaf2);
    EXPECT_EQ(leaf2->GetUseCount(), 4) << "the copies' instances use the copy";
    EXPECT_EQ(leaf->GetUseCount(), 4) << "the source keeps its own";
    EXPECT_TRUE(rose2->ListensTo(leaf2));

    const std::vector<uint8_t> bytes = test::SaveKVX5(target.get(), 0);
    // The seeds of the symbol-file fuzz target are these bytes.
    if (const char* dir = std::getenv("IW_SYMBOL_FILE_SEEDS"))
        std::ofstream(std::string(dir) + "/exported_folders", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    OPtr<Object> read = test::OpenContainer(bytes);
    auto* target2 = ObjectCast<SymbolLibrary>(read.get());
    ASSERT_NE(target2, nullptr);
    const std::vector<SymbolClass*> readItems = SymbolsOfTree(target2);
    ASSERT_EQ(readItems.size(), 3u);
    EXPECT_EQ(NameOf(readItems[0]), "Rose");
    EXPECT_EQ(NameOf(readItems[1]), "Tulip");
    EXPECT_EQ(NameOf(readItems[2]), "Leaf");
    EXPECT_EQ(readItems[2]->GetUseCount(), 4);
}

}  // namespace
}  // namespace iw::symbol_library_test

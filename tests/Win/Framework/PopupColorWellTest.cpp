// The popup colour-well models: the shared catalogue and its groups, the
// colours applied to the current document and imported into another one,
// following the current document and its selection, and the one reload that
// "RegenPopupColorWellsFact" asks for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Command/ColorBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/SelectManager.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/HueshelfWrapper.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Props/VeltoManager.h"
#include "Win/Framework/PopupColorWell.h"
#include "support/CommandTestDocument.h"
#include "support/FixedLiterals.h"

namespace iw::popup_well_test {
namespace {

using testlit::F;

// What the models told their control.
struct RecordingUI : IPopupColorWellUI {
    // The calls in the order they came, as short words, so a test can look at the last one or at
    // how many there were.
    std::vector<std::string> calls;
    // Borrowed, like info below: recording takes no reference, which keeps the catalogue's
    // reference count free of the test's own doing.
    Object* shown = nullptr;
    PopupColorWellInfo* info = nullptr;
    // A number no group has, so a test can tell that SelectGroup was never called.
    int32_t group = -99;
    bool enabled = false;
    int setInfos = 0;
    void ShowColor(Object* color) override {
        calls.push_back(color ? "color" : "none");
        shown = color;
    }
    void ShowMixed() override { calls.push_back("mixed"); }
    void SetInfo(PopupColorWellInfo* i, bool withLibraries) override {
        // The two spellings separate a full rebuild, libraries included, from one of the
        // document's group alone.
        calls.push_back(withLibraries ? "info+libraries" : "info");
        info = i;
        ++setInfos;
    }
    bool SelectGroup(int32_t g) override {
        group = g;
        return true;
    }
    void Enable(bool on) override {
        calls.push_back(on ? "enable" : "disable");
        enabled = on;
    }
};

// Two canned libraries: "Pastels" (a spot "Sky", a process "Peach") and
// "Inks" (a six-ink "Hexa"), as the colour-library module reports them:
// each colour carries its library name only.
int gLibraryLoads = 0;

// Three colours that take different ways into another document: "Sky" at (0, 0) is a spot colour,
// "Peach" at (0, 1) a process colour and "Hexa" at (1, 0) a six-ink colour.
class CannedLibraries : public HueshelfWrapper {
public:
    CannedLibraries() {
        auto pastels = std::make_unique<HueshelfInfo>("Pastels", "pastels.acf");
        pastels->Colors().push_back(std::make_unique<ClrInfo>(Make("Sky", true, false).get()));
        pastels->Colors().push_back(std::make_unique<ClrInfo>(Make("Peach", false, false).get()));
        auto inks = std::make_unique<HueshelfInfo>("Inks", "inks.acf");
        inks->Colors().push_back(std::make_unique<ClrInfo>(Make("Hexa", false, true).get()));
        libraries_.push_back(std::move(pastels));
        libraries_.push_back(std::move(inks));
    }
    // Every colour starts from the same CMYK values, so the kind and the name are what differ. The
    // spot copy is a new object, and the name is therefore set on it afterwards.
    static OPtr<Color6> Make(const char* name, bool spot, bool sixInk) {
        OPtr<Color6> c = NewColor6();
        c->SetCMYK(1000, 20000, 30000, 0);
        if (sixInk)
            c->SetSixInks(1, 2, 3, 4, 5, 6);
        if (spot)
            c = c->ToSpotCopy();
        OPtr<UString> n = NewUString(name);
        c->SetLibraryName(n.get());
        c->Update();
        return c;
    }
};

// Counts how often the catalogue is built; the tests use the counter to show that wells share one
// load.
std::unique_ptr<HueshelfWrapper> CannedSource() {
    ++gLibraryLoads;
    return std::make_unique<CannedLibraries>();
}

// A name can be held as a UString or as an MString, so both are tried. A null colour and a colour
// without a name both give an empty text.
std::string NameText(Color6* c) {
    auto* u = ObjectCast<UString>(c ? c->GetName() : nullptr);
    if (u)
        return u->GetString();
    auto* m = ObjectCast<MString>(c ? c->GetName() : nullptr);
    return m ? m->GetString() : std::string();
}

VeltoApp* gApp = nullptr;

// Provides an application and two documents, of which only doc is current; other receives the
// imported colours. The runtime is reset before and after each test, so no object carries over.
class PopupColorWellTest : public ::testing::Test {
protected:
    class App : public VeltoApp {
    public:
        Object* CreateAide() override { return NewVeltoAide(); }
    };

    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        gLibraryLoads = 0;
        SetColorLibrarySource(CannedSource);
        app = NewObject<App>();
        gApp = app.get();
        AppObjectHooks hooks;
        hooks.peek = [] { return gApp; };
        SetAppObjectHooks(hooks);
        app->GetBoard()->SetParent(GetPrefsBoard());
        app->GetBoard()->Declare(MNameIntern("CurrentDocMan"), nullptr);
        app->GetBoard()->Declare(MNameIntern("RegenPopupColorWellsFact"), MStringFromBool(false));
        SetPrefByName("EditsChangeDefaults", "No");
        doc = std::make_unique<DocMan>();
        other = std::make_unique<DocMan>();
        SetCurrentDocMan(doc.get());
    }
    // The text hooks go first because a test may have installed one that raises. Then no document
    // is current, the undo slots of both are emptied, and only after that are the documents and
    // the application released.
    void TearDown() override {
        SetColorBuilderTextHooks({});
        SetCurrentDocMan(nullptr);
        for (DocMan* d : {doc.get(), other.get()}) {
            d->SetValue("UndoneCmd", nullptr);
            d->SetValue("DoneCmd", nullptr);
        }
        doc.reset();
        other.reset();
        SetAppObjectHooks({});
        gApp = nullptr;
        app.reset();
        SetColorLibrarySource(nullptr);
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    // Adds a rectangle without setting a fill. The returned pointer is borrowed; the document
    // keeps the path.
    Path* Rect(DocMan* d, double x) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(d);
            p = NewRectPath(FixedRect{F(x), F(0), F(x + 10), F(10)});
        }
        d->InsertElement(p.get(), d->GetDefaultLayer(), kAppendIndex);
        return p.get();
    }
    // Doesn't refresh the select manager; the tests that check which colour a well shows do that
    // themselves.
    void Select(DocMan* d, std::initializer_list<Element*> elements) {
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        d->SetSelection(list.get(), false);
        d->NotifyChanges(true);  // published now, as the idle pass would
    }
    static Object* FillColorOf(Element* e) {
        auto* fill = ObjectCast<Procedure>(e->GetAttr(PropKey(Key::kFill)));
        return fill ? fill->GetObjectProp(PropName(Prop::kColor), 0) : nullptr;
    }
    static MList* Colors(DocMan* d) { return ObjectCast<MList>(d->GetValue("ColorList")); }
    // Library i, colour j. The catalogue exists only while some well does, so without a well this
    // gives an empty pointer.
    OPtr<Color6> Library(int32_t i, int32_t j) {
        PopupColorWellInfo* info = GetPopupColorWellInfo();
        return info ? info->GetLibraryColor(i, j) : OPtr<Color6>();
    }

    OPtr<App> app;
    std::unique_ptr<DocMan> doc, other;
};

// Counts references: one for each well, with the catalogue gone when the last one is released.
// GetPopupColorWellInfo only looks and adds none.
TEST_F(PopupColorWellTest, TwoWellsShareOneCatalogueAndTheLastOneFreesIt) {
    RecordingUI ui1, ui2;
    OPtr<FillPopupColorWell> fill = NewFillPopupColorWell(&ui1);
    PopupColorWellInfo* info = GetPopupColorWellInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetRefCount(), 1);
    OPtr<StrokePopupColorWell> stroke = NewStrokePopupColorWell(&ui2);
    EXPECT_EQ(GetPopupColorWellInfo(), info);
    EXPECT_EQ(info->GetRefCount(), 2);
    EXPECT_EQ(gLibraryLoads, 1) << "built once";
    EXPECT_EQ(ui1.info, info);
    EXPECT_EQ(ui2.info, info);
    fill.reset();
    ASSERT_EQ(GetPopupColorWellInfo(), info) << "the other well keeps it";
    EXPECT_EQ(info->GetLibraryCount(), 2);
    EXPECT_EQ(info->GetLibraryColorCount(0), 2);
    EXPECT_EQ(info->GetLibraryColorName(0, 0), "Sky");
    PopupColorWellInfo* got = stroke->GetInfo();
    EXPECT_EQ(got, info);
    // One reference belongs to the stroke well and one to got, because the well's GetInfo adds one
    // for its caller. It has to be released below, or the catalogue would survive the stroke well.
    EXPECT_EQ(info->GetRefCount(), 2);
    got->Release();
    stroke.reset();
    EXPECT_EQ(GetPopupColorWellInfo(), nullptr);
}

TEST_F(PopupColorWellTest, GroupsAreFoundByExactNameAndAMissingStoredGroupShowsTheDocument) {
    RecordingUI ui;
    // Set before the well is made, since the stored group is looked up while the well is being
    // created.
    SetPrefByName("PopupColorWellMode", "Inks");
    OPtr<SelectorColorWell> well = NewSelectorColorWell(&ui);
    // Group 1 is the document, so the second library is group 3.
    EXPECT_EQ(ui.group, 3);
    PopupColorWellInfo* info = GetPopupColorWellInfo();
    ASSERT_NE(info, nullptr);
    struct Case {
        const char* name;
        int32_t group;
    };
    // A different case, a trailing space and an empty name must all fail, with -1 and not with the
    // document's group.
    for (const Case& c : {Case{"Document Colors", 1}, Case{"Pastels", 2}, Case{"Inks", 3}, Case{"inks", -1},
                          Case{"Pastels ", -1}, Case{"", -1}}) {
        EXPECT_EQ(info->FindGroup(c.name), c.group) << "'" << c.name << "'";
    }
    EXPECT_EQ(info->GetDocGroupName(), "Document Colors");
    // Out of range: empty answers.
    EXPECT_EQ(info->GetLibraryName(2), "");
    EXPECT_EQ(info->GetLibraryColorCount(-1), 0);
    EXPECT_FALSE(info->GetLibraryColor(0, 9));
    // The count itself is the first index past the end.
    EXPECT_FALSE(info->GetDocColor(info->GetDocColorCount()));
    EXPECT_FALSE(info->GetDocColor(-1));
    EXPECT_EQ(info->GetDocColorName(5), "");
    RecordingUI ui2;
    SetPrefByName("PopupColorWellMode", "Removed Library");
    OPtr<FillPopupColorWell> fill = NewFillPopupColorWell(&ui2);
    // The well turns the failed search into group 1, although FindGroup itself answers -1.
    EXPECT_EQ(ui2.group, 1);
}

TEST_F(PopupColorWellTest, ALibraryColourOnTheCurrentDocumentIsAppliedItselfAndTheListStays) {
    RecordingUI ui;
    OPtr<FillPopupColorWell> fill = NewFillPopupColorWell(&ui);
    Path* a = Rect(doc.get(), 0);
    Select(doc.get(), {a});
    const int32_t colors = Colors(doc.get())->Count();
    OPtr<Color6> sky = Library(0, 0);
    ASSERT_TRUE(sky);
    // A null document stands for the current one.
    fill->ApplyColor(sky.get(), nullptr);
    // The same object, not a copy: nothing is imported when the target is the current document.
    EXPECT_EQ(FillColorOf(a), sky.get());
    EXPECT_EQ(Colors(doc.get())->Count(), colors);
    Command* top = doc->GetCommandStack()->Top();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(std::string(top->GetName()->GetText()), "Fill Color");
}

// Applies one library colour twice to a document that isn't current. The first time a named copy
// joins the list, the second time that copy is found by name, and the addition is an undo step of
// its own.
TEST_F(PopupColorWellTest, ASpotColourGivenToAnotherDocumentJoinsItsListUnderItsNameOnce) {
    RecordingUI ui;
    OPtr<StrokePopupColorWell> stroke = NewStrokePopupColorWell(&ui);
    Path* b = Rect(other.get(), 0);
    Select(other.get(), {b});
    const int32_t colors = Colors(other.get())->Count();
    OPtr<Color6> sky = Library(0, 0);
    DocumentContext* before = GetCurrentDocContext();
    stroke->ApplyColor(sky.get(), other.get());
    EXPECT_EQ(GetCurrentDocContext(), before) << "the context is restored";
    ASSERT_EQ(Colors(other.get())->Count(), colors + 1);
    // The old length is the index of the entry just added.
    auto* added = ObjectCast<Color6>(Colors(other.get())->At(colors));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(NameText(added), "Sky");
    EXPECT_NE(added, sky.get()) << "a copy of its own";
    // The library colour has only its library name; the import gives the name to the copy.
    EXPECT_EQ(NameText(sky.get()), "") << "the library colour is untouched";
    // Again: the document's own "Sky" is used, nothing is added.
    stroke->ApplyColor(sky.get(), other.get());
    EXPECT_EQ(Colors(other.get())->Count(), colors + 1);
    // The steps: stroke, stroke, and the addition below them, undone apart.
    Command* undone = other->UndoCommand();
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(std::string(undone->GetName()->GetText()), "Stroke Color");
    // Undoes the first stroke. The list keeps its new colour until the third undo, which takes
    // back the addition.
    other->UndoCommand();
    EXPECT_EQ(Colors(other.get())->Count(), colors + 1);
    undone = other->UndoCommand();
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(std::string(undone->GetName()->GetText()), "Add");
    EXPECT_EQ(Colors(other.get())->Count(), colors);
    // A document colour of that name already there is used instead.
    OPtr<Color6> own = CannedLibraries::Make("Sky", true, false);
    own->SetName(NewUString("Sky"));
    Colors(other.get())->Append(own.get());
    OPtr<Color6> used = ImportColorToDocument(other.get(), sky.get(), false);
    EXPECT_EQ(used.get(), own.get());
}

TEST_F(PopupColorWellTest, ProcessColoursFromElsewhereGoOnUnnamedAndAreNotAdded) {
    struct Case {
        const char* label;
        int32_t library, index;
        bool added;
    };
    RecordingUI ui;
    OPtr<FillPopupColorWell> fill = NewFillPopupColorWell(&ui);
    // The process colour arrives without a name and isn't listed; the six-ink colour keeps its
    // name and joins the list, as a spot colour does.
    for (const Case& c : {Case{"process", 0, 1, false}, Case{"six inks", 1, 0, true}}) {
        SCOPED_TRACE(c.label);
        OPtr<Color6> color = Library(c.library, c.index);
        const int32_t colors = Colors(other.get())->Count();
        OPtr<Color6> used = ImportColorToDocument(other.get(), color.get(), false);
        ASSERT_TRUE(used);
        EXPECT_EQ(Colors(other.get())->Count(), colors + (c.added ? 1 : 0));
        // Named exactly when it was added.
        EXPECT_EQ(NameText(used.get()).empty(), !c.added);
    }
    // An unnamed entry of the list never stands in for an unnamed colour.
    OPtr<Color6> loose = NewColor6();
    loose->SetRGB(1, 2, 3);
    Colors(other.get())->Append(loose.get());
    OPtr<Color6> peach = Library(0, 1);
    EXPECT_EQ(FindDocColorByName(other.get(), loose.get()), nullptr);
    OPtr<Color6> used = ImportColorToDocument(other.get(), peach.get(), false);
    EXPECT_NE(used.get(), loose.get());
    // Forced on the current document: imported as for another one.
    OPtr<Color6> forced = ImportColorToDocument(doc.get(), peach.get(), true);
    EXPECT_NE(forced.get(), peach.get());
    // No colour in, no colour out, even when the import is forced.
    EXPECT_FALSE(ImportColorToDocument(doc.get(), nullptr, true));
}

// First applies a colour while no document is current, then makes the apply raise halfway and
// checks that the document context is put back on the way out.
TEST_F(PopupColorWellTest, WithoutADocumentNothingHappensAndAFailureRestoresTheContext) {
    RecordingUI ui;
    OPtr<FillPopupColorWell> fill = NewFillPopupColorWell(&ui);
    OPtr<Color6> sky = Library(0, 0);
    SetCurrentDocMan(nullptr);
    EXPECT_FALSE(ui.enabled);
    EXPECT_EQ(ui.calls.back(), "info") << "the document group rebuilt: " << ui.calls.back();
    EXPECT_NO_THROW(fill->ApplyColor(sky.get(), nullptr));
    SetCurrentDocMan(doc.get());
    // A modal text window that refuses the colour: the error reaches the
    // caller, the context is back.
    ColorBuilderTextHooks hooks;
    // Raises a fixed code, so the handler below can tell this error from another one.
    hooks.applyColor = [](Object*, Object*, int16_t, MName*) { Raise(27); };
    SetColorBuilderTextHooks(hooks);
    // A value under "ModalTextDialog" is what sends the colour to the text hook; here a plain
    // string is enough.
    OPtr<MString> window = NewMString("modal");
    other->SetValue("ModalTextDialog", window.get());
    DocumentContext* before = GetCurrentDocContext();
    bool raised = false;
    try {
        fill->ApplyColor(sky.get(), other.get());
    } catch (const ExceptionRec& x) {
        raised = x.code() == 27;
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(GetCurrentDocContext(), before);
    // Taken out again, so that the document doesn't keep the string into the teardown.
    other->SetValue("ModalTextDialog", nullptr);
}

TEST_F(PopupColorWellTest, TheFillWellShowsMixedFillsAndTheStrokeWellTheCommonStroke) {
    Path* a = Rect(doc.get(), 0);
    Path* b = Rect(doc.get(), 20);
    OPtr<Color6> red = CannedLibraries::Make("Red", false, false);
    OPtr<Color6> blue = NewColor6();
    blue->SetRGB(0, 0, 65535);
    OPtr<Color6> green = NewColor6();
    green->SetRGB(0, 65535, 0);
    // Colours the shapes directly, past the wells, which don't exist yet. Each call selects its
    // shapes first, since the drop works on the document's selection.
    auto apply = [&](std::initializer_list<Element*> elements, Color6* color, int16_t kind) {
        Select(doc.get(), elements);
        ColorDrop drop;
        drop.document = doc.get();
        drop.name = GetCommandName(20);
        drop.color = color;
        drop.kind = kind;
        ApplyColorToSelection(drop);
    };
    apply({a}, red.get(), kApplyFill);
    apply({b}, blue.get(), kApplyFill);
    // One stroke for both shapes against two different fills: the same selection is mixed for one
    // well and uniform for the other.
    apply({a, b}, green.get(), kApplyStroke);
    RecordingUI fillUI, strokeUI;
    OPtr<FillPopupColorWell> fill = NewFillPopupColorWell(&fillUI);
    OPtr<StrokePopupColorWell> stroke = NewStrokePopupColorWell(&strokeUI);
    EXPECT_TRUE(fillUI.enabled);
    // Creating the wells has already recorded calls; from here on only the answer to the new
    // selection counts.
    fillUI.calls.clear();
    strokeUI.calls.clear();
    Select(doc.get(), {a, b});
    doc->GetSelectManager()->Refresh();
    ASSERT_FALSE(fillUI.calls.empty());
    EXPECT_EQ(fillUI.calls.back(), "mixed");
    ASSERT_FALSE(strokeUI.calls.empty());
    EXPECT_EQ(strokeUI.calls.back(), "color") << "both have the green stroke";
    EXPECT_EQ(strokeUI.shown, green.get());
    const size_t heard = fillUI.calls.size();
    // Publishing the selection is enough for the well to hear of it, even before the refresh
    // below.
    Select(doc.get(), {a});
    EXPECT_GT(fillUI.calls.size(), heard);
    doc->GetSelectManager()->Refresh();
    EXPECT_EQ(fillUI.shown, FillColorOf(a)) << testing::PrintToString(fillUI.calls);
    EXPECT_EQ(FillColorOf(a), red.get());

    // The other document becomes current: its selection is shown and the
    // document group follows its colour list.
    OPtr<Color6> named = CannedLibraries::Make("Named", true, false);
    named->SetName(NewUString("Named"));
    // Added before the document becomes current, so the document group built at the switch must
    // contain it.
    Colors(other.get())->Append(named.get());
    SetCurrentDocMan(other.get());
    PopupColorWellInfo* info = GetPopupColorWellInfo();
    ASSERT_NE(info, nullptr);
    ASSERT_GE(info->GetDocColorCount(), 1);
    EXPECT_EQ(info->GetDocColorName(info->GetDocColorCount() - 1), "Named");
    // The old document's selection is no longer followed.
    fillUI.calls.clear();
    // A well still bound to the old document would record a call here.
    doc->GetSelectManager()->Refresh();
    EXPECT_TRUE(fillUI.calls.empty());
}

// Three wells share one catalogue, so one request must load the libraries once and still reach
// every well. The key goes back to no by itself, ready for the next request.
TEST_F(PopupColorWellTest, SettingTheRegenerationKeyReloadsOnceAndLeavesItAtNo) {
    RecordingUI a, b, c;
    SetPrefByName("PopupColorWellMode", "Pastels");
    OPtr<FillPopupColorWell> fill = NewFillPopupColorWell(&a);
    OPtr<StrokePopupColorWell> stroke = NewStrokePopupColorWell(&b);
    OPtr<SelectorColorWell> selector = NewSelectorColorWell(&c);
    ASSERT_EQ(gLibraryLoads, 1);
    // The wells were handed the catalogue when they were made; the counts start again so that only
    // the reload is seen.
    for (RecordingUI* ui : {&a, &b, &c})
        ui->setInfos = 0;
    MName* key = MNameIntern("RegenPopupColorWellsFact");
    // The reload happens inside this call, so the counter can be read on the next line: one load
    // at creation plus one now makes 2.
    app->SetValue(key, MStringFromBool(true));
    EXPECT_EQ(gLibraryLoads, 2) << "one reload for three wells";
    EXPECT_FALSE(MStringIsYes(ObjectCast<MString>(app->GetValue(key))));
    for (RecordingUI* ui : {&a, &b, &c}) {
        EXPECT_GE(ui->setInfos, 1) << "every well rebuilds its chips";
        // "Pastels" is group 2 and is found again by its stored name in the new catalogue.
        EXPECT_EQ(ui->group, 2);
        EXPECT_EQ(ui->calls.back(), "info+libraries");
    }
    // Set to no: no reload, the wells show their group again.
    app->SetValue(key, MStringFromBool(false));
    EXPECT_EQ(gLibraryLoads, 2);
    // The display colours' refresh (after the colour preferences, after
    // printing) reaches the wells through the application's key.
    RefreshDisplayColors();
    // One more load, and the key is back at no, just as when the test set it directly.
    EXPECT_EQ(gLibraryLoads, 3);
    EXPECT_FALSE(MStringIsYes(ObjectCast<MString>(app->GetValue(key))));
}

}  // namespace
}  // namespace iw::popup_well_test

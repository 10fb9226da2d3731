// The view a saved document records in its header ("LastDocViewScale",
// "LastDocViewCenter" and the view flags) is its own, whichever window is in
// front: two documents, the first zoomed to 400 % in front, the second at
// Fit Page saved by each save path. Reopened, the second opens as it was
// saved; a document without a window (a library written by an export, a
// document opened without a window) records no other document's view.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Core/Command/MasterPageBuilders.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocViewList.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Block.h"
#include "Core/Db/Path.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/UString.h"
#include "symbols/Brush.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Win/Framework/FileLocations.h"
#include "Win/Panels/StyleLibraries.h"
#include "Win/Shell/DocCommands.h"
#include "Win/View/GrafView.h"
#include "Win/View/IWWindow.h"
#include "platform/mdi.h"
#include "platform/window.h"
#include "symbols/BrushFiles.h"
#include "symbols/SymbolFiles.h"
#include "tests/support/AppDocumentTest.h"

namespace iw::saved_view_state_test {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kRulerFlag = 1;

GrafView* ViewOf(DocMan* d) {
    auto* views = ObjectCast<DocViewList>(d ? d->GetValue("DocViewList") : nullptr);
    for (int32_t i = 0; views && i < views->CountViews(); ++i)
        if (auto* view = dynamic_cast<GrafView*>(views->GetView(i)); view && view->GetDocMan() == d)
            return view;
    return nullptr;
}

plat::WindowId WindowOf(DocMan* d) {
    MList* windows = d->GetWindowList();
    auto* window = windows && windows->Count() ? dynamic_cast<IWWindow*>(windows->At(0)) : nullptr;
    return window && window->GetWindowAide() ? window->GetWindowAide()->GetHWND() : 0;
}

// The view settings a header holds; `has` false without them.
struct HeaderView {
    bool has = false;
    double scale = 0, x = 0, y = 0;
};

HeaderView ViewIn(DocMan* d) {
    HeaderView out;
    auto* scale = ObjectCast<MString>(d->GetDocPropValue("LastDocViewScale"));
    auto* where = ObjectCast<MString>(d->GetDocPropValue("LastDocViewCenter"));
    if (!scale || !where)
        return out;
    out.has = true;
    out.scale = FixedToDouble(MStringToFixed(scale));
    Fixed x = 0, y = 0;
    MStringToFixedPoint(where, &x, &y);
    out.x = FixedToDouble(x);
    out.y = FixedToDouble(y);
    return out;
}

class SavedViewState : public apptest::AppDocumentTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-savedview"));
        folder = fs::temp_directory_path() / ("iw-savedview-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
        AppDocumentTest::TearDown();
    }
    // Opens a copy of the file as File > Open does, with or without a
    // window: a copy, as the file itself may be the open document's.
    DocMan* Open(const fs::path& saved, bool withWindow) {
        const fs::path path = folder / ("opened-" + std::to_string(++opened) + ".iw10");
        std::error_code ec;
        fs::copy_file(saved, path, ec);
        EXPECT_FALSE(ec) << saved << ": " << ec.message();
        OPtr<IWFile> source = OpenIWFileAtPath(path.string());
        EXPECT_TRUE(source.get() != nullptr) << path;
        if (!source)
            return nullptr;
        OPtr<IWDoc> binding(IWDoc::Create(source.get(), source.get()));
        binding->SetFormat(MNameIntern("DataTypeIPTC"));
        DocMan* opened = app->OpenDocument(binding.get(), withWindow);
        EXPECT_NE(opened, nullptr) << path;
        return opened;
    }
    void Close(DocMan* d) {
        if (d && d->GetWindowList() && d->GetWindowList()->Count())
            CloseDocumentWindows(d, false);
        else if (d)
            d->Close();
    }
    // The first document zoomed to 400 % with rulers shown, a second one
    // made at Fit Page with rulers hidden, and the first one's window in
    // front again.
    void TwoDocuments() {
        front = doc;
        frontView = ViewOf(front);
        ASSERT_NE(frontView, nullptr);
        ASSERT_NE(frontView->GetAideLink(), nullptr);
        frontView->GetAideLink()->ZoomAtPoint(4 * kFixedOne, FixedPoint{200 * kFixedOne, 300 * kFixedOne});
        ASSERT_EQ(frontView->GetZoom(), 4 * kFixedOne);
        front->SetViewFlag(frontView, kRulerFlag, true);
        aide->NewDocument();
        back = GetCurrentDocMan();
        ASSERT_TRUE(back && back != front);
        backView = ViewOf(back);
        ASSERT_NE(backView, nullptr);
        backView->ZoomToObject(nullptr);
        back->SetViewFlag(backView, kRulerFlag, false);
        backZoom = FixedToDouble(backView->GetZoom());
        FixedPoint centre{};
        backView->GetVisibleCenter(centre);
        backX = FixedToDouble(centre.x);
        backY = FixedToDouble(centre.y);
        ASSERT_NE(backView->GetZoom(), frontView->GetZoom());
        plat::mdi::activate(aide->GetMDIClient(), WindowOf(front));
        ASSERT_EQ(app->GetValue(MNameIntern("ActiveView")), static_cast<Object*>(frontView))
            << "the first document's window is in front";
    }
    void ExpectBacksView(const HeaderView& v) {
        ASSERT_TRUE(v.has);
        EXPECT_NEAR(v.scale, backZoom, 1e-4);
        EXPECT_NEAR(v.x, backX, 1e-3);
        EXPECT_NEAR(v.y, backY, 1e-3);
    }

    fs::path folder;
    int opened = 0;
    DocMan* front = nullptr;
    DocMan* back = nullptr;
    GrafView* frontView = nullptr;
    GrafView* backView = nullptr;
    double backZoom = 0, backX = 0, backY = 0;
};

// Each save path of a document with a window of its own, run while another
// document's window is in front: the file holds the saved document's own
// scale, centre and ruler flag, and reopened it opens at that view.
TEST_F(SavedViewState, EverySaveRecordsTheSavedDocumentsOwnViewNotTheOneInFront) {
    struct Case {
        const char* name;
        std::function<bool(DocMan*, MFile*)> save;
    };
    const std::vector<Case> cases = {
        {"Save As", [](DocMan* d, MFile* f) { return d->SaveAs(f); }},
        {"Save", [](DocMan* d, MFile* f) { return d->SaveAs(f) && (d->SetModified(true), d->Save()); }},
        {"Save a Copy",
         [](DocMan* d, MFile* f) {
             d->WriteCopy(f, MNameIntern("DataTypeIPTC"), nullptr);
             return true;
         }},
    };
    ASSERT_NO_FATAL_FAILURE(TwoDocuments());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / (std::string(c.name) + ".iw10");
        OPtr<MFile> file(NewMFile(path.string(), nullptr));
        ASSERT_TRUE(c.save(back, file.get()));
        ASSERT_EQ(app->GetValue(MNameIntern("ActiveView")), static_cast<Object*>(frontView));
        EXPECT_EQ(frontView->GetZoom(), 4 * kFixedOne) << "the view in front is untouched";

        DocMan* stored = Open(path, false);
        ASSERT_NE(stored, nullptr);
        ExpectBacksView(ViewIn(stored));
        EXPECT_FALSE(stored->GetViewFlag(nullptr, kRulerFlag)) << "the saved document's rulers, not the front's";
        Close(stored);

        DocMan* reopened = Open(path, true);
        ASSERT_NE(reopened, nullptr);
        GrafView* view = ViewOf(reopened);
        ASSERT_NE(view, nullptr);
        EXPECT_NEAR(FixedToDouble(view->GetZoom()), backZoom, 1e-4) << "reopened at the zoom it was saved with";
        FixedPoint centre{};
        view->GetVisibleCenter(centre);
        EXPECT_NEAR(FixedToDouble(centre.x), backX, 1.0);
        EXPECT_NEAR(FixedToDouble(centre.y), backY, 1.0);
        Close(reopened);
        plat::mdi::activate(aide->GetMDIClient(), WindowOf(front));
    }
}

// Documents without a window of their own: a brush, symbol or style library
// written from the document in front records no view; a document opened
// without a window (as a plug-in opens one) keeps the view its file had.
TEST_F(SavedViewState, ADocumentWithoutAWindowRecordsNoOtherDocumentsView) {
    ASSERT_NO_FATAL_FAILURE(TwoDocuments());
    const fs::path own = folder / "Own.iw10";
    {
        OPtr<MFile> file(NewMFile(own.string(), nullptr));
        ASSERT_TRUE(back->SaveAs(file.get()));
    }
    // A symbol and a brush whose tip it is, in the document in front.
    OPtr<Path> square(NewRectPath(FixedRect{0, 0, 10 * kFixedOne, 10 * kFixedOne}));
    OPtr<SymbolClass> symbol(NewSymbolClass(OPtr<Object>(NewUString("Dot")).get(), square.get()));
    auto* library = ObjectCast<SymbolLibrary>(front->AccessBlock()->GetSymbolLibrary());
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(library->AppendItem(symbol.get()));
    OPtr<Brush> brush(NewBrush(OPtr<Object>(NewUString("Dots")).get()));
    OPtr<BrushTip> tip(NewBrushTip(symbol.get()));
    brush->AddTip(tip.get());
    auto* brushes = ObjectCast<MList>(front->AccessBlock()->GetBrushList());
    ASSERT_NE(brushes, nullptr);
    brushes->Append(brush.get());
    struct Case {
        const char* name;
        std::function<bool(MFile*)> write;
        bool keepsOwn;  // the file's own view, else none
    };
    const std::vector<Case> cases = {
        {"brush library", [&](MFile* f) { return WriteBrushFile(f, {brush.get()}, front); }, false},
        {"symbol library", [&](MFile* f) { return ExportSymbolsToFile(f, {symbol.get()}, front); }, false},
        {"style library", [&](MFile* f) { return WriteStyleLibrary(f, front, nullptr); }, false},
        {"document opened without a window",
         [&](MFile* f) {
             DocMan* hidden = Open(own, false);
             if (!hidden)
                 return false;
             EXPECT_EQ(ViewOf(hidden), nullptr);
             const bool saved = hidden->SaveAs(f);
             Close(hidden);
             return saved;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / (std::string(c.name) + ".iw10");
        OPtr<MFile> file(NewMFile(path.string(), nullptr));
        ASSERT_TRUE(c.write(file.get()));
        ASSERT_EQ(app->GetValue(MNameIntern("ActiveView")), static_cast<Object*>(frontView));
        DocMan* stored = Open(path, false);
        ASSERT_NE(stored, nullptr);
        const HeaderView v = ViewIn(stored);
        if (c.keepsOwn) {
            ExpectBacksView(v);
        } else {
            EXPECT_FALSE(v.has) << "scale " << v.scale;
        }
        EXPECT_FALSE(stored->GetViewFlag(nullptr, kRulerFlag)) << "not the rulers of the window in front";
        Close(stored);
    }
}

// A master page's window in front: saving its main document (Save As of
// the main document, Save in the master page's window, which saves through
// the master page's document into the main document's file) records the
// main document's own view, not the master page window's.
TEST_F(SavedViewState, SavingFromAMasterPageWindowRecordsTheMainDocumentsView) {
    GrafView* mainView = ViewOf(doc);
    ASSERT_NE(mainView, nullptr);
    mainView->ZoomToObject(nullptr);
    const double mainZoom = FixedToDouble(mainView->GetZoom());
    FixedPoint mainCentre{};
    mainView->GetVisibleCenter(mainCentre);
    MasterPageSymbolClass* master = NewMasterPageFromCurrentPage(doc, nullptr);
    ASSERT_NE(master, nullptr);
    MasterPageDocMan* masterDoc = master->GetDocMan();
    ASSERT_TRUE(masterDoc && masterDoc->GetEditWindow());
    auto* active = ObjectCast<GrafView>(app->GetValue(MNameIntern("ActiveView")));
    ASSERT_TRUE(active && active->GetDocMan() == masterDoc) << "the master page's window is in front";
    ASSERT_NE(active->GetAideLink(), nullptr);
    active->GetAideLink()->ZoomAtPoint(4 * kFixedOne, FixedPoint{100 * kFixedOne, 100 * kFixedOne});
    ASSERT_NE(active->GetZoom(), mainView->GetZoom());
    struct Case {
        const char* name;
        std::function<void(MFile*)> save;
    };
    const std::vector<Case> cases = {
        {"Save As of the main document", [&](MFile* f) { EXPECT_TRUE(doc->SaveAs(f)); }},
        {"Save in the master page's window",
         [&](MFile*) {
             doc->SetModified(true);
             active->Save();
         }},
    };
    const fs::path path = folder / "Main.iw10";
    OPtr<MFile> file(NewMFile(path.string(), nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = fs::exists(path) ? fs::last_write_time(path) : fs::file_time_type{};
        c.save(file.get());
        ASSERT_TRUE(fs::exists(path));
        EXPECT_NE(fs::last_write_time(path), before) << "written";
        ASSERT_EQ(app->GetValue(MNameIntern("ActiveView")), static_cast<Object*>(active));
        DocMan* stored = Open(path, false);
        ASSERT_NE(stored, nullptr);
        const HeaderView v = ViewIn(stored);
        ASSERT_TRUE(v.has);
        EXPECT_NEAR(v.scale, mainZoom, 1e-4);
        EXPECT_NEAR(v.x, FixedToDouble(mainCentre.x), 1e-3);
        EXPECT_NEAR(v.y, FixedToDouble(mainCentre.y), 1e-3);
        Close(stored);
    }
    masterDoc->CloseEditWindow();
}

// What a save saw: the document it saved and the view in front meanwhile.
DocMan* savedDoc = nullptr;
Object* frontWhileSaving = nullptr;
bool RecordSave(DocMan* d) {
    savedDoc = d;
    frontWhileSaving = d->GetValue(MNameIntern("ActiveView"));
    return true;
}

// Ctrl+S in a master page's editing window saves the main document with the
// main document's window in front, then brings the editing window back; the
// main document's file holds the edit and is no longer marked modified, and
// a second save and closing the editing window leave it consistent.
TEST_F(SavedViewState, SaveInAMasterPageWindowSavesTheMainDocumentFromItsWindow) {
    GrafView* mainView = ViewOf(doc);
    ASSERT_NE(mainView, nullptr);
    const fs::path path = folder / "Main.iw10";
    OPtr<MFile> file(NewMFile(path.string(), nullptr));
    ASSERT_TRUE(doc->SaveAs(file.get()));
    MasterPageSymbolClass* master = NewMasterPageFromCurrentPage(doc, nullptr);
    ASSERT_NE(master, nullptr);
    MasterPageDocMan* masterDoc = master->GetDocMan();
    ASSERT_TRUE(masterDoc && masterDoc->GetEditWindow());
    auto* active = ObjectCast<GrafView>(app->GetValue(MNameIntern("ActiveView")));
    ASSERT_TRUE(active && active->GetDocMan() == masterDoc) << "the master page's window is in front";

    DocMan::SetSaveHookForTesting(&RecordSave);
    doc->SetModified(true);
    active->Save();
    DocMan::SetSaveHookForTesting(nullptr);
    EXPECT_EQ(savedDoc, doc) << "the main document is the one saved";
    EXPECT_EQ(frontWhileSaving, static_cast<Object*>(mainView)) << "its window is in front while it saves";
    EXPECT_EQ(app->GetValue(MNameIntern("ActiveView")), static_cast<Object*>(active)) << "the editing window again";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first save" : "second save");
        doc->SetModified(true);
        const auto before = fs::last_write_time(path);
        active->Save();
        EXPECT_NE(fs::last_write_time(path), before) << "the main document's file is written";
        EXPECT_FALSE(doc->IsModified());
        EXPECT_FALSE(masterDoc->IsModified());
        EXPECT_EQ(app->GetValue(MNameIntern("ActiveView")), static_cast<Object*>(active));
        DocMan* stored = Open(path, false);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(ViewIn(stored).has, true);
        Close(stored);
    }
    masterDoc->CloseEditWindow();
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(app->GetValue(MNameIntern("ActiveView")), static_cast<Object*>(mainView));
}

}  // namespace
}  // namespace iw::saved_view_state_test

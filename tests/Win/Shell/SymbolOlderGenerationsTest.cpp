// Symbols exported as older document generations through the running
// program's File > Export path and opened again: the generations before the
// fourth store every instance as its artwork (nested instances too), so the
// reopened document shows the same drawing with no instance left; the fourth
// generation and later keep the instances. The exporting document keeps its
// instances in every case.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "Core/Command/SymbolLibraryCmds.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocManAide.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Symbols.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Db/AppShell.h"
#include "Win/Shell/DocCommands.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/DocManAideDialogs.h"
#include "Win/Framework/MWindow.h"
#include "Win/View/GrafView.h"
#include "Win/View/IWWindow.h"
#include "platform/window.h"
#include "tests/support/AppDocumentTest.h"
#include "tests/support/DocumentEditing.h"
#include "tests/support/WindowPixels.h"

namespace iw::symbol_generations_test {
namespace {

namespace fs = std::filesystem;

using Corners = std::tuple<Fixed, Fixed, Fixed, Fixed>;

// The path filled with a shared CMYK colour.
void Fill(Path* path, uint16_t c, uint16_t m, uint16_t y) {
    OPtr<Color6> colour(NewColor6());
    colour->SetCMYK(c, m, y, 0);
    Color6* shared = InternColor(colour.get());
    OPtr<BasicFill> fill(MakeBasicFill(shared));
    path->SetAttr(PropKey(Key::kFill), fill.get());
}

Corners CornersOf(Element* e) {
    const FixedRect r = apptest::XformedBox(e);
    return {r.x0, r.y0, r.x1, r.y1};
}

// Every element under `e` (itself included) counted by whether it is an
// instance of a symbol.
void CountInstances(Element* e, int* instances, int* elements) {
    ++*elements;
    if (ObjectCast<SymbolInstance>(e))
        ++*instances;
    if (auto* group = ObjectCast<Collector>(e))
        for (int32_t i = 0; i < group->GetCount(); ++i)
            CountInstances(group->GetElem(i), instances, elements);
}

struct Drawing {
    std::vector<Corners> boxes;  // the layer's elements, sorted
    int instances = 0;           // instances anywhere below the layer
    int elements = 0;
};

Drawing DrawingOf(DocMan* doc) {
    Drawing d;
    Layer* layer = doc->GetDefaultLayer();
    for (int32_t i = 0; i < layer->GetCount(); ++i) {
        d.boxes.push_back(CornersOf(layer->GetElem(i)));
        CountInstances(layer->GetElem(i), &d.instances, &d.elements);
    }
    std::sort(d.boxes.begin(), d.boxes.end());
    return d;
}

// The export dialog answered with one file of the given type.
struct ExportAnswer {
    std::string path;
    const char* type = nullptr;
};
ExportAnswer& Answer() {
    static ExportAnswer answer;
    return answer;
}

bool AnswerExport(DocManAide*, IWDoc*, int32_t* index, OPtr<MList>* files, MName** dataType, int32_t* option,
                  int32_t) {
    OPtr<IWFile> file(NewIWFile(Answer().path, nullptr));
    OPtr<MList> list(NewMList());
    list->Append(file.get());
    *files = list;
    *index = 0;
    *dataType = AppKey(Answer().type);
    *option = 0;
    return true;
}

class SymbolOlderGenerations : public apptest::AppDocumentTest {
protected:
    void TearDown() override {
        InstallDocManAideDialogs();
        AppDocumentTest::TearDown();
    }

    // Symbol B (one rectangle) inside symbol A (B's instance and a second
    // rectangle); A placed three times, 150 points apart.
    void MakeNestedSymbolPlacedThreeTimes() {
        Path* inner = apptest::AddRectPath(doc, 100, 100, 40, 30);
        Fill(inner, 0, 65535, 65535);
        apptest::SelectAndPublish(doc, {inner});
        ASSERT_TRUE(RunSymbolLibraryCommand(doc, 790));
        Layer* layer = doc->GetDefaultLayer();
        ASSERT_EQ(layer->GetCount(), 1);
        Element* innerInstance = layer->GetElem(0);
        ASSERT_NE(ObjectCast<SymbolInstance>(innerInstance), nullptr);
        Path* outer = apptest::AddRectPath(doc, 150, 90, 20, 60);
        Fill(outer, 65535, 65535, 0);
        apptest::SelectAndPublish(doc, {innerInstance, outer});
        ASSERT_TRUE(RunSymbolLibraryCommand(doc, 790));
        ASSERT_EQ(layer->GetCount(), 1);
        auto* first = ObjectCast<SymbolInstance>(layer->GetElem(0));
        ASSERT_NE(first, nullptr);
        for (int i = 1; i <= 2; ++i) {
            OPtr<SymbolInstance> other(NewSymbolInstance(first->GetSymbol()));
            FixedMatrix m = first->GetInstanceMatrix();
            m.tx += i * 150 * kFixedOne;
            other->SetInstanceMatrix(m);
            doc->InsertElement(other.get(), layer, kAppendIndex);
        }
        apptest::SelectAndPublish(doc, {});
    }

    // The document's window at the tests' size, painted whole.
    // The view at 100 % centred on `centre`.
    static fwtest::WindowPixels ViewPixels(DocMan* document, FixedPoint centre) {
        MList* windows = document->GetWindowList();
        EXPECT_TRUE(windows && windows->Count() == 1);
        auto* window = windows && windows->Count() > 0 ? dynamic_cast<IWWindow*>(windows->At(0)) : nullptr;
        EXPECT_NE(window, nullptr);
        if (!window)
            return {};
        const plat::WindowId hwnd = window->GetWindowAide()->GetHWND();
        plat::setPos(hwnd, 0, {0, 0, 520, 360}, plat::SWP_NOZORDER);
        auto* view = dynamic_cast<GrafView*>(GetWindowDocumentView(window));
        EXPECT_NE(view, nullptr);
        if (!view)
            return {};
        view->GetAideLink()->ZoomAtPoint(kFixedOne, centre);
        plat::invalidate(hwnd, static_cast<const plat::Rect*>(nullptr), false);
        plat::Event e;
        e.window = hwnd;
        e.kind = plat::Ev::Paint;
        plat::dispatch(e);
        return fwtest::SnapshotWindow(hwnd);
    }
};

TEST_F(SymbolOlderGenerations, OlderGenerationsOpenWithTheInstancesAsTheirArtwork) {
    StartWithDocument("symbol-older-generations");
    MakeNestedSymbolPlacedThreeTimes();
    const Drawing before = DrawingOf(doc);
    ASSERT_EQ(before.boxes.size(), 3u);
    ASSERT_EQ(before.instances, 3) << "the layer holds A's three instances";
    const FixedPoint centre{(std::get<0>(before.boxes.front()) + std::get<2>(before.boxes.back())) / 2,
                            (std::get<1>(before.boxes.front()) + std::get<3>(before.boxes.back())) / 2};
    const fwtest::WindowPixels shown = ViewPixels(doc, centre);
    ASSERT_GT(shown.width, 0);
    DocMan* exporting = doc;
    const fs::path folder = dir / "exports";
    fs::create_directories(folder);

    struct Case {
        const char* type;
        const char* file;
        bool expanded;
    } cases[] = {
        {"DataTypeInkwright5", "five.iw5", true},
        {"DataTypeInkwright7", "seven.iw7", true},
        {"DataTypeKVX3", "eight.iw8", true},
        {"DataTypeKVX4", "nine.iw9", false},
    };
    DocManAideDialogs dialogs;
    dialogs.askExport = &AnswerExport;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Answer() = {(folder / c.file).string(), c.type};
        SetDocManAideDialogs(dialogs);
        exporting->Export(0);
        InstallDocManAideDialogs();
        ASSERT_TRUE(fs::exists(Answer().path));
        const Drawing kept = DrawingOf(exporting);
        EXPECT_EQ(kept.instances, before.instances) << "the exporting document keeps its instances";
        EXPECT_EQ(kept.boxes, before.boxes);

        OPtr<IWFile> file(NewIWFile(Answer().path, nullptr));
        ASSERT_NE(aide->OpenFileIntoDocument(file.get()), nullptr);
        DocMan* opened = GetCurrentDocMan();
        ASSERT_NE(opened, exporting);
        const Drawing back = DrawingOf(opened);
        EXPECT_EQ(back.boxes, before.boxes) << "the same places";
        if (c.expanded) {
            EXPECT_EQ(back.instances, 0) << "no instance, nested ones included";
            // Each instance of A became A's artwork: B's rectangle and the
            // second rectangle, with a group around them.
            EXPECT_GE(back.elements, 3 * 3);
        } else {
            EXPECT_EQ(back.instances, before.instances);
        }
        // Drawn alike: the same pixels in a view of the same size.
        const fwtest::WindowPixels reopened = ViewPixels(opened, centre);
        ASSERT_EQ(reopened.width, shown.width);
        ASSERT_EQ(reopened.height, shown.height);
        EXPECT_TRUE(reopened == shown) << "the reopened document draws as the exported one";
        EXPECT_TRUE(CloseDocumentWindows(opened, false));
        SetCurrentDocMan(exporting);
    }
}

}  // namespace
}  // namespace iw::symbol_generations_test

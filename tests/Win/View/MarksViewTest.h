#pragma once
// Memory views that draw their selection marks as the program's unbuffered
// window does, on a document listed with them, and the comparison of what
// they show with a full redraw.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "Core/Db/DocMan.h"
#include "Core/Db/DocViewList.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Layer.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawPort.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/View/DocView.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "platform/gfx.h"
#include "support/CommandTestDocument.h"

namespace iw::test {

// A memory view that draws selection marks as the program's unbuffered
// window does: inverted, through a drawing environment of its own.
class MarksAide : public MemoryViewAide {
public:
    MarksAide() : MemoryViewAide(200, 150), env_(NewDrawEnvZero()) { env_->SetHiliteSelectedPaths(false); }
    DrawEnvZero* GetDrawEnv() override { return env_.get(); }
    void Attach(GrafView* view) {
        env_->SetView(view);
        env_->SetPixelSize(GetPixelSize());
    }

private:
    OPtr<DrawEnvZero> env_;
};

class MarksViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        RegisterPrefs();
        PortInit();
        SetPrefByName("TextRulersVisible", "No");
        NewDocument();
    }
    void TearDown() override {
        DropDocument();
        PortShutdown();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    void NewDocument() {
        doc = std::make_unique<DocMan>();
        aide = std::make_unique<MarksAide>();
        view = OPtr<GrafView>(NewObject<GrafView>());
        view->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
        view->SetAideLink(aide.get());
        aide->Attach(view.get());
        // Listed as the document's view, as a window's view is, so that
        // the document's changes mark it for redraw.
        auto* views = ObjectCast<DocViewList>(doc->GetValue("DocViewList"));
        if (!views) {
            OPtr<DocViewList> list(NewDocViewList(3));
            doc->SetValue("DocViewList", list.get());
            views = list.get();
        }
        views->AddView(view.get());
        // The window in front: its view follows the selection's changes.
        doc->GetDocBoard()->Declare(MNameIntern("ActiveView"), nullptr);
        view->Activate();
        ASSERT_TRUE(aide->GetVisibleRect(visible));
    }
    void DropDocument() {
        if (!view)
            return;
        ReleaseOnscreenMgr(view.get());
        view->Deactivate();
        if (auto* views = ObjectCast<DocViewList>(doc->GetValue("DocViewList")))
            views->RemoveView(view.get());
        view->SetAideLink(nullptr);
        view.reset();
        aide.reset();
        doc->SetSelection(nullptr, false);
        doc.reset();
    }

    Fixed MidX() const { return (visible.x0 + visible.x1) / 2; }
    Fixed MidY() const { return (visible.y0 + visible.y1) / 2; }

    Element* Insert(Element* e) {
        doc->InsertElement(e, doc->GetDefaultLayer(), kAppendIndex);
        return e;
    }

    void Select(std::initializer_list<Element*> elements) {
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), false);
    }
    Element* Only() {
        auto* layer = doc->GetDefaultLayer();
        return layer && layer->GetCount() == 1 ? layer->GetElem(0) : nullptr;
    }

    // The view's idle pass, as the program runs it.
    void IdlePass() { view->PrepareOffscreen(); }
    // The whole view drawn again through its own passes, as at the start.
    void PaintAll() {
        view->InvalidateDocRects(nullptr, 0, false);
        IdlePass();
    }
    // What a full redraw shows: a second view of the document, drawn once
    // from white (the artwork, then the marks), so that the view under test
    // keeps its own state.
    virtual plat::Bitmap FullRedraw() { return FreshPicture(); }
    plat::Bitmap FreshPicture() {
        MarksAide fresh;
        OPtr<GrafView> other(NewObject<GrafView>());
        other->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
        other->SetAideLink(&fresh);
        fresh.Attach(other.get());
        fresh.Clear();
        other->DrawRects(&visible, 1);
        plat::Bitmap picture = fresh.GetBitmap().clone();
        other->SetAideLink(nullptr);
        return picture;
    }
    plat::Bitmap Screen() const { return aide->GetBitmap().clone(); }
    static int32_t Differing(const plat::Bitmap& a, const plat::Bitmap& b) {
        int32_t n = 0;
        for (int32_t y = 0; y < a.height(); ++y)
            for (int32_t x = 0; x < a.width(); ++x)
                n += a.pixelValue(x, y) != b.pixelValue(x, y);
        return n;
    }
    // The window pixel of a page point.
    void PixelOf(FixedPoint p, int32_t* x, int32_t* y) const {
        const Fixed pixel = view->GetPixelSize();
        *x = static_cast<int32_t>((int64_t{p.x} - visible.x0) / pixel);
        *y = static_cast<int32_t>((int64_t{visible.y1} - p.y) / pixel);
    }
    // Whether any pixel within two of the page point is not white.
    bool MarkedNear(const plat::Bitmap& b, FixedPoint p) const {
        int32_t cx = 0, cy = 0;
        PixelOf(p, &cx, &cy);
        for (int32_t y = cy - 2; y <= cy + 2; ++y)
            for (int32_t x = cx - 2; x <= cx + 2; ++x)
                if (x >= 0 && y >= 0 && x < b.width() && y < b.height() && (b.pixelValue(x, y) & 0xFFFFFF) != 0xFFFFFF)
                    return true;
        return false;
    }
    // The screen after the view's own passes equals a full redraw.
    void ExpectScreenIsFullRedraw(const char* what) {
        SCOPED_TRACE(what);
        IdlePass();
        const plat::Bitmap shown = Screen();
        const plat::Bitmap full = FullRedraw();
        EXPECT_EQ(Differing(shown, full), 0) << "the view's passes left other pixels than a full redraw";
    }

    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MarksAide> aide;
    OPtr<GrafView> view;
    FixedRect visible{};
};

}  // namespace iw::test

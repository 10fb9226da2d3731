/*
 * Starts a host on an empty plug-in folder, gets three further callback interfaces from cb_ and
 * builds the document before each test. TearDown undoes this roughly in reverse, letting go of
 * handles, page rings and undo records before the document, and of the document before the host
 * and the runtime. Small helpers make layers, pages, boxes and element handles; pages_ and kept_
 * hold references for them until TearDown. A derived fixture with its own SetUp must call this one
 * first, because the helpers need doc_ and the layers.
 */
#pragma once
// A running component host with its callback interfaces and a document
// that has what a new drawing has: a default layer, a pages layer with one
// page (x 100, y 100, 200 x 100 points), a guides layer with the page's
// guide holder. Shared by the tests of the layer, page, guide, drawing and
// 9.0 operations.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Guides.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Props/VMpObj.h"
#include "Core/Render/DrawPort.h"
#include "DebugSinkForTests.h"
#include "support/FixedLiterals.h"

namespace iw::mutant_test {

// SetUp may stop at a failed assertion and TearDown still runs, so TearDown has to cope with null
// interfaces and a null doc_.
class CallbackHostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
        // Process id and test name together give each running test its own folder.
        root_ = std::filesystem::temp_directory_path() /
                ("iw_cbkhost_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "plugins");
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return std::string(); };
        hooks.addMenuItem = [](const char*, const char*, ::IPexDictionary*, bool, ModletItemRecord*) {};
        SetModletShellHooks(hooks);
        SetModletFolderForTesting((root_ / "plugins").native());
        StartModletHost(kModletStartBuiltIn);
        cb_ = GetHostIwCallbackObject();
        ASSERT_NE(cb_, nullptr);
        // Reused for the three queries. Each success hands over a separate reference, so TearDown
        // releases all three interfaces.
        void* made = nullptr;
        ASSERT_EQ(cb_->vtbl->QueryInterface(cb_, &PexIID_IPexIw60Callback, &made), 0);
        iw60_ = static_cast<::IPexIw60Callback*>(made);
        ASSERT_EQ(cb_->vtbl->QueryInterface(cb_, &PexIID_IPexIw80Callback, &made), 0);
        iw80_ = static_cast<::IPexIw80Callback*>(made);
        ASSERT_EQ(cb_->vtbl->QueryInterface(cb_, &PexIID_IPexIw90Callback, &made), 0);
        iw90_ = static_cast<::IPexIw90Callback*>(made);
        doc_ = std::make_unique<DocMan>();
        SetCurrentDocMan(doc_.get());
        layer_ = doc_->GetDefaultLayer();
        pagesLayer_ = AddLayer(kLayerVisible | kLayerPages, 0);
        guidesLayer_ = AddLayer(kLayerVisible | kLayerForeground | kLayerGuides, 0x7FFF);
        // Must come before RemoveAll: pages that the new document already has are about to leave
        // the list, and TearDown can break their rings only if pages_ holds them.
        Track();
        doc_->GetPageList()->RemoveAll();
        page_ = AddPage(100, 100, 200, 100);
        // Messages from building the document are dropped, so Said finds only what the test itself
        // caused.
        SinkTexts().clear();
        SetModletDebugSinkForTesting(TestSink());
    }
    void TearDown() override {
        SetModletDebugSinkForTesting(nullptr);
        // A fault that a test switched on must not carry over into the next one.
        SetCallbackFaultForTesting(0);
        CbkEndPluginCall();
        for (::IPexUnknown* i : {reinterpret_cast<::IPexUnknown*>(iw60_), reinterpret_cast<::IPexUnknown*>(iw80_),
                                 reinterpret_cast<::IPexUnknown*>(iw90_)})
            if (i)
                i->vtbl->Release(i);
        kept_.clear();
        // Picks up pages that the test added by other means than AddPage. A page can now be in
        // pages_ twice; that does no harm, because the second visit finds its guide group already
        // cleared.
        Track();
        // A page and its guide group refer to each other: the ring is
        // broken for every page the test made.
        for (auto& page : pages_)
            if (auto* group = ObjectCast<Element>(PageGetGuideGroup(page.get()))) {
                // Both directions are cut while pages_ still holds the page, so neither object
                // goes away halfway through.
                SetGuidesPage(group, nullptr);
                PageSetGuideGroup(page.get(), nullptr);
            }
        pages_.clear();
        if (doc_) {
            // The undo and redo entries are emptied while the document still exists, so commands
            // stored there do not outlive it.
            doc_->SetValue("UndoneCmd", nullptr);
            doc_->SetValue("DoneCmd", nullptr);
        }
        SetCurrentDocMan(nullptr);
        doc_.reset();
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        // Pairs with PortInit and comes after the document and the host are gone.
        PortShutdown();
        Runtime::Get().Reset();
        std::filesystem::remove_all(root_);
    }

    // Every page of the document's list, for the ring breaking at the end.
    void Track() {
        // doc_ is null if SetUp stopped early; the list then counts as empty.
        MList* list = doc_ ? doc_->GetPageList() : nullptr;
        for (int32_t i = 0; list && i < list->Count(); ++i)
            pages_.emplace_back(list->At(i));
    }
    // Index 0 puts a layer first and 0x7FFF, the largest int16_t, puts it last. The returned
    // pointer is borrowed from the document.
    Layer* AddLayer(uint16_t flags, int16_t index) {
        OPtr<Layer> made(NewLayer(flags, nullptr));
        doc_->InsertElement(made.get(), nullptr, index);
        return made.get();
    }
    // Takes position and size in points and needs pagesLayer_ and guidesLayer_ to exist. The
    // record gets its position and joins the page list before its element is made from it. The
    // page added last becomes the current one.
    Object* AddPage(double x, double y, double w, double h) {
        using testlit::F;
        OPtr<VMpObj> page(NewPageRecord(kPaperCustom, 0, false, F(w), F(h)));
        PutTagFixed(page.get(), tag::kPageX, F(x));
        PutTagFixed(page.get(), tag::kPageY, F(y));
        doc_->GetPageList()->Append(page.get());
        OPtr<PageElem> element;
        {
            CurrentDocContextScope scope(doc_.get());
            element = NewPageElem(pagesLayer_, page.get());
        }
        doc_->InsertElement(element.get(), pagesLayer_, 0x7FFF);
        // The guide holder is looked up only after the page element has been made, and it goes on
        // the guides layer, not on the pages layer.
        if (auto* holder = ObjectCast<Element>(PageGetGuideGroup(page.get())))
            doc_->InsertElement(holder, guidesLayer_, 0x7FFF);
        doc_->SetValue("CurrentPage", page.get());
        pages_.emplace_back(page.get());
        return page.get();
    }
    // A filled rectangle on the default layer (no stroke).
    Path* Box(double x0, double y0, double x1, double y1, uint16_t r = 0, uint16_t g = 0, uint16_t b = 0) {
        using testlit::F;
        // Declared outside the block, so the path outlives the scope in which the document's
        // context is current.
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc_.get());
            p = NewRectPath(FixedRect{F(x0), F(y0), F(x1), F(y1)});
        }
        OPtr<Color6> colour(NewColor6());
        colour->SetRGB(r, g, b);
        OPtr<BasicFill> fill(MakeBasicFill(colour.get()));
        p->SetAttr(PropKey(Key::kFill), fill.get());
        // Written as null, so the box has no stroke whatever a new path starts with.
        p->SetAttr(PropKey(Key::kStroke), nullptr);
        doc_->InsertElement(p.get(), layer_, 0x7FFF);
        return p.get();
    }
    ::ElemHandle Handle(Object* e, bool inDocument = true) {
        return reinterpret_cast<::ElemHandle>(GetElemHandle(e, inDocument));
    }
    ::ElemHandle Own(Element* e) {
        // The element need not be in the document, so a reference is kept here and its handle
        // stays usable until TearDown.
        kept_.emplace_back(e);
        return Handle(e, false);
    }
    // Resolves for reading only, and gives null when the handle leads to an object that is not an
    // Element.
    Element* Resolved(::ElemHandle h) {
        return ObjectCast<Element>(CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), "test", kCbkRead));
    }
    // The whole message must match; a part of it is not enough.
    static bool Said(const std::string& text) {
        for (const std::string& s : SinkTexts())
            if (s == text)
                return true;
        return false;
    }
    void Undo() { doc_->UndoCommand(); }

    std::filesystem::path root_;
    ::IPexIwCallback* cb_ = nullptr;
    ::IPexIw60Callback* iw60_ = nullptr;
    ::IPexIw80Callback* iw80_ = nullptr;
    ::IPexIw90Callback* iw90_ = nullptr;
    std::unique_ptr<DocMan> doc_;
    Layer* layer_ = nullptr;
    Layer* pagesLayer_ = nullptr;
    Layer* guidesLayer_ = nullptr;
    Object* page_ = nullptr;
    // May hold the same page more than once, as AddPage and Track both append without looking.
    std::vector<OPtr<Object>> pages_;
    std::vector<OPtr<Element>> kept_;
};

}  // namespace iw::mutant_test

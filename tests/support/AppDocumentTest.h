// The application on Qt's offscreen platform with one new document, for the
// tests that drive panels and dialogs through the running program, and the
// document helpers those tests share: a rectangle added, a selection
// published as the idle time would, the document's container bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Panels/ColorPit.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/window.h"
#include "tests/Core/Object/StreamTestSupport.h"
#include "tests/Win/Shell/AppHarness.h"

namespace apptest {

// A rectangle path (points) appended to the parent, the default layer
// without one.
inline iw::Path* AddRectPath(iw::DocMan* doc, double x, double y, double w, double h, iw::Element* parent = nullptr) {
    auto fx = [](double v) { return iw::Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); };
    iw::OPtr<iw::Path> p;
    {
        iw::CurrentDocContextScope scope(doc);
        p = iw::NewRectPath(iw::FixedRect{fx(x), fx(y), fx(x + w), fx(y + h)});
    }
    doc->InsertElement(p.get(), parent ? parent : doc->GetDefaultLayer(), iw::kAppendIndex);
    return p.get();
}

// The elements selected, then what the idle time would publish.
inline void SelectAndPublish(iw::DocMan* doc, const std::vector<iw::Element*>& elements) {
    iw::OPtr<iw::List> list(iw::NewList(iw::classid::kElement));
    for (iw::Element* e : elements)
        list->Append(e);
    doc->SetSelection(list.get(), true);
    doc->NotifyChanges(true);
}

// The document's block written as a "KVX3" container with serials from 0.
inline std::vector<uint8_t> DocumentBytes(iw::DocMan* doc) {
    iw::OPtr<iw::KVX3Filer> filer(new iw::KVX3Filer());
    filer->SetMagic("KVX3");
    iw::OPtr<iw::testing::MemoryTestStream> stream = new iw::testing::MemoryTestStream();
    iw::Block* block = doc->AccessBlock();
    const int32_t serials = block->GetSerialCounter();
    block->SetSerialCounter(0);
    filer->Write(block, stream.get());
    block->SetSerialCounter(serials);
    return stream->bytes;
}

// The element's transformed bounds.
inline iw::FixedRect XformedBox(iw::Element* e) {
    iw::FixedRect r{};
    e->GetBBoxXformed(false, nullptr, &r);
    return r;
}

class AppDocumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }

    // Own settings under `name`, the application started with the colour
    // controls and the start-up control classes, its frame shown (at
    // 0,0 1000 x 760 when `place`) and a new document current.
    void StartWithDocument(const std::string& name, bool place = true) {
        dir = MakeScratchSettings(name);
        started = StartFreshApplication();
        aide = started.aide;
        app = started.app;
        iw::InstallColorControls();
        iw::RegisterStartUpControlClasses();
        if (place)
            plat::setPos(started.frame, plat::kZTop, {0, 0, 1000, 760}, plat::SWP_NOZORDER);
        plat::show(started.frame, plat::SW_SHOW);
        aide->NewDocument();
        doc = iw::GetCurrentDocMan();
        ASSERT_NE(doc, nullptr);
    }

    void TearDown() override {
        iw::UnregisterStartUpControlClasses();
        CloseApplication(started);
        RemoveScratchSettings(dir);
    }

    std::filesystem::path dir;
    StartedApp started;
    iw::IwAppAide* aide = nullptr;
    iw::IwApp* app = nullptr;
    iw::DocMan* doc = nullptr;
};

}  // namespace apptest

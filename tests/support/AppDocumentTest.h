// The application on Qt's offscreen platform with one new document, for the
// tests that drive panels and dialogs through the running program.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Panels/ColorPit.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"
#include "tests/support/DocumentEditing.h"

namespace apptest {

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

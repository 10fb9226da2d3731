#pragma once
// IwAppAide: the product's application aide, the one MApp of the process. It
// creates the hidden frame window, runs the main message loop with its idle
// step, and handles the frame's messages: the creation of the client
// window, the hand-over of a later start and the close request.
//
// The application object, menus, toolbars, panels, preferences and the
// document commands are not part of the program yet: opening a document is
// a hook that the document commands install, and the close request quits
// at once.

#include <cstdint>
#include <optional>
#include <string>

#include "Win/Code/MApp.h"

namespace iw {

class IwAppAide : public MApp {
    IW_OBJECT_CLASS(IwAppAide, classid::kIwAppAide)
public:
    IwAppAide() = default;

    MApp* CreateFrameWindow(int32_t classId, int showCommand) override;
    intptr_t FrameWindowProc(plat::Event& e) override;
    int32_t Run(int showCommand) override;
    Word Quit() override;
    void BecomeCurrent() override { SetCurrentAide(this); }
    bool IsCurrent() override { return GetCurrentAide() == this; }

    void SetStartupFiles(const std::optional<std::string>& path, int32_t printFlag);
    const std::optional<std::string>& GetStartupPath() const { return startupPath_; }
    // Opens the start-up path (through the document-opening hook).
    void OpenDocuments();
    // The main loop: MDI keys, frame accelerators, the port reset between
    // messages, the active modeless window's navigation, dispatch, idle.
    void MainMessageLoop();
    void OnIdle();

private:
    std::optional<std::string> startupPath_;
    int32_t printFlag_ = 0;
};

// The print command posted after opening a start-up document with "-p".
inline constexpr uint32_t kPrintCommand = 301;

// The aide with its hidden frame; -108 when the frame cannot be made.
IwAppAide* NewAppAide(int showCommand);

using OpenDocumentHook = void (*)(const std::string& path);
void SetOpenDocumentHook(OpenDocumentHook hook);

}  // namespace iw

#pragma once
// The window in which a symbol is edited: an MDI child of class
// "SYMBOLCONTAINER" holding a thin bar ("SYMBOLBAR", 28 pixels high) with
// one check box (control 1003) that switches whether edits reach the
// symbol's instances at once, and below it an ordinary document window
// ("MDOCUMENT") showing the symbol's editing document. The model side
// SymbolWindow is a document window of that document; the window side
// SymbolWindowAide builds the three windows and keeps the container for
// what the MDI client does to its children (activation, title, closing).
//
// Placement: one caption-button height + 4 pixels right of and below the
// active document window, starting again at the client's top-left corner
// when the window would reach past the client; at the system's default
// place while the main window is minimised.

#include <cstdint>
#include <string>

#include "Core/Object/ClassIds.h"
#include "Win/View/IWWindow.h"

namespace iw {

class SymbolDocMan;

// The window classes of the container and of the bar.
inline constexpr char kSymbolContainerClass[] = "SYMBOLCONTAINER";
inline constexpr char kSymbolBarClass[] = "SYMBOLBAR";
inline constexpr int32_t kSymbolBarHeight = 28;
inline constexpr int32_t kAutoUpdateCheckBox = 1003;

class SymbolWindow : public IWWindow {
    IW_OBJECT_CLASS(SymbolWindow, classid::kSymbolWindow)
public:
    SymbolWindow() = default;
    int32_t GetAideClassId() override { return classid::kSymbolWindowAide; }
    // A SymbolWindowAide of the document.
    Object* CreateAide() override;
    SymbolDocMan* GetSymbolDocMan() const { return docMan_; }

private:
    friend SymbolWindow* NewSymbolWindow(SymbolDocMan* document);
    SymbolDocMan* docMan_ = nullptr;  // plain: the document holds its windows
};

// A new symbol window of the document (count 1 for the caller); -108 when
// memory runs out; a failure afterwards releases the window and passes on.
SymbolWindow* NewSymbolWindow(SymbolDocMan* document);

class SymbolWindowAide : public IWWindowAide {
    IW_OBJECT_CLASS(SymbolWindowAide, classid::kSymbolWindowAide)
public:
    SymbolWindowAide() = default;
    ~SymbolWindowAide() override;

    // Registers the two classes on first use, then makes the container,
    // the bar, the check box and the document window; answers the last.
    plat::WindowId CreateWindow(void* creationArgument) override;
    void ForgetHandle(plat::WindowId handle) override;
    void Dispose() override;
    plat::WindowId GetHWND2() const override { return container_; }
    plat::WindowId GetTopMDIChild() override { return GetHWND(); }
    // What the MDI client does to a child goes to the container.
    void Activate() override;
    void Select() override;
    void Show() override;
    void Hide() override;
    void SetTitle(const std::string& text) override;
    std::string GetTitle() override;
    // The sub-document's title: the file's name, " : " and the symbol's.
    void BuildTitle(Object* file, std::string* out, int32_t number) override;

    SymbolDocMan* GetSymbolDocMan() const { return docMan_; }
    plat::WindowId GetContainer() const { return container_; }
    plat::WindowId GetBar() const { return bar_; }
    plat::WindowId GetCheckBox() const { return checkBox_; }
    bool GetAutoUpdate() const { return autoUpdate_; }
    // The check box was clicked: the state switches and reaches the
    // document.
    void CheckBoxClicked();
    // The container took a new size: the bar and the document window
    // follow.
    void LayoutChildren();

private:
    friend SymbolWindowAide* NewSymbolWindowAide(SymbolDocMan* document);
    SymbolDocMan* docMan_ = nullptr;  // plain
    plat::WindowId container_ = 0;
    plat::WindowId bar_ = 0;
    plat::WindowId checkBox_ = 0;
    bool autoUpdate_ = false;
};

// -108 when memory runs out.
SymbolWindowAide* NewSymbolWindowAide(SymbolDocMan* document);

// The rectangle, in the MDI client's coordinates, of a new symbol window
// cascaded from the active window's rectangle (screen coordinates) inside
// the client's (screen coordinates) by step pixels.
plat::Rect CascadeSymbolWindow(const plat::Rect& active, const plat::Rect& client, int32_t step);

// Installs NewSymbolWindow as the symbol documents' window (the program's
// start-up, with the document windows).
void InstallSymbolWindows();

}  // namespace iw

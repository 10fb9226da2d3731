#pragma once
// DocumentWindow: a window showing a document, as the document model sees
// it. Documents keep their windows in their window lists and open, title,
// bring forward and close them (sub-documents their edit windows); the
// window of the user interface (IWWindow) is the one implementation and
// does the work through its window-side aide. New windows come from a hook
// that the user interface installs at start-up (InstallDocumentWindows).

#include <cstdint>
#include <string>

#include "Core/Props/VeltoManager.h"

namespace iw {

class BlackBoard;
class DocMan;
class Object;

class DocumentWindow : public VeltoWindow {
public:
    // The window leaves its document and goes away.
    virtual void Close() = 0;
    // The window's title, bringing it to the front, showing it: nothing
    // while the window has no window-side aide.
    virtual void SetWindowTitle(const std::string& title) = 0;
    virtual void SelectWindow() = 0;
    virtual void ShowWindow() = 0;
    // Has the window's scroll view take the shared font-name list for the
    // document, after a printer change (with check, the document's fonts
    // are checked too); false when the window has no aide or scroll view.
    virtual bool RefreshDocumentFonts(DocMan* doc, bool check) = 0;

protected:
    DocumentWindow() = default;
};

// A new window of the document whose board is given (count 1 for the
// caller), made by the installed hook; null when none is installed. A
// failure of the creation is passed on with its code and context.
using NewDocumentWindowHook = DocumentWindow* (*)(BlackBoard* documentBoard);
void SetNewDocumentWindowHook(NewDocumentWindowHook hook);
DocumentWindow* NewDocumentWindow(BlackBoard* documentBoard);

// The document's display name: the file's name without the extension of
// its path (compared ignoring case), or empty without a file. It is shown
// text, in the process code page (PathDisplayText).
std::string DocumentDisplayName(Object* file);

}  // namespace iw

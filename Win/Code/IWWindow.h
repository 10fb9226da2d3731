#pragma once
// The document window: the model side IWWindow (a window manager whose
// board sits under the document's board) and the window side IWWindowAide,
// the MDI child of class "MDOCUMENT" titled by the document's file. This is
// the window's least form: a blank white page; the views, rulers and
// scroll bars come with the full document window.

#include <cstdint>
#include <string>

#include "Win/Code/VeltoManager.h"
#include "Win/Code/WindowAides.h"

namespace iw {

class DocMan;
class MFile;

class IWWindow : public VeltoWindow {
    IW_OBJECT_CLASS(IWWindow, classid::kIWWindow)
public:
    IWWindow() = default;

    // A board of its own under the document's board, the window appended
    // to the document's window list, its aide made and shown.
    VeltoManager* InitWithBoard(int32_t classId, BlackBoard* documentBoard) override;
    int32_t GetAideClassId() override { return classid::kIWWindowAide; }
    Object* CreateAide() override;
    // The window left the screen: it leaves the document's window list; the
    // document closes with its last window.
    virtual void Close();
    DocMan* GetDocMan() const;
};

class IWWindowAide : public AWindowAide {
    IW_OBJECT_CLASS(IWWindowAide, classid::kIWWindowAide)
public:
    IWWindowAide() = default;

    void Close() override;
    // The window's title: the file's name (the untitled name for a new
    // document), with ":n" for the second and later windows.
    virtual void BuildTitle(MFile* file, std::string* out, int32_t windowNumber);
};

// A document window of the document whose board is given; -108 when it
// cannot be made.
IWWindow* NewIWWindow(BlackBoard* documentBoard);
IWWindowAide* NewIWWindowAide(int32_t flag);

}  // namespace iw

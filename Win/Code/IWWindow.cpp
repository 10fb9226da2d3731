/*
 * Creates, titles and closes the window of a document, split into a model object and an aide for
 * the screen side. InitWithBoard ties the window to its document through the boards and registers
 * it there before the aide is titled and shown. When the aide is closed, it first has the model
 * leave the document's window list, which closes the document with its last window, and then
 * closes the screen window.
 */
#include "Win/Code/IWWindow.h"

#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Win/Code/AppShell.h"
#include "Win/Code/BlackBoard.h"
#include "Win/Code/IwApp.h"
#include "platform/constants.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(IWWindow);
IW_REGISTER_CLASS(IWWindowAide);

IWWindow* NewIWWindow(BlackBoard* documentBoard) {
    auto* window = new IWWindow();
    try {
        window->InitWithBoard(IWWindow::kClassId, documentBoard);
    } catch (...) {
        window->ReleaseAide();
        // Initialisation may fail before the object has a reference; Release is for a counted
        // object, and one with a count of 0 has to be deleted directly.
        if (window->GetRefCount() > 0)
            window->Release();
        else
            delete window;
        throw;
    }
    return window;
}

IWWindowAide* NewIWWindowAide(int32_t) {
    auto* aide = new IWWindowAide();
    try {
        aide->InitAide(IWWindowAide::kClassId);
        aide->InitWindow(IWWindowAide::kClassId, nullptr);
    } catch (...) {
        if (aide->GetRefCount() > 0)
            aide->Delete();
        else
            delete aide;
        throw;
    }
    return aide;
}

DocMan* IWWindow::GetDocMan() const {
    BlackBoard* board = GetBoard();
    return board ? dynamic_cast<DocMan*>(board->Lookup(AppKey("DocMan"))) : nullptr;
}

VeltoManager* IWWindow::InitWithBoard(int32_t classId, BlackBoard* documentBoard) {
    auto* doc = documentBoard ? dynamic_cast<DocMan*>(documentBoard->Lookup(AppKey("DocMan"))) : nullptr;
    if (!doc)
        Raise(0);
    OPtr<BlackBoard> board(NewBlackBoard());
    board->SetParent(documentBoard);
    VeltoManager::InitWithBoard(classId, board.get());
    // The window joins the list before it is titled, so the count below includes it and serves as
    // its number: the second window gets ":2".
    doc->AddWindow(this);
    auto* aide = dynamic_cast<IWWindowAide*>(GetAide());
    if (!aide)
        Raise(err::kMemory);
    std::string title;
    auto* binding = dynamic_cast<IWDoc*>(doc->GetValue("Document"));
    MList* windows = doc->GetWindowList();
    aide->BuildTitle(binding ? dynamic_cast<MFile*>(binding->GetFile()) : nullptr, &title,
                     windows ? windows->Count() : 1);
    aide->SetTitle(title);
    plat::show(aide->GetHWND(), plat::SW_SHOW);
    aide->Show();
    aide->Select();
    return this;
}

Object* IWWindow::CreateAide() {
    IWWindowAide* aide = NewIWWindowAide(0);
    // The aide's Close finds its window through this manager.
    aide->SetManager(this);
    return aide;
}

void IWWindow::Close() {
    OPtr<IWWindow> keep(this);
    DocMan* doc = GetDocMan();
    if (!doc)
        return;
    // The document is still used after its board has left the open documents, so keepDoc spans the
    // rest of the call.
    OPtr<DocMan> keepDoc(doc);
    doc->RemoveWindow(this);
    MList* windows = doc->GetWindowList();
    if (windows && windows->Count() > 0)
        return;
    // The last window of the document: it leaves the open documents.
    if (IwApp* app = PeekIwApp())
        if (auto* list = dynamic_cast<MList*>(app->GetValue(AppKey("DocList"))))
            list->Remove(doc->GetDocBoard());
    if (GetCurrentDocMan() == doc)
        SetCurrentDocMan(nullptr);
    doc->Close();
}

void IWWindowAide::Close() {
    OPtr<VeltoManager> manager(GetManager());
    if (auto* window = dynamic_cast<IWWindow*>(manager.get()))
        window->Close();
    MWindow::Close();
}

// A null file leaves the name empty. Number 1 adds nothing, while "Plan" with number 3 gives
// "Plan:3".
void IWWindowAide::BuildTitle(MFile* file, std::string* out, int32_t windowNumber) {
    out->clear();
    if (file)
        file->GetName(*out);
    if (windowNumber > 1)
        *out += ":" + std::to_string(windowNumber);
}

}  // namespace iw

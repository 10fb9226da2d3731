// Sub-documents: the master-page and symbol documents edited in windows of
// their own.
#include "Core/Db/BaseDocMan.h"

#include "Core/Db/Block.h"
#include "Core/Db/DocumentView.h"
#include "Core/Db/DocumentWindow.h"
#include "Core/Db/IWDoc.h"
#include "Core/Object/MFile.h"
#include "Core/Db/Pages.h"
#include "Core/Db/SelectManager.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Object/VDict.h"

namespace iw {

namespace basedocman_detail {

constexpr TagId kNameTag = 801;

std::string NameOf(Object* object) {
    Object* name = object ? GetTagObject(object, kNameTag) : nullptr;
    if (auto* text = ObjectCast<MString>(name))
        return std::string(text->GetText());
    if (auto* text = ObjectCast<UString>(name))
        return text->GetString();
    return {};
}

}  // namespace basedocman_detail

BaseDocMan::BaseDocMan(DocMan* main, Object* edited) : edited_(edited) {
    SetMainDocument(main);
    pages_ = static_cast<MList*>(RetainObj(NewMList()));
}

BaseDocMan::~BaseDocMan() {
    for (int32_t i = 0; pages_ && i < pages_->Count(); ++i)
        if (Object* page = pages_->At(i); page && page->IsKindOf(classid::kVMpObj))
            PutTagObject(page, tag::kPageGuideGroup, nullptr);
    ReleaseObj(pages_);
}

void BaseDocMan::ShutDownHook() {
    if (SelectManager* select = GetSelectManager())
        select->Unsubscribe(nullptr);
}

void BaseDocMan::Activate() {
    DocMan::Activate();
    if (SelectManager* select = GetSelectManager()) {
        select->Unsubscribe(nullptr);
        select->Subscribe(MNameIntern("CurrentStyle"), 8, true);
        select->Subscribe(MNameIntern("DocClosing"), 8, false);
        select->Subscribe(MNameIntern("Selection"), 8, true);
    }
}

void BaseDocMan::Deactivate() {
    if (SelectManager* select = GetSelectManager())
        select->Unsubscribe(nullptr);
    DocMan::Deactivate();
}

void BaseDocMan::Close() {
    if (IsClosed())
        return;
    OPtr<DocMan> hold(this);
    if (GetBool(MNameIntern("DocActive")))
        Deactivate();
    ReleaseAide();
    editWindow_ = nullptr;
    // The commands this document showed hold the edited object, which holds
    // this document: the board lets go of them.
    SetValue("UndoneCmd", nullptr);
    SetValue("DoneCmd", nullptr);
    // Only this sub-document goes: the main document's binding, windows and
    // other sub-documents stay.
    MarkClosed();
    if (BlackBoard* board = GetBoard())
        board->Set(MNameIntern("DocMan"), nullptr);
}

void BaseDocMan::RemoveEditWindowOf(Object* window) {
    if (window && window == editWindow_)
        editWindow_ = nullptr;
    RemoveWindow(window);
}

MList* BaseDocMan::GetPageList() {
    return pages_;
}

std::string BaseDocMan::TitleForFile(MFile* file) {
    std::string title = file ? DocumentDisplayName(file) : std::string();
    const std::string name = basedocman_detail::NameOf(edited_);
    if (!title.empty() && !name.empty())
        title += " : ";
    title += name;
    return title;
}

void BaseDocMan::SetTitleFromFile(Object* window, MFile* file) {
    if (auto* documentWindow = dynamic_cast<DocumentWindow*>(window))
        documentWindow->SetWindowTitle(TitleForFile(file));
}

void BaseDocMan::EditedObjectRenamed() {
    IWDoc* binding = GetBinding();
    auto* file = binding ? ObjectCast<MFile>(binding->GetFile()) : nullptr;
    if (editWindow_ && file)
        SetTitleFromFile(editWindow_, file);
}

void BaseDocMan::CloseEditWindow() {
    OPtr<Object> window(editWindow_);
    editWindow_ = nullptr;
    if (auto* w = dynamic_cast<DocumentWindow*>(window.get()))
        w->Close();
}

Object* BaseDocMan::OpenEditWindow() {
    return NewDocumentWindow(GetDocBoard());
}

void BaseDocMan::ZoomToContents() {
    auto* window = dynamic_cast<VeltoManager*>(editWindow_);
    auto* view = window ? dynamic_cast<DocumentView*>(window->GetValue(MNameIntern("GrafView"))) : nullptr;
    if (!view)
        return;
    FixedRect bounds{};
    GetContentBounds(&bounds);
    view->ZoomTo(true, bounds, FixedPoint{0, 0}, 0);
}

void BaseDocMan::CommitAndClose() {
    CloseEditWindow();
}

void BaseDocMan::ShowEditWindow() {
    if (auto* w = dynamic_cast<DocumentWindow*>(editWindow_)) {
        w->SelectWindow();
        return;
    }
    DocMan* main = GetMainDocMan();
    main->SaveViewState();
    // Its window closed, the document was closed with it: shown again, it
    // is open again (and closes with its main document).
    // Its board let go of the commands at closing: open again, it shows the
    // stack's Undo and Redo once more.
    if (IsClosed()) {
        MarkOpen();
        PublishUndoState();
    }
    SetValue("DocMan", this);
    OPtr<Object> window(OpenEditWindow());
    // The new window comes with its creation reference: this holder takes
    // it over (the window list holds the window too), else the window and
    // the document board it names never go.
    if (window)
        window->Release();
    editWindow_ = window.get();
    if (auto* w = dynamic_cast<DocumentWindow*>(window.get()))
        w->ShowWindow();
    main->AddEditWindow(window.get());
    if (auto* w = dynamic_cast<VeltoManager*>(window.get()))
        w->SetValue(MNameIntern("Document"), GetBinding());
    ZoomToContents();
}

void SubDocWindowScope::Enter(DocMan* doc) {
    if (!doc || doc->GetMainDocMan() == doc)
        return;
    MList* windows = doc->GetMainDocMan()->GetWindowList();
    auto* window = windows && windows->Count() ? dynamic_cast<DocumentWindow*>(windows->At(0)) : nullptr;
    if (window)
        window->SelectWindow();
    FlushPendingDocChanges();
    doc_ = doc;
    switched_ = true;
}

void SubDocWindowScope::Leave() {
    if (!switched_)
        return;
    switched_ = false;
    if (auto* sub = dynamic_cast<BaseDocMan*>(doc_); sub && !sub->IsClosed())
        sub->ShowEditWindow();
}

}  // namespace iw

#pragma once
// BaseDocMan: the document of a master page or symbol edited in a window
// of its own, a sub-document of the document that owns the edited object.
// It shares the main document's command stack and so its modified state,
// has its own page list and page element, and titles its window with the
// main file's name and the edited object's name. The concrete
// sub-documents supply the bounds of the edited contents.
//
// SymbolDocMan is the sub-document of a symbol; MasterPageDocMan that of a
// master page.

#include <string>

#include "Core/Db/DocMan.h"

namespace iw {

class BaseDocMan : public DocMan {
    IW_OBJECT_CLASS(BaseDocMan, classid::kBaseDocMan)
public:
    ~BaseDocMan() override;

    void ShutDownHook() override;
    // DocMan activation, then the select manager listens to this document
    // again ("CurrentStyle" and "Selection" delivered at once, "DocClosing").
    void Activate() override;
    // The select manager leaves every key, then DocMan deactivation.
    void Deactivate() override;
    // Leaves the edited object's listeners, deactivates when active,
    // releases the aide and clears "DocMan"; the main document's close
    // steps do not run.
    void Close() override;
    // Forgets the edit window when it is the one removed.
    void RemoveEditWindowOf(Object* window);
    MList* GetPageList() override;
    // File name, " : ", the edited object's name (tag 801); the separator
    // only when both are there.
    std::string TitleForFile(MFile* file) override;
    void SetTitleFromFile(Object* window, MFile* file) override;
    void BroadcastToOthers(bool, Command*) override {}

    virtual void CloseEditWindow();
    // A new document window on the sub-document's board, with its creation
    // reference for the caller.
    virtual Object* OpenEditWindow();
    virtual void ZoomToContents();
    virtual void CommitAndClose();
    // The bounds of the edited contents.
    virtual void GetContentBounds(FixedRect* out) = 0;
    virtual bool GetAutoUpdate() { return false; }
    virtual void SetAutoUpdate(bool) {}

    // Brings the edit window forward, opening it first when there is none.
    void ShowEditWindow();
    void SetEditedObject(Object* object) { edited_ = object; }
    Object* GetEditedObject() const { return edited_; }
    DocMan* GetParentDocMan() { return GetMainDocMan(); }
    Object* GetEditWindow() const { return editWindow_; }
    // The edited object was renamed: the window title is rebuilt.
    void EditedObjectRenamed();

protected:
    BaseDocMan(DocMan* main, Object* edited);

private:
    MList* pages_ = nullptr;          // retained
    Object* editWindow_ = nullptr;    // not retained: the window list holds it
    Object* edited_ = nullptr;        // not retained: the main document holds it
};

// The sub-document of a symbol: its contents are the symbol's artwork.
class SymbolDocMan : public BaseDocMan {
public:
    // -108 when memory runs out; the caller holds the result.
    static SymbolDocMan* Create(DocMan* main, Object* symbol);
    // The elements of the sub-document's layers.
    void GetContentBounds(FixedRect* out) override;
    // A symbol document: the visitor's symbol-document operation.
    void Visit(DocumentContextCallback* visitor, void* argument) override;

private:
    SymbolDocMan(DocMan* main, Object* symbol) : BaseDocMan(main, symbol) {}
};

}  // namespace iw

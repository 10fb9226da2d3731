#pragma once
// The menu manager keeps the items of the menu bar enabled, checked and
// named after the current document, its selection, the clipboard, the undo
// history, the active view, the open modal text dialog and a few
// preferences. MenuMgr is a document panel: it follows the application's
// "CurrentDocBB", re-binding to the current document's board and listening
// there to the keys below; its aide MenuMgrAide owns no window and makes
// every change through the current menu bar (IWMenu). The document windows
// make their document the current one as they become active, so the menus
// follow the active window through "CurrentDocBB" alone.
//
// The selection predicates are plain functions over a summary (the
// selected elements in order, their count and the selection manager's flag
// word), so that context menus can ask them too.

#include <cstdint>
#include <vector>

#include "Win/Framework/DocPanel.h"

namespace iw {

class Command;
class DocMan;
class DocumentView;
class SelectManager;

// The selection as the menus read it.
struct MenuSelection {
    std::vector<Object*> elements;  // not retained
    int32_t count = 0;
    uint32_t flags = 0;
    DocMan* document = nullptr;
};
// The summary of a "SelectionInfo" value (a SelectManager); empty for
// null.
MenuSelection MenuSelectionOf(Object* summary, DocMan* document);

// --- Selection predicates
bool AllCombinableShapes(const MenuSelection& s);
bool SingleTextTarget(const MenuSelection& s);
bool SingleClipGroup(const MenuSelection& s);
bool NotPerspectiveEnvelope(const MenuSelection& s);
bool TextWithPathFlags(const MenuSelection& s);
bool UnlockedTextContainer(const MenuSelection& s);
bool BlendAndShapePair(const MenuSelection& s);
bool SingleLinkedImport(const MenuSelection& s);
bool CanPaste(const MenuSelection& s);
bool CanPasteSpecial(const MenuSelection& s);
bool CanPasteOnto(const MenuSelection& s);
bool CanPasteInside(const MenuSelection& s);
bool CanJoinTextAndPath(const MenuSelection& s, bool closedOnly);
bool NoGroupedBlendParts(const MenuSelection& s);
// Join Paths can run: the summary counts more than one unlocked closed
// path, or more than one unlocked open one (figures and composite paths,
// groups looked into).
bool CanJoinPaths(SelectManager* summary);
bool HasSymbolInstance(const MenuSelection& s);
// The document remembers a transformation for Transform Again (one that is
// not the identity).
bool HasTransformMemory(DocMan* document);
bool HasPlainAttributedElement(DocMan* document);
bool IsDocModifiedForMenu(DocMan* document);
// A page is selected: the count is positive and the first element is a
// page.
bool PageSelected(const MenuSelection& s);

// --- The point and path items (the Paths submenu and the paths' context
// menu). A clipping group stands for its clipping path.
// The point types the selected points can be given (corner 0, curve 2,
// connector 1): none unless the first element has selected points;
// otherwise every type but the one all the selected points of the selected
// paths have already.
struct PointTypeChoices {
    bool corner = false;
    bool curve = false;
    bool connector = false;
};
PointTypeChoices PointTypesToChoose(const std::vector<Object*>& elements);
// Open and Close: whether the first element is a path, and whether a
// selected path is closed (Open changes it) or open (Close changes it).
struct OpenCloseChoices {
    bool firstIsPath = false;
    bool open = false;
    bool close = false;
};
OpenCloseChoices OpenCloseToChoose(const std::vector<Object*>& elements);
// A selected path has selected points (for the handle items).
bool HasSelectedPoints(const std::vector<Object*>& elements);

class MenuMgrAide : public Object {
    IW_OBJECT_CLASS(MenuMgrAide, classid::kMenuMgrAide)
public:
    MenuMgrAide() = default;

    virtual void KeyToggled(Object* key, Object* value);
    virtual void SelectionChanged(Object* summary);
    virtual void AlterStatusChanged(Object* value);
    virtual void DocumentChanged(DocMan* document);
    virtual void ChangedFlagsChanged(DocMan* document);
    virtual void ModalTextDialogChanged(Object* dialog, DocMan* document);
    virtual void PasteboardChanged(Object* clipboard);
    virtual void CustomViewChanged(bool flag);
    virtual void DoneCmdChanged(Command* command);
    virtual void UndoneCmdChanged(Command* command);
    virtual void ActiveViewChanged(DocumentView* view);
    // The test movie window became the active view: no document view is
    // active, and the window's own commands (813, 814) are enabled.
    virtual void TestMovieViewActive();

    // The document whose board the manager is bound to (null for the
    // default board).
    void SetDocument(DocMan* document) { document_ = document; }
    DocMan* GetDocument() const { return document_; }
    // Updates of the mail items so far, and whether mail was probed.
    static bool MailProbed();

private:
    void UpdateMailItem();
    void Finish(bool redraw = false);

    DocMan* document_ = nullptr;  // not retained
};

class MenuMgr : public DocPanel {
    IW_OBJECT_CLASS(MenuMgr, classid::kMenuMgr)
public:
    MenuMgr() = default;
    ~MenuMgr() override;

    // A "CurrentDocBB" change re-binds (the document panel's behaviour);
    // every other key updates the menu bar.
    void Notify(Object* key, Object* value) override;
    int32_t GetAideClassId() override { return classid::kMenuMgrAide; }
    Object* CreateAide() override;
    // Binds to the current document board (the panel's attachment) and
    // listens to the menu keys there, each delivered at once.
    void AttachDocument() override;
    // The same on the given document board instead of the current one.
    void AttachDocument(Object* board);
    // Recomputes every item for the current document.
    virtual void UpdateEnabling();
    MenuMgrAide* GetMenuAide();
    DocMan* GetDocument() const;

private:
    void ListenToMenuKeys();
};

// -108 when memory runs out.
MenuMgr* NewMenuMgr();

}  // namespace iw

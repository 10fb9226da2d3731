#pragma once
// ListPanel: the model side of the panels that show one document list of
// named objects (the colour list, the styles): a document panel that keeps
// the aide's rows in step with the list key, marks the row of the current
// key's item, rebuilds the row of a changed item and turns new, duplicate,
// rename, move and select into document commands. An item is any object
// whose name is the UString of its tag 801.
//
// The panels' questions and warnings (string lists 20801 and 20802) go
// through ListPanelWarning and ListPanelAskYesNo, which tests can take over.

#include <cstdint>
#include <functional>
#include <string>

#include "Win/Framework/DocPanel.h"
#include "Win/Panels/ListView.h"

namespace iw {

class DocMan;
class MList;
class MName;
class ListPanelAide;

// Items of the command-name list the list panels use.
inline constexpr int32_t kUndoMoveItem = 59, kUndoRenameItem = 60, kUndoRemoveItem = 61, kUndoDuplicateItem = 62,
                         kUndoNewItem = 63;
// The longest item name a list panel makes.
inline constexpr size_t kListNameLimit = 259;

class ListPanel : public DocPanel, public ListPanelSlots {
    IW_OBJECT_CLASS(ListPanel, classid::kListPanel)
public:
    ListPanel() = default;
    ~ListPanel() override;

    void Notify(Object* key, Object* value) override;
    // Binds to the current document, then listens to the list key (at
    // once), the changed key, the current key (at once), "DocMan" (at once)
    // and "UpdateInProgress".
    void AttachDocument() override;

    // The keys a concrete panel answers (none here).
    virtual MName* GetCurrentKey() { return nullptr; }
    virtual MName* GetChangedKey() { return nullptr; }
    virtual MName* GetListKey() { return nullptr; }
    // Rebuilds every row from the list, then marks the current item's row.
    virtual void Fill(MList* list);

    // A MoveItemCmd (undo name 59) of the list from one index to another.
    void MoveItem(int32_t from, int32_t to) override;
    // A NameItemCmd (undo name 60); no command for the present name; a
    // name another item bears shows warning 0 with the name.
    void RenameItem(int32_t index, const std::string& text) override;
    // The item at the index becomes the current key's value.
    void SelectItem(int32_t index) override;
    void SetPendingItem(Object* item) override;
    Object* GetPendingItem() const { return pending_; }

    MList* GetList();
    Object* ItemAt(int32_t index);
    int32_t IndexOf(Object* object);
    Object* FindNamed(Object* name);
    // The prefix (item 13 of 20163) and the item's name, then " (2)"... until
    // no item bears it; at most 259 characters.
    std::string MakeCopyName(Object* item);
    // The first of "base-1", "base-2"... that no item bears.
    std::string MakeUniqueName(const std::string& base);

    DocMan* GetDocument();
    ListPanelAide* GetListAide();

private:
    Object* pending_ = nullptr;  // retained
};

// The name of an item (its tag 801) as text; empty for none.
std::string ItemNameText(Object* item);
// The copy name of a name: the prefix and the name cut so that the whole,
// with " (n)" from the second try on, stays within 259 characters; the
// first candidate `taken` refuses.
std::string MakeCopyNameAmong(const std::string& prefix, const std::string& name,
                              const std::function<bool(const std::string&)>& taken);
// "base-1", "base-2" ...: the first that `taken` refuses.
std::string MakeUniqueNameAmong(const std::string& base, const std::function<bool(const std::string&)>& taken);

// Warning n (item n + 2 of 20802) with an argument for its "%s".
void ListPanelWarning(int32_t code, const std::string& argument);
// Question n (item n + 2 of 20801): true for Yes.
bool ListPanelAskYesNo(int32_t n, const std::string& argument);
// A three-way alert: 1 yes, 3 no, 2 cancel.
int32_t ListPanelAskThree(int32_t alertId);
// A message with an OK button: the title and the text below it.
void ListPanelMessage(const std::string& title, const std::string& text);
// Tests take the prompts over: each hook, when set, answers instead.
struct ListPanelPrompts {
    std::function<void(int32_t, const std::string&)> warning;
    std::function<bool(int32_t, const std::string&)> yesNo;
    std::function<int32_t(int32_t)> three;
    std::function<void(const std::string&, const std::string&)> message;
};
void SetListPanelPromptsForTesting(ListPanelPrompts prompts);

}  // namespace iw

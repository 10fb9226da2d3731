/*
 * Keeps a panel's rows in step with one document list of named items and turns row actions into
 * document commands. AttachDocument subscribes to the keys a concrete panel names, and Notify
 * routes changes to the aide: a new list refills the rows, a changed item resets its row, a new
 * current item moves the mark. Edits go the other way, through MoveItem, RenameItem and
 * SelectItem, which act on the document and leave the rows to later notifications. The free
 * functions build item names and show prompts, which hooks in one shared store can answer instead.
 */
#include "Win/Panels/ListPanel.h"

#include <cstdio>
#include <utility>

#include "Core/Command/GroupCmd.h"
#include "Core/Command/LockCmd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/ErrorAlerts.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(ListPanel);

namespace listpanel_detail {

// One store serves all panels. Its hooks start empty, so the prompt functions show real alerts
// until SetListPanelPromptsForTesting fills them.
ListPanelPrompts& ThePrompts() {
    static ListPanelPrompts prompts;
    return prompts;
}

// The length of the longest start of text that has at most `limit` bytes
// and does not end inside a UTF-8 sequence.
size_t CutAt(const std::string& text, size_t limit) {
    if (text.size() <= limit)
        return text.size();
    size_t n = limit;
    // Bytes of the form 10xxxxxx continue a character, so the cut steps back until the byte after
    // it starts one. With the bytes 61 C3 A9 and limit 2, text[2] is A9, n drops to 1, and only
    // the 61 is kept.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

}  // namespace listpanel_detail

std::string ItemNameText(Object* item) {
    if (!item)
        return {};
    TagValue v;
    item->GetTag(801, &v);
    // The name may be held in either string class; a tag with neither gives an empty text.
    if (auto* u = ObjectCast<UString>(v.AsObject()))
        return u->GetString();
    if (auto* m = ObjectCast<MString>(v.AsObject()))
        return std::string(m->GetText());
    return {};
}

std::string MakeCopyNameAmong(const std::string& prefix, const std::string& name,
                              const std::function<bool(const std::string&)>& taken) {
    const std::string base = name.substr(0, listpanel_detail::CutAt(name, kListNameLimit));
    for (int32_t i = 1; i < 100000; ++i) {
        const std::string suffix = i == 1 ? std::string() : "(" + std::to_string(i) + ")";
        // The limit counts bytes, not characters. With an 8-byte prefix and the suffix "(2)", 259
        // - 8 - 3 leaves 248 bytes for the name. The comparison comes first because the sizes are
        // unsigned and the subtraction would wrap for a very long prefix.
        const size_t room = kListNameLimit > prefix.size() + suffix.size() ? kListNameLimit - prefix.size() - suffix.size() : 0;
        std::string candidate = prefix + base.substr(0, listpanel_detail::CutAt(base, room)) + suffix;
        if (!taken(candidate))
            return candidate;
    }
    return prefix + base;
}

std::string MakeUniqueNameAmong(const std::string& base, const std::function<bool(const std::string&)>& taken) {
    for (int32_t i = 1;; ++i) {
        std::string candidate = base + "-" + std::to_string(i);
        // The highest number is returned whether or not it is taken, which ends the loop before i
        // can overflow.
        if (!taken(candidate) || i == 0x7fffffff)
            return candidate;
    }
}

void ListPanelWarning(int32_t code, const std::string& argument) {
    if (listpanel_detail::ThePrompts().warning) {
        listpanel_detail::ThePrompts().warning(code, argument);
        return;
    }
    ShowWarningAlert(code, argument.empty() ? nullptr : argument.c_str());
}

bool ListPanelAskYesNo(int32_t n, const std::string& argument) {
    if (listpanel_detail::ThePrompts().yesNo)
        return listpanel_detail::ThePrompts().yesNo(n, argument);
    return AskYesNo(n, argument.empty() ? nullptr : argument.c_str(), false);
}

int32_t ListPanelAskThree(int32_t alertId) {
    if (listpanel_detail::ThePrompts().three)
        return listpanel_detail::ThePrompts().three(alertId);
    std::string text = LoadListString(alertId, 1);
    if (text.empty())
        text = "Remove the contents too?";
    // Yes, No and Cancel.
    const int32_t result = ShowAlertDialog(text, 0x2000 | kAlertQuestion, plat::activeWindow());
    // Whatever is neither Yes nor No counts as cancel and gives 2.
    return result == plat::IDYES ? 1 : result == plat::IDNO ? 3 : 2;
}

void ListPanelMessage(const std::string& title, const std::string& text) {
    if (listpanel_detail::ThePrompts().message) {
        listpanel_detail::ThePrompts().message(title, text);
        return;
    }
    ShowAlertDialog(title + "\n\n" + text, kAlertDefaultFirst, plat::activeWindow());
}

void SetListPanelPromptsForTesting(ListPanelPrompts prompts) {
    listpanel_detail::ThePrompts() = std::move(prompts);
}

// ---- ListPanel

ListPanel::~ListPanel() {
    // Drops the reference the panel still holds if the pending item never became current.
    SetPendingItem(nullptr);
}

DocMan* ListPanel::GetDocument() {
    return DocManFromManager(this);
}

ListPanelAide* ListPanel::GetListAide() {
    return dynamic_cast<ListPanelAide*>(PeekAide());
}

// The new item is retained and stored before the old one is released, so whatever the release sets
// off already sees the new value.
void ListPanel::SetPendingItem(Object* item) {
    if (item == pending_)
        return;
    if (item)
        item->Retain();
    Object* old = pending_;
    pending_ = item;
    if (old)
        old->Release();
}

MList* ListPanel::GetList() {
    MName* key = GetListKey();
    return key ? ObjectCast<MList>(GetValue(key)) : nullptr;
}

Object* ListPanel::ItemAt(int32_t index) {
    MList* list = GetList();
    // Besides an index outside the list, a row above 32767 is refused even when the list is
    // longer.
    if (!list || index < 0 || index >= list->Count() || index > 0x7fff)
        return nullptr;
    return list->At(index);
}

int32_t ListPanel::IndexOf(Object* object) {
    MList* list = GetList();
    return list && object ? list->IndexOf(object) : -1;
}

// Returns the first item in list order whose name compares equal; null entries and items without a
// name are passed over.
Object* ListPanel::FindNamed(Object* name) {
    MList* list = GetList();
    for (int32_t i = 0; list && name && i < list->Count(); ++i) {
        Object* item = list->At(i);
        if (!item)
            continue;
        TagValue v;
        item->GetTag(801, &v);
        if (v.AsObject() && CompareObjects(v.AsObject(), name) == 0)
            return item;
    }
    return nullptr;
}

std::string ListPanel::MakeCopyName(Object* item) {
    const std::string prefix = LoadListString(kStandardNamesList, 13);
    // Each candidate is wrapped in a temporary UString because FindNamed compares name objects,
    // not text.
    return MakeCopyNameAmong(prefix, ItemNameText(item), [this](const std::string& candidate) {
        OPtr<UString> name(NewUString(candidate.c_str()));
        return FindNamed(name.get()) != nullptr;
    });
}

std::string ListPanel::MakeUniqueName(const std::string& base) {
    return MakeUniqueNameAmong(base, [this](const std::string& candidate) {
        OPtr<UString> name(NewUString(candidate.c_str()));
        return FindNamed(name.get()) != nullptr;
    });
}

// The base class sees the notification first. The keys are then tested in a fixed order and the
// first match ends the call, so a key answered by two getters would take only the earlier branch.
void ListPanel::Notify(Object* key, Object* value) {
    DocPanel::Notify(key, value);
    ListPanelAide* aide = GetListAide();
    if (key == MNameIntern("DocMan")) {
        if (aide)
            aide->Enable(value != nullptr);
        return;
    }
    MName* current = GetCurrentKey();
    if (current && key == current) {
        const int32_t index = IndexOf(value);
        // The second argument tells the aide whether this is the pending item. It must be worked
        // out before the pending item is cleared below; clearing it makes the flag hold for one
        // notification only.
        if (index >= 0 && aide)
            aide->MarkCurrentRow(index, value == pending_);
        if (value && value == pending_)
            SetPendingItem(nullptr);
        return;
    }
    MName* changed = GetChangedKey();
    if (changed && key == changed) {
        // The changed item itself arrives as the value; one that is not in the list gives -1 and
        // is ignored.
        const int32_t index = IndexOf(value);
        if (index >= 0 && aide)
            aide->SetItem(index, value);
        return;
    }
    MName* listKey = GetListKey();
    if (listKey && key == listKey) {
        Fill(ObjectCast<MList>(value));
        return;
    }
    // "UpdateInProgress" goes to the window framework's update hooks, which
    // the list panels leave empty.
}

void ListPanel::AttachDocument() {
    DocPanel::AttachDocument();
    // The list is subscribed before the current item, so the first fill has made the rows by the
    // time the current one is marked. A key the concrete panel does not answer is not listened to.
    if (MName* key = GetListKey())
        Subscribe(key, 1, true);
    if (MName* key = GetChangedKey())
        Subscribe(key, 1, false);
    if (MName* key = GetCurrentKey())
        Subscribe(key, 1, true);
    Subscribe(MNameIntern("DocMan"), 1, true);
    Subscribe(MNameIntern("UpdateInProgress"), 1, false);
}

void ListPanel::Fill(MList* list) {
    ListPanelAide* aide = GetListAide();
    if (!aide)
        return;
    // Without a document the count is 0, which clears the rows even if a list was passed.
    const int32_t n = list && GetDocument() ? list->Count() : 0;
    aide->ResetRows(n);
    for (int32_t i = 0; i < n; ++i)
        aide->SetItem(i, list->At(i));
    MName* current = GetCurrentKey();
    // With no current key, or a current value outside the list, the aide gets -1 for no row.
    aide->ShowCurrent(current ? IndexOf(GetValue(current)) : -1);
}

void ListPanel::MoveItem(int32_t from, int32_t to) {
    DocMan* doc = GetDocument();
    if (!doc)
        return;
    // Fetched outside the try so that the error report can carry the undo name too.
    MName* name = CommandName(kUndoMoveItem);
    try {
        OPtr<MoveItemCmd> command(MoveItemCmd::Create(doc, name, GetList(), from, to));
        doc->DoCommand(command.get());
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), name);
    }
}

void ListPanel::RenameItem(int32_t index, const std::string& text) {
    DocMan* doc = GetDocument();
    Object* item = ItemAt(index);
    if (!doc || !item)
        return;
    OPtr<UString> name(text.empty() ? nullptr : NewUString(text.c_str()));
    TagValue present;
    item->GetTag(801, &present);
    // An unchanged name ends here, before the duplicate search, which would otherwise find the
    // item itself and warn.
    if (CompareObjects(name.get(), present.AsObject()) == 0)
        return;
    // An empty text makes a null name, which skips this search, so it is never reported as a
    // duplicate.
    if (name && FindNamed(name.get())) {
        ListPanelWarning(0, text);
        return;
    }
    MName* undo = CommandName(kUndoRenameItem);
    try {
        OPtr<NameItemCmd> command(NameItemCmd::Create(doc, undo, item, name.get()));
        doc->DoCommand(command.get());
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), undo);
    }
}

void ListPanel::SelectItem(int32_t index) {
    DocMan* doc = GetDocument();
    MName* key = GetCurrentKey();
    if (!doc || !key)
        return;
    try {
        // An index outside the list passes null as the current item. The mark is not moved here;
        // Notify does that when the current key reports a change.
        doc->SetCurrent(std::string(key->GetText()), ItemAt(index));
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), nullptr);
    }
}

}  // namespace iw

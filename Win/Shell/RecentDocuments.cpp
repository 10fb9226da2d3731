/*
 * Keeps one list of files in three places: RecentState during the run, the preferences between
 * runs, and the items of the File menu. InitRecentDocuments loads the preferences, closes gaps in
 * the stored numbering and builds the menu section; AddRecentDocument then reorders the list,
 * saves it and rewrites the item texts. A menu item stands for a position in the list and not for
 * a file, so a click opens whatever entry holds that position at the time. ReleaseRecentDocuments
 * empties the state but leaves the preferences and the menu items alone.
 */
#include "Win/Shell/RecentDocuments.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/FileSystem.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/IWFile.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MMenu.h"
#include "Core/Props/Prefs.h"
#include "platform/app.h"
#include "platform/base.h"
#include "platform/constants.h"
#include "platform/menu.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {

namespace recentdocs_detail {

constexpr int32_t kQuitPathString = 303;
constexpr size_t kShownNameLength = 28;
constexpr int32_t kReservedScreen = 400, kItemHeight = 20, kLeastShown = 2;
constexpr int32_t kMaxEntries = 99;

// ids[i] belongs to the entry at position i. The vector grows as items are added and is emptied by
// InitRecentDocuments and ReleaseRecentDocuments; in between, a reordered list changes the item
// texts and not the ids.
struct RecentState : RuntimeState {
    int32_t maximum = 4;
    OPtr<MList> entries;
    std::vector<int32_t> ids;  // the menu command id of each shown entry
    int32_t base = -1;         // the section's separator position; -1: no section
    int32_t added = 0;         // items put into the menu, the separator included
};

RecentState& TheRecentState() {
    return Runtime::Get().State<RecentState>();
}

// std::stoi takes leading digits, so "12x" gives 12. Text without a number, or a number too large
// for an int, throws and ends in the fallback, as a missing preference does.
int32_t PrefNumber(std::string_view name, int32_t fallback) {
    MString* value = GetPrefValue(name);
    if (!value)
        return fallback;
    try {
        return std::stoi(std::string(value->GetText()));
    } catch (...) {
        return fallback;
    }
}

std::string PrefText(MName* key) {
    MString* value = GetPrefValue(key->GetText());
    return value ? std::string(value->GetText()) : std::string();
}

// Made on first use, so a call before InitRecentDocuments or after ReleaseRecentDocuments gets an
// empty list and not null.
MList* Entries() {
    RecentState& st = TheRecentState();
    if (!st.entries)
        st.entries = NewMList(classid::kIWFile);
    return st.entries.get();
}

// The menu path of the Quit item (string 303), and that of the File menu:
// the same without its last component.
std::string QuitItemPath() {
    std::string path;
    if (const plat::Module* module = GetLanguageModule())
        module->string(uint32_t(kQuitPathString), path);
    return path;
}

std::string FileMenuPath() {
    const std::string path = QuitItemPath();
    const size_t cut = path.rfind('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

MMenu* Menu() {
    return GetInstalledMenuBar();
}

// With 10 items in the menu base is 8: the separator goes to position 8 and the entries follow
// from 9, ahead of the old last two items. A base already set means the section exists, so a
// second call does nothing.
void CreateSection() {
    RecentState& st = TheRecentState();
    MMenu* menu = Menu();
    if (!menu || st.base >= 0)
        return;
    const std::string path = FileMenuPath();
    // The number of items of the menu that holds the Quit item.
    const int32_t count = menu->GetItemCount(QuitItemPath(), 0);
    // base stays -1 here, and RefreshMenu then adds no entries either.
    if (count < 2)
        return;
    st.base = count - 2;
    if (menu->AddItem(path, st.base, "-", 0) != kMenuAddFailed)
        ++st.added;
}

intptr_t OpenEntry(intptr_t number, MMenu*) {
    OpenRecentDocument(int32_t(number) - 1, nullptr);
    return 1;
}

// Positions that already have an item get a new text; those without one get a new item. No item is
// removed here.
void RefreshMenu() {
    RecentState& st = TheRecentState();
    MMenu* menu = Menu();
    if (!menu || st.base < 0)
        return;
    const std::string path = FileMenuPath();
    MList* entries = Entries();
    const int32_t shown =
        RecentItemsShown(plat::sysMetric(plat::SM_CYSCREEN), entries->Count(), st.maximum);
    for (int32_t i = 0; i < shown; ++i) {
        std::string name;
        if (auto* file = dynamic_cast<MFile*>(entries->At(i)))
            file->GetName(name);
        const std::string text = RecentItemText(name);
        if (size_t(i) < st.ids.size()) {
            // Addressed by command id, wherever the item stands now.
            plat::modifyMenu(menu->GetHMENU(), uint32_t(st.ids[size_t(i)]), plat::MF_BYCOMMAND | plat::MF_STRING,
                             uintptr_t(st.ids[size_t(i)]), text);
            continue;
        }
        const int32_t id = menu->AddCallbackItem(path, st.base + 1 + i, text, &OpenEntry, i + 1);
        // Stopping at the first failure keeps ids in step with the entries; going on would store
        // the next id under the wrong position.
        if (id == kMenuAddFailed)
            break;
        st.ids.push_back(id);
        ++st.added;
    }
}

// Saves every entry; one that fails is skipped.
void SaveEntries() {
    MList* entries = Entries();
    for (int32_t i = 0; i < entries->Count(); ++i) {
        auto* file = dynamic_cast<IWFile*>(entries->At(i));
        if (!file)
            continue;
        try {
            std::string path;
            file->GetPath(path);
            // A path with a line break cannot be kept in the preferences.
            if (path.find_first_of("\r\n") != std::string::npos)
                continue;
            MName* key = nullptr;
            file->AccessDataType(&key, true);
            SetPrefByName(RecentDocNameKey(i)->GetText(), path);
            SetPrefByName(RecentDocTypeKey(i)->GetText(), key ? std::string(key->GetText()) : std::string());
        } catch (const ExceptionRec&) {
        }
    }
    SetPrefByName("NumOfRecentDocuments", std::to_string(entries->Count()));
}

}  // namespace recentdocs_detail

MName* RecentDocNameKey(int32_t i) {
    return MNameIntern("RecentDocName" + std::to_string(i));
}

MName* RecentDocTypeKey(int32_t i) {
    return MNameIntern("RecentDocDataType" + std::to_string(i));
}

MList* GetRecentDocuments() {
    return recentdocs_detail::Entries();
}

// 0 also stands for an entry that is in the list but has no menu item, such as one beyond those
// the screen height allows.
int32_t GetRecentMenuId(int32_t entry) {
    const auto& ids = recentdocs_detail::TheRecentState().ids;
    return entry >= 0 && size_t(entry) < ids.size() ? ids[size_t(entry)] : 0;
}

// The cut is made on the plain name and the ampersands are doubled last, so the doubling does not
// count towards the 28 and no pair is split. A name of 28 characters is shown whole; one of 30
// gives its first 28 and "...".
std::string RecentItemText(const std::string& name) {
    // Counted in characters of the UTF-8 name, so that no character is split.
    size_t end = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the inner loop takes them along
    // with the lead byte: a two-byte letter counts as one.
    for (size_t count = 0; end < name.size() && count < recentdocs_detail::kShownNameLength; ++count)
        for (++end; end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80;)
            ++end;
    std::string shown =
        end >= name.size() ? PathDisplayText(name) : PathDisplayText(std::string_view(name).substr(0, end)) + "...";
    return MenuTextOfName(shown);
}

// A height of 1080 gives (1080 - 400) / 20 = 34 items before count and maximum limit it. A height
// of 420 gives 1, raised to 2, but a list of one entry still shows one.
int32_t RecentItemsShown(int32_t screenHeight, int32_t count, int32_t maximum) {
    int32_t shown = (screenHeight - recentdocs_detail::kReservedScreen) / recentdocs_detail::kItemHeight;
    shown = std::max(shown, recentdocs_detail::kLeastShown);
    return std::max(0, std::min({shown, count, maximum}));
}

void InitRecentDocuments() {
    using namespace recentdocs_detail;
    RecentState& st = TheRecentState();
    // A maximum of 0 turns the list off: the loop below keeps no entry and AddRecentDocument adds
    // none.
    st.maximum = std::clamp(PrefNumber("MaxRecentDocuments", 4), 0, kMaxEntries);
    st.entries = NewMList(classid::kIWFile);
    st.ids.clear();
    st.base = -1;
    st.added = 0;
    const int32_t stored = std::clamp(PrefNumber("NumOfRecentDocuments", 0), 0, kMaxEntries);
    int32_t kept = 0;
    for (int32_t i = 0; i < stored; ++i) {
        try {
            const std::string path = PrefText(RecentDocNameKey(i));
            if (path.empty() || path.find_first_of("\r\n") != std::string::npos || !filesys::FileExists(path))
                continue;
            if (kept >= st.maximum)
                continue;
            OPtr<IWFile> file = NewIWFile(path, nullptr);
            const std::string type = PrefText(RecentDocTypeKey(i));
            if (!type.empty()) {
                MName* key = MNameIntern(type);
                file->AccessDataType(&key, false);
            }
            // kept never passes i, so writing slot kept cannot overwrite an entry still to be
            // read. With four stored and the file of entry 1 gone, entry 2 moves to slot 1, entry
            // 3 to slot 2, and slot 3 is cleared after the loop.
            if (i != kept) {
                SetPrefByName(RecentDocNameKey(kept)->GetText(), path);
                SetPrefByName(RecentDocTypeKey(kept)->GetText(), type);
            }
            st.entries->Append(file.get());
            ++kept;
        } catch (const ExceptionRec&) {
        }
    }
    for (int32_t i = kept; i < stored; ++i) {
        SetPrefByName(RecentDocNameKey(i)->GetText(), "");
        SetPrefByName(RecentDocTypeKey(i)->GetText(), "");
    }
    // An empty list gets no section, so no separator stands there without entries;
    // AddRecentDocument makes the section when the first entry arrives.
    if (st.entries->Count() > 0) {
        CreateSection();
        AddRecentDocument(nullptr);
    }
    if (kept != stored)
        SetPrefByName("NumOfRecentDocuments", std::to_string(kept));
}

void AddRecentDocument(DocMan* doc, IWDoc* written) {
    using namespace recentdocs_detail;
    RecentState& st = TheRecentState();
    MList* entries = Entries();
    IWDoc* binding = written ? written : doc ? dynamic_cast<IWDoc*>(doc->GetValue("Document")) : nullptr;
    auto* file = binding ? dynamic_cast<IWFile*>(binding->GetFile()) : nullptr;
    // A document converted from an older or foreign file is bound to its
    // new native name, which exists only once saved: the file opened is
    // the one the list can open again.
    if (file && !file->Exists()) {
        auto* source = dynamic_cast<IWFile*>(binding->GetSourceFile());
        file = source && source->Exists() ? source : nullptr;
    }
    if (doc && file && st.maximum > 0) {
        const bool wasEmpty = entries->Count() == 0;
        int32_t at = -1;  // absent
        for (int32_t i = 0; i < entries->Count(); ++i)
            if (auto* entry = dynamic_cast<MFile*>(entries->At(i)); entry && entry->SamePath(file)) {
                at = i;
                break;
            }
        if (at != 0) {
            OPtr<IWFile> keep(file);
            // Prepending moves the old entry of the same path one place on: found at 2, it is now
            // at 3, hence at + 1. Replacing a duplicate leaves the length unchanged, so the limit
            // matters only for a new file.
            entries->Prepend(file);
            if (at > 0)
                entries->RemoveAt(at + 1);
            else if (entries->Count() > st.maximum)
                entries->RemoveAt(entries->Count() - 1);
            if (wasEmpty)
                CreateSection();
            SaveEntries();
        }
    }
    RefreshMenu();
}

void OpenRecentDocument(int32_t index, MList* list) {
    MList* entries = list ? list : recentdocs_detail::Entries();
    if (index < 0 || index >= entries->Count())
        return;
    // Held for the whole call, so that a change of the list while the file opens cannot release
    // the entry in use.
    OPtr<Object> entry(entries->At(index));
    auto* file = dynamic_cast<IWFile*>(entry.get());
    auto* aide = dynamic_cast<IwAppAide*>(GetCurrentAide());
    if (file && aide)
        aide->OpenFileQuietly(file);
}

void ReleaseRecentDocuments() {
    recentdocs_detail::RecentState& st = recentdocs_detail::TheRecentState();
    st.entries.reset();
    st.ids.clear();
    st.base = -1;
    st.added = 0;
}

}  // namespace iw

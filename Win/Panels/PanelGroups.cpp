/*
 * Keeps a process-wide table of the panel groups, each with its live panel, its tab order and its
 * dock list, and mirrors it in the preferences. LoadPanelGroups fills the table at the start and
 * SavePanelGroups writes it back and drops it; lookups made outside that span find nothing. In
 * between, tabbed panels store their place and rolled-up state as window events arrive, while
 * adding or removing sheets keeps the tab lists current. LoadPanelSheet ties the parts together:
 * it joins an aide's sheet to its group's panel or builds that panel, opens the other listed tabs
 * and restores place and docking. The simple floating panel stands apart and stores itself under a
 * placement id instead of a group.
 */
#include "Win/Panels/PanelGroups.h"

#include "Win/Panels/ColorPanels.h"
#include "Win/Panels/ListSheet.h"
#include "Win/Framework/WindowStateHelpers.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>

#include "Core/Object/CharSet.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MString.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Object.h"
#include "Core/Db/AppShell.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Panels/PanelGroupKeys.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/TemplateText.h"
#include "Win/Framework/WindowPlacementPrefs.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {

namespace panelgroups_detail {

// A group can list tabs while panel is null: the layout is known but no window has been made for
// it. The pointer does not own the panel, and GroupGone clears it when the panel's window is
// destroyed.
struct GroupRecord {
    IWKUITabPanel* panel = nullptr;
    std::vector<int32_t> tabs;    // manager class ids in tab order
    std::vector<int32_t> docked;  // docked group indexes
};

// Remembers which group a class belongs to. It outlives the group's tab list, which GroupGone
// empties, so a closed panel can be opened again in its old group.
struct ClassRecord {
    int32_t classId;
    int32_t group;
};

// Entries 0 to 12 are the groups, the rest class records.
struct GroupTable {
    // Holds plain pointers into the two vectors below, which own the records. Because those hold
    // unique_ptr, a record keeps its address when its vector grows.
    OrderedPtrArray records;
    std::vector<std::unique_ptr<GroupRecord>> groups;
    std::vector<std::unique_ptr<ClassRecord>> classes;
};

// A null pointer means that the groups are not loaded; the lookups below test for it.
std::unique_ptr<GroupTable>& TheGroupTable() {
    static std::unique_ptr<GroupTable> table;
    return table;
}

// Answers null for an index outside 0 to 12 and when no table is loaded, so a panel with group -1
// simply has no record.
GroupRecord* Group(int32_t n) {
    auto& t = TheGroupTable();
    return t && n >= 0 && n < kPanelGroupCount ? static_cast<GroupRecord*>(t->records.get(n)) : nullptr;
}

// Searches from index 13 on, because the entries before it are group records and the cast would be
// wrong for them.
ClassRecord* ClassRecordOf(int32_t classId) {
    auto& t = TheGroupTable();
    if (!t)
        return nullptr;
    for (int32_t i = kPanelGroupCount; i < t->records.count(); ++i)
        if (auto* r = static_cast<ClassRecord*>(t->records.get(i)); r->classId == classId)
            return r;
    return nullptr;
}

// The table must exist here, and the 13 groups must already be in it, or the class record would
// take a group's index.
void AddClassRecord(int32_t classId, int32_t group) {
    auto& t = TheGroupTable();
    t->classes.push_back(std::make_unique<ClassRecord>(ClassRecord{classId, group}));
    t->records.add(t->classes.back().get());
}

// A preference that is not set reads as an empty string, the same as one stored empty.
std::string Pref(int32_t group, int32_t suffix) {
    const MString* v = GetPrefValue(PanelGroupKey(group, suffix));
    return v ? std::string(v->GetText()) : std::string();
}

void SetPref(int32_t group, int32_t suffix, std::string_view text) {
    SetPrefByName(PanelGroupKey(group, suffix), text);
}

// The first letter decides, in either case; a missing value counts as no.
bool PrefYes(int32_t group, int32_t suffix) {
    std::string v = Pref(group, suffix);
    return !v.empty() && (v[0] == 'Y' || v[0] == 'y');
}

// The pieces are views into the caller's text, which must outlive them. Runs of blanks count as
// one separator, so the trailing blank that the save methods leave adds no empty piece.
std::vector<std::string_view> Tokens(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        if (i > start)
            out.push_back(text.substr(start, i - start));
    }
    return out;
}

// Pieces that are not whole decimal numbers, or that overflow, are dropped instead of failing: "12
// x3 4" gives 12 and 4. Callers that need a rectangle or a point must therefore check the count.
std::vector<int32_t> Numbers(std::string_view text) {
    std::vector<int32_t> out;
    for (std::string_view t : Tokens(text)) {
        int32_t v = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec == std::errc() && p == t.data() + t.size())
            out.push_back(v);
    }
    return out;
}

std::string RectText(const plat::Rect& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

std::string PointText(int32_t x, int32_t y) { return std::to_string(x) + " " + std::to_string(y); }

bool Remember() { return GetPrefBool("RememberZipPanelPos"); }

// Moves the stored dock list into the record and resets the preference to "-1". The reset matters:
// SaveDockList takes any other number there as a sign that the group is already saved, and would
// then write nothing at the end of the session.
void ReadDockList(int32_t n) {
    GroupRecord* g = Group(n);
    if (!g || !g->docked.empty())
        return;
    for (int32_t v : Numbers(Pref(n, kGroupDockList)))
        if (v != -1)
            g->docked.push_back(v);
    SetPref(n, kGroupDockList, "-1");
}

// Sheets carry the aide's class, while the table is keyed by manager class, so the id is converted
// here. The result is 0 for a sheet without an aide, and callers treat 0 as unlisted.
int32_t ManagerIdOf(const KUISheet* sheet) {
    DialogAide* aide = SheetAide(sheet);
    return aide ? AideToManagerId(aide->GetClassId()) : 0;
}

StyleEditOpenHook& TheStyleEditHook() {
    static StyleEditOpenHook hook = nullptr;
    return hook;
}

MixerOpener& TheMixerOpener() {
    static MixerOpener opener = nullptr;
    return opener;
}

void OpenMixer() {
    if (MixerOpener open = TheMixerOpener())
        open();
    else
        NewColorMixerSwitcher();
}

// The colour mixer has its own way of opening, which can be replaced by SetMixerOpener; the other
// classes go through ShowAppPanel.
void OpenPanelClass(int32_t classId, bool activate) {
    if (classId == classid::kColorMixerSwitcher)
        OpenMixer();
    else
        ShowAppPanel(classId, true, activate, true);
}

// Whether a wedge joins the two panels.
bool DockedTogether(KUIPanel* a, KUIPanel* b) {
    OrderedPtrArray companions;
    a->GetPanelDockList(&companions);
    return companions.find(b) >= 0;
}

// Docks the group's listed groups to the panel (from the last to the
// first) and rolls the panel up as stored.
void RestoreDocking(IWKUITabPanel* panel, int32_t n) {
    GroupRecord* g = Group(n);
    if (!g)
        return;
    bool docked = false;
    if (!g->docked.empty()) {
        docked = true;
        // SaveDockList wrote the companions in reverse, so reading from the end docks them in
        // their original order. An index with no group behind it, such as the marker 20, is passed
        // over.
        for (auto it = g->docked.rbegin(); it != g->docked.rend(); ++it) {
            GroupRecord* other = Group(*it);
            if (!other)
                continue;
            // A group with no panel yet is opened through its first tab. When that builds a panel
            // with LoadPanelSheet, the new panel restores its own dock list, which may name this
            // group in turn; the join is therefore checked afterwards, not assumed.
            if (other->panel)
                panel->DockKUIPanel(other->panel);
            else if (!other->tabs.empty())
                OpenPanelClass(other->tabs.front(), false);
            if (other->panel && !DockedTogether(panel, other->panel))
                docked = false;
        }
    }
    // Docked and free panels keep separate rolled-up flags, so the docking result just found
    // decides which one applies.
    bool zip = docked ? PrefYes(n, kGroupDockZip) : PrefYes(n, kGroupZipped);
    // The command is sent as an event, not called directly, so that it runs through _Dispatch and
    // the roll-up hooks for list panels take part.
    if (zip && !panel->IsPanelMinimized())
        plat::send(panel->GetHandle(), plat::Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, -1);
}

}  // namespace panelgroups_detail

namespace pg = panelgroups_detail;

void SetStyleEditOpenHook(StyleEditOpenHook hook) { pg::TheStyleEditHook() = hook; }
// Without a hook the dialog counts as closed.
bool IsStyleEditDialogOpen() { return pg::TheStyleEditHook() && pg::TheStyleEditHook()(); }
void SetMixerOpener(MixerOpener opener) { pg::TheMixerOpener() = opener; }
bool HasMixerOpener() { return pg::TheMixerOpener() != nullptr; }
void OpenColorMixer() { pg::OpenMixer(); }

// ---- the tabbed panel ----

intptr_t IWKUITabPanel::_Dispatch(plat::Event& e) {
    // An exception from any branch ends here and the event is answered with 0, so none passes out
    // to the event loop.
    try {
        switch (e.kind) {
        case plat::Ev::Create:
            RegisterAppDialog(GetHandle());
            return 0;
        case plat::Ev::InitDialog: {
            intptr_t r = KUITabPanel::_Dispatch(e);
            RegisterAppDialog(GetHandle());
            return r;
        }
        // A move is finished here and is not passed to the base class, unlike a size change.
        case plat::Ev::Move:
            SaveLocation();
            SaveZipState();
            return 0;
        case plat::Ev::Size:
            SaveLocation();
            return KUITabPanel::_Dispatch(e);
        case plat::Ev::Command:
            // Command 1 belongs to the sheet in front, so it is posted there with its high word
            // kept: a wparam of 0x00030001 arrives unchanged. The answer is 1 even if there is no
            // sheet to take it.
            if (plat::loWord(e.wparam) == 1) {
                if (KUISheet* s = GetCurrentSheet(); s && s->GetHandle())
                    plat::post(s->GetHandle(), plat::Ev::Command, 1, (uintptr_t(plat::hiWord(e.wparam)) << 16) | 1,
                               e.lparam);
                return 1;
            }
            return KUITabPanel::_Dispatch(e);
        case plat::Ev::SysCommand: {
            // The command may come in code or in wparam, and code wins when it is not zero. The
            // mask clears the low four bits, which the system may set for its own use: 0xF012
            // becomes 0xF010.
            uint32_t cmd = (e.code ? e.code : uint32_t(e.wparam)) & 0xFFF0;
            // While the style edit dialog is open and the styles class has a panel, a close is
            // answered here and never reaches the base class.
            if (cmd == plat::SC_CLOSE && IsStyleEditDialogOpen() && FindSheetTabPanel(classid::kStyleLP))
                return 0;
            // The layers and colour list sheets see their panel's system
            // commands first (they end a name edit and close their manager
            // with the panel) and pass them back here; a sheet that does
            // not take them leaves them to the panel.
            if (KUISheet* s = GetCurrentSheet(); s && s->GetHandle() && !ListSheetPassingSysCommand()) {
                // While ListSheetPassingSysCommand is true this step is skipped, so a command the
                // sheet hands back goes on to the panel instead of to the sheet again. An answer
                // of 0 from the sheet also lets the panel go on.
                const int32_t id = pg::ManagerIdOf(s);
                if (id == classid::kColorLP || id == classid::kLayerMgr)
                    if (intptr_t answer = plat::send(s->GetHandle(), plat::Ev::SysCommand, e.code, e.wparam, e.lparam))
                        return answer;
            }
            // The list panels (colour list, layers, styles) pass hook flag 1:
            // their hooks run while the panel is unrolled or rolled up.
            if (cmd == plat::SC_MAXIMIZE || cmd == plat::SC_MINIMIZE) {
                bool listPanel = false;
                for (int32_t id : {classid::kColorLP, classid::kLayerMgr, classid::kStyleLP})
                    listPanel = listPanel || FindSheetTabPanel(id) == this;
                plat::Rect placement = plat::windowRect(GetHandle());
                if (listPanel && cmd == plat::SC_MAXIMIZE)
                    PanelMaximizeHook(GetHandle(), &placement, true);
                else if (listPanel)
                    PanelMinimizeHook(GetHandle(), &placement, true);
            }
            return KUITabPanel::_Dispatch(e);
        }
        // GroupGone still needs the handle, the rolled-up state and the docking, so it runs before
        // the base class handles the destruction.
        case plat::Ev::Destroy:
            GroupGone();
            return KUITabPanel::_Dispatch(e);
        case plat::Ev::User:
            if (e.code == kMsgPanelHelpRequest) {
                if (KUISheet* s = GetCurrentSheet(); s && s->GetHandle())
                    plat::send(s->GetHandle(), plat::Ev::User, kMsgPanelHelpRequest, 0, 0);
                return 1;
            }
            return KUITabPanel::_Dispatch(e);
        default:
            return KUITabPanel::_Dispatch(e);
        }
    } catch (...) {
        return 0;
    }
}

// Picks the key by state. An unrolled panel stores its full rectangle in "_Loc". A rolled-up one
// stores its place only when places are remembered: in "_ZipLoc" when free, in "_DockLoc" when
// docked. Nothing is written while a panel is being maximized or when the panel has no group
// record.
void IWKUITabPanel::SaveLocation() {
    if (PanelMaximizing() || group_ < 0 || !pg::Group(group_))
        return;
    plat::Rect r = plat::windowRect(GetHandle());
    bool remember = pg::Remember();
    bool wedges = GetWedgeDockList()->count() > 0;
    if (IsPanelMinimized()) {
        if (remember) {
            if (!wedges) {
                pg::SetPref(group_, kGroupZipLoc, pg::PointText(r.left, r.top));
            } else {
                // All tabbed panels docked together get the same corner, so whichever of them
                // rolls up next finds the shared place in GetMinimizeDockPosition.
                plat::Rect d;
                CalcDockedRect(&d);
                OrderedPtrArray group;
                GetDockingGroupList(&group);
                for (int32_t i = 0; i < group.count(); ++i)
                    if (auto* t = dynamic_cast<IWKUITabPanel*>(static_cast<KUIPanel*>(group.get(i)));
                        t && t->group_ >= 0)
                        pg::SetPref(t->group_, kGroupDockLoc, pg::PointText(d.left, d.top));
            }
        }
    } else {
        pg::SetPref(group_, kGroupLoc, pg::RectText(r));
        // Without remembered places the rolled-up place just follows the normal one.
        if (!remember)
            pg::SetPref(group_, kGroupZipLoc, pg::PointText(r.left, r.top));
    }
    // "-1 -1" stands for no place; GetMinimizeDockPosition ignores it and keeps its caller's
    // value.
    if (!wedges && !remember)
        pg::SetPref(group_, kGroupDockLoc, "-1 -1");
}

// The flag goes to the docked or the free key according to the docking at this moment;
// RestoreDocking makes the same choice when it reads.
void IWKUITabPanel::SaveZipState() {
    if (group_ < 0)
        return;
    bool wedges = GetWedgeDockList()->count() > 0;
    pg::SetPref(group_, wedges ? kGroupDockZip : kGroupZipped, IsPanelMinimized() ? "Yes" : "No");
}

// Stores the docked groups and has each companion store its own list too. With groups 2 and 5
// docked, 2 writes "20" and calls 5; 5 writes "20" and calls 2, which returns at once; 5 then
// stores "2 " and 2 stores "5 ".
void IWKUITabPanel::SaveDockList() {
    if (group_ < 0)
        return;
    // Any number but -1 means this group is already saved or is being saved further up the call
    // chain, so the first saved list stands.
    for (int32_t v : pg::Numbers(pg::Pref(group_, kGroupDockList)))
        if (v != -1)
            return;
    OrderedPtrArray companions;
    GetPanelDockList(&companions);
    std::vector<KUIPanel*> list;
    for (int32_t i = 0; i < companions.count(); ++i)
        list.push_back(static_cast<KUIPanel*>(companions.get(i)));
    if (list.empty()) {
        pg::SetPref(group_, kGroupDockList, "-1");
        return;
    }
    // "20" marks the group as being saved, so that panels docked to each
    // other do not save each other for ever.
    pg::SetPref(group_, kGroupDockList, "20");
    std::string text;
    // Written from last to first because RestoreDocking reads it from last to first. Companions
    // that are not tabbed panels, or have no group, have no index to store and are left out.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (auto* t = dynamic_cast<IWKUITabPanel*>(*it); t && t->group_ >= 0) {
            text += std::to_string(t->group_) + " ";
            t->SaveDockList();
        }
    pg::SetPref(group_, kGroupDockList, text);
}

// Writes class names, not ids, because LoadPanelGroups looks them up by name. An id without a name
// is skipped.
void IWKUITabPanel::SaveTabList() {
    pg::GroupRecord* g = pg::Group(group_);
    if (!g)
        return;
    std::string text;
    for (int32_t id : g->tabs)
        if (const char* name = GetClassNameById(id))
            text += std::string(name) + " ";
    pg::SetPref(group_, kGroupTabList, text.empty() ? "0" : text);
}

void IWKUITabPanel::SaveVisibility() {
    if (group_ >= 0)
        pg::SetPref(group_, kGroupVis, IsVisible() ? "Yes" : "No");
}

// Called as the window is destroyed. A panel that is not its group's current one is only
// unregistered and leaves the stored layout alone. Otherwise the group's tabs are emptied but its
// class records stay, which lets LoadPanelSheet reopen the classes in the same group.
void IWKUITabPanel::GroupGone() {
    UnregisterAppDialog(GetHandle());
    pg::GroupRecord* g = pg::Group(group_);
    if (!g || g->panel != this)
        return;
    Show(false);
    bool zipped = IsPanelMinimized();
    // The panel is hidden first and then unrolled, so that a location saved on the way is that of
    // the full panel. The earlier state is kept in zipped.
    if (zipped)
        OnSysCommand(plat::SC_RESTORE, 0);
    g->panel = nullptr;
    SaveDockList();
    // Cleared before SaveTabList, which writes from this list and so stores "0".
    g->tabs.clear();
    SaveTabList();
    pg::SetPref(group_, kGroupVis, "No");
    // Written last from the value read at the start, because a SaveZipState run during the
    // unrolling would have stored "No".
    pg::SetPref(group_, GetWedgeDockList()->count() == 0 ? kGroupZipped : kGroupDockZip, zipped ? "Yes" : "No");
}

// With remembered places the panel unrolls to its stored normal place: the
// restore rectangle holds it relative to where the rolled-up panel is.
void IWKUITabPanel::GetRestoreRect(plat::Rect* r) {
    KUIPanel::GetRestoreRect(r);
    if (!r || !pg::Remember())
        return;
    std::vector<int32_t> loc = pg::Numbers(pg::Pref(group_, kGroupLoc));
    if (loc.size() == 4 && loc[2] > loc[0] && loc[3] > loc[1]) {
        // The result holds an offset and a size, not two corners. With "100 50 400 350" stored and
        // the rolled-up panel at 300, 200, it becomes -200, -150, 300, 300.
        plat::Rect now = plat::windowRect(GetHandle());
        *r = {loc[0] - now.left, loc[1] - now.top, loc[2] - loc[0], loc[3] - loc[1]};
    }
}

// Here the rectangle is in screen corners, unlike in GetRestoreRect. The base class supplies the
// size and the preference the place: a 200 by 20 bar with "600 40" stored gives 600, 40, 800, 60.
void IWKUITabPanel::GetMinimizeRect(plat::Rect* r) {
    KUITabPanel::GetMinimizeRect(r);
    if (!r || !pg::Remember())
        return;
    std::vector<int32_t> at = pg::Numbers(pg::Pref(group_, kGroupZipLoc));
    if (at.size() == 2)
        *r = {at[0], at[1], at[0] + r->width(), at[1] + r->height()};
}

void IWKUITabPanel::GetMinimizeDockPosition(plat::Point* at) {
    if (!at || !pg::Remember())
        return;
    std::vector<int32_t> v = pg::Numbers(pg::Pref(group_, kGroupDockLoc));
    if (v.size() == 2 && v[0] != -1 && v[1] != -1)
        *at = {v[0], v[1]};
}

// The new panel takes the first group with neither tabs nor a panel; a group that lists tabs but
// is not open stays reserved for them. If none is free the clone gets group -1 and its layout is
// not stored.
KUITabPanel* IWKUITabPanel::CloneObject() const {
    int32_t empty = -1;
    for (int32_t n = 0; n < kPanelGroupCount && empty < 0; ++n)
        if (pg::GroupRecord* g = pg::Group(n); g && g->tabs.empty() && !g->panel)
            empty = n;
    auto* clone = new IWKUITabPanel(empty);
    if (!clone->Create(int32_t(GetTemplate().num), nullptr, 0)) {
        delete clone;
        return nullptr;
    }
    // Claimed at once: the group still has no tabs, so another clone made before a sheet is added
    // would otherwise choose it too.
    if (pg::GroupRecord* g = pg::Group(empty))
        g->panel = clone;
    return clone;
}

// Keeps the table in step with the window: the class record moves to this group, so
// FindSheetTabPanel finds the new panel after a sheet has been moved between panels.
void IWKUITabPanel::AddKUISheet(plat::WindowId button, KUISheet* sheet) {
    KUITabPanel::AddKUISheet(button, sheet);
    int32_t id = pg::ManagerIdOf(sheet);
    pg::GroupRecord* g = pg::Group(group_);
    if (!id || !g)
        return;
    if (pg::ClassRecord* r = pg::ClassRecordOf(id))
        r->group = group_;
    else
        pg::AddClassRecord(id, group_);
    // A class already listed keeps its place (a listed class is loaded
    // into the group's new panel in list order).
    if (std::find(g->tabs.begin(), g->tabs.end(), id) == g->tabs.end())
        g->tabs.push_back(id);
}

// Answers 0 for a sheet that is not on this panel. The class record is not touched; it changes
// when another panel takes the sheet in AddKUISheet.
int32_t IWKUITabPanel::RemoveKUISheet(KUISheet* sheet) {
    if (GetSheetIndex(sheet) < 0)
        return 0;
    // Read before the base class removes the sheet, while its aide can still be asked.
    int32_t id = pg::ManagerIdOf(sheet);
    if (pg::GroupRecord* g = pg::Group(group_); g && id) {
        auto it = std::find(g->tabs.begin(), g->tabs.end(), id);
        if (it != g->tabs.end()) {
            g->tabs.erase(it);
            // An emptied group is stored right away, so the preference does not go on naming a
            // class that has left.
            if (g->tabs.empty())
                SaveTabList();
        }
    }
    return KUITabPanel::RemoveKUISheet(sheet);
}

// ---- the simple floating panel ----

IWKUIPanel::IWKUIPanel() { SetPanelDockable(false); }

IWKUIPanel::~IWKUIPanel() {
    // Close deletes the panel before its window: the aide ends as it does
    // when the window is destroyed.
    if (aide && !aide->IsClosing()) {
        // Set before CloseManager, because the destructor and the Destroy event share this flag:
        // whichever comes first closes the manager and the other passes it by.
        aide->SetClosing(true);
        aide->CloseManager();
    }
    UnregisterAppDialog(GetHandle());
}

intptr_t IWKUIPanel::_Dispatch(plat::Event& e) {
    switch (e.kind) {
    case plat::Ev::Destroy:
        if (aide && !aide->IsClosing()) {
            aide->SetClosing(true);
            aide->CloseManager();
        }
        return KUIPanel::_Dispatch(e);
    case plat::Ev::Move:
        StoreWindowPlacement(placementId, GetHandle(), kPlacementRect, true);
        return 0;
    case plat::Ev::Size:
        OnSize();
        return 0;
    case plat::Ev::Close:
        StoreWindowPlacement(placementId, GetHandle(), kPlacementOpen, false);
        return 0;
    case plat::Ev::InitDialog: {
        RegisterAppDialog(GetHandle());
        // Applying a placement can move the window, and a Move event stores the rectangle.
        // Tracking is therefore off until the stored place and state are applied and the panel is
        // shown.
        SetPlacementTracking(false);
        // With no stored rectangle to apply, the panel's present one becomes the first stored.
        if (!ApplyWindowPlacement(placementId, GetHandle(), kPlacementRect))
            StoreWindowPlacement(placementId, GetHandle(), kPlacementRect, false);
        ApplyWindowPlacement(placementId, GetHandle(), kPlacementState);
        Show(true);
        SetPlacementTracking(true);
        StoreWindowPlacement(placementId, GetHandle(), kPlacementOpen, true);
        return 1;
    }
    case plat::Ev::SysCommand: {
        uint32_t cmd = (e.code ? e.code : uint32_t(e.wparam)) & 0xFFF0;
        plat::WindowId w = GetHandle();
        plat::Rect alt;
        bool remember = GetPrefBool("RememberZipPanelPos");
        if (cmd == plat::SC_SIZE) {
            StoreWindowPlacement(placementId, w, kPlacementRect, true);
        } else if (cmd == plat::SC_MINIMIZE) {
            // The alternate rectangle is where the panel last sat rolled up, as the maximize
            // branch below leaves it. With remembering on, the panel rolls up first and is then
            // moved there.
            bool haveAlt = ReadWindowPlacementPref(placementId, kPlacementAltRect, &alt);
            StoreWindowPlacement(placementId, w, kPlacementRect, true);
            WriteWindowPlacementPref(placementId, {}, false, false, kPlacementState);
            OnSysCommand(cmd, e.lparam);
            if (remember && haveAlt) {
                Move(alt.left, alt.top);
                _AdjustPanelOnScreen();
                StoreWindowPlacement(placementId, w, kPlacementRect, true);
            }
            return 1;
        } else if (cmd == plat::SC_MAXIMIZE) {
            plat::Rect normal;
            // Read before OnSysCommand, since a Move event during the unrolling stores a new
            // rectangle under the same key.
            bool haveNormal = ReadWindowPlacementPref(placementId, kPlacementRect, &normal);
            // Where the panel sat rolled up, kept as its alternate
            // rectangle for the next roll-up.
            const plat::Rect rolledUp = plat::windowRect(w);
            WriteWindowPlacementPref(placementId, {}, false, true, kPlacementState);
            OnSysCommand(cmd, e.lparam);
            if (remember && haveNormal)
                Move(normal.left, normal.top);
            StoreWindowPlacement(placementId, w, kPlacementRect, true);
            if (remember && !rolledUp.empty())
                WriteWindowPlacementPref(placementId, rolledUp, false, false, kPlacementAltRect);
            return 1;
        } else if (cmd == plat::SC_CLOSE) {
            StoreWindowPlacement(placementId, w, kPlacementOpen, false);
            // Closing writes the same state as unrolling does, so a panel closed while rolled up
            // is not stored as rolled up.
            WriteWindowPlacementPref(placementId, {}, false, true, kPlacementState);
        }
        return KUIPanel::_Dispatch(e);
    }
    default:
        return KUIPanel::_Dispatch(e);
    }
}

// ---- the group table ----

int32_t LoadPanelGroups() {
    // Must come before the lists are read, because a class listed twice would otherwise get two
    // class records and tabs in two places.
    CheckPanelGroupsOrReset();
    auto table = std::make_unique<pg::GroupTable>();
    // All groups go in before the first class record, so that a group's number is also its index
    // in records.
    for (int32_t n = 0; n < kPanelGroupCount; ++n) {
        table->groups.push_back(std::make_unique<pg::GroupRecord>());
        table->records.add(table->groups.back().get());
    }
    // Installed before the second pass, because Group, AddClassRecord and ReadDockList work on the
    // installed table.
    pg::TheGroupTable() = std::move(table);
    for (int32_t n = 0; n < kPanelGroupCount; ++n) {
        pg::GroupRecord* g = pg::Group(n);
        // Kept in a variable because the names taken from it are views into this string.
        const std::string tabList = pg::Pref(n, kGroupTabList);
        for (std::string_view name : pg::Tokens(tabList)) {
            int32_t id = FindClassIdByName(name);
            if (id <= 0)
                continue;
            g->tabs.push_back(id);
            pg::AddClassRecord(id, n);
        }
        pg::ReadDockList(n);
    }
    return 1;
}

// Stores the panels still open and then drops the table. Groups without a panel are skipped and
// keep the preferences they have.
void SavePanelGroups() {
    auto& table = pg::TheGroupTable();
    if (!table)
        return;
    for (int32_t n = kPanelGroupCount - 1; n >= 0; --n) {
        pg::GroupRecord* g = pg::Group(n);
        IWKUITabPanel* p = g ? g->panel : nullptr;
        if (!p)
            continue;
        bool zipped = p->IsPanelMinimized();
        // Unrolled before saving, so that the normal place is the one stored; the flag written
        // below keeps the state the user left.
        if (zipped)
            p->OnSysCommand(plat::SC_RESTORE, 0);
        p->SaveDockList();
        p->SaveTabList();
        p->SaveVisibility();
        pg::SetPref(n, kGroupZipped, zipped ? "Yes" : "No");
    }
    // With the table gone, GroupGone finds no record. Panels destroyed after this therefore do not
    // overwrite the saved layout with hidden, empty groups.
    table.reset();
}

bool PanelGroupsLoaded() { return pg::TheGroupTable() != nullptr; }

IWKUITabPanel* PanelGroupPanel(int32_t group) {
    pg::GroupRecord* g = pg::Group(group);
    return g ? g->panel : nullptr;
}

std::vector<int32_t> PanelGroupTabs(int32_t group) {
    pg::GroupRecord* g = pg::Group(group);
    return g ? g->tabs : std::vector<int32_t>{};
}

std::vector<int32_t> PanelGroupDocks(int32_t group) {
    pg::GroupRecord* g = pg::Group(group);
    return g ? g->docked : std::vector<int32_t>{};
}

void ShowStartupPanels(bool activate) {
    for (int32_t n = 0; n < kPanelGroupCount; ++n) {
        pg::GroupRecord* g = pg::Group(n);
        // A group may already have got its panel earlier in this loop, when another group's
        // docking opened it, and is then skipped.
        if (!g || g->panel || g->tabs.empty() || !pg::PrefYes(n, kGroupVis))
            continue;
        // The first tab is enough: building the group's panel in LoadPanelSheet opens the other
        // listed tabs.
        pg::OpenPanelClass(g->tabs.front(), activate);
    }
}

void ShowAllPanelGroups(bool show) {
    for (int32_t n = 0; n < kPanelGroupCount; ++n)
        if (pg::GroupRecord* g = pg::Group(n); g && g->panel)
            g->panel->Show(show);
}

// Takes an aide's or a manager's id alike: 25 becomes 24, and 24 stays 24. The answer is null both
// for an unknown class and for a known one whose group has no panel at present.
KUITabPanel* FindSheetTabPanel(int32_t classId) {
    pg::ClassRecord* r = pg::ClassRecordOf(AideToManagerId(classId));
    pg::GroupRecord* g = r ? pg::Group(r->group) : nullptr;
    return g ? g->panel : nullptr;
}

// If several sheets belong to the class, the last one is returned.
KUISheet* FindGroupSheet(KUITabPanel* panel, int32_t aideClassId) {
    if (!panel)
        return nullptr;
    KUISheet* found = nullptr;
    int32_t want = AideToManagerId(aideClassId);
    for (int32_t i = 0; i < panel->GetPanelSheetCount(); ++i)
        if (pg::ManagerIdOf(panel->GetSheet(i)) == want)
            found = panel->GetSheet(i);
    return found;
}

// Reads the preferences, not the windows, so a group stored as visible counts even before its
// panel is opened. Incomplete or empty rectangles are left out.
std::vector<plat::Rect> RememberedGroupPlaces(int32_t except) {
    std::vector<plat::Rect> places;
    for (int32_t n = 0; n < kPanelGroupCount; ++n) {
        if (n == except || !pg::PrefYes(n, kGroupVis))
            continue;
        const std::vector<int32_t> loc = pg::Numbers(pg::Pref(n, kGroupLoc));
        if (loc.size() == 4 && loc[2] > loc[0] && loc[3] > loc[1])
            places.push_back({loc[0], loc[1], loc[2], loc[3]});
    }
    return places;
}

// Puts the aide's sheet on the panel of its class's group and returns that panel, making it if
// needed. A new panel also loads the group's other tabs, which come back into this method through
// OpenPanelClass and take the short path below. Null means an invalid aide, unloaded groups, no
// group left, or a panel that failed to open or went away while loading.
KUITabPanel* LoadPanelSheet(int32_t templateId, Object* aideObject, void* reserved1, void* reserved2, bool load) {
    (void)reserved1, (void)reserved2, (void)load;
    if (!aideObject || !IsValidObject(aideObject))
        return nullptr;
    auto* aide = ObjectCast<DialogAide>(aideObject);
    if (!aide || !PanelGroupsLoaded())
        return nullptr;
    if (KUITabPanel* panel = FindSheetTabPanel(aide->GetClassId())) {
        aide->SetSheet(LoadAideSheet(panel, templateId, aide, AideSheetProc(aide)));
        return panel;
    }
    int32_t manager = AideToManagerId(aide->GetClassId());
    int32_t group = -1;
    // The group is sought in three steps: one that lists the class, then the class's remembered
    // group if its panel is closed, then the first unused group. Each step runs only while group
    // is still -1.
    for (int32_t n = 0; n < kPanelGroupCount && group < 0; ++n)
        if (std::find(pg::Group(n)->tabs.begin(), pg::Group(n)->tabs.end(), manager) != pg::Group(n)->tabs.end())
            group = n;
    // A group whose panel was closed forgot its tabs, but its members still
    // belong to it: the first of them opened again makes the group's panel,
    // and the others join it there.
    if (pg::ClassRecord* r = pg::ClassRecordOf(manager); group < 0 && r && pg::Group(r->group) &&
                                                         !pg::Group(r->group)->panel)
        group = r->group;
    for (int32_t n = 0; n < kPanelGroupCount && group < 0; ++n)
        if (pg::Group(n)->tabs.empty() && !pg::Group(n)->panel)
            group = n;
    pg::GroupRecord* g = pg::Group(group);
    if (!g)
        return nullptr;
    auto* panel = new IWKUITabPanel(group);
    if (!panel->Create(kTabbedPanelTemplate, aide, 0)) {
        delete panel;
        return nullptr;
    }
    // Read before any sheet is loaded, because size and move events during loading run
    // SaveLocation and overwrite this preference.
    std::vector<int32_t> loc = pg::Numbers(pg::Pref(group, kGroupLoc));
    plat::Rect saved{};
    if (loc.size() == 4)
        saved = {loc[0], loc[1], loc[2], loc[3]};
    int edition = GetEditionCode();
    // Only the right edge is replaced, and the left edge stays as stored. With left at 600,
    // edition 1 gives a width of 294 and edition 2 a width of 252; codes other than 1 to 4 keep
    // the stored edge.
    if (group == 2 && saved.right > saved.left && GetPrefBool("ShowWelcomeMovie")) {
        if (edition == 1 || edition == 4)
            saved.right = 894;
        else if (edition == 2 || edition == 3)
            saved.right = 852;
    }
    // The panel and the class record must be in the table before the tabs are opened;
    // FindSheetTabPanel then leads the nested calls to this panel instead of letting them build
    // another.
    g->panel = panel;
    if (!pg::ClassRecordOf(manager))
        pg::AddClassRecord(manager, group);
    // A copy, because AddKUISheet appends to the group's own list during the loop and GroupGone
    // may clear it.
    std::vector<int32_t> tabs = g->tabs;
    if (std::find(tabs.begin(), tabs.end(), manager) == tabs.end())
        tabs.push_back(manager);
    for (int32_t id : tabs) {
        // Cleared by GroupGone if the panel's window is destroyed while a tab is opening; the
        // remaining tabs are then not loaded.
        if (!g->panel)
            break;
        if (id == manager)
            aide->SetSheet(LoadAideSheet(panel, templateId, aide, AideSheetProc(aide)));
        else
            pg::OpenPanelClass(id, false);
    }
    // Compares the pointers without using panel, which may already have been deleted.
    if (g->panel != panel)
        return nullptr;
    // Brings the requested sheet to the front, since tabs listed after it were loaded later.
    panel->SelectSheet(aide->GetSheet());
    if (saved.right > saved.left && saved.bottom > saved.top) {
        if (panel->IsSizeable())
            panel->SizeAndPosition(saved);
        else
            panel->Move(saved.left, saved.top);
    } else {
        // A group never placed before opens inside the frame's work area,
        // not at its template's place on the screen.
        PlacePanelInFrame(panel->GetHandle(), RememberedGroupPlaces(group));
    }
    // Comes after placing, so companions dock to the panel at its final place, and the roll-up
    // starts from its full size.
    pg::RestoreDocking(panel, group);
    panel->_AdjustPanelOnScreen();
    panel->Show(true);
    return panel;
}

// Builds a menu of the panels the sheet can move to, placed as a submenu after the caller's
// additional items. The caller must destroy the result, which is 0 when there is no sheet or the
// groups are not loaded.
plat::MenuId BuildSheetGroupMenu(KUISheet* sheet, plat::MenuId additional) {
    if (!sheet || !PanelGroupsLoaded())
        return 0;
    plat::MenuId sub = plat::createPopupMenu();
    int32_t empty = -1;
    std::string joiner = LoadLanguageListString(kSheetGroupMenuList, 1);
    for (int32_t n = 0; n < kPanelGroupCount; ++n) {
        pg::GroupRecord* g = pg::Group(n);
        if (g->tabs.empty())
            empty = n;
        // A panel that has not yet loaded all its listed tabs is left out, because its caption is
        // built from the sheets present.
        if (!g->panel || g->panel->GetPanelSheetCount() != int32_t(g->tabs.size()) || g->tabs.empty())
            continue;
        std::string text;
        int32_t count = g->panel->GetPanelSheetCount();
        for (int32_t i = 0; i < count; ++i) {
            const std::string& tab = g->panel->GetSheet(i)->GetTabText();
            // Joins the tab texts: with joiner J, one tab gives "A", two give "A J B" and three
            // give "A, B J C".
            if (i == 0)
                text = FillTemplate("%s", {tab});
            else if (i < count - 1)
                text = FillTemplate("%s, %s", {text, tab});
            else
                text = FillTemplate("%s %s %s", {text, joiner, tab});
        }
        // The group's number is carried in the command id; ApplySheetGroupCommand subtracts the
        // base to get it back.
        plat::appendMenu(sub, plat::MF_STRING, kSheetGroupCommandBase + uint32_t(n), text);
    }
    plat::appendMenu(sub, plat::MF_SEPARATOR, 0, "");
    KUITabPanel* own = sheet->GetKUITabPanel();
    // A sheet that is alone on its panel gains nothing from a panel of its own, so the item is
    // greyed.
    uint32_t grey = own && own->GetPanelSheetCount() <= 1 ? plat::MF_GRAYED : 0;
    plat::appendMenu(sub, plat::MF_STRING | grey, kSheetGroupCommandBase + uint32_t(std::max(empty, 0)),
                     LoadLanguageListString(kSheetGroupMenuList, 2));
    plat::MenuId menu = plat::createPopupMenu();
    if (additional && plat::isMenu(additional)) {
        // The items are copied and the caller's menu is left as it is. Separators, text, ids and
        // the greyed and checked states carry over.
        for (int32_t i = 0; i < plat::menuItemCount(additional); ++i) {
            uint32_t state = plat::menuState(additional, uint32_t(i), plat::MF_BYPOSITION);
            if (state & plat::MF_SEPARATOR)
                plat::appendMenu(menu, plat::MF_SEPARATOR, 0, "");
            else
                plat::appendMenu(menu, plat::MF_STRING | (state & (plat::MF_GRAYED | plat::MF_CHECKED)),
                                 plat::menuItemId(additional, i),
                                 plat::menuString(additional, uint32_t(i), plat::MF_BYPOSITION));
        }
        plat::appendMenu(menu, plat::MF_SEPARATOR, 0, "");
    }
    plat::appendMenu(menu, plat::MF_POPUP, uintptr_t(sub),
                     FillTemplate(LoadLanguageListString(kSheetGroupMenuList, 3), {sheet->GetTabText()}));
    return menu;
}

void ApplySheetGroupCommand(KUISheet* sheet, plat::WindowId owner, uint32_t command) {
    if (!sheet || !command)
        return;
    // Ids from the base to base + 50 are reserved for groups. Those above base + 12 have no group
    // and end without effect; ids outside the range go to the owner.
    if (command >= kSheetGroupCommandBase && command <= kSheetGroupCommandBase + 50) {
        int32_t n = int32_t(command - kSheetGroupCommandBase);
        KUITabPanel* own = sheet->GetKUITabPanel();
        pg::GroupRecord* g = pg::Group(n);
        if (!own || !g)
            return;
        if (g->panel) {
            // Choosing the panel the sheet is already on does nothing.
            if (g->panel != own)
                own->MoveKUISheet(g->panel, sheet);
            return;
        }
        if (own->GetPanelSheetCount() <= 1)
            return;
        // Taken before the sheet moves out. The new panel is set 10 to the left and 10 below it,
        // so a panel at 300, 200 puts the clone at 290, 210 and both stay visible.
        plat::Rect was = plat::windowRect(own->GetHandle());
        KUITabPanel* clone = own->CloneKUITabPanel();
        if (!clone)
            return;
        own->MoveKUISheet(clone, sheet);
        clone->Move(was.left - 10, was.top + 10);
        clone->Show(true);
        return;
    }
    plat::send(owner, plat::Ev::Command, command & 0xFFFF, command, 0);
}

// The returned procedure holds a plain pointer to the aide and can be called after the aide is
// gone, so it checks the object on each event before using it.
plat::WndProc AideSheetProc(DialogAide* aide) {
    return [aide](plat::Event& e) -> intptr_t {
        if (e.kind != plat::Ev::User || !aide || !IsValidObject(aide))
            return 0;
        if (e.code == kKUIMsgDragTab) {
            DragSheetOut(aide->GetSheet());
            return 0;
        }
        // Help and options requests are passed on to the aide's own dialog window, if it still
        // exists.
        if (e.code == kKUIMsgHelp || e.code == kKUIMsgOptions)
            if (plat::WindowId w = aide->GetDialogWindow(); w && plat::isWindow(w))
                plat::send(w, plat::Ev::User, e.code, e.wparam, 0);
        return 0;
    };
}

void DragSheetOut(KUISheet* sheet) {
    if (!sheet || !KUISheetIsLive(sheet))
        return;
    KUITabPanel* own = sheet->GetKUITabPanel();
    if (!own || !own->GetHandle())
        return;
    // The only sheet of a panel moves with its panel's caption.
    if (own->GetPanelSheetCount() <= 1)
        return;
    // Read before the clone is made, so the panel opens where the sheet was dropped even if the
    // pointer moves meanwhile. A pointer at 500, 300 puts its corner at 476, 292.
    plat::Point at = plat::cursorPos();
    KUITabPanel* clone = own->CloneKUITabPanel();
    if (!clone)
        return;
    own->MoveKUISheet(clone, sheet);
    // The new panel's caption comes under the pointer.
    clone->Move(at.x - 24, at.y - 8);
    clone->Show(true);
}

void TrackSheetGroupMenu(KUISheet* sheet, plat::WindowId owner, plat::MenuId additional, plat::Point at) {
    plat::MenuId menu = BuildSheetGroupMenu(sheet, additional);
    if (!menu)
        return;
    plat::WindowId holder = plat::parent(owner) ? plat::parent(owner) : owner;
    uint32_t command = plat::trackPopup(menu, plat::TPM_RETURNCMD, at, holder);
    // Destroyed before the command is applied, as only the chosen id is needed from here on. If
    // nothing was chosen the id is 0 and ApplySheetGroupCommand returns at once.
    plat::destroyMenu(menu);
    ApplySheetGroupCommand(sheet, owner, command);
}

void ShowSheetWarning(KUISheet* sheet) {
    if (sheet)
        ShowWarningDialog(5, 6, sheet->GetTabText());
}

}  // namespace iw

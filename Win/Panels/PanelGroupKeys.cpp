/*
 * Builds the preference keys under which each panel group's layout is stored, and puts the factory
 * layout back when the stored groups contradict each other. CheckPanelGroupsOrReset reads the tab
 * lists of all groups through NeedsReset and, if a tracked panel turns up twice or the check
 * throws, has WriteFactoryPanelLayout overwrite the stored values. AideToManagerId is a separate
 * lookup between class ids.
 */
#include "Win/Panels/PanelGroupKeys.h"

#include <array>
#include <exception>
#include <string_view>
#include <vector>

#include "Core/Object/ClassIds.h"
#include "Core/Object/MString.h"
#include "Core/Object/MetaClass.h"
#include "Core/Props/Prefs.h"

namespace iw {

namespace panelgroupkeys_detail {

// The position here is the suffixIndex that PanelGroupKey takes, so entries must not be reordered
// without changing the kGroup constants to match.
constexpr std::array<std::string_view, 9> kSuffixes = {
    "", "_Vis", "_Loc", "_ZipLoc", "_Zipped", "_TabList", "_DockList", "_DockLoc", "_DockZip"};

struct AidePair {
    int32_t aide, manager;
};
// In each pair the manager is one below the aide, but subtracting one cannot replace the table:
// ids that are not listed must come back unchanged.
constexpr AidePair kAideManagers[] = {{25, 24},   {78, 77},   {97, 96},   {121, 120}, {148, 147},
                                      {151, 150}, {177, 176}, {193, 192}, {203, 202}, {384, 383},
                                      {424, 423}, {434, 433}, {454, 453}, {505, 504}};

// The panel classes that may live in one group only.
constexpr int32_t kTrackedPanels[] = {classid::kElemSw,  classid::kLineSw,   classid::kFillSw,
                                      classid::kTxtAtPnl, classid::kDocInfo, classid::kColorLP,
                                      classid::kStyleLP, classid::kLayerMgr, classid::kColorMixerSwitcher,
                                      classid::kHtoneEd, classid::kFindMgr,  classid::kTintMgr};

struct FactoryGroup {
    const char* vis;
    const char* loc;
    const char* tabs;
};
// The row number is the group number. No panel name stands in two rows; a tracked panel added to a
// second one would make the next check find a duplicate and reset the layout again.
constexpr FactoryGroup kFactory[kPanelGroupCount] = {
    {"Yes", "17 314 193 527", "ColorMixerSwitcher TintMgr"},
    {"No", "0 0 0 0", "HtoneEd"},
    {"Yes", "601 413 753 566", "ColorLP LayerMgr"},
    {"No", "480 352 615 522", "StyleLP"},
    {"Yes", "601 92 742 412", "ElemSw LineSw FillSw TxtAtPnl DocInfo"},
    {"No", "0 0 0 0", "0"},
    {"No", "0 0 0 0", "0"},
    {"No", "0 0 0 0", "0"},
    {"No", "0 0 0 0", "0"},
    {"No", "0 0 0 0", "0"},
    {"No", "0 0 0 0", "FindMgr"},
    {nullptr, nullptr, nullptr},  // group 11 keeps what it has
    {"No", "0 0 0 0", "SymbolLibraryPanel"},
};

bool IsTracked(int32_t id) {
    for (int32_t t : kTrackedPanels)
        if (t == id)
            return true;
    return false;
}

// Splits at runs of spaces and tabs, so "ElemSw  LineSw" gives two names and a blank text none.
// The views point into the given text and must not outlive it.
std::vector<std::string_view> Tokens(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        if (i > start)
            out.push_back(text.substr(start, i - start));
    }
    return out;
}

// One seen list serves all groups, so ColorLP in groups 2 and 4 is a duplicate, and so is ColorLP
// twice in one group. Groups without a stored list, unknown names and untracked panels are passed
// over.
bool NeedsReset() {
    std::vector<int32_t> seen;
    for (int32_t g = 0; g < kPanelGroupCount; ++g) {
        const MString* value = GetPrefValue(PanelGroupKey(g, kGroupTabList));
        if (!value)
            continue;
        for (std::string_view name : Tokens(value->GetText())) {
            int32_t id = FindClassIdByName(name);
            if (id <= 0 || !IsTracked(id))
                continue;
            for (int32_t s : seen)
                if (s == id)
                    return true;
            seen.push_back(id);
        }
    }
    return false;
}

}  // namespace panelgroupkeys_detail

// Group 3 with index 1 gives "PCPanel_3_Vis"; an index outside 1 to 8 gives the bare "PCPanel_3".
std::string PanelGroupKey(int32_t group, int32_t suffixIndex) {
    std::string key = "PCPanel_" + std::to_string(group);
    if (suffixIndex >= 1 && suffixIndex <= 8)
        key.append(panelgroupkeys_detail::kSuffixes[size_t(suffixIndex)]);
    return key;
}

void MakePanelGroupKey(int32_t group, int32_t suffixIndex, std::string* out) {
    if (out)
        *out = PanelGroupKey(group, suffixIndex);
}

int32_t AideToManagerId(int32_t classId) {
    for (const auto& p : panelgroupkeys_detail::kAideManagers)
        if (p.aide == classId)
            return p.manager;
    return classId;
}

void WriteFactoryPanelLayout() {
    using panelgroupkeys_detail::kFactory;
    for (int32_t g = 0; g < kPanelGroupCount; ++g) {
        const auto& f = kFactory[g];
        if (!f.vis)
            continue;
        // The try is per group: a failure skips the remaining keys of that group, and the next
        // group is still written.
        try {
            SetPrefByName(PanelGroupKey(g, kGroupVis), f.vis);
            SetPrefByName(PanelGroupKey(g, kGroupLoc), f.loc);
            SetPrefByName(PanelGroupKey(g, kGroupZipLoc), "0 0");
            SetPrefByName(PanelGroupKey(g, kGroupZipped), "No");
            SetPrefByName(PanelGroupKey(g, kGroupTabList), f.tabs);
            SetPrefByName(PanelGroupKey(g, kGroupDockList), "-1");
            SetPrefByName(PanelGroupKey(g, kGroupDockLoc), "-1 -1");
            // This suffix is not in kSuffixes, so the key is put together by hand.
            SetPrefByName("PCPanel_" + std::to_string(g) + "_DockPos", "-1 -1");
            SetPrefByName(PanelGroupKey(g, kGroupDockZip), "No");
        } catch (...) {
            // A value that cannot be stored keeps its old text.
        }
    }
}

// True means that the factory layout was written over the stored one. A check that throws counts
// as a contradiction.
bool CheckPanelGroupsOrReset() {
    bool reset = true;
    try {
        reset = panelgroupkeys_detail::NeedsReset();
    } catch (...) {
        reset = true;
    }
    if (reset)
        WriteFactoryPanelLayout();
    return reset;
}

}  // namespace iw

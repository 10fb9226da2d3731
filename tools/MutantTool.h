#pragma once
// MutantTool: the drawing tool that stands for a plug-in tool, a registry
// entry of IPexIwToolItem. Picking the plug-in tool (its toolbar button, or
// a plug-in's IWISetActiveTool) makes one for the entry and makes it the
// application's "SelectedTool". The view drives it like every tool; each
// step goes to the plug-in's tool item in a 40-byte tracking record
// (PexTrackRecord of the SDK), and the item draws its feedback through the
// callback's tracking slots while the tool's DrawFeedback runs.
//
// The item's flags (IPexIwToolItem::GetFlags) decide: bit 1 auto-scroll,
// bit 2 snap the points through the document before the item sees them,
// bit 4 tablet pressure, bit 8 keys while tracking.
//
// The entry stays the registry's: the tool keeps its address and checks,
// before every use, that it is still a tool entry of the running component
// system, so a tool left over from a stopped system does nothing (a step
// then raises PEX_E_WRONGSTATE, which the view reports). The entry's
// "_rt_StSelf" holds the live tool (0 after it is gone), "_rt_StCrsr" the
// cursor a plug-in set, which becomes every later tool's default cursor.

#include <cstdint>

#include "Core/Mutant/PexRuntime.h"
#include "tools/Tool.h"

namespace iw {

class MutantTool : public Tool {
    IW_OBJECT_CLASS(MutantTool, classid::kMutantTool)
    IW_CLONEABLE(MutantTool)
public:
    MutantTool() = default;
    // Stores 0 under the entry's "_rt_StSelf" while the entry still names
    // this tool.
    ~MutantTool() override;

    IPexDictionary* GetEntry() const { return entry_; }
    bool IsTracking() const { return tracking_; }

    // The item's flags; 0 when the item cannot be made.
    uint32_t ItemFlags();

    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    void TrackMoveWithPressure(Fixed x, Fixed y, int32_t pressure, DocMan* doc) override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    // With the keys flag: the key goes to the item's TrackMove with bit 31
    // of the modifier word set; true when the item set bit 0 of the result.
    bool KeyHook(int32_t key, DocMan* doc) override;
    bool DrawsFeedback() override { return true; }
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    void ShowOptions() override;
    int16_t AutoScrollMode() override;
    bool WantsPressure() override;
    // While tracking the new cursor shows at once.
    void SetDefaultCursor(MCursor* cursor) override;

    // The record the item gets for the current step.
    PexTrackRecord MakeRecord() const;

protected:
    MutantTool(const MutantTool& other) = default;

private:
    friend MutantTool* NewMutantTool(IPexDictionary* entry);
    // Makes the item object, calls the slot and releases it; a failure to
    // make it raises the runtime's result.
    PexResult Send(int32_t slot, PexTrackRecord* record);
    void SnapIfAsked(Fixed* x, Fixed* y, DocMan* doc, Fixed pixelSize);

    IPexDictionary* entry_ = nullptr;  // the registry's
    bool tracking_ = false;
    int32_t pressure_ = 0;
};

// A tool for the entry (-108 for none): the entry's cursor or "cross" as the
// default cursor; the tool is stored under "_rt_StSelf" (the dictionary's
// failure raised).
MutantTool* NewMutantTool(IPexDictionary* entry);
// Stores the cursor under the entry's "_rt_StCrsr" and gives it to the
// entry's live tool.
void SetModletToolCursor(IPexDictionary* entry, MCursor* cursor);
// The snap request of plug-in tools (DocMan::SnapPoint).
inline constexpr int32_t kModletToolSnap = 79;

// The callback's tool hooks (ModletToolHooks); start-up installs them.
void InstallModletToolHooks();

}  // namespace iw

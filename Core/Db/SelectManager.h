#pragma once
// SelectManager: listens to a document's "Selection" and keeps a summary
// of what is selected (how many, what kinds, the common fill, stroke,
// colours, style, halftone and stroke width, the layers involved). It
// publishes the summary as "SelectionInfo" (itself) with the derived
// values "SelectedLayers", "CurrentLayer", "FillProc", "StrokeProc",
// "CurrentHalftone", "TextAttrsCur" and "SelWriteTypes".
//
// Mixed values are the marker "MultiValued" (the stroke width -1.0);
// values no selected element has are null (colours "MultiValued"). The
// text attributes are summarised from the selected text elements (nothing
// selected: from "TextAttrsDflts") and published as a new attribute object
// ("TextAttrsCur"; a copy of "TextAttrsDflts" when the summaries are
// empty).

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Db/FormatSummary.h"

namespace iw {

class DocMan;
class List;
class MList;

// Kind flags of the summary.
namespace selflag {
inline constexpr uint32_t kLocked = 1u << 0;
inline constexpr uint32_t kUnlocked = 1u << 1;
inline constexpr uint32_t kInsideContainer = 1u << 2;
inline constexpr uint32_t kText = 1u << 3;
inline constexpr uint32_t kGroup = 1u << 4;
inline constexpr uint32_t kOtherFigure = 1u << 5;
inline constexpr uint32_t kHasFill = 1u << 6;
inline constexpr uint32_t kHasStroke = 1u << 7;
inline constexpr uint32_t kOnlyPaths = 1u << 8;
inline constexpr uint32_t kOnlyOpenPaths = 1u << 9;
inline constexpr uint32_t kTextOnPath = 1u << 10;
inline constexpr uint32_t kSelectedPoints = 1u << 11;
inline constexpr uint32_t kOverridesStyle = 1u << 12;
inline constexpr uint32_t kTextSelection = 1u << 13;
inline constexpr uint32_t kTextBlock = 1u << 14;
inline constexpr uint32_t kOnlyClosed = 1u << 15;
inline constexpr uint32_t kComposite = 1u << 16;
inline constexpr uint32_t kAnyFigure = 1u << 17;
inline constexpr uint32_t kHasHalftone = 1u << 18;
inline constexpr uint32_t kKeyline = 1u << 19;
}  // namespace selflag

// The selection summary: a typed record whose object fields are counted
// references, copied whole by SelectManager::CopySummary.
struct SelectionSummary {
    OPtr<List> selection;
    int16_t count = 0;
    uint32_t flags = 0;
    uint32_t sameKind = 0;  // bit 0 same class, bit 1 same fill class, bit 2 same stroke class
    Fixed strokeWidth = -kFixedOne;
    OPtr<Object> fillColor;
    OPtr<Object> fillEndColor;
    OPtr<Object> strokeColor;
    OPtr<Object> fill;
    OPtr<Object> stroke;
    OPtr<MList> layers;
    OPtr<Object> style;
    OPtr<Object> defaultStyle;
    OPtr<Object> halftone;
    CharFormatSummary charSummary;
    ParaFormatSummary paraSummary;
};

// What the text subsystem installs: merges the character and paragraph
// attributes of a selected text element (its selected range, or all of
// it) into the summaries.
using TextSummaryHook = void (*)(Object* text, CharFormatSummary* chars, ParaFormatSummary* paras);
void SetTextSummaryHook(TextSummaryHook hook);

class SelectManager : public VeltoManager {
    IW_OBJECT_CLASS(SelectManager, classid::kSelectManager)
public:
    SelectManager() = default;
    ~SelectManager() override;

    // A manager on the document's board, listening to "CurrentStyle",
    // "DocClosing" and "Selection"; -108 when memory runs out.
    static SelectManager* Create(DocMan* document);

    void OnSelector8(Object* key, Object* value) override;
    // Recomputes the summary from "Selection" and publishes it.
    void Refresh();
    // Sets the count from the summarised list and copies the summary.
    void CopySummary(SelectionSummary* out);
    const SelectionSummary& Summary() const { return summary_; }
    // The union box of the selected elements (cached until the next
    // recompute).
    void GetBounds(FixedRect* out);
    // Selected figures and composite paths (groups descended when asked),
    // those closed, unlocked, or both; cached until the next recompute.
    int16_t CountFigures(bool closedOnly, bool unlockedOnly, bool descendGroups);
    // Leaves the board (the document goes away).
    void Detach();

private:
    void Recompute(List* selection);
    void Publish();

    DocMan* document_ = nullptr;  // not retained: the document owns its manager
    SelectionSummary summary_;
    uint16_t valid_ = 0;
    FixedRect bounds_;
    // Without and with the groups' members: all, closed, unlocked, both.
    int16_t figureCounts_[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
};

// The summary's fill (or stroke) colour when the document publishes a
// summary and the colour is neither null nor mixed; else "CurrentColor".
Object* GetSummaryColor(VeltoManager* manager, bool fill);

}  // namespace iw

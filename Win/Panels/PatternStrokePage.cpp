/*
 * Carries a pattern stroke between the inspector page and its sheet. SetAttribute hands the
 * stroke's colour and width to the aide, and BuildAttribute reads them back and joins them with
 * the stroke variant's saved pattern bytes in a new PatternLine. The aide adds the width combo to
 * the shared pattern editor and passes other items on to it. Edits return through
 * ApplyEditedPattern, which has the page apply what the sheet shows.
 */
#include "Win/Panels/PatternStrokePage.h"

#include "Core/Db/PatternProcs.h"
#include "Core/Db/SelectManager.h"
#include "Core/Object/MName.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/PageAides.h"
#include "platform/constants.h"

namespace iw {

IW_REGISTER_CLASS(PatLnEd);
IW_REGISTER_CLASS(PatLnEdAide);

// ---- PatLnEd

void PatLnEd::SetAttribute(Object* stroke) {
    auto* aide = ObjectCast<PatLnEdAide>(GetAide());
    if (!aide)
        return;
    // Without a stroke (none or mixed) the selection's stroke colour at
    // width 1; the pattern shown stays.
    auto* proc = stroke && stroke->IsKindOf(classid::kMpObject) ? static_cast<MpObject*>(stroke) : nullptr;
    Object* color = proc ? proc->GetObjectProp(MNameIntern("color"), 0) : nullptr;
    const Fixed width = proc ? proc->GetIntProp(MNameIntern("width"), 0) : kFixedOne;
    // This also covers a stroke that yields no colour, which still keeps its own width.
    if (!color)
        color = GetSummaryColor(this, false);
    aide->SetColorAndWidth(color, width);
    // A stroke that is no PatternLine passes a null attribute: the well takes the colour, the grid
    // keeps its pattern.
    if (stroke)
        SetShownPattern(aide, color, stroke->IsKindOf(classid::kPatternLine) ? stroke : nullptr);
}

OPtr<Object> PatLnEd::BuildAttribute() {
    OPtr<PatternLine> line(NewPatternLine());
    line->Reset();
    auto* aide = ObjectCast<PatLnEdAide>(GetAide());
    if (!aide)
        return OPtr<Object>(line.get());
    Object* color = nullptr;
    Fixed width = 0;
    aide->GetColorAndWidth(&color, &width);
    if (!color)
        color = PageValue(this, "CurrentColor");
    line->SetObjectProp(MNameIntern("color"), 0, color);
    line->SetIntProp(MNameIntern("width"), 0, width);
    PatternBytes bytes = StrokePatternBytes();
    line->AccessPattern(false, bytes.data());
    // With nothing shown yet, the new line becomes the shown attribute. It needs its bytes first,
    // because showing it loads its pattern into the grid.
    if (!aide->GetShownPatternAttribute())
        SetShownPattern(aide, color, line.get());
    return OPtr<Object>(line.get());
}

Object* PatLnEd::CreateAide() { return MakePageAide<PatLnEdAide>(this, classid::kPatLnEdAide); }

// ---- PatLnEdAide

VeltoAide* PatLnEdAide::InitAide(int32_t classId) {
    LineEdAide::InitAide(classId);
    LoadNestedSheet(PageFamily::kStroke, GetStyleHostWindow() ? kStyleTemplate : kTemplate);
    return this;
}

void PatLnEdAide::SetColor(Object* color) {
    // Null keeps the editor's present colour; the well is refreshed either way.
    if (color)
        state_.SetColor(color);
    RefreshPatternWell(this);
}

void PatLnEdAide::OnColorChanged(Object* color) {
    (void)color;
    RefreshPatternWell(this);
}

void PatLnEdAide::ApplyEditedPattern() {
    if (auto* page = ObjectCast<LineEd>(GetPage())) {
        // The hold keeps the page alive until Apply has returned.
        OPtr<LineEd> hold(page);
        page->Apply();
    }
}

void PatLnEdAide::OnSheetInit() {
    StartPatternEditor(this);
    FillStockWeights(this, kWidth, true);
}

intptr_t PatLnEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)lparam;
    switch (id) {
    case kWidth:
        // A chosen entry takes its stock weight (which applies); a typed
        // width applies when the field is left (or with Enter).
        if (note == plat::CBN_SELENDOK)
            ApplyStockWeight(this, kWidth);
        else if (note == plat::CBN_KILLFOCUS)
            ApplyEditedPattern();
        return 1;
    case plat::IDOK:
        ApplyAndActivate();
        return 1;
    default:
        return PatternEditorCommand(this, id, note);
    }
}

}  // namespace iw

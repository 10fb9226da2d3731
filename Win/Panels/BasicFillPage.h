#pragma once
// The basic fill page BasFlEd: one colour (well 201) and the overprint flag
// (check box 203) of a flat fill. The fill switcher shows it for basic
// fills; any fill that answers a "color" property shows that colour, and
// applying always makes a BasicFill. A colour chosen or dropped on the well
// and a click of the overprint box apply at once.

#include <cstdint>

#include "Win/Panels/InspectorPages.h"

namespace iw {

class BasFlEd : public FillEd {
    IW_OBJECT_CLASS(BasFlEd, classid::kBasFlEd)
public:
    BasFlEd() = default;
    // The fill's "color" and "overprint"; without a fill or colour the
    // selection's common fill colour or the current colour, overprint off
    // without a fill.
    void SetAttribute(Object* fill) override;
    // A new BasicFill of the shown colour and overprint state.
    OPtr<Object> BuildAttribute() override;
    int32_t GetAideClassId() override { return classid::kBasFlEdAide; }
    Object* CreateAide() override;
};

class BasFlEdAide : public FillEdAide {
    IW_OBJECT_CLASS(BasFlEdAide, classid::kBasFlEdAide)
public:
    static constexpr int32_t kTemplate = 20501, kStyleTemplate = 20561;
    static constexpr uint32_t kWell = 201, kOverprint = 203;

    BasFlEdAide() = default;
    ~BasFlEdAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    // With a sheet the shown colour and box; without one the board's
    // "FillProc" (nothing for none or "MultiValued").
    void GetFillValues(OPtr<Object>* color, bool* overprint);
    void ShowFillValues(Object* color, bool overprint);
    void SetFillColor(Object* color);
    Object* GetFillColor() const { return color_; }
    void OnColorChanged(Object* color) override;
    // The box enabled for a colour that can overprint; the well shows the
    // colour.
    void Refresh();

protected:
    void OnSheetInit() override { Refresh(); }
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;

private:
    Object* color_ = nullptr;  // retained
};

BasFlEd* NewBasFlEd();

// Whether the colour can overprint (a Color6 that is not white or
// registration).
bool ColorCanOverprint(Object* color);

}  // namespace iw

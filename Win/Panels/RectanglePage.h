#pragma once
// The rectangle page RectEd (347) of the object inspector: the box page's
// position and size (201 to 204) and the corner radius (405) as a length
// in the document's units. Only Enter applies (then the main window is
// activated); leaving a field applies nothing. A negative radius is stored
// as 0.

#include <cstdint>

#include "Win/Panels/InspectorPages.h"

namespace iw {

class RectEd : public BoxEd {
    IW_OBJECT_CLASS(RectEd, classid::kRectEd)
public:
    RectEd() = default;
    // The box, then the radius ("roundness").
    void SetElement(Element* element) override;
    // The box applied, then the radius written when it differs.
    void ApplyToCopy(Element* copy) override;
    int32_t GetAideClassId() override { return classid::kRectEdAide; }
    Object* CreateAide() override;
};

class RectEdAide : public BoxEdAide {
    IW_OBJECT_CLASS(RectEdAide, classid::kRectEdAide)
public:
    static constexpr int32_t kTemplate = 20222, kHelpTopic = 136;
    static constexpr uint32_t kRadius = 405;

    RectEdAide() = default;
    VeltoAide* InitAide(int32_t classId) override;
    // The radius field as a plain length; false (radius untouched) without
    // a window.
    bool GetRadius(Fixed* radius);
    void ShowRadius(Fixed radius);

protected:
    intptr_t OnSheetUser(uint32_t code, uintptr_t wparam, intptr_t lparam) override;
};

}  // namespace iw

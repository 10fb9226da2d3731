#pragma once
// The element pages of the object inspector: blends (BlendEd), composite
// paths (CompPEd), placed EPS graphics (EPSEd), groups (GroupEd) and placed
// images (ImageEd). Each shows its element's values when the element
// switcher hands it the element (SetElement) and writes them into the
// editable copy when it applies (ApplyToCopy), one undoable step named by
// item 44 of list 20100. Values are written only when they differ.

#include <cstdint>
#include <functional>

#include "Win/Panels/InspectorPages.h"

namespace iw {

class Import;

// ---- Blends (template 20219)

class BlendEd : public ElemEd {
    IW_OBJECT_CLASS(BlendEd, classid::kBlendEd)
public:
    BlendEd() = default;
    void SetElement(Element* element) override;
    void ApplyToCopy(Element* copy) override;
    int32_t GetAideClassId() override { return classid::kBlendEdAide; }
    Object* CreateAide() override;
};

class BlendEdAide : public ElemEdAide {
    IW_OBJECT_CLASS(BlendEdAide, classid::kBlendEdAide)
public:
    static constexpr int32_t kTemplate = 20219;
    static constexpr uint32_t kSteps = 111, kStart = 112, kFinish = 113, kShowPath = 703, kRotate = 115,
                              kMode = 117, kOrder = 119, kModeLabel = 505, kOrderLabel = 118;
    static constexpr int32_t kModeList = 30210, kOrderList = 30212;

    struct Values {
        int16_t steps = 1;
        Fixed start = 0, finish = 0;
        bool showPath = false, rotate = false;
        int16_t mode = 1, order = 1;
    };

    BlendEdAide() = default;
    VeltoAide* InitAide(int32_t classId) override;
    void SetValues(const Values& values, bool onPath, bool multi);
    // Steps 1 ... 5000 (1 when unreadable); start and finish -100 ... 200
    // (-100 when unreadable).
    Values GetValues();
    // New steps spread evenly: start 100 / (steps + 1), finish 100 - start.
    void StepsChanged();

    // The values last shown, process-wide.
    static int16_t RememberedSteps();
    static int16_t RememberedMode();
    static int16_t RememberedOrder();

protected:
    void OnSheetInit() override;
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;
};

// ---- Composite paths (20220) and groups (20221)

class CompPEd : public BoxEd {
    IW_OBJECT_CLASS(CompPEd, classid::kCompPEd)
public:
    CompPEd() = default;
    void SetElement(Element* element) override;
    void ApplyToCopy(Element* copy) override;
    int32_t GetAideClassId() override { return classid::kCompPEdAide; }
    Object* CreateAide() override;
};

class CompPEdAide : public BoxEdAide {
    IW_OBJECT_CLASS(CompPEdAide, classid::kCompPEdAide)
public:
    static constexpr int32_t kTemplate = 20220;
    static constexpr uint32_t kEvenOdd = 205;
    CompPEdAide() = default;
    VeltoAide* InitAide(int32_t classId) override;

protected:
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;
};

class GroupEd : public BoxEd {
    IW_OBJECT_CLASS(GroupEd, classid::kGroupEd)
public:
    GroupEd() = default;
    void SetElement(Element* element) override;
    void ApplyToCopy(Element* copy) override;
    // Box 305 cleared on a group with "TransformAsUnitWarning": the user is
    // asked; without OK the box is checked again and nothing applies, with
    // OK the attribute goes from the group. Then the page applies.
    virtual void TransformAsUnitClicked();
    int32_t GetAideClassId() override { return classid::kGroupEdAide; }
    Object* CreateAide() override;
};

class GroupEdAide : public BoxEdAide {
    IW_OBJECT_CLASS(GroupEdAide, classid::kGroupEdAide)
public:
    static constexpr int32_t kTemplate = 20221;
    static constexpr uint32_t kAsUnit = 305;
    GroupEdAide() = default;
    VeltoAide* InitAide(int32_t classId) override;

protected:
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;
};

// The question before transform-as-unit goes off (item 29 of list 20802,
// OK and Cancel); replaceable for tests. True for OK.
using TransformAsUnitQuestion = std::function<bool()>;
void SetTransformAsUnitQuestion(TransformAsUnitQuestion question);
bool AskTransformAsUnitOff();

// ---- Placed EPS (20237) and images (20236): the box fields and the scales

// The lengths of the images of (1, 0) and (0, 1) under the placement
// matrix; 1.0 and 1.0 for anything but a placed graphic.
void ImportScaleFactors(Import* graphic, Fixed* horizontal, Fixed* vertical);

class ScaledBoxAide : public BoxEdAide {
public:
    static constexpr uint32_t kScaleX = 902, kScaleY = 903;
    // The box fields, then the graphic's scales in percent.
    void SetBox(Fixed x, Fixed y, Fixed width, Fixed height) override;
    // The box fields; a changed, non-zero scale makes the width (height)
    // the graphic's box scaled by new / shown.
    void GetBox(Fixed* x, Fixed* y, Fixed* width, Fixed* height) override;
    Fixed ShownScaleX() const { return shownX_; }
    Fixed ShownScaleY() const { return shownY_; }

protected:
    // EPS: the scales rounded to whole percents, every change counts.
    // Images: not rounded, written only when changed, a change counts only
    // beyond 0.1 percent of the shown scale.
    virtual bool IsImagePage() const = 0;
    Import* SelectedGraphic() const;
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;

    Fixed shownX_ = 100 * 0x10000, shownY_ = 100 * 0x10000;
};

class EPSEd : public BoxEd {
    IW_OBJECT_CLASS(EPSEd, classid::kEPSEd)
public:
    EPSEd() = default;
    int32_t GetAideClassId() override { return classid::kEPSEdAide; }
    Object* CreateAide() override;
};

class EPSEdAide : public ScaledBoxAide {
    IW_OBJECT_CLASS(EPSEdAide, classid::kEPSEdAide)
public:
    static constexpr int32_t kTemplate = 20237;
    EPSEdAide() = default;
    VeltoAide* InitAide(int32_t classId) override;

protected:
    bool IsImagePage() const override { return false; }
};

class ImageEd : public BoxEd {
    IW_OBJECT_CLASS(ImageEd, classid::kImageEd)
public:
    ImageEd() = default;
    void Notify(Object* key, Object* value) override;
    void AttachDocument() override;
    void SetElement(Element* element) override;
    void ApplyToCopy(Element* copy) override;
    int32_t GetAideClassId() override { return classid::kImageEdAide; }
    Object* CreateAide() override;
};

class ImageEdAide : public ScaledBoxAide {
    IW_OBJECT_CLASS(ImageEdAide, classid::kImageEdAide)
public:
    static constexpr int32_t kTemplate = 20236;
    static constexpr uint32_t kTransparent = 901, kEditImage = 900, kLinks = 906, kProfile = 907,
                              kProfileLabel = 908;
    static constexpr int32_t kProfileNoneList = 30204;
    ImageEdAide() = default;
    VeltoAide* InitAide(int32_t classId) override;
    void EnableImageButtons(bool canBeTransparent, bool greyEditable);
    void SetTransparent(bool on);
    bool GetTransparent();
    // index: 1-based position in the profile list, -1 for a profile not
    // listed (shown by the attribute's text in an extra entry), 0 none.
    void ShowProfile(int32_t index, Object* attribute, bool enabled);
    // Null for entry 0, the extra entry and without a sheet; the file name
    // of profile i otherwise.
    OPtr<Object> GetProfileName();

protected:
    bool IsImagePage() const override { return true; }
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;

private:
    bool profilesFilled_ = false;
    bool transparent_ = false;
};

// Whether an image is an RGB image (its "ImageSources" attribute names the
// profile of RGB images only). Answered from the image's description.
bool ImageIsRGB(Element* image);
bool ImageIsColor(Element* image);
bool ImageCanBeTransparent(Element* image);

BlendEd* NewBlendEd();
CompPEd* NewCompPEd();
EPSEd* NewEPSEd();
GroupEd* NewGroupEd();
ImageEd* NewImageEd();

}  // namespace iw

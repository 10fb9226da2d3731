/*
 * Implements inspector pages in pairs: a page object moves values between an element's properties
 * and its aide, and the aide owns the controls of the sheet. SetElement reads the properties and
 * fills the controls; ApplyToCopy reads the controls and writes them to the copy it is given. In
 * between, a control's command reaches the aide's OnSheetCommand, which in most cases asks the
 * page to Apply. Blend pages also share one memory of steps, mode and order, which separates real
 * edits from repeated notifications. Pages for placed graphics add scale fields, which GetBox
 * turns into a new width or height.
 */
#include "Win/Panels/ElementPages.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "Core/Db/Cache.h"
#include "Core/Db/DocMan.h"
#include "Win/Panels/GreyMapDialog.h"
#include "Core/Db/Element.h"
#include "Core/Db/Import.h"
#include "Core/Db/NewBlend.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Panels/InspectorRules.h"
#include "Core/Object/NumberText.h"
#include "platform/constants.h"
#include "platform/dialog.h"

namespace iw {

IW_REGISTER_CLASS(BlendEd);
IW_REGISTER_CLASS(BlendEdAide);
IW_REGISTER_CLASS(CompPEd);
IW_REGISTER_CLASS(CompPEdAide);
IW_REGISTER_CLASS(EPSEd);
IW_REGISTER_CLASS(EPSEdAide);
IW_REGISTER_CLASS(GroupEd);
IW_REGISTER_CLASS(GroupEdAide);
IW_REGISTER_CLASS(ImageEd);
IW_REGISTER_CLASS(ImageEdAide);

namespace element_pages_detail {

MName* Prop(const char* name) {
    return MNameIntern(name);
}

// The blend values last shown or entered, shared by all blend pages. Mode and order count from 1,
// as the blend properties do, not from 0 like the combo entries.
struct BlendMemory {
    int16_t steps = 1, mode = 1, order = 1;
};
BlendMemory& TheBlendMemory() {
    static BlendMemory memory;
    return memory;
}

// Holds the replacement for the built-in alert. While it is empty, AskTransformAsUnitOff shows the
// alert itself.
TransformAsUnitQuestion& TheQuestion() {
    static TransformAsUnitQuestion question;
    return question;
}

// Builds an aide for a page and returns it as a raw pointer. The manager is set before InitAide,
// so code run while the sheet loads can already reach the page. If either step throws, the
// half-built aide is deleted and the exception goes on to the caller.
template <class Aide, class Page>
Aide* MakeAide(Page* page, int32_t classId) {
    auto* aide = new Aide();
    try {
        aide->SetManager(page);
        aide->InitAide(classId);
    } catch (...) {
        delete aide;
        throw;
    }
    return aide;
}

// The limits are 16.16 fixed-point numbers, so -100 percent is -100 * 65536 and 200 percent is 200
// * 65536.
constexpr Fixed kPercentLow = -100 * 0x10000, kPercentHigh = 200 * 0x10000;

// Text that is not a number reads as the lower limit, -100 percent. In other cases the value left
// by the read is clamped, so the result stays within -100 to 200 percent.
Fixed ReadPercent(plat::WindowId w, uint32_t id) {
    Fixed value = kPercentLow;
    if (!GetDlgItemFixedInRange(w, id, &value, kPercentLow, kPercentHigh, true) && !IsDlgItemNumber(w, id))
        value = kPercentLow;
    return std::clamp(value, kPercentLow, kPercentHigh);
}

// The field may hold a sum, not just a number. The clamp comes before the conversion because a
// 16.16 value has room for whole parts up to 32767 only: a result of 40000 becomes 32767 and does
// not overflow.
Fixed ReadSum(plat::WindowId w, uint32_t id) {
    const double value = EvalSumExpression(plat::dlgItemText(w, id));
    return DoubleToFixed(std::clamp(value, -32767.0, 32767.0));
}

// Fails for a null element, one that is not an import, one without a preview, and a descriptor
// with no samples. The image tests further down therefore answer false in all four cases, and out
// may be unfilled when this returns false.
bool DescriptorOf(Element* image, CacheImageDescriptor* out) {
    if (!image || !image->IsKindOf(classid::kImport))
        return false;
    Cache* preview = static_cast<Import*>(image)->GetPreview(false);
    if (!preview)
        return false;
    preview->GetImageDescriptor(out);
    return out->samplesPerPixel > 0;
}

}  // namespace element_pages_detail

namespace epd = element_pages_detail;

// ---- BlendEd

void BlendEd::SetElement(Element* element) {
    ElemEd::SetElement(element);
    auto* aide = ObjectCast<BlendEdAide>(GetAide());
    if (!element || !aide)
        return;
    BlendEdAide::Values v;
    v.steps = element->GetShortProp(epd::Prop("steps"), 0);
    v.start = element->GetIntProp(epd::Prop("start"), 0);
    v.finish = element->GetIntProp(epd::Prop("finish"), 0);
    v.showPath = element->GetShortProp(epd::Prop("showPath"), 0) != 0;
    v.rotate = element->GetShortProp(epd::Prop("rotate"), 0) != 0;
    const bool multi = element->IsKindOf(classid::kMultiBlend);
    // Only a multi-blend has a mode and an order. For other blends both keep the defaults of
    // Values, and the multi flag passed to SetValues greys their combos.
    if (multi)
        static_cast<MultiBlend*>(element)->GetModeAndOrder(&v.mode, &v.order);
    const bool onPath = element->IsKindOf(classid::kNewBlend) && static_cast<NewBlend*>(element)->IsOnPath();
    aide->SetValues(v, onPath, multi);
}

// Writes back what SetValues showed. Each property is compared with the copy first, so an Apply
// that changed one field leaves the others untouched.
void BlendEd::ApplyToCopy(Element* copy) {
    auto* aide = ObjectCast<BlendEdAide>(GetAide());
    if (!aide || !copy)
        return;
    const BlendEdAide::Values v = aide->GetValues();
    SetShortPropIfChanged(copy, epd::Prop("steps"), 0, v.steps);
    SetShortPropIfChanged(copy, epd::Prop("showPath"), 0, v.showPath ? 1 : 0);
    SetShortPropIfChanged(copy, epd::Prop("rotate"), 0, v.rotate ? 1 : 0);
    SetIntPropIfChanged(copy, epd::Prop("start"), 0, v.start);
    SetIntPropIfChanged(copy, epd::Prop("finish"), 0, v.finish);
    if (copy->IsKindOf(classid::kMultiBlend)) {
        // The current mode and order come from GetModeAndOrder, the same source SetElement used,
        // so the comparison is between like values and only a real difference is stored.
        int16_t mode = 0, order = 0;
        static_cast<MultiBlend*>(copy)->GetModeAndOrder(&mode, &order);
        if (v.mode != mode)
            copy->SetShortProp(epd::Prop("blendMode"), 0, v.mode);
        if (v.order != order)
            copy->SetShortProp(epd::Prop("blendOrder"), 0, v.order);
    }
}

Object* BlendEd::CreateAide() {
    return epd::MakeAide<BlendEdAide>(this, classid::kBlendEdAide);
}

VeltoAide* BlendEdAide::InitAide(int32_t classId) {
    ElemEdAide::InitAide(classId);
    LoadNestedSheet(PageFamily::kElement, kTemplate);
    return this;
}

// These three read the shared memory, so they work with no blend page open. Until a page has shown
// a blend, each returns 1.
int16_t BlendEdAide::RememberedSteps() { return epd::TheBlendMemory().steps; }
int16_t BlendEdAide::RememberedMode() { return epd::TheBlendMemory().mode; }
int16_t BlendEdAide::RememberedOrder() { return epd::TheBlendMemory().order; }

// The combos must have their entries before SetValues can select one by index.
void BlendEdAide::OnSheetInit() {
    plat::WindowId w = Window();
    FillComboWithIndexData(w, kMode, kModeList);
    FillComboWithIndexData(w, kOrder, kOrderList);
}

void BlendEdAide::SetValues(const Values& v, bool onPath, bool multi) {
    plat::WindowId w = Window();
    if (!w)
        return;
    // Recording the shown values here makes later commands compare against this element. Otherwise
    // StepsChanged could take the difference between two blends for an edit and overwrite start
    // and finish.
    epd::BlendMemory& memory = epd::TheBlendMemory();
    memory.steps = v.steps;
    memory.mode = v.mode;
    memory.order = v.order;
    SetDlgItemLong(w, kSteps, v.steps);
    SetDlgItemFixed(w, kStart, v.start, 4);
    SetDlgItemFixed(w, kFinish, v.finish, 4);
    CheckDlgItem(w, kShowPath, v.showPath);
    CheckDlgItem(w, kRotate, v.rotate);
    // The combos' entries carry the values from 0; blends count from 1.
    SetDlgComboSel(w, kMode, v.mode - 1);
    SetDlgComboSel(w, kOrder, v.order - 1);
    for (uint32_t id : {kModeLabel, kMode, kOrderLabel, kOrder})
        plat::enable(plat::dlgItem(w, id), multi);
    // Both check boxes matter only for a blend on a path, so they are hidden for others. GetValues
    // still reads them while hidden, which keeps the stored values intact.
    for (uint32_t id : {kShowPath, kRotate})
        plat::show(plat::dlgItem(w, id), onPath ? plat::SW_SHOW : plat::SW_HIDE);
}

BlendEdAide::Values BlendEdAide::GetValues() {
    Values v;
    plat::WindowId w = Window();
    if (!w)
        return v;
    int16_t steps = 1;
    // Text that is no number counts as 1 step, and the clamp below holds the result to 1 through
    // 5000.
    if (!GetDlgItemShortInRange(w, kSteps, &steps, 1, 5000) && !IsDlgItemNumber(w, kSteps))
        steps = 1;
    v.steps = std::clamp<int16_t>(steps, 1, 5000);
    v.start = epd::ReadPercent(w, kStart);
    v.finish = epd::ReadPercent(w, kFinish);
    v.showPath = IsDlgItemChecked(w, kShowPath);
    v.rotate = IsDlgItemChecked(w, kRotate);
    // A combo without a selection reports a negative index. It is raised to 0 first, so the result
    // is mode 1, never 0; the order is treated the same way.
    v.mode = int16_t(std::max(GetDlgComboSel(w, kMode), 0) + 1);
    v.order = int16_t(std::max(GetDlgComboSel(w, kOrder), 0) + 1);
    return v;
}

// Applies the page, and spreads the blend evenly first if the number of steps has changed. If it
// has not, start and finish stay as typed, so they can be edited on their own.
void BlendEdAide::StepsChanged() {
    plat::WindowId w = Window();
    if (!w)
        return;
    const Values v = GetValues();
    if (v.steps != epd::TheBlendMemory().steps) {
        epd::TheBlendMemory().steps = v.steps;
        // The first step lies one interval in from the start, and n steps make n + 1 intervals.
        // With 4 steps, start is 100 / 5 = 20 percent and finish is 100 - 20 = 80; with 1 step
        // both are 50.
        const Fixed start = std::clamp(FixedDiv(100 * kFixedOne, Fixed(v.steps + 1) * kFixedOne), epd::kPercentLow,
                                       epd::kPercentHigh);
        const Fixed finish = std::clamp(100 * kFixedOne - start, epd::kPercentLow, epd::kPercentHigh);
        SetDlgItemFixed(w, kStart, start, 4);
        SetDlgItemFixed(w, kFinish, finish, 4);
    }
    // This runs after the fields are rewritten, since applying reads start and finish back from
    // the controls.
    if (auto* page = ObjectCast<ElemEd>(GetPage()))
        page->Apply();
}

// Returns 1 for a command it has dealt with and 0 for one it leaves alone.
intptr_t BlendEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)note, (void)lparam;
    OPtr<DocPanel> page(GetPage());
    switch (id) {
    case plat::IDOK: case kRotate: case kShowPath:
        StepsChanged();
        ActivateFrameWindow();
        return 1;
    case kMode: case kOrder: {
        if (note != plat::CBN_SELCHANGE && note != plat::CBN_SELENDOK)
            return 0;
        const Values v = GetValues();
        epd::BlendMemory& memory = epd::TheBlendMemory();
        // One pick in a combo can send both notifications. The first to see the new value stores
        // and applies it; the second finds no difference and stops here, so the element changes
        // once.
        if (v.mode == memory.mode && v.order == memory.order)
            return 1;
        memory.mode = v.mode;
        memory.order = v.order;
        if (auto* editor = ObjectCast<ElemEd>(page.get()))
            editor->Apply();
        return 1;
    }
    default:
        return 0;
    }
}

// ---- CompPEd

void CompPEd::SetElement(Element* element) {
    BoxEd::SetElement(element);
    auto* aide = ObjectCast<CompPEdAide>(GetAide());
    // The box fields are filled by the base class; this adds only the fill rule, and needs the
    // sheet's window to do it.
    if (element && aide && aide->Window())
        CheckDlgItem(aide->Window(), CompPEdAide::kEvenOdd, element->GetShortProp(epd::Prop("evenodd"), 0) != 0);
}

void CompPEd::ApplyToCopy(Element* copy) {
    BoxEd::ApplyToCopy(copy);
    auto* aide = ObjectCast<CompPEdAide>(GetAide());
    if (copy && aide && aide->Window())
        SetShortPropIfChanged(copy, epd::Prop("evenodd"), 0, IsDlgItemChecked(aide->Window(), CompPEdAide::kEvenOdd));
}

Object* CompPEd::CreateAide() {
    return epd::MakeAide<CompPEdAide>(this, classid::kCompPEdAide);
}

VeltoAide* CompPEdAide::InitAide(int32_t classId) {
    BoxEdAide::InitAide(classId);
    LoadNestedSheet(PageFamily::kElement, kTemplate);
    return this;
}

intptr_t CompPEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    // Command 901 is treated like a click on the check box: both apply the whole page. All other
    // commands belong to the box fields and go to the base aide.
    if (id == kEvenOdd || id == 901) {
        OPtr<DocPanel> page(GetPage());
        if (auto* editor = ObjectCast<ElemEd>(page.get()))
            editor->Apply();
        return 1;
    }
    return BoxEdAide::OnSheetCommand(id, note, lparam);
}

// ---- GroupEd

void GroupEd::SetElement(Element* element) {
    BoxEd::SetElement(element);
    auto* aide = ObjectCast<GroupEdAide>(GetAide());
    if (element && aide && aide->Window())
        CheckDlgItem(aide->Window(), GroupEdAide::kAsUnit, element->GetShortProp(epd::Prop("xformasunit"), 0) != 0);
}

void GroupEd::ApplyToCopy(Element* copy) {
    BoxEd::ApplyToCopy(copy);
    auto* aide = ObjectCast<GroupEdAide>(GetAide());
    if (copy && aide && aide->Window())
        SetShortPropIfChanged(copy, epd::Prop("xformasunit"), 0, IsDlgItemChecked(aide->Window(), GroupEdAide::kAsUnit));
}

// Applies the check box, but asks first when it is being turned off on a group that carries the
// warning attribute. A refusal ticks the box again and returns without applying, so control and
// group still agree.
void GroupEd::TransformAsUnitClicked() {
    auto* aide = ObjectCast<GroupEdAide>(GetAide());
    plat::WindowId w = aide ? aide->Window() : 0;
    // With no window the box counts as checked. That skips the question, and with it the only
    // later use of w.
    const bool checked = !w || IsDlgItemChecked(w, GroupEdAide::kAsUnit);
    Element* group = InspectedElement(PageValue(this, "Selection"));
    MName* warning = MNameIntern("TransformAsUnitWarning");
    if (!checked && group && group->GetAttr(warning)) {
        if (!AskTransformAsUnitOff()) {
            CheckDlgItem(w, GroupEdAide::kAsUnit, true);
            return;
        }
        // The warning goes from the group's own list directly, not through
        // a command (a group hands attributes set on it to its members).
        if (PropLst* list = group->GetAttrList())
            list->Remove(warning);
    }
    Apply();
}

Object* GroupEd::CreateAide() {
    return epd::MakeAide<GroupEdAide>(this, classid::kGroupEdAide);
}

VeltoAide* GroupEdAide::InitAide(int32_t classId) {
    BoxEdAide::InitAide(classId);
    LoadNestedSheet(PageFamily::kElement, kTemplate);
    return this;
}

// The click goes through TransformAsUnitClicked and not straight to Apply, so that the question
// can come before the change.
intptr_t GroupEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    if (id == kAsUnit) {
        OPtr<DocPanel> page(GetPage());
        if (auto* group = ObjectCast<GroupEd>(page.get()))
            group->TransformAsUnitClicked();
        return 1;
    }
    return BoxEdAide::OnSheetCommand(id, note, lparam);
}

// Replaces the question for the whole program. Passing an empty function brings the alert back.
void SetTransformAsUnitQuestion(TransformAsUnitQuestion question) {
    epd::TheQuestion() = std::move(question);
}

bool AskTransformAsUnitOff() {
    if (epd::TheQuestion())
        return epd::TheQuestion()();
    // Only the alert result 1 means yes; any other result leaves the setting on.
    return ShowAlertDialog(LoadLanguageListString(20802, 29), 548, 0) == 1;
}

// ---- The scales of placed graphics

void ImportScaleFactors(Import* graphic, Fixed* horizontal, Fixed* vertical) {
    *horizontal = *vertical = kFixedOne;
    // Each scale is the length of one matrix row, so rotation does not affect it: a graphic at
    // double size turned by 90 degrees has a = 0 and b = 2, and hypot gives 2. Mirroring is lost,
    // as a length has no sign. Without a graphic or its matrices, both scales stay 1.
    FixedMatrix m{};
    FixedMatrix inverse{};
    if (!graphic || !graphic->GetMatrices(&m, &inverse))
        return;
    *horizontal = DoubleToFixed(std::hypot(FixedToDouble(m.a), FixedToDouble(m.b)));
    *vertical = DoubleToFixed(std::hypot(FixedToDouble(m.c), FixedToDouble(m.d)));
}

Import* ScaledBoxAide::SelectedGraphic() const {
    auto* page = ObjectCast<DocPanel>(GetManager());
    auto* list = page ? ObjectCast<MList>(PageValue(page, "Selection")) : nullptr;
    return list ? SelectedImport(list) : nullptr;
}

// Fills the box fields, then shows the scales as percentages: a factor of 0.5 appears as 50.
// shownX_ and shownY_ keep what was shown, and GetBox needs them both to detect an edit and to
// work out the new size.
void ScaledBoxAide::SetBox(Fixed x, Fixed y, Fixed width, Fixed height) {
    BoxEdAide::SetBox(x, y, width, height);
    plat::WindowId w = Window();
    if (!w)
        return;
    Fixed sx = kFixedOne, sy = kFixedOne;
    ImportScaleFactors(SelectedGraphic(), &sx, &sy);
    Fixed px = FixedMul(sx, 100 * kFixedOne), py = FixedMul(sy, 100 * kFixedOne);
    // Pages other than the image page show whole percentages. The rounding is done before the
    // value is stored, so GetBox compares the field with the rounded number and not with the exact
    // scale.
    if (!IsImagePage()) {
        px = FixedRoundWhole(px);
        py = FixedRoundWhole(py);
    }
    // On the image page a field is rewritten only if its scale has changed or it is empty, so
    // refreshing the page leaves the user's text alone. Other pages rewrite it each time.
    const bool writeX = !IsImagePage() || px != shownX_ || IsDlgItemEmpty(w, kScaleX);
    const bool writeY = !IsImagePage() || py != shownY_ || IsDlgItemEmpty(w, kScaleY);
    shownX_ = px;
    shownY_ = py;
    if (writeX)
        SetDlgItemFixed2(w, kScaleX, px);
    if (writeY)
        SetDlgItemFixed2(w, kScaleY, py);
}

// Starts with the size in the box fields, then lets an edited scale replace the width or height.
// Each direction is handled by itself, and the position is not changed by a scale.
void ScaledBoxAide::GetBox(Fixed* x, Fixed* y, Fixed* width, Fixed* height) {
    BoxEdAide::GetBox(x, y, width, height);
    plat::WindowId w = Window();
    if (!w)
        return;
    const Fixed nx = epd::ReadSum(w, kScaleX), ny = epd::ReadSum(w, kScaleY);
    // A zero is never taken as an edit. On the image page, with 50 shown, an entry of 50.04 gives
    // 0.8 and is ignored, while 50.1 gives 2 and counts. Other pages accept any difference.
    auto changed = [&](Fixed now, Fixed shown) {
        if (now == 0 || now == shown)
            return false;
        if (!IsImagePage() || shown == 0)
            return true;
        // Images: more than 0.1 percent of the shown scale.
        return std::fabs(FixedToDouble(now) - FixedToDouble(shown)) / std::fabs(FixedToDouble(shown)) * 1000.0 > 1.0;
    };
    const bool cx = changed(nx, shownX_), cy = changed(ny, shownY_);
    if (!cx && !cy)
        return;
    Import* graphic = SelectedGraphic();
    if (!graphic)
        return;
    // The new size comes from the graphic's current bounds, not from the width field. A graphic
    // 200 wide, shown at 50 and set to 75, becomes 200 * 75 / 50 = 300 wide. kMinBoxSide is the
    // lower limit.
    FixedRect box{};
    graphic->GetBBoxXformed(false, nullptr, &box);
    if (cx)
        *width = std::max(FixedMulDiv(box.x1 - box.x0, nx, shownX_), kMinBoxSide);
    if (cy)
        *height = std::max(FixedMulDiv(box.y1 - box.y0, ny, shownY_), kMinBoxSide);
}

intptr_t ScaledBoxAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    return BoxEdAide::OnSheetCommand(id, note, lparam);
}

Object* EPSEd::CreateAide() {
    return epd::MakeAide<EPSEdAide>(this, classid::kEPSEdAide);
}

VeltoAide* EPSEdAide::InitAide(int32_t classId) {
    BoxEdAide::InitAide(classId);
    LoadNestedSheet(PageFamily::kElement, kTemplate);
    return this;
}

// ---- Images

bool ImageIsRGB(Element* image) {
    // The test is for three samples or more, so an image with four also passes.
    CacheImageDescriptor d;
    return epd::DescriptorOf(image, &d) && d.samplesPerPixel >= 3;
}

// True for three or more samples, and for a single sample of 2 to 7 bits, such as a 4-bit image.
// One sample of 1 bit or of 8 bits is not colour here.
bool ImageIsColor(Element* image) {
    CacheImageDescriptor d;
    return epd::DescriptorOf(image, &d) && (d.samplesPerPixel >= 3 || (d.samplesPerPixel == 1 && d.bitsPerSample > 1 && d.bitsPerSample < 8));
}

// Only an image with a single 1-bit sample qualifies.
bool ImageCanBeTransparent(Element* image) {
    CacheImageDescriptor d;
    return epd::DescriptorOf(image, &d) && d.samplesPerPixel == 1 && d.bitsPerSample == 1;
}

// A change of colour management can enable or disable the profile list, so the current element is
// shown afresh. AttachDocument subscribes to the key that arrives here.
void ImageEd::Notify(Object* key, Object* value) {
    BoxEd::Notify(key, value);
    if (IsKey(key, "ColorManage") && element_)
        SetElement(element_);
}

void ImageEd::AttachDocument() {
    BoxEd::AttachDocument();
    Subscribe(MNameIntern("ColorManage"), 1, true);
}

void ImageEd::SetElement(Element* element) {
    BoxEd::SetElement(element);
    auto* aide = ObjectCast<ImageEdAide>(GetAide());
    if (!element || !aide)
        return;
    const bool canBeTransparent = ImageCanBeTransparent(element);
    aide->EnableImageButtons(canBeTransparent, CanEditGreyMap(element));
    bool transparent = false;
    // An image that cannot be transparent has the property reset on the element itself as soon as
    // it is shown.
    if (canBeTransparent)
        transparent = element->GetShortProp(epd::Prop("transparent"), 0) != 0;
    else
        SetShortPropIfChanged(element, epd::Prop("transparent"), 0, 0);
    aide->SetTransparent(transparent);
    const int mode = CmGetMode();
    const bool rgb = ImageIsRGB(element);
    Object* sources = element->GetAttr(MNameIntern("ImageSources"));
    // Index -1 means no match. A match is stored one higher than its position, because entry 0 of
    // the combo stands for no profile: profiles[0] is entry 1. The loop has no early exit, so
    // among equal file names the last one wins.
    int32_t index = -1;
    if (auto* text = sources ? ObjectCast<MString>(sources) : nullptr) {
        const std::string name(text->GetText());
        const auto& profiles = CmProfileList();
        for (size_t i = 0; i < profiles.size(); ++i)
            if (profiles[i].path.filename().string() == name)
                index = int32_t(i) + 1;
    }
    // The list is usable only in modes 3 and 4, and only for images with at least three samples.
    aide->ShowProfile(index, sources, (mode == 3 || mode == 4) && rgb);
}

void ImageEd::ApplyToCopy(Element* copy) {
    BoxEd::ApplyToCopy(copy);
    auto* aide = ObjectCast<ImageEdAide>(GetAide());
    if (!copy || !aide)
        return;
    // An 8-bit grey image also gets through this test. Its check box is disabled and was cleared
    // by SetElement, so 0 is what gets written.
    if (!ImageIsColor(copy))
        SetShortPropIfChanged(copy, epd::Prop("transparent"), 0, aide->GetTransparent() ? 1 : 0);
    if (ImageIsRGB(copy)) {
        OPtr<Object> name = aide->GetProfileName();
        copy->SetAttr(MNameIntern("ImageSources"), name.get());
    }
}

Object* ImageEd::CreateAide() {
    return epd::MakeAide<ImageEdAide>(this, classid::kImageEdAide);
}

VeltoAide* ImageEdAide::InitAide(int32_t classId) {
    BoxEdAide::InitAide(classId);
    // A newly loaded sheet has an empty combo, so the flag must be cleared for ShowProfile to fill
    // it.
    profilesFilled_ = false;
    LoadNestedSheet(PageFamily::kElement, kTemplate);
    return this;
}

void ImageEdAide::EnableImageButtons(bool canBeTransparent, bool greyEditable) {
    if (plat::WindowId w = Window()) {
        plat::enable(plat::dlgItem(w, kTransparent), canBeTransparent);
        plat::enable(plat::dlgItem(w, kEditImage), greyEditable);
    }
}

void ImageEdAide::SetTransparent(bool on) {
    // The copy in transparent_ answers GetTransparent while there is no window. Once there is one,
    // the check box decides.
    transparent_ = on;
    if (plat::WindowId w = Window())
        CheckDlgItem(w, kTransparent, on);
}

bool ImageEdAide::GetTransparent() {
    plat::WindowId w = Window();
    return w ? IsDlgItemChecked(w, kTransparent) : transparent_;
}

// Selects the entry for the element's profile. Entry 0 is none, entries 1 to listed are the known
// profiles, and one further entry may hold a name that is not among them.
void ImageEdAide::ShowProfile(int32_t index, Object* attribute, bool enabled) {
    plat::WindowId w = Window();
    if (!w)
        return;
    const auto& profiles = CmProfileList();
    const int32_t listed = int32_t(profiles.size());
    if (!enabled) {
        plat::enable(plat::dlgItem(w, kProfile), false);
        plat::enable(plat::dlgItem(w, kProfileLabel), false);
        return;
    }
    // The list is filled once per sheet. Entries have to stay in the order of CmProfileList, since
    // GetProfileName turns an entry number straight back into a position there.
    if (!profilesFilled_) {
        plat::sendDlgItem(w, kProfile, plat::Ev::Control, plat::CB_RESETCONTENT, 0, 0);
        const std::string none = LoadLanguageListString(kProfileNoneList, 1);
        plat::sendDlgItem(w, kProfile, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(none.c_str()));
        for (const CmProfileEntry& p : profiles) {
            const std::string text = p.description.empty() ? p.path.filename().string() : p.description;
            plat::sendDlgItem(w, kProfile, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
        }
        profilesFilled_ = true;
    }
    const int32_t count = int32_t(plat::sendDlgItem(w, kProfile, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0));
    // Removes the extra name left by an earlier element. With 5 profiles the regular entries are 0
    // to 5, a count of 6; a count of 7 means an extra one at index 6.
    if (count > listed + 1)
        plat::sendDlgItem(w, kProfile, plat::Ev::Control, plat::CB_DELETESTRING, uintptr_t(listed + 1), 0);
    // The element names a profile that is not listed, so its name is added at the end and
    // selected. With no attribute at all, the index -1 becomes entry 0 below.
    if (index == -1 && attribute) {
        auto* text = ObjectCast<MString>(attribute);
        const std::string name = text ? std::string(text->GetText()) : std::string();
        plat::sendDlgItem(w, kProfile, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
        SetDlgComboSel(w, kProfile, listed + 1);
    } else {
        SetDlgComboSel(w, kProfile, std::max(index, 0));
    }
    plat::enable(plat::dlgItem(w, kProfile), true);
    plat::enable(plat::dlgItem(w, kProfileLabel), true);
}

OPtr<Object> ImageEdAide::GetProfileName() {
    plat::WindowId w = Window();
    if (!w)
        return {};
    const int32_t entry = GetDlgComboSel(w, kProfile);
    const auto& profiles = CmProfileList();
    // Entry 0, no selection and an entry beyond the known profiles all give an empty pointer.
    // Entry 1 is profiles[0], hence the subtraction below.
    if (entry < 1 || entry > int32_t(profiles.size()))
        return {};
    const std::string name = profiles[size_t(entry - 1)].path.filename().string();
    return OPtr<Object>(NewMString(name));
}

intptr_t ImageEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    OPtr<DocPanel> page(GetPage());
    auto* editor = ObjectCast<ElemEd>(page.get());
    // Waiting for CBN_SELENDOK means that moving through the open list, or closing it with Escape,
    // applies nothing.
    if (id == kProfile && note == plat::CBN_SELENDOK) {
        ApplyAndActivate();
        return 1;
    }
    if (id == kTransparent) {
        if (editor)
            editor->Apply();
        return 1;
    }
    // The grey map dialog gets the page's element itself, not a copy, and opens over the top-level
    // window. Without an element the click is still reported as handled.
    if (id == kEditImage && note == plat::BN_CLICKED) {
        if (editor && editor->GetElement())
            RunImageGreyMapDialog(DocManFromManager(editor), editor->GetElement(), plat::topLevel(Window()));
        return 1;
    }
    return ScaledBoxAide::OnSheetCommand(id, note, lparam);
}

BlendEd* NewBlendEd() { return NewObject<BlendEd>(); }
CompPEd* NewCompPEd() { return NewObject<CompPEd>(); }
EPSEd* NewEPSEd() { return NewObject<EPSEd>(); }
GroupEd* NewGroupEd() { return NewObject<GroupEd>(); }
ImageEd* NewImageEd() { return NewObject<ImageEd>(); }

}  // namespace iw

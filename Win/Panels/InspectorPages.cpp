/*
 * Provides the shared workings of the inspector's element pages and of its fill and stroke pages.
 * A page follows values published by the document, while its aide owns the controls, in a sheet
 * nested inside the switcher of the page's family. An element page applies by changing a copy of
 * the element inside a command; an attribute page builds a new attribute and applies that. If
 * either fails, the error is posted and the unchanged value is shown again. Two pieces of state
 * are shared by all pages: the current switcher aides and the record of the element being written.
 */
#include "Win/Panels/InspectorPages.h"

#include <algorithm>
#include <array>
#include <string>

#include "Core/Command/ApplyPaint.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/Element.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Panels/InspectorRules.h"
#include "panel-library/kui32.h"
#include "platform/constants.h"
#include "platform/dialog.h"

namespace iw {

IW_REGISTER_CLASS(ElemEd);
IW_REGISTER_CLASS(ElemEdAide);
IW_REGISTER_CLASS(BoxEd);
IW_REGISTER_CLASS(BoxEdAide);
IW_REGISTER_CLASS(FillEd);
IW_REGISTER_CLASS(FillEdAide);
IW_REGISTER_CLASS(LineEd);
IW_REGISTER_CLASS(LineEdAide);

namespace inspector_pages_detail {

// One slot per page family, indexed directly by the enum value, which must stay below 3. The
// pointers are not owned, so LoadNestedSheet checks that an aide is still valid before using it.
std::array<DialogAide*, 3>& SwitcherAides() {
    static std::array<DialogAide*, 3> aides{};
    return aides;
}

// What the element pages publish while they write into a copy.
struct Writing {
    AssocCmd* command = nullptr;
    Element* element = nullptr;
    Element* copy = nullptr;
};
// A single record for the whole program; it is filled only while ElemEd::Apply runs ApplyToCopy.
Writing& TheWriting() {
    static Writing writing;
    return writing;
}

// The destructor clears the record even when ApplyToCopy throws. It resets to null and does not
// restore an earlier record, so scopes must not be nested.
struct WritingScope {
    WritingScope(AssocCmd* command, Element* element, Element* copy) { TheWriting() = {command, element, copy}; }
    ~WritingScope() { TheWriting() = {}; }
};

// The manager is set before InitAide, because loading the sheet can already run handlers that ask
// for the page. If either step throws, the aide is deleted and the exception passed on, so no
// half-made aide is returned.
template <class Aide>
Aide* MakeAide(VeltoManager* page, int32_t aideClassId) {
    auto* aide = new Aide();
    try {
        aide->SetManager(page);
        aide->InitAide(aideClassId);
    } catch (...) {
        delete aide;
        throw;
    }
    return aide;
}

}  // namespace inspector_pages_detail

namespace ipd = inspector_pages_detail;

DialogAide* CurrentSwitcherAide(PageFamily family) {
    return ipd::SwitcherAides()[size_t(family)];
}

void SetCurrentSwitcherAide(PageFamily family, DialogAide* aide) {
    ipd::SwitcherAides()[size_t(family)] = aide;
}

Object* PageValue(VeltoManager* manager, const char* key) {
    return manager ? manager->GetValue(MNameIntern(key)) : nullptr;
}

// Keys are interned names, so a pointer comparison is enough. A null key matches nothing.
bool IsKey(Object* key, const char* name) {
    return key && key == MNameIntern(name);
}

// ---- InspectorAide

InspectorAide::~InspectorAide() {
    // The aide drops its sheet first and stops if the sheet is already gone. A live sheet leaves
    // its panel's list before its window is destroyed; without a window the sheet object is
    // deleted directly.
    KUISheet* sheet = GetSheet();
    SetSheet(nullptr);
    if (!sheet || !KUISheetIsLive(sheet))
        return;
    if (sheet->listedIn_)
        sheet->listedIn_->RemovePanelSheet(sheet);
    if (plat::WindowId w = sheet->GetHandle(); w && plat::isWindow(w))
        plat::destroy(w);
    else
        delete sheet;
}

// Puts the page's sheet inside the sheet of the family's current switcher. Without a live switcher
// it returns false and the aide stays without a window, which is why the methods below test
// Window() first.
bool InspectorAide::LoadNestedSheet(PageFamily family, int32_t templateId) {
    DialogAide* switcher = CurrentSwitcherAide(family);
    KUISheet* parent = switcher && IsValidObject(switcher) ? switcher->GetSheet() : nullptr;
    if (!parent || !KUISheetIsLive(parent))
        return false;
    // The procedure holds a plain pointer and can be called after the aide is gone, so it checks
    // validity on each message.
    InspectorAide* self = this;
    plat::WndProc proc = [self](plat::Event& e) -> intptr_t {
        if (!IsValidObject(self))
            return 0;
        return self->SheetEvent(e);
    };
    SetSheet(parent->LoadKUISheet(plat::ResId(uint32_t(templateId)), static_cast<Object*>(this), proc));
    return GetSheet() != nullptr;
}

intptr_t InspectorAide::SheetEvent(plat::Event& e) {
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            // The window is bound before OnSheetInit, so that Window() already works in there.
            SetWindowObject(e.window, this);
            SetDialogWindow(e.window);
            OnSheetInit();
            return 0;
        case plat::Ev::Destroy:
            // The page owns its aide: a sheet window that goes (a page
            // that is no longer current) only unbinds.
            if (GetDialogWindow() == e.window)
                SetDialogWindow(0);
            return 0;
        case plat::Ev::Command:
            return OnSheetCommand(e.code, plat::hiWord(e.wparam), e.lparam);
        case plat::Ev::User:
            return OnSheetUser(e.code, e.wparam, e.lparam);
        default:
            return OnSheetOther(e);
        }
    } catch (const ExceptionRec&) {
        // A failure while a message is handled leaves the message to the
        // default handling.
        return 0;
    }
}

DocPanel* InspectorAide::GetPage() const {
    return ObjectCast<DocPanel>(GetManager());
}

// Returns 0 for a handle whose window no longer exists, so callers need just one test.
plat::WindowId InspectorAide::Window() const {
    plat::WindowId w = GetDialogWindow();
    return w && plat::isWindow(w) ? w : 0;
}

// The aide's target is the unit handler. The result may be null, and it is passed on to the
// measure functions as it is.
UnitHandler* InspectorAide::Units() const {
    Object* target = GetTarget();
    return target ? ObjectCast<UnitHandler>(target) : nullptr;
}

void InspectorAide::ApplyAndActivate() {
    // The reference keeps the page alive through Apply, whose notifications may change which page
    // is current.
    OPtr<DocPanel> page(GetPage());
    if (auto* element = ObjectCast<ElemEd>(page.get()))
        element->Apply();
    else if (auto* attribute = dynamic_cast<AttributePage*>(page.get()))
        attribute->Apply();
    ActivateFrameWindow();
}

// ---- ElemEd

void ElemEd::SetElement(Element* element) {
    element_ = element;
    // The aide is disabled only for a locked element; with no element it is enabled.
    if (auto* aide = ObjectCast<DialogAide>(GetAide()))
        aide->Enable(!element || !element->IsLocked());
}

AssocCmd* ElemEd::WritingCommand() { return ipd::TheWriting().command; }
Element* ElemEd::WritingElement() { return ipd::TheWriting().element; }
Element* ElemEd::WritingCopy() { return ipd::TheWriting().copy; }

// Writes the page's values into a copy held by a command, then runs the command. The original
// element is not handed to ApplyToCopy, so a failure there leaves it unchanged.
void ElemEd::Apply() {
    DocMan* doc = DocManFromManager(this);
    if (!doc)
        return;
    Object* selection = PageValue(this, "Selection");
    Element* element = InspectedElement(selection);
    if (!element)
        return;
    MName* name = GetCommandName(kElementUndoItem);
    try {
        OPtr<AssocCmd> command(AssocCmd::Create(doc, name));
        auto* copy = static_cast<Element*>(command->GetCopy(element));
        {
            // The scope closes before DoCommand, so the Writing functions return null again by the
            // time the command's notifications arrive.
            ipd::WritingScope scope(command.get(), element, copy);
            ApplyToCopy(copy);
            // The copy's geometry may have changed, so a bounding box kept from before must not be
            // used.
            copy->InvalidateBBox();
        }
        doc->DoCommand(command.get());
    } catch (const ExceptionRec& x) {
        // Every page shows the unchanged element again.
        OPtr<Object> same(selection);
        // Passing through null makes the second call a real change of value for the subscribers.
        // The reference in same keeps the selection alive in between.
        doc->SetValue("Selection", nullptr);
        doc->SetValue("Selection", same.get());
        PostError(x.code(), 0, name);
    }
}

void ElemEd::AttachDocument() {
    DocPanel::AttachDocument();
    Subscribe(MNameIntern("Units"), 1, true);
    Subscribe(MNameIntern("Selection"), 1, true);
}

void ElemEd::Hide() {
    element_ = nullptr;
    DocPanel::Hide();
}

void ElemEd::Notify(Object* key, Object* value) {
    DocPanel::Notify(key, value);
    if (!IsKey(key, "Units"))
        return;
    auto* aide = ObjectCast<ElemEdAide>(GetAide());
    // Nothing to do without an aide or when the handler is the one already set.
    if (!aide || aide->GetTarget() == value)
        return;
    aide->SetTarget(value);
    // The element is shown again so that its measures appear in the new unit. Hidden or disabled
    // pages are left out.
    if (aide->IsLive() && element_)
        SetElement(element_);
}

int32_t ElemEd::GetAideClassId() { return classid::kElemEdAide; }

Object* ElemEd::CreateAide() {
    return ipd::MakeAide<ElemEdAide>(this, GetAideClassId());
}

void ElemEdAide::Enable(bool flag) {
    if (plat::WindowId w = Window())
        EnableWindowTree(w, flag);
}

// A page counts as live only if its window exists, is visible and is enabled, so one disabled for
// a locked element does not.
bool ElemEdAide::IsLive() {
    plat::WindowId w = Window();
    return w && plat::isVisible(w) && plat::isEnabled(w);
}

// ---- BoxEd

void BoxEd::SetElement(Element* element) {
    // With no element the page keeps what it last showed, and the base class is not told either.
    if (!element)
        return;
    ElemEd::SetElement(element);
    // The box as the mapping of the apply measures it: under the identity
    // matrix, without the stroke.
    FixedRect box{};
    element->GetBBoxXformed(false, &kIdentityMatrix, &box);
    // The aide takes a corner and a size, while the box holds two corners.
    if (auto* aide = ObjectCast<BoxEdAide>(GetAide()))
        aide->SetBox(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
}

void BoxEd::ApplyToCopy(Element* copy) {
    auto* aide = ObjectCast<BoxEdAide>(GetAide());
    if (!aide || !copy)
        return;
    Fixed x = 0, y = 0, width = 0, height = 0;
    aide->GetBox(&x, &y, &width, &height);
    // Adds in 64 bits and stops at the ends of the 32-bit range. An x of 32767.0 plus a width of
    // 10.0 gives the largest value and does not wrap to a negative right edge.
    auto add = [](Fixed a, Fixed b) { return Fixed(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX)); };
    copy->MapToRect(FixedRect{x, y, add(x, width), add(y, height)});
}

int32_t BoxEd::GetAideClassId() { return classid::kBoxEdAide; }

Object* BoxEd::CreateAide() {
    return ipd::MakeAide<BoxEdAide>(this, GetAideClassId());
}

VeltoAide* BoxEdAide::InitAide(int32_t classId) {
    ElemEdAide::InitAide(classId);
    // A derived aide passes its own class id and so does not get this template; it has to load its
    // own sheet.
    if (classId == classid::kBoxEdAide)
        LoadNestedSheet(PageFamily::kElement, kTemplate);
    return this;
}

// Without a window it returns a box of side 1.0 at the origin. Width and height are raised to
// kMinBoxSide so that the target rectangle has an extent. They share measure axis 2 but have
// separate slots, 2 and 3, for their remembered values.
void BoxEdAide::GetBox(Fixed* x, Fixed* y, Fixed* width, Fixed* height) {
    plat::WindowId w = Window();
    if (!w) {
        *x = *y = 0;
        *width = *height = kFixedOne;
        return;
    }
    *x = ReadField(kX, 0, 0);
    *y = ReadField(kY, 1, 1);
    *width = std::max(ReadField(kWidth, 2, 2), kMinBoxSide);
    *height = std::max(ReadField(kHeight, 2, 3), kMinBoxSide);
}

// Returns the exact value behind a field whose text has not been edited, and parses the text
// otherwise. If a field showed two decimals, 10.004 would read "10.00", and parsing that would
// shift the box although nobody touched it. The test for empty text keeps a slot that was never
// filled from matching an empty field.
Fixed BoxEdAide::ReadField(uint32_t id, int32_t axis, size_t slot) {
    plat::WindowId w = Window();
    const std::string text = plat::dlgItemText(w, id);
    if (!text.empty() && text == shownText_[slot])
        return shown_[slot];
    return GetDlgItemMeasure(w, id, Units(), axis);
}

void BoxEdAide::SetBox(Fixed x, Fixed y, Fixed width, Fixed height) {
    plat::WindowId w = Window();
    if (!w)
        return;
    UnitHandler* units = Units();
    const uint32_t ids[] = {kX, kY, kWidth, kHeight};
    const int32_t axes[] = {0, 1, 2, 2};
    const Fixed values[] = {x, y, std::max(width, kMinBoxSide), std::max(height, kMinBoxSide)};
    for (size_t i = 0; i < 4; ++i) {
        SetDlgItemMeasure(w, ids[i], values[i], units, axes[i]);
        shown_[i] = values[i];
        // The text is read back from the control, since ReadField later compares against exactly
        // what the control holds.
        shownText_[i] = plat::dlgItemText(w, ids[i]);
    }
}

// Rewrites the fields in the new unit without changing the lengths they stand for: 72 typed in
// points becomes 1 in inches. Unedited fields keep their exact value, edited ones are parsed with
// the old handler, and empty ones stay empty.
void BoxEdAide::SetTarget(Object* units) {
    plat::WindowId w = Window();
    if (w && units != GetTarget()) {
        UnitHandler* before = Units();
        auto* after = units ? ObjectCast<UnitHandler>(units) : nullptr;
        const uint32_t ids[] = {kX, kY, kWidth, kHeight};
        const int32_t axes[] = {0, 1, 2, 2};
        for (size_t i = 0; i < 4; ++i) {
            if (IsDlgItemEmpty(w, ids[i]))
                continue;
            const std::string text = plat::dlgItemText(w, ids[i]);
            const Fixed value =
                text == shownText_[i] ? shown_[i] : GetDlgItemMeasure(w, ids[i], before, axes[i]);
            SetDlgItemMeasure(w, ids[i], value, after, axes[i]);
            shown_[i] = value;
            shownText_[i] = plat::dlgItemText(w, ids[i]);
        }
    }
    // Must come last, because Units() above has to return the old handler while the typed text is
    // parsed.
    ElemEdAide::SetTarget(units);
}

intptr_t BoxEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)note, (void)lparam;
    if (id != plat::IDOK)
        return 0;
    ApplyAndActivate();
    return 1;
}

// ---- AttributePage, FillEd, LineEd

Object* AttributePage::CurrentAttribute() {
    // Mixed values read as null, just like a missing attribute, so a page cannot tell the two
    // apart from this result.
    Object* value = PageValue(this, IsStroke() ? "StrokeProc" : "FillProc");
    return value == MultiValuedMarker() ? nullptr : value;
}

void AttributePage::Apply() {
    DocMan* doc = DocManFromManager(this);
    if (!doc)
        return;
    MName* name = GetCommandName(IsStroke() ? kStrokeUndoItem : kFillUndoItem);
    try {
        OPtr<Object> attribute = BuildAttribute();
        if (IsStroke())
            ApplyStroke(doc, name, attribute.get());
        else
            ApplyFill(doc, name, attribute.get());
    } catch (const ExceptionRec& x) {
        PostError(x.code(), 0, name);
        // The controls may hold input that could not be applied, so the current attribute is shown
        // again.
        Republish();
    }
}

void AttributePage::AttachDocument() {
    DocPanel::AttachDocument();
    Subscribe(MNameIntern("Units"), 1, true);
    Subscribe(MNameIntern("ColorChanged"), 1, false);
    Subscribe(MNameIntern("DocHasReverted"), 1, false);
}

// Uses the aide only if one exists; otherwise the colour change is dropped.
void AttributePage::ForwardColorChanged(Object* color) {
    Object* aide = PeekAide();
    if (auto* fill = aide ? ObjectCast<FillEdAide>(aide) : nullptr)
        fill->OnColorChanged(color);
    else if (auto* line = aide ? ObjectCast<LineEdAide>(aide) : nullptr)
        line->OnColorChanged(color);
}

void AttributePage::Notify(Object* key, Object* value) {
    DocPanel::Notify(key, value);
    if (IsKey(key, "Units")) {
        // The handler goes to the aide first, so that SetAttribute then shows its measures in the
        // new unit.
        if (auto* aide = ObjectCast<DialogAide>(GetAide()))
            aide->SetTarget(value);
        SetAttribute(CurrentAttribute());
    } else if (IsKey(key, "ColorChanged")) {
        ForwardColorChanged(value);
    } else if (IsKey(key, "DocHasReverted")) {
        // The reverted document's current colour: its first colour of
        // kind 2.
        auto* block = ObjectCast<Block>(PageValue(this, "Block"));
        if (DocMan* doc = DocManFromManager(this); doc && block)
            doc->SetValue("CurrentColor", block->FindColorOfKind(2));
    }
}

int32_t FillEd::GetAideClassId() { return classid::kFillEdAide; }

Object* FillEd::CreateAide() {
    return ipd::MakeAide<FillEdAide>(this, GetAideClassId());
}

void FillEd::Republish() {
    if (DocMan* doc = DocManFromManager(this)) {
        // Keeps the fill alive while the board value is null. Unlike LineEd, which refreshes just
        // its own page, this publishes the value anew to all who follow it.
        OPtr<Object> same(doc->GetValue("FillProc"));
        doc->SetValue("FillProc", nullptr);
        doc->SetValue("FillProc", same.get());
    }
}

void LineEd::AttachDocument() {
    AttributePage::AttachDocument();
    // Asks for the aide at once, because ForwardColorChanged only peeks and would otherwise drop
    // colours chosen before the page is first used.
    GetAide();
}

int32_t LineEd::GetAideClassId() { return classid::kLineEdAide; }

Object* LineEd::CreateAide() {
    return ipd::MakeAide<LineEdAide>(this, GetAideClassId());
}

void LineEd::Republish() {
    SetAttribute(CurrentAttribute());
}

LineEdAide::~LineEdAide() {
    // Gives back the reference taken in SetColor.
    ReleaseObj(std::exchange(color_, nullptr));
}

void LineEdAide::GetColorAndWidth(Object** color, Fixed* width) {
    *color = GetColor();
    *width = GetWidth();
}

Fixed LineEdAide::GetWidth() {
    plat::WindowId w = Window();
    if (!w)
        return 0;
    // The derived aide names its width controls. The measure is read from the first; the second is
    // not used here.
    uint32_t first = 0, second = 0;
    GetWidthControlIds(&first, &second);
    const Fixed width = GetDlgItemMeasure(w, first, Units(), 2);
    return std::clamp(width, Fixed(0), kMaxStrokeWidthPt);
}

void LineEdAide::SetColor(Object* color) {
    // Retains before releasing, so that setting the colour already held cannot drop its last
    // reference.
    RetainObj(color);
    ReleaseObj(std::exchange(color_, color));
}

void LineEdAide::SetWidth(Fixed width) {
    plat::WindowId w = Window();
    if (!w)
        return;
    uint32_t first = 0, second = 0;
    GetWidthControlIds(&first, &second);
    SetDlgItemMeasure(w, first, std::clamp(width, Fixed(0), kMaxStrokeWidthPt), Units(), 2);
}

void LineEdAide::SetColorAndWidth(Object* color, Fixed width) {
    SetColor(color);
    SetWidth(width);
}

// ---- Stock weights

void FillStockWeights(InspectorAide* aide, uint32_t comboId, bool reset) {
    plat::WindowId w = aide ? aide->Window() : 0;
    if (!w || !plat::dlgItem(w, comboId))
        return;
    // Without a reset the entries are added after those already in the list.
    if (reset)
        plat::sendDlgItem(w, comboId, plat::Ev::Control, plat::CB_RESETCONTENT, 0, 0);
    const std::string format = LoadLanguageListString(20103, 12);
    // A separate handler set to unit 0 formats the weights, so the list does not depend on the
    // document's unit.
    OPtr<UnitHandler> points = NewUnitHandler();
    points->SetUnits(0);
    const Fixed* weights = StockLineWeights();
    // The table ends at its first negative weight, and at most 63 entries are read.
    for (int32_t i = 0; weights && i < 63 && weights[i] >= 0; ++i) {
        std::string text;
        // 0x4000 is 0.25 in 16.16 and has a text of its own in place of a formatted number.
        if (weights[i] == 0x4000) {
            text = LoadLanguageListString(20103, 13);
        } else {
            text = format;
            const std::string number = points->FormatValue(weights[i], true);
            // If the format has no "%s", the number alone becomes the entry.
            if (const size_t at = text.find("%s"); at != std::string::npos)
                text.replace(at, 2, number);
            else
                text = number;
        }
        plat::sendDlgItem(w, comboId, plat::Ev::Control, plat::CB_ADDSTRING, 0,
                          reinterpret_cast<intptr_t>(text.c_str()));
    }
}

void ApplyStockWeight(LineEdAide* aide, uint32_t comboId) {
    plat::WindowId w = aide ? aide->Window() : 0;
    if (!w)
        return;
    const int32_t at = GetDlgComboSel(w, comboId);
    const Fixed* weights = StockLineWeights();
    if (at < 0 || !weights)
        return;
    // The chosen entry may lie beyond the table, so each weight up to it is checked for the
    // negative end mark. If entry 5 is chosen and the mark is at index 5, nothing is applied.
    for (int32_t i = 0; i <= at; ++i)
        if (weights[i] < 0)
            return;
    // The width is put into the field before Apply, so that the page's controls already hold it
    // when the attribute is built.
    aide->SetWidth(weights[at]);
    if (auto* page = dynamic_cast<AttributePage*>(aide->GetPage()))
        page->Apply();
}

ElemEd* NewElemEd() { return NewObject<ElemEd>(); }
BoxEd* NewBoxEd() { return NewObject<BoxEd>(); }
FillEd* NewFillEd() { return NewObject<FillEd>(); }
LineEd* NewLineEd() { return NewObject<LineEd>(); }

}  // namespace iw

/*
 * Drives the transform panel: a window with five page buttons and, below them, the sheet of the
 * chosen page. A page pairs an aide, which reads and writes the sheet's controls, with a panel
 * object, which keeps the values on the board and builds the matrix. Apply stores the fields,
 * collects the selected elements and hands them with the matrix to TransformOrRepeat; board
 * changes come back through Notify and refill the fields. XformSwitch owns the window and the
 * pages, and ends a page's listening when it is hidden or left.
 */
#include "Win/Panels/XformPanels.h"

#include "Core/Db/CommandStack.h"
#include "Win/Panels/PanelGroups.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "Core/Command/CommandBuilders.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Db/SelectManager.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/HelpHook.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Framework/PanelSheets.h"
#include "Win/Framework/WindowPlacementPrefs.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/LanguageStrings.h"
#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "tools/TransformTools.h"

namespace iw {

IW_REGISTER_CLASS(XformPanelAide);
IW_REGISTER_CLASS(RotatePanelAide);
IW_REGISTER_CLASS(ReflectPanelAide);
IW_REGISTER_CLASS(ScalePanelAide);
IW_REGISTER_CLASS(SkewPanelAide);
IW_REGISTER_CLASS(XformPanel);
IW_REGISTER_CLASS(RotatePanel);
IW_REGISTER_CLASS(ReflectPanel);
IW_REGISTER_CLASS(ScalePanel);
IW_REGISTER_CLASS(SkewPanel);
IW_REGISTER_CLASS(XformSwitch);
IW_REGISTER_CLASS(MovePanel);
IW_REGISTER_CLASS(MovePanelAide);

namespace xformpanels_detail {

// The scale fields hold percent while the board and the matrix hold factors; this converts between
// them, so 150 in a field is 1.5 on the board.
constexpr Fixed kHundred = 100 * kFixedOne;
// The tracking flag that is set while Shift is held.
constexpr int32_t kShiftHeldFlag = 0x8;

// The page order of the switch and each page's button (sheet kind).
constexpr int32_t kPageIds[kXformPageCount] = {classid::kMovePanel, classid::kRotatePanel, classid::kScalePanel,
                                               classid::kSkewPanel, classid::kReflectPanel};
// The page tables here, the pages_ array of XformSwitch and the button items from kXformMoveButton
// on share one index. A page added or moved must change in all of them. PageIcon also uses these
// kinds as icon ids.
constexpr int16_t kSheetKinds[kXformPageCount] = {30001, 30002, 30003, 30004, 30005};
// The desktop theme's names for the page icons (used where the script
// module has none) and the icons' size.
constexpr const char* kPageIconNames[kXformPageCount] = {"transform-move", "transform-rotate", "transform-scale",
                                                         "transform-shear-left", "object-flip-horizontal"};
constexpr int32_t kPageIconSize = 16;
// Each page's first field (the scale page's while it is uniform).
constexpr uint32_t kFirstFields[kXformPageCount] = {kMoveHorizontalItem, kRotateAngleItem, kScaleUniformItem,
                                                    kSkewHorizontalItem, kReflectAngleItem};
// Room between the page buttons and the sheet, in pixels.
constexpr int32_t kSheetGap = 4;

// The fields hidden while the scale page is uniform, and those shown.
constexpr uint32_t kSeparateScaleItems[] = {107, 108, 109, 110, 111, 116};
// ShowUniformFields shows one of these two sets and hides the other.
constexpr uint32_t kUniformScaleItems[] = {131, 132};

// An aide can hold the id of a window that has since been destroyed, so its methods ask this
// before they touch a control.
bool Live(plat::WindowId w) {
    return w && plat::isWindow(w);
}

// The icon of page button i: the script module's icon 30001 + i, made once
// and kept for the program's life; the desktop theme's icon when the
// module has none, 0 when neither has one (the button keeps its letter).
plat::IconId PageIcon(int i) {
    static plat::IconId icons[kXformPageCount] = {};
    static bool loaded = false;
    if (!loaded) {
        // Set before the loading, so that icons found nowhere are not searched for again at each
        // call.
        loaded = true;
        const plat::Module* module = GetScriptModule();
        for (int k = 0; k < kXformPageCount; ++k) {
            if (module) {
                plat::Bitmap image = module->icon(plat::ResId(uint32_t(kSheetKinds[k])), kPageIconSize);
                // An image without width means that the module has no such icon; the theme is
                // tried next.
                if (image.width() > 0)
                    icons[k] = plat::createIcon(image);
            }
            if (!icons[k])
                icons[k] = plat::themeIcon(kPageIconNames[k], kPageIconSize);
        }
    }
    return i >= 0 && i < kXformPageCount ? icons[i] : 0;
}

// Looked up for each use and not kept, because the handler under "Units" is replaced when the user
// changes the grid or the unit.
const UnitHandler* DocumentUnits() {
    DocMan* doc = GetCurrentDocMan();
    return doc ? ObjectCast<UnitHandler>(doc->GetValue("Units")) : nullptr;
}

// Interned names are one object per text, so comparing the pointers compares the names.
bool IsKey(Object* key, const char* name) {
    return key && key == MNameIntern(name);
}

// Gives (0, 0) when the value is missing or is no string.
FixedPoint ParsedPair(Object* value) {
    FixedPoint p{};
    if (auto* text = ObjectCast<MString>(value))
        MStringToFixedPoint(text, &p.x, &p.y);
    return p;
}

// A new page aide initialised with its class id (not held by anyone yet);
// -108 when memory runs out, an initialisation error passed on after the
// half-made aide is deleted.
template <class T>
T* NewPageAide(int32_t classId) {
    T* aide = nullptr;
    try {
        aide = new T();
    } catch (const std::bad_alloc&) {
        throw ExceptionRec(err::kMemory);
    }
    try {
        aide->InitAide(classId);
    } catch (...) {
        delete aide;
        throw;
    }
    return aide;
}

}  // namespace xformpanels_detail

// --- The page aides

void XformPanelAide::GetCentre(Fixed* x, Fixed* y) const {
    // Without a live sheet x and y are left untouched, so the caller must set them first, as
    // ReadCentre does with (0, 0). The last argument of the measure calls is 0 for x and 1 for y,
    // the same as in ShowCentre, so that a value shown is read back on the same terms.
    const plat::WindowId w = GetDialogWindow();
    if (!xformpanels_detail::Live(w))
        return;
    const UnitHandler* units = xformpanels_detail::DocumentUnits();
    if (x)
        *x = GetDlgItemMeasure(w, kXformCentreXItem, units, 0);
    if (y)
        *y = GetDlgItemMeasure(w, kXformCentreYItem, units, 1);
}

void XformPanelAide::ShowCentre(Fixed x, Fixed y) {
    const plat::WindowId w = GetDialogWindow();
    if (!xformpanels_detail::Live(w))
        return;
    const UnitHandler* units = xformpanels_detail::DocumentUnits();
    SetDlgItemMeasure(w, kXformCentreXItem, x, units, 0);
    SetDlgItemMeasure(w, kXformCentreYItem, y, units, 1);
}

void XformPanelAide::SetOptionBox(uint32_t item, bool on) {
    // Checking a button by code sends no command, so showing a preference here does not write it
    // again through TransformSheetProc.
    if (const plat::WindowId w = GetDialogWindow(); xformpanels_detail::Live(w))
        plat::checkDlgButton(w, item, on ? plat::BST_CHECKED : plat::BST_UNCHECKED);
}

// An empty field, text that is no number, a negative number and a missing sheet all count as 0,
// meaning no copies.
int16_t XformPanelAide::GetCopies() const {
    const plat::WindowId w = GetDialogWindow();
    int16_t copies = 0;
    if (!xformpanels_detail::Live(w) || !GetDlgItemShort(w, kXformCopiesItem, &copies) || copies < 0)
        return 0;
    return copies;
}

void XformPanelAide::Enable(bool flag) {
    // The switch panel is found as the parent of the sheet. Without a live sheet nothing but the
    // base class's part runs.
    const plat::WindowId sheet = GetDialogWindow();
    const plat::WindowId panel = xformpanels_detail::Live(sheet) ? plat::parent(sheet) : 0;
    // The switch panel first, as a dialog's aide enables: every descendant,
    // the panel itself staying enabled so that it can still be moved and
    // closed. The sheet is one of those descendants: its own enabling then
    // leaves the sheet window enabled too.
    if (xformpanels_detail::Live(panel)) {
        EnableWindowTree(panel, flag);
        plat::enable(panel, true);
    }
    DialogAide::Enable(flag);
    if (xformpanels_detail::Live(panel))
        plat::update(panel);
}

void XformPanelAide::SetCopies(int32_t copies) {
    if (const plat::WindowId w = GetDialogWindow(); xformpanels_detail::Live(w))
        SetDlgItemLong(w, kXformCopiesItem, copies);
}

// Read as a plain number, unlike the reflect and skew angles, which go through GetDlgItemAngle. An
// empty or unreadable field gives 0, a turn that changes nothing.
Fixed RotatePanelAide::GetAngle() const {
    const plat::WindowId w = GetDialogWindow();
    Fixed angle = 0;
    if (!xformpanels_detail::Live(w) || !GetDlgItemFixed(w, kRotateAngleItem, &angle))
        return 0;
    return angle;
}

void RotatePanelAide::SetAngle(Fixed angle) {
    if (const plat::WindowId w = GetDialogWindow(); xformpanels_detail::Live(w))
        SetDlgItemFixed(w, kRotateAngleItem, angle, 4);
}

Fixed ReflectPanelAide::GetAngle() const {
    const plat::WindowId w = GetDialogWindow();
    return xformpanels_detail::Live(w) ? GetDlgItemAngle(w, kReflectAngleItem) : 0;
}

void ReflectPanelAide::SetAngle(Fixed angle) {
    if (const plat::WindowId w = GetDialogWindow(); xformpanels_detail::Live(w))
        SetDlgItemFixed(w, kReflectAngleItem, angle, 2);
}

// Reads percent and returns factors: 150 becomes FixedDiv(150, 100) = 1.5. While the uniform box
// is ticked its one field serves both axes and the two hidden fields are ignored. Without a live
// sheet sx and sy stay untouched, which is why the callers start from kFixedOne.
void ScalePanelAide::GetScale(Fixed* sx, Fixed* sy) const {
    using xformpanels_detail::kHundred;
    const plat::WindowId w = GetDialogWindow();
    if (!xformpanels_detail::Live(w))
        return;
    Fixed x = kHundred, y = kHundred;
    if (plat::isDlgButtonChecked(w, kScaleUniformBoxItem) == plat::BST_CHECKED) {
        GetDlgItemFixed(w, kScaleUniformItem, &x);
        y = x;
    } else {
        GetDlgItemFixed(w, kScaleHorizontalItem, &x);
        GetDlgItemFixed(w, kScaleVerticalItem, &y);
    }
    if (sx)
        *sx = FixedDiv(x, kHundred);
    if (sy)
        *sy = FixedDiv(y, kHundred);
}

// Fills both sets of fields, whichever is visible, so that ticking or clearing the box later shows
// a current value. Factors 2 and 0.5 give 200 and 50 with the box cleared; 2 and 2 give 200 with
// the box ticked. The uniform field takes the horizontal value.
void ScalePanelAide::SetScale(Fixed sx, Fixed sy) {
    using xformpanels_detail::kHundred;
    const plat::WindowId w = GetDialogWindow();
    if (!xformpanels_detail::Live(w))
        return;
    const Fixed px = FixedMul(sx, kHundred), py = FixedMul(sy, kHundred);
    SetDlgItemFixed(w, kScaleHorizontalItem, px, 2);
    SetDlgItemFixed(w, kScaleVerticalItem, py, 2);
    SetDlgItemFixed(w, kScaleUniformItem, px, 2);
    plat::checkDlgButton(w, kScaleUniformBoxItem, px == py ? plat::BST_CHECKED : plat::BST_UNCHECKED);
    // As if the box had been clicked: the sheet shows the fields that go
    // with its state.
    plat::send(w, plat::Ev::Command, kScaleUniformBoxItem, kScaleUniformBoxItem, 0);
}

void ScalePanelAide::ShowUniformFields(bool uniform) {
    const plat::WindowId w = GetDialogWindow();
    if (!xformpanels_detail::Live(w))
        return;
    for (uint32_t id : xformpanels_detail::kSeparateScaleItems)
        if (plat::WindowId item = plat::dlgItem(w, id))
            plat::show(item, uniform ? plat::SW_HIDE : plat::SW_SHOW);
    for (uint32_t id : xformpanels_detail::kUniformScaleItems)
        if (plat::WindowId item = plat::dlgItem(w, id))
            plat::show(item, uniform ? plat::SW_SHOW : plat::SW_HIDE);
    // The two sets of controls replace one another, so the whole sheet is redrawn with its
    // background.
    plat::invalidate(w, static_cast<const plat::Rect*>(nullptr), true);
}

// The angles come reduced into [0, 360): -10 is read as 350. That does no harm to the skew,
// because both angles have the same tangent.
void SkewPanelAide::GetSkewAngles(Fixed* ax, Fixed* ay) const {
    const plat::WindowId w = GetDialogWindow();
    if (!xformpanels_detail::Live(w))
        return;
    if (ax)
        *ax = GetDlgItemAngle(w, kSkewHorizontalItem);
    if (ay)
        *ay = GetDlgItemAngle(w, kSkewVerticalItem);
}

void SkewPanelAide::SetSkewAngles(Fixed ax, Fixed ay) {
    const plat::WindowId w = GetDialogWindow();
    if (!xformpanels_detail::Live(w))
        return;
    SetDlgItemFixed(w, kSkewHorizontalItem, ax, 2);
    SetDlgItemFixed(w, kSkewVerticalItem, ay, 2);
}

// --- XformPanel

XformPanelAide* XformPanel::GetPageAide() {
    return ObjectCast<XformPanelAide>(GetAide());
}

// Gives (0, 0) when there is no aide or its sheet is gone.
FixedPoint XformPanel::ReadCentre() {
    FixedPoint c{};
    if (XformPanelAide* aide = GetPageAide())
        aide->GetCentre(&c.x, &c.y);
    return c;
}

XformPanel::~XformPanel() {
    // The board must not be left with a listener that no longer exists.
    LeaveDocument();
}

// Moves the page's listening to the given document's board. It is called from Show with the
// current document and from Notify when "CurrentDocMan" changes; a value that is no document
// counts as none.
void XformPanel::ListenToDocument(Object* doc) {
    auto* document = ObjectCast<DocMan>(doc);
    BlackBoard* board = document ? document->GetDocBoard() : nullptr;
    // Already listening to this board: registering again is skipped, and so is setting the centre
    // anew.
    if (board && board == selectionBoard_.get())
        return;
    // Must come before selectionBoard_ is replaced, since LeaveDocument finds the old board
    // through it.
    LeaveDocument();
    if (!board) {
        // The last document closed: the page waits disabled for the next.
        OnSelectionInfo(nullptr);
        return;
    }
    selectionBoard_ = OPtr<Object>(board);
    board->AddListener(MNameIntern("SelectionInfo"), this, selector::kNotify);
    board->AddListener(MNameIntern("Units"), this, selector::kNotify);
    // The present selection is taken at once; otherwise the page would keep its old centre and
    // state until the next change.
    OnSelectionInfo(board->Lookup(MNameIntern("SelectionInfo")));
}

// May be called when the page listens to nothing; then it merely clears an empty pointer. Both
// keys added in ListenToDocument are removed here, so a key added there needs its removal here.
void XformPanel::LeaveDocument() {
    if (auto* board = ObjectCast<BlackBoard>(selectionBoard_.get())) {
        board->RemoveListener(MNameIntern("SelectionInfo"), this);
        board->RemoveListener(MNameIntern("Units"), this);
    }
    selectionBoard_.reset();
}

// Enables or disables the page for the selection and publishes the middle of its bounds as the new
// centre. The enabling also happens during a transform; the centre is then left alone.
void XformPanel::OnSelectionInfo(Object* info) {
    auto* manager = ObjectCast<SelectManager>(info);
    auto* aide = ObjectCast<XformPanelAide>(PeekAide());
    if (!manager) {
        // No document (or one that publishes no selection): nothing to
        // transform.
        if (aide)
            aide->Enable(false);
        return;
    }
    SelectionSummary summary;
    manager->CopySummary(&summary);
    // The page works while any unlocked element is selected.
    if (aide)
        aide->Enable((summary.flags & selflag::kUnlocked) != 0);
    // `applying_` is set while Apply runs the transform, whose own change of the bounds must not
    // replace the centre taken from the fields.
    if (applying_ || summary.count <= 0)
        return;
    FixedRect box;
    manager->GetBounds(&box);
    // Bounds with their corners the wrong way round enclose nothing and have no middle.
    if (box.x0 > box.x1 || box.y0 > box.y1)
        return;
    // Added in 64 bits, because the sum can leave the range of Fixed: edges at 20000 and 30000
    // points add up to 50000, beyond the 32767 a 16.16 number holds, while the middle, 25000,
    // fits.
    FixedPoint centre{static_cast<Fixed>((int64_t{box.x0} + box.x1) / 2),
                      static_cast<Fixed>((int64_t{box.y0} + box.y1) / 2)};
    Object* tool = GetValue(MNameIntern("CurrentTool"));
    auto* document = ObjectCast<BlackBoard>(selectionBoard_.get());
    DocMan* doc = GetCurrentDocMan();
    // The document is asked only if the board listened to is its own. The current document can
    // differ from the one that published this selection, and its state would not belong to these
    // bounds.
    if (tool && tool->IsKindOf(classid::kHandleTool) && doc && document == doc->GetDocBoard())
        doc->AccessSnapState(&centre, true);
    // The fields are not written here: the page subscribes to this key, and Notify shows the new
    // centre.
    SetFixedPair(MNameIntern("XformCenter"), centre.x, centre.y);
}

// Sorts the board's messages. The three document keys are handled first and need no aide from this
// method; the value keys below them end in the controls and are dropped when there is none.
void XformPanel::Notify(Object* key, Object* value) {
    using namespace xformpanels_detail;
    if (xformpanels_detail::IsKey(key, "CurrentDocMan")) {
        ListenToDocument(value);
        return;
    }
    if (xformpanels_detail::IsKey(key, "SelectionInfo")) {
        OnSelectionInfo(value);
        return;
    }
    if (xformpanels_detail::IsKey(key, "Units")) {
        OnUnitsChanged(value);
        return;
    }
    XformPanelAide* aide = GetPageAide();
    if (!aide)
        return;
    if (xformpanels_detail::IsKey(key, "XformCenter")) {
        const FixedPoint c = ParsedPair(value);
        aide->ShowCentre(c.x, c.y);
    } else if (xformpanels_detail::IsKey(key, "XformCopies")) {
        auto* text = ObjectCast<MString>(value);
        aide->SetCopies(text ? MStringToLong(text) : 0);
    }
    // The key of a page's own value may be null, here as in Show and Apply; such a page has
    // nothing more to show.
    if (GetPageKey() && xformpanels_detail::IsKey(key, GetPageKey()))
        ShowValue(ObjectCast<MString>(value));
}

void XformPanel::Show() {
    // A page shown starts without copies.
    ResetCopies();
    VeltoPanel::Show();
    if (XformPanelAide* aide = GetPageAide()) {
        aide->SetOptionBox(kXformContentsItem, GetPrefBool("TransformContents"));
        aide->SetOptionBox(kXformFillsItem, GetPrefBool("TransformFills"));
        aide->SetOptionBox(kXformLinesItem, GetPrefBool("TransformLines"));
    }
    // Shown again, a page listens once: the keys are left first.
    for (const char* key : {"XformCenter", "XformCopies", GetPageKey()})
        if (key) {
            Unsubscribe(MNameIntern(key));
            Subscribe(MNameIntern(key), selector::kNotify, true);
        }
    // The current document's selection sets the centre; a page shown again
    // hears it at once.
    LeaveDocument();
    // LeaveDocument has just cleared selectionBoard_. Without that, ListenToDocument would return
    // early for a board it already holds, and the centre would not follow the selection.
    Unsubscribe(MNameIntern("CurrentDocMan"));
    Subscribe(MNameIntern("CurrentDocMan"), selector::kNotify, false);
    ListenToDocument(GetCurrentDocMan());
}

// The pages share this key, so the copies asked for on one page do not carry over to the next.
void XformPanel::ResetCopies() {
    OPtr<MString> none(NewMString("0"));
    SetValue(MNameIntern("XformCopies"), none.get());
}

void XformPanel::FillXformOptions(void* record) {
    auto* r = static_cast<TransformRecord*>(record);
    if (!r)
        return;
    uint16_t options = 0;
    if (GetPrefBool("TransformFills"))
        options |= 1;
    if (GetPrefBool("TransformContents"))
        options |= 4;
    r->options = options;
}

// The base page leaves the record's matrix as it was constructed; the pages override this.
void XformPanel::BuildMatrix(TransformRecord*) {}

// Writes the centre and the copies from the fields to the board. The pages call this first and
// then store their own value. Without an aide the centre is (0, 0) and the copies are 0.
void XformPanel::StoreValues() {
    const FixedPoint c = ReadCentre();
    SetFixedPair(MNameIntern("XformCenter"), c.x, c.y);
    XformPanelAide* aide = GetPageAide();
    OPtr<MString> copies(NewMString(std::to_string(aide ? aide->GetCopies() : 0)));
    SetValue(MNameIntern("XformCopies"), copies.get());
}

void XformPanel::Apply() {
    MName* name = CommandName(kXformApplyCommandItem);
    // Read before StoreValues replaces it: this is the centre the board held until now, and
    // TransformOrRepeat gets it together with the one from the fields.
    const FixedPoint before = xformpanels_detail::ParsedPair(GetValue(MNameIntern("XformCenter")));
    // A transform that fails leaves the page's own value as it was: only
    // the centre and the copies keep what the fields gave.
    MName* pageKey = GetPageKey() ? MNameIntern(GetPageKey()) : nullptr;
    // Held here because StoreValues is about to replace the value on the board; both failure paths
    // below put it back.
    OPtr<Object> pageValue(pageKey ? GetValue(pageKey) : nullptr);
    try {
        StoreValues();
        DocMan* doc = GetCurrentDocMan();
        // The fields have been stored by now, so without a document the values still reach the
        // board and nothing else happens.
        if (!doc)
            return;
        TransformRecord record;
        FillXformOptions(&record);
        BuildMatrix(&record);
        XformPanelAide* aide = GetPageAide();
        const int16_t copies = aide ? aide->GetCopies() : 0;
        OPtr<MList> list(NewMList(classid::kElement));
        // Locked elements are left out when there are no copies and included when at least one is
        // asked for. An empty selection gives an empty list, which is passed on as it is.
        if (List* selection = doc->GetSelection())
            for (int32_t i = 0; i < selection->Count(); ++i)
                if (auto* e = ObjectCast<Element>(selection->At(i)); e && (copies >= 1 || !e->IsLocked()))
                    list->Append(e);
        const FixedPoint after = ReadCentre();
        TransformOptions options;
        options.mode = -2;
        // The transformed selection keeps the centre the fields gave.
        applying_ = true;
        // The builder reports some failures itself (copies that would leave
        // the document's bounds) instead of raising them; when it did and
        // recorded no step, nothing was transformed and the page's value
        // goes back as for a raised error.
        CommandStack* stack = doc->GetCommandStack();
        // The position before the transform tells later whether a step was recorded. Without a
        // stack both readings are 0.
        const int32_t stepBefore = stack ? stack->GetPosition() : 0;
        try {
            TransformOrRepeat(doc, name, list.get(), record, options, &before, &after, copies);
            // The document publishes its changed selection at idle, when the
            // flag would be down again: published now, the transform's own
            // change of the selection's bounds leaves the centre where the
            // fields put it (a move, or a turn about a typed centre, can be
            // applied again about the same point).
            doc->PublishChanges(false);
        } catch (...) {
            // Cleared on the way out of a failure as well; left set, it would stop the page from
            // following the selection's centre from then on.
            applying_ = false;
            throw;
        }
        applying_ = false;
        // (A repeated error code is queued once, so the test is for any
        // error waiting rather than for a new one.)
        if (PendingErrorCount() > 0 && (stack ? stack->GetPosition() : 0) == stepBefore) {
            // The subscription of the page brings the old value back into the field too, through
            // Notify and ShowValue.
            if (pageKey)
                SetValue(pageKey, pageValue.get());
            return;
        }
        SetFixedPair(MNameIntern("XformCenter"), after.x, after.y);
        // A copy, since the call takes a pointer it may write through and `after` is constant. The
        // board and the document are both given this centre.
        FixedPoint stored = after;
        doc->AccessTransformCenter(&stored, false);
        // Applied with Shift held, the transform panel goes away.
        if (CurrentTrackFlags() & xformpanels_detail::kShiftHeldFlag)
            ShowAppPanel(classid::kXformSwitch, false, false, true);
    } catch (const ExceptionRec& e) {
        // Nothing but an ExceptionRec is turned into an alert here, after the page's value is put
        // back; other exceptions go on to the caller.
        if (pageKey)
            SetValue(pageKey, pageValue.get());
        PostError(e.code(), 0, name);
    }
}

// --- The pages

Object* RotatePanel::CreateAide() {
    return NewRotatePanelAide();
}

// Turns about the centre in the fields: the plain rotation is about the origin, and
// MatrixAboutCentre shifts it.
void RotatePanel::BuildMatrix(TransformRecord* record) {
    auto* aide = ObjectCast<RotatePanelAide>(GetPageAide());
    if (!record || !aide)
        return;
    FixedMatrix r;
    MtxSetRotate(r, aide->GetAngle());
    record->matrix = MatrixAboutCentre(r, ReadCentre());
}

void RotatePanel::StoreValues() {
    XformPanel::StoreValues();
    if (auto* aide = ObjectCast<RotatePanelAide>(GetPageAide()))
        SetFixed(MNameIntern("XformRotate"), aide->GetAngle());
}

// A missing value shows 0.
void RotatePanel::ShowValue(MString* value) {
    if (auto* aide = ObjectCast<RotatePanelAide>(GetPageAide()))
        aide->SetAngle(value ? MStringToFixed(value) : 0);
}

Object* ReflectPanel::CreateAide() {
    return NewReflectPanelAide();
}

// Mirrors in a line through the centre at angle a: turn by -a so that the line lies on the x axis,
// flip y, turn back by a. MtxConcat leaves its product in the second argument, so `back` holds the
// whole chain at the end. With a = 90 the point (1, 0) ends at (-1, 0), mirrored in the vertical
// line; with a = 0 it is the plain flip of y.
void ReflectPanel::BuildMatrix(TransformRecord* record) {
    auto* aide = ObjectCast<ReflectPanelAide>(GetPageAide());
    if (!record || !aide)
        return;
    const Fixed a = aide->GetAngle();
    FixedMatrix m, flip, back;
    MtxSetRotate(m, -a);
    MtxSetScale(flip, kFixedOne, -kFixedOne);
    MtxConcat(m, flip);
    MtxSetRotate(back, a);
    MtxConcat(flip, back);
    record->matrix = MatrixAboutCentre(back, ReadCentre());
}

void ReflectPanel::StoreValues() {
    XformPanel::StoreValues();
    if (auto* aide = ObjectCast<ReflectPanelAide>(GetPageAide()))
        SetFixed(MNameIntern("XformReflect"), aide->GetAngle());
}

void ReflectPanel::ShowValue(MString* value) {
    if (auto* aide = ObjectCast<ReflectPanelAide>(GetPageAide()))
        aide->SetAngle(value ? MStringToFixed(value) : 0);
}

Object* ScalePanel::CreateAide() {
    return NewScalePanelAide();
}

void ScalePanel::FillXformOptions(void* record) {
    // The base method assigns the options instead of adding to them, so it must run before the bit
    // for lines is set.
    XformPanel::FillXformOptions(record);
    if (auto* r = static_cast<TransformRecord*>(record); r && GetPrefBool("TransformLines"))
        r->options |= 2;
}

// Factors below kScalePageMinimum are raised to it, the same limit StoreValues applies, so that
// the matrix and the value on the board agree. Without a live sheet both factors stay 1 and the
// size does not change.
void ScalePanel::BuildMatrix(TransformRecord* record) {
    auto* aide = ObjectCast<ScalePanelAide>(GetPageAide());
    if (!record || !aide)
        return;
    Fixed sx = kFixedOne, sy = kFixedOne;
    aide->GetScale(&sx, &sy);
    FixedMatrix s;
    MtxSetScale(s, std::max(sx, kScalePageMinimum), std::max(sy, kScalePageMinimum));
    record->matrix = MatrixAboutCentre(s, ReadCentre());
}

void ScalePanel::StoreValues() {
    XformPanel::StoreValues();
    auto* aide = ObjectCast<ScalePanelAide>(GetPageAide());
    if (!aide)
        return;
    Fixed sx = kFixedOne, sy = kFixedOne;
    aide->GetScale(&sx, &sy);
    SetFixedPair(MNameIntern("XformScale"), std::max(sx, kScalePageMinimum), std::max(sy, kScalePageMinimum));
}

// A missing value shows 100 percent, the factor 1 on both axes.
void ScalePanel::ShowValue(MString* value) {
    auto* aide = ObjectCast<ScalePanelAide>(GetPageAide());
    if (!aide)
        return;
    Fixed sx = kFixedOne, sy = kFixedOne;
    if (value)
        MStringToFixedPoint(value, &sx, &sy);
    aide->SetScale(sx, sy);
}

Object* SkewPanel::CreateAide() {
    return NewSkewPanelAide();
}

// The fields hold angles but the matrix needs slopes: 45 degrees gives the tangent 1, a shift of
// one unit for each unit of distance.
void SkewPanel::BuildMatrix(TransformRecord* record) {
    auto* aide = ObjectCast<SkewPanelAide>(GetPageAide());
    if (!record || !aide)
        return;
    Fixed ax = 0, ay = 0;
    aide->GetSkewAngles(&ax, &ay);
    FixedMatrix k;
    MtxSetSkew(k, FixedTan(ax), FixedTan(ay));
    record->matrix = MatrixAboutCentre(k, ReadCentre());
}

void SkewPanel::StoreValues() {
    XformPanel::StoreValues();
    auto* aide = ObjectCast<SkewPanelAide>(GetPageAide());
    if (!aide)
        return;
    Fixed ax = 0, ay = 0;
    aide->GetSkewAngles(&ax, &ay);
    // The board keeps the tangents, as the matrix does, and not the angles; ShowValue must turn
    // them back.
    SetFixedPair(MNameIntern("XformSkew"), FixedTan(ax), FixedTan(ay));
}

void SkewPanel::ShowValue(MString* value) {
    auto* aide = ObjectCast<SkewPanelAide>(GetPageAide());
    if (!aide)
        return;
    Fixed kx = 0, ky = 0;
    if (value)
        MStringToFixedPoint(value, &kx, &ky);
    // The arctangent cannot tell angles 180 degrees apart, so a typed angle may come back as
    // another one with the same slope.
    aide->SetSkewAngles(FixedArcTan(kx), FixedArcTan(ky));
}

// --- Creation

RotatePanel* NewRotatePanel() {
    // Unlike the move, scale and skew pages, this and NewReflectPanel return null for any failure.
    // XformSwitch tests its pages for null, so the panel then works without that page.
    try {
        return NewObject<RotatePanel>();
    } catch (...) {
        return nullptr;
    }
}

ReflectPanel* NewReflectPanel() {
    try {
        return NewObject<ReflectPanel>();
    } catch (...) {
        return nullptr;
    }
}

ScalePanel* NewScalePanel() {
    // Lack of memory is turned into an ExceptionRec, the type the error handling here catches;
    // other exceptions pass unchanged.
    try {
        return NewObject<ScalePanel>();
    } catch (const std::bad_alloc&) {
        throw ExceptionRec(err::kMemory);
    }
}

SkewPanel* NewSkewPanel() {
    try {
        return NewObject<SkewPanel>();
    } catch (const std::bad_alloc&) {
        throw ExceptionRec(err::kMemory);
    }
}

RotatePanelAide* NewRotatePanelAide() {
    return xformpanels_detail::NewPageAide<RotatePanelAide>(classid::kRotatePanelAide);
}
ReflectPanelAide* NewReflectPanelAide() {
    return xformpanels_detail::NewPageAide<ReflectPanelAide>(classid::kReflectPanelAide);
}
ScalePanelAide* NewScalePanelAide() {
    return xformpanels_detail::NewPageAide<ScalePanelAide>(classid::kScalePanelAide);
}
SkewPanelAide* NewSkewPanelAide() {
    return xformpanels_detail::NewPageAide<SkewPanelAide>(classid::kSkewPanelAide);
}

// --- The sheet procedure

plat::WndProc TransformSheetProc(XformPanel* page, XformPanelAide* aide) {
    // The lambda captures plain pointers and does not keep the page or the aide alive, so both are
    // checked with IsValidObject before use. Once either is gone the sheet leaves its events
    // unhandled, except those the help hook takes.
    return [page, aide](plat::Event& e) -> intptr_t {
        try {
            if (HelpHookMessage(e, true))
                return 1;
            if (!aide || !IsValidObject(aide) || !page || !IsValidObject(page))
                return 0;
            switch (e.kind) {
                case plat::Ev::InitDialog:
                    // Recorded at once, while CreateResourceDialog is still running, because
                    // ShowUniformFields below finds its controls through the aide's window.
                    aide->SetDialogWindow(e.window);
                    if (auto* scale = ObjectCast<ScalePanelAide>(aide)) {
                        // The scale sheet starts uniform; SetScale changes that later if the value
                        // on the board has two different factors.
                        plat::checkDlgButton(e.window, kScaleUniformBoxItem, plat::BST_CHECKED);
                        scale->ShowUniformFields(true);
                    }
                    return 0;
                case plat::Ev::Command:
                    switch (e.code) {
                        case kXformApplyItem:
                            // Apply belongs to the switch panel.
                            if (plat::WindowId parent = plat::parent(e.window))
                                plat::send(parent, plat::Ev::Command, kXformApplyItem, e.wparam, e.lparam);
                            return 1;
                        case plat::IDCANCEL:
                            // The sheet lives in the switch panel: Escape
                            // leaves the page as it is.
                            return 1;
                        case kXformContentsItem:
                        case kXformFillsItem:
                        case kXformLinesItem: {
                            const bool on = plat::isDlgButtonChecked(e.window, e.code) == plat::BST_CHECKED;
                            const char* pref = e.code == kXformContentsItem ? "TransformContents"
                                               : e.code == kXformFillsItem  ? "TransformFills"
                                                                            : "TransformLines";
                            // Stored at the click and not at Apply: FillXformOptions reads the
                            // preference.
                            SetPrefByName(pref, on ? "Yes" : "No");
                            return 1;
                        }
                        case kScaleUniformBoxItem:
                            // Comes from a click as well as from SetScale, which sends this
                            // command after setting the box.
                            if (auto* scale = ObjectCast<ScalePanelAide>(aide))
                                scale->ShowUniformFields(plat::isDlgButtonChecked(e.window, e.code) ==
                                                         plat::BST_CHECKED);
                            return 1;
                        default: return 0;
                    }
                case plat::Ev::User:
                    if (e.code == kShowWindowHelpMessage) {
                        ShowHelpTopic(kXformHelpTopic);
                        return 1;
                    }
                    return 0;
                default: return 0;
            }
        } catch (...) {
            // No exception may pass through the window system's call, so the event counts as not
            // handled.
            return 0;
        }
    };
}

// --- The switch panel window

// The panel opens unrolled until the user rolls it up.
const PrefDefault kXformSwitchStateDefault("XformSwitchState", "Yes");

TransformSwitchPanel::TransformSwitchPanel(XformSwitch* owner) : owner_(owner) {
    // The same id under which CreateSwitchPanelWindow reads the remembered place.
    placementId = classid::kXformSwitch;
    helpTopic = kXformHelpTopic;
}

intptr_t TransformSwitchPanel::_Dispatch(plat::Event& e) {
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog: {
                // The base class sets the panel up first; the buttons are then reached through
                // GetHandle.
                const intptr_t r = IWKUIPanel::_Dispatch(e);
                for (int i = 0; i < kXformPageCount; ++i)
                    if (plat::WindowId button = plat::dlgItem(GetHandle(), kXformMoveButton + i))
                        if (plat::IconId icon = xformpanels_detail::PageIcon(i))
                            plat::send(button, plat::Ev::Control, plat::BM_SETIMAGE, plat::IMAGE_ICON,
                                       static_cast<intptr_t>(icon));
                return r;
            }
            case plat::Ev::Command:
                // These two codes are left to the base class. Other commands end here, even when
                // no owner is left to act on them.
                if (e.code == 0 || e.code == plat::IDCANCEL)
                    break;
                if (owner_) {
                    if (e.code == kXformApplyItem)
                        owner_->ApplyCurrentPage();
                    else if (e.code >= kXformMoveButton && e.code <= kXformReflectButton)
                        owner_->ChoosePage(e.code);
                }
                return 1;
            case plat::Ev::SysCommand:
                // The system uses the low four bits of a system command for itself, so they are
                // masked off: 0xF063 still counts as SC_CLOSE, 0xF060. The command is taken from
                // `code`, or from `wparam` when `code` is 0.
                if (((e.code ? e.code : uint32_t(e.wparam)) & 0xFFF0) == plat::SC_CLOSE && owner_) {
                    // The close box is Window > Transform, so that the
                    // menu's check follows the panel.
                    if (const plat::WindowId frame = kui::FrameWindow())
                        plat::post(frame, plat::Ev::Command, kXformMenuCommand,
                                   plat::makeWparam(kXformMenuCommand, 0), 0);
                    // Returned without the base class, so the close box closes nothing by itself
                    // and the posted menu command does the work.
                    return 0;
                }
                break;
            case plat::Ev::User:
                if (e.code == kShowWindowHelpMessage) {
                    ShowHelpTopic(kXformHelpTopic);
                    return 1;
                }
                break;
            case plat::Ev::Destroy:
                // The owner hears of it before the base class finishes the window, and the pointer
                // is cleared so that a later event cannot reach it.
                if (owner_)
                    owner_->WindowGone();
                owner_ = nullptr;
                break;
            default:
                break;
        }
        return IWKUIPanel::_Dispatch(e);
    } catch (...) {
        return 0;
    }
}

// --- XformSwitch

XformSwitch::XformSwitch() = default;

XformSwitch::~XformSwitch() {
    for (int i = 0; i < kXformPageCount; ++i)
        DropPageAide(i);
    // The window object deletes itself as its window is destroyed.
    if (TransformSwitchPanel* window = panel_.release()) {
        // panel_ has let go of the object before its window is destroyed; still owned, it would be
        // deleted twice. An object without a live window gets no such deletion and is deleted
        // here.
        window->Forget();
        if (window->GetHandle() && plat::isWindow(window->GetHandle()))
            plat::destroy(window->GetHandle());
        else
            delete window;
    }
    NoteSwitchPanelWindow(false);
}

Object* XformSwitch::Init(int32_t classId) {
    Object* self = VeltoPanel::Init(classId);
    // The order must match kPageIds and the buttons. When the window is deferred the pages exist
    // without it, and ShowPage creates it at first use.
    pages_[0] = NewMovePanel();
    pages_[1] = NewRotatePanel();
    pages_[2] = NewScalePanel();
    pages_[3] = NewSkewPanel();
    pages_[4] = NewReflectPanel();
    if (!IsSwitchPanelDeferred())
        CreateSwitchPanelWindow();
    return self;
}

XformPanel* XformSwitch::GetPage(int32_t classId) const {
    for (int i = 0; i < kXformPageCount; ++i)
        if (xformpanels_detail::kPageIds[i] == classId)
            return pages_[i].get();
    return nullptr;
}

XformPanel* XformSwitch::GetPageAt(int32_t index) const {
    return index >= 0 && index < kXformPageCount ? pages_[index].get() : nullptr;
}

XformPanel* XformSwitch::GetCurrentPage() const {
    // Needs no range test, because SetPageIndex turns an index out of range into 0 before storing
    // it.
    return pages_[index_].get();
}

// Gives 0 also when the window object still exists but its window is gone, so callers need no test
// of their own.
plat::WindowId XformSwitch::GetPanelWindow() const {
    return panel_ && panel_->GetHandle() && plat::isWindow(panel_->GetHandle()) ? panel_->GetHandle() : 0;
}

bool XformSwitch::CreateSwitchPanelWindow() {
    if (GetPanelWindow())
        return true;
    plat::Rect remembered{};
    const bool placed = ReadWindowPlacementPref(classid::kXformSwitch, kPlacementRect, &remembered);
    // Held locally until Create succeeds: on failure the object is deleted on return and panel_
    // stays as it was.
    auto panel = std::make_unique<TransformSwitchPanel>(this);
    if (panel->Create(plat::ResId(uint32_t(kXformSwitchTemplate)), nullptr, 0, GetLanguageModule()) != 1)
        return false;
    panel_ = std::move(panel);
    NoteSwitchPanelWindow(true);
    // A panel that has no remembered place keeps clear of the panels shown.
    if (!placed)
        PlacePanelInFrame(panel_->GetHandle(), RememberedGroupPlaces());
    return true;
}

void XformSwitch::WindowGone() {
    // The sheets go with the window: no page keeps an aide without one.
    for (int i = 0; i < kXformPageCount; ++i)
        DropPageAide(i);
    if (panel_)
        panel_->Forget();
    (void)panel_.release();  // the panel library deletes its window object
    NoteSwitchPanelWindow(false);
}

// Takes a page out of use: it stops listening, loses its aide and gets a new sheet when it is next
// shown. The page object and the values on the board remain.
void XformSwitch::DropPageAide(int32_t index) {
    XformPanel* page = GetPageAt(index);
    if (!page)
        return;
    // Listening ends before the aide goes, because a value arriving later would make Notify ask
    // for an aide again.
    page->Unsubscribe(nullptr);
    page->LeaveDocument();
    // Compared while the aide still exists. A shown_ left behind would point to a released aide,
    // and ShowPage compares against it.
    if (page->PeekAide() && page->PeekAide() == shown_)
        shown_ = nullptr;
    page->ReleaseAide();
}

void XformSwitch::SetPageIndex(int32_t index) {
    if (index < 0 || index >= kXformPageCount)
        index = 0;
    // index_ changes even without a window, so the choice holds for the next ShowPage. The old
    // page's aide is dropped only if there is a window and the page really changes.
    const int32_t previous = std::exchange(index_, index);
    if (!GetPanelWindow() || previous == index)
        return;
    DropPageAide(previous);
}

// Creates the sheet as a child of the panel window and places it below the buttons. An index
// outside 1 to 4 means the move page, 0. False when the aide, page or window is missing or the
// dialog cannot be created.
bool XformSwitch::CreateTransformSheet(XformPanelAide* aide, int32_t index) {
    using namespace xformpanels_detail;
    if (index < 1 || index > 4)
        index = 0;
    XformPanel* page = GetPageAt(index);
    const plat::WindowId window = GetPanelWindow();
    if (!aide || !page || !window)
        return false;
    aide->SetSheetKind(kSheetKinds[index]);
    const plat::WindowId sheet =
        CreateResourceDialog(page->GetSheetTemplate(), window, 0, TransformSheetProc(page, aide));
    if (!sheet)
        return false;
    aide->SetDialogWindow(sheet);
    // The sheet goes under the row of page buttons.
    int32_t top = kSheetGap;
    if (plat::WindowId button = plat::dlgItem(window, kXformMoveButton)) {
        // The button's rectangle is in screen coordinates and the sheet is placed in the panel's
        // own. If the button ends at 30 there, the sheet starts at 34.
        const plat::Rect r = plat::windowRect(button);
        top = plat::fromScreen(window, {r.left, r.bottom}).y + kSheetGap;
    }
    const plat::Rect size = plat::windowRect(sheet);
    // The rectangle holds edges, not sizes: a sheet 200 wide and 150 high placed at 34 gets 0, 34,
    // 200, 184.
    plat::move(sheet, plat::Rect{0, top, size.right - size.left, top + size.bottom - size.top}, true);
    plat::show(sheet, plat::SW_SHOW);
    return true;
}

void XformSwitch::ShowPage() {
    // The deferred flag is asked for first, so that it is taken even when a window exists;
    // CreateSwitchPanelWindow then returns at once.
    if (TakeSwitchPanelDeferred() || !GetPanelWindow())
        CreateSwitchPanelWindow();
    const plat::WindowId window = GetPanelWindow();
    if (window) {
        plat::show(window, plat::SW_SHOW);
        plat::activate(window);
    }
    XformPanel* page = GetCurrentPage();
    if (!page)
        return;
    auto* aide = page->GetPageAide();
    if (!aide)
        return;
    const bool live = xformpanels_detail::Live(aide->GetDialogWindow());
    // The page counts as shown only if its aide is the one remembered and its sheet still lives.
    // After Hide the sheet lives but shown_ is null, so the page is filled again without a new
    // sheet.
    const bool wasCurrent = aide == shown_ && live;
    shown_ = aide;
    if (!wasCurrent) {
        if (!live)
            CreateTransformSheet(aide, index_);
        // Filled from the board: the centre, the option boxes, the copies
        // (back to 0) and the page's own value; the document's selection
        // is heard from now on.
        page->Show();
    }
    // A page newly shown takes the typing at its first field, all selected.
    if (!wasCurrent)
        if (const plat::WindowId sheet = aide->GetDialogWindow(); xformpanels_detail::Live(sheet)) {
            uint32_t first = xformpanels_detail::kFirstFields[index_];
            // Page 2 is the scale page. Show may have cleared its uniform box, which hides the
            // uniform field, so the focus goes to the horizontal one. The test must therefore come
            // after Show.
            if (index_ == 2 && plat::isDlgButtonChecked(sheet, kScaleUniformBoxItem) != plat::BST_CHECKED)
                first = kScaleHorizontalItem;
            if (const plat::WindowId field = plat::dlgItem(sheet, first)) {
                plat::setFocus(field);
                plat::send(field, plat::Ev::Control, plat::EM_SETSEL, 0, -1);
            }
        }
    // The button follows index_, also when the page was chosen by SwitchTo and not by a click.
    if (window && plat::isDlgButtonChecked(window, kXformMoveButton + index_) != plat::BST_CHECKED)
        plat::checkRadioButton(window, kXformMoveButton, kXformReflectButton, kXformMoveButton + index_);
}

void XformSwitch::ChoosePage(uint32_t command) {
    // The button items are consecutive, so the distance from the first is the page index: the item
    // after kXformMoveButton gives 1, rotate. Any other command gives the move page.
    int32_t index = 0;
    if (command >= kXformMoveButton + 1 && command <= kXformReflectButton)
        index = static_cast<int32_t>(command - kXformMoveButton);
    SetPageIndex(index);
    ShowPage();
}

void XformSwitch::SwitchTo(int32_t classId) {
    // A class id that is none of the pages keeps the current page, which is then simply shown.
    int32_t index = index_;
    for (int i = 0; i < kXformPageCount; ++i)
        if (xformpanels_detail::kPageIds[i] == classId)
            index = i;
    SetPageIndex(index);
    ShowPage();
}

void XformSwitch::ApplyCurrentPage() {
    if (XformPanel* page = GetCurrentPage())
        page->Apply();
    // The main window is activated again after Apply, whether or not a page was there to apply.
    if (const plat::WindowId frame = kui::FrameWindow(); frame && plat::isWindow(frame))
        plat::activate(frame);
}

void XformSwitch::Show() {
    ShowPage();
}

void XformSwitch::Hide() {
    // The pages stop listening but keep their aides and sheets, so showing the panel again is
    // quick. The window is hidden, not destroyed.
    for (OPtr<XformPanel>& page : pages_)
        if (page) {
            page->Unsubscribe(nullptr);
            page->LeaveDocument();
        }
    if (XformPanel* page = GetCurrentPage())
        page->ResetCopies();
    // Shown again, the page fills itself from the board again.
    shown_ = nullptr;
    if (const plat::WindowId window = GetPanelWindow())
        plat::show(window, plat::SW_HIDE);
    VeltoPanel::Hide();
}

// --- The move page

const PrefDefault kXformMovePref("XformMove", "0.0000000000 0.0000000000");

// Both results are set to 0 first, so the caller gets no movement when the sheet is gone.
void MovePanelAide::ReadMove(Fixed* horizontal, Fixed* vertical, const UnitHandler* units) const {
    *horizontal = *vertical = 0;
    plat::WindowId w = GetDialogWindow();
    if (!xformpanels_detail::Live(w))
        return;
    *horizontal = GetDlgItemMeasure(w, kMoveHorizontalItem, units, 2);
    *vertical = GetDlgItemMeasure(w, kMoveVerticalItem, units, 3);
}

void MovePanelAide::ShowMove(Fixed horizontal, Fixed vertical, const UnitHandler* units) {
    plat::WindowId w = GetDialogWindow();
    if (!xformpanels_detail::Live(w))
        return;
    SetDlgItemMeasure(w, kMoveHorizontalItem, horizontal, units, 2);
    SetDlgItemMeasure(w, kMoveVerticalItem, vertical, units, 3);
}

Object* MovePanel::CreateAide() {
    return NewMovePanelAide();
}

void MovePanel::ShowValue(MString* value) {
    auto* aide = ObjectCast<MovePanelAide>(GetPageAide());
    if (!aide)
        return;
    FixedPoint p{};
    if (value)
        MStringToFixedPoint(value, &p.x, &p.y);
    aide->ShowMove(p.x, p.y, xformpanels_detail::DocumentUnits());
}

// The fields are filled from the board's value and not from their own text: that text was written
// in the old unit and would be misread in the new one. A distance typed but not yet applied is
// replaced by the stored one.
void MovePanel::OnUnitsChanged(Object* units) {
    auto* aide = ObjectCast<MovePanelAide>(GetPageAide());
    if (!aide)
        return;
    const FixedPoint p = xformpanels_detail::ParsedPair(GetValue(MNameIntern("XformMove")));
    aide->ShowMove(p.x, p.y, units ? ObjectCast<UnitHandler>(units) : nullptr);
}

// A translation is the same about any point, so the centre is not needed here, unlike on the other
// pages.
void MovePanel::BuildMatrix(TransformRecord* record) {
    auto* aide = ObjectCast<MovePanelAide>(GetPageAide());
    if (!record || !aide)
        return;
    Fixed dx = 0, dy = 0;
    aide->ReadMove(&dx, &dy, xformpanels_detail::DocumentUnits());
    MtxSetTranslate(record->matrix, dx, dy);
}

void MovePanel::StoreValues() {
    XformPanel::StoreValues();
    auto* aide = ObjectCast<MovePanelAide>(GetPageAide());
    if (!aide)
        return;
    Fixed dx = 0, dy = 0;
    aide->ReadMove(&dx, &dy, xformpanels_detail::DocumentUnits());
    // Written to the board first; the preference then takes the board's own text for the pair,
    // which ShowValue can parse.
    SetFixedPair(MNameIntern("XformMove"), dx, dy);
    // Kept for the next run too.
    if (auto* text = ObjectCast<MString>(GetValue(MNameIntern("XformMove"))))
        SetPrefByName("XformMove", text->GetString());
}

MovePanel* NewMovePanel() {
    try {
        return NewObject<MovePanel>();
    } catch (const std::bad_alloc&) {
        throw ExceptionRec(err::kMemory);
    }
}

MovePanelAide* NewMovePanelAide() {
    return xformpanels_detail::NewPageAide<MovePanelAide>(classid::kMovePanelAide);
}

// Goes by kPageIds, so a page added to that table is recognised here as well.
bool IsTransformPanelId(int32_t classId) {
    if (classId == classid::kXformSwitch)
        return true;
    for (int32_t page : xformpanels_detail::kPageIds)
        if (page == classId)
            return true;
    return false;
}

XformSwitch* NewXformSwitch() {
    try {
        return NewObject<XformSwitch>();
    } catch (const std::bad_alloc&) {
        throw ExceptionRec(err::kMemory);
    }
}

}  // namespace iw

/*
 * Keeps one pair of align choices and a page flag for the whole program and lets the user change
 * them through two lists, a check box or a clickable preview. Each input stores its values in the
 * panel's state first, then passes them to the align command's memory with SetAlignChoices; Apply
 * reads them back from the state and runs them on the document. The panel window forwards its
 * messages to the aide, and the two point at each other, so whichever goes first clears the
 * other's pointer through Forget. Selection changes reach the manager, which works out whether
 * Apply is enabled.
 */
#include "Win/Panels/AlignPanel.h"

#include <algorithm>

#include "Core/Command/AlignCmd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Panels/PageAides.h"
#include "Win/Panels/PanelGroups.h"
#include "panel-library/LibraryFrame.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(AlignMgr);
IW_REGISTER_CLASS(AlignMgrAide);

namespace align_panel_detail {

constexpr int32_t kHelpTopic = 153;
constexpr int32_t kIconSize = 16;
// The icons of the two lists (the desktop theme's names).
constexpr const char* kHorizontalIconName = "align-horizontal-left";
constexpr const char* kVerticalIconName = "align-vertical-top";

// The panel opens unrolled until the user rolls it up.
const PrefDefault kAlignMgrStateDefault("AlignMgrState", "Yes");

// On each axis 0 leaves the shapes unaligned, 1 to 3 align the near edges, centres or far edges, 4
// to 6 space those same edges or centres evenly, and 7 makes the gaps between the shapes equal.
struct AlignPanelState : RuntimeState {
    int16_t horizontal = 0;
    int16_t vertical = 0;
    bool page = false;
};
AlignPanelState& ThePanelState() {
    return Runtime::Get().State<AlignPanelState>();
}

// The preview relies on 4 to 6 being 1 to 3 plus 3. Choice 7 has no such partner, so it can be
// picked from a list but not by a click.
bool IsDistribute(int16_t choice) {
    return choice >= 4 && choice <= 7;
}

// The y of the diagonal from (x0, y0) to (x1, y1) at x, computed in 16.16
// and rounded to a whole pixel.
int32_t DiagonalY(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x) {
    // A vertical line has no slope; y0 is the answer instead of a division by zero.
    if (x1 == x0)
        return y0;
    // The 64-bit type keeps the shifted values from overflowing. From (0, 0) to (10, 6) at x = 5
    // the slope is 393216 / 10 = 39321 and y is 196605; adding 0x8000 (one half) before the shift
    // gives 3, where a plain shift would give 2.
    const int64_t slope = (int64_t{y1 - y0} << 16) / (x1 - x0);
    const int64_t y = (int64_t{y0} << 16) + slope * (x - x0);
    return static_cast<int32_t>((y + 0x8000) >> 16);
}

// The floating window of the panel; its messages go to the aide.
class AlignPanelWindow : public IWKUIPanel {
public:
    explicit AlignPanelWindow(AlignMgrAide* owner) : owner_(owner) {
        placementId = classid::kAlignMgr;
        helpTopic = kHelpTopic;
        aide = owner;
    }
    // Called when the aide is destroyed before the window object. Both pointers are cleared, and
    // since the dispatch tests owner_ before each use, later messages go to the base alone.
    void Forget() { owner_ = nullptr, aide = nullptr; }
    // Nothing thrown while a message is handled leaves this method; the message then counts as
    // answered with 0.
    intptr_t _Dispatch(plat::Event& e) override {
        try {
            switch (e.kind) {
                // The base handles the message first, so the aide fills and subclasses the
                // controls after the base's own set-up, and the base's result is what is returned.
                case plat::Ev::InitDialog: {
                    const intptr_t r = IWKUIPanel::_Dispatch(e);
                    if (owner_)
                        owner_->OnInitDialog(GetHandle());
                    return r;
                }
                case plat::Ev::Command:
                    // Id 0 and IDCANCEL are left to the base. Other ids end here with 0, including
                    // those HandleCommand has no case for.
                    if (owner_ && e.code != 0 && e.code != plat::IDCANCEL) {
                        owner_->HandleCommand(e.code, plat::hiWord(e.wparam));
                        return 0;
                    }
                    break;
                case plat::Ev::SysCommand:
                    // The low four bits of a system command are used by the system itself, so they
                    // are masked off before the comparison. The command is taken from the code, or
                    // from wparam when the code is 0.
                    if (((e.code ? e.code : uint32_t(e.wparam)) & 0xFFF0) == plat::SC_CLOSE && owner_) {
                        // The close box is Window > Align, so that the
                        // menu's check follows the panel.
                        if (const plat::WindowId frame = kui::FrameWindow())
                            plat::post(frame, plat::Ev::Command, kAlignPanelCommand,
                                       plat::makeWparam(kAlignPanelCommand, 0), 0);
                        return 0;
                    }
                    break;
                case plat::Ev::Destroy:
                    // The aide drops both its pointer and its window handle before the base sees
                    // the message, so that its later calls, the destructor's included, find no
                    // window to work on.
                    if (owner_) {
                        owner_->Forget();
                        owner_->SetDialogWindow(0);
                    }
                    break;
                default:
                    break;
            }
            return IWKUIPanel::_Dispatch(e);
        } catch (...) {
            return 0;
        }
    }

private:
    AlignMgrAide* owner_;
};

// Null for an empty clip group, for one whose first member is not a path, and for elements of
// other kinds; a single such element then enables Apply only relative to the page.
Path* PathOfElement(Object* object) {
    if (auto* clip = ObjectCast<ClipGroup>(object))
        return clip->GetCount() > 0 ? ObjectCast<Path>(clip->GetElem(0)) : nullptr;
    return ObjectCast<Path>(object);
}

}  // namespace align_panel_detail

using namespace align_panel_detail;

// --- The panel's state and the shared rules

void GetAlignPanelChoices(int16_t* hChoice, int16_t* vChoice, bool* relativeToPage) {
    // Each pointer may be null, so a caller can ask for just the values it needs.
    const AlignPanelState& s = ThePanelState();
    if (hChoice)
        *hChoice = s.horizontal;
    if (vChoice)
        *vChoice = s.vertical;
    if (relativeToPage)
        *relativeToPage = s.page;
}

// Stores the values unchecked and touches no control. Callers keep the choices within 0 to 7:
// ReadLists clamps them and AlignPreviewHit yields 0 to 6 when it changes them.
void SetAlignPanelChoices(int16_t hChoice, int16_t vChoice, bool relativeToPage) {
    AlignPanelState& s = ThePanelState();
    s.horizontal = hChoice;
    s.vertical = vChoice;
    s.page = relativeToPage;
}

void SetAlignChoices(int32_t hChoice, int32_t vChoice, bool relativeToPage, AlignMgr* manager) {
    // The call stands first in the test so that the memory is set even without a manager. The
    // button needs refreshing only for a changed page flag, because AlignApplyEnabled does not
    // depend on the two choices.
    if (!SetAlignChoices(hChoice, vChoice, relativeToPage) || !manager)
        return;
    DocMan* document = DocManFromManager(manager);
    UpdateAlignApply(manager, document ? document->GetSelection() : nullptr);
}

bool AlignApplyEnabled(MList* selection, bool relativeToPage) {
    int32_t n = selection ? selection->Count() : 0;
    // Only the first element is tested for being a page; if it is one, the selection counts as
    // empty whatever else it holds.
    if (n > 0 && selection->At(0) && selection->At(0)->IsKindOf(classid::kPageElem))
        n = 0;
    if (n >= 2)
        return true;
    if (n == 0)
        return false;
    if (relativeToPage)
        return true;
    Path* path = PathOfElement(selection->At(0));
    if (!path)
        return false;
    // The search starts before the first point, and a negative result means none is left. Two hits
    // are enough, so the points are not counted any further.
    const int16_t first = path->NextSelectedPoint(-1);
    return first >= 0 && path->NextSelectedPoint(first) >= 0;
}

void UpdateAlignApply(AlignMgr* manager, MList* selection) {
    if (!manager)
        return;
    bool page = false;
    // The page flag comes from the panel's state, not from the align command's memory, so a caller
    // that changes the flag must store it there before calling this.
    GetAlignPanelChoices(nullptr, nullptr, &page);
    if (auto* aide = ObjectCast<AlignMgrAide>(manager->GetAide()))
        aide->Enable(AlignApplyEnabled(selection, page));
}

void AlignPreviewHit(int32_t width, int32_t height, int32_t x, int32_t y, int16_t* hChoice, int16_t* vChoice) {
    // Below 8 pixels in either direction an eighth is 0 and the regions cannot be told apart, so
    // the choices stay as they were.
    const int32_t w8 = width / 8, h8 = height / 8;
    if (w8 <= 0 || h8 <= 0)
        return;
    // In an 84 x 84 preview w8 is 10 and the columns are x 10 to 29, 30 to 49 and 50 to 69. A
    // click at (35, 60) gives 2 and 3; if the horizontal choice was a distribute one before, it
    // gives 5 and 3, since each axis keeps its own kind.
    if (x >= w8 && x < 7 * w8 && y >= h8 && y < 7 * h8) {
        const auto h = static_cast<int16_t>(x < 3 * w8 ? 1 : x < 5 * w8 ? 2 : 3);
        const auto v = static_cast<int16_t>(y < 3 * h8 ? 1 : y < 5 * h8 ? 2 : 3);
        *hChoice = static_cast<int16_t>(IsDistribute(*hChoice) ? h + 3 : h);
        *vChoice = static_cast<int16_t>(IsDistribute(*vChoice) ? v + 3 : v);
        return;
    }
    // The band around the square: four trapezoids cut by the diagonals from
    // the corners of the preview to those of the square. In a corner a
    // point on the diagonal belongs to the top or bottom trapezoid.
    enum { kTop, kBottom, kLeft, kRight } side;
    // The point is outside the square here, so at least one of the four holds, and the last else
    // can only be the right side. In the 84 x 84 preview (5, 3) lies above the diagonal and is
    // top, while (3, 5) lies below it and is left.
    const bool left = x < w8, right = x >= 7 * w8, top = y < h8, bottom = y >= 7 * h8;
    if (top && left)
        side = y <= DiagonalY(0, 0, w8, h8, x) ? kTop : kLeft;
    else if (top && right)
        side = y <= DiagonalY(width, 0, 7 * w8, h8, x) ? kTop : kRight;
    else if (bottom && left)
        side = y >= DiagonalY(0, height, w8, 7 * h8, x) ? kBottom : kLeft;
    else if (bottom && right)
        side = y >= DiagonalY(width, height, 7 * w8, 7 * h8, x) ? kBottom : kRight;
    else if (top)
        side = kTop;
    else if (bottom)
        side = kBottom;
    else if (left)
        side = kLeft;
    else
        side = kRight;
    // The kind follows the picked axis's former choice: at the top a vertical 7 becomes 4 and a 2
    // becomes 1. The cleared axis loses its kind, so a later click in the square gives it an align
    // choice.
    switch (side) {
        case kTop:
            *vChoice = static_cast<int16_t>(IsDistribute(*vChoice) ? 4 : 1);
            *hChoice = 0;
            break;
        case kBottom:
            *vChoice = static_cast<int16_t>(IsDistribute(*vChoice) ? 6 : 3);
            *hChoice = 0;
            break;
        case kLeft:
            *hChoice = static_cast<int16_t>(IsDistribute(*hChoice) ? 4 : 1);
            *vChoice = 0;
            break;
        case kRight:
            *hChoice = static_cast<int16_t>(IsDistribute(*hChoice) ? 6 : 3);
            *vChoice = 0;
            break;
    }
}

void AlignSampleShapes(int32_t a, int32_t c, int16_t hChoice, int16_t vChoice, plat::Rect out[4]) {
    // Tall bar, square one, square two, flat bar.
    const int32_t s = a * 20 / 100;
    // With a = c = 100 the widths are 12, 20, 20, 40 and the heights 40, 20, 20, 12. The squares
    // take both sides from the width, so they stay square in an area that is not.
    const int32_t widths[4] = {a * 12 / 100, s, s, a * 40 / 100};
    const int32_t heights[4] = {c * 40 / 100, s, s, c * 12 / 100};
    // Zero positions already are the left and top alignment, which is why case 1 has nothing to do
    // on either axis.
    int32_t xs[4] = {}, ys[4] = {};
    switch (hChoice) {
        case 0:
            // Unaligned, the bars keep to opposite ends and both squares take the same position on
            // this axis.
            xs[0] = 0, xs[1] = xs[2] = a * 3 / 10, xs[3] = a - widths[3];
            break;
        case 1: break;
        case 2:
            for (int i = 0; i < 4; ++i)
                xs[i] = (a - widths[i]) / 2;
            break;
        case 3:
            for (int i = 0; i < 4; ++i)
                xs[i] = a - widths[i];
            break;
        default: {
            // The outer shapes stay; square one (left) and square two
            // (right) go between them.
            xs[0] = 0, xs[3] = a - widths[3];
            // Left edges at equal steps: with a = 100 the outer ones are 0 and 60, the step is 20
            // and the squares start at 20 and 40.
            if (hChoice == 4) {
                const int32_t step = (xs[3] - xs[0]) / 3;
                xs[1] = step, xs[2] = 2 * step;
            } else if (hChoice == 5) {
                // Centres at equal steps: from 6 to 80 the step is 74 / 3 = 24, so the squares are
                // centred on 30 and 54 and start at 20 and 44.
                const int32_t from = widths[0] / 2, to = xs[3] + widths[3] / 2, step = (to - from) / 3;
                xs[1] = from + step - s / 2, xs[2] = from + 2 * step - s / 2;
            } else if (hChoice == 6) {
                // Right edges at equal steps: from 12 to 100 the step is 88 / 3 = 29, so the
                // squares end at 41 and 70 and start at 21 and 50.
                const int32_t from = widths[0], step = (a - from) / 3;
                xs[1] = from + step - s, xs[2] = from + 2 * step - s;
            } else {
                // Equal gaps, also the result for a number outside 0 to 7. The free room is 60 -
                // 12 - 40 = 8, each gap 2, and the squares start at 14 and 36; the remainder of
                // the division goes to the last gap, which is 4.
                const int32_t gap = (xs[3] - widths[0] - 2 * s) / 3;
                xs[1] = widths[0] + gap, xs[2] = xs[1] + s + gap;
            }
            break;
        }
    }
    switch (vChoice) {
        case 0:
            ys[3] = 0, ys[1] = ys[2] = c * 5 / 10, ys[0] = c - heights[0];
            break;
        case 1: break;
        case 2:
            for (int i = 0; i < 4; ++i)
                ys[i] = (c - heights[i]) / 2;
            break;
        case 3:
            for (int i = 0; i < 4; ++i)
                ys[i] = c - heights[i];
            break;
        default: {
            // The flat bar stays at the top and the tall bar at the bottom,
            // square two above square one.
            ys[3] = 0, ys[0] = c - heights[0];
            // The same four rules as on the horizontal axis, with the flat bar in the first place
            // and the tall bar in the last. With c = 100, choice 4 puts the top edges at 0, 20, 40
            // and 60 for flat bar, square two, square one and tall bar.
            if (vChoice == 4) {
                const int32_t step = ys[0] / 3;
                ys[2] = step, ys[1] = 2 * step;
            } else if (vChoice == 5) {
                const int32_t from = heights[3] / 2, to = ys[0] + heights[0] / 2, step = (to - from) / 3;
                ys[2] = from + step - s / 2, ys[1] = from + 2 * step - s / 2;
            } else if (vChoice == 6) {
                const int32_t from = heights[3], step = (c - from) / 3;
                ys[2] = from + step - s, ys[1] = from + 2 * step - s;
            } else {
                const int32_t gap = (ys[0] - heights[3] - 2 * s) / 3;
                ys[2] = heights[3] + gap, ys[1] = ys[2] + s + gap;
            }
            break;
        }
    }
    for (int i = 0; i < 4; ++i)
        out[i] = plat::Rect{xs[i], ys[i], xs[i] + widths[i], ys[i] + heights[i]};
}

int32_t AlignPreviewSide(int32_t width, int32_t room) {
    // Adding 7 before the division rounds up: a width of 80 gives 4 + 10 * 8 = 84, 84 stays 84,
    // and 85 gives 92.
    int32_t side = width <= 4 ? 4 : 4 + ((width - 4 + 7) / 8) * 8;
    // Subtracting 5 keeps the result strictly below the room: room 85 allows 84, room 84 only 76.
    // The side does not fall below 4, even when the room is smaller.
    if (side >= room)
        side = room > 4 ? 4 + ((room - 5) / 8) * 8 : 4;
    return side;
}

// --- AlignMgr

AlignMgr* NewAlignMgr() {
    AlignMgr* manager = NewObject<AlignMgr>();
    if (!manager)
        throw ExceptionRec(err::kMemory);
    manager->Init(classid::kAlignMgr);
    return manager;
}

void AlignMgr::AttachDocument() {
    DocPanel::AttachDocument();
    Subscribe(MNameIntern("Selection"), 1, true);
}

void AlignMgr::Notify(Object* key, Object* value) {
    DocPanel::Notify(key, value);
    // Interned names are one object for each text, so comparing pointers is enough. The base has
    // already seen the notification, whatever its key.
    if (key != MNameIntern("Selection"))
        return;
    auto* list = ObjectCast<MList>(value);
    // A value that is not a list makes the document's own selection count; without a document the
    // list stays null and Apply is disabled.
    if (!list)
        if (DocMan* document = DocManFromManager(this))
            list = document->GetSelection();
    UpdateAlignApply(this, list);
}

Object* AlignMgr::CreateAide() {
    return MakePageAide<AlignMgrAide>(this, classid::kAlignMgrAide);
}

void AlignMgr::Apply(int32_t hChoice, int32_t vChoice, bool relativeToPage) {
    DocMan* document = DocManFromManager(this);
    if (!document)
        return;
    // The memory is set before the command runs, and only when there is a document to run it on.
    SetAlignChoices(hChoice, vChoice, relativeToPage);
    RunAlign(document, hChoice, vChoice, relativeToPage);
}

// --- AlignMgrAide

AlignMgrAide::~AlignMgrAide() {
    // The replaced procedures capture this aide, so they are taken off while it still exists. A
    // window that is already gone is skipped, as is a procedure that was not saved.
    const plat::WindowId w = GetDialogWindow();
    if (w && plat::isWindow(w)) {
        // The icon controls get their own procedure back.
        for (uint32_t id : {kAlignHorizontalIconItem, kAlignVerticalIconItem})
            if (plat::WindowId icon = plat::dlgItem(w, id); icon && iconProc_)
                plat::setProc(icon, iconProc_);
        if (plat::WindowId preview = plat::dlgItem(w, kAlignPreviewItem); preview && previewProc_)
            plat::setProc(preview, previewProc_);
    }
    // The pointer is kept as void* because the window class is known only in this source; it was
    // stored as an AlignPanelWindow*, so the cast back is valid.
    if (panelWindow_)
        static_cast<AlignPanelWindow*>(panelWindow_)->Forget();
}

VeltoAide* AlignMgrAide::InitAide(int32_t classId) {
    // The icons are loaded before the window is made, so that the controls' first paint finds
    // them.
    horizontalIcon_ = plat::themeIcon(kHorizontalIconName, kIconSize);
    verticalIcon_ = plat::themeIcon(kVerticalIconName, kIconSize);
    DialogAide::InitAide(classId);
    auto* window = new AlignPanelWindow(this);
    panelWindow_ = window;
    // A window that cannot be made is not treated as an error: its object is deleted, the pointer
    // is cleared so that the destructor does not follow it, and the aide is returned all the same.
    if (window->Create(plat::ResId(uint32_t(kAlignPanelTemplate)), nullptr, 0, GetLanguageModule()) != 1) {
        panelWindow_ = nullptr;
        delete window;
        return this;
    }
    SetDialogWindow(window->GetHandle());
    return this;
}

void AlignMgrAide::OnInitDialog(plat::WindowId w) {
    // The handle is stored here and not left to InitAide, because ShowChoices below already reads
    // it.
    SetDialogWindow(w);
    FillComboFromStrings(w, kAlignHorizontalItem, kAlignHorizontalList, -1);
    FillComboFromStrings(w, kAlignVerticalItem, kAlignVerticalList, -1);
    // The preview is square: its side the smallest 8k + 4 not below its
    // width, unless that reaches the check box below it.
    if (plat::WindowId preview = plat::dlgItem(w, kAlignPreviewItem)) {
        const plat::Rect r = plat::windowRect(preview);
        const plat::Point at = plat::fromScreen(w, {r.left, r.top});
        // Without a check box the room is so large that it sets no practical limit. With one, both
        // tops are taken in the dialog's client coordinates, so their difference is the free
        // height.
        int32_t room = 1 << 20;
        if (plat::WindowId box = plat::dlgItem(w, kAlignToPageItem))
            room = plat::fromScreen(w, {0, plat::windowRect(box).top}).y - at.y;
        const int32_t side = AlignPreviewSide(r.right - r.left, room);
        plat::move(preview, plat::Rect{at.x, at.y, at.x + side, at.y + side}, true);
        // The control's own procedure must be saved before it is replaced: PreviewEvent passes on
        // what it does not handle, and the destructor puts it back.
        previewProc_ = plat::proc(preview);
        AlignMgrAide* self = this;
        plat::setProc(preview, [self](plat::Event& e) -> intptr_t {
            if (IsValidObject(self))
                return self->PreviewEvent(e);
            return plat::defaultProc(e);
        });
    }
    // The lists have to be filled before a choice can be selected in them. The choices then go to
    // the align command's memory, so that panel and command agree from the start.
    ShowChoices();
    int16_t h = 0, v = 0;
    bool page = false;
    GetAlignPanelChoices(&h, &v, &page);
    SetAlignChoices(h, v, page, ObjectCast<AlignMgr>(GetManager()));
    // Both icon controls draw their icon over what their own procedure
    // paints.
    plat::WindowId horizontal = plat::dlgItem(w, kAlignHorizontalIconItem);
    verticalIconWindow_ = plat::dlgItem(w, kAlignVerticalIconItem);
    // One saved procedure serves both icon controls and is the horizontal one's. If that control
    // is absent, the vertical one falls back to the default procedure.
    iconProc_ = horizontal ? plat::proc(horizontal) : plat::WndProc{};
    for (plat::WindowId icon : {horizontal, verticalIconWindow_}) {
        if (!icon)
            continue;
        AlignMgrAide* self = this;
        plat::setProc(icon, [self](plat::Event& e) -> intptr_t {
            if (!IsValidObject(self))
                return plat::defaultProc(e);
            // The control's own procedure runs first for every event; on a paint the icon is then
            // drawn on top, greyed while the control is disabled. In the other order the control's
            // painting would cover it.
            const intptr_t r = self->iconProc_ ? self->iconProc_(e) : plat::defaultProc(e);
            if (e.kind == plat::Ev::Paint) {
                const plat::IconId icon =
                    e.window == self->verticalIconWindow_ ? self->verticalIcon_ : self->horizontalIcon_;
                if (std::unique_ptr<plat::DC> dc = plat::DC::window(e.window); dc && icon)
                    plat::drawIconMode(*dc, {0, 0}, icon,
                                       plat::isEnabled(e.window) ? plat::IconMode::Normal : plat::IconMode::Disabled);
            }
            return r;
        });
    }
}

void AlignMgrAide::ShowChoices() {
    const plat::WindowId w = GetDialogWindow();
    if (!w)
        return;
    int16_t h = 0, v = 0;
    bool page = false;
    GetAlignPanelChoices(&h, &v, &page);
    // The choice number is the list index, so the order of the strings in both lists must stay
    // that of the choice numbers.
    SetDlgComboSel(w, kAlignHorizontalItem, h);
    SetDlgComboSel(w, kAlignVerticalItem, v);
    plat::checkDlgButton(w, kAlignToPageItem, page ? plat::BST_CHECKED : plat::BST_UNCHECKED);
}

void AlignMgrAide::ReadLists() {
    const plat::WindowId w = GetDialogWindow();
    bool page = false;
    GetAlignPanelChoices(nullptr, nullptr, &page);
    // The clamp turns a negative index into choice 0 and one above 7 into 7. The page flag is read
    // first because the setter writes all three values.
    const int32_t h = GetDlgComboSel(w, kAlignHorizontalItem), v = GetDlgComboSel(w, kAlignVerticalItem);
    SetAlignPanelChoices(static_cast<int16_t>(std::clamp(h, 0, 7)), static_cast<int16_t>(std::clamp(v, 0, 7)), page);
}

void AlignMgrAide::ApplyChoices() {
    int16_t h = 0, v = 0;
    bool page = false;
    GetAlignPanelChoices(&h, &v, &page);
    if (auto* manager = ObjectCast<AlignMgr>(GetManager())) {
        // The manager is held while Apply runs the command. The frame is activated afterwards
        // whether or not a manager was found.
        OPtr<AlignMgr> hold(manager);
        manager->Apply(h, v, page);
    }
    ActivateFrameWindow();
}

// An exception ends here without a message; whatever was stored in the panel's state before it
// stays.
void AlignMgrAide::HandleCommand(uint32_t id, uint32_t notification) {
    try {
        const plat::WindowId w = GetDialogWindow();
        auto* manager = ObjectCast<AlignMgr>(GetManager());
        int16_t h = 0, v = 0;
        bool page = false;
        switch (id) {
            case kAlignApplyItem:
                ApplyChoices();
                break;
            case kAlignHorizontalItem:
            case kAlignVerticalItem:
                // The lists send other notifications too; acting on those would repeat the work
                // without a new choice.
                if (notification != plat::CBN_SELCHANGE)
                    break;
                // The lists are stored first and read back, so the memory gets the clamped values.
                // The preview is repainted last, as its sample shapes are worked out from the
                // stored choices.
                ReadLists();
                GetAlignPanelChoices(&h, &v, &page);
                SetAlignChoices(h, v, page, manager);
                if (plat::WindowId preview = plat::dlgItem(w, kAlignPreviewItem))
                    plat::invalidate(preview, static_cast<const plat::Rect*>(nullptr), true);
                break;
            case kAlignToPageItem:
                GetAlignPanelChoices(&h, &v, nullptr);
                page = plat::isDlgButtonChecked(w, kAlignToPageItem) == plat::BST_CHECKED;
                // The state is written before SetAlignChoices, whose refresh of the button reads
                // the flag from it. The preview does not show the flag, so it needs no repaint.
                SetAlignPanelChoices(h, v, page);
                SetAlignChoices(h, v, page, manager);
                break;
            default:
                break;
        }
    } catch (...) {
    }
}

// An event dealt with here returns 1; one that breaks out of the switch goes to the control's own
// procedure, and one that throws returns 0.
intptr_t AlignMgrAide::PreviewEvent(plat::Event& e) {
    try {
        switch (e.kind) {
            case plat::Ev::Paint:
                PaintPreview(e.window);
                return 1;
            case plat::Ev::ButtonDown: {
                if (e.code != plat::VK_LBUTTON)
                    break;
                const plat::Rect client = plat::clientRect(e.window);
                const plat::Point at = plat::pointOf(e.lparam);
                int16_t h = 0, v = 0;
                bool page = false;
                GetAlignPanelChoices(&h, &v, &page);
                // A client rectangle starts at (0, 0), so its right and bottom are the width and
                // height.
                AlignPreviewHit(client.right, client.bottom, at.x, at.y, &h, &v);
                SetAlignPanelChoices(h, v, page);
                ShowChoices();
                // A click leaves the page flag as it was, so no manager is passed and Apply is not
                // refreshed.
                SetAlignChoices(h, v, page, nullptr);
                plat::invalidate(e.window, static_cast<const plat::Rect*>(nullptr), true);
                return 1;
            }
            case plat::Ev::ButtonDblClk:
                // The first press of the pair has already stored the choice under the pointer, so
                // only applying is left to do.
                if (e.code != plat::VK_LBUTTON)
                    break;
                ApplyChoices();
                return 1;
            case plat::Ev::ButtonUp:
                // The press went to the preview, not to the button below it.
                if (e.code == plat::VK_LBUTTON)
                    return 1;
                break;
            default:
                break;
        }
    } catch (...) {
        return 0;
    }
    return previewProc_ ? previewProc_(e) : plat::defaultProc(e);
}

void AlignMgrAide::PaintPreview(plat::WindowId preview) {
    plat::Rect area;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(preview, area, erase);
    if (!dc)
        return;
    const plat::Rect client = plat::clientRect(preview);
    const int32_t w = client.right, h = client.bottom, w8 = w / 8, h8 = h / 8;
    // The whole preview is redrawn whatever part was asked for, starting with the background,
    // which removes the sample shapes of the former choice.
    dc->fillRect(client, plat::Brush::solid(plat::rgb(255, 255, 255)));
    dc->setPen({plat::PS_SOLID, 1, plat::rgb(127, 127, 127)});
    // With a null brush the rectangle below is drawn as an outline only.
    dc->setBrush(plat::Brush::null());
    auto line = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        dc->moveTo({x0, y0});
        dc->lineTo({x1, y1});
    };
    // The lines use the same eighths as AlignPreviewHit, so what the user sees is what a click
    // picks; a change to one must be made in the other.
    line(0, 0, w8, h8);
    line(w, 0, 7 * w8, h8);
    line(0, h, w8, 7 * h8);
    line(w, h, 7 * w8, 7 * h8);
    dc->rectangle(plat::Rect{w8, h8, 7 * w8, 7 * h8});
    line(3 * w8, h8, 3 * w8, 7 * h8);
    line(5 * w8, h8, 5 * w8, 7 * h8);
    line(w8, 3 * h8, 7 * w8, 3 * h8);
    line(w8, 5 * h8, 7 * w8, 5 * h8);
    int16_t hc = 0, vc = 0;
    GetAlignPanelChoices(&hc, &vc, nullptr);
    plat::Rect shapes[4];
    AlignSampleShapes(w - 2 * w8 + 1, h - 2 * h8 + 1, hc, vc, shapes);
    const plat::Brush black = plat::Brush::solid(plat::rgb(0, 0, 0));
    for (plat::Rect r : shapes) {
        // The sample shapes are measured from their area's corner and are moved here to the inner
        // square's. They are drawn as outlines, so shapes that overlap remain visible.
        r.left += w8, r.right += w8, r.top += h8, r.bottom += h8;
        dc->frameRect(r, black);
    }
}

void AlignMgrAide::Enable(bool flag) {
    // A selection can change while the panel has no window; then there is nothing to enable, and
    // Activate works the state out anew.
    if (const plat::WindowId w = GetDialogWindow(); w && plat::isWindow(w))
        if (plat::WindowId apply = plat::dlgItem(w, kAlignApplyItem))
            plat::enable(apply, flag);
}

void AlignMgrAide::Activate() {
    const plat::WindowId w = Window();
    if (!w)
        return;
    plat::show(w, plat::SW_SHOW);
    plat::update(w);
    Shown();
    DialogAide::Activate();
    // The button is set from the selection as it is now; without a document the selection is null
    // and Apply is disabled.
    if (auto* manager = ObjectCast<AlignMgr>(GetManager())) {
        DocMan* document = DocManFromManager(manager);
        UpdateAlignApply(manager, document ? document->GetSelection() : nullptr);
    }
}

// The window is hidden, not destroyed, so its controls and their replaced procedures are kept for
// the next Activate. Hidden is called even when there is no window.
void AlignMgrAide::Dismiss() {
    if (const plat::WindowId w = Window())
        plat::show(w, plat::SW_HIDE);
    Hidden();
}

}  // namespace iw

/*
 * Implements two controls: a pit showing one colour, and a well that joins a pit to a drop-down
 * list button. The pit holds a reference to its colour and is driven by messages; a silent set
 * repaints, while the other sets also notify the owner. The well keeps no colour itself: it asks
 * its pit, fills the list from that colour and the document's colours, and sends a choice back to
 * the pit. The pit's notification then returns to the well, which refills the list and passes the
 * notification to its own owner.
 */
#include "Win/Panels/ColorPit.h"

#include <algorithm>
#include <memory>
#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Memory.h"
#include "Core/Object/UString.h"
#include "Core/Command/ColorCmd.h"
#include "Core/Paint/Color6.h"
#include "Win/Framework/DialogPositions.h"
#include "Core/Db/AppShell.h"
#include "Win/Framework/MApp.h"
#include "Core/Command/ColorNaming.h"
#include "Core/Command/ColorListBuilders.h"
#include "Win/Panels/ColorPanels.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Panels/ColorPanelUtilities.h"
#include "Win/Framework/DragFeedback.h"
#include "Win/Framework/ListButton.h"
#include "Core/Props/Prefs.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {

namespace colorpit_detail {

// The colour's display value as a COLORREF; the top bit set when there is
// no colour to show.
uint32_t DisplayValueOf(Object* object) {
    auto* c = ObjectCast<Color6>(object);
    // A display value uses the low 24 bits only, so the top bit cannot clash with a real colour;
    // white, for example, is 0x00FFFFFF. Callers test that bit before filling.
    if (!c)
        return 0x80000000u;
    uint16_t rgb[3] = {0, 0, 0};
    c->GetDrawRGB(rgb, 0);
    // Keeps the high byte of each 16-bit channel: 0x80FF becomes 0x80.
    return plat::rgb(uint8_t(rgb[0] >> 8), uint8_t(rgb[1] >> 8), uint8_t(rgb[2] >> 8));
}

plat::WindowId FrameWindow() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

// A null colour counts as unnamed, which DrawEntry relies on when an entry has no colour.
bool IsNamed(Color6* c) { return c && !c->GetNameText().empty(); }

intptr_t ListSend(plat::WindowId list, uint32_t code, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return plat::send(list, plat::Ev::Control, code, wparam, lparam);
}

plat::WindowId MakeWellChild(std::string_view cls, plat::WindowId parent, uint32_t style, plat::Rect rect,
                             uint32_t id) {
    plat::CreateSpec spec;
    spec.cls = std::string(cls);
    // WS_CHILD is added here, so callers pass only the styles in which the children differ.
    spec.style = style | plat::WS_CHILD;
    spec.parent = parent;
    spec.rect = rect;
    spec.id = id;
    return plat::create(spec);
}

// The process copy of the colour, named, appended to the current
// document's colour list by an AddColorsCmd; null without a document.
Color6* AddNamedProcessCopy(Color6* color) {
    DocMan* doc = GetCurrentDocMan();
    MList* list = CurrentDocColorList();
    if (!doc || !list || !color)
        return nullptr;
    OPtr<UString> name(MakeColorName(list, color, "", nullptr));
    OPtr<Color6> copy(color->ToProcessCopy());
    // Leaves before the document is touched; MenuCommand catches the ExceptionRec and the pit
    // stays as it was.
    if (!name || !copy)
        Raise(-108);
    copy->SetName(name.get());
    OPtr<MList> one(NewMList());
    one->Append(copy.get());
    OPtr<AddColorsCmd> cmd(AddColorsCmd::Create(doc, CommandName(63), list, one.get(), -1));
    cmd->SetResultColor(copy.get());
    doc->DoCommand(cmd.get());
    // The raw pointer carries no reference for the caller, who must retain it to keep it;
    // MenuCommand does so by handing it to SetAndNotify.
    return copy.get();
}

}  // namespace colorpit_detail

// ---- the pit ----

ColorPit::ColorPit(plat::WindowId window, plat::WindowId owner)
    : ProgramControl(window, owner) {
    // Ties the window to this object for as long as both exist; the destructor takes the property
    // off again.
    plat::setProp(window, kColorPitProp, reinterpret_cast<intptr_t>(this));
}

ColorPit::~ColorPit() {
    SetColorObject(nullptr);
    // The window may already be gone when the object dies, so the property is removed only from a
    // live one.
    if (plat::isWindow(GetHWND()))
        plat::removeProp(GetHWND(), kColorPitProp);
}

void ColorPit::SetColorObject(Object* c) {
    // Compares object pointers, not colour values: an equal colour in another object still
    // replaces the old one and repaints.
    if (c == color_)
        return;
    // Retaining before releasing keeps the new colour alive even if the old one held the last
    // other reference to it.
    RetainObj(c);
    ReleaseObj(color_);
    color_ = c;
    if (plat::isWindow(GetHWND()))
        plat::invalidate(GetHWND(), static_cast<const plat::Rect*>(nullptr), true);
}

// Null is ignored, so a pit cannot be emptied this way. Setting the colour it already has skips
// the repaint but still notifies the owner.
void ColorPit::SetAndNotify(Object* c) {
    if (!c)
        return;
    SetColorObject(c);
    Notify(kNotifyColorChanged, reinterpret_cast<intptr_t>(c));
}

void ColorPit::Paint() {
    plat::Rect area;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(GetHWND(), area, erase);
    if (!dc)
        return;
    plat::Rect r = plat::clientRect(GetHWND());
    uint32_t value = colorpit_detail::DisplayValueOf(color_);
    // Without a colour the interior is not filled here; the frame and the bevel are still drawn.
    if (!(value & 0x80000000u))
        dc->fillRect(r, plat::Brush::solid(value));
    dc->frameRect(r, plat::Brush::solid(plat::rgb(0, 0, 0)));
    plat::Rect in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    // The bevel needs two pixels each way inside the frame: a 4 by 4 client area leaves 2 by 2 and
    // gets one, a 3 by 3 area leaves 1 by 1 and does not.
    if (in.width() < 2 || in.height() < 2)
        return;
    plat::Brush shadow = plat::Brush::solid(plat::sysColor(plat::COLOR_BTNSHADOW));
    plat::Brush light = plat::Brush::solid(plat::sysColor(plat::COLOR_BTNHIGHLIGHT));
    dc->fillRect({in.left, in.top, in.right, in.top + 1}, shadow);
    dc->fillRect({in.left, in.top, in.left + 1, in.bottom}, shadow);
    // Drawn after the shadow, so the light edges take the two shared corners, bottom left and top
    // right.
    dc->fillRect({in.left, in.bottom - 1, in.right, in.bottom}, light);
    dc->fillRect({in.right - 1, in.top, in.right, in.bottom}, light);
}

void ColorPit::PutInMixer() {
    if (!color_)
        return;
    if (!ColorMixerWindow())
        ShowColorPanels(color_, 0);
    // Asked again because showing the panels need not have produced a mixer window.
    if (!ColorMixerWindow())
        return;
    if (auto* aide = ObjectCast<DialogAide>(FindSheetAide(classid::kColorMixerSwitcher)))
        aide->SetColor(color_, false);
    SetMixerColor(color_);
    // SetMixerColor returns early when the colour is already the mixer's, so the tints are told
    // here to cover that case too.
    ShowColorInTintPanel(color_);
}

void ColorPit::MenuCommand(uint32_t command) {
    if (!color_)
        return;
    if (command == kPitMenuMixer) {
        PutInMixer();
        return;
    }
    if (command != kPitMenuAdd)
        return;
    try {
        // An object that is not a Color6 is cast to null, and the helper then returns null, as it
        // does without a document; the pit is left unchanged.
        if (Color6* added = colorpit_detail::AddNamedProcessCopy(ObjectCast<Color6>(color_)))
            SetAndNotify(added);
    } catch (const ExceptionRec&) {
        // The pit keeps its colour.
    }
}

void ColorPit::ContextMenu() {
    if (!color_)
        return;
    plat::MenuId menu = plat::createPopupMenu();
    // Only an unnamed colour can be added from this menu; for a named one the entry is greyed.
    bool named = colorpit_detail::IsNamed(ObjectCast<Color6>(color_));
    plat::appendMenu(menu, plat::MF_STRING | (named ? plat::MF_GRAYED : 0), kPitMenuAdd,
                     LoadLanguageListString(kColorPitStrings, 1));
    plat::appendMenu(menu, plat::MF_STRING, kPitMenuMixer, LoadLanguageListString(kColorPitStrings, 2));
    // TPM_RETURNCMD delivers the choice as the return value, so the menu can be destroyed before
    // the command runs.
    uint32_t chosen = plat::trackPopup(menu, plat::TPM_RETURNCMD, plat::cursorPos(), GetHWND());
    plat::destroyMenu(menu);
    MenuCommand(chosen);
}

// True tells the caller that the event is dealt with and *result holds the answer; false leaves it
// to other handling.
bool ColorPit::Handle(plat::Event& e, intptr_t* result) {
    switch (e.kind) {
    case plat::Ev::User:
        switch (e.code) {
        case kMsgSetColorSilently:
            // Null, invalid objects and objects of other classes are ignored, yet the message
            // still counts as handled.
            if (Object* c = reinterpret_cast<Object*>(e.lparam); c && IsValidObject(c) && c->IsKindOf(classid::kColor6))
                SetColorObject(c);
            *result = 0;
            return true;
        // The sender gets a borrowed pointer, with no reference added.
        case kMsgGetColor:
            *result = reinterpret_cast<intptr_t>(color_);
            return true;
        case kMsgSetColor:
            SetAndNotify(reinterpret_cast<Object*>(e.lparam));
            *result = 0;
            return true;
        case kMsgColorDrop:
            if (auto* drop = reinterpret_cast<const DropRecord*>(e.lparam))
                SetAndNotify(drop->object);
            *result = 0;
            return true;
        default:
            return false;
        }
    case plat::Ev::Paint:
        Paint();
        *result = 0;
        return true;
    case plat::Ev::ButtonDown:
        *result = 0;
        // An empty pit swallows button presses: no notification, drag or menu.
        if (!color_)
            return true;
        if (e.code == plat::VK_LBUTTON) {
            if (e.wparam & plat::MK_CONTROL) {
                PutInMixer();
            } else {
                Notify(kNotifyPitClicked, intptr_t(e.lparam));
                // The owner may have changed the colour while handling the click, so it is tested
                // again before the drag starts.
                if (color_)
                    DragPanelItem(GetHWND(), colorpit_detail::DisplayValueOf(color_), color_);
            }
            return true;
        }
        if (e.code == plat::VK_RBUTTON) {
            ContextMenu();
            return true;
        }
        return false;
    case plat::Ev::ButtonDblClk:
        if (e.code == plat::VK_LBUTTON && color_) {
            ShowColorPanels(color_, 0);
            *result = 0;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// ---- the well ----

ColorWellControl::ColorWellControl(plat::WindowId window, plat::WindowId owner, int32_t w, int32_t h, uint32_t style)
    : ProgramControl(window, owner), variantFont_((style & 0x100) != 0) {
    // Both window classes must be registered before the children below can be created from them.
    registeredPit_ = RegisterColorPitClass();
    registeredList_ = RegisterListButtonClass();
    // The pit is a square as high as the well, followed by a gap of 3. With w = 120 and h = 20 the
    // pit spans 0 to 20 and the list button 23 to 120.
    pit_ = colorpit_detail::MakeWellChild(kColorPitClass, window, plat::WS_VISIBLE, {0, 0, h, h}, kWellPitId);
    list_ = colorpit_detail::MakeWellChild(kListButtonClass, window, plat::WS_VISIBLE | plat::WS_TABSTOP,
                                           {h + 3, 0, w, h}, kWellListButtonId);
    // The list box belongs to the list button; its handle is asked for once and used for all later
    // list messages.
    listBox_ = list_ ? plat::WindowId(plat::send(list_, plat::Ev::User, kMsgGetListBox, 0, 0)) : 0;
}

ColorWellControl::~ColorWellControl() {
    // The children go before their classes are unregistered, because a class with living windows
    // cannot be unregistered.
    if (pit_ && plat::isWindow(pit_))
        plat::destroy(pit_);
    if (list_ && plat::isWindow(list_))
        plat::destroy(list_);
    if (registeredPit_)
        UnregisterColorPitClass();
    if (registeredList_)
        UnregisterListButtonClass();
}

// The pit is the one holder of the colour, so it is asked each time; the result is borrowed, and
// null when the pit is empty.
Color6* ColorWellControl::GetPitColor() const {
    return ObjectCast<Color6>(reinterpret_cast<Object*>(plat::send(pit_, plat::Ev::User, kMsgGetColor, 0, 0)));
}

// Rebuilds the list with an unnamed pit colour first, then the document's colours in order. With
// three document colours and an unnamed pit colour the entries are 0 to 3 and chosen_ becomes 0;
// if the pit holds the second document colour, there are three entries and chosen_ becomes 1.
void ColorWellControl::FillList() {
    namespace cp = colorpit_detail;
    if (!plat::isWindow(listBox_))
        return;
    cp::ListSend(listBox_, plat::LB_RESETCONTENT);
    Color6* color = GetPitColor();
    auto add = [this](Object* data) {
        // Entries get no text of their own; DrawEntry takes the name from the colour in the item
        // data. That data is a plain pointer without a reference, and the list is refilled
        // whenever it is about to drop.
        intptr_t at = cp::ListSend(listBox_, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(""));
        if (at >= 0)
            cp::ListSend(listBox_, plat::LB_SETITEMDATA, uintptr_t(at), reinterpret_cast<intptr_t>(data));
    };
    if (color && !cp::IsNamed(color))
        add(color);
    if (MList* list = GetCurrentDocMan() ? CurrentDocColorList() : nullptr)
        for (int32_t i = 0; i < list->Count(); ++i)
            add(list->At(i));
    if (color) {
        // Searches by item data, that is by object pointer, so an equal colour held in a different
        // object is not found.
        intptr_t found = plat::send(list_, plat::Ev::User, kMsgFindItemData, 0, reinterpret_cast<intptr_t>(color));
        if (found >= 0) {
            chosen_ = int32_t(found);
            cp::ListSend(listBox_, plat::LB_SETCURSEL, uintptr_t(found));
        } else {
            // A named colour that is not the document's own object: the pit
            // takes an unnamed clone of it.
            chosen_ = 0;
            OPtr<Color6> clone(static_cast<Color6*>(color->Clone()));
            if (clone) {
                OPtr<UString> empty(NewUString());
                clone->SetName(empty.get());
                // Sent silently and straight to the pit, so the owner is not notified and FillList
                // is not entered again.
                plat::send(pit_, plat::Ev::User, kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(clone.get()));
            }
        }
    }
    plat::invalidate(list_, static_cast<const plat::Rect*>(nullptr), true);
}

// A named entry goes to the pit at once. The unnamed entry has to join the colour list first:
// directly when Ctrl is held, otherwise through the naming dialog.
void ColorWellControl::EntryChosen() {
    namespace cp = colorpit_detail;
    intptr_t sel = cp::ListSend(listBox_, plat::LB_GETCURSEL);
    if (sel < 0)
        return;
    auto* color = ObjectCast<Color6>(reinterpret_cast<Object*>(cp::ListSend(listBox_, plat::LB_GETITEMDATA, uintptr_t(sel))));
    if (!color)
        return;
    if (cp::IsNamed(color)) {
        chosen_ = int32_t(sel);
        // Not the silent message: the pit must notify, since that is how the well's owner learns
        // of the choice.
        plat::send(pit_, plat::Ev::User, kMsgSetColor, 0, reinterpret_cast<intptr_t>(color));
    } else if (plat::keyState(plat::VK_CONTROL) < 0) {
        if (Color6* added = ColorWell::AddToColorList(color, nullptr, GetPrefBool("SpotColor")))
            plat::send(pit_, plat::Ev::User, kMsgSetColor, 0, reinterpret_cast<intptr_t>(added));
    } else {
        RunNamingDialog();
    }
}

void ColorWellControl::RunNamingDialog() {
    plat::WindowId pit = pit_;
    Color6* result = nullptr;
    // The handler writes result by reference, so the dialog has to finish before this function
    // reads it below.
    RunResourceDialog(kNameColorDialog, colorpit_detail::FrameWindow(), 0, [pit, &result](plat::Event& e) -> intptr_t {
        try {
            plat::WindowId dlg = e.window;
            auto* color = ObjectCast<Color6>(reinterpret_cast<Object*>(plat::send(pit, plat::Ev::User, kMsgGetColor, 0, 0)));
            MList* list = CurrentDocColorList();
            if (e.kind == plat::Ev::InitDialog) {
                // With no colour, document or list the fields are left unfilled.
                if (!color || !GetCurrentDocMan() || !list)
                    return 1;
                CenterWindowOnFrame(dlg);
                plat::send(plat::dlgItem(dlg, 101), plat::Ev::User, kMsgSetColorSilently, 0,
                           reinterpret_cast<intptr_t>(color));
                plat::checkRadioButton(dlg, 200, 201, GetPrefBool("SpotColor") ? 201 : 200);
                OPtr<UString> name(MakeColorName(list, color, "", nullptr));
                plat::setText(plat::dlgItem(dlg, 100), name ? name->GetString() : std::string());
                plat::setFocus(plat::dlgItem(dlg, 100));
                // Returning 0 after setting the focus keeps the dialog manager from moving it to
                // its default control.
                return 0;
            }
            // Commands 1 and 2 are the standard OK and Cancel ids.
            if (e.kind == plat::Ev::Command && plat::loWord(e.wparam) == 1) {
                // Takes the colour from the dialog's own pit, item 101, and not from the well's
                // pit.
                auto* shown = ObjectCast<Color6>(
                    reinterpret_cast<Object*>(plat::send(plat::dlgItem(dlg, 101), plat::Ev::User, kMsgGetColor, 0, 0)));
                if (shown) {
                    bool spot = plat::isDlgButtonChecked(dlg, 201) == plat::BST_CHECKED;
                    // Stored for the next time: the dialog presets its radio buttons from it, and
                    // the Ctrl shortcut in EntryChosen uses it without asking.
                    SetPrefByName("SpotColor", spot ? "Yes" : "No");
                    std::string text = plat::text(plat::dlgItem(dlg, 100)).substr(0, 127);
                    result = ColorWell::AddToColorList(shown, text.c_str(), spot);
                }
                plat::endDialog(dlg, 1);
                return 1;
            }
            if (e.kind == plat::Ev::Command && plat::loWord(e.wparam) == 2) {
                plat::endDialog(dlg, 2);
                return 1;
            }
            return 0;
        } catch (...) {
            // Exceptions stop here instead of passing through the window procedure. If adding the
            // colour throws, endDialog is not reached and the dialog stays open.
            return 0;
        }
    });
    // Null after Cancel or when nothing was added; the pit then keeps its colour and the owner
    // hears nothing.
    if (result)
        plat::send(pit_, plat::Ev::User, kMsgSetColor, 0, reinterpret_cast<intptr_t>(result));
}

void ColorWellControl::DrawFace(const plat::DrawItemStruct& item, Color6* color) {
    if (!color || !item.dc)
        return;
    plat::DC& dc = *item.dc;
    dc.setFont(GetDialogFont(color->IsSpot(nullptr) ? 1 : 2, variantFont_));
    dc.setBkMode(plat::TRANSPARENT);
    dc.setTextColor(plat::sysColor(plat::isEnabled(list_) ? plat::COLOR_BTNTEXT : plat::COLOR_GRAYTEXT));
    // Leaves 16 pixels free at the right; longer names end in an ellipsis inside the remaining
    // width.
    plat::Rect r{item.rect.left, item.rect.top + 2, item.rect.right - 16, item.rect.bottom};
    plat::drawText(dc, color->GetNameText().substr(0, 127), r,
                   plat::DT_LEFT | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_END_ELLIPSIS | plat::DT_NOPREFIX);
}

// Divides the row by its height h: the check mark in the first h, the swatch in the second, the
// text from 2h on. With h = 20 the mark spans 4 to 16, the swatch 23 to 37, and the text starts at
// 40.
void ColorWellControl::DrawEntry(const plat::DrawItemStruct& item, Color6* color) {
    if (!item.dc)
        return;
    plat::DC& dc = *item.dc;
    const plat::Rect& rc = item.rect;
    int32_t h = rc.bottom - rc.top;
    bool selected = (item.itemState & plat::ODS_SELECTED) != 0;
    plat::Rect textRect{rc.left + 2 * h, rc.top, rc.right, rc.bottom};
    // Inverting twice restores the pixels, so this works only because a full draw ends by
    // inverting the text of a selected row.
    if (!(item.itemAction & plat::ODA_DRAWENTIRE)) {
        // A selection change only inverts the text.
        dc.invertRect(textRect);
        return;
    }
    plat::Pen pen{plat::PS_SOLID, 1, plat::sysColor(plat::COLOR_WINDOWTEXT)};
    dc.fillRect(rc, plat::Brush::solid(plat::sysColor(plat::COLOR_WINDOW)));
    bool unnamed = !colorpit_detail::IsNamed(color);
    // The unnamed entry shows the same string as the pit menu's add command, and the double line
    // below sets it apart from the document's colours.
    std::string text = unnamed ? LoadLanguageListString(kColorPitStrings, 1) : color->GetNameText();
    if (unnamed) {
        plat::Pen old = dc.setPen(pen);
        dc.moveTo({rc.left, rc.bottom - 2});
        dc.lineTo({rc.right, rc.bottom - 2});
        dc.setPen(plat::Pen{plat::PS_SOLID, 1, plat::rgb(255, 255, 255)});
        dc.moveTo({rc.left, rc.bottom - 1});
        dc.lineTo({rc.right, rc.bottom - 1});
        dc.setPen(old);
    }
    uint32_t value = colorpit_detail::DisplayValueOf(color);
    if (!(value & 0x80000000u))
        dc.fillRect({rc.left + h + 3, rc.top - 1 + 3, rc.left + 2 * h - 3, rc.bottom - 1 - 3}, plat::Brush::solid(value));
    // Marks the entry FillList or EntryChosen recorded, which can differ from the highlighted row
    // while the user moves through the list.
    if (item.itemId == chosen_) {
        int32_t x0 = rc.left + 4, y0 = rc.top - 2 + 4, x1 = rc.left + h - 4, y1 = rc.bottom - 2 - 4;
        plat::Pen old = dc.setPen(pen);
        // The second pass runs one pixel higher to thicken the stroke. For a row with top 0 and h
        // = 20, the first pass joins (4, 9), (8, 14) and (16, 6).
        for (int32_t pass = 0; pass < 2; ++pass) {
            dc.moveTo({x0, y0 + (y1 - y0) * 65 / 100 - pass});
            dc.lineTo({x0 + (x1 - x0) / 3, y1 - pass});
            dc.lineTo({x1, y0 + (y1 - y0) / 3 - pass});
        }
        dc.setPen(old);
    }
    dc.setFont(GetDialogFont(color && color->IsSpot(nullptr) ? 1 : 2, variantFont_));
    dc.setBkMode(plat::TRANSPARENT);
    dc.setTextColor(plat::sysColor(plat::COLOR_WINDOWTEXT));
    plat::Rect tr = textRect;
    plat::drawText(dc, text, tr, plat::DT_LEFT | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
    // Comes after the text, so that background and letters are inverted together.
    if (selected)
        dc.invertRect(textRect);
}

void ColorWellControl::DrawItem(const plat::DrawItemStruct& item) {
    Color6* pitColor = GetPitColor();
    // The list button and its list box both send draw requests here. Only a request from the list
    // box while the list is shown draws an entry; the rest draw the button's face with the pit's
    // colour.
    if (plat::send(list_, plat::Ev::User, kMsgIsListShown, 0, 0) && item.item == listBox_) {
        // A negative id means there is no entry to draw, as with an empty list.
        if (item.itemId >= 0)
            DrawEntry(item, ObjectCast<Color6>(reinterpret_cast<Object*>(item.itemData)));
    } else {
        DrawFace(item, pitColor);
    }
}

bool ColorWellControl::Handle(plat::Event& e, intptr_t* result) {
    switch (e.kind) {
    case plat::Ev::User:
        if (e.code == kMsgSetColorSilently) {
            *result = plat::send(pit_, e.kind, e.code, e.wparam, e.lparam);
            // The pit must have the new colour first, because FillList reads it back to place the
            // selection.
            FillList();
            return true;
        }
        if (e.code == kMsgGetColor) {
            *result = plat::send(pit_, e.kind, e.code, e.wparam, e.lparam);
            return true;
        }
        return false;
    case plat::Ev::Command:
        *result = 0;
        // The pit's id is accepted from either the event code or the low word of wparam.
        if (e.code == kWellPitId || plat::loWord(e.wparam) == kWellPitId) {
            // Refilled before the owner is told, so the list and chosen_ already match the new
            // colour when the owner reacts.
            FillList();
            // The pit's notifications reach the owner with the well's id.
            Notify(plat::hiWord(e.wparam), e.lparam);
            return true;
        }
        if (plat::loWord(e.wparam) == kWellListButtonId) {
            // Filling just before the drop picks up colours added to or removed from the document
            // since the last time.
            if (plat::hiWord(e.wparam) == kNotifyListDropping)
                FillList();
            else if (plat::hiWord(e.wparam) == kNotifyListChosen)
                EntryChosen();
            return true;
        }
        return false;
    case plat::Ev::DrawItem:
        if (auto* item = reinterpret_cast<const plat::DrawItemStruct*>(e.lparam)) {
            DrawItem(*item);
            *result = 1;
            return true;
        }
        return false;
    case plat::Ev::Enable:
    case plat::Ev::Paint:
        *result = plat::defaultProc(e);
        // Updates both children at once after the default handling, so they do not wait for their
        // own paint events.
        plat::update(pit_);
        plat::update(list_);
        return true;
    default:
        return false;
    }
}

// Gives the framework one maker for each control. The window's parent becomes the owner that
// receives notifications, and the well also takes its layout size and its font variant (style bit
// 0x100) from the creation data.
void InstallColorControls() {
    ColorControlMakers makers;
    makers.colorPit = [](plat::WindowId w, const plat::CreateSpec& s) { new ColorPit(w, s.parent); };
    makers.colorWell = [](plat::WindowId w, const plat::CreateSpec& s) {
        new ColorWellControl(w, s.parent, s.rect.width(), s.rect.height(), s.style);
    };
    SetColorControlMakers(makers);
}

}  // namespace iw

/*
 * Drives the find-and-replace panel for graphics. FindMgr listens to the document and passes
 * changed colours, styles and document presence on to FindMgrAide, which holds a find tab and a
 * replace tab, each with one sub sheet per attribute. Choosing an attribute shows the sub sheet of
 * the same index; the run button makes RunFind or RunReplace read that sheet's controls by number
 * and hand them, with the scope, to a search or change function. Captured graphics and the style
 * names are kept in the aide, since sheets on both tabs draw on them. Entry order, sheet order and
 * case numbers must therefore stay in step.
 */
#include "Win/Panels/GraphicFindPanel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Core/Command/GraphicReplace.h"
#include "Core/Command/PasteBd.h"
#include "Core/Command/Paster.h"
#include "Core/Db/Group.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Db/Symbols.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/FontNameList.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/ErrorTexts.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/CustomControl.h"
#include "Core/Render/CIwFont.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/DklIterator.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/HelpHook.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Panels/PageAides.h"
#include "Win/Panels/PanelGroups.h"
#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(FindMgr);
IW_REGISTER_CLASS(FindMgrAide);

namespace findpanel_detail {

// The code works with the positions of entries in these lists, not with their texts. Reordering
// 25200 or 25207, for example, would show the wrong sub sheet and run the wrong case in RunReplace
// or RunFind.
constexpr int32_t kReplaceAttributes = 25200, kScopes = 25201, kFillStrokeChoice = 25202, kAnyFont = 25203,
                  kStyleChoice = 25205, kRemovalKinds = 25206, kFindAttributes = 25207, kBlendMethods = 25208,
                  kTextEffects = 25209, kElementKinds = 25210, kNewStyleChoice = 25211, kFillKinds = 25212,
                  kStrokeKinds = 25215, kGraduatedKinds = 25217, kResultTexts = 25218, kSizeList = 24400,
                  kLineScreens = 20232;
// A sub sheet passes a request with this code to its parent window; the tabs answer it with their
// own help topic.
constexpr uint32_t kContextHelpRequest = 32769;

// Gives 0 for a null or dead sheet, so callers need to test only the window.
plat::WindowId Window(KUISheet* sheet) {
    return sheet && KUISheetIsLive(sheet) ? sheet->GetHandle() : 0;
}

void FillFromList(plat::WindowId w, uint32_t id, int32_t list, int32_t select) {
    FillComboFromStrings(w, id, list, -1);
    SetDlgComboSel(w, id, select);
}

void AddText(plat::WindowId w, uint32_t id, const std::string& text) {
    plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
}

// The stock widths, in points.
void FillStockWidths(plat::WindowId w, uint32_t id) {
    // The parse call comes before the table is read in the next line.
    ParseStockLineWeights();
    const Fixed* widths = StockLineWeights();
    // A negative width ends the table early, and 63 entries are the upper limit; a null table adds
    // nothing.
    for (int32_t i = 0; widths && i < 63 && widths[i] >= 0; ++i)
        AddText(w, id, FixedToText(widths[i]));
    // The field starts blank instead of showing the first width, so the user has to choose or type
    // a value.
    plat::setDlgItemText(w, id, "");
}

// Cuts the text to kMaxCriterionText bytes, so longer input is shortened without notice before it
// is compared, parsed or searched for.
std::string Text(plat::WindowId w, uint32_t id) {
    std::string text = plat::dlgItemText(w, id);
    if (text.size() > kMaxCriterionText)
        text.resize(kMaxCriterionText);
    return text;
}

// The result of the parse is not passed on; a caller learns about the field only from what the
// returned value holds, as IntegerValue does with Present().
CriterionValue Value(plat::WindowId w, uint32_t id) {
    CriterionValue v;
    ParseCriterionValue(Text(w, id), &v);
    return v;
}

// For counts such as path points or blend steps. The shift turns 16.16 into a whole number and
// drops the fraction: 3.75 is 245760, and 245760 >> 16 gives 3. The value's comparison operator is
// left as parsed.
CriterionValue IntegerValue(plat::WindowId w, uint32_t id) {
    CriterionValue v = Value(w, id);
    if (v.Present())
        v.value >>= 16;
    return v;
}

// Fill (1), stroke (2) or both (3) by the entries of list 25202.
int16_t Which(plat::WindowId w, uint32_t id) {
    // Every result other than 0 and 1 counts as both, which includes a box without a selection.
    const int32_t sel = GetDlgComboSel(w, id);
    return sel == 0 ? kFindFillBit : sel == 1 ? kFindStrokeBit : int16_t(kFindFillBit | kFindStrokeBit);
}

// The control answers the message with an object pointer; the cast turns anything that is not a
// Color6 into null, so callers must expect null.
Color6* WellColor(plat::WindowId w, uint32_t id) {
    auto* color = reinterpret_cast<Object*>(plat::sendDlgItem(w, id, plat::Ev::User, kMsgGetColor, 0, 0));
    return ObjectCast<Color6>(color);
}

// The colour is set by the silent message, so the repaint is requested here, without erasing the
// background first.
void SetWell(plat::WindowId w, uint32_t id, Object* color) {
    plat::sendDlgItem(w, id, plat::Ev::User, kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(color));
    plat::invalidate(plat::dlgItem(w, id), static_cast<const plat::Rect*>(nullptr), false);
}

// Null at any step, whether document, block or list, ends in a null list, which callers treat like
// a list without colours.
MList* DocumentColors(DocMan* doc) {
    Block* block = doc ? doc->AccessBlock() : nullptr;
    return block ? block->GetColorList() : nullptr;
}

// A family typed or chosen; the first entry ("any") and an empty text mean
// any family.
std::string Family(plat::WindowId w, uint32_t id) {
    // The any entry is recognised by its text in the current language, because the box also
    // accepts typed names and a selection index would not cover those.
    std::string text = Text(w, id);
    if (text == LoadLanguageListString(kAnyFont, 1))
        return {};
    return text;
}

// The any-family entry, then the installed families by name.
void FillFamilies(plat::WindowId w, uint32_t id) {
    FillFromList(w, id, kAnyFont, 0);
    // The names are collected first because the iterator's order is not relied on and families may
    // repeat.
    std::vector<std::string> names;
    IDklIterator* it = nullptr;
    if (CIwFontMgr* fonts = GetFontMgr(); fonts && fonts->EnumFamilies(&it) == kFontResultOk && it) {
        Object* value = nullptr;
        for (int32_t r = it->First(&value); r == kFontResultOk && value; r = it->Next(&value))
            names.push_back(static_cast<CIwFontFamily*>(value)->NameText());
        it->Release();
    }
    // Sorting must come before unique, which removes equal names only where they stand next to
    // each other.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& n : names)
        AddText(w, id, n);
    SetDlgComboSel(w, id, 0);
}

void ShowItem(plat::WindowId w, uint32_t id, bool show) {
    plat::show(plat::dlgItem(w, id), show ? plat::SW_SHOW : plat::SW_HIDE);
}

// In the editions for Japanese, Chinese and Korean the style boxes take the
// size box's heights (its field and its entries) and the dialog font of
// kind 1.
void FitStyleBoxes(plat::WindowId w, std::initializer_list<uint32_t> styles, uint32_t size) {
    // Other editions keep the heights and font the dialog template gave the boxes.
    if (!IsCJKEdition())
        return;
    const plat::WindowId sizeBox = plat::dlgItem(w, size);
    if (!sizeBox)
        return;
    // For a combo box, index -1 addresses the selection field and index 0 the entries of the list,
    // so two separate heights are read and set.
    const intptr_t field = plat::send(sizeBox, plat::Ev::Control, plat::CB_GETITEMHEIGHT, uintptr_t(-1), 0);
    const intptr_t entries = plat::send(sizeBox, plat::Ev::Control, plat::CB_GETITEMHEIGHT, 0, 0);
    const plat::Font font = GetDialogFont(1);
    for (uint32_t id : styles) {
        const plat::WindowId box = plat::dlgItem(w, id);
        if (!box)
            continue;
        // The font is set before the heights, so that the heights copied from the size box have
        // the last word over any sizing the box does for its font.
        plat::send(box, plat::Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&font), 1);
        // A height of 0 or the error value -1 is not copied; the box then keeps its own.
        if (field > 0)
            plat::send(box, plat::Ev::Control, plat::CB_SETITEMHEIGHT, uintptr_t(-1), field);
        if (entries > 0)
            plat::send(box, plat::Ev::Control, plat::CB_SETITEMHEIGHT, 0, entries);
    }
}

// The style chosen last in the font sheets' style boxes (-1: none yet).
struct StyleChoiceState : RuntimeState {
    int32_t last = -1;
};
// Returns a reference; ResolveStyleChoice and the test reset write through it.
int32_t& LastStyle() { return Runtime::Get().State<StyleChoiceState>().last; }

}  // namespace findpanel_detail

namespace fpd = findpanel_detail;

// Bit n stands for style n: a family with styles 0 and 2 gives 1 | 4 = 5. An empty name, the any
// entry and a family the font manager does not find give 15, so that no style is ruled out for
// them.
uint8_t FamilyStyleBits(const std::string& family) {
    constexpr uint8_t kAll = 0xF;
    if (family.empty() || family == LoadLanguageListString(fpd::kAnyFont, 1))
        return kAll;
    CIwFontMgr* fonts = GetFontMgr();
    CIwFontFamily* found = nullptr;
    // A typed name may match no installed family, so a failed lookup is an ordinary case here and
    // not an error.
    if (!fonts || fonts->FindFamily(family.c_str(), &found, nullptr) != 0 || !found)
        return kAll;
    uint8_t bits = 0;
    for (int16_t style = 0; style < 4; ++style) {
        bool has = false;
        if (found->HasStyle(style, &has) == 0 && has)
            bits = uint8_t(bits | (1u << style));
    }
    ReleaseObj(found);  // the font manager hands the family back retained
    // A family that reports none of the four styles is treated as having them all; otherwise every
    // entry would be drawn grey and no choice could be resolved.
    return bits ? bits : kAll;
}

// Tries the chosen style, then the one remembered last, then the lowest the family has. With
// styles 5 (0 and 2) and choice 1, a remembered 2 gives 2; with nothing remembered the result is
// 0. A choice outside 0 to 3 gives -1, the any entry, and leaves the memory alone.
int32_t ResolveStyleChoice(uint8_t familyStyles, int32_t chosenStyle) {
    if (chosenStyle < 0 || chosenStyle > 3)
        return -1;
    // The range test comes before the shift, so the initial -1 of the remembered style is simply
    // not available and is never used as a shift count.
    auto has = [&](int32_t style) { return style >= 0 && style <= 3 && (familyStyles & (1u << style)); };
    if (has(chosenStyle)) {
        // Only a style the family really has is remembered. A fallback is not, so going back to a
        // richer family can restore what the user picked.
        fpd::LastStyle() = chosenStyle;
        return chosenStyle;
    }
    if (has(fpd::LastStyle()))
        return fpd::LastStyle();
    for (int32_t style = 0; style < 4; ++style)
        if (has(style))
            return style;
    // Reached only when the four low bits are all clear, which FamilyStyleBits does not return.
    return chosenStyle;
}

// Puts back the initial state, so that one test's choice does not steer the fallback in the next.
void ResetStyleChoiceForTesting() { fpd::LastStyle() = -1; }

// Paints one entry of an owner-drawn style box. An empty box asks with item -1, and then nothing
// is drawn.
void DrawStyleEntry(const plat::DrawItemStruct& item, const std::string& text, uint8_t familyStyles) {
    if (!item.dc || item.itemId < 0)
        return;
    plat::DC& dc = *item.dc;
    // Entry 0 is the any entry, so the entries sit one above the styles. With familyStyles 5,
    // entry 2 is style 1, whose bit 2 is clear, and it is drawn grey; entry 0 becomes -1 and
    // counts as available.
    const int32_t style = item.itemId - 1;
    const bool available = style < 0 || style > 3 || (familyStyles & (1u << style));
    const bool selected = (item.itemState & plat::ODS_SELECTED) != 0;
    const bool disabled = !available || (item.itemState & plat::ODS_DISABLED);
    const plat::Color back = plat::sysColor(selected ? plat::COLOR_HIGHLIGHT : plat::COLOR_WINDOW);
    // Unavailable wins over selected for the text, while the background still shows the highlight,
    // so a missing style stays recognisable under the cursor.
    const plat::Color fore = disabled   ? plat::sysColor(plat::COLOR_GRAYTEXT)
                             : selected ? plat::sysColor(plat::COLOR_HIGHLIGHTTEXT)
                                        : plat::sysColor(plat::COLOR_WINDOWTEXT);
    // FitStyleBoxes gives the boxes the same font; the DC needs it too, because the entry is drawn
    // here.
    if (IsCJKEdition())
        dc.setFont(GetDialogFont(1));
    dc.setTextColor(fore);
    dc.setBkColor(back);
    dc.setBkMode(plat::OPAQUE);
    // ETO_OPAQUE fills the whole entry with the background colour set above, so no separate erase
    // is needed; ETO_CLIPPED keeps long names inside the entry.
    dc.extTextOut({item.rect.left + 2, item.rect.top}, plat::ETO_CLIPPED | plat::ETO_OPAQUE, &item.rect, text);
    if (item.itemState & plat::ODS_FOCUS)
        plat::drawFocusRect(dc, item.rect);
}

// ---- Captured graphics

namespace findpanel_detail {

// Visits the element itself before its children, to any depth. The element must not be null. The
// child count is read again on each pass, so the visitor should not add or remove children.
void ForEachInstance(Element* e, const std::function<void(SymbolInstance*)>& visit) {
    if (auto* instance = ObjectCast<SymbolInstance>(e))
        visit(instance);
    for (int16_t i = 0; i < e->GetCount(); ++i)
        if (Element* child = e->GetElem(i))
            ForEachInstance(child, visit);
}

// The union of the visible boxes of the block's layers; false when the
// artwork is empty.
bool ArtworkBox(Block* block, FixedRect* box) {
    // A missing block is handled like one without layers: the loop does not run and the result is
    // false.
    MList* layers = block ? block->GetLayers() : nullptr;
    bool any = false;
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Element>(layers->At(i));
        FixedRect r{};
        // Layers without elements, without a box or with an inverted box are left out; their
        // numbers would otherwise stretch the union. The first layer that counts sets the box,
        // later ones widen it: 0,0 to 10,10 and 5,-2 to 8,20 give 0,-2 to 10,20.
        if (!layer || layer->GetCount() == 0 || !layer->GetBBox(3, &r) || r.x1 < r.x0 || r.y1 < r.y0)
            continue;
        *box = any ? FixedRect{std::min(box->x0, r.x0), std::min(box->y0, r.y0), std::max(box->x1, r.x1),
                               std::max(box->y1, r.y1)}
                   : r;
        any = true;
    }
    // On false the caller's box has not been written.
    return any;
}

// A prepared graphic is dropped after its one find or replace: its
// instances come off their symbols again, so that a captured graphic never
// counts as a use of a symbol.
void DropPreparedGraphic(Group* group) {
    // The counterpart of the registration in PrepareClipboardGraphic. It has to run while the
    // group is still held, as it walks the group's elements; null is accepted because preparing
    // may have given no group.
    if (!group)
        return;
    ForEachInstance(group, [](SymbolInstance* instance) {
        if (SymbolClass* symbol = instance->GetSymbol())
            symbol->UnregisterInstance(instance);
    });
}

}  // namespace findpanel_detail

// Pastes the captured contents into a loose group made for the target document, so that the search
// compares like with like. Missing contents or document, an empty paste and a failure all give
// null. A group that is returned has its symbol instances registered and must go through
// DropPreparedGraphic before it is released.
OPtr<Group> PrepareClipboardGraphic(Object* contents, DocMan* document) {
    Block* source = ClipboardBlock(contents);
    if (!source || !document)
        return nullptr;
    try {
        OPtr<Group> group;
        {
            // The group is created with the target document as current; the braces end that
            // setting before the paste, which is given the document directly.
            CurrentDocContextScope scope(document);
            group = OPtr<Group>(NewGroup());
        }
        // The identity matrix keeps the graphic at its captured size and angle, which the
        // comparison or replacement then works with.
        TransformRecord identity;
        identity.matrix = kIdentityMatrix;
        OPtr<Paster> paster(NewPaster(document, source, group.get(), identity, nullptr, false, 31));
        paster->Paste();
        group->InvalidateBBox();
        FixedRect box{};
        group->GetBBox(0, &box);
        // The instances are registered with their symbols for as long as the group is in use; an
        // instance without a symbol is skipped.
        fpd::ForEachInstance(group.get(), [](SymbolInstance* instance) {
            if (SymbolClass* symbol = instance->GetSymbol())
                symbol->RegisterInstance(instance);
        });
        // A group without elements holds no instances, so returning null at this point leaves no
        // registration behind.
        if (group->GetCount() == 0)
            return nullptr;
        return group;
    } catch (const ExceptionRec& x) {
        // The error is shown here, so the caller sees just a null group and goes on with it as
        // with a missing capture.
        PostError(x.code(), x.context(), nullptr);
        return nullptr;
    }
}

// Fits the artwork into the control with its proportions kept and centres it. In a 108 by 58
// client, artwork of 200 by 50 points has 100 by 50 pixels of room, so the scale is 0.5. The
// bitmap becomes 102 by 27 pixels and is placed at 3,15.
void DrawGraphicPreview(plat::DC& dc, const plat::Rect& client, Object* contents) {
    // Background and frame come first, so they remain when there is no artwork, no room or a
    // drawing that throws.
    dc.fillRect(client, plat::Brush::solid(plat::rgb(255, 255, 255)));
    dc.frameRect(client, plat::Brush::solid(plat::rgb(0, 0, 0)));
    FixedRect box{};
    Block* block = ClipboardBlock(contents);
    if (!block || !fpd::ArtworkBox(block, &box))
        return;
    // At least one point per side: a purely horizontal or vertical line has a side of 0, and the
    // scale below divides by both.
    const double artWidth = std::max(1.0, FixedToDouble(box.x1) - FixedToDouble(box.x0));
    const double artHeight = std::max(1.0, FixedToDouble(box.y1) - FixedToDouble(box.y0));
    // Eight pixels less than the client leaves a margin of four on each side, of which the extra
    // pixel below uses one.
    const int32_t roomX = client.right - client.left - 8, roomY = client.bottom - client.top - 8;
    if (roomX <= 0 || roomY <= 0)
        return;
    const double scale = std::min(roomX / artWidth, roomY / artHeight);
    // One pixel more on each side, so that strokes on the artwork's edges
    // are not cut where the scaled sides round down.
    const double pad = 1.0 / scale;
    // Rounding up can go past the room by a pixel; the clamp keeps the bitmap within the room plus
    // the two extra pixels, and so inside the frame.
    const auto width = std::clamp<int32_t>(int32_t(std::ceil(artWidth * scale)) + 2, 1, roomX + 2);
    const auto height = std::clamp<int32_t>(int32_t(std::ceil(artHeight * scale)) + 2, 1, roomY + 2);
    box.x0 -= DoubleToFixed(pad);
    box.y0 -= DoubleToFixed(pad);
    // The far sides are measured from the shifted near sides, with the sizes after the one-point
    // minimum, so box and bitmap cover the same area: 204 points at 0.5 are 102 pixels.
    box.x1 = box.x0 + DoubleToFixed(artWidth + 2 * pad);
    box.y1 = box.y0 + DoubleToFixed(artHeight + 2 * pad);
    // The layers are rendered off screen and then copied in one go, so a drawing that fails does
    // not leave a half-painted picture.
    const plat::Bitmap picture = DrawElementsToBitmap(block->GetLayers(), box, DoubleToFixed(scale), width, height);
    auto source = plat::DC::onBitmap(picture);
    const int32_t left = client.left + (client.right - client.left - width) / 2;
    const int32_t top = client.top + (client.bottom - client.top - height) / 2;
    dc.bitBlt(plat::Rect{left, top, left + width, top + height}, source.get(), plat::Point{0, 0}, plat::SRCCOPY);
}

// ---- FindMgr

FindMgr* NewFindMgr() {
    // Construction takes two steps; if Init throws, the manager is deleted before the exception
    // goes on, so the caller gets either an initialised manager or none.
    auto* manager = new FindMgr();
    try {
        manager->Init(classid::kFindMgr);
    } catch (...) {
        delete manager;
        throw;
    }
    return manager;
}

// The names subscribed here are the ones Notify tells apart; a further name needs a branch there
// as well.
void FindMgr::AttachDocument() {
    DocPanel::AttachDocument();
    Subscribe(MNameIntern("ColorList"), 1, true);
    Subscribe(MNameIntern("StyleList"), 1, true);
    Subscribe(MNameIntern("DocMan"), 1, true);
}

// Interned names can be compared by pointer. Without an aide the change is dropped, which loses
// nothing for styles and document presence, because InitAide reads both afresh.
void FindMgr::Notify(Object* key, Object* value) {
    DocPanel::Notify(key, value);
    auto* aide = ObjectCast<FindMgrAide>(PeekAide());
    if (!aide)
        return;
    // A value that is null or not a list reaches the aide as null, which empties the style names.
    if (key == MNameIntern("StyleList"))
        aide->RefreshStyleNames(ObjectCast<MList>(value));
    else if (key == MNameIntern("ColorList"))
        aide->RefreshColorWells(ObjectCast<MList>(value));
    else if (key == MNameIntern("DocMan"))
        aide->Enable(value != nullptr);
}

Object* FindMgr::CreateAide() { return MakePageAide<FindMgrAide>(this, classid::kFindMgrAide); }

// The manager is the reporter that Scope puts into each search, and this call carries the count on
// to the tabs.
void FindMgr::ShowResultCount(int32_t count, bool found) {
    if (auto* aide = ObjectCast<FindMgrAide>(PeekAide()))
        aide->ShowResultCount(count, found);
}

// ---- FindMgrAide

FindMgrAide::~FindMgrAide() {
    // Each slot is emptied before its sheet is destroyed, so that events sent during the
    // destruction find no tab in the aide; FindTabEvent also clears findTab_ on Destroy.
    for (KUISheet** slot : {&findTab_, &replaceTab_}) {
        KUISheet* sheet = std::exchange(*slot, nullptr);
        if (!sheet || !KUISheetIsLive(sheet))
            continue;
        // Keeps the aide from holding on to a sheet that is about to go.
        if (sheet == GetSheet())
            SetSheet(nullptr);
        // The sheet leaves its tab panel before it is destroyed, so the panel does not keep a
        // pointer to it.
        if (KUITabPanel* panel = sheet->GetKUITabPanel())
            panel->RemovePanelSheet(sheet);
        // A sheet that has a window goes by way of destroying the window; one without has to be
        // deleted directly.
        if (plat::WindowId w = sheet->GetHandle(); w && plat::isWindow(w))
            plat::destroy(w);
        else
            delete sheet;
    }
    // The base class destructor runs after this one and must find neither the sheet nor the
    // window.
    SetSheet(nullptr);
    SetDialogWindow(0);
}

// Builds the replace tab first and takes the panel from it, then loads that tab's sub sheets, the
// find tab and the find tab's sub sheets. Sub sheets are selected once all are loaded, and the
// document's state is applied last, when the controls exist.
VeltoAide* FindMgrAide::InitAide(int32_t classId) {
    DialogAide::InitAide(classId);
    KUITabPanel* panel = LoadPanelSheet(kReplaceTabTemplate, this, nullptr, nullptr, true);
    KUISheet* sheet = GetSheet();
    // Without a panel or sheet the aide is returned with no tabs; the other methods test the tab
    // pointers for this case.
    if (!panel || !sheet)
        return this;
    panel->SetSheetUID(panel->GetSheetIndex(sheet), classid::kFindMgr);
    panel->SetTabDragFlag(0);
    replaceTab_ = sheet;
    // The procedures below hold a plain pointer and can be called after the aide has gone, so each
    // one tests it with IsValidObject first.
    FindMgrAide* self = this;
    // The sheet's own procedure is kept and receives every event that ReplaceTabEvent answers with
    // 0.
    plat::WndProc groups = sheet->GetSheetWndProc();
    sheet->SetSheetWndProc([self, groups](plat::Event& e) -> intptr_t {
        if (IsValidObject(self))
            if (intptr_t own = self->ReplaceTabEvent(e))
                return own;
        return groups ? groups(e) : 0;
    });
    // The replace tab's window already exists when the new procedure is installed, so it has
    // missed its InitDialog; one is made up here to fill its boxes. The find tab is given its
    // procedure on loading and needs no such step.
    if (plat::WindowId w = sheet->GetHandle()) {
        plat::Event init{};
        init.window = w;
        init.kind = plat::Ev::InitDialog;
        ReplaceTabEvent(init);
    }
    // The loop index is captured with the procedure and tells SubSheetEvent which sheet is
    // speaking. It must equal the sheet's entry in the attribute box.
    for (int32_t i = 0; i < kReplaceSheetCount; ++i)
        sheet->LoadKUISheet(plat::ResId(uint32_t(kReplaceSheetFirst + i)), static_cast<Object*>(this),
                            [self, i](plat::Event& e) -> intptr_t {
                                return IsValidObject(self) ? self->SubSheetEvent(e, false, i) : 0;
                            });
    findTab_ = panel->LoadKUISheet(plat::ResId(uint32_t(kFindTabTemplate)), static_cast<Object*>(this),
                                   [self](plat::Event& e) -> intptr_t {
                                       return IsValidObject(self) ? self->FindTabEvent(e) : 0;
                                   },
                                   false);
    // The sub sheets hang on the find tab itself, so they are loaded only if that tab could be.
    if (findTab_)
        for (int32_t i = 0; i < kFindSheetCount; ++i)
            findTab_->LoadKUISheet(plat::ResId(uint32_t(kFindSheetFirst + i)), static_cast<Object*>(this),
                                   [self, i](plat::Event& e) -> intptr_t {
                                       return IsValidObject(self) ? self->SubSheetEvent(e, true, i) : 0;
                                   });
    // Entry 0 matches the selection the attribute boxes start with.
    SelectSubSheet(false, 0);
    SelectSubSheet(true, 0);
    // The replace tab is the one shown at first.
    panel->SelectSheet(sheet);
    // Notify reaches only an aide that already exists, so the present style list and document
    // state are fetched here once.
    if (auto* manager = GetManager()) {
        DocMan* doc = DocManFromManager(manager);
        RefreshStyleNames(doc ? ObjectCast<MList>(doc->GetValue("StyleList")) : nullptr);
        Enable(doc != nullptr);
    }
    return this;
}

// Both tabs are switched, shown or not. The tab window itself is enabled again in either case, so
// with no document its contents are disabled but the tab is not.
void FindMgrAide::Enable(bool flag) {
    for (KUISheet* tab : {replaceTab_, findTab_})
        if (plat::WindowId w = fpd::Window(tab); w && plat::isWindow(w)) {
            EnableWindowTree(w, flag);
            plat::enable(w, true);
        }
}

// Gives 0 when the tab or its current sheet is missing; RunFind can go on without a sub sheet,
// RunReplace cannot.
plat::WindowId FindMgrAide::CurrentSubSheet(bool find) const {
    KUISheet* tab = find ? findTab_ : replaceTab_;
    if (!tab || !KUISheetIsLive(tab))
        return 0;
    return fpd::Window(tab->GetCurrentSheet());
}

// The index is the entry chosen in the tab's attribute box.
void FindMgrAide::SelectSubSheet(bool find, int32_t index) {
    KUISheet* tab = find ? findTab_ : replaceTab_;
    if (!tab || !KUISheetIsLive(tab))
        return;
    tab->SelectSheet(index);
    tab->FollowShownSheet();
}

void FindMgrAide::ShowResultCount(int32_t count, bool found) {
    // Entry 1 of the list is the text for finds, entry 2 the one for replacements; the count is
    // filled into the template.
    const std::string text =
        FillMessageTemplate(LoadLanguageListString(fpd::kResultTexts, found ? 1 : 2), {std::to_string(count)});
    // The line on the other tab is blanked, so that just the latest result is on show.
    if (plat::WindowId f = fpd::Window(findTab_))
        plat::setDlgItemText(f, kFindResultItem, found ? text : "");
    if (plat::WindowId r = fpd::Window(replaceTab_))
        plat::setDlgItemText(r, kReplaceResultItem, found ? "" : text);
}

// Keeps the wells from pointing at colours the document no longer lists. An empty well takes the
// first colour, a listed or unnamed one stays, and a named colour that has left the list is
// replaced by an unnamed colour of the same values.
void FindMgrAide::RefreshColorWells(MList* colors) {
    auto refresh = [&](plat::WindowId w, uint32_t id) {
        if (!w || !plat::dlgItem(w, id))
            return;
        Object* shown = fpd::WellColor(w, id);
        // A well can be empty because InitSubSheet found no colour list; the first list that
        // arrives fills it.
        if (!shown) {
            if (colors && colors->Count() > 0)
                fpd::SetWell(w, id, colors->At(0));
            return;
        }
        // Tag 801 holds the name. An unnamed colour does not depend on the list, so its absence
        // from the list means nothing.
        if ((colors && colors->IndexOf(shown) >= 0) || !GetTagObject(shown, 801))
            return;
        // A named colour that left the list: an unnamed copy of its values.
        auto* named = ObjectCast<Color6>(shown);
        OPtr<Color6> copy(NewColor6());
        uint16_t cmyk[4] = {};
        named->GetCMYK(cmyk);
        copy->SetCMYK(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
        // The local copy is released when the lambda ends, so the well is given the colour
        // InternColor returns.
        fpd::SetWell(w, id, InternColor(copy.get()));
    };
    // The colour sheet is sheet 0 on both tabs; a missing tab or sheet gives window 0, which
    // refresh ignores.
    auto sheetWindow = [](KUISheet* tab) -> plat::WindowId {
        KUISheet* first = tab && KUISheetIsLive(tab) ? tab->GetSheet(0) : nullptr;
        return fpd::Window(first);
    };
    refresh(sheetWindow(findTab_), 100);
    refresh(sheetWindow(replaceTab_), 100);
    refresh(sheetWindow(replaceTab_), 101);
}

// Rebuilds the names in the order of the style list. They stay in the aide because the style
// sheet's InitSubSheet also fills its box from them.
void FindMgrAide::RefreshStyleNames(MList* styles) {
    styleNames_.clear();
    for (int32_t i = 0; styles && i < styles->Count(); ++i) {
        Object* name = GetTagObject(styles->At(i), 801);
        std::string text;
        if (auto* u = ObjectCast<UString>(name))
            text = u->GetString();
        else if (auto* m = ObjectCast<MString>(name))
            text = m->GetString();
        // A style without a readable name is added as an empty text and not skipped: RunFind
        // passes the box's index to FindStyle, so the entries must keep the positions of the list.
        styleNames_.push_back(text);
    }
    KUISheet* sheet = findTab_ && KUISheetIsLive(findTab_) ? findTab_->GetSheet(1) : nullptr;
    if (plat::WindowId w = fpd::Window(sheet)) {
        // The box is emptied and filled again, which loses the previous selection; entry 0 is
        // selected afterwards.
        plat::sendDlgItem(w, 100, plat::Ev::Control, plat::CB_RESETCONTENT, 0, 0);
        for (const std::string& n : styleNames_)
            fpd::AddText(w, 100, n);
        SetDlgComboSel(w, 100, 0);
    }
}

bool FindMgrAide::CaptureGraphic(bool replacement) {
    OPtr<Object>& slot = replacement ? replacementGraphic_ : findGraphic_;
    // The old graphic goes first, so a failed capture leaves the slot empty and does not leave an
    // outdated graphic in use.
    slot.reset();
    try {
        slot = OPtr<Object>(PasteBd::Get().GetContents(true, nullptr));
    } catch (const ExceptionRec& x) {
        PostError(x.code(), x.context(), nullptr);
    }
    // Also runs after a failure, so that the preview stops showing the graphic that was dropped.
    RepaintPreviews();
    return bool(slot);
}

// The find graphic is shown on both tabs, so a capture on one has to repaint the other as well;
// sheets that are not there are passed over.
void FindMgrAide::RepaintPreviews() {
    auto repaint = [](KUISheet* tab, int32_t index, std::initializer_list<uint32_t> items) {
        KUISheet* sheet = tab && KUISheetIsLive(tab) ? tab->GetSheet(index) : nullptr;
        if (plat::WindowId w = fpd::Window(sheet))
            for (uint32_t item : items)
                if (plat::WindowId control = plat::dlgItem(w, item))
                    plat::invalidate(control, static_cast<const plat::Rect*>(nullptr), true);
    };
    repaint(replaceTab_, kReplaceGraphicSheet, {kGraphicPreviewItem, kReplacementPreviewItem});
    repaint(findTab_, kFindGraphicSheet, {kGraphicPreviewItem});
}

// The preview control paints the captured graphic; everything else goes to
// the control's own procedure.
void FindMgrAide::HookPreview(plat::WindowId sheet, uint32_t item, bool replacement) {
    plat::WindowId control = plat::dlgItem(sheet, item);
    if (!control)
        return;
    // The control can outlive the aide, so the procedure tests this pointer before each use.
    FindMgrAide* self = this;
    // The old procedure is known only once setProc returns, after the lambda has been made. The
    // shared cell lets the lambda read it later and keeps it alive as long as the lambda.
    auto previous = std::make_shared<plat::WndProc>();
    *previous = plat::setProc(control, [self, replacement, previous](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::Paint) {
            plat::Rect area;
            bool erase = false;
            // The paint DC is taken even when the aide is gone, because a paint event that is not
            // answered this way would come again; the graphic is then null and only the frame is
            // drawn.
            if (std::unique_ptr<plat::DC> dc = plat::DC::paint(e.window, area, erase)) {
                Object* graphic = nullptr;
                if (IsValidObject(self))
                    graphic = replacement ? self->GetReplacementGraphic() : self->GetFindGraphic();
                try {
                    DrawGraphicPreview(*dc, plat::clientRect(e.window), graphic);
                } catch (const ExceptionRec&) {
                    // A drawing that fails leaves the frame.
                }
            }
            return 0;
        }
        // Reports the background as erased: the paint fills the whole client area, and a separate
        // erase would only flicker.
        if (e.kind == plat::Ev::EraseBkgnd)
            return 1;
        return *previous ? (*previous)(e) : plat::defWindowProc(e);
    });
}

// Collects what a run needs besides its criteria: who reports the count, which document, how far
// to search and what happens to the selection. The document is null without a manager, and both
// run methods stop on that.
FindScope FindMgrAide::Scope(bool find) const {
    FindScope where;
    auto* manager = ObjectCast<FindMgr>(GetManager());
    where.reporter = manager;
    where.document = manager ? DocManFromManager(manager) : nullptr;
    plat::WindowId tab = fpd::Window(find ? findTab_ : replaceTab_);
    where.scope = int16_t(std::clamp(tab ? GetDlgComboSel(tab, kFindScopeItem) : 0, 0, 2));
    where.mode = kFindSelectReplace;
    if (find && tab) {
        // Add is read only outside the selection scope and remove only within it, as FindTabEvent
        // shows one box or the other. A mark left in the hidden box thus has no effect.
        if (where.scope != kFindScopeSelection && IsDlgItemChecked(tab, kFindAddItem))
            where.mode = kFindSelectAdd;
        else if (where.scope == kFindScopeSelection && IsDlgItemChecked(tab, kFindRemoveItem))
            where.mode = kFindSelectRemove;
    }
    return where;
}

// Returns the number the search function gives, or 0 when there is no document or no attribute is
// selected.
int32_t FindMgrAide::RunFind() {
    const FindScope where = Scope(true);
    plat::WindowId w = CurrentSubSheet(true);
    const int32_t item = fpd::Window(findTab_) ? GetDlgComboSel(fpd::Window(findTab_), kFindAttributeItem) : -1;
    if (!where.document || item < 0)
        return 0;
    // Without a sub sheet window every choice reads as entry 0, so a search that needs no controls
    // still runs.
    auto sel = [&](uint32_t id) { return w ? GetDlgComboSel(w, id) : 0; };
    // The case numbers are the entries of list 25207 and also the indexes of the find sub sheets
    // that InitSubSheet fills.
    switch (item) {
        case 0:
            return FindColor(where, w ? fpd::WellColor(w, 100) : nullptr, fpd::Which(w, 101),
                             w && IsDlgItemChecked(w, 102));
        case 1:
            return FindStyle(where, sel(100));
        case 2:
            return FindFillAndStroke(where, fpd::Which(w, 100));
        case 3:
            return FindFillKind(where, int16_t(sel(100)), int16_t(sel(101)));
        case 4:
            return FindStrokeKind(where, int16_t(sel(100)), nullptr);
        case 5:
            return FindStrokeWidth(where, CriterionRange{fpd::Value(w, 100), fpd::Value(w, 101)});
        case 6:
            // Entry 0 of the style box means any style, so taking off one gives -1 for any and 0
            // to 3 for the styles. The two size fields are the ends of a range.
            return FindText(where, fpd::Family(w, 100), sel(101) - 1,
                            CriterionRange{fpd::Value(w, 102), fpd::Value(w, 103)});
        case 7:
            return FindTextEffect(where, int16_t(sel(100)));
        case 8:
            return FindByName(where, fpd::Text(w, 100));
        case 9:
            // Entry 0 stands for paths, which are searched either as open paths (button 104) or by
            // the point count in field 101. Other entries go to FindElementKind by index.
            if (sel(100) == 0) {
                if (w && IsDlgItemChecked(w, 104))
                    return FindOpenPaths(where);
                return FindPathsByPointCount(where, fpd::IntegerValue(w, 101));
            }
            return FindElementKind(where, sel(100));
        case 10: {
            // One bit for each ticked box, and the boxes combine freely; with none ticked the
            // flags are 0.
            int16_t flags = 0;
            if (w && IsDlgItemChecked(w, 102))
                flags |= kShapeFill;
            if (w && IsDlgItemChecked(w, 103))
                flags |= kShapeStroke;
            if (w && IsDlgItemChecked(w, 104))
                flags |= kShapeOutline;
            // Without a captured graphic the search passes none and finds
            // nothing.
            OPtr<Group> pattern = PrepareClipboardGraphic(findGraphic_.get(), where.document);
            const int32_t found = FindGraphic(where, pattern.get(), flags);
            // The instances come off their symbols here, before the group is released at the end
            // of the block.
            fpd::DropPreparedGraphic(pattern.get());
            return found;
        }
        case 11:
            // This search and the next take no criteria from the sub sheet.
            return FindHalftone(where);
        case 12:
            return FindOverprint(where);
        default:
            return 0;
    }
}

int32_t FindMgrAide::RunReplace() {
    const FindScope where = Scope(false);
    plat::WindowId w = CurrentSubSheet(false);
    // Unlike RunFind, a run needs the sub sheet window too, because every replacement reads its
    // values from it.
    const int32_t item =
        fpd::Window(replaceTab_) ? GetDlgComboSel(fpd::Window(replaceTab_), kFindAttributeItem) : -1;
    if (!where.document || item < 0 || !w)
        return 0;
    auto sel = [&](uint32_t id) { return GetDlgComboSel(w, id); };
    // The case numbers are the entries of list 25200 and the indexes of the replace sub sheets.
    switch (item) {
        case 0:
            return ChangeColor(where, fpd::WellColor(w, 100), fpd::WellColor(w, 101), fpd::Which(w, 102),
                               IsDlgItemChecked(w, 103));
        case 1:
            return ChangeStrokeWidth(where, CriterionRange{fpd::Value(w, 100), fpd::Value(w, 101)},
                                     fpd::Value(w, 102));
        case 2:
            // Items 100 to 103 describe the text to look for, items 104 to 106 the new family,
            // style and size. Both style choices have entry 0 turned into -1.
            return ChangeText(where, fpd::Family(w, 100), fpd::Family(w, 104), sel(101) - 1, sel(105) - 1,
                              CriterionRange{fpd::Value(w, 102), fpd::Value(w, 103)}, fpd::Value(w, 106));
        case 3:
            return RemoveAttributes(where, int16_t(sel(100)));
        case 4: {
            // Both graphics are prepared anew for each run, and either may be null when nothing
            // has been captured.
            OPtr<Group> pattern = PrepareClipboardGraphic(findGraphic_.get(), where.document);
            OPtr<Group> replacement = PrepareClipboardGraphic(replacementGraphic_.get(), where.document);
            const int32_t changed = ReplaceGraphic(where, pattern.get(), replacement.get(), IsDlgItemChecked(w, 104));
            fpd::DropPreparedGraphic(pattern.get());
            fpd::DropPreparedGraphic(replacement.get());
            return changed;
        }
        case 5: {
            int16_t minimum = 0;
            GetDlgItemShort(w, 100, &minimum);
            // An unreadable tolerance counts as 1, the position the scroll bar starts at.
            Fixed tolerance = kFixedOne;
            if (!ParseDlgItemFixed(w, 101, &tolerance))
                tolerance = kFixedOne;
            // Limits a typed tolerance to the range of the scroll bar: 12.5 becomes 10, a negative
            // amount 0.
            return SimplifyPaths(where, std::clamp(tolerance, Fixed(0), Fixed(10 * kFixedOne)), minimum);
        }
        case 6: {
            Fixed angle = 0;
            if (!ParseDlgItemFixed(w, 100, &angle))
                angle = 0;
            return RotateElements(where, angle);
        }
        case 7: {
            // An empty, unreadable, zero or negative percentage counts as 100, which leaves that
            // direction unscaled.
            auto percent = [&](uint32_t id) {
                Fixed v = 0;
                return ParseDlgItemFixed(w, id, &v) && v > 0 ? v : Fixed(100 * kFixedOne);
            };
            // Dividing by 100 makes factors of the percentages: 150 is 9830400 in 16.16, which
            // gives 98304, or 1.5.
            return ScaleElements(where, percent(100) / 100, percent(101) / 100);
        }
        case 8: {
            const int16_t method = int16_t(sel(101));
            CriterionValue steps = fpd::IntegerValue(w, 102);
            // The methods after the first take their number from box 104 in place of field 102; if
            // it cannot be read, the run ends with nothing changed.
            if (method != 0) {
                int16_t screen = 0;
                if (!GetDlgItemShort(w, 104, &screen))
                    return 0;
                steps = CriterionValue{Fixed(screen) << 16, kOpEqual};
            }
            return ChangeBlendSteps(where, steps, method, fpd::IntegerValue(w, 100));
        }
        default:
            return 0;
    }
}

// A result of 1 means the event is done with; 0 passes it on to the sheet's earlier procedure,
// which InitAide kept.
intptr_t FindMgrAide::ReplaceTabEvent(plat::Event& e) {
    try {
        if (HelpHookMessage(e, true))
            return 1;
        switch (e.kind) {
            case plat::Ev::InitDialog:
                // Ties the window to the aide; this is done for the replace tab only, which serves
                // as the aide's dialog window.
                SetWindowObject(e.window, this);
                SetDialogWindow(e.window);
                fpd::FillFromList(e.window, kFindAttributeItem, fpd::kReplaceAttributes, 0);
                // Replacing starts out limited to the selection, while the find tab starts with
                // the whole document.
                fpd::FillFromList(e.window, kFindScopeItem, fpd::kScopes, kFindScopeSelection);
                return 0;
            case plat::Ev::Command: {
                const uint32_t id = plat::loWord(e.wparam);
                const uint32_t note = plat::hiWord(e.wparam);
                if (id == kFindAttributeItem && note == plat::CBN_SELCHANGE) {
                    SelectSubSheet(false, GetDlgComboSel(e.window, kFindAttributeItem));
                    return 1;
                }
                if (id == kFindRunItem && note == plat::BN_CLICKED) {
                    RunReplace();
                    return 1;
                }
                return 0;
            }
            case plat::Ev::User:
                if (e.code == fpd::kContextHelpRequest) {
                    ShowHelpTopic(kFindReplaceHelpReplace);
                    return 1;
                }
                return 0;
            default:
                return 0;
        }
    } catch (const ExceptionRec& x) {
        // Exceptions end here and are shown as a message, because they must not pass through the
        // window procedure to the system.
        PostError(x.code(), x.context(), nullptr);
        return 0;
    }
}

intptr_t FindMgrAide::FindTabEvent(plat::Event& e) {
    try {
        if (HelpHookMessage(e, true))
            return 1;
        switch (e.kind) {
            case plat::Ev::InitDialog:
                fpd::FillFromList(e.window, kFindAttributeItem, fpd::kFindAttributes, 0);
                fpd::FillFromList(e.window, kFindScopeItem, fpd::kScopes, kFindScopeDocument);
                // The starting scope is the document, so add is shown and remove hidden, as the
                // scope change below would set them.
                fpd::ShowItem(e.window, kFindAddItem, true);
                fpd::ShowItem(e.window, kFindRemoveItem, false);
                return 0;
            case plat::Ev::Command: {
                const uint32_t id = plat::loWord(e.wparam);
                const uint32_t note = plat::hiWord(e.wparam);
                if (id == kFindAttributeItem && note == plat::CBN_SELCHANGE) {
                    SelectSubSheet(true, GetDlgComboSel(e.window, kFindAttributeItem));
                    return 1;
                }
                if (id == kFindScopeItem && note == plat::CBN_SELCHANGE) {
                    // Finding within the selection can only take elements away from it, and
                    // finding elsewhere can add to it, so the two boxes take turns.
                    const bool selection = GetDlgComboSel(e.window, kFindScopeItem) == kFindScopeSelection;
                    fpd::ShowItem(e.window, kFindAddItem, !selection);
                    fpd::ShowItem(e.window, kFindRemoveItem, selection);
                    return 1;
                }
                if (id == kFindRunItem && note == plat::BN_CLICKED) {
                    RunFind();
                    return 1;
                }
                return 0;
            }
            case plat::Ev::Destroy:
                // The tab pointer is dropped together with its window; later calls then see a
                // missing tab.
                findTab_ = nullptr;
                return 0;
            case plat::Ev::User:
                if (e.code == fpd::kContextHelpRequest) {
                    ShowHelpTopic(kFindReplaceHelpFind);
                    return 1;
                }
                return 0;
            default:
                return 0;
        }
    } catch (const ExceptionRec& x) {
        PostError(x.code(), x.context(), nullptr);
        return 0;
    }
}

// Fills a sub sheet's controls once, at its InitDialog. The same item numbers mean different
// things on different sheets, so everything goes by tab and index; sheets not listed need no
// filling.
void FindMgrAide::InitSubSheet(plat::WindowId w, bool find, int32_t index) {
    auto* manager = GetManager();
    DocMan* doc = manager ? DocManFromManager(manager) : nullptr;
    MList* colors = fpd::DocumentColors(doc);
    // Null when there is no document or no colour; RefreshColorWells fills such a well later.
    Object* first = colors && colors->Count() > 0 ? colors->At(0) : nullptr;
    // The sizes are offered in the list, but the field starts blank, as with the stock widths.
    auto sizes = [&](uint32_t id) {
        FillComboFromStrings(w, id, fpd::kSizeList, -1);
        plat::setDlgItemText(w, id, "");
    };
    if (!find) {
        switch (index) {
            case 0:
                fpd::SetWell(w, 100, first);
                fpd::SetWell(w, 101, first);
                // Entry 2 is both fill and stroke, see Which.
                fpd::FillFromList(w, 102, fpd::kFillStrokeChoice, 2);
                CheckDlgItem(w, 103, true);
                break;
            case 1:
                for (uint32_t id : {100u, 101u, 102u})
                    fpd::FillStockWidths(w, id);
                break;
            case 2:
                for (uint32_t id : {100u, 104u})
                    fpd::FillFamilies(w, id);
                fpd::FillFromList(w, 101, fpd::kStyleChoice, 0);
                fpd::FillFromList(w, 105, fpd::kNewStyleChoice, 0);
                for (uint32_t id : {102u, 103u, 106u})
                    sizes(id);
                // Size box 102 provides the heights for both style boxes.
                fpd::FitStyleBoxes(w, {101u, 105u}, 102);
                break;
            case 3:
                fpd::FillFromList(w, 100, fpd::kRemovalKinds, 0);
                break;
            case kReplaceGraphicSheet:
                CheckDlgItem(w, 104, true);
                HookPreview(w, kGraphicPreviewItem, false);
                HookPreview(w, kReplacementPreviewItem, true);
                break;
            // The bar counts whole points from 0 to 10, the same limits RunReplace applies to the
            // tolerance, and starts at 1, its fallback there.
            case 5: {
                plat::ScrollInfo info;
                info.mask = plat::SIF_RANGE | plat::SIF_POS;
                info.min = 0;
                info.max = 10;
                info.pos = 1;
                plat::setScroll(plat::dlgItem(w, 102), plat::SB_CTL, info);
                break;
            }
            case 8:
                fpd::FillFromList(w, 101, fpd::kBlendMethods, 0);
                FillComboFromStrings(w, 104, fpd::kLineScreens, -1);
                break;
            default:
                break;
        }
        return;
    }
    switch (index) {
        case 0:
            fpd::SetWell(w, 100, first);
            fpd::FillFromList(w, 101, fpd::kFillStrokeChoice, 2);
            CheckDlgItem(w, 102, true);
            break;
        case 1:
            // The names may not have been read yet at this point; RefreshStyleNames then fills the
            // box again.
            for (const std::string& n : styleNames_)
                fpd::AddText(w, 100, n);
            SetDlgComboSel(w, 100, 0);
            break;
        case 2:
            fpd::FillFromList(w, 100, fpd::kFillStrokeChoice, 2);
            break;
        case 3:
            fpd::FillFromList(w, 100, fpd::kFillKinds, 0);
            fpd::FillFromList(w, 101, fpd::kGraduatedKinds, 0);
            // The box of graduated kinds stays hidden until entry 4 of the fill kinds is chosen,
            // see SubSheetEvent.
            fpd::ShowItem(w, 101, false);
            break;
        case 4:
            fpd::FillFromList(w, 100, fpd::kStrokeKinds, 0);
            break;
        case 5:
            fpd::FillStockWidths(w, 100);
            fpd::FillStockWidths(w, 101);
            break;
        case 6:
            fpd::FillFamilies(w, 100);
            fpd::FillFromList(w, 101, fpd::kStyleChoice, 0);
            sizes(102);
            sizes(103);
            fpd::FitStyleBoxes(w, {101u}, 102);
            break;
        case 7:
            fpd::FillFromList(w, 100, fpd::kTextEffects, 0);
            break;
        case 9:
            fpd::FillFromList(w, 100, fpd::kElementKinds, 0);
            // Selects the search by point count out of the two path buttons 104 and 105.
            plat::checkRadioButton(w, 104, 105, 105);
            break;
        case kFindGraphicSheet:
            for (uint32_t id : {102u, 103u, 104u})
                CheckDlgItem(w, id, true);
            HookPreview(w, kGraphicPreviewItem, false);
            break;
        default:
            break;
    }
}

// One procedure serves all sub sheets, and the tab and index bound in InitAide tell them apart.
// Item numbers repeat between sheets, so every branch has to test the sheet before the item.
intptr_t FindMgrAide::SubSheetEvent(plat::Event& e, bool find, int32_t index) {
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog:
                InitSubSheet(e.window, find, index);
                return 0;
            case plat::Ev::Command: {
                const uint32_t id = plat::loWord(e.wparam);
                const uint32_t note = plat::hiWord(e.wparam);
                if (note == plat::BN_CLICKED && ((!find && index == kReplaceGraphicSheet &&
                                                  (id == kCaptureFindItem || id == kCaptureReplacementItem)) ||
                                                 (find && index == kFindGraphicSheet && id == kFindCaptureItem))) {
                    // Both tabs' find previews show the one find graphic.
                    CaptureGraphic(!find && id == kCaptureReplacementItem);
                    return 1;
                }
                if (find && index == 3 && id == 100 && note == plat::CBN_SELCHANGE) {
                    fpd::ShowItem(e.window, 101, GetDlgComboSel(e.window, 100) == 4);
                    return 1;
                }
                if (find && index == 9) {
                    // Runs on any command from this sheet, so the controls follow a change of kind
                    // as well as of button. The count field needs both the path kind and button
                    // 105.
                    const bool paths = GetDlgComboSel(e.window, 100) == 0;
                    plat::enable(plat::dlgItem(e.window, 104), paths);
                    plat::enable(plat::dlgItem(e.window, 105), paths);
                    plat::enable(plat::dlgItem(e.window, 101), paths && IsDlgItemChecked(e.window, 105));
                    return id == 100 || id == 104 || id == 105 ? 1 : 0;
                }
                // A family or style choice in the font sheets keeps the
                // style to one the family has.
                const bool fontSheet = (find && index == 6) || (!find && index == 2);
                // A family can also be typed, which causes no selection change; leaving the box
                // catches that case.
                if (fontSheet && (note == plat::CBN_SELCHANGE || note == plat::CBN_KILLFOCUS)) {
                    auto follow = [&](uint32_t familyId, uint32_t styleId) {
                        // Entries sit one above the styles. For a family with styles 0 and 2,
                        // entry 2 (style 1) with style 2 remembered resolves to 2, so entry 3 is
                        // selected. Entry 0 resolves to -1 and stays 0.
                        const int32_t entry = GetDlgComboSel(e.window, styleId);
                        const int32_t style = ResolveStyleChoice(FamilyStyleBits(fpd::Text(e.window, familyId)),
                                                                 entry - 1);
                        if (style + 1 != entry)
                            SetDlgComboSel(e.window, styleId, style + 1);
                    };
                    // A change in either box of a pair checks the style against the family; the
                    // second pair, for the new text, exists only on the replace sheet.
                    if (id == 100 || id == 101)
                        follow(100, 101);
                    if (!find && (id == 104 || id == 105))
                        follow(104, 105);
                    return 0;
                }
                if (!find && index == 8 && id == 101 && note == plat::CBN_SELCHANGE) {
                    // Entry 0 shows items 102 and 103, the other methods 104 and 105, matching the
                    // item RunReplace reads for each.
                    const bool steps = GetDlgComboSel(e.window, 101) == 0;
                    for (uint32_t item : {102u, 103u})
                        fpd::ShowItem(e.window, item, steps);
                    for (uint32_t item : {104u, 105u})
                        fpd::ShowItem(e.window, item, !steps);
                    return 1;
                }
                return 0;
            }
            case plat::Ev::DrawItem: {
                // The style boxes of the font sheets draw the styles the
                // family lacks disabled.
                auto* item = reinterpret_cast<const plat::DrawItemStruct*>(e.lparam);
                const bool fontSheet = (find && index == 6) || (!find && index == 2);
                if (!fontSheet || !item || (item->ctlId != 101 && (find || item->ctlId != 105)))
                    return 0;
                // Each style box is drawn by the family next to it: 101 goes with 100, and 105
                // with 104.
                const uint32_t family = item->ctlId == 101 ? 100 : 104;
                std::string text;
                if (item->itemId >= 0) {
                    const plat::WindowId box = plat::dlgItem(e.window, item->ctlId);
                    const intptr_t length =
                        plat::send(box, plat::Ev::Control, plat::CB_GETLBTEXTLEN, uintptr_t(item->itemId), 0);
                    // A failed length query gives -1 and leaves the text empty.
                    if (length > 0) {
                        // The length does not count the closing zero that the control writes too,
                        // so "Bold" needs 5 bytes; the resize then brings the text back to 4.
                        text.assign(size_t(length) + 1, '\0');
                        plat::send(box, plat::Ev::Control, plat::CB_GETLBTEXT, uintptr_t(item->itemId),
                                   reinterpret_cast<intptr_t>(text.data()));
                        text.resize(std::strlen(text.c_str()));
                    }
                }
                DrawStyleEntry(*item, text, FamilyStyleBits(fpd::Text(e.window, family)));
                return 1;
            }
            case plat::Ev::HScroll:
                if (!find && index == 5) {
                    // The tolerance bar steps the amount as measured fields
                    // step (a line one point, a page ten, the thumb its
                    // position), within 0 to 10; a result outside the bar's
                    // range leaves the bar and the field.
                    Fixed value = 0;
                    // An unreadable field steps from 0.
                    if (!ParseDlgItemFixed(e.window, 101, &value))
                        value = 0;
                    const Fixed stepped = ScrollStepInUnits(value, kUnitPoints, e.code,
                                                            int16_t(plat::hiWord(e.wparam)), 0, 10 * kFixedOne);
                    // The bar shows whole points while the field keeps the fraction: 2.5 is
                    // 163840, which gives position 2.
                    const int32_t pos = int32_t(stepped >> 16);
                    if (pos < 0 || pos > 10)
                        return 1;
                    plat::ScrollInfo info;
                    info.mask = plat::SIF_POS;
                    info.pos = pos;
                    plat::setScroll(plat::dlgItem(e.window, 102), plat::SB_CTL, info);
                    SetDlgItemFixed(e.window, 101, stepped, 2);
                    return 1;
                }
                return 0;
            case plat::Ev::User:
                // Context help goes to the tab that holds the sheet.
                if (e.code == fpd::kContextHelpRequest) {
                    // The tab knows its help topic, the sub sheet does not; the request counts as
                    // handled even without a parent.
                    if (plat::WindowId parent = plat::parent(e.window))
                        plat::send(parent, plat::Ev::User, e.code, e.wparam, e.lparam);
                    return 1;
                }
                return 0;
            default:
                return 0;
        }
    } catch (const ExceptionRec&) {
        // Unlike on the tabs, an exception here is dropped without a message and the event counts
        // as not handled.
        return 0;
    }
}

}  // namespace iw

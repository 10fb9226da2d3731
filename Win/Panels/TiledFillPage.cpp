/*
 * Shows a tiled fill in an inspector page, builds a new one from the controls, and moves the
 * tile's artwork to and from the pasteboard. SetAttribute passes the fill's numbers and tile to
 * the aide; BuildAttribute reads them back. The numbers live in the controls, but the tile has no
 * control of its own and is kept by the aide with a reference. Copy and paste therefore work on
 * the aide's tile, and the command handler calls Apply afterwards to pass the result on. The
 * preview and the angle dial are painted through window procedures that OnSheetInit puts in front
 * of the existing ones.
 */
#include "Win/Panels/TiledFillPage.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "Core/Command/PasteBd.h"
#include "Core/Command/Paster.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Db/Symbols.h"
#include "Core/Db/TileFill.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Props/PropLst.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/PageAides.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(TilFlEd);
IW_REGISTER_CLASS(TilFlEdAide);

namespace tiled_page_detail {

// Scales are 16.16 ratios, so 655 is just under 0.01. Both the reading and the showing of a scale
// clamp to this range.
constexpr Fixed kMinScale = 655, kMaxScale = 10 * kFixedOne;  // 0.01 ... 10.0

MName* Prop(const char* name) { return MNameIntern(name); }

// The tile refusal errors.
constexpr int32_t kTiledInTile = 19, kLensInTile = 61, kEPSInTile = 9, kImageInTile = 11, kFlatTile = 25;

}  // namespace tiled_page_detail

namespace tpgd = tiled_page_detail;

// Answers the error number for the first thing found that a tile may not contain, or 0. The search
// goes depth first and looks at members before their container: a group with a tiled fill that
// holds a lens-filled member gives 61, not 19.
int32_t TilePasteRefusal(Element* element) {
    if (!element)
        return 0;
    for (int16_t i = 0; i < element->GetCount(); ++i)
        if (int32_t refusal = TilePasteRefusal(element->GetElem(i)))
            return refusal;
    // An instance's artwork is reached through its contents, so a forbidden fill inside a symbol
    // is found as well.
    if (element->IsKindOf(classid::kSymbolInstance))
        if (int32_t refusal = TilePasteRefusal(static_cast<SymbolInstance*>(element)->GetContents()))
            return refusal;
    if (element->IsKindOf(classid::kEPSImport))
        return tpgd::kEPSInTile;
    if (element->IsKindOf(classid::kImageImport))
        return tpgd::kImageInTile;
    if (Object* fill = element->GetAttr(PropKey(Key::kFill))) {
        if (fill->IsKindOf(classid::kTileProc))
            return tpgd::kTiledInTile;
        if (fill->IsKindOf(classid::kLensFill))
            return tpgd::kLensInTile;
    }
    return 0;
}

// Counts layer elements only; a pasteboard with other contents leaves the paste button disabled.
bool PasteboardHoldsElements() {
    return !PasteBd::Get().LayerElements().empty();
}

// ---- TilFlEd

void TilFlEd::SetAttribute(Object* fill) {
    // A fill of another kind, a mixed selection or no fill keeps these defaults and a null tile,
    // which clears what the aide showed before.
    TileValues v;
    Element* tile = nullptr;
    if (fill && fill != MultiValuedMarker() && fill->IsKindOf(classid::kTileFill)) {
        auto* proc = static_cast<TileFill*>(fill);
        v.scaleX = proc->GetIntProp(tpgd::Prop("scalex"), -1);
        v.scaleY = proc->GetIntProp(tpgd::Prop("scaley"), -1);
        v.offsetX = proc->GetIntProp(tpgd::Prop("offsetx"), -1);
        v.offsetY = proc->GetIntProp(tpgd::Prop("offsety"), -1);
        v.angle = proc->GetIntProp(tpgd::Prop("angle"), -1);
        tile = ObjectCast<Element>(proc->GetObjectProp(tpgd::Prop("tile"), -1));
    }
    if (auto* aide = ObjectCast<TilFlEdAide>(GetAide())) {
        aide->SetTile(tile);
        aide->SetPasteAvailable(PasteboardHoldsElements());
        aide->ShowValues(v);
    }
}

OPtr<Object> TilFlEd::BuildAttribute() {
    auto* aide = ObjectCast<TilFlEdAide>(GetAide());
    TileValues v;
    if (!aide || !aide->GetValues(&v))
        return {};
    OPtr<TileFill> fill(NewTileFill());
    // Reset comes before the properties are set, so it cannot undo them.
    fill->Reset();
    fill->SetIntProp(tpgd::Prop("scalex"), -1, v.scaleX);
    fill->SetIntProp(tpgd::Prop("scaley"), -1, v.scaleY);
    fill->SetIntProp(tpgd::Prop("offsetx"), -1, v.offsetX);
    fill->SetIntProp(tpgd::Prop("offsety"), -1, v.offsetY);
    fill->SetIntProp(tpgd::Prop("angle"), -1, v.angle);
    fill->SetObjectProp(tpgd::Prop("tile"), -1, aide->GetTile());
    return OPtr<Object>(fill.get());
}

// The base sees each notice first. Without an aide there is nothing to update, since SetAttribute
// sets the paste state again when the page is next filled.
void TilFlEd::Notify(Object* key, Object* value) {
    FillEd::Notify(key, value);
    auto* aide = ObjectCast<TilFlEdAide>(PeekAide());
    if (!aide)
        return;
    if (IsKey(key, "Units") && value != aide->GetTarget())
        aide->SetTarget(value);
    else if (IsKey(key, "Pasteboard"))
        aide->SetPasteAvailable(PasteboardHoldsElements());
}

Object* TilFlEd::CreateAide() { return MakePageAide<TilFlEdAide>(this, classid::kTilFlEdAide); }

// Puts the tile's members on the pasteboard, not the group around them. PasteTile wraps what it
// gets in a new group, so copying and pasting back adds no extra level of nesting.
void TilFlEd::CopyTile() {
    auto* aide = ObjectCast<TilFlEdAide>(GetAide());
    Element* tile = aide ? aide->GetTile() : nullptr;
    if (!DocManFromManager(this) || !tile || tile->GetCount() < 1)
        return;
    try {
        std::vector<Element*> members;
        for (int16_t i = 0; i < tile->GetCount(); ++i)
            members.push_back(tile->GetElem(i));
        PasteBd::Get().PutElements(members);
        // Reached only if PutElements did not throw, so a failed copy leaves the paste button as
        // it was.
        aide->SetPasteAvailable(true);
    } catch (const ExceptionRec& x) {
        PostError(x.code(), 0, nullptr);
    }
}

// Builds the new tile completely before handing it to the aide. A refusal or failure is raised to
// the catch below and posted as an error, and the tile held so far stays in place.
void TilFlEd::PasteTile() {
    auto* aide = ObjectCast<TilFlEdAide>(GetAide());
    DocMan* doc = DocManFromManager(this);
    if (!doc || !aide)
        return;
    try {
        Object* contents = PasteBd::Get().GetContents(true, nullptr);
        Block* source = ClipboardBlock(contents);
        if (!source)
            return;
        // Every element is checked before the paster runs, so one forbidden element refuses the
        // whole paste.
        for (const OPtr<Element>& element : PasteBd::Get().LayerElements())
            if (int32_t refusal = TilePasteRefusal(element.get()))
                Raise(refusal);
        OPtr<Group> group(NewGroup());
        OPtr<Paster> paster(NewPaster(doc, source, group.get(), TransformRecord{}, nullptr, false, 31));
        paster->Paste();
        FixedRect box{};
        group->GetBBox(0, &box);
        // A tile needs a positive width and height to repeat. A single horizontal line, with y1
        // equal to y0, is refused here if its box has no height.
        if (group->GetCount() < 1 || box.x1 <= box.x0 || box.y1 <= box.y0)
            Raise(tpgd::kFlatTile);
        aide->SetTile(group.get());
    } catch (const ExceptionRec& x) {
        PostError(x.code(), 0, nullptr);
    }
}

// ---- TilFlEdAide

TilFlEdAide::TilFlEdAide(const TilFlEdAide& other)
    : FillEdAide(), tile_(other.tile_), pasteAvailable_(other.pasteAvailable_) {
    RetainObj(tile_);
}

TilFlEdAide::~TilFlEdAide() { ReleaseObj(std::exchange(tile_, nullptr)); }

VeltoAide* TilFlEdAide::InitAide(int32_t classId) {
    FillEdAide::InitAide(classId);
    LoadNestedSheet(PageFamily::kFill, GetStyleHostWindow() ? kStyleTemplate : kTemplate);
    return this;
}

// Retains before releasing because the new tile may be the one already held. The exchange also has
// to come before the preview's update, which paints at once from tile_.
void TilFlEdAide::SetTile(Element* tile) {
    RetainObj(tile);
    ReleaseObj(std::exchange(tile_, tile));
    plat::WindowId w = Window();
    if (!w)
        return;
    plat::enable(plat::dlgItem(w, kCopy), tile_ != nullptr);
    if (plat::WindowId preview = plat::dlgItem(w, kPreview)) {
        plat::invalidate(preview, static_cast<const plat::Rect*>(nullptr), true);
        plat::update(preview);
    }
}

// Typed scales are forced into range, so 0 percent becomes the minimum and 5000 percent becomes
// 10.0; the offsets and the angle are taken as read.
bool TilFlEdAide::GetValues(TileValues* v) {
    plat::WindowId w = Window();
    if (!w)
        return false;
    v->scaleX = std::clamp(GetDlgItemPercent(w, kScaleX), tpgd::kMinScale, tpgd::kMaxScale);
    v->scaleY = std::clamp(GetDlgItemPercent(w, kScaleY), tpgd::kMinScale, tpgd::kMaxScale);
    v->offsetX = GetDlgItemMeasure(w, kOffsetX, Units(), 2);
    v->offsetY = GetDlgItemMeasure(w, kOffsetY, Units(), 2);
    v->angle = GetDlgItemAngle(w, kAngle);
    return true;
}

void TilFlEdAide::ShowValues(const TileValues& v) {
    plat::WindowId w = Window();
    if (!w)
        return;
    // A negative angle stands for no value and leaves the field empty.
    plat::setDlgItemText(w, kAngle, v.angle < 0 ? std::string() : FixedToText(v.angle));
    if (plat::WindowId dial = plat::dlgItem(w, kDial))
        plat::invalidate(dial, static_cast<const plat::Rect*>(nullptr), true);
    // Turns a ratio into a percentage that is still 16.16: 0.5 is 32768, and times 100 gives
    // 3276800, or 50.0. The clamp keeps the product within 32 bits; a ratio of about 328 or more
    // would overflow.
    auto percent = [](Fixed scale) {
        const int64_t p = int64_t(std::clamp(scale, tpgd::kMinScale, tpgd::kMaxScale)) * 100;
        return Fixed(p);
    };
    SetDlgItemFixed(w, kScaleX, percent(v.scaleX), 2);
    SetDlgItemFixed(w, kScaleY, percent(v.scaleY), 2);
    SetDlgItemMeasure(w, kOffsetX, v.offsetX, Units(), 2);
    SetDlgItemMeasure(w, kOffsetY, v.offsetY, Units(), 2);
    plat::enable(plat::dlgItem(w, kPaste), pasteAvailable_);
}

// Remembers the state even without a window; OnSheetInit applies it once the controls exist.
void TilFlEdAide::SetPasteAvailable(bool available) {
    pasteAvailable_ = available;
    if (plat::WindowId w = Window())
        plat::enable(plat::dlgItem(w, kPaste), pasteAvailable_);
}

void TilFlEdAide::PaintPreview(plat::WindowId preview) {
    plat::Rect area;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(preview, area, erase);
    if (!dc)
        return;
    const plat::Rect c = plat::clientRect(preview);
    dc->fillRect(c, plat::Brush::solid(plat::rgb(255, 255, 255)));
    if (!tile_) {
        if (plat::WindowId w = Window())
            plat::enable(plat::dlgItem(w, kCopy), false);
        return;
    }
    try {
        FixedRect box{};
        tile_->GetBBox(5, &box);
        // At least one unit each way keeps the divisions below away from zero for a flat or empty
        // box.
        const double bw = std::max(FixedToDouble(box.x1 - box.x0), 1.0);
        const double bh = std::max(FixedToDouble(box.y1 - box.y0), 1.0);
        const int32_t w = c.width(), h = c.height();
        if (w <= 8 || h <= 8)
            return;
        // The 8 pixels leave a margin of 4 on each side. A 100 by 50 box in a 108 by 108 control
        // gets the smaller of 1 and 2, so scale 1, with 4 pixels free left and right and 29 above
        // and below.
        const double scale = std::min((w - 8) / bw, (h - 8) / bh);
        // The box centred in the control.
        const double cx = FixedToDouble(box.x0) + FixedToDouble(box.x1 - box.x0) / 2;
        const double cy = FixedToDouble(box.y0) + FixedToDouble(box.y1 - box.y0) / 2;
        // The drawn area is the whole control converted back to tile units around the box's
        // centre, so the picture has the control's proportions and is not distorted when copied.
        const FixedRect shown{DoubleToFixed(cx - w / (2 * scale)), DoubleToFixed(cy - h / (2 * scale)),
                              DoubleToFixed(cx + w / (2 * scale)), DoubleToFixed(cy + h / (2 * scale))};
        plat::Bitmap picture = DrawElementsToBitmap(tile_, shown, DoubleToFixed(scale), w, h);
        dc->stretchDib(c, picture, plat::Rect{0, 0, picture.width(), picture.height()}, plat::SRCCOPY);
    } catch (const ExceptionRec&) {
        // A tile that cannot be drawn leaves the preview white.
    }
}

void TilFlEdAide::OnSheetInit() {
    plat::WindowId w = Window();
    if (!w)
        return;
    // Puts a handler in front of a control's own window procedure. A handler returns -1 to pass
    // the event on to the old procedure, so -1 cannot serve as a real result. An ExceptionRec ends
    // here with 0 and does not travel out through the window system.
    auto bind = [&](uint32_t id, std::function<intptr_t(plat::Event&)> handler) {
        plat::WindowId item = plat::dlgItem(w, id);
        if (!item)
            return;
        plat::WndProc old = plat::proc(item);
        plat::setProc(item, [handler, old](plat::Event& e) -> intptr_t {
            try {
                const intptr_t handled = handler(e);
                if (handled != -1)
                    return handled;
            } catch (const ExceptionRec&) {
                return 0;
            }
            return old ? old(e) : plat::defaultProc(e);
        });
    };
    bind(kDial, [](plat::Event& e) -> intptr_t { return AngleDialProc(e); });
    TilFlEdAide* self = this;
    // The procedure keeps a plain pointer without a reference, so the aide is checked for validity
    // before it paints.
    bind(kPreview, [self](plat::Event& e) -> intptr_t {
        if (e.kind != plat::Ev::Paint || !IsValidObject(self))
            return -1;
        self->PaintPreview(e.window);
        return 0;
    });
    // The preview is square: the smaller of its width and height.
    if (plat::WindowId preview = plat::dlgItem(w, kPreview)) {
        // An 80 by 60 control becomes 60 by 60; SWP_NOMOVE makes the zero position count for
        // nothing.
        plat::Rect r = plat::windowRect(preview);
        const int32_t side = std::min(r.width(), r.height());
        plat::setPos(preview, plat::kZTop, {0, 0, side, side}, plat::SWP_NOMOVE | plat::SWP_NOZORDER);
    }
    plat::enable(plat::dlgItem(w, kPaste), pasteAvailable_);
}

intptr_t TilFlEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)lparam;
    plat::WindowId w = Window();
    OPtr<TilFlEd> page(ObjectCast<TilFlEd>(GetPage()));
    if (!w || !page)
        return 0;
    switch (id) {
    case kCopy:
        // CopyTile and PasteTile touch only the pasteboard and the aide; Apply is what passes the
        // aide's values on.
        page->CopyTile();
        page->Apply();
        return 1;
    case kPaste:
        page->PasteTile();
        page->Apply();
        return 1;
    case kDial:
        page->Apply();
        return 1;
    case kAngle:
        (void)note;
        // Setting the text from ShowValues also raises a change notification, so only an edit made
        // with the focus in the field redraws the dial from here. Typing does not apply the angle;
        // a command from the dial does.
        if (plat::focus() == plat::dlgItem(w, kAngle))
            if (plat::WindowId dial = plat::dlgItem(w, kDial)) {
                plat::invalidate(dial, static_cast<const plat::Rect*>(nullptr), true);
                plat::update(dial);
            }
        return 1;
    default:
        return 0;
    }
}

intptr_t TilFlEdAide::OnSheetUser(uint32_t code, uintptr_t wparam, intptr_t lparam) {
    (void)wparam, (void)lparam;
    if (code == kPageHelpMessage)
        ShowHelpTopic(kHelpTopic);
    return 0;
}

}  // namespace iw

/*
 * Lets the size, auto-expand flags and text orientation of a multiple selection be shown and
 * edited together. MultiEd::SetElement gathers what the selected elements have in common into a
 * MultiValues and hands it to the aide, which fills its controls from it. A button or OK in the
 * sheet leads back through Apply to ApplyToSelection, which reads the controls with GetValues and
 * edits copies of the elements inside a single command. The flags shown live in a static variable
 * behind Flags(), outside the aide, so SetValues has to set them before a click can toggle them.
 * Width and height here mean those on the page, so both directions exchange them for vertical
 * text.
 */
#include "Win/Panels/MultiSelectionPage.h"
#include "Win/Panels/PageAides.h"

#include <algorithm>
#include <functional>
#include <string>

#include "Core/Db/AssocCmd.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "text/composition/TextColumn.h"
#include "text/composition/TextFormatter.h"
#include "Win/Framework/DialogControls.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(MultiEd);
IW_REGISTER_CLASS(MultiEdAide);

namespace multi_page_detail {

// The auto-expand tag holds bit flags of which this code shows 1 and 2. They and the width and
// height tags follow the block's own axes: for a block with orientation 1 the page width is in
// kHeightTag and its flag is bit 2.
constexpr TagId kAutoExpandTag = 5195, kWidthTag = 21188, kHeightTag = 21196, kRecomposeTag = 4850,
                kOrientationTag = 5187, kVerticalTag = 5170, kInvertedTag = 4906, kBlockAttrsTag = 5009;

int32_t TagInt(Element* e, TagId id);
// False whenever the edition does not orient text, even if the tag is 1, so the exchanges of width
// and height are then skipped everywhere.
bool IsVertical(Element* e) { return MultiPageOrientsText() && TagInt(e, kOrientationTag) == 1; }

// Bits 0 and 1 exchanged.
int32_t Swapped(int32_t bits) { return (bits & ~3) | ((bits & 1) << 1) | ((bits & 2) >> 1); }

// The other containers of the block's chain are brought in line with it:
// each gets its copy in the command and recomposes with the edited one.
void SyncLinkedContainers(Element* block, AssocCmd* command) {
    TextFormatter* text = AsTextFormatter(block);
    // A block that stands alone has nobody to bring in line, so the chain list is not asked for.
    if (!text || (!text->Next() && !text->Previous()))
        return;
    OPtr<List> chain(text->ChainList());
    for (int32_t i = 0; chain && i < chain->Count(); ++i) {
        auto* other = ObjectCast<Element>(chain->At(i));
        // The edited block is left out because toBlock has already set the tag on its copy.
        if (!other || other == block)
            continue;
        // The tag goes on the command's copy, not on the container itself, so that the change
        // belongs to the same command as the edit that caused it.
        auto* copy = static_cast<Element*>(command->GetCopy(other));
        const TagValue on = TagValue::Bool(true);
        copy->PutTag(kRecomposeTag, &on);
        copy->InvalidateBBox();
    }
}

// A single value for the whole process, shared by all MultiEdAide objects: SetValues writes it, a
// click on an auto box toggles it and GetValues reads it. The last aide to show a selection
// decides what it holds.
int16_t& Flags() {
    static int16_t flags = 0;
    return flags;
}

int32_t TagInt(Element* e, TagId id) {
    TagValue v;
    e->GetTag(id, &v);
    return v.AsInt();
}

void PutInt(Element* e, TagId id, int32_t value) {
    const TagValue v = TagValue::Int(value);
    e->PutTag(id, &v);
}

// Every plain text block below the element (depth first).
void ForEachTextBlock(Element* e, const std::function<bool(Element*)>& visit) {
    // Locked blocks and text in a path are passed over, as IsPlainTextBlock refuses them.
    if (!e)
        return;
    for (int16_t i = 0; i < e->GetCount(); ++i) {
        Element* child = e->GetElem(i);
        if (!child)
            continue;
        if (IsPlainTextBlock(child)) {
            // A false from visit ends the loop of this group only; the enclosing group goes on
            // with its next child. A visitor must therefore accept further calls after it has
            // answered false.
            if (!visit(child))
                return;
        } else if (child->IsKindOf(classid::kGroup)) {
            ForEachTextBlock(child, visit);
        }
    }
}

// Null for an empty entry as well as for an object that is not an Element, so callers test the
// result before use.
Element* ElementOf(MList* list, int32_t i) {
    Object* o = list->At(i);
    return o ? ObjectCast<Element>(o) : nullptr;
}

}  // namespace multi_page_detail

namespace mpd = multi_page_detail;

// The switch between the two ways of editing: when true, orientation is gathered, shown and
// applied, and flags and sizes are exchanged for vertical blocks.
bool MultiPageOrientsText() { return GetEditionCode() != 0; }

bool IsPlainTextBlock(Element* element) {
    return element && element->IsKindOf(classid::kTextFormatter) && !element->IsKindOf(classid::kTextInPath) &&
           !element->IsLocked();
}

// ---- MultiEd

void MultiEd::GatherAutoExpand(MList* list, MultiValues* values) {
    // -1 stands for "no block seen yet". It cannot be mistaken for real flags, since merge keeps
    // only two bits and so yields 0 to 3.
    values->flags = -1;
    values->widthTouched = values->heightTouched = false;
    values->hasTextBlock = false;
    // Collects the bits on which blocks have disagreed. Once it is 3 no later block can change the
    // result, and the search stops.
    int16_t mixed = 0;
    auto merge = [&](Element* block) {
        values->hasTextBlock = true;
        int16_t b = int16_t(mpd::TagInt(block, mpd::kAutoExpandTag) & 3);
        // Bit 0 always means the width on the page.
        if (mpd::IsVertical(block))
            b = int16_t(mpd::Swapped(b));
        if (values->flags < 0) {
            values->flags = b;
        } else {
            // A bit survives only if all blocks have it. For blocks with 3, 1 and 2: the first
            // gives flags 3; the second clears bit 2, leaving flags 1 and mixed 2; the third
            // differs in both bits, leaving flags 0 and mixed 3, which ends the search.
            for (int16_t bit : {int16_t(1), int16_t(2)})
                if ((b & bit) != (values->flags & bit)) {
                    values->flags = int16_t(values->flags & ~bit);
                    mixed = int16_t(mixed | bit);
                }
        }
        return mixed != 3;
    };
    for (int32_t i = 0; list && i < list->Count() && mixed != 3; ++i) {
        Element* e = mpd::ElementOf(list, i);
        if (IsPlainTextBlock(e))
            merge(e);
        else if (e && e->IsKindOf(classid::kGroup))
            mpd::ForEachTextBlock(e, merge);
    }
    // Without a text block the flags become 0, so that neither size field is disabled by
    // SetValues.
    if (values->flags < 0)
        values->flags = 0;
}

// The first element with a size is the reference and the others are compared with it, each side on
// its own. Sizes 5 x 8 and 5 x 9 leave the width valid at 5 and the height invalid, which
// SetValues shows as an empty field.
void MultiEd::GatherCommonSize(MList* list, MultiValues* values) {
    bool haveReference = false;
    values->widthValid = values->heightValid = true;
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        Element* e = mpd::ElementOf(list, i);
        if (!e)
            continue;
        Fixed w = 0, h = 0;
        if (IsPlainTextBlock(e)) {
            w = mpd::TagInt(e, mpd::kWidthTag);
            h = mpd::TagInt(e, mpd::kHeightTag);
            if (mpd::IsVertical(e))
                std::swap(w, h);
        } else {
            // Other elements, groups included, have no width and height tags read here; their
            // bounding box gives the size.
            FixedRect box{};
            e->GetBBoxXformed(false, &kIdentityMatrix, &box);
            w = box.x1 - box.x0;
            h = box.y1 - box.y0;
        }
        if (!haveReference) {
            // An element of no extent cannot be the reference; the next one is tried instead.
            if (w == 0 && h == 0)
                continue;
            haveReference = true;
            values->width = w;
            values->height = h;
            continue;
        }
        if (w != values->width)
            values->widthValid = false;
        if (h != values->height)
            values->heightValid = false;
        if (!values->widthValid && !values->heightValid)
            break;
    }
    // An empty or null list also ends here, and both fields stay blank.
    if (!haveReference)
        values->widthValid = values->heightValid = false;
}

// Orientation is the common value, or -1 when the texts differ. The -1 lasts: a later 0 or 1
// differs from it too and sets it again.
void MultiEd::GatherOrientation(MList* list, MultiValues* values) {
    values->orientationKnown = values->hasOrientedText = false;
    values->orientation = 0;
    auto merge = [&](Element* e) {
        if (!e->IsKindOf(classid::kTextFormatter) || e->IsKindOf(classid::kTFOnPath))
            return true;
        const auto o = int16_t(mpd::TagInt(e, mpd::kOrientationTag));
        if (!values->orientationKnown)
            values->orientation = o;
        else if (o != values->orientation)
            values->orientation = -1;
        values->orientationKnown = values->hasOrientedText = true;
        return true;
    };
    std::function<void(Element*)> walk = [&](Element* group) {
        for (int16_t i = 0; i < group->GetCount(); ++i)
            if (Element* child = group->GetElem(i)) {
                if (child->IsKindOf(classid::kGroup))
                    walk(child);
                else
                    merge(child);
            }
    };
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        Element* e = mpd::ElementOf(list, i);
        if (!e)
            continue;
        if (e->IsKindOf(classid::kGroup))
            walk(e);
        else
            merge(e);
    }
}

void MultiEd::SetElement(Element* element) {
    (void)element;
    // The page stands for the whole selection, so the element passed in is ignored and none is
    // kept.
    element_ = nullptr;
    auto* list = ObjectCast<MList>(PageValue(this, "Selection"));
    MultiValues values;
    GatherAutoExpand(list, &values);
    GatherCommonSize(list, &values);
    if (MultiPageOrientsText())
        GatherOrientation(list, &values);
    if (auto* aide = ObjectCast<MultiEdAide>(GetAide()))
        aide->SetValues(list, values);
}

void MultiEd::Apply() {
    if (!DocManFromManager(this))
        return;
    ApplyToSelection();
}

void MultiEd::ApplyToSelection() {
    DocMan* doc = DocManFromManager(this);
    auto* aide = ObjectCast<MultiEdAide>(GetAide());
    Object* selection = PageValue(this, "Selection");
    auto* list = ObjectCast<MList>(selection);
    // Tested before GetValues, because reading the aide clears its marks; returning here leaves a
    // pending edit in place.
    if (!doc || !aide || !list)
        return;
    MultiValues v;
    aide->GetValues(&v);
    const bool cjk = MultiPageOrientsText();
    // On the way back from the aide orientationKnown means that the user changed the orientation,
    // not that the selection has one.
    const bool reorient = cjk && v.orientationKnown;
    if (!v.widthValid && !v.heightValid && !v.widthTouched && !v.heightTouched && !reorient)
        return;
    MName* name = GetCommandName(kElementUndoItem);
    try {
        OPtr<AssocCmd> command(AssocCmd::Create(doc, name));
        auto toBlock = [&](Element* block, Element* copy, bool sizes) {
            const int32_t had = mpd::TagInt(copy, mpd::kAutoExpandTag);
            const int32_t o = mpd::TagInt(copy, mpd::kOrientationTag);
            // With oriented text the block starts from its own flags and only the touched bit is
            // replaced. Otherwise it starts from the page's flags, so touching one box also writes
            // the other box's state.
            int32_t f = cjk ? had : v.flags;
            const TagValue off = TagValue::Bool(false);
            copy->PutTag(mpd::kRecomposeTag, &off);
            if (v.widthTouched) {
                if (v.flags & 1) {
                    auto* attrs = ObjectCast<VDict>(GetTagObject(copy, mpd::kBlockAttrsTag));
                    // The justification is reset on a clone and the clone is put back, so the
                    // object read from the tag is not altered. A block without attributes gets a
                    // new VMpObj.
                    OPtr<VDict> own(attrs ? static_cast<VDict*>(attrs->Clone()) : static_cast<VDict*>(NewObject<VMpObj>()));
                    ResetJustification(own.get(), true);
                    PutTagObject(copy, mpd::kBlockAttrsTag, own.get());
                }
                if (!cjk) {
                    if ((had & 1) && !(v.flags & 1))
                        f |= 5;
                } else {
                    // The page's width flag is translated back to the block's axes. A vertical
                    // block with flags 1 whose auto width is ticked gets 1 | 2 = 3; a horizontal
                    // one keeps 1.
                    const int32_t bit = o == 1 ? 2 : 1;
                    f = (v.flags & 1) ? (f | bit) : (f & ~bit);
                }
            }
            if (v.heightTouched) {
                if (!cjk) {
                    if ((had & 2) && !(f & 2))
                        f |= 10;
                } else {
                    const int32_t bit = o == 1 ? 1 : 2;
                    f = (v.flags & 2) ? (f | bit) : (f & ~bit);
                }
            }
            if (v.widthTouched || v.heightTouched)
                mpd::PutInt(copy, mpd::kAutoExpandTag, f);
            if (!cjk) {
                // A side whose auto box was just clicked takes no typed size; the click changes
                // its flag only.
                if (sizes && !v.widthTouched && v.widthValid)
                    mpd::PutInt(copy, mpd::kWidthTag, v.width);
                if (sizes && !v.heightTouched && v.heightValid)
                    mpd::PutInt(copy, mpd::kHeightTag, v.height);
            } else if (reorient || (sizes && (v.widthValid || v.heightValid))) {
                // The orientation decides which tag holds the width.
                int32_t shown = o;
                // -1 means mixed and is not a value to store; each block would then keep its own
                // orientation.
                if (reorient && v.orientation != -1) {
                    shown = v.orientation;
                    mpd::PutInt(copy, mpd::kOrientationTag, v.orientation);
                    const TagValue vertical = TagValue::Bool(v.orientation != 0);
                    copy->PutTag(mpd::kVerticalTag, &vertical);
                    const TagValue inverted = TagValue::Bool(mpd::TagInt(block, mpd::kInvertedTag) == 0);
                    copy->PutTag(mpd::kInvertedTag, &inverted);
                }
                // Chosen from the new orientation, after the change above. Turning a block to
                // vertical with a width of 50 on the page puts 50 in its height tag.
                const TagId widthTag = shown == 1 ? mpd::kHeightTag : mpd::kWidthTag;
                const TagId heightTag = shown == 1 ? mpd::kWidthTag : mpd::kHeightTag;
                if (sizes && !v.widthTouched && v.widthValid)
                    mpd::PutInt(copy, widthTag, v.width);
                if (sizes && !v.heightTouched && v.heightValid)
                    mpd::PutInt(copy, heightTag, v.height);
            }
            const TagValue on = TagValue::Bool(true);
            // Comes after the other tags, which were put while this tag was false.
            copy->PutTag(mpd::kRecomposeTag, &on);
            copy->InvalidateBBox();
            mpd::SyncLinkedContainers(block, command.get());
        };
        for (int32_t i = 0; i < list->Count(); ++i) {
            Element* e = mpd::ElementOf(list, i);
            // A locked group is skipped with everything in it.
            if (!e || e->IsLocked())
                continue;
            if (IsPlainTextBlock(e)) {
                toBlock(e, static_cast<Element*>(command->GetCopy(e)), true);
                continue;
            }
            auto* copy = static_cast<Element*>(command->GetCopy(e));
            if (v.widthValid || v.heightValid) {
                FixedRect box{};
                e->GetBBoxXformed(false, &kIdentityMatrix, &box);
                FixedRect target = box;
                // With a box of x 10 to 30 and y 0 to 100, a width of 50 and a height of 40 give x
                // 10 to 60 and y 60 to 100, provided both exceed kMinBoxSide. A side that is not
                // valid keeps its extent.
                if (v.widthValid)
                    target.x1 = target.x0 + std::max(v.width, kMinBoxSide);
                // The top edge stays: y grows upwards, the bottom moves.
                if (v.heightValid)
                    target.y0 = target.y1 - std::max(v.height, kMinBoxSide);
                copy->MapToRect(target);
                copy->InvalidateBBox();
            }
            // The typed size is that of the group and MapToRect has applied it, so the blocks
            // inside are passed sizes = false and take only flags and orientation.
            if (copy->IsKindOf(classid::kGroup) && (v.widthTouched || v.heightTouched || reorient))
                mpd::ForEachTextBlock(copy, [&](Element* block) {
                    toBlock(block, static_cast<Element*>(command->GetCopy(block)), false);
                    return true;
                });
        }
        // Done once after the loop, so the edits of all elements form one command.
        doc->DoCommand(command.get());
    } catch (const ExceptionRec& x) {
        OPtr<Object> same(selection);
        // Setting null first makes the second call a real change of value instead of a repeat of
        // the same object. Only an ExceptionRec is handled here; other exceptions pass on.
        doc->SetValue("Selection", nullptr);
        doc->SetValue("Selection", same.get());
        PostError(x.code(), 0, name);
    }
}

Object* MultiEd::CreateAide() { return MakePageAide<MultiEdAide>(this, classid::kMultiEdAide); }

// ---- MultiEdAide

int16_t MultiEdAide::ShownFlags() { return mpd::Flags(); }

VeltoAide* MultiEdAide::InitAide(int32_t classId) {
    ElemEdAide::InitAide(classId);
    widthTouched_ = heightTouched_ = false;
    LoadNestedSheet(PageFamily::kElement, kTemplate);
    return this;
}

void MultiEdAide::SetValues(MList* list, const MultiValues& values) {
    (void)list;
    plat::WindowId w = Window();
    if (!w)
        return;
    plat::enable(plat::dlgItem(w, 805), false);
    plat::enable(plat::dlgItem(w, 806), false);
    UnitHandler* units = Units();
    if (values.widthValid)
        SetDlgItemMeasure(w, kWidth, values.width, units, 2);
    else
        plat::setDlgItemText(w, kWidth, "");
    if (values.heightValid)
        SetDlgItemMeasure(w, kHeight, values.height, units, 2);
    else
        plat::setDlgItemText(w, kHeight, "");
    mpd::Flags() = values.flags;
    // A side that expands by itself cannot be typed, so its field is disabled while its flag is
    // set.
    plat::enable(plat::dlgItem(w, kWidth), !(values.flags & 1));
    plat::enable(plat::dlgItem(w, kHeight), !(values.flags & 2));
    for (uint32_t id : {kAutoWidth, kAutoHeight}) {
        plat::show(plat::dlgItem(w, id), values.hasTextBlock ? plat::SW_SHOW : plat::SW_HIDE);
        CheckDlgItem(w, id, (values.flags & (id == kAutoWidth ? 1 : 2)) != 0);
    }
    if (!MultiPageOrientsText())
        return;
    // The orientation shown is the selection's; showing it is no change.
    orientation_ = values.orientation;
    orientationChanged_ = false;
    for (uint32_t id : {kOrientationLabel, kHorizontal, kVertical})
        plat::show(plat::dlgItem(w, id), values.hasOrientedText ? plat::SW_SHOW : plat::SW_HIDE);
    ShowOrientation();
}

// With a mixed selection (-1) neither button is checked.
void MultiEdAide::ShowOrientation() {
    if (plat::WindowId w = Window()) {
        CheckDlgItem(w, kHorizontal, orientation_ == 0);
        CheckDlgItem(w, kVertical, orientation_ == 1);
    }
}

void MultiEdAide::SetOrientation(int16_t value) {
    // Choosing what is already shown is no edit, so the next apply leaves orientations alone. From
    // a mixed selection either button counts as a change.
    if (value == orientation_) {
        orientationChanged_ = false;
        return;
    }
    orientationChanged_ = true;
    orientation_ = value;
}

void MultiEdAide::GetValues(MultiValues* values) {
    plat::WindowId w = Window();
    values->flags = mpd::Flags();
    values->widthTouched = widthTouched_;
    values->heightTouched = heightTouched_;
    // Reading uses up the marks: a second call without a new click reports nothing touched, so an
    // apply does not repeat an earlier toggle.
    widthTouched_ = heightTouched_ = false;
    if (MultiPageOrientsText()) {
        values->orientationKnown = orientationChanged_;
        values->orientation = orientation_;
        values->hasOrientedText = orientationChanged_;
        orientationChanged_ = false;
    }
    // Without a window the size members stay as the caller passed them.
    if (!w)
        return;
    UnitHandler* units = Units();
    // An empty field means "leave this side alone", which keeps differing sizes apart when the
    // user edits only the other side.
    values->widthValid = !IsDlgItemEmpty(w, kWidth);
    if (values->widthValid)
        values->width = std::max(GetDlgItemMeasure(w, kWidth, units, 2), kMinBoxSide);
    values->heightValid = !IsDlgItemEmpty(w, kHeight);
    if (values->heightValid)
        values->height = std::max(GetDlgItemMeasure(w, kHeight, units, 2), kMinBoxSide);
}

void MultiEdAide::SetTarget(Object* units) {
    plat::WindowId w = Window();
    if (w && units != GetTarget()) {
        // Taken before the base class receives the new target: the fields must be read in the old
        // units and written in the new ones. Empty fields stay empty, since they show that the
        // sizes differ.
        UnitHandler* before = Units();
        auto* after = units ? ObjectCast<UnitHandler>(units) : nullptr;
        for (uint32_t id : {kWidth, kHeight})
            if (!IsDlgItemEmpty(w, id))
                SetDlgItemMeasure(w, id, GetDlgItemMeasure(w, id, before, 2), after, 2);
    }
    ElemEdAide::SetTarget(units);
}

intptr_t MultiEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)note, (void)lparam;
    auto* page = ObjectCast<MultiEd>(GetPage());
    plat::WindowId w = Window();
    if (!page || !w)
        return 0;
    OPtr<MultiEd> hold(page);
    switch (id) {
    case plat::IDOK:
        ApplyAndActivate();
        return 1;
    case kAutoWidth:
    case kAutoHeight: {
        const int16_t bit = id == kAutoWidth ? 1 : 2;
        // The flag has to change before Apply, because GetValues reads Flags() and not the check
        // box. Clicking auto height with flags 1 gives 1 ^ 2 = 3.
        mpd::Flags() = int16_t(mpd::Flags() ^ bit);
        (id == kAutoWidth ? widthTouched_ : heightTouched_) = true;
        CheckDlgItem(w, id, (mpd::Flags() & bit) != 0);
        page->Apply();
        return 1;
    }
    case kHorizontal:
    case kVertical:
        if (!MultiPageOrientsText())
            return 0;
        SetOrientation(id == kVertical ? 1 : 0);
        ShowOrientation();
        // Apply reads the size fields as well, so sizes standing in them are written together with
        // the orientation.
        page->Apply();
        return 1;
    default:
        return 0;
    }
}

}  // namespace iw

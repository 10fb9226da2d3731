/*
 * Turns lock, rename and guide edits into undoable commands. The Create functions for locks and
 * guides return null when nothing would change, so callers must test the result; otherwise Init
 * gathers the state the later runs use. Locking applies the stored flag or its opposite, and
 * renaming swaps the stored name with the item's. Guide edits are recorded while Init runs, so Do
 * and Undo only mark the redraw areas and leave the rest to the base class.
 */
#include "Core/Command/LockCmd.h"

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/Guides.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"

namespace iw {

IW_REGISTER_CLASS(LockCmd);
IW_REGISTER_CLASS(NameItemCmd);
IW_REGISTER_CLASS(GuidesCmd);

// --- LockCmd

LockCmd::~LockCmd() = default;

LockCmd* LockCmd::Create(DocMan* document, MName* name, MList* list, bool lock) {
    OPtr<List> changing(NewList(classid::kElement));
    // Leaving out elements already in the wanted state is what lets Undo apply the opposite flag
    // to the whole list: when locking, an element that was locked before is not listed, so undo
    // does not unlock it.
    for (int32_t i = 0; list && i < list->Count(); ++i)
        if (auto* element = ObjectCast<Element>(list->At(i));
            element && ((element->GetFlags() & kElemLocked) != 0) != lock)
            changing->Append(element);
    if (changing->Count() == 0)
        return nullptr;
    return CreateCommand<LockCmd>(document, name, changing.get(), lock);
}

void LockCmd::Init(DocMan* document, MName* name, List* elements, bool lock) {
    ShowCaseCmd::Init(classid::kLockCmd, document, name, nullptr);
    elements_ = elements;
    lock_ = lock;
    Show(false, true, false, false, false);
}

void LockCmd::Do() {
    if (DocMan* document = GetDocMan())
        document->SetElementsLocked(elements_.get(), lock_);
    else
        for (int32_t i = 0; i < elements_->Count(); ++i)
            static_cast<Element*>(elements_->At(i))->SetLocked(lock_);
    Show(true, false, false, true, true);
}

void LockCmd::Undo() {
    if (DocMan* document = GetDocMan())
        document->SetElementsLocked(elements_.get(), !lock_);
    else
        for (int32_t i = 0; i < elements_->Count(); ++i)
            static_cast<Element*>(elements_->At(i))->SetLocked(!lock_);
    Show(false, true, true, false, false);
}

// --- NameItemCmd

NameItemCmd::~NameItemCmd() = default;

NameItemCmd* NameItemCmd::Create(DocMan* document, MName* name, Object* item, Object* newName) {
    return CreateCommand<NameItemCmd>(document, name, item, newName);
}

void NameItemCmd::Init(DocMan* document, MName* name, Object* item, Object* newName) {
    Command::Init(classid::kNameItemCmd, document, name);
    item_ = item;
    name_ = newName;
}

void NameItemCmd::Exchange() {
    auto* named = dynamic_cast<Fileable*>(item_.get());
    DocMan* document = GetDocMan();
    if (!named || !document)
        return;
    // The current name must be read before the rename replaces it. With A on the item and B
    // stored, one run leaves B on the item and A stored, and the next run reverses that.
    TagValue current;
    named->GetTag(801, &current);
    OPtr<Object> taken(current.AsObject());
    document->RenameObject(item_.get(), name_.get());
    name_ = taken;
}

// --- GuidesCmd

bool GuideInsidePage(const FixedRect& page, bool vertical, Fixed* x, Fixed* y) {
    // Both edges count as inside: on a page from 0 to 612, a vertical guide at 612 passes. The
    // other coordinate is overwritten even when the result is false.
    if (vertical) {
        *y = kGuideNone;
        return *x >= page.x0 && *x <= page.x1;
    }
    *x = kGuideNone;
    return *y >= page.y0 && *y <= page.y1;
}

bool IsGuideRemoval(Fixed x, Fixed y) {
    return x == -kFixedOne && y == -kFixedOne;
}

GuidesCmd::~GuidesCmd() = default;

GuidesCmd* GuidesCmd::Create(DocMan* document, MName* name, Element* guidesGroup, Fixed x, Fixed y,
                             int32_t guideIndex, bool vertical) {
    Object* page = guidesGroup ? GetGuidesPage(guidesGroup) : nullptr;
    const FixedRect rect = page ? PageGetRect(page) : FixedRect{};
    if (guideIndex < 0 && !GuideInsidePage(rect, vertical, &x, &y))
        return nullptr;
    if (guideIndex >= 0) {
        // Moving or removing a guide needs that guide; a move to where it
        // already is does nothing.
        auto* guides = ObjectCast<Guides>(page ? PageGetGuides(page) : nullptr);
        Fixed old = kGuideNone;
        // The combined index counts the vertical guides first. With three vertical guides, index 4
        // for a horizontal one becomes 1 in its own run.
        const int32_t runIndex = guides ? (vertical ? guideIndex : guideIndex - guides->VerticalCount()) : -1;
        if (!guides || !guides->GetGuideValue(runIndex, vertical, &old))
            return nullptr;
        // Tested on copies, because the check overwrites a coordinate and Init still has to
        // recognise (-1, -1). A removal or an off-page position skips the comparison and goes on
        // to become a command.
        Fixed nx = x, ny = y;
        if (!IsGuideRemoval(x, y) && GuideInsidePage(rect, vertical, &nx, &ny) && (vertical ? nx : ny) == old)
            return nullptr;
    }
    return CreateCommand<GuidesCmd>(document, name, guidesGroup, x, y, guideIndex, vertical);
}

void GuidesCmd::Init(DocMan* document, MName* name, Element* guidesGroup, Fixed x, Fixed y, int32_t guideIndex,
                     bool vertical) {
    Object* page = guidesGroup ? GetGuidesPage(guidesGroup) : nullptr;
    page_ = page ? PageGetRect(page) : FixedRect{};
    // The removal test has to come first: on a page reaching into negative coordinates, -1 could
    // count as inside, and the page check would overwrite one of the pair.
    const bool inside = !IsGuideRemoval(x, y) && GuideInsidePage(page_, vertical, &x, &y);
    oldX_ = oldY_ = kGuideNone;
    auto* guides = ObjectCast<Guides>(page ? PageGetGuides(page) : nullptr);
    if (guideIndex >= 0 && guides) {
        Fixed position = kGuideNone;
        const int32_t runIndex = vertical ? guideIndex : guideIndex - guides->VerticalCount();
        if (guides->GetGuideValue(runIndex, vertical, &position))
            (vertical ? oldX_ : oldY_) = position;
    }
    AssocCmd::Init(document, name);
    if (guideIndex < 0 && inside && guidesGroup) {
        // A guide line spanning the page, flagged as a guide and typed by
        // its direction, so that the guide drags and the guides dialog
        // know it. Its scale is the largest pixel size it is drawn at: 16
        // points, as the guides the document's positions make, so that it
        // shows at every zoom of the zoom table. It takes the document's
        // default attributes, as the guides dialog's do.
        OPtr<Element> held(
            NewDefaultGuideFigure(document ? document->AccessBlock() : nullptr, nullptr, page_, x, y, 16 * kFixedOne));
        held->SetParent(guidesGroup);
        Associate(nullptr, held.get());
        // One of x and y is kGuideNone by now, so the copy gains a guide in one direction only.
        if (guides)
            if (auto* copy = ObjectCast<Guides>(GetCopy(guides)))
                copy->InsertSorted(x, y);
    } else if (guideIndex >= 0 && guides && (vertical ? oldX_ : oldY_) != kGuideNone) {
        // An existing guide: its position moves in the guides element and
        // its figure with it; the removal position (-1, -1) or a position
        // off the page takes both away.
        const Fixed old = vertical ? oldX_ : oldY_;
        Element* figure = nullptr;
        // The figure is matched by its position, not by guideIndex, so the group's order need not
        // follow that of the guides. If two figures share the position, the first is taken.
        for (int32_t i = 0; guidesGroup && i < guidesGroup->GetCount() && !figure; ++i) {
            Element* child = nullptr;
            FixedPoint pair{};
            if (GetGuideAt(guidesGroup, i, &child, &pair) && (vertical ? pair.x : pair.y) == old)
                figure = child;
        }
        auto* copy = ObjectCast<Guides>(GetCopy(guides));
        // The old position is taken out before the new one goes in: moving 100 to 300 among 100
        // and 200 leaves 200 and 300.
        const int32_t found = copy ? copy->FindGuide(old, vertical) : -1;
        if (found >= 0)
            copy->RemoveAt(found);
        if (inside) {
            if (copy)
                copy->InsertSorted(x, y);
            if (figure) {
                Fixed scale = kFixedOne;
                GetGuideInfo(figure, nullptr, nullptr, &scale, nullptr);
                MoveGuideCmd(this, figure, page_, vertical ? x : y, scale, vertical ? 0 : 1);
            }
        } else {
            // Clearing both makes InvalidateBands skip the new position, so just the old band is
            // redrawn.
            x = y = kGuideNone;
            if (figure)
                Associate(figure, nullptr);
        }
    }
    newX_ = x;
    newY_ = y;
}

// Covers the old and the new position whichever way the command runs, so Do and Undo share it. A
// vertical guide at 100 marks 99 to 101 over the page's full height; a position with both
// coordinates kGuideNone, such as the old one of a new guide, marks nothing.
void GuidesCmd::InvalidateBands() {
    DocMan* document = GetDocMan();
    OrderList* order = document ? document->GetOrderList() : nullptr;
    if (!order)
        return;
    auto band = [&](Fixed x, Fixed y) {
        if (x != kGuideNone)
            order->InvalidateRect(FixedRect{x - kFixedOne, page_.y0, x + kFixedOne, page_.y1});
        else if (y != kGuideNone)
            order->InvalidateRect(FixedRect{page_.x0, y - kFixedOne, page_.x1, y + kFixedOne});
    };
    band(oldX_, oldY_);
    band(newX_, newY_);
}

void GuidesCmd::Do() {
    InvalidateBands();
    AssocCmd::Do();
}

void GuidesCmd::Undo() {
    InvalidateBands();
    AssocCmd::Undo();
}

}  // namespace iw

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
    TagValue current;
    named->GetTag(801, &current);
    OPtr<Object> taken(current.AsObject());
    document->RenameObject(item_.get(), name_.get());
    name_ = taken;
}

// --- GuidesCmd

bool GuideInsidePage(const FixedRect& page, bool vertical, Fixed* x, Fixed* y) {
    if (vertical) {
        *y = kGuideNone;
        return *x >= page.x0 && *x <= page.x1;
    }
    *x = kGuideNone;
    return *y >= page.y0 && *y <= page.y1;
}

GuidesCmd::~GuidesCmd() = default;

GuidesCmd* GuidesCmd::Create(DocMan* document, MName* name, Element* guidesGroup, Fixed x, Fixed y,
                             int32_t guideIndex, bool vertical) {
    Object* page = guidesGroup ? GetGuidesPage(guidesGroup) : nullptr;
    const FixedRect rect = page ? PageGetRect(page) : FixedRect{};
    if (guideIndex < 0 && !GuideInsidePage(rect, vertical, &x, &y))
        return nullptr;
    return CreateCommand<GuidesCmd>(document, name, guidesGroup, x, y, guideIndex, vertical);
}

void GuidesCmd::Init(DocMan* document, MName* name, Element* guidesGroup, Fixed x, Fixed y, int32_t guideIndex,
                     bool vertical) {
    Object* page = guidesGroup ? GetGuidesPage(guidesGroup) : nullptr;
    page_ = page ? PageGetRect(page) : FixedRect{};
    const bool inside = GuideInsidePage(page_, vertical, &x, &y);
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
        // A guide line spanning the page, flagged as a guide.
        NewGuard<Path> line(NewPath());
        if (vertical) {
            line->InsertSimplePoint(0, 0, x, page_.y0, false);
            line->InsertSimplePoint(1, 0, x, page_.y1, true);
        } else {
            line->InsertSimplePoint(0, 0, page_.x0, y, false);
            line->InsertSimplePoint(1, 0, page_.x1, y, true);
        }
        line->SetFlags(static_cast<uint16_t>(line->GetFlags() | kElemGuide));
        line->SetParent(guidesGroup);
        OPtr<Path> held(line.Hand());
        Associate(nullptr, held.get());
        if (guides)
            if (auto* copy = ObjectCast<Guides>(GetCopy(guides)))
                copy->InsertSorted(x, y);
    }
    newX_ = x;
    newY_ = y;
}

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

#include "Core/Db/Guides.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Core/Db/ContainerServices.h"
#include "Core/Db/Group.h"
#include "Core/Db/Pages.h"
#include "Core/Db/PropLst.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "text/VDict.h"

namespace iw {

IW_REGISTER_CLASS(Guides);

namespace guides_detail {

constexpr int32_t kGuidesGrowth = 10;

}  // namespace guides_detail

Object* Guides::Init(int32_t classId) {
    Element::Init(classId);
    Attach(nullptr, nullptr);
    wordA_ = 1;
    return this;
}

void Guides::SwapMembers(Object& other) {
    Element::SwapMembers(other);
    auto& o = static_cast<Guides&>(other);
    std::swap(vertical_, o.vertical_);
    std::swap(horizontal_, o.horizontal_);
    std::swap(wordA_, o.wordA_);
    std::swap(wordB_, o.wordB_);
    std::swap(page_, o.page_);
}

void Guides::FileFields(NoteableStream& stream) {
    Element::FileFields(stream);
    int16_t words[4] = {vertical_, horizontal_, wordA_, wordB_};
    stream.Shorts(4, words);
    if (!stream.IsReading())
        return;
    if (words[0] < 0 || words[1] < 0 || int32_t{words[0]} + words[1] > GetElemCount()) {
        vertical_ = horizontal_ = 0;
        Raise(err::kBadData);
    }
    vertical_ = words[0];
    horizontal_ = words[1];
    wordA_ = words[2];
    wordB_ = words[3];
}

void Guides::FileElements(NoteableStream& stream) {
    if (stream.IsCollecting())
        return;
    const int32_t n = GetElemCount();
    for (int32_t i = 0; i < n; ++i) {
        Guide& g = Items()[i];
        stream.Long(&g.position);
        uint8_t bytes[2] = {static_cast<uint8_t>(g.flag ? 1 : 0), g.second};
        stream.Bytes(2, bytes);
        stream.Short(&g.word);
        if (stream.IsReading()) {
            g.flag = bytes[0] ? 1 : 0;
            g.second = bytes[1];
        }
    }
}

void Guides::GetTag(TagId id, TagValue* value) const {
    switch (id) {
    case tag::kGuidesPage:
        if (value)
            *value = TagValue::Obj(page_);
        return;
    case tag::kGuidesHorizontalCount:
        if (value)
            *value = TagValue::Int(horizontal_);
        return;
    case tag::kGuidesVerticalCount:
        if (value)
            *value = TagValue::Int(vertical_);
        return;
    default:
        Element::GetTag(id, value);
    }
}

void Guides::PutTag(TagId id, const TagValue* value) {
    if (id == tag::kGuidesPage) {
        page_ = value ? value->AsObject() : nullptr;
        return;
    }
    if (id == tag::kGuidesHorizontalCount || id == tag::kGuidesVerticalCount)
        return;
    Element::PutTag(id, value);
}

int32_t Guides::InsertSorted(Fixed x, Fixed y) {
    const bool vertical = y == kGuideNone;
    const Fixed position = vertical ? x : y;
    const int32_t total = vertical_ + horizontal_;
    if (total + 2 >= GetElemCount()) {
        const int32_t grown = GetElemCount() + guides_detail::kGuidesGrowth;
        if (grown > INT16_MAX || !SetElemCount(grown))
            Raise(err::kMemory);
    }
    const int32_t first = vertical ? 0 : vertical_;
    const int32_t last = vertical ? vertical_ : total;
    int32_t index = first;
    while (index < last && Items()[index].position <= position)
        ++index;
    std::memmove(Items() + index + 1, Items() + index, sizeof(Guide) * static_cast<size_t>(total - index));
    Items()[index] = Guide{position, 1, 0, 0};
    if (vertical)
        ++vertical_;
    else
        ++horizontal_;
    return index;
}

void Guides::RemoveAt(int32_t index) {
    const int32_t total = vertical_ + horizontal_;
    if (index < 0 || index >= total)
        return;
    std::memmove(Items() + index, Items() + index + 1, sizeof(Guide) * static_cast<size_t>(total - index - 1));
    if (index < vertical_)
        --vertical_;
    else
        --horizontal_;
    const int32_t left = total - 1;
    if (left % guides_detail::kGuidesGrowth == 0)
        SetElemCount(left);
}

int32_t Guides::FindGuide(Fixed position, bool vertical) const {
    const int32_t first = vertical ? 0 : vertical_;
    const int32_t last = vertical ? vertical_ : vertical_ + horizontal_;
    for (int32_t i = first; i < last; ++i)
        if (Items()[i].position == position)
            return i;
    return -1;
}

bool Guides::GetGuideValue(int32_t index, bool vertical, Fixed* out) const {
    const int32_t count = vertical ? vertical_ : horizontal_;
    if (index < 0 || index >= count)
        return false;
    *out = Items()[(vertical ? 0 : vertical_) + index].position;
    return true;
}

Guides* NewGuides() {
    return NewObject<Guides>();
}

Group* NewGuideGroup() {
    NewGuard<Group> group(NewGroup());
    SetGuidesPage(group.get(), nullptr);
    return group.Hand();
}

void SetGuidesPage(Element* group, Object* page) {
    if (PropLst* list = group ? group->GetAttrList() : nullptr)
        list->MDict::Set(PropKey(Key::kNewGuidesPage), page);
}

Object* GetGuidesPage(Element* group) {
    Object* page = nullptr;
    if (PropLst* list = group ? group->GetAttrList() : nullptr)
        list->FindOwn(PropKey(Key::kNewGuidesPage), &page);
    return page;
}

bool HasGuidesPage(Element* element) {
    PropLst* list = element && element->IsKindOf(classid::kGroup) ? element->GetAttrList() : nullptr;
    return list && list->FindOwn(PropKey(Key::kNewGuidesPage), nullptr);
}

void SetGuidesOwnerPage(Object* guides, Object* page) {
    if (auto* g = ObjectCast<Guides>(guides))
        g->SetPage(page);
}

namespace guides_detail {

// The guides element and guide group of a new page record.
void CreatePageGuides(Object* page) {
    OPtr<Guides> guides(NewGuides());
    guides->SetPage(page);
    OPtr<Group> group(NewGuideGroup());
    SetGuidesPage(group.get(), page);
    PageSetGuides(page, guides.get());
    PageSetGuideGroup(page, group.get());
}

}  // namespace guides_detail

const ContainerServiceProvider kGuidesServices([](ContainerServices& services) {
    services.createPageGuides = guides_detail::CreatePageGuides;
    services.getGuide = [](Object* guides, int32_t n, bool vertical, Fixed* position) {
        auto* g = ObjectCast<Guides>(guides);
        return g && g->GetGuideValue(n, vertical, position);
    };
    services.insertGuideSorted = [](Object* guides, Fixed x, Fixed y) {
        if (auto* g = ObjectCast<Guides>(guides))
            g->InsertSorted(x, y);
    };
});

}  // namespace iw

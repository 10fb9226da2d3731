/*
 * Keeps a page's ruler guides in one element array split into two runs, vertical first and
 * horizontal after, and maintains the guide figures that mirror them. A combined index counts
 * through both runs, so the vertical count marks where the horizontal run starts, and code that
 * inserts or removes must keep both counts in step with the array. SyncGuideFigures carries state
 * one way, from a Guides element to the figures in its group. The functions ending in Cmd edit the
 * copies or clones a command holds, not the live elements. At the end, function tables give other
 * modules access without the concrete type.
 */
#include "Core/Db/Guides.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Core/Props/ContainerServices.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Group.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Paint/Procedure.h"
#include "Core/Db/AppShell.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Object/VDict.h"

namespace iw {

IW_REGISTER_CLASS(Guides);

namespace guides_detail {

constexpr int32_t kGuidesGrowth = 10;

}  // namespace guides_detail

// The fields default to zero, so word A is 1 only once Init has run. The element starts with no
// parent and no attribute list.
Object* Guides::Init(int32_t classId) {
    Element::Init(classId);
    Attach(nullptr, nullptr);
    wordA_ = 1;
    return this;
}

// Lists this class's own fields one by one, so a new field must be added here or a swap leaves it
// behind. The cast relies on other being a Guides.
void Guides::SwapMembers(Object& other) {
    Element::SwapMembers(other);
    auto& o = static_cast<Guides&>(other);
    std::swap(vertical_, o.vertical_);
    std::swap(horizontal_, o.horizontal_);
    std::swap(wordA_, o.wordA_);
    std::swap(wordB_, o.wordB_);
    std::swap(page_, o.page_);
}

// The base call comes first because the count check below compares against GetElemCount. The words
// pass through a local array, so values read from the stream reach the members only after that
// check.
void Guides::FileFields(NoteableStream& stream) {
    Element::FileFields(stream);
    int16_t words[4] = {vertical_, horizontal_, wordA_, wordB_};
    stream.Shorts(4, words);
    if (!stream.IsReading())
        return;
    // The two counts together may be smaller than the element count, since the array keeps spare
    // slots, but not larger. With 10 elements, counts of 6 and 4 pass and 6 and 5 are refused.
    // Both counts are zeroed before raising, so no run reaches past the array.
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
    // Runs over the whole array, spare slots included, not just the guides in use. Writer and
    // reader therefore agree on the length from the element count alone.
    for (int32_t i = 0; i < n; ++i) {
        Guide& g = Items()[i];
        stream.Long(&g.position);
        // The two bytes go through a local buffer so that a nonzero flag is written as 1. When
        // reading, the stream fills the buffer and the values are copied back and normalised
        // again.
        uint8_t bytes[2] = {static_cast<uint8_t>(g.flag ? 1 : 0), g.second};
        stream.Bytes(2, bytes);
        stream.Short(&g.word);
        if (stream.IsReading()) {
            g.flag = bytes[0] ? 1 : 0;
            g.second = bytes[1];
        }
    }
}

// A null value is accepted for the three tags handled here: the tag is recognised and nothing is
// stored.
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
    // The counts can be read as tags but not set. They describe the array's contents, so a put is
    // swallowed here instead of being passed to the base class.
    if (id == tag::kGuidesHorizontalCount || id == tag::kGuidesVerticalCount)
        return;
    Element::PutTag(id, value);
}

// Finds the slot by a linear scan of one run, then shifts everything behind it up by one. With
// verticals 10 and 30 and horizontal 20, inserting x 30 scans past both verticals to index 2,
// moves the horizontal guide to index 3 and raises the vertical count to 3.
int32_t Guides::InsertSorted(Fixed x, Fixed y) {
    const bool vertical = y == kGuideNone;
    const Fixed position = vertical ? x : y;
    const int32_t total = vertical_ + horizontal_;
    // Grows while there is still a slot to spare: an array of 10 grows to 20 when a ninth guide
    // arrives. The shift below needs total + 1 slots. Items() is fetched again after this point,
    // because resizing may move the array.
    if (total + 2 >= GetElemCount()) {
        const int32_t grown = GetElemCount() + guides_detail::kGuidesGrowth;
        // The run counts are 16-bit, so the array may not grow beyond what they can express.
        // Raising here happens before any guide is moved or counted, which leaves the runs as they
        // were.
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

// Closes the gap across both runs, so removing a vertical guide also lowers the combined index of
// each horizontal one. Removing index 1 of 4 moves two guides down. Indexes held by a caller are
// stale afterwards.
void Guides::RemoveAt(int32_t index) {
    const int32_t total = vertical_ + horizontal_;
    if (index < 0 || index >= total)
        return;
    std::memmove(Items() + index, Items() + index + 1, sizeof(Guide) * static_cast<size_t>(total - index - 1));
    if (index < vertical_)
        --vertical_;
    else
        --horizontal_;
    // Gives memory back only when the remaining count is a multiple of the growth step: going from
    // 11 guides to 10 trims the array to exactly 10 slots, and the next insertion grows it to 20.
    // The guides must already be shifted down, since trimming cuts off the tail.
    const int32_t left = total - 1;
    if (left % guides_detail::kGuidesGrowth == 0)
        SetElemCount(left);
}

// Compares for exact equality and scans the whole run, so it does not depend on the run being
// sorted. The result can be passed straight to RemoveAt, as RemoveGuideCmd does.
int32_t Guides::FindGuide(Fixed position, bool vertical) const {
    const int32_t first = vertical ? 0 : vertical_;
    const int32_t last = vertical ? vertical_ : vertical_ + horizontal_;
    for (int32_t i = first; i < last; ++i)
        if (Items()[i].position == position)
            return i;
    return -1;
}

// The index counts within the chosen run, unlike the combined index of RemoveAt and AccessGuide.
// Past the end it returns false and leaves out untouched, so a caller can count up from 0 until it
// fails, as SyncGuideFigures does.
bool Guides::GetGuideValue(int32_t index, bool vertical, Fixed* out) const {
    const int32_t count = vertical ? vertical_ : horizontal_;
    if (index < 0 || index >= count)
        return false;
    *out = Items()[(vertical ? 0 : vertical_) + index].position;
    return true;
}

// The index alone decides the run. On a write only that run's coordinate is taken from the pair
// and the other one is ignored, so a guide cannot change from vertical to horizontal this way.
void Guides::AccessGuide(int32_t index, FixedPoint* pair, bool read) {
    const int32_t total = vertical_ + horizontal_;
    if (index < 0 || index >= total)
        return;
    Guide& g = Items()[index];
    const bool vertical = index < vertical_;
    if (read) {
        *pair = vertical ? FixedPoint{g.position, kGuideNone} : FixedPoint{kGuideNone, g.position};
        return;
    }
    g.position = vertical ? pair->x : pair->y;
    g.flag = 1;
}

// The edit goes to the copy the command supplies, so this element stays as it is. Nothing happens
// when the command yields no Guides copy.
void Guides::AddGuideCmd(AssocCmd* command, Fixed position, bool vertical) {
    if (auto* copy = ObjectCast<Guides>(command->GetCopy(this)))
        copy->InsertSorted(vertical ? position : kGuideNone, vertical ? kGuideNone : position);
}

void Guides::RemoveGuideCmd(AssocCmd* command, Fixed position, bool vertical) {
    if (auto* copy = ObjectCast<Guides>(command->GetCopy(this))) {
        const int32_t index = copy->FindGuide(position, vertical);
        if (index >= 0)
            copy->RemoveAt(index);
    }
}

void Guides::GetBBoxXformed(bool, const FixedMatrix*, FixedRect* out) {
    FixedRect box;
    GetElementDocBounds(this, &box);
    // With both runs filled, or both empty, the document bounds stand, because guides in both
    // directions span both axes. One run alone limits only the axis it measures.
    const bool onlyVertical = vertical_ > 0 && horizontal_ == 0;
    const bool onlyHorizontal = horizontal_ > 0 && vertical_ == 0;
    if (onlyVertical || onlyHorizontal) {
        const int32_t n = onlyVertical ? vertical_ : horizontal_;
        const int32_t first = onlyVertical ? 0 : vertical_;
        // Each guide counts as one unit wide, so even a single guide gives a box that is not
        // empty. Verticals at 10 and 50 give x from 10 to 51, while y keeps the document bounds.
        // The loop starts at 1 because the first guide seeds both limits.
        Fixed lo = Items()[first].position;
        Fixed hi = lo + kFixedOne;
        for (int32_t i = 1; i < n; ++i) {
            lo = std::min(lo, Items()[first + i].position);
            hi = std::max(hi, Items()[first + i].position + kFixedOne);
        }
        if (onlyVertical) {
            box.x0 = lo;
            box.x1 = hi;
        } else {
            box.y0 = lo;
            box.y1 = hi;
        }
    }
    *out = box;
}

void Guides::Draw(DrawInfo& context) {
    PortSaver saver;
    PortNewPath();
    const FixedRect page = page_ ? PageGetRect(page_) : FixedRect{};
    if (context.drawMode <= kDrawKeylineOutline)
        PortSetGray(0);
    else
        PortSetColor(context.guideColor[0], context.guideColor[1], context.guideColor[2]);
    // Guides exactly on a page edge are kept and those beyond it skipped. Both loops only add
    // segments to the current path; the single stroke at the end paints them together.
    for (int32_t i = 0; i < vertical_; ++i) {
        const Fixed x = Items()[i].position;
        if (x < page.x0 || x > page.x1)
            continue;
        PortMoveTo(x, page.y1);
        PortLineTo(x, page.y0);
    }
    for (int32_t i = vertical_; i < vertical_ + horizontal_; ++i) {
        const Fixed y = Items()[i].position;
        if (y < page.y0 || y > page.y1)
            continue;
        PortMoveTo(page.x1, y);
        PortLineTo(page.x0, y);
    }
    PortSetHairline();
    PortSetDash(false);
    PortStroke();
}

int32_t Guides::SelectTest(int16_t, const FixedRect*, Fixed, const FixedMatrix*, void*, bool*) {
    return 0;
}

// Each position is mapped with 0 for the missing coordinate, and only the run's own axis is kept.
// With a scale of 2 and an x offset of 10, a vertical guide at 30 moves to 70. The flags and the
// order of the array are left alone.
void Guides::Transform(const TransformRecord& transform, int32_t, int32_t) {
    for (int32_t i = 0; i < vertical_; ++i)
        Items()[i].position = MtxTransformPoint(transform.matrix, Items()[i].position, 0).x;
    for (int32_t i = vertical_; i < vertical_ + horizontal_; ++i)
        Items()[i].position = MtxTransformPoint(transform.matrix, 0, Items()[i].position).y;
    NoteElemChanged(this);
}

Guides* NewGuides() {
    return NewObject<Guides>();
}

// The key is stored with a null page on purpose: HasGuidesPage is then true while GetGuidesPage
// returns null, which marks a guide group not yet tied to a page. The guard owns the group until
// Hand passes it to the caller.
Group* NewGuideGroup() {
    NewGuard<Group> group(NewGroup());
    SetGuidesPage(group.get(), nullptr);
    return group.Hand();
}

void SetGuidesPage(Element* group, Object* page) {
    if (PropLst* list = group ? group->GetAttrList() : nullptr)
        list->MDict::Set(PropKey(Key::kNewGuidesPage), page);
}

// Null can mean no attribute list, no such key, or a key with a null page. Use HasGuidesPage to
// tell a guide group without a page from an ordinary element.
Object* GetGuidesPage(Element* group) {
    Object* page = nullptr;
    if (PropLst* list = group ? group->GetAttrList() : nullptr)
        list->FindOwn(PropKey(Key::kNewGuidesPage), &page);
    return page;
}

// Tests for the key, not its value. The group check matters because SyncGuideFigures makes figures
// with a clone of the group's attributes, so a figure can carry the same key without being a guide
// group.
bool HasGuidesPage(Element* element) {
    PropLst* list = element && element->IsKindOf(classid::kGroup) ? element->GetAttrList() : nullptr;
    return list && list->FindOwn(PropKey(Key::kNewGuidesPage), nullptr);
}

void SetGuidesOwnerPage(Object* guides, Object* page) {
    if (auto* g = ObjectCast<Guides>(guides))
        g->SetPage(page);
}

namespace guides_detail {

MName* TypeKey() {
    return PropKey(Key::kGuideFigType);
}

MName* ScaleKey() {
    return PropKey(Key::kGuideFigScale);
}

// Returns -1 when the figure has no type attribute, which matches none of the types 0, 1 and 2.
int32_t TypeOf(Element* figure) {
    auto* text = ObjectCast<MString>(figure->GetAttr(TypeKey()));
    return text ? MStringToLong(text) : -1;
}

void SetText(Element* element, MName* key, const std::string& text) {
    OPtr<MString> value(NewMString(text));
    element->SetAttr(key, value.get());
}

void SetScale(Element* element, Fixed scale) {
    OPtr<MString> value(FixedToMString(scale));
    element->SetAttr(ScaleKey(), value.get());
}

// Both points of a two-point guide path on the line.
void PlaceLine(Element* path, const FixedRect& page, Fixed position, bool horizontal) {
    const FixedPoint ends[2] = {horizontal ? FixedPoint{page.x0, position} : FixedPoint{position, page.y0},
                                horizontal ? FixedPoint{page.x1, position} : FixedPoint{position, page.y1}};
    // Each point is read, changed and written back, so its other fields survive. Setting both
    // handles to the anchor keeps the segment straight. The point count bound protects paths with
    // fewer than two points.
    for (int16_t i = 0; i < 2 && i < path->GetPointCount(); ++i) {
        PathPoint p;
        path->AccessPoint(i, &p, true);
        p.anchor = p.in = p.out = ends[i];
        path->AccessPoint(i, &p, false);
    }
}

// The extra test on page is needed because FindPageOfGuide also returns true for a flagged element
// outside any guide group, or in a group whose page is null.
bool IsPageGuide(Element* figure) {
    Element* group = nullptr;
    Object* page = nullptr;
    return FindPageOfGuide(figure, &group, &page) && page;
}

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

namespace guides_detail {

// An x of none selects a horizontal line. With a page from 0,0 to 600,800, x none and y 100 give
// points 0,100 and 600,100 and the type "1". The guard owns the path until the end, so an
// exception on the way releases it.
Element* GuideFigureWith(PropLst* list, const FixedRect& page, Fixed x, Fixed y, Fixed scale) {
    const bool horizontal = x == kGuideNone;
    NewGuard<Path> path(NewPath());
    path->Attach(nullptr, list);
    const FixedPoint ends[2] = {horizontal ? FixedPoint{page.x0, y} : FixedPoint{x, page.y0},
                                horizontal ? FixedPoint{page.x1, y} : FixedPoint{x, page.y1}};
    for (int16_t i = 0; i < 2; ++i) {
        PathPoint p;
        p.kind = 0;
        p.handleModes = 27;
        p.anchor = p.in = p.out = ends[i];
        path->InsertPoint(i, p, false);
    }
    guides_detail::SetScale(path.get(), scale);
    guides_detail::SetText(path.get(), guides_detail::TypeKey(), horizontal ? "1" : "0");
    path->SetFlags(static_cast<uint16_t>(path->GetFlags() | kElemGuide));
    return path.Hand();
}

}  // namespace guides_detail

// The attributes are cloned so that the scale and type set on the new figure do not reach the
// source's list.
Element* NewGuideFigure(Element* source, const FixedRect& page, Fixed x, Fixed y, Fixed scale) {
    PropLst* attrs = source ? source->GetAttrList() : nullptr;
    OPtr<PropLst> list(attrs ? static_cast<PropLst*>(attrs->Clone()) : nullptr);
    return guides_detail::GuideFigureWith(list.get(), page, x, y, scale);
}

Element* NewDefaultGuideFigure(Block* block, Object* color, const FixedRect& page, Fixed x, Fixed y, Fixed scale) {
    PropLst* defaults = block ? block->GetPropLst() : nullptr;
    OPtr<PropLst> list(defaults ? static_cast<PropLst*>(defaults->Clone()) : nullptr);
    NewGuard<Element> figure(guides_detail::GuideFigureWith(list.get(), page, x, y, scale));
    if (color) {
        Object* stroke = color;
        figure->AccessColor(0, &stroke, false);
    }
    return figure.Hand();
}

// True only says that the element carries the guide flag; group and page may both still be null.
// When it returns false the outputs are not written.
bool FindPageOfGuide(Element* element, Element** group, Object** page) {
    if (!element || !(element->GetFlags() & kElemGuide))
        return false;
    *group = nullptr;
    *page = nullptr;
    // The search starts at the parent, so a page key on the element itself is ignored. It ends at
    // the first ancestor with the key even if its page is null, and at a parent that is not an
    // Element, which keeps the cast in the loop step valid.
    for (Object* up = element->GetParent(); up; up = static_cast<Element*>(up)->GetParent()) {
        auto* e = ObjectCast<Element>(up);
        if (!e)
            break;
        PropLst* list = e->GetAttrList();
        Object* value = nullptr;
        if (list && list->FindOwn(PropKey(Key::kNewGuidesPage), &value)) {
            *group = e;
            *page = value;
            break;
        }
    }
    return true;
}

// Each output may be null when the caller does not want it. Point 0 is enough for the position,
// because both ends of a guide line share that coordinate. Check the type before using the
// position, since -1.0 is also what other shapes report.
void GetGuideInfo(Element* figure, Object** color, Fixed* position, Fixed* scale, int32_t* type) {
    const int32_t t = guides_detail::TypeOf(figure);
    if (type)
        *type = t;
    if (position) {
        *position = -kFixedOne;
        if ((t == 0 || t == 1) && figure->GetPointCount() > 0) {
            PathPoint p;
            figure->AccessPoint(0, &p, true);
            *position = t == 0 ? p.anchor.x : p.anchor.y;
        }
    }
    if (scale) {
        auto* text = ObjectCast<MString>(figure->GetAttr(guides_detail::ScaleKey()));
        *scale = text ? MStringToFixed(text) : 0;
    }
    if (color) {
        *color = nullptr;
        if (auto* stroke = ObjectCast<Procedure>(figure->GetAttr(PropKey(Key::kStroke))))
            stroke->AccessColor(color, 0, true);
    }
}

// Takes direct children only and does not check for the guide flag. A child that is neither type 0
// nor type 1 still succeeds, with none in both coordinates.
bool GetGuideAt(Element* group, int32_t index, Element** figure, FixedPoint* pair) {
    if (!group || index < 0 || index >= group->GetCount())
        return false;
    Element* child = group->GetElem(static_cast<int16_t>(index));
    if (!child)
        return false;
    *figure = child;
    int32_t type = -1;
    Fixed position = 0;
    GetGuideInfo(child, nullptr, &position, nullptr, &type);
    *pair = type == 0 ? FixedPoint{position, kGuideNone}
                      : type == 1 ? FixedPoint{kGuideNone, position} : FixedPoint{kGuideNone, kGuideNone};
    return true;
}

namespace guides_detail {

template <class Visit>
void ForEachFigure(Element* container, Visit visit) {
    if (!container)
        return;
    ElemTraversal t(kTraverseMembers, kTraverseNoLimit);
    t.Push(container);
    while (t.depth > 0)
        if (t.current->TraverseStep(t) && t.current != container && t.current->IsKindOf(classid::kFigure))
            if (!visit(t.current))
                return;
}

}  // namespace guides_detail

int32_t CountGuides(Element* container) {
    int32_t n = 0;
    // Counts the figures the traversal reaches, whether or not they carry the guide flag.
    // FindNthGuide uses the same walk, so its valid numbers run from 0 to this count less one.
    guides_detail::ForEachFigure(container, [&](Element*) {
        ++n;
        return true;
    });
    return n;
}

Element* FindNthGuide(Element* container, int32_t n) {
    Element* found = nullptr;
    int32_t k = 0;
    guides_detail::ForEachFigure(container, [&](Element* e) {
        // The number is zero-based: for n = 2 the third figure matches, and returning false ends
        // the walk. A negative or too large n never matches and leaves the result null.
        if (k++ == n) {
            found = e;
            return false;
        }
        return true;
    });
    return found;
}

// A null group gives false. Positions must match exactly, and figures that are not page guides are
// passed over even if they lie on the same line.
bool HasGuideFigure(Element* group, Fixed position, bool horizontal) {
    for (int16_t i = 0; group && i < group->GetCount(); ++i) {
        Element* child = group->GetElem(i);
        if (!child || !guides_detail::IsPageGuide(child))
            continue;
        int32_t type = -1;
        Fixed at = 0;
        GetGuideInfo(child, nullptr, &at, nullptr, &type);
        if (type == (horizontal ? 1 : 0) && at == position)
            return true;
    }
    return false;
}

// Works in two passes: first it removes figures whose position has left the guides element, then
// it adds those missing. Figures of type 2 have no counterpart in the runs, so they are kept.
void SyncGuideFigures(Element* group, Guides* guides) {
    if (!group || !guides)
        return;
    // Goes from the last child to the first, so that removing one does not shift the children
    // still to be visited.
    for (int16_t i = static_cast<int16_t>(group->GetCount() - 1); i >= 0; --i) {
        Element* child = group->GetElem(i);
        if (!child || !guides_detail::IsPageGuide(child))
            continue;
        int32_t type = -1;
        Fixed at = 0;
        GetGuideInfo(child, nullptr, &at, nullptr, &type);
        if ((type == 0 || type == 1) && guides->FindGuide(at, type == 0) < 0)
            child->RemoveVia(GetCurrentDocMan());
    }
    const FixedRect page = guides->GetPage() ? PageGetRect(guides->GetPage()) : FixedRect{};
    for (int32_t run = 0; run < 2; ++run) {
        const bool vertical = run == 0;
        Fixed position = 0;
        for (int32_t i = 0; guides->GetGuideValue(i, vertical, &position); ++i) {
            // The group is searched again for each position, so figures added earlier in this loop
            // count. Two vertical guides at 100 therefore share one figure: the first adds it and
            // the second finds it.
            if (HasGuideFigure(group, position, !vertical))
                continue;
            OPtr<Element> figure(NewGuideFigure(group, page, vertical ? position : kGuideNone,
                                                vertical ? kGuideNone : position, 16 * kFixedOne));
            group->InsertElem(figure.get(), kAppendIndex);
        }
    }
}

void MoveGuideCmd(AssocCmd* command, Element* figure, const FixedRect& page, Fixed position, Fixed scale,
                  int32_t type) {
    auto* copy = ObjectCast<Element>(command->GetCopy(figure));
    if (!copy)
        return;
    // The test reads the copy's current type, not the type argument. A free shape thus keeps its
    // outline and its type, and only its scale changes.
    if (guides_detail::TypeOf(copy) != 2) {
        guides_detail::PlaceLine(copy, page, position, type == 1);
        copy->InvalidateBBox();
        guides_detail::SetText(copy, guides_detail::TypeKey(), std::to_string(type));
    }
    guides_detail::SetScale(copy, scale);
}

void ConvertToGuideCmd(AssocCmd* command, Element* element, Element* guideGroup) {
    OPtr<Element> clone(static_cast<Element*>(element->Clone()));
    if (auto* path = ObjectCast<Path>(clone.get()))
        path->SelectOnly(-1);
    FixedMatrix own;
    // Bakes the clone's own transform into its geometry. The transform is cleared before Transform
    // runs, otherwise the matrix would count twice.
    if (clone->AccessTransform(&own, true) && !MtxEqual(own, kIdentityMatrix)) {
        TransformRecord record;
        record.matrix = own;
        clone->SetOwnTransform(nullptr);
        clone->Transform(record, kPartWhole, 0);
    }
    clone->SetFlags(static_cast<uint16_t>(clone->GetFlags() | kElemGuide));
    guides_detail::SetText(clone.get(), guides_detail::TypeKey(), "2");
    guides_detail::SetScale(clone.get(), 16 * kFixedOne);
    clone->RemoveAttr(RunaroundKey());
    // The insertion names the guide group itself: an edited copy of the
    // group would take the guide away when the command exchanges it.
    clone->SetParent(guideGroup);
    command->AddInsertion(nullptr, clone.get());
    // Associating the original with null records its removal in the same command that inserts the
    // clone, so both halves belong to one step.
    command->Associate(element, nullptr);
}

// Removes just what marks the figure as a guide: the flag and the two guide attributes. Its points
// and stroke stay, so it remains where the guide was.
void ReleaseGuideCmd(AssocCmd* command, Element* figure) {
    auto* copy = ObjectCast<Element>(command->GetCopy(figure));
    if (!copy)
        return;
    copy->SetFlags(static_cast<uint16_t>(copy->GetFlags() & ~kElemGuide));
    copy->RemoveAttr(guides_detail::TypeKey());
    copy->RemoveAttr(guides_detail::ScaleKey());
}

void InvalidateGrownRect(Element* element, DocMan* document) {
    if (!element || !document)
        return;
    FixedRect box;
    element->GetBBox(5, &box);
    document->InvalidateRect(FixedRect{box.x0 - kFixedOne, box.y0 - kFixedOne, box.x1 + kFixedOne, box.y1 + kFixedOne});
}

// Guide groups of pages clip their figures to the page when drawn.
const GuidesPageHooksDefault kGuidesPageHooks(GuidesPageHooks{
    [](Element* group) { return HasGuidesPage(group) && GetGuidesPage(group) != nullptr; },
    [](Element* group, FixedRect* out) {
        // Declining when there is no page leaves the rectangle unset, so a group fresh from
        // NewGuideGroup has no page area to clip to.
        Object* page = GetGuidesPage(group);
        if (!page)
            return false;
        *out = PageGetRect(page);
        return true;
    },
});

const ContainerServiceProvider kGuidesServices([](ContainerServices& services) {
    services.createPageGuides = guides_detail::CreatePageGuides;
    // The services take a plain Object, so callers need not know the Guides class. An object of
    // another class yields false here, and the insertion below does nothing with it.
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

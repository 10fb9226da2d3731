// Text inside a path answering for its path: its clone with a path of its
// own, the path's tags and attributes, the copy without selected points and
// the outline walk.

#include <optional>
#include <utility>

#include "Core/Db/Element.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropLst.h"
#include "text/composition/TextFormatter.h"
#include "text/TextInPath.h"
#include "text/composition/LineSpans.h"
#include "text/content/TextTagIds.h"

namespace iw {

Object* TextInPath::Clone() const {
    NewGuard<TextInPath> copy(static_cast<TextInPath*>(TextColumn::Clone()));
    if (Element* path = GetPath()) {
        // The path's clone has an attribute list of its own (a copy), which
        // becomes the new text's list as well.
        OPtr<Element> own(static_cast<Element*>(path->Clone()));
        PutTagObject(copy.get(), tag::kTextPath, own.get());
        own->SetParent(copy.get());
        copy->Element::SetAttrList(own->GetAttrList());
    }
    return copy.Hand();
}

void TextInPath::SwapMembers(Object& other) {
    TextColumn::SwapMembers(other);
    auto& o = static_cast<TextInPath&>(other);
    std::optional<WrapPolygon> mine = InsideShape() ? std::optional<WrapPolygon>(*InsideShape()) : std::nullopt;
    std::optional<WrapPolygon> theirs =
        o.InsideShape() ? std::optional<WrapPolygon>(*o.InsideShape()) : std::nullopt;
    SetInsideShape(std::move(theirs));
    o.SetInsideShape(std::move(mine));
    for (TextInPath* holder : {this, &o})
        if (Element* path = holder->GetPath(); path && path->GetParent() != holder)
            path->SetParent(holder);
}

void TextInPath::GetTag(TagId id, TagValue* value) const {
    if (value && (id == tag::kAttributeList || id == tag::kAlwaysOne || id == tag::kAlwaysZero))
        if (Element* path = GetPath()) {
            path->GetTag(id, value);
            return;
        }
    TextColumn::GetTag(id, value);
}

PropLst* TextInPath::GetAttrList() {
    if (Element* path = GetPath())
        return path->GetAttrList();
    return TextColumn::GetAttrList();
}

Object* TextInPath::GetAttr(MName* name) {
    if (Element* path = GetPath())
        return path->GetAttr(name);
    return TextColumn::GetAttr(name);
}

void TextInPath::SetAttrList(PropLst* list) {
    Element* path = GetPath();
    if (path)
        path->SetAttrList(list);
    TextColumn::SetAttrList(path ? path->GetAttrList() : list);
}

void TextInPath::SetAttrListTag(PropLst* list) {
    // Stored as tag 1617, which the element's tag store hands to
    // SetAttrList above.
    const TagValue v = TagValue::Obj(list);
    PutTag(tag::kAttributeList, &v);
}

void TextInPath::SetAttr(MName* name, Object* value) {
    Element* path = GetPath();
    if (!path) {
        TextColumn::SetAttr(name, value);
        return;
    }
    // A path without a list of its own takes the text's, so that the
    // attribute lands where both read it.
    if (!path->GetAttrList())
        path->SetAttrList(TextColumn::GetAttrList());
    path->SetAttr(name, value);
    if (name == PropKey(Key::kStroke))
        InvalidateBBox();
    if (TextColumn::GetAttrList() != path->GetAttrList())
        TextColumn::SetAttrList(path->GetAttrList());
}

void TextInPath::LinkAttrs(bool attach, int32_t mode) {
    if (Element* path = GetPath()) {
        path->LinkAttrs(attach, mode);
        return;
    }
    TextColumn::LinkAttrs(attach, mode);
}

Element* TextInPath::CopyMinusSelectedPoints() {
    Element* path = GetPath();
    if (!path)
        return nullptr;
    OPtr<Element> rest(path->CopyMinusSelectedPoints());
    if (!rest)
        return nullptr;
    NewGuard<TextInPath> copy(static_cast<TextInPath*>(Clone()));
    PutTagObject(copy.get(), tag::kTextPath, rest.get());
    rest->SetParent(copy.get());
    copy->UpdateWrapShape();
    PutTagBool(copy.get(), tag::kRecompose, true);
    copy->InvalidateBBox();
    return copy.Hand();
}

void TextInPath::PathForAll(const FixedMatrix* matrix, OutlineSink& sink) {
    // Text along a path gives only its path's outline; text inside a path
    // its text first.
    if (!IsKindOf(classid::kTFOnPath))
        TextColumn::PathForAll(matrix, sink);
    Element* path = GetPath();
    if (!path || GetTagBool(this, tag::kBorderless))
        return;
    FixedMatrix m = BlockMatrix();
    if (matrix)
        MtxConcat(*matrix, m);
    path->PathForAll(&m, sink);
}

}  // namespace iw

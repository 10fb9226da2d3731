#include "text/composition/TextFormatter.h"
#include "text/composition/TextColumn.h"

#include <algorithm>
#include <utility>

#include "Core/Db/Group.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/Path.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/DocMan.h"
#include "fonts/KVXFont.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "text/content/ScaleTextTags.h"
#include "text/composition/LineGeometry.h"
#include "text/composition/TextBlock.h"
#include "text/content/TextTagIds.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"

namespace iw {

IW_REGISTER_CLASS(TextFormatter);

namespace text_formatter_detail {

bool IsBreak(char16_t c) {
    return c == u' ' || c == u'\t' || c == 0x2002 || c == 0x2003 || c == 0x2009;
}

constexpr char16_t kSoftHyphen = 173;
constexpr char16_t kLineBreak = 11;
constexpr char16_t kParagraphEnd = 13;

// A character whose doubling a deletion avoids: a space, or white space
// for line breaking that is not a word break (the en, em and thin spaces
// and the line separator).
bool IsDeletableSpace(char16_t c) {
    return c == u' ' || c == 0x2002 || c == 0x2003 || c == 0x2009 || c == 0x2028;
}

// The character at a text position; 0 outside the text.
char16_t CharacterAt(const TString* text, int32_t position) {
    char16_t c = 0;
    if (!text || position < 0 || text->GetChars(&c, position, 1) != 1)
        return 0;
    return c;
}

}  // namespace text_formatter_detail

TextFormatter::TextFormatter() = default;
TextFormatter::~TextFormatter() {
    // The path may outlive its text: it must not name a dead parent.
    if (auto* path = GetPath(); path && path->GetParent() == this)
        path->SetParent(nullptr);
    tagtable::ReleaseAll(*this, dict_);
}

TextFormatter::TextFormatter(const TextFormatter& other)
    : Element(other), transform_(other.transform_), text_(other.text_), attrs_(other.attrs_), dict_(other.dict_) {
    // The settings are the copy's own entries (the element array came with
    // the copy); the text stays shared (a chain shares one text, and edits
    // never change a text's paragraphs in place).
    dict_.capacity = GetElemCount();
    tagtable::RetainAll(*this, dict_);
}

Object* TextFormatter::Clone() const {
    if (CloneDropsCaches()) {
        auto* self = const_cast<TextFormatter*>(this);
        tagtable::Remove(*self, self->dict_, tag::kCachedObject);
    }
    return Element::Clone();
}

Fixed TextFormatter::ApplyScaleToTags(TagId id, VDict* target) { return ApplyContainerScale(this, id, target); }

Fixed TextFormatter::RemoveScaleFromTags(TagId id, Fixed value, VDict* target) {
    return RemoveContainerScale(this, id, value, target);
}

TextFormatter* AsTextFormatter(Object* object) {
    return object && object->IsKindOf(classid::kTextFormatter) ? static_cast<TextFormatter*>(object) : nullptr;
}

FixedMatrix TextFormatter::BlockMatrix() const {
    return transform_ ? transform_->GetMatrix() : kIdentityMatrix;
}

namespace {

// The element-field tags of a container and their states (the attribute
// tags and 17994 answer the dictionary's state).
bool IsFieldTag(TagId id) {
    switch (id) {
    case tag::kFill:
    case tag::kStroke:
    case tag::kContents:
    case tag::kElementFlags:
    case tag::kParent:
    case tag::kAttributeList:
    case tag::kUserWord:
    case tag::kChangePending:
    case tag::kIndexInParent:
    case tag::kAlwaysOne:
    case tag::kAlwaysZero:
        return true;
    default:
        return false;
    }
}

constexpr TagId kBuiltinTags[TextFormatter::kBuiltinTagCount] = {tag::kBlockTransform, tag::kText,
                                                                 tag::kBlockAttrs, tag::kParent, tag::kAttributeList,
                                                                 tag::kElementFlags, tag::kIndexInParent,
                                                                 tag::kUserWord};

}  // namespace

void TextFormatter::GetTag(TagId id, TagValue* value) const {
    if (!value)
        return;
    switch (id) {
    case tag::kBlockTransform: value->SetObject(transform_.get()); return;
    case tag::kText: value->SetObject(text_.get()); return;
    case tag::kBlockAttrs: value->SetObject(attrs_.get()); return;
    case tag::kCanTakeText: value->SetInt(1); return;
    case tag::kAlwaysOne: value->SetInt(1); return;
    case tag::kAlwaysZero: value->SetInt(0); return;
    default: break;
    }
    if (IsFieldTag(id)) {
        Element::GetTag(id, value);
        return;
    }
    tagtable::Get(*this, dict_, id, value);
}

void TextFormatter::PutTag(TagId id, const TagValue* value) {
    Object* object = value ? value->AsObject() : nullptr;
    switch (id) {
    case tag::kBlockTransform: transform_ = ObjectCast<Xform>(object); InvalidateBBox(); return;
    case tag::kText: text_ = ObjectCast<TString>(object); return;
    case tag::kBlockAttrs: attrs_ = ObjectCast<VMpObj>(object); return;
    case tag::kCanTakeText: return;
    // Read-only in their answers, kept in the dictionary when put.
    case tag::kAlwaysOne:
    case tag::kAlwaysZero: tagtable::Put(*this, dict_, id, value); return;
    default: break;
    }
    if (IsFieldTag(id)) {
        Element::PutTag(id, value);
        return;
    }
    tagtable::Put(*this, dict_, id, value);
    InvalidateBBox();
}

void TextFormatter::RemoveTag(TagId id) {
    switch (id) {
    case tag::kBlockTransform: transform_.reset(); InvalidateBBox(); return;
    case tag::kText: text_.reset(); return;
    case tag::kBlockAttrs: attrs_.reset(); return;
    default: break;
    }
    tagtable::Remove(*this, dict_, id);
}

uint16_t TextFormatter::TagState(TagId id) {
    switch (id) {
    case tag::kBlockTransform:
    case tag::kText:
    case tag::kBlockAttrs:
    case tag::kElementFlags:
    case tag::kParent:
    case tag::kAttributeList:
    case tag::kUserWord: return 15;
    case tag::kIndexInParent: return 7;
    case tag::kCanTakeText:
    case tag::kAlwaysOne:
    case tag::kAlwaysZero: return 3;
    default: return tagtable::State(*this, dict_, id);
    }
}

TagId TextFormatter::GetTagAt(int32_t index, TagValue* value) const {
    if (index >= 0 && index < kBuiltinTagCount) {
        const TagId id = kBuiltinTags[index];
        if (value)
            GetTag(id, value);
        return id;
    }
    return tagtable::At(*this, dict_, index - kBuiltinTagCount, value);
}

void TextFormatter::ShownRange(int32_t* first, int32_t* end) const {
    const int32_t total = text_ ? text_->PositionCount() : 0;
    const int32_t from = std::clamp(GetTagInt(this, tag::kFirstChar), 0, std::max(total - 1, 0));
    int32_t to = std::max(total - 1, 0);  // the final paragraph end is not shown
    if (GetTagObject(this, tag::kNextBlock) && HasTag(const_cast<TextFormatter*>(this), tag::kEndChar))
        to = std::clamp(GetTagInt(this, tag::kEndChar), from, to);
    *first = from;
    *end = to;
}

int16_t TextFormatter::HitsPoint(HitRequest& request) {
    FixedMatrix inverse = kIdentityMatrix;
    if (transform_ && !MtxInvert(transform_->GetMatrix(), inverse))
        return 0;
    const FixedPoint p = MtxTransformPoint(inverse, request.x, request.y);
    const FixedRect frame = Frame();
    const int64_t t = request.tolerance;
    return p.x >= frame.x0 - t && p.x <= frame.x1 + t && p.y >= frame.y0 - t && p.y <= frame.y1 + t ? 1 : 0;
}

FixedRect TextFormatter::Frame() const {
    // The whole grid: insets, every cell and the gutters between them; a
    // text in or along a path keeps the path's box.
    if (GetPath()) {
        const Fixed x = GetTagFixed(this, tag::kOriginX);
        const Fixed top = GetTagFixed(this, tag::kOriginY);
        return FixedRect{x, top - GetTagFixed(this, tag::kColumnHeight), x + GetTagFixed(this, tag::kRowWidth), top};
    }
    return ReadColumnGrid(this).Frame();
}

OPtr<TextFormatter> ComposedView(TextFormatter* container) {
    if (!container || (container->Lines() && !GetTagBool(container, tag::kRecompose)))
        return OPtr<TextFormatter>(container);
    OPtr<TextFormatter> copy(static_cast<TextFormatter*>(container->Clone()));
    copy->Recompose(-1, 0);
    return copy;
}

void TextFormatter::AdjustDeleteRange(int32_t* position, int32_t* length) const {
    using namespace text_formatter_detail;
    if (!position || !length)
        return;
    int32_t p = *position;
    int32_t n = *length;
    const TString* text = text_.get();
    if (n < 0) {
        if (p > 0 && CharacterAt(text, p - 1) == kSoftHyphen) {
            --p;
            ++n;
        }
    } else if (n == 0) {
        const char16_t before = CharacterAt(text, p - 1);
        if (p > 0 && before == kSoftHyphen) {
            n = 1;
            --p;
        } else if (before == kParagraphEnd && p > 1 && CharacterAt(text, p - 2) == kLineBreak) {
            n = 1;
            --p;
        }
        --p;
        ++n;
    } else {
        // A selection that stops one character before a line's end takes the
        // line end (and the character before it when that line is the last and
        // a visited line started exactly at the selection).
        // Lines never made (or stale) are read from a composed copy: the
        // document's block is not changed by asking.
        OPtr<TextFormatter> view = ComposedView(const_cast<TextFormatter*>(this));
        const LineTable* lines = view->Lines();
        const int32_t count = lines ? lines->GetCount() : 0;
        bool startedAtSelection = false;
        bool lineEndTaken = false;
        for (int32_t i = 0; i < count; ++i) {
            LineDesc line;
            lines->GetLine(i, &line);
            if (line.first > p + n)
                break;
            if (line.first == p)
                startedAtSelection = true;
            // Flags of the line's own layout (tab segments, soft hyphens,
            // leaders) keep its end; row, paragraph and column marks do not.
            constexpr uint16_t kPlainFlags = lineflag::kParagraphEnd | lineflag::kColumnLast | lineflag::kRowEnd |
                                             lineflag::kColumnFirst;
            if (line.count > 1 && (line.flags & ~kPlainFlags) == 0 && line.first >= p &&
                line.first + line.count == p + n + 1) {
                ++n;
                if (i + 1 == count && startedAtSelection)
                    --p;
                lineEndTaken = true;
                break;
            }
        }
        // Otherwise two spaces that would meet lose one.
        if (!lineEndTaken && p > 0 && IsDeletableSpace(CharacterAt(text, p - 1))) {
            const char16_t after = CharacterAt(text, p + n);
            if (after == kParagraphEnd) {
                --p;
                ++n;
            } else if (IsDeletableSpace(after)) {
                ++n;
            }
        }
    }
    // Nothing before the start of the text is deleted.
    if (p < 0) {
        n = std::max(n + p, 0);
        p = 0;
    }
    *position = p;
    *length = n;
}

void TextFormatter::GetBBoxXformed(bool, const FixedMatrix* matrix, FixedRect* out) {
    FixedRect frame = Frame();
    if (frame.x1 <= frame.x0 || frame.y1 <= frame.y0) {
        // Without a frame size the composed lines give the box.
        FixedRect lines{};
        GetTextBounds(&lines, false);
        if (lines.x1 > lines.x0 || lines.y1 > lines.y0) {
            frame.x1 = std::max(frame.x1, lines.x1);
            frame.y0 = std::min(frame.y0, lines.y0);
        }
    }
    FixedMatrix m = BlockMatrix();
    if (matrix) {
        FixedMatrix total = *matrix;
        MtxConcat(m, total);  // the block's own transform, then the given one
        m = total;
    }
    FixedPoint corners[4];
    MtxTransformRect(m, frame.x0, frame.y0, frame.x1, frame.y1, corners);
    FixedRect r{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const FixedPoint& c : corners) {
        r.x0 = std::min(r.x0, c.x);
        r.y0 = std::min(r.y0, c.y);
        r.x1 = std::max(r.x1, c.x);
        r.y1 = std::max(r.y1, c.y);
    }
    *out = r;
}

void TextFormatter::Transform(const TransformRecord& transform, int32_t part, int32_t flags) {
    FixedMatrix m = BlockMatrix();
    FixedMatrix applied = transform.matrix;
    MtxConcat(m, applied);  // the block's own transform, then the new one
    // A block moved back where it was keeps no transform, as it had none:
    // undoing a move by the opposite move gives back the block as it was.
    if (MtxClassify(applied) == kMtxKindIdentity)
        transform_.reset();
    else
        transform_ = NewXform(applied);
    InvalidateBBox();
    Element::Transform(transform, part, flags);
}

void TextFormatter::FileFields(NoteableStream& stream) {
    tagtable::FileCounters(*this, dict_, stream);
    Element::FileFields(stream);
    stream.ObjectRefOf(transform_);
    stream.ObjectRefOf(text_);
    stream.ObjectRefOf(attrs_);
}

void TextFormatter::FileElements(NoteableStream& stream) {
    tagtable::FileEntries(*this, dict_, stream);
    // The path a text flows in or along (5073) is the text's child, held in
    // a tag rather than a member list: the text gives it its parent once
    // read, as a container does its members.
    if (stream.IsReading())
        if (auto* path = GetPath(); path && !path->GetParent())
            path->SetParent(this);
}

void TextFormatter::UpdateDependent(Object* changed, Object* other, int32_t, void* data, int16_t) {
    // The container's own text exchanged for another (a command done or
    // undone): the new one is shown and composed again, unless it holds a
    // selection (its editing state recomposes it).
    auto* exchanged = ObjectCast<TString>(other);
    bool recompose = false;
    if (exchanged && changed != other && changed == text_.get()) {
        text_ = exchanged;
        int32_t start = 0, length = 0;
        recompose = !exchanged->GetSelection(&start, &length);
        tagtable::Remove(*this, dict_, tag::kCachedObject);
    }
    if (recompose)
        PutTagBool(this, tag::kRecompose, true);
    if (data)
        static_cast<DocMan*>(data)->QueueRedraw(this, recompose ? 0x200 : kVDictRedrawBit);
}

Element* TextFormatter::GetPath() const {
    TagValue value;
    tagtable::Get(*this, dict_, tag::kTextPath, &value);
    return ObjectCast<Element>(value.AsObject());
}

Object* TextFormatter::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    EnterTagObjectDuplicate();
    try {
        NewGuard<TextFormatter> copy(
            static_cast<TextFormatter*>(Element::Duplicate(target, block, nullptr, docMan)));
        // The copy does not keep the source's parent: its container gives it one.
        copy->SetParent(nullptr);
        for (int32_t i = 0; i < copy->dict_.count;) {
            TagValue value;
            const TagId id = tagtable::At(*copy, copy->dict_, i, &value);
            if (!IsObjectTag(id) || id == tag::kTextPath) {
                ++i;
                continue;
            }
            // Memory-only objects (caches, the previous lines) stay with the source.
            if (IsMemoryOnlyTag(id)) {
                tagtable::RemoveAt(*copy, copy->dict_, i);
                continue;
            }
            if (Object* object = value.AsObject()) {
                OPtr<Object> replacement = DuplicateTagObjectValue(object, target, block, nullptr, docMan);
                const TagValue v = TagValue::Obj(replacement.get());
                tagtable::Put(*copy, copy->dict_, id, &v);
            }
            ++i;
        }
        if (Element* path = GetPath()) {
            OPtr<Element> own(static_cast<Element*>(path->Duplicate(target, block, nullptr, docMan)));
            PutTagObject(copy.get(), tag::kTextPath, own.get());
            own->SetParent(copy.get());
        }
        if (auto* into = ObjectCast<Element>(container)) {
            copy->AddToWith(into, kAppendIndex, docMan);
            copy->SetLocked(false);
        }
        LeaveTagObjectDuplicate(false);
        return copy.Hand();
    } catch (...) {
        LeaveTagObjectDuplicate(true);
        throw;
    }
}

void TextFormatter::SwapMembers(Object& other) {
    Element::SwapMembers(other);
    auto& o = static_cast<TextFormatter&>(other);
    std::swap(transform_, o.transform_);
    std::swap(text_, o.text_);
    std::swap(attrs_, o.attrs_);
    std::swap(dict_, o.dict_);
}

// --- The composer's services

Element* ChainHead(Element* element) {
    Element* head = element;
    for (int32_t guard = 0; head && guard < 10000; ++guard) {
        auto* previous = ObjectCast<Element>(GetTagObject(head, tag::kPrevBlock));
        if (!previous || previous == element)
            break;
        head = previous;
    }
    return head;
}

List* GetChainElements(Element* element) {
    NewGuard<List> list(NewList(classid::kElement));
    for (Element* e = ChainHead(element); e && list->IndexOf(e) < 0;
         e = ObjectCast<Element>(GetTagObject(e, tag::kNextBlock)))
        list->Append(e);
    return list.Hand();
}

void GetTextOrigin(Element* element, FixedPoint* out) {
    *out = FixedPoint{GetTagFixed(element, tag::kOriginX), GetTagFixed(element, tag::kOriginY)};
}

int32_t PointToCharIndex(Element* block, FixedPoint point, bool exact) {
    TextFormatter* f = AsTextFormatter(block);
    if (!f || !f->GetText())
        return -1;
    return ComposedView(f)->PointToCharAt(point.x, point.y, exact, false);
}

bool RangeBounds(Element* block, FixedRect* out, int32_t start, int32_t length) {
    TextFormatter* f = AsTextFormatter(block);
    if (!f)
        return false;
    FixedRect r{};
    ComposedView(f)->GetRangeBounds(&r, start, length);
    if (r.x1 <= r.x0 && r.y1 <= r.y0)
        return false;
    *out = r;
    return true;
}

void FitTextBlock(Element* block, AssocCmd* command) {
    TextFormatter* f = AsTextFormatter(block);
    if (!f || !command)
        return;
    // The lines composed already are measured: the copy is not composed
    // again first.
    f->FitFrameToTextRecorded(command);
}

void DetachTextBlock(Element* block, AssocCmd* command) {
    if (TextFormatter* f = AsTextFormatter(block))
        f->Unlink(command);
}

void LinkTextBlock(Element* block, AssocCmd* command, Element* target) {
    if (TextFormatter* f = AsTextFormatter(block))
        f->LinkTo(command, AsTextFormatter(target));
}

List* ConvertTextToOutlines(Element* block) {
    TextBlock* f = AsTextBlock(block);
    if (!f || !f->GetText())
        return nullptr;
    OPtr<TextFormatter> view = ComposedView(f);
    return AsTextBlock(view.get())->ConvertToPaths();
}

void TextFormatter::DropColor(AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode) {
    // Both paints: the fill, then the stroke.
    if (mode == 7) {
        ApplyAttrRecorded(command, color, x, y, 6);
        ApplyAttrRecorded(command, color, x, y, 5);
        return;
    }
    // A dropped colour of kind 0 is a stroke for the selection, as kind 5.
    ApplyAttrRecorded(command, color, x, y, mode == 0 ? 5 : mode);
}

}  // namespace iw

// What every text container does with its characters under a command or
// a walk: colour use, the inline graphics as contents, a fill or stroke put
// or dropped on the characters, a transform applied to the command's copy
// with the copies of the text and path, and the refresh of inline
// graphics.

#include <algorithm>
#include <cstdint>

#include "Core/Db/AssocCmd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Figure.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawPort.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace {

constexpr TagId kFillTag = 809;
constexpr TagId kStrokeTag = 817;
constexpr int32_t kStrokeSelector = 5;
constexpr int32_t kFillSelector = 6;

// The paint the run hooks below give every run of a range (main thread,
// one range application at a time).
struct RunPaint {
    Object* value = nullptr;
    bool stroke = false;
};
RunPaint* g_runPaint = nullptr;

// The run's fill becomes the value; a stroke is a colour turned into a
// line (a copy of the run's line, or a fresh one) or a line as it is.
VDict* PaintRunTags(VDict* runTags, Object*) {
    VDict* out = NewTagSet();  // handed over unretained, as run hooks do
    if (!g_runPaint)
        return out;
    Object* value = g_runPaint->value;
    if (!g_runPaint->stroke) {
        PutTagObject(out, tag::kTextFill, value);
        return out;
    }
    OPtr<Object> line;
    if (value && value->IsKindOf(classid::kColor6)) {
        auto* current = ObjectCast<BasicLine>(GetTagObject(runTags, tag::kTextStroke));
        OPtr<BasicLine> made(current ? static_cast<BasicLine*>(current->Clone()) : NewBasicLine());
        if (!current)
            made->Reset();
        made->AccessColor(&value, 0, false);
        line = OPtr<Object>(made.get());
    } else if (value && value->IsKindOf(classid::kBasicLine)) {
        line = OPtr<Object>(value);
    }
    PutTagObject(out, tag::kTextStroke, line.get());
    return out;
}

// Applies the paint to the characters of the text's copy in the command.
bool PaintCharacters(AssocCmd* command, TString* text, int32_t start, int32_t length, Object* value, bool stroke,
                     Object* container) {
    TString* copy = TextCopyIn(command, text);
    if (!copy)
        return false;
    RunPaint paint{value, stroke};
    RunPaint* outer = g_runPaint;
    g_runPaint = &paint;
    struct Restore {
        RunPaint* outer;
        ~Restore() { g_runPaint = outer; }
    } restore{outer};
    return copy->ApplyToRange(start, length, nullptr, stroke ? kStrokeSelector : kFillSelector, PaintRunTags,
                              container);
}

}  // namespace

bool TextFormatter::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    bool uses = false;
    if (auto* fill = ObjectCast<Procedure>(GetAttr(PropKey(Key::kFill))))
        uses = fill->UsesColor(color, flags, redraw, docMan);
    if (auto* stroke = ObjectCast<Procedure>(GetAttr(PropKey(Key::kStroke))))
        uses = stroke->UsesColor(color, flags, redraw, docMan) || uses;
    if (auto* contents = ObjectCast<MpObject>(GetAttr(PropKey(Key::kContents))))
        uses = contents->UsesColor(color, flags, false, docMan) || uses;
    if (TString* text = GetText())
        uses = text->UsesColor(color, flags, false, docMan) || uses;
    if (uses && redraw && docMan)
        docMan->QueueRedraw(this, 0);
    return uses;
}

void TextFormatter::ForEachContents(ContentsCallback callback, void* user) {
    TString* text = GetText();
    if (!text || !callback)
        return;
    struct Visit {
        ContentsCallback callback;
        void* user;
    } visit{callback, user};
    text->ForEachInlineGraphic(
        [](Object* graphic, int32_t, void* data) {
            auto* v = static_cast<Visit*>(data);
            Object* wrapped = GetTagObject(graphic, tag::kInlineGraphic);
            v->callback(wrapped ? wrapped : graphic, v->user);
        },
        &visit);
}

Object* TextFormatter::PutTagRecorded(AssocCmd* command, TagId id, const TagValue* value) {
    TString* text = GetText();
    int32_t start = 0, length = 0;
    const bool selected = text && text->GetSelection(&start, &length);
    if ((id == kFillTag || id == kStrokeTag) && selected && command) {
        if (length <= 0)
            return nullptr;
        if (TextFormatter* previous = Previous())
            return previous;
        Object* paint = value ? value->AsObject() : nullptr;
        if (id == kFillTag && paint && paint->IsKindOf(classid::kLensFill))
            return this;  // a lens cannot fill characters
        PaintCharacters(command, text, start, length, paint, id == kStrokeTag, this);
        return nullptr;
    }
    MpObject::CopyPutTag(command, id, value);
    return nullptr;
}

void TextFormatter::CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) {
    // A linked container hands the characters to the head of its chain,
    // which shows the same text.
    Object* answer = PutTagRecorded(command, id, value);
    if (answer && answer != this)
        if (TextFormatter* head = AsTextFormatter(ChainHead(this)); head && head != this)
            head->PutTagRecorded(command, id, value);
}

void TextFormatter::ApplyAttrRecorded(AssocCmd* command, Object* value, Fixed x, Fixed y, int16_t kind) {
    TString* text = GetText();
    if (!command || !text) {
        DropColorAsFigure(this, command, value, x, y, kind);
        return;
    }
    const bool stroke = kind == 5;
    int32_t selStart = 0, selLength = 0;
    const bool selected = text->GetSelection(&selStart, &selLength) && selLength > 0;
    const int32_t first = GetTagInt(this, tag::kFirstChar);
    int32_t q = 0;
    if (kind == 5 || kind == 6 || kind == 7)
        q = selected ? selStart : (GetPrefBool("ColorListShowsText") ? first : first - 1);
    else
        q = PointToCharAt(x, y, true, false);
    int32_t start = selStart, length = selLength;
    if (!selected || q < selStart || q >= selStart + selLength) {
        start = first;
        length = GetTagInt(this, tag::kEndChar) - first;
        if (!Next())
            length += 32000;
        if (q < start || q >= start + length) {
            // Off the characters the frame takes it as a figure does; a
            // paint dropped on the frame's stroke (other than an explicit
            // fill or stroke) recolours the stroke.
            int16_t frameKind = kind;
            if (kind != 5 && kind != 6) {
                HitRequest hit = MakeHitRequest(x, y, kFixedOne);
                PortSaver saver;
                if (FigureHitsPoint(this, hit) == 3)
                    frameKind = 0;
            }
            DropColorAsFigure(this, command, value, x, y, frameKind);
            return;
        }
        length = std::min(length, text->PositionCount() - start);
    }
    OPtr<Object> paint(value);
    if (!stroke && value && !ObjectCast<Procedure>(value)) {
        // A colour fills the characters as a plain fill of that colour.
        OPtr<BasicFill> fill(NewBasicFill());
        fill->SetColorAndFlags(value, 0);
        paint = OPtr<Object>(fill.get());
    }
    PaintCharacters(command, text, start, length, paint.get(), stroke, this);
}

Element* TextFormatter::TransformCopy(AssocCmd* command, const TransformRecord& transform, int32_t part,
                                      int32_t flags) {
    auto* copy = AsTextFormatter(command ? command->GetCopy(this) : nullptr);
    if (!copy)
        return nullptr;
    // The page-space transform in the container's own coordinates.
    FixedMatrix toPage = kIdentityMatrix;
    FixedMatrix fromPage = kIdentityMatrix;
    GetMatrix(&toPage, &fromPage, false);
    TransformRecord local = transform;
    FixedMatrix m = fromPage;
    MtxConcat(transform.matrix, m);
    MtxConcat(toPage, m);
    local.matrix = m;
    // The copy works on the command's copies of its text and path and then
    // refers again to the objects it had: doing the command exchanges those
    // with their copies.
    OPtr<Object> oldText(GetTagObject(copy, tag::kText));
    OPtr<Object> oldPath(GetTagObject(copy, tag::kTextPath));
    auto restore = [&] {
        PutTagObject(copy, tag::kText, oldText.get());
        if (oldPath)
            PutTagObject(copy, tag::kTextPath, oldPath.get());
    };
    try {
        if (auto* text = ObjectCast<TString>(oldText.get()))
            PutTagObject(copy, tag::kText, TextCopyIn(command, text));
        if (oldPath)
            PutTagObject(copy, tag::kTextPath, command->GetCopy(oldPath.get()));
        copy->Transform(local, part, flags);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return copy;
}

void TextFormatter::UpdateInlineGraphics() {
    TString* text = GetText();
    if (!text)
        return;
    text->UpdateInlineGraphics();
    PutTagBool(this, tag::kRecompose, true);
    InvalidateBBox();
}

}  // namespace iw

/*
 * Keeps a colour and a PostScript text in a common base, adds a width for strokes, and carries
 * them to the file, the screen and the print stream. The setters swap the retained references
 * through SetRef, and colours given through the property and colour access calls are interned
 * first, so that a shallow comparison can go by pointer. One WritePS serves both kinds by asking
 * the virtual GetLineParams whether the object is a stroke. Duplicate, CloneReplacing and
 * Transformed leave the object itself alone and change a clone, which a NewGuard holds until it is
 * handed over.
 */
#include "Core/Paint/PSProcs.h"

#include <utility>

#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MString.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Props/AttributedCopy.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

IW_REGISTER_CLASS(PSProc);
IW_REGISTER_CLASS(PSFill);
IW_REGISTER_CLASS(PSLine);

namespace psprocs_detail {

// The template that ends the current path.
inline constexpr int32_t kEndPathTemplate = 29;

// The pen pattern of PostScript fills on the screen: the letters "PS".
constexpr uint8_t kPSFillPattern[8] = {0x00, 0x60, 0x50, 0x66, 0x48, 0x44, 0x02, 0x0C};

// The new value is retained before the old one is released, so setting a slot to the object it
// already holds cannot destroy it. The slot is also up to date before the release runs.
void SetRef(Object*& slot, Object* value) {
    Object* old = std::exchange(slot, RetainObj(value));
    ReleaseObj(old);
}

// Anything that is not a Color6 passes through unchanged.
Object* Interned(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    return c ? InternColor(c) : color;
}

// Compares instead of subtracting, since the difference of two distant widths can overflow.
int32_t Order(int32_t a, int32_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace psprocs_detail

// A clone shares the colour and text objects and takes its own reference to each, which the
// destructor gives back.
PSProc::PSProc(const PSProc& other)
    : Procedure(other), color_(RetainObj(other.color_)), text_(RetainObj(other.text_)) {}

PSProc::~PSProc() {
    ReleaseObj(color_);
    ReleaseObj(text_);
}

// The references travel with the pointers, so no counts change. The cast requires the other object
// to be of the same class.
void PSProc::SwapMembers(Object& other) {
    Procedure::SwapMembers(other);
    auto& o = static_cast<PSProc&>(other);
    std::swap(color_, o.color_);
    std::swap(text_, o.text_);
}

void PSProc::FileFields(NoteableStream& stream) {
    stream.ObjectRef(&color_, true);
    stream.ObjectRef(&text_, true);
    if (!stream.IsReading())
        return;
    // A reference in a file may lead to an object of another class. Null is accepted for both
    // fields.
    if (color_ && !color_->IsKindOf(classid::kColor6))
        Raise(err::kBadData);
    if (text_ && !text_->IsKindOf(classid::kUString) && !text_->IsKindOf(classid::kMString))
        Raise(err::kBadData);
}

void PSProc::ReadFrom(NoteableStream& fields) {
    Procedure::ReadFrom(fields);
    // Older files hold the text as an 8-bit string.
    if (auto* old = ObjectCast<MString>(text_)) {
        OPtr<UString> text(NewUString(old->GetString().c_str()));
        // The property setter releases the MString, so the old pointer must not be used after
        // this.
        SetObjectProp(PropName(Prop::kPostScript), 0, text.get());
    }
}

bool PSProc::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    auto* c = ObjectCast<MpObject>(color_);
    return c && c->UsesColor(color, flags, redraw, docMan);
}

Object* PSProc::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    OPtr<Object> color(CloneIfAttributed(color_, target, block, container, docMan));
    // The same pointer means that the colour needed no copy of its own, so the shared procedure
    // can serve the target too.
    if (color.get() == color_)
        return InternProcedure(this);
    NewGuard<PSProc> copy(static_cast<PSProc*>(Clone()));
    psprocs_detail::SetRef(copy->color_, color.get());
    // The guard gives the copy up here. If an equal procedure is already in the table,
    // InternOrDrop returns that one and disposes of the copy.
    return InternOrDrop(copy.Hand());
}

void PSProc::CollectPSUsage(PSEmitter* emitter, FixedRect*, int32_t) {
    if (emitter)
        emitter->RegisterInk(color_);
}

int32_t PSProc::CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const {
    // The base compares class ids first, so the cast below is reached only for an object of the
    // same class.
    if (int32_t c = Procedure::CompareFields(other, deep, ignoreWidth))
        return c;
    const auto* o = static_cast<const PSProc*>(other);
    if (deep) {
        if (int32_t c = CompareObjects(color_, o->color_))
            return c;
    } else if (color_ != o->color_) {
        // std::less gives a total order even for pointers to unrelated objects. The order follows
        // addresses, so it means nothing beyond the current run.
        return std::less<const Object*>()(color_, o->color_) ? -1 : 1;
    }
    return CompareObjects(text_, o->text_);
}

// A field that still has the old procedure's value takes the new one's, and a field set
// differently is kept. If the old colour is red and the new one blue, a red object turns blue
// while a green one stays green. The match is by pointer.
Procedure* PSProc::CloneReplacing(Procedure* oldProc, Procedure* newProc) {
    NewGuard<PSProc> copy(static_cast<PSProc*>(Clone()));
    auto* o = ObjectCast<PSProc>(oldProc);
    auto* n = ObjectCast<PSProc>(newProc);
    if (o && n) {
        if (color_ == o->color_)
            psprocs_detail::SetRef(copy->color_, n->color_);
        if (text_ == o->text_)
            psprocs_detail::SetRef(copy->text_, n->text_);
    }
    return copy.Hand();
}

// The 8-bit case still matters after reading, since SetObjectProp stores whatever object it is
// given as the text.
std::string PSProc::GetTextString() const {
    if (auto* u = ObjectCast<UString>(text_))
        return u->GetString();
    if (auto* m = ObjectCast<MString>(text_))
        return m->GetString();
    return std::string();
}

// The whole text is written (it is the user's PostScript; cutting it would
// break it), painted inside a saved graphics state so that the figure's
// path is kept for what follows; when nothing follows the path is ended.
void PSProc::WritePS(PSEmitter* emitter, Element*, bool keepPath) {
    LineParams p;
    // A PSLine reports itself as a stroke here. A PSFill gets the plain defaults from Procedure,
    // without a colour, which is why the colour is filled in next.
    GetLineParams(&p, true);
    p.color = color_;
    if (p.isStroke) {
        emitter->SetState(kPSLineWidth, &p.width);
        emitter->SetState(kPSLineCap, &p.cap);
        emitter->SetState(kPSLineJoin, &p.join);
        emitter->SetState(kPSMiterLimit, &p.miterLimit);
        emitter->SetState(kPSDash, &p.dash);
    }
    emitter->SetState(kPSColor, &p.color);
    // Colour and line settings go out before the gsave, so the grestore undoes only what the
    // user's text changed in the graphics state.
    emitter->SetState(kPSGsave);
    // The line break keeps the last word of the text, or a closing comment in it, from running
    // into the next operator.
    emitter->Write(GetTextString() + "\r\n");
    emitter->SetState(kPSGrestore);
    if (!keepPath)
        emitter->WriteTemplate(psprocs_detail::kEndPathTemplate);
}

// Reading lends the pointer without a new reference. Writing through a null slot clears the
// colour.
void PSProc::AccessColor(Object** slot, int16_t, bool read) {
    if (read) {
        if (slot)
            *slot = color_;
        return;
    }
    psprocs_detail::SetRef(color_, slot ? psprocs_detail::Interned(*slot) : nullptr);
}

// The text becomes an empty string object, not null.
void PSProc::Reset() {
    psprocs_detail::SetRef(color_, nullptr);
    OPtr<UString> empty(NewUString(""));
    psprocs_detail::SetRef(text_, empty.get());
}

Object* PSProc::GetObjectProp(MName* name, int32_t) {
    if (name == PropName(Prop::kColor))
        return color_;
    if (name == PropName(Prop::kPostScript))
        return text_;
    return nullptr;
}

// Changes this very object, so a change meant for one holder of a shared procedure has to be made
// on a clone, as CloneWithColorAt does.
void PSProc::SetObjectProp(MName* name, int32_t, Object* value) {
    if (name == PropName(Prop::kColor))
        psprocs_detail::SetRef(color_, psprocs_detail::Interned(value));
    else if (name == PropName(Prop::kPostScript))
        psprocs_detail::SetRef(text_, value);
}

void PSProc::SetText(const char* text) {
    // Reset clears the colour as well, so a colour has to be set after the text.
    Reset();
    OPtr<UString> string(NewUString(text ? text : ""));
    psprocs_detail::SetRef(text_, string.get());
}

// --- PSFill

int16_t PSFill::GetShortProp(MName* name, int32_t) {
    return name == PropName(Prop::kProcType) ? 3 : 0;
}

void PSFill::Draw(DrawInfo& request, const FigureShape& shape) {
    if (request.drawMode == 4) {
        // The saver ends with this branch, before the path is cleared below.
        PortSaver saver;
        FillShapeInColor(request, shape, color_);
    } else {
        FillShapeWithPattern(request, shape, color_, psprocs_detail::kPSFillPattern);
    }
    PortNewPath();
}

// --- PSLine

void PSLine::SwapMembers(Object& other) {
    PSProc::SwapMembers(other);
    std::swap(width_, static_cast<PSLine&>(other).width_);
}

void PSLine::FileFields(NoteableStream& stream) {
    PSProc::FileFields(stream);
    // The width follows the base fields; reading and writing share this order.
    stream.Long(&width_);
}

int32_t PSLine::CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const {
    if (int32_t c = PSProc::CompareFields(other, deep, ignoreWidth))
        return c;
    // With ignoreWidth, two lines that differ only in width count as equal.
    return ignoreWidth ? 0 : psprocs_detail::Order(width_, static_cast<const PSLine*>(other)->width_);
}

Procedure* PSLine::CloneReplacing(Procedure* oldProc, Procedure* newProc) {
    // The base makes its copy through the virtual Clone, so the result is a PSLine and the cast
    // holds.
    NewGuard<PSLine> copy(static_cast<PSLine*>(PSProc::CloneReplacing(oldProc, newProc)));
    auto* o = ObjectCast<PSLine>(oldProc);
    auto* n = ObjectCast<PSLine>(newProc);
    if (o && n && width_ == o->width_)
        copy->width_ = n->width_;
    return copy.Hand();
}

void PSLine::Reset() {
    PSProc::Reset();
    width_ = kFixedOne;
}

int32_t PSLine::GetIntProp(MName* name, int32_t) {
    return name == PropName(Prop::kWidth) ? width_ : 0;
}

void PSLine::SetIntProp(MName* name, int32_t, int32_t value) {
    if (name == PropName(Prop::kWidth))
        width_ = value;
}

int16_t PSLine::GetShortProp(MName* name, int32_t) {
    return name == PropName(Prop::kProcType) ? 4 : 0;
}

void PSLine::Draw(DrawInfo& request, const FigureShape& shape) {
    {
        PortSaver saver;
        StrokeShapeInColor(request, shape, color_, width_, 0, 0, kDefaultMiterLimit, nullptr);
    }
    PortNewPath();
}

// Writing takes over colour and width only, as a PSLine has no cap, join, mitre limit or dash to
// store. Reading starts from a fresh record, so these come back as defaults.
void PSLine::GetLineParams(LineParams* record, bool read) {
    if (!record)
        return;
    if (read) {
        *record = LineParams{};
        record->color = color_;
        record->width = width_;
        record->isStroke = 1;
        return;
    }
    psprocs_detail::SetRef(color_, record->color);
    width_ = record->width;
}

// Returns the object itself when the width does not change, otherwise a new copy that has not been
// interned.
Procedure* PSLine::Transformed(const TransformRecord& transform) {
    const Fixed width = ScaleLineWidth(transform.matrix, width_);
    if (width == width_)
        return this;
    NewGuard<PSLine> copy(static_cast<PSLine*>(Clone()));
    copy->width_ = width;
    return copy.Hand();
}

PSFill* NewPSFill() {
    NewGuard<PSFill> fill(NewObject<PSFill>());
    // Reset allocates a string and may fail; the guard then disposes of the new object.
    fill->Reset();
    return fill.Hand();
}

PSLine* NewPSLine() {
    NewGuard<PSLine> line(NewObject<PSLine>());
    line->Reset();
    return line.Hand();
}

}  // namespace iw

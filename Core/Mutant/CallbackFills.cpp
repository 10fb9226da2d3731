// The callback slots of fills and strokes: the records plug-ins fill in
// (Core/Mutant/sdk/PexPaintRecords.h) made into fill and stroke objects,
// read back from them with their defaults, and the fill and stroke of an
// element got, classified and set.
//
// A fill or stroke crosses the interface as a plain object pointer; each
// one a plug-in hands in is looked up as a live procedure before use. Every
// object made for the plug-in is kept until its call ends. Records are read
// only within their fixed arrays: a dash count or stop count outside the
// record's room is refused.

#include <algorithm>
#include <cstring>
#include <utility>

#include "Core/Db/ArrowPath.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/ContourFill.h"
#include "Core/Db/Element.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/PatternProcs.h"
#include "Core/Db/TileFill.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackPaint.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/PexIwCallback.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LinePat.h"
#include "Core/Paint/MultiColorList.h"
#include "Core/Paint/PSProcs.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"

namespace iw {

namespace callbackfills_detail {

// Short form for the property names used throughout these slots; the enum value is turned into the
// interned name that the get and set calls take as their key.
MName* P(Prop p) {
    return PropName(p);
}

// The colour check of the colour slots, under the calling operation's name.
Color6* CheckColor(const void* color, const char* name) {
    // The name is the operation that a message about a bad colour is reported under, so it should
    // be the slot the plug-in called. The callers treat a null answer as a refusal.
    return CbkCheckColor(color, name, false);
}

// Turns a raw pointer from a plug-in into a procedure. Null and a wrong object get different
// messages, and both answer null, so a caller that accepts null as "no paint" has to test for it
// before coming here, as SetPaint does.
Procedure* CheckProc(const void* proc, const char* name) {
    if (!proc) {
        CbkDebugPrint("%s: proc is 0\n", name);
        return nullptr;
    }
    // The order matters: the pointer may be anything the plug-in held, so it must be known as a
    // live object before IsKindOf is called on it.
    if (!IsValidObject(proc) || !static_cast<const Object*>(proc)->IsKindOf(classid::kProcedure)) {
        CbkDebugPrint("%s: invalid proc\n", name);
        return nullptr;
    }
    // The const is dropped because the slots that come through here also change the object, as
    // SetLensInfo does. The cast goes through Object because that is the type the pointer was
    // checked as.
    return static_cast<Procedure*>(static_cast<Object*>(const_cast<void*>(proc)));
}

// The arrowhead of a stroke record: an element handle of an arrowhead
// path. Null is none without a message; anything else that is not one
// reports and is stored as none.
Object* CheckArrow(const PexElemRecord* handle, const char* name) {
    if (!handle)
        return nullptr;
    // The handle is looked up first and its element read from the record found, so a handle that
    // is not known ends in the same message as an element that is not an arrowhead.
    ElemHandleRecord* record = CbkFindHandle(handle);
    Object* arrow = record ? record->element : nullptr;
    if (!arrow || !IsValidObject(arrow) || !arrow->IsKindOf(classid::kArrowPath)) {
        CbkDebugPrint("%s: invalid arrow\n", name);
        return nullptr;
    }
    return arrow;
}

// The stock colours that the default records start with: 0 is black and 1 is white, looked up in
// the current document. It answers null without a current document or for another number, and the
// range test stands before the table is indexed.
Color6* StdColor(int32_t kind) {
    static constexpr int32_t kKinds[2] = {kColorKindBlack, kColorKindWhite};
    Block* block = CbkGetCurrentBlock();
    return block && kind >= 0 && kind < 2 ? block->FindColorOfKind(kKinds[kind]) : nullptr;
}

// Hands an object out as a plain pointer. The creators hold their object in a local OPtr that lets
// go on return, so this must run while that holder is still alive; the keep list then carries the
// object to the end of the plug-in's call.
template <class T>
T* Kept(T* made) {
    CbkKeepTillExit(made);
    return made;
}

// A new fill or stroke, reset before its properties are set.
template <class T>
OPtr<T> Fresh(T* made) {
    // The holder is taken before Reset, so the object is owned from the first step, and Reset
    // comes before the setters so that it cannot undo them.
    OPtr<T> held(made);
    held->Reset();
    return held;
}

// A colour property, or null when the procedure has none or holds something other than a colour
// under that name. The readers then leave the record's default in place, so a plug-in does not
// receive a colour pointer of the wrong kind.
Object* ColorProp(Procedure* proc, Prop which) {
    Object* color = proc->GetObjectProp(P(which), 0);
    return color && color->IsKindOf(classid::kColor6) ? color : nullptr;
}

// The two colours of a record, where the fill has them.
template <class Rec>
void ReadEnds(Procedure* proc, Rec* record) {
    // A missing colour leaves the field as it was, so the record must hold its defaults before
    // this is called. A fill with just a first colour thus keeps the default white as its second.
    if (Object* c = ColorProp(proc, Prop::kColor))
        record->color = c;
    if (Object* c = ColorProp(proc, Prop::kColor2))
        record->color2 = c;
}

// --- Defaults

int32_t InitBasicFillRec(::IPexIwCallback*, PexBasicFillRec* record) {
    // The defaults slots refuse a null record with 0. They also answer 0 when a stock colour is
    // not found, but by then the record has been written, with null in that colour field.
    if (!record)
        return 0;
    record->color = StdColor(0);
    record->overprint = 0;
    return record->color ? 1 : 0;
}

// The whole record is cleared before the named defaults go in, so dashes, arrowheads, cap and join
// do not keep what was in the plug-in's memory. GetBasicStrokeRec relies on this for strokes that
// lack those properties.
int32_t InitBasicStrokeRec(::IPexIwCallback*, PexBasicStrokeRec* record) {
    if (!record)
        return 0;
    *record = PexBasicStrokeRec{};
    record->color = StdColor(0);
    record->width = kFixedOne;
    record->miterLimit = 0x3DC28;
    return record->color ? 1 : 0;
}

int32_t InitGradFillRec(::IPexIwCallback*, PexGradFillRec* record) {
    if (!record)
        return 0;
    record->color = StdColor(0);
    record->color2 = StdColor(1);
    // Angles in the records are fixed-point, so the number is scaled by kFixedOne; a bare 270
    // would be read as a tiny fraction.
    record->angle = 270 * kFixedOne;
    record->logarithmic = 0;
    return record->color && record->color2 ? 1 : 0;
}

int32_t InitRadialFillRec(::IPexIwCallback*, PexRadialFillRec* record) {
    if (!record)
        return 0;
    record->color = StdColor(0);
    record->color2 = StdColor(1);
    // The centre is a fraction of 1.0, so one half on both axes is the middle of the range from 0
    // to 1.0 that NewMultiRadial clamps to.
    record->centerX = record->centerY = kFixedOne / 2;
    return record->color && record->color2 ? 1 : 0;
}

// Shared by the pattern fill and pattern stroke defaults, so both start from the same eight bytes.
constexpr uint8_t kDefaultPattern[8] = {0x0F, 0x0F, 0x0F, 0x0F, 0, 0, 0, 0};

int32_t InitPatternFillRec(::IPexIwCallback*, PexPatternFillRec* record) {
    if (!record)
        return 0;
    record->color = StdColor(0);
    std::memcpy(record->pattern, kDefaultPattern, 8);
    return record->color ? 1 : 0;
}

int32_t InitPatternStrokeRec(::IPexIwCallback*, PexPatternStrokeRec* record) {
    if (!record)
        return 0;
    record->color = StdColor(0);
    record->width = kFixedOne;
    // Eight bytes is the full size of a pattern here; the creators and readers copy or pass
    // buffers of the same size.
    std::memcpy(record->pattern, kDefaultPattern, 8);
    return record->color ? 1 : 0;
}

// Clears the parts the two extended gradient records have in common. The colours, angle and centre
// are not touched, so the caller has to set them itself.
template <class Rec>
void ClearStops(Rec* record) {
    std::fill(std::begin(record->colors), std::end(record->colors), nullptr);
    std::fill(std::begin(record->positions), std::end(record->positions), 0);
    std::fill(std::begin(record->values), std::end(record->values), 0);
    record->overprint = 0;
    // Two stops means the two end colours and no middle ones, the smallest count StopCountFits
    // accepts, so a record straight from its defaults can be passed on to a creator.
    record->stopCount = 2;
}

int32_t InitExtGradFillRec(::IPexIw60Callback*, PexExtGradFillRec* record) {
    if (!record)
        return 0;
    ClearStops(record);
    // The plain record is filled first and copied across field by field, since the two are
    // separate types. This keeps one source for the defaults: a change in InitGradFillRec shows up
    // here too.
    PexGradFillRec plain{};
    const int32_t ok = InitGradFillRec(nullptr, &plain);
    record->color = plain.color;
    record->color2 = plain.color2;
    record->angle = plain.angle;
    record->logarithmic = plain.logarithmic;
    return ok;
}

int32_t InitExtRadialFillRec(::IPexIw60Callback*, PexExtRadialFillRec* record) {
    if (!record)
        return 0;
    ClearStops(record);
    // As with the linear gradient, the defaults come from the plain radial record, and its answer,
    // 0 when a stock colour is missing, is passed on.
    PexRadialFillRec plain{};
    const int32_t ok = InitRadialFillRec(nullptr, &plain);
    record->color = plain.color;
    record->color2 = plain.color2;
    record->centerX = plain.centerX;
    record->centerY = plain.centerY;
    return ok;
}

// The contour record wraps an extended radial one, so its defaults are the radial ones. The answer
// is 1 for a record that is not null, whatever the radial part answered.
int32_t InitContourFillRec(::IPexIw10Callback*, PexContourFillRec* record) {
    if (!record)
        return 0;
    // The taper value is left as the plug-in had it.
    InitExtRadialFillRec(nullptr, &record->radial);
    return 1;
}

// --- Creating from records

void* NewBasicFill(::IPexIwCallback*, const PexBasicFillRec* record) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        // A null record and a refused colour both end as a null colour, so the one test below
        // covers both before the record is read again.
        Color6* color = record ? CheckColor(record->color, "IWINewBasicFill") : nullptr;
        if (!color)
            return nullptr;
        // The full qualification is needed: inside this namespace the bare name is the slot
        // itself, which would hide the factory.
        OPtr<BasicFill> fill = Fresh(::iw::NewBasicFill());
        fill->SetObjectProp(P(Prop::kColor), 0, color);
        // The plug-in may pass any nonzero value for true; the property is stored as 0 or 1, and
        // the readers reduce it the same way.
        fill->SetShortProp(P(Prop::kOverprint), 0, record->overprint ? 1 : 0);
        return Kept(fill.get());
    });
}

// The stroke properties the basic and pattern strokes share.
void* NewBasicStroke(::IPexIwCallback*, const PexBasicStrokeRec* record) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        constexpr const char* kName = "IWINewBasicStroke";
        Color6* color = record ? CheckColor(record->color, kName) : nullptr;
        if (!color)
            return nullptr;
        // The count says how much of the record's fixed dash array is read below, so it must be
        // checked before the dash pattern is built. Zero is accepted and gives a pattern with no
        // dashes.
        if (record->dashCount < 0 || record->dashCount > PEX_MAX_DASHES)
            return nullptr;
        // A bad arrowhead does not refuse the stroke: CheckArrow reports it and answers null, and
        // the stroke is made without that arrowhead.
        Object* start = CheckArrow(record->arrow1, kName);
        Object* end = CheckArrow(record->arrow2, kName);
        OPtr<BasicLine> line = Fresh(::iw::NewBasicLine());
        line->SetObjectProp(P(Prop::kColor), 0, color);
        line->SetIntProp(P(Prop::kWidth), 0, record->width);
        line->SetIntProp(P(Prop::kMiterLimit), 0, record->miterLimit);
        // The pattern object is made for a count of zero as well, so the dash property is set
        // explicitly in both cases.
        OPtr<LinePat> dash(NewLinePatFrom(0, record->dashCount, record->dash));
        line->SetObjectProp(P(Prop::kDash), 0, dash.get());
        line->SetObjectProp(P(Prop::kArrow1), 0, start);
        line->SetObjectProp(P(Prop::kArrow2), 0, end);
        line->SetShortProp(P(Prop::kLineCap), 0, record->lineCap);
        line->SetShortProp(P(Prop::kLineJoin), 0, record->lineJoin);
        line->SetShortProp(P(Prop::kOverprint), 0, record->overprint ? 1 : 0);
        return Kept(line.get());
    });
}

void* NewGradFill(::IPexIwCallback*, const PexGradFillRec* record) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        constexpr const char* kName = "IWINewGradFill";
        Color6* first = record ? CheckColor(record->color, kName) : nullptr;
        // The second colour is looked at just when the first has passed, so a record with two bad
        // colours reports one. A null record, a bad first or a bad second colour all leave this
        // null, and one test refuses them all.
        Color6* second = first ? CheckColor(record->color2, kName) : nullptr;
        if (!second)
            return nullptr;
        OPtr<TaperedFill> fill = Fresh(NewTaperedFill());
        fill->SetObjectProp(P(Prop::kColor), 0, first);
        fill->SetObjectProp(P(Prop::kColor2), 0, second);
        fill->SetIntProp(P(Prop::kAngle), 0, record->angle);
        // The taper property holds 2 for logarithmic and 1 for linear. GetGradFillRec compares
        // with 2 to get the flag back, so the two must change together.
        fill->SetShortProp(P(Prop::kTaper), 0, record->logarithmic ? 2 : 1);
        return Kept(fill.get());
    });
}

void* NewRadialFill(::IPexIwCallback*, const PexRadialFillRec* record) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        constexpr const char* kName = "IWINewRadialFill";
        Color6* first = record ? CheckColor(record->color, kName) : nullptr;
        Color6* second = first ? CheckColor(record->color2, kName) : nullptr;
        if (!second)
            return nullptr;
        OPtr<RadialFill> fill = Fresh(::iw::NewRadialFill());
        fill->SetObjectProp(P(Prop::kColor), 0, first);
        fill->SetObjectProp(P(Prop::kColor2), 0, second);
        // A negative centre is raised to 0; there is no upper bound.
        fill->SetIntProp(P(Prop::kCenterX), 0, std::max(record->centerX, 0));
        // With this rule a centre of -0.25 is stored as 0, while 1.5 stays 1.5. The multi-colour
        // radial fills differ: NewMultiRadial also limits the centre to 1.0.
        fill->SetIntProp(P(Prop::kCenterY), 0, std::max(record->centerY, 0));
        return Kept(fill.get());
    });
}

void* NewPatternFill(::IPexIwCallback*, const PexPatternFillRec* record) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        Color6* color = record ? CheckColor(record->color, "IWINewPatternFill") : nullptr;
        if (!color)
            return nullptr;
        OPtr<PatternFill> fill = Fresh(::iw::NewPatternFill());
        fill->SetObjectProp(P(Prop::kColor), 0, color);
        // The record is const and AccessPattern takes a buffer it can also write to, so the bytes
        // go through a local copy.
        uint8_t bytes[8];
        std::memcpy(bytes, record->pattern, 8);
        // The first argument gives the direction: false stores the bytes in the fill, true reads
        // them out, as GetPatternFillRec does.
        fill->AccessPattern(false, bytes);
        return Kept(fill.get());
    });
}

void* NewPatternStroke(::IPexIwCallback*, const PexPatternStrokeRec* record) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        Color6* color = record ? CheckColor(record->color, "IWINewBasicStroke") : nullptr;
        if (!color)
            return nullptr;
        OPtr<PatternLine> line = Fresh(::iw::NewPatternLine());
        line->SetObjectProp(P(Prop::kColor), 0, color);
        // The width is stored as given, with no range check; just the colour can refuse a pattern
        // stroke.
        line->SetIntProp(P(Prop::kWidth), 0, record->width);
        uint8_t bytes[8];
        std::memcpy(bytes, record->pattern, 8);
        line->AccessPattern(false, bytes);
        return Kept(line.get());
    });
}

// A PostScript fill or stroke of a checked colour and the code's text (at
// most 2048 characters).
template <class T>
void* NewPostScriptProc(T* made, Color6* color, const int32_t* width, const char* text) {
    // The object comes in newly made and is held here at once. A null width marks a fill, which
    // leaves the width property alone.
    OPtr<T> proc = Fresh(made);
    proc->SetObjectProp(P(Prop::kColor), 0, color);
    if (width)
        proc->SetIntProp(P(Prop::kWidth), 0, *width);
    OPtr<UString> code(NewUString());
    // strnlen stops at 2048, so a longer text is cut and a text without an end within that length
    // is not read further: 3000 characters store the first 2048. A null text leaves the new string
    // as it was made, and the property is still set.
    if (text)
        code->SetCString(std::string_view(text, strnlen(text, 2048)));
    proc->SetObjectProp(P(Prop::kPostScript), 0, code.get());
    return Kept(proc.get());
}

void* NewPsFill(::IPexIwCallback*, void* color, const char* text) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        Color6* c = CheckColor(color, "IWINewPsFill");
        // The PostScript object is made just in the branch where the colour has passed, so a
        // refused colour creates nothing that would have to be released.
        return c ? NewPostScriptProc(NewPSFill(), c, nullptr, text) : nullptr;
    });
}

void* NewPsStroke(::IPexIwCallback*, void* color, int32_t width, const char* text) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        Color6* c = CheckColor(color, "IWINewPsStroke");
        // The width is passed by address because NewPostScriptProc tells a stroke from a fill by
        // that pointer; the parameter lives until the call returns.
        return c ? NewPostScriptProc(NewPSLine(), c, &width, text) : nullptr;
    });
}

// The stops of a multi-colour record as a list sorted by position: the
// first colour at 0, the last at 1.0, the middle ones strictly between.
// Null when a stop is refused (no message past the colour check's).
template <class Rec>
OPtr<MultiColorList> StopsOf(const Rec* record, Color6* first, Color6* last, const char* middleName) {
    // The caller must have passed the record through StopCountFits, since the loop below trusts
    // stopCount as the bound for the record's arrays.
    OPtr<MultiColorList> stops(NewMultiColorList());
    stops->InsertStop(first, 0, 0);
    stops->InsertStop(last, kFixedOne, 1);
    // The arrays hold the middle stops alone, so their index starts at 0 while the ends come from
    // the record's own colour fields. With a stopCount of 4 the loop reads entries 0 and 1; with 2
    // it does not run.
    for (int32_t i = 0; i < record->stopCount - 2; ++i) {
        Color6* color = CheckColor(record->colors[i], middleName);
        const Fixed at = record->positions[i];
        // One bad middle stop refuses the whole list, so the fill is not made with stops missing.
        // Positions of exactly 0 or 1.0 are refused too, as those places belong to the end
        // colours.
        if (!color || at <= 0 || at >= kFixedOne)
            return OPtr<MultiColorList>();
        // The last argument numbers the stops: the ends took 0 and 1, so the middle ones go on
        // from 2 in record order, whatever their positions are.
        stops->InsertStop(color, at, i + 2);
    }
    return stops;
}

// Accepts 2 up to and including PEX_MAX_STOPS and refuses a null record. It must come before
// StopsOf, which indexes the record's arrays by this count.
template <class Rec>
bool StopCountFits(const Rec* record) {
    return record && record->stopCount >= 2 && record->stopCount <= PEX_MAX_STOPS;
}

void* NewExtGradFill(::IPexIw60Callback*, const PexExtGradFillRec* record) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        constexpr const char* kName = "IWINewExtGradFill";
        if (!StopCountFits(record))
            return nullptr;
        Color6* first = CheckColor(record->color, kName);
        Color6* last = first ? CheckColor(record->color2, kName) : nullptr;
        if (!last)
            return nullptr;
        // The stops are built before the fill, so a refused stop ends the call before any fill
        // exists.
        OPtr<MultiColorList> stops = StopsOf(record, first, last, kName);
        if (!stops)
            return nullptr;
        OPtr<TaperedFillX> fill = Fresh(NewTaperedFillX());
        fill->SetObjectProp(P(Prop::kColor), 0, first);
        // The end colours are stored both as plain properties and as the ends of the list. Code
        // that knows just two colours, such as ReadEnds, can then still read a multi-colour fill.
        fill->SetObjectProp(P(Prop::kColor2), 0, last);
        fill->SetIntProp(P(Prop::kAngle), 0, record->angle);
        fill->SetShortProp(P(Prop::kTaper), 0, record->logarithmic ? 2 : 1);
        fill->SetShortProp(P(Prop::kOverprint), 0, record->overprint ? 1 : 0);
        fill->SetObjectProp(P(Prop::kColorList), 0, stops.get());
        return Kept(fill.get());
    });
}

// Builds both the extended radial fill and the contour fill, which differ in the factory and the
// taper. The factory comes as a pointer so that it is called after all checks have passed; a null
// taper leaves that property unset.
template <class T>
void* NewMultiRadial(T* (*make)(), const PexExtRadialFillRec* record, const int16_t* taper) {
    if (!StopCountFits(record))
        return nullptr;
    Color6* first = CheckColor(record->color, "IWINewRadialFill");
    Color6* last = first ? CheckColor(record->color2, "IWINewRadialFill") : nullptr;
    if (!last)
        return nullptr;
    OPtr<MultiColorList> stops = StopsOf(record, first, last, "IWINewExtRadialFill");
    if (!stops)
        return nullptr;
    OPtr<T> fill = Fresh(make());
    fill->SetObjectProp(P(Prop::kColor), 0, first);
    fill->SetObjectProp(P(Prop::kColor2), 0, last);
    // Here the centre is held between 0 and 1.0 on both axes: 1.5 is stored as 1.0 and -0.25 as 0.
    fill->SetIntProp(P(Prop::kCenterX), 0, std::clamp(record->centerX, 0, kFixedOne));
    fill->SetIntProp(P(Prop::kCenterY), 0, std::clamp(record->centerY, 0, kFixedOne));
    fill->SetShortProp(P(Prop::kOverprint), 0, record->overprint ? 1 : 0);
    fill->SetObjectProp(P(Prop::kColorList), 0, stops.get());
    if (taper)
        fill->SetShortProp(P(Prop::kTaper), 0, *taper);
    return Kept(fill.get());
}

void* NewExtRadialFill(::IPexIw60Callback*, const PexExtRadialFillRec* record) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        if (!StopCountFits(record))
            return nullptr;
        return NewMultiRadial(&NewRadialFillX, record, nullptr);
    });
}

void* NewContourFill(::IPexIw10Callback*, const PexContourFillRec* record) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        // The null test has to come first, since the address of the inner record is formed from
        // it.
        if (!record || !StopCountFits(&record->radial))
            return nullptr;
        return NewMultiRadial(&::iw::NewContourFill, &record->radial, &record->taper);
    });
}

// --- Reading records back

int32_t GetBasicFillRec(::IPexIwCallback*, PexBasicFillRec* record, void* fill) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        if (!record)
            return 0;
        Procedure* proc = CheckProc(fill, "IWIFillSet");
        Object* color = proc ? ColorProp(proc, Prop::kColor) : nullptr;
        // Without a usable colour the record gets the full set of defaults, and the answer is that
        // of the defaults slot. An invalid fill is handled the same way, after CheckProc has
        // reported it.
        if (!color)
            return InitBasicFillRec(nullptr, record);
        record->overprint = proc->GetShortProp(P(Prop::kOverprint), 0) ? 1 : 0;
        record->color = color;
        return 1;
    });
}

// The width under the magnify lenses in force while their contents are
// drawn or transformed.
Fixed MagnifiedWidth(Fixed width) {
    // Without a lens matrix in force the stored width is passed on unchanged. Otherwise it is
    // multiplied in fixed point, so a width of 1.0 under a factor of 2.0 reads as 2.0; the stroke
    // itself does not change.
    FixedMatrix matrix{};
    if (!GetNestedMagnifyMatrix(&matrix))
        return width;
    return FixedMul(width, matrix.a);
}

int32_t GetBasicStrokeRec(::IPexIwCallback*, PexBasicStrokeRec* record, void* stroke) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        if (!record)
            return 0;
        // The defaults go in first and the stroke's values overwrite them. An invalid or null
        // stroke therefore still answers 1 with a usable record, and 0 is kept for a null record.
        InitBasicStrokeRec(nullptr, record);
        Procedure* proc = CheckProc(stroke, "IWIGetBasicStrokeRec");
        if (!proc)
            return 1;
        // These properties are read from basic strokes alone. Other kinds of stroke keep the
        // default dash, cap, join, miter limit and arrowheads, while colour and width below are
        // read for all of them.
        if (proc->IsKindOf(classid::kBasicLine)) {
            record->overprint = proc->GetShortProp(P(Prop::kOverprint), 0) ? 1 : 0;
            record->lineCap = proc->GetShortProp(P(Prop::kLineCap), 0);
            record->lineJoin = proc->GetShortProp(P(Prop::kLineJoin), 0);
            record->miterLimit = proc->GetIntProp(P(Prop::kMiterLimit), 0);
            // The size of the record's array is passed along, so a pattern with more dashes than
            // the record has room for cannot write past it. A stroke without a pattern keeps the
            // default count.
            if (auto* dash = ObjectCast<LinePat>(proc->GetObjectProp(P(Prop::kDash), 0)))
                record->dashCount = dash->GetDashes(PEX_MAX_DASHES, record->dash);
            // Each pair ties a property to the address of its record field, so the write through
            // the pointer lands in the record although the pair is a copy. A missing arrowhead
            // leaves the default from InitBasicStrokeRec.
            for (auto [which, out] : {std::pair{Prop::kArrow1, &record->arrow1}, std::pair{Prop::kArrow2, &record->arrow2}})
                if (Object* arrow = proc->GetObjectProp(P(which), 0))
                    *out = reinterpret_cast<PexElemRecord*>(GetElemHandle(arrow, false));
        }
        if (Object* color = ColorProp(proc, Prop::kColor))
            record->color = color;
        record->width = MagnifiedWidth(proc->GetIntProp(P(Prop::kWidth), 0));
        return 1;
    });
}

int32_t GetGradFillRec(::IPexIwCallback*, PexGradFillRec* record, void* fill) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        if (!record)
            return 0;
        InitGradFillRec(nullptr, record);
        Procedure* proc = CheckProc(fill, "IWIGetGradFillRec");
        if (!proc)
            return 1;
        // The colours are read from any kind of procedure, so asking for a gradient record of a
        // plain fill gives its own colour with the default second colour and angle.
        ReadEnds(proc, record);
        if (proc->IsKindOf(classid::kTaperedFill)) {
            // The reverse of NewGradFill: a stored 2 gives 1 and any other value gives 0.
            record->logarithmic = proc->GetShortProp(P(Prop::kTaper), 0) == 2 ? 1 : 0;
            record->angle = proc->GetIntProp(P(Prop::kAngle), 0);
        }
        return 1;
    });
}

int32_t GetRadialFillRec(::IPexIwCallback*, PexRadialFillRec* record, void* fill) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        if (!record)
            return 0;
        InitRadialFillRec(nullptr, record);
        Procedure* proc = CheckProc(fill, "IWIGetGradFillRec");
        if (!proc)
            return 1;
        ReadEnds(proc, record);
        // The centre is taken just from fills of the radial kind; for others the record keeps the
        // middle set by the defaults.
        if (proc->IsKindOf(classid::kRadialFill)) {
            record->centerX = proc->GetIntProp(P(Prop::kCenterX), 0);
            record->centerY = proc->GetIntProp(P(Prop::kCenterY), 0);
        }
        return 1;
    });
}

int32_t GetPatternFillRec(::IPexIwCallback*, PexPatternFillRec* record, void* fill) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        if (!record)
            return 0;
        InitPatternFillRec(nullptr, record);
        Procedure* proc = CheckProc(fill, "IWIGetPatternFillRec");
        if (!proc)
            return 1;
        if (Object* c = ColorProp(proc, Prop::kColor))
            record->color = c;
        // The cast answers null for fills that are not pattern fills, and the default pattern then
        // stays. The true asks for the bytes to be read into the record.
        if (auto* pattern = ObjectCast<PatternFill>(proc))
            pattern->AccessPattern(true, record->pattern);
        return 1;
    });
}

int32_t GetPatternStrokeRec(::IPexIwCallback*, PexPatternStrokeRec* record, void* stroke) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        if (!record)
            return 0;
        InitPatternStrokeRec(nullptr, record);
        Procedure* proc = CheckProc(stroke, "IWIGetPatternStrokeRec");
        if (!proc)
            return 1;
        // Colour and width are read from whatever stroke was given, the pattern from a pattern
        // stroke alone, so other strokes come back with the default pattern.
        if (Object* c = ColorProp(proc, Prop::kColor))
            record->color = c;
        record->width = proc->GetIntProp(P(Prop::kWidth), 0);
        if (auto* pattern = ObjectCast<PatternLine>(proc))
            pattern->AccessPattern(true, record->pattern);
        return 1;
    });
}

// The middle stops of the fill's list into the record's arrays; the ends'
// colours from the list's ends. minimum is the smallest list whose ends
// are read (the radial fills read a two-stop list too).
template <class Rec>
void ReadStops(Procedure* proc, Rec* record, int16_t minimum) {
    auto* stops = ObjectCast<MultiColorList>(proc->GetObjectProp(P(Prop::kColorList), 0));
    // A longer list is cut to what the record can hold, and a fill without a list counts as a
    // plain two-colour one.
    const int16_t count = stops ? std::min<int16_t>(stops->GetCount(), PEX_MAX_STOPS) : 2;
    record->stopCount = count;
    // Below the minimum the end colours already in the record stay, so ReadEnds must have run
    // before. The linear gradient passes 3: with a two-stop list it reports a count of 2 and keeps
    // the colours from the fill's own properties.
    if (!stops || count < minimum)
        return;
    if (Object* c = stops->GetColor(0))
        record->color = c;
    if (Object* c = stops->GetColor(int16_t(count - 1)))
        record->color2 = c;
    // The reverse of the loop in StopsOf: list entry 1 goes to array slot 0. A list of 4 fills
    // slots 0 and 1 from entries 1 and 2, and the ends are left out because they have their own
    // fields.
    for (int16_t i = 1; i + 1 < count; ++i) {
        record->colors[i - 1] = stops->GetColor(i);
        record->positions[i - 1] = stops->GetPosition(i);
        record->values[i - 1] = -kFixedOne;
    }
}

int32_t GetExtGradFillRec(::IPexIw60Callback*, PexExtGradFillRec* record, void* fill) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        if (!record)
            return 0;
        InitExtGradFillRec(nullptr, record);
        Procedure* proc = CheckProc(fill, "IWIGetExtGradFillRec");
        if (!proc)
            return 1;
        // The order is defaults, then the fill's two colour properties, then the colour list, with
        // later steps overwriting earlier ones where they find a value.
        ReadEnds(proc, record);
        if (proc->IsKindOf(classid::kTaperedFillX)) {
            record->logarithmic = proc->GetShortProp(P(Prop::kTaper), 0) == 2 ? 1 : 0;
            record->angle = proc->GetIntProp(P(Prop::kAngle), 0);
            record->overprint = proc->GetShortProp(P(Prop::kOverprint), 0) ? 1 : 0;
            ReadStops(proc, record, 3);
        }
        return 1;
    });
}

int32_t GetExtRadialFillRec(::IPexIw60Callback*, PexExtRadialFillRec* record, void* fill) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        if (!record)
            return 0;
        InitExtRadialFillRec(nullptr, record);
        Procedure* proc = CheckProc(fill, "IWIGetExtRadialFillRec");
        if (!proc)
            return 1;
        ReadEnds(proc, record);
        if (proc->IsKindOf(classid::kRadialFillX)) {
            record->centerX = proc->GetIntProp(P(Prop::kCenterX), 0);
            record->centerY = proc->GetIntProp(P(Prop::kCenterY), 0);
            record->overprint = proc->GetShortProp(P(Prop::kOverprint), 0) ? 1 : 0;
            // A minimum of 2 lets a two-stop list supply the end colours, which replace those
            // ReadEnds took from the properties.
            ReadStops(proc, record, 2);
        }
        return 1;
    });
}

int32_t GetContourFillRec(::IPexIw10Callback*, PexContourFillRec* record, void* fill) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        if (!record)
            return 0;
        // The inner record gets its defaults, its message for a bad fill and its values from the
        // extended radial reader. Its answer is not used, since the record is usable either way.
        GetExtRadialFillRec(nullptr, &record->radial, fill);
        // The test is written out instead of using CheckProc, which would report the same bad fill
        // a second time. When it fails, the taper keeps the value the plug-in had in the record.
        if (IsValidObject(fill) && static_cast<Object*>(fill)->IsKindOf(classid::kProcedure))
            record->taper = static_cast<Procedure*>(static_cast<Object*>(fill))->GetShortProp(P(Prop::kTaper), 0);
        return 1;
    });
}

// --- Tiled fills

constexpr PexFixedMatrix ToPex(const FixedMatrix& m) {
    // Both conversions fill the fields by position, so their order must follow the declarations of
    // the two types. All eight values are carried over, so a matrix that goes out and comes back
    // is unchanged.
    return PexFixedMatrix{m.flags, m.zero, m.a, m.b, m.c, m.d, m.tx, m.ty};
}
constexpr FixedMatrix FromPex(const PexFixedMatrix& m) {
    return FixedMatrix{m.flags, m.reserved, m.a, m.b, m.c, m.d, m.tx, m.ty};
}

// The default contents are a new empty group made through the host's own callback table, as a
// plug-in would make it. Without a host or a group the record is left as it was and the answer is
// 0.
int32_t InitTiledFillRec(::IPexIw60Callback*, PexTiledFillRec* record) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        if (!record)
            return 0;
        ::IPexIwCallback* host = GetHostIwCallback();
        ::ElemHandle group = host ? host->vtbl->IWINewGroup(host, 0) : nullptr;
        if (!group)
            return 0;
        record->contents = group;
        record->scaleX = record->scaleY = kFixedOne;
        record->angle = record->offsetX = record->offsetY = 0;
        record->matrix = ToPex(kIdentityMatrix);
        return 1;
    });
}

void* NewTiledFill(::IPexIw60Callback*, const PexTiledFillRec* record) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        if (!record)
            return nullptr;
        // Just a null record refuses this slot. The fill is made even when the contents cannot be
        // resolved, so the plug-in gets a tiled fill without a tile instead of null.
        OPtr<TileFill> fill = Fresh(NewTileFill());
        TileProc::TileParams params;
        // An invalid handle reports and leaves the tile empty.
        params.tile = record->contents
                          ? ObjectCast<Element>(CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(record->contents),
                                                               "IWINewTiledFill", kCbkRead))
                          : nullptr;
        params.scaleX = record->scaleX;
        params.scaleY = record->scaleY;
        params.offsetX = record->offsetX;
        params.offsetY = record->offsetY;
        params.angle = record->angle;
        params.placement = FromPex(record->matrix);
        // All the values go over in one call, with false for storing. GetTiledFillRec passes true
        // to the same method to read them.
        fill->AccessTileParams(false, &params);
        return Kept(fill.get());
    });
}

int32_t GetTiledFillRec(::IPexIw60Callback* self, PexTiledFillRec* record, void* fill, int32_t option) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        // The defaults are set before the fill is looked at. A fill that is not a tiled one thus
        // answers 0 but leaves a complete default record, whose contents are the new group.
        if (!record || !InitTiledFillRec(self, record))
            return 0;
        if (!IsValidObject(fill) || !static_cast<Object*>(fill)->IsKindOf(classid::kTileFill))
            return 0;
        auto* tiled = static_cast<TileFill*>(static_cast<Object*>(fill));
        TileProc::TileParams params;
        tiled->AccessTileParams(true, &params);
        // This replaces the default group even when the fill has no tile, so a null here means an
        // empty tile and the plug-in must be ready for it.
        record->contents = params.tile ? reinterpret_cast<PexElemRecord*>(GetElemHandle(params.tile, false)) : nullptr;
        // Option 1 asks for the finished placement. Scale, angle and offsets are already part of
        // the layout's matrix, so they are set to neutral values; a plug-in that applied them as
        // well would otherwise place the tile twice.
        if (option == 1) {
            // The matrix alone places the contents.
            const TileLayout layout = tiled->ComputeLayout(nullptr);
            record->scaleX = record->scaleY = kFixedOne;
            record->angle = record->offsetX = record->offsetY = 0;
            record->matrix = ToPex(layout.matrix);
            return 1;
        }
        // For other options the fill's own settings are given back as they were stored, in the
        // form NewTiledFill takes.
        record->scaleX = params.scaleX;
        record->scaleY = params.scaleY;
        record->angle = params.angle;
        record->offsetX = params.offsetX;
        record->offsetY = params.offsetY;
        record->matrix = ToPex(params.placement);
        return 1;
    });
}

int32_t GetTiledFillOutput(::IPexIw60Callback*, PexTileOutputRec* output, ::ElemHandle h, void* fill) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        if (!output)
            return 0;
        // An invalid element reports and the tiling is made without one.
        Element* element =
            h ? ObjectCast<Element>(CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), "IWIGetTiledFillOutput",
                                                   kCbkRead))
              : nullptr;
        if (!IsValidObject(fill) || !static_cast<Object*>(fill)->IsKindOf(classid::kTileFill))
            return 0;
        auto* tiled = static_cast<TileFill*>(static_cast<Object*>(fill));
        // The layout is worked out for the given element; a null element is allowed, and
        // GetTiledFillRec asks for its layout that way.
        const TileLayout layout = tiled->ComputeLayout(element);
        output->contents = layout.tile ? reinterpret_cast<PexElemRecord*>(GetElemHandle(layout.tile, false)) : nullptr;
        output->width = layout.width;
        output->height = layout.height;
        output->matrix = ToPex(layout.matrix);
        output->columns = layout.columns;
        output->rows = layout.rows;
        return 1;
    });
}

int32_t ElemGetTransparency(::IPexIw60Callback*, ::ElemHandle h, void** color) {
    if (color)
        *color = nullptr;
    // The colour was set to null before this, so a plug-in that ignores the answer does not read a
    // stale pointer when the handle is refused or is not an image.
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        auto* image = ObjectCast<ImageImport>(
            CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), "IWIElemGetTransparency", kCbkRead));
        if (!image)
            return 0;
        // The colour is handed out whatever the flag below says, so a colour alone does not mean
        // the image is transparent; the answer does.
        if (color)
            *color = image->GetObjectProp(P(Prop::kColor), 0);
        return (image->GetImportFlags() & 1) ? 1 : 0;
    });
}

// --- Lens fills

constexpr PexResult kLensRefused = PexResult(0x80040001u);

// Numbers outside 1 to 5 become kind 0: a 7 is stored as 0 and a 3 stays 3. An unknown type is
// thus not refused here, but kind 0 then needs a colour in LensValuesFit.
int16_t LensType(int32_t type) {
    return type >= 1 && type <= 5 ? int16_t(type) : 0;
}

// Whether the lens's values may be taken: a colour where the kind needs
// one, an amount within the kind's range.
bool LensValuesFit(int16_t type, Color6* color, Fixed amount) {
    // Expects a kind that has been through LensType. Kinds 0 and 5 cannot do without a colour; the
    // others take null.
    if ((type == 0 || type == 5) && !color)
        return false;
    // Kinds 4 and 5 do not have their amount checked. Kind 1 takes 1.0 to 100.0 and the rest 0 to
    // 100.0, ends included, so 0.5 is refused for kind 1 and accepted for kind 2.
    if (type != 4 && type != 5) {
        const Fixed minimum = type == 1 ? kFixedOne : 0;
        if (amount < minimum || amount > 100 * kFixedOne)
            return false;
    }
    return true;
}

Color6* LensColor(void* color) {
    // A null colour passes without a message, since some kinds need none. A bad one is reported
    // and becomes null, which refuses the lens just for the kinds that need a colour.
    return color ? CheckColor(color, "IWINewLensFill") : nullptr;
}

// The lens slots answer 0 for success and kLensRefused otherwise, the reverse of the record slots,
// where 1 is success. The new lens comes back through out, which is required and is null after a
// refusal.
PexResult NewLens(::IPexIw80Callback*, int32_t type, void* color, int32_t amount, int32_t fromSelection,
                  int32_t centerX, int32_t centerY, int32_t flags, void** out) {
    if (out)
        *out = nullptr;
    return CbkQuiet<PexResult>(kLensRefused, [&]() -> PexResult {
        if (!out)
            return kLensRefused;
        Color6* c = LensColor(color);
        const int16_t kind = LensType(type);
        if (!LensValuesFit(kind, c, amount))
            return kLensRefused;
        OPtr<LensFill> lens(NewLensFill());
        // InitNew sets all the values at once, so there is no Reset and no property by property
        // setting here. Just the low three bits of the flags are taken: 12 becomes 4.
        lens->InitNew(kind, c, amount, centerX, centerY, uint16_t(flags & 7), fromSelection != 0);
        *out = Kept(lens.get());
        return 0;
    });
}

// A pointer that is not a live procedure is reported; a live fill that is not a lens is refused
// without a message.
LensFill* CheckLens(void* lens, const char* name) {
    Procedure* proc = CheckProc(lens, name);
    return proc ? ObjectCast<LensFill>(proc) : nullptr;
}

PexResult GetLensInfo(::IPexIw80Callback*, void* lens, int32_t* type, void** color, int32_t* amount,
                      PexFixedPoint* center, int32_t* flags) {
    return CbkQuiet<PexResult>(kLensRefused, [&]() -> PexResult {
        LensFill* fill = CheckLens(lens, "IWIGetLensFillInfo");
        if (!fill)
            return kLensRefused;
        // Each output may be null, so a plug-in can ask for just the values it wants. The type
        // goes through LensType, so a plug-in sees a number from 0 to 5.
        if (type)
            *type = LensType(fill->GetType());
        if (color)
            *color = fill->GetColor();
        if (amount)
            *amount = fill->GetAmount();
        if (center)
            *center = PexFixedPoint{fill->GetCenter().x, fill->GetCenter().y};
        if (flags)
            *flags = fill->GetLensFlags() & 7;
        return 0;
    });
}

// Changes the lens object in place: every element sharing it changes.
PexResult SetLensInfo(::IPexIw80Callback*, void* lens, int32_t type, void* color, int32_t amount,
                      int32_t fromSelection, int32_t centerX, int32_t centerY, int32_t flags) {
    return CbkQuiet<PexResult>(kLensRefused, [&]() -> PexResult {
        LensFill* fill = CheckLens(lens, "IWISetLensFillInfo");
        if (!fill)
            return kLensRefused;
        Color6* c = LensColor(color);
        const int16_t kind = LensType(type);
        // All the checks are done before the lens is touched, so a refused call leaves it exactly
        // as it was.
        if (!LensValuesFit(kind, c, amount))
            return kLensRefused;
        fill->Init(kind, c, amount, centerX, centerY, uint16_t(flags & 7), fromSelection != 0);
        return 0;
    });
}

// --- Elements' fills and strokes

void* GetPaint(::ElemHandle h, int32_t* found, TagId which, MName* key, const char* name) {
    // found tells two null answers apart: 1 with null means there was an element or document
    // without such a paint, 0 means there was nothing to ask.
    if (found)
        *found = 0;
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        // A null handle asks for the document's default paint. That is kept under an attribute
        // key, whereas an element's paint is kept under a tag, which is why both are passed in.
        if (!h) {
            Block* block = CbkGetCurrentBlock();
            if (!block)
                return nullptr;
            if (found)
                *found = 1;
            return block->GetAttr(key);
        }
        Object* element = CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), name, kCbkRead);
        if (!element)
            return nullptr;
        if (found)
            *found = 1;
        return GetTagObject(element, which);
    });
}

void* FillGet(::IPexIwCallback*, ::ElemHandle h, int32_t* found) {
    // The tag and the key must name the same paint, or a null handle would answer with a different
    // attribute from the one an element is asked for.
    return GetPaint(h, found, tag::kFill, PropKey(Key::kFill), "IWIFillGet");
}

void* StrokeGet(::IPexIwCallback*, ::ElemHandle h, int32_t* found) {
    return GetPaint(h, found, tag::kStroke, PropKey(Key::kStroke), "IWIStrokeGet");
}

int32_t FillGetType(::IPexIwCallback*, void* fill) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        Procedure* proc = CheckProc(fill, "IWIFillGetType");
        if (!proc)
            return 0;
        // A subclass before its base.
        static constexpr std::pair<int32_t, int32_t> kKinds[] = {
            {classid::kBasicFill, 1},   {classid::kContourFill, 11}, {classid::kTaperedFillX, 8},
            {classid::kRadialFillX, 9}, {classid::kTaperedFill, 2},  {classid::kLensFill, 10},
            {classid::kPatternFill, 3}, {classid::kRadialFill, 5},   {classid::kPSFill, 4},
            {classid::kTileFill, 7}};
        // The first match wins, so the order of the rows is part of the result. A new fill class
        // that derives from one in the table has to go above it, or it would be reported as its
        // base.
        for (const auto& [id, kind] : kKinds)
            if (proc->IsKindOf(id))
                return kind;
        // A live procedure that matches no row answers 6, while 0 is kept for a pointer CheckProc
        // refused.
        return 6;
    });
}

int32_t StrokeGetType(::IPexIwCallback*, void* stroke) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        Procedure* proc = CheckProc(stroke, "IWIFillSet");
        if (!proc)
            return 0;
        if (proc->IsKindOf(classid::kBasicLine))
            return 1;
        if (proc->IsKindOf(classid::kPatternLine))
            return 2;
        if (proc->IsKindOf(classid::kPSLine))
            return 3;
        // The kinds of stroke have numbers of their own, apart from those of the fills; 4 is a
        // live procedure that is none of the three above.
        return 4;
    });
}

int32_t SetPaint(::ElemHandle h, void* paint, TagId which, bool fill, const char* name) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        bool inDocument = false;
        Object* element = CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), name, kCbkStored, &inDocument);
        if (!element)
            return 0;
        Procedure* proc = nullptr;
        // A null paint is allowed and goes on as a null procedure. The call is refused just when a
        // pointer was given and did not pass the check.
        if (paint && !(proc = CheckProc(paint, name)))
            return 0;
        // The handle for the current element is treated like a document element even when the
        // lookup did not mark it so, and neither is written to directly. This branch returns
        // before the image rule below, which therefore applies to elements outside the document.
        if (inDocument || reinterpret_cast<ElemHandleRecord*>(h) == kCurrentElementHandle) {
            // A document element changes through the open command's copy;
            // without a command nothing changes.
            CbkState& s = GetCbkState();
            // Writing to the command's copy leaves the element itself alone until the command is
            // carried out. The answer is 1 even when there is no command or no copy, so a plug-in
            // cannot tell from it that something changed.
            if (s.editCommand)
                if (Object* copy = s.editCommand->GetCopy(element))
                    PutTagObject(copy, which, proc);
            return 1;
        }
        if (fill) {
            // Colour images and other elements skip this and take the fill itself. Strokes do not
            // come here at all, which is what the fill argument is for.
            if (auto* image = ObjectCast<ImageImport>(element); image && !image->IsColorImage()) {
                // A grey or one-bit image takes the fill's colour and turns
                // transparent instead of holding the fill.
                if (proc) {
                    image->SetObjectProp(P(Prop::kColor), 0, proc->GetObjectProp(P(Prop::kColor), 0));
                    image->SetShortProp(P(Prop::kTransparent), 0, 1);
                }
                // A null fill on such an image changes nothing and still counts as done.
                return 1;
            }
        }
        PutTagObject(element, which, proc);
        return 1;
    });
}

int32_t FillSet(::IPexIwCallback*, ::ElemHandle h, void* fill) {
    // The true turns on the rule for grey and one-bit images; StrokeSet passes false, so an image
    // takes a stroke like any other element.
    return SetPaint(h, fill, tag::kFill, true, "IWIFillSet");
}

int32_t StrokeSet(::IPexIwCallback*, ::ElemHandle h, void* stroke) {
    return SetPaint(h, stroke, tag::kStroke, false, "IWIStrokeSet");
}

}  // namespace callbackfills_detail

// Each table has its own fill function because the newer interfaces are separate types. The
// assignments are type-checked, so a slot whose signature changes must change here and in its
// function together.
void FillPaintSlots(IPexIwCallbackVtbl& t) {
    using namespace callbackfills_detail;
    t.IWIFillGet = FillGet;
    t.IWIFillGetType = FillGetType;
    t.IWIFillSet = FillSet;
    t.IWIStrokeGet = StrokeGet;
    t.IWIStrokeGetType = StrokeGetType;
    t.IWIStrokeSet = StrokeSet;
    t.IWINewBasicFill = NewBasicFill;
    t.IWINewBasicStroke = NewBasicStroke;
    t.IWINewGradFill = NewGradFill;
    t.IWINewPatternFill = NewPatternFill;
    t.IWINewPatternStroke = NewPatternStroke;
    t.IWINewPsFill = NewPsFill;
    t.IWINewPsStroke = NewPsStroke;
    t.IWINewRadialFill = NewRadialFill;
    t.IWIGetBasicFillRec = GetBasicFillRec;
    t.IWIGetBasicStrokeRec = GetBasicStrokeRec;
    t.IWIGetGradFillRec = GetGradFillRec;
    t.IWIGetPatternFillRec = GetPatternFillRec;
    t.IWIGetPatternStrokeRec = GetPatternStrokeRec;
    t.IWIGetRadialFillRec = GetRadialFillRec;
    t.IWIInitBasicFillRec = InitBasicFillRec;
    t.IWIInitBasicStrokeRec = InitBasicStrokeRec;
    t.IWIInitGradFillRec = InitGradFillRec;
    t.IWIInitPatternFillRec = InitPatternFillRec;
    t.IWIInitPatternStrokeRec = InitPatternStrokeRec;
    t.IWIInitRadialFillRec = InitRadialFillRec;
}

void FillIw60PaintSlots(IPexIw60CallbackVtbl& t) {
    using namespace callbackfills_detail;
    // The tiled fills and multi-colour gradients belong to this table and take its callback type
    // as first argument, so they cannot be put in the plain one.
    t.IWINewTiledFill = NewTiledFill;
    t.IWIGetTiledFillRec = GetTiledFillRec;
    t.IWIInitTiledFillRec = InitTiledFillRec;
    t.IWIElemGetTransparency = ElemGetTransparency;
    t.IWIGetTiledFillOutput = GetTiledFillOutput;
    t.IWINewExtGradFill = NewExtGradFill;
    t.IWINewExtRadialFill = NewExtRadialFill;
    t.IWIGetExtGradFillRec = GetExtGradFillRec;
    t.IWIGetExtRadialFillRec = GetExtRadialFillRec;
    t.IWIInitExtGradFillRec = InitExtGradFillRec;
    t.IWIInitExtRadialFillRec = InitExtRadialFillRec;
}

void FillIw80PaintSlots(IPexIw80CallbackVtbl& t) {
    using namespace callbackfills_detail;
    // The lens functions answer a PexResult, so a caller of these three slots tests for 0 where
    // the slots of the other tables answer a pointer or a 1.
    t.IWINewLensFill = NewLens;
    t.IWIGetLensFillInfo = GetLensInfo;
    t.IWISetLensFillInfo = SetLensInfo;
}

void FillIw10Slots(IPexIw10CallbackVtbl& t) {
    using namespace callbackfills_detail;
    // These names speak of an extended radial fill, but the functions behind them work on the
    // contour record, which adds a taper to the radial one. Passing a plain extended radial record
    // here would read past its end.
    t.IWINewExtRadialFill10 = NewContourFill;
    t.IWIGetExtRadialFillRec10 = GetContourFillRec;
    t.IWIInitExtRadialFillRec10 = InitContourFillRec;
    // Part of this table is filled by another function, so a single call to this one covers both
    // parts.
    FillIw10IptcSlots(t);
}

}  // namespace iw

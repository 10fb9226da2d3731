// The colour traversal of the callback interface: every colour the elements
// of a document use, visited on the element traversal (a placed image's
// colour, the fill's colours, every stop of a multi-colour fill, the stroke
// colour), and the colour last returned replaced in the element's editable
// copy inside the plug-in's command.
//
// Text elements give their block's fill and stroke; the colours of their
// style runs come with the plug-in text operations.

#include <algorithm>

#include "Core/Db/AssocCmd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/ImageImport.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackPaint.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Object/ClassIds.h"
#include "Core/Paint/Color6.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/MultiColorList.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/PropertyNames.h"

namespace iw {

namespace callbackcolortraversal_detail {

// Where the walk stands: what comes next, or what was returned last.
enum State : int32_t {
    // BeginColorTraversal is the one way out of this state and EndColorTraversal the one way back
    // into it. In between, the other calls use it to tell that no walk is open.
    kIdle = 0,
    kNextElement = 1,
    // A passing state: NextColor works through it within a single call, so ReplaceCurrentColor has
    // no case for it. The states whose names end in Returned are the ones a caller can find after
    // getting a colour.
    kImageOrFill = 2,
    kFillReturned = 3,
    kSecondReturned = 4,
    kStrokeNext = 5,
    kStrokeReturned = 6,
    // Stays set after the last element, so further NextColor calls keep answering null until the
    // walk is ended or begun anew.
    kFinished = 7,
    kNextRun = 8,
    kImageReturned = 11,
    kStopReturned = 12,
};

// The state does double duty: NextColor resumes from it and ReplaceCurrentColor reads from it
// which colour to change. stopIndex has meaning only in kStopReturned.
struct Walk {
    int32_t state = kIdle;
    int16_t stopIndex = 0;
};

// One walk is shared by all callers, so two colour traversals cannot be interleaved; beginning a
// second one overwrites the position of the first.
Walk& TheWalk() {
    static Walk walk;
    return walk;
}

// Null when the walker has no depth or stands on something that is not an Element. Callers must
// check for both cases at once through the null.
Element* Current() {
    CbkState& s = GetCbkState();
    return s.walker.depth > 0 ? ObjectCast<Element>(s.walker.current) : nullptr;
}

Procedure* PaintOf(Object* element, TagId which) {
    return ObjectCast<Procedure>(GetTagObject(element, which));
}

// Reads one colour of a fill or stroke; the last argument of AccessColor is true for reading, and
// ReplaceCurrentColor passes false to write. Null means there is nothing to return at this index,
// which NextColor takes as the signal to move on.
Object* ColorOf(Procedure* proc, int16_t index) {
    if (!proc)
        return nullptr;
    Object* color = nullptr;
    proc->AccessColor(&color, index, true);
    // AccessColor can hand back the interned name MultiValued instead of a colour, and interning
    // lets a pointer comparison find it. The class test then drops whatever else is not a kColor6.
    if (!color || color == MNameIntern("MultiValued") || !color->IsKindOf(classid::kColor6))
        return nullptr;
    return color;
}

bool IsGradient(Procedure* fill) {
    return fill && (fill->IsKindOf(classid::kRadialFill) || fill->IsKindOf(classid::kTaperedFill));
}

// Null for a fill that is not one of the two X classes, and also when its kColorList property
// holds no MultiColorList.
MultiColorList* StopsOf(Procedure* fill) {
    if (!fill || !(fill->IsKindOf(classid::kRadialFillX) || fill->IsKindOf(classid::kTaperedFillX)))
        return nullptr;
    return ObjectCast<MultiColorList>(fill->GetObjectProp(PropName(Prop::kColorList), 0));
}

// An intermediate step of a blend: neither the first nor the last member.
bool IsBlendStep(Element* element) {
    auto* parent = ObjectCast<Element>(element->GetParent());
    if (!parent || !(parent->IsKindOf(classid::kBlendObject) || parent->IsKindOf(classid::kNewBlend)))
        return false;
    const int16_t count = parent->GetCount();
    // In a blend of 5 members, 0 and 4 are walked and 1 to 3 count as steps. With 2 members or
    // fewer there are no steps at all.
    return count > 2 && parent->GetElem(0) != element && parent->GetElem(int16_t(count - 1)) != element;
}

int32_t BeginColorTraversal(::IPexIwCallback* self, int32_t selected) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        Walk& walk = TheWalk();
        if (walk.state != kIdle)
            CbkDebugPrint("IWIBeginColorTraversal called twice without EndColorTraversal\n");
        void* made = nullptr;
        if (self->vtbl->QueryInterface(self, &PexIID_IPexIw90Callback, &made) != 0 || !made)
            return 0;
        auto* iw90 = static_cast<::IPexIw90Callback*>(made);
        const PexResult started = iw90->vtbl->IWIBeginElemTraversal(iw90, selected ? 63u : 62u);
        // The reference obtained from QueryInterface is given back before the result is tested, so
        // the failing path releases it too.
        iw90->vtbl->Release(iw90);
        // The element traversal answers 1 when it started.
        if (started != 1)
            return 0;
        CbkRecountTraversal(self);
        // Set only once the element traversal has started; a failed start leaves the earlier walk
        // state as it was.
        walk = Walk{kNextElement, 0};
        return 1;
    });
}

void* NextColor(::IPexIwCallback* self, int32_t* newElement) {
    if (newElement)
        *newElement = 0;
    return CbkGuarded<void*>(nullptr, [&]() -> void* {
        Walk& walk = TheWalk();
        if (walk.state == kIdle) {
            CbkDebugPrint("WARINING: IWINextColor called without IWIBeginColorTraversal.\n");
            return nullptr;
        }
        int32_t passes = 0;
        while (walk.state != kFinished) {
            // Counts the rounds of this call spent on one element without returning a colour. The
            // sixth such round gives the element up and moves on, which bounds the loop whatever
            // the states do.
            if (++passes > 5 && walk.state != kNextElement) {
                walk.state = kNextElement;
                passes = 0;
            }
            if (walk.state == kNextElement) {
                if (!self->vtbl->IWINextElem(self)) {
                    walk.state = kFinished;
                    break;
                }
                passes = 0;
                walk.stopIndex = 0;
                Element* taken = Current();
                // A blend step leaves the state at kNextElement, so the loop fetches the next
                // element at once and the new-element flag is not raised for it.
                if (taken && !IsBlendStep(taken)) {
                    walk.state = kImageOrFill;
                    // Raised on entering an element, not on finding a colour. If an element
                    // without colours is followed by one with a fill, the single call returns that
                    // fill and the flag is 1; it can also be 1 when the walk ends with null.
                    if (newElement)
                        *newElement = 1;
                }
                continue;
            }
            Element* element = Current();
            if (!element) {
                walk.state = kFinished;
                continue;
            }
            Procedure* fill = PaintOf(element, tag::kFill);
            switch (walk.state) {
            case kImageOrFill: {
                if (auto* image = ObjectCast<ImageImport>(element)) {
                    Object* color = image->GetObjectProp(PropName(Prop::kColor), 0);
                    if (color && color->IsKindOf(classid::kColor6)) {
                        walk.state = kImageReturned;
                        return color;
                    }
                }
                // A kTileProc fill is passed over and the walk goes straight to the stroke.
                Object* color = fill && !fill->IsKindOf(classid::kTileProc) ? ColorOf(fill, 0) : nullptr;
                walk.state = color ? kFillReturned : kStrokeNext;
                if (color)
                    return color;
                break;
            }
            case kFillReturned: {
                if (!IsGradient(fill)) {
                    walk.state = kStrokeNext;
                    break;
                }
                // More than two stops are walked one by one. Otherwise the gradient has just one
                // further colour, which is read at index 2, not 1.
                if (MultiColorList* stops = StopsOf(fill); stops && stops->GetCount() > 2) {
                    walk.state = kStopReturned;
                    walk.stopIndex = 0;
                    break;
                }
                Object* second = ColorOf(fill, 2);
                walk.state = second ? kSecondReturned : kStrokeNext;
                if (second)
                    return second;
                break;
            }
            case kSecondReturned:
            case kStrokeNext:
            // An image whose own colour was returned joins here, so its fill is not visited and
            // the stroke comes next.
            case kImageReturned: {
                Object* stroke = ColorOf(PaintOf(element, tag::kStroke), 0);
                walk.state = stroke ? kStrokeReturned : kNextRun;
                if (stroke)
                    return stroke;
                break;
            }
            case kStrokeReturned:
            case kNextRun:
                // The style runs of text come with the plug-in text
                // operations: every element goes on to the next.
                walk.state = kNextElement;
                break;
            case kStopReturned: {
                MultiColorList* stops = StopsOf(fill);
                // Incremented before use because index 0 was already returned as the fill colour.
                // With 4 stops the calls give 1, 2 and 3, then 4 fails the test and the stroke
                // follows.
                ++walk.stopIndex;
                if (stops && walk.stopIndex < stops->GetCount()) {
                    if (Object* color = stops->GetColor(walk.stopIndex))
                        return color;
                    // A stop without a colour keeps the state, so the next round tries the
                    // following index.
                    break;
                }
                walk.state = kStrokeNext;
                break;
            }
            default:
                walk.state = kNextElement;
                break;
            }
        }
        return nullptr;
    });
}

// The colour last returned changed in the current element's editable copy.
int32_t ReplaceCurrentColor(::IPexIwCallback*, void* color) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        Walk& walk = TheWalk();
        if (walk.state == kIdle) {
            CbkDebugPrint("WARNING: IWIReplaceCurrentColor called without IWINextColor.\n");
            return 0;
        }
        if (walk.state == kFinished)
            return 0;
        Object* replacement = CbkCheckColor(color, "IWIColorGetFlags", false);
        if (!replacement)
            return 0;
        Element* element = Current();
        CbkState& s = GetCbkState();
        // The change goes into the copy held by the open edit command, so without a command
        // nothing is replaced.
        if (!element || !s.editCommand)
            return 0;
        DocMan* document = CbkGetDocMan(nullptr);
        CurrentDocContextScope scope(document ? static_cast<DocumentContext*>(document) : GetCurrentDocContext());
        Object* copy = s.editCommand->GetCopy(element);
        if (!copy)
            return 0;
        // Changes a clone and puts it back under the tag, so the procedure the copy held until
        // then is not written to. False means the copy has no such procedure.
        auto refill = [&](TagId which, auto&& change) -> bool {
            auto* proc = PaintOf(copy, which);
            if (!proc)
                return false;
            OPtr<Procedure> clone(static_cast<Procedure*>(proc->Clone()));
            change(clone.get());
            PutTagObject(copy, which, clone.get());
            return true;
        };
        bool changed = false;
        switch (walk.state) {
        case kFillReturned:
            changed = refill(tag::kFill, [&](Procedure* p) { p->AccessColor(&replacement, 0, false); });
            break;
        case kSecondReturned:
            changed = IsGradient(PaintOf(copy, tag::kFill)) &&
                      refill(tag::kFill, [&](Procedure* p) { p->AccessColor(&replacement, 2, false); });
            break;
        case kStrokeReturned:
            changed = refill(tag::kStroke, [&](Procedure* p) { p->AccessColor(&replacement, 0, false); });
            break;
        case kImageReturned:
            if (auto* image = ObjectCast<ImageImport>(copy)) {
                image->SetObjectProp(PropName(Prop::kColor), 0, replacement);
                changed = true;
            }
            break;
        case kStopReturned:
            changed = refill(tag::kFill, [&](Procedure* p) {
                MultiColorList* stops = StopsOf(p);
                // The index was counted on the element's own list, while this list comes from the
                // editable copy, so the range is checked again.
                if (!stops || walk.stopIndex >= stops->GetCount())
                    return;
                // The list gets a clone of its own, so setting the stop does not write into the
                // list the procedure clone refers to.
                OPtr<MultiColorList> list(static_cast<MultiColorList*>(stops->Clone()));
                list->SetColor(walk.stopIndex, replacement);
                p->SetObjectProp(PropName(Prop::kColorList), 0, list.get());
            });
            break;
        default:
            return 0;
        }
        if (!changed)
            return 0;
        if (GetTagObject(element, TagId(849)))
            CbkRequireOpenCommand(nullptr);
        CbkInvalCurrentElement(false);
        return 1;
    });
}

// Resets only the colour walk; the position of the element traversal beneath it is not touched
// here.
int32_t EndColorTraversal(::IPexIwCallback*) {
    TheWalk() = Walk{};
    return 0;
}

}  // namespace callbackcolortraversal_detail

void FillColorTraversalSlots(IPexIwCallbackVtbl& t) {
    using namespace callbackcolortraversal_detail;
    t.IWIBeginColorTraversal = BeginColorTraversal;
    t.IWINextColor = NextColor;
    t.IWIReplaceCurrentColor = ReplaceCurrentColor;
    t.IWIEndColorTraversal = EndColorTraversal;
}

}  // namespace iw

/*
 * Turns the trace preferences and the tool's state into one trace and delivers the paths.
 * TraceArea leads: it settles the options, finds the area from paths, a marquee or a click,
 * shrinks it to the elements it meets, picks a resolution and goes through Run to the tracing
 * environment, with a second try at lower resolution after an error. Click results go back into
 * the tool's selection; other results go to the caller's list or into the document as a command.
 * JobState holds two replaceable hooks and the last resolution used.
 */
#include "tools/TraceJob.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Core/Command/CommandBuilders.h"
#include "Core/Command/ElementCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/ErrorTexts.h"
#include "Win/Framework/Alerts.h"
#include "tools/TraceEnv.h"
#include "tools/TraceTool.h"
#include "platform/window.h"

namespace iw {

namespace tracejob_detail {

// Null pointers mean the built-in behaviour: the alert for question and RunTraceEnv for runner.
struct JobState {
    TraceRetryQuestion question = nullptr;
    TraceEnvRunner runner = nullptr;
    int16_t lastDpi = 0;
};
JobState& State() {
    static JobState state;
    return state;
}

// Asks whether the preference exists first, so a stored 0 is kept and does not turn into the
// fallback.
int16_t PrefNumber(const char* name, int16_t fallback) {
    return GetPrefValue(name) ? static_cast<int16_t>(GetPrefInteger(name)) : fallback;
}

// The installed question answers in place of the dialog. When the text cannot be loaded the answer
// is yes, and the retry goes ahead without asking.
bool AskRetry() {
    if (State().question)
        return State().question();
    std::string text = LoadListString(kTraceRetryList, kTraceRetryItem);
    if (text.empty())
        return true;
    return ShowAlertDialog(text, kYesNoStyle, plat::activeWindow()) == plat::IDYES;
}

FixedRect Normalised(FixedRect r) {
    if (r.x1 < r.x0)
        std::swap(r.x0, r.x1);
    if (r.y1 < r.y0)
        std::swap(r.y0, r.y1);
    return r;
}

// A rect without width or without height counts as empty, and so does a reversed one; callers put
// rects in order first.
bool EmptyRect(const FixedRect& r) {
    return r.x1 <= r.x0 || r.y1 <= r.y0;
}

// Only a is tested, so the growing area has to be the first argument. Starting from {0, 0, 0, 0},
// a box 10 .. 20 gives 10 .. 20; without the test the union would stretch to the origin.
FixedRect Unite(const FixedRect& a, const FixedRect& b) {
    if (EmptyRect(a))
        return b;
    return FixedRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Rects that do not meet give a reversed result, which EmptyRect reports: 0 .. 10 and 20 .. 30
// become x0 = 20, x1 = 10.
FixedRect Intersect(const FixedRect& a, const FixedRect& b) {
    return FixedRect{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// The flags and area are set by the caller; largest and united collect the results. united stays
// empty when nothing meets the area, and then TraceArea runs no trace.
struct Accumulator {
    int16_t largest = 0;
    bool foreground = true, background = true;
    FixedRect area{};
    FixedRect united{};
};

void AccumulateTraceBounds(Element* element, Accumulator& acc) {
    if (!element)
        return;
    FixedRect box{};
    element->GetBBox(1, &box);
    // Cutting to the area first keeps united inside it. Elements outside also have no say in the
    // resolution.
    const FixedRect clipped = Intersect(Normalised(box), acc.area);
    if (EmptyRect(clipped))
        return;
    const int16_t r = element->GetResolution();
    // The sign is dropped, so a negative resolution counts by its size.
    acc.largest = std::max<int16_t>(acc.largest, static_cast<int16_t>(std::abs(r)));
    acc.united = Unite(acc.united, clipped);
}

void AccumulateLayerBounds(Layer* layer, Accumulator& acc) {
    if (!layer || !layer->IsVisible() || layer->IsGuidesLayer() || layer->IsPagesLayer())
        return;
    if (layer->IsForeground() ? !acc.foreground : !acc.background)
        return;
    for (int16_t i = 0; i < layer->GetCount(); ++i)
        AccumulateTraceBounds(layer->GetElem(i), acc);
}

// The colour of a plain paint, when it is one.
Color6* PaintColor(Object* paint) {
    if (auto* c = ObjectCast<Color6>(paint))
        return c;
    // A basic fill is looked through to the colour it holds; other paints give null.
    if (auto* fill = ObjectCast<BasicFill>(paint))
        return ObjectCast<Color6>(fill->GetColor());
    return nullptr;
}

// Unites into the area every element of the visible ordinary layers of the
// kind that meets the area, is not inside it yet and whose fill colour is
// within the tolerance, until a pass adds nothing.
void GrowAreaByColor(Block* block, const RGBColor16& rgb, FixedRect* area, int16_t tolerance, bool foreground) {
    MList* layers = block ? block->GetLayers() : nullptr;
    if (!layers)
        return;
    // A larger area can reach elements that an earlier pass skipped, hence the repeated passes.
    // The area never shrinks, and a box once added lies inside it, so the loop ends.
    for (bool grew = true; grew;) {
        grew = false;
        for (int32_t i = 0; i < layers->Count(); ++i) {
            auto* layer = ObjectCast<Layer>(layers->At(i));
            if (!layer || !layer->IsVisible() || layer->IsGuidesLayer() || layer->IsPagesLayer() ||
                layer->IsForeground() != foreground)
                continue;
            for (int16_t k = 0; k < layer->GetCount(); ++k) {
                Element* e = layer->GetElem(k);
                FixedRect box{};
                if (!e || !e->GetBBox(1, &box))
                    continue;
                box = Normalised(box);
                if (!RectsOverlap(box, *area))
                    continue;
                // Without this test an element already taken in would set grew on every pass and
                // the loop would not stop.
                if (box.x0 >= area->x0 && box.y0 >= area->y0 && box.x1 <= area->x1 && box.y1 <= area->y1)
                    continue;
                Color6* color = PaintColor(e->GetFill());
                if (!color)
                    continue;
                uint16_t c[3];
                color->GetDrawRGB(c, 2);
                const RGBColor16 other{c[0], c[1], c[2]};
                // The comparison is with the clicked colour, not with the element added last, so
                // the colour cannot drift away step by step.
                if (ColorDistance(rgb, other) > tolerance)
                    continue;
                *area = Unite(*area, box);
                grew = true;
            }
        }
    }
}

// Picks the element under the click. A plain colour there starts with the element's box and grows
// it over similar elements; otherwise the box is used as it is. No hit gives an empty rect, and
// nothing is traced.
FixedRect ComputeClickArea(DocMan* document, Block* block, const TraceOptions& options) {
    Element* element = document ? document->PickAt(2, options.click.x, options.click.y, false, false, true) : nullptr;
    if (!element)
        return FixedRect{};
    FixedRect area{};
    Object* paint = element->GetColorAt(options.click.x, options.click.y, 1);
    // A second lookup with the other flag, for when the first finds no paint.
    if (!paint)
        paint = element->GetColorAt(options.click.x, options.click.y, 0);
    if (auto* color = PaintColor(paint)) {
        element->GetBBox(1, &area);
        area = Normalised(area);
        uint16_t c[3];
        color->GetDrawRGB(c, 2);
        const RGBColor16 rgb{c[0], c[1], c[2]};
        // The foreground pass starts from the area the background pass has already enlarged.
        if (options.layers == 0 || options.layers == 2)
            GrowAreaByColor(block, rgb, &area, options.tolerance, false);
        if (options.layers == 0 || options.layers == 1)
            GrowAreaByColor(block, rgb, &area, options.tolerance, true);
        return area;
    }
    Element* target = element;
    // A member of a blend stands for the whole blend, so the parent's box is taken.
    if (auto* parent = ObjectCast<Element>(element->GetParent()); parent && parent->IsKindOf(classid::kNewBlend))
        target = parent;
    target->GetBBox(1, &area);
    return Normalised(area);
}

// Both tries go through here. The resolution is noted before the call, so LastTraceDpi is right
// even when the trace throws or a hook replaces it.
OPtr<List> Run(Fixed scale, const FixedRect& rect, int16_t dpi, Object* fill, Object* white, Object* stroke,
               DocMan* document, Block* block, TraceOptions& options) {
    State().lastDpi = dpi;
    if (State().runner)
        return State().runner(scale, scale, rect, dpi, fill, white, stroke, document, block, options);
    return RunTraceEnv(scale, scale, rect, dpi, fill, white, stroke, document, block, options);
}

}  // namespace tracejob_detail

void SetTraceRetryQuestion(TraceRetryQuestion question) {
    tracejob_detail::State().question = question;
}

void SetTraceEnvRunner(TraceEnvRunner runner) {
    tracejob_detail::State().runner = runner;
}

int16_t LastTraceDpi() {
    return tracejob_detail::State().lastDpi;
}

// Reads each preference with a default for when it is missing. The clamped ones are forced into
// range, so a stored colour count of 1 becomes 2 and one of 1000 becomes 256.
TraceOptions ReadTraceOptions() {
    using tracejob_detail::PrefNumber;
    TraceOptions o;
    o.colorCount = static_cast<int16_t>(std::clamp<int>(PrefNumber("TraceNumColors", 16), 2, 256));
    o.greys = PrefNumber("TraceColors", 0) != 0 ? 1 : 0;
    o.depth = 16;
    o.layers = PrefNumber("TraceLayer", 0);
    o.isolate = PrefNumber("TraceIsolate", 1);
    o.pathKind = static_cast<int16_t>(std::clamp<int>(PrefNumber("TracePath", 0), 0, 3));
    // Stored as yes or no, unlike the numbers around it; a missing entry counts as on.
    o.uniform = GetPrefValue("TraceUniform") ? (GetPrefBool("TraceUniform") ? 1 : 0) : 1;
    o.lineWidth = PrefNumber("TraceNumPoint", 3);
    o.resolution = PrefNumber("TraceRes", 1);
    o.tightness = static_cast<int16_t>(std::clamp<int>(PrefNumber("TraceTightness", 5), 0, 10));
    o.noise = static_cast<int16_t>(std::clamp<int>(PrefNumber("TraceIgnore", 5), 0, 20));
    o.askBeforeRetry = 1;
    o.cmyk = PrefNumber("TraceColorMode", 0) != 0 ? 1 : 0;
    o.tolerance = static_cast<int16_t>(std::clamp<int>(PrefNumber("WandToolTolerance", 75), 0, 255));
    return o;
}

// Uses the names that ReadTraceOptions reads, so the two must change together. depth and
// askBeforeRetry are not written, because reading sets them to fixed values.
void WriteTraceOptions(const TraceOptions& o) {
    auto put = [](const char* name, int v) { SetPrefByName(name, std::to_string(v)); };
    put("TraceNumColors", o.colorCount);
    put("TraceColors", o.greys);
    put("TraceLayer", o.layers);
    put("TraceIsolate", o.isolate);
    put("TracePath", o.pathKind);
    SetPrefByName("TraceUniform", o.uniform ? "Yes" : "No");
    put("TraceNumPoint", o.lineWidth);
    put("TraceRes", o.resolution);
    put("TraceTightness", o.tightness);
    put("TraceIgnore", o.noise);
    put("TraceColorMode", o.cmyk);
    put("WandToolTolerance", o.tolerance);
}

// Chooses the trace resolution from the highest one found in the area and the setting; with
// nothing found it assumes 288. Setting 0 favours detail: 100 gives 200, 200 gives 288, 400 stays
// 400. Setting 1 is coarser: 100 stays 100, 200 gives 144, 400 gives 200. Setting 2 is fixed at
// 72, and other values keep the resolution as it is.
int16_t TraceDpi(int16_t largest, int16_t setting) {
    const int32_t dpi = largest > 0 ? largest : 288;
    switch (setting) {
        case 0:
            if (dpi <= 72)
                return 144;
            if (dpi <= 144)
                return static_cast<int16_t>(dpi * 2);
            if (dpi <= 288)
                return 288;
            return static_cast<int16_t>(dpi);
        case 1:
            if (dpi <= 72)
                return 72;
            if (dpi <= 144)
                return static_cast<int16_t>(dpi);
            if (dpi <= 288)
                return 144;
            // Halving carries on from the step before, as 289 / 2 is 144, and the cap of 288 is
            // reached at 576.
            return static_cast<int16_t>(std::min(dpi / 2, 288));
        case 2:
            return 72;
        default:
            return static_cast<int16_t>(dpi);
    }
}

void DropDegeneratePaths(List* list) {
    if (!list)
        return;
    // Runs backwards because RemoveAt moves the later entries down.
    for (int32_t i = list->Count() - 1; i >= 0; --i) {
        auto* path = ObjectCast<Path>(list->At(i));
        if (!path || path->GetPointCount() != 2)
            continue;
        const bool fill = path->GetAttr(PropKey(Key::kFill)) != nullptr;
        const bool stroke = path->GetAttr(PropKey(Key::kStroke)) != nullptr;
        // With neither fill nor stroke the path would be invisible.
        bool drop = !fill && !stroke;
        if (!drop && fill && !stroke) {
            PathPoint a, b;
            path->AccessPoint(0, &a, true);
            path->AccessPoint(1, &b, true);
            // Handles resting on their anchors make a straight line, which encloses no area for a
            // fill to show. With a handle pulled out the path can enclose one, so it stays.
            drop = a.in == a.anchor && a.out == a.anchor && b.in == b.anchor && b.out == b.anchor;
        }
        if (drop)
            list->RemoveAt(i);
    }
}

// Runs a whole trace, either for the tool or, with tool null, for the paths in areaPaths. The
// steps depend on each other: the area decides which elements count, those decide the resolution,
// and that decides the scale.
void TraceArea(TraceTool* tool, DocMan* document, Block* block, List* areaPaths, OPtr<List>* out) {
    using namespace tracejob_detail;
    TraceOptions options = tool ? ReadTraceOptions() : NoToolTraceOptions(nullptr);
    if (!tool && areaPaths)
        options.areaPaths = areaPaths;
    if (tool) {
        options.mode = tool->GetState();
        options.click = tool->GetClickPoint();
        options.selectionPaths = tool->GetSelectionPaths();
        // Traces inside the selection read its outlines; click traces add
        // their outlines to the ones the selection has.
        if ((options.mode == kTraceInsideSelection || options.mode == kTraceModeClick) && tool->GetOutlines())
            options.areaPaths = tool->GetOutlines();
    }
    if (!block && document)
        block = document->AccessBlock();
    // The area.
    FixedRect area{};
    if (options.mode == kTraceModeInside) {
        List* paths = options.areaPaths.get();
        // Backwards again because of RemoveAt; a null list starts at -1 and skips the loop.
        for (int32_t i = paths ? paths->Count() - 1 : -1; i >= 0; --i) {
            auto* e = ObjectCast<Element>(paths->At(i));
            FixedRect box{};
            if (e)
                e->GetBBox(1, &box);
            box = Normalised(box);
            // A path goes only when both sides are 5 units or less, so a thin one of 200 by 2
            // stays. The removal changes the list that options.areaPaths refers to, not a copy.
            if (!e || (box.x1 - box.x0 <= 5 * kFixedOne && box.y1 - box.y0 <= 5 * kFixedOne)) {
                paths->RemoveAt(i);
                continue;
            }
            area = Unite(area, box);
        }
    } else if (options.mode == kTraceModeMarquee && tool) {
        area = tool->MarqueeRect();
    } else {
        area = ComputeClickArea(document, block, options);
        // Two colours would make Trace work on a 1-bit copy, and its flood fill needs a colour
        // one.
        if (options.colorCount <= 2) {
            options.colorCount = 16;
            options.depth = 8;
        }
    }
    PropLst* props = block ? block->GetPropLst() : nullptr;
    Object* fill = props ? props->Get(PropKey(Key::kFill)) : nullptr;
    Object* stroke = props ? props->Get(PropKey(Key::kStroke)) : nullptr;
    // A marquee can be dragged in either direction, and Intersect needs its corners in order.
    area = Normalised(area);
    // The elements over the area.
    Accumulator acc;
    acc.foreground = options.layers == 0 || options.layers == 1;
    acc.background = options.layers == 0 || options.layers == 2;
    acc.area = area;
    // The tool counts every eligible element on the wanted layers; without it the area paths alone
    // give bounds and resolution.
    if (tool) {
        MList* layers = block ? block->GetLayers() : nullptr;
        for (int32_t i = 0; layers && i < layers->Count(); ++i)
            AccumulateLayerBounds(ObjectCast<Layer>(layers->At(i)), acc);
    } else if (options.areaPaths) {
        for (int32_t i = 0; i < options.areaPaths->Count(); ++i)
            AccumulateTraceBounds(ObjectCast<Element>(options.areaPaths->At(i)), acc);
    }
    int16_t dpi = TraceDpi(acc.largest, options.resolution);
    OPtr<List> result;
    if (!EmptyRect(acc.united)) {
        // A document whose default fill is none still gets filled areas
        // (black) with white holes: paths without fill or stroke would not
        // show what was traced.
        OPtr<Object> ownFill;
        if (!fill) {
            ownFill = NewBlackFill(options.cmyk != 0);
            fill = ownFill.get();
        }
        OPtr<Object> white = NewWhiteFill(options.cmyk != 0);
        // 72 units to the inch make scale 1, so 144 gives 2 and 288 gives 4. A resolution of 0 is
        // treated as 72.
        const Fixed scale = FixedDiv((dpi ? dpi : 72) * kFixedOne, 72 * kFixedOne);
        try {
            result = Run(scale, acc.united, dpi, fill, white.get(), stroke, document, block, options);
        } catch (const ExceptionRec& error) {
            // Code 0 is passed on without a second try, and so is an error at resolution 0, which
            // already runs at scale 1.
            if (error.code() == 0 || dpi == 0)
                throw;
            result = nullptr;
            bool retry = true;
            if (options.askBeforeRetry) {
                options.depth = 8;
                retry = AskRetry();
            }
            if (retry)
                result = Run(kFixedOne, acc.united, 0, fill, white.get(), stroke, document, block, options);
        }
    }
    // Delivery.
    if (options.mode == kTraceModeClick && tool) {
        if (result && result->Count() > 0) {
            // The new paths join those already selected, so repeated clicks build up one
            // selection.
            OPtr<List> paths(tool->GetSelectionPaths());
            if (!paths)
                paths = OPtr<List>(NewList());
            for (int32_t i = 0; i < result->Count(); ++i)
                paths->Append(result->At(i));
            OPtr<List> outlines = options.areaPaths ? options.areaPaths : OPtr<List>(NewList());
            tool->SetSelection(outlines, paths);
        }
        // Leaves before the release at the end, which would throw away the selection just set.
        return;
    }
    if (result) {
        DropDegeneratePaths(result.get());
        // With out given the caller receives the list and the document is left as it is.
        if (out) {
            *out = result;
        } else if (result->Count() > 0 && document) {
            OPtr<ElementCmd> command(
                ElementCmd::Create(document, CommandName(kTraceCommandItem), nullptr, result.get(), nullptr));
            document->DoCommand(command.get());
        }
    }
    // Reached without a result too, so a refused retry still ends the tool's selection.
    if (tool)
        tool->ReleaseSelection();
}

}  // namespace iw

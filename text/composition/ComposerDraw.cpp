// Drawing a text container: the frame as a figure, then its text.

#include <optional>

#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/Figure.h"
#include "Core/Db/Group.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MList.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Procedure.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/composition/TextBlock.h"

namespace iw {

void TextFormatter::DrawText(int32_t, int32_t, int32_t, int32_t, const FixedRect*, DrawInfo&, bool, DrawEnv*) {}

namespace composer_draw_detail {

// The keyline look: outlines in black hairlines.
void UseKeylineLook(DrawInfo& local, std::optional<PortSaver>& saver) {
    local.drawMode = kDrawOutline;
    saver.emplace(true);
    PortSetGray(0);
    if (PortFrame* frame = PortCurrentFrame()) {
        frame->lineWidth = 0;
        frame->strokeQuality = 0;
    }
}

// An outline walk into the port, its points mapped by a matrix.
class MappedPortOutline : public OutlineSink {
public:
    explicit MappedPortOutline(const FixedMatrix& m) : m_(m) {}
    void MoveTo(Fixed x, Fixed y) override {
        const FixedPoint p = MtxTransformPoint(m_, x, y);
        PortMoveTo(p.x, p.y);
    }
    void LineTo(Fixed x, Fixed y) override {
        const FixedPoint p = MtxTransformPoint(m_, x, y);
        PortLineTo(p.x, p.y);
    }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        const FixedPoint a = MtxTransformPoint(m_, c1x, c1y);
        const FixedPoint b = MtxTransformPoint(m_, c2x, c2y);
        const FixedPoint p = MtxTransformPoint(m_, x, y);
        PortCurveTo(a.x, a.y, b.x, b.y, p.x, p.y);
    }
    void ClosePath() override { PortClosePath(); }

private:
    FixedMatrix m_;
};

void AddOutlines(Element* element, OutlineSink& sink) {
    if (!element)
        return;
    if (element->IsKindOf(classid::kGroup)) {
        for (int16_t i = 0; i < element->GetCount(); ++i)
            AddOutlines(element->GetElem(i), sink);
        return;
    }
    element->PathForAll(nullptr, sink);
}

// The port path becomes the outlines of the container's composed
// characters, in the space its parent draws in (the page outlines taken
// back through the parents' matrix). A container without composed
// characters leaves the path empty.
void AddGlyphOutlinesToPort(TextFormatter* container) {
    PortNewPath();
    TextBlock* block = AsTextBlock(container);
    if (!block)
        return;
    OPtr<List> outlines(block->ConvertToPaths());
    if (!outlines)
        return;
    FixedMatrix toPage = kIdentityMatrix, fromPage = kIdentityMatrix;
    container->GetMatrix(&toPage, &fromPage, false);
    MappedPortOutline sink(fromPage);
    for (int32_t i = 0; i < outlines->Count(); ++i)
        AddOutlines(ObjectCast<Element>(outlines->At(i)), sink);
}

// The clip group's figure with the container as clipping path: the frame
// as a figure, then the group's members after the clipping path inside the
// outlines of the characters.
void DrawTextClipFigure(DrawInfo& context, const FigureShape& request, TextFormatter* container) {
    FigureShape frame;
    frame.kind = 0;
    frame.element = container;
    frame.evenOdd = container->IsEvenOdd();
    FigureDrawDispatch(context, frame);
    Element* group = request.kind == 4 ? request.element : nullptr;
    if (!group || group->GetCount() < 2)
        return;
    // Members met again inside themselves are left out, as in any clip.
    ContentsEntry entry(ContentsWalk::kDraw, group);
    if (!entry.Entered())
        return;
    PortSaver saver;
    AddGlyphOutlinesToPort(container);
    PortClip();
    PortNewPath();
    for (int16_t i = 1; i < group->GetCount(); ++i)
        if (Element* member = group->GetElem(i); member && !member->IsHidden())
            member->Draw(context);
}

bool DrawClipGroupThroughText(Element* clipPath, DrawInfo& context, const FigureShape& request) {
    TextFormatter* container = AsTextFormatter(clipPath);
    if (!container)
        return false;
    TextFormatter::DrawAsClip(container, context, request);
    return true;
}

// The container's own PostScript after the group's, written without its
// border; the border setting comes back also when writing fails.
void WriteClipTextPS(Element* clipPath, PSEmitter* emitter) {
    TextFormatter* container = AsTextFormatter(clipPath);
    if (!container)
        return;
    TagValue saved;
    container->GetTag(tag::kDisplayBorder, &saved);
    const bool had = container->TagState(tag::kDisplayBorder) & 1;
    PutTagBool(container, tag::kDisplayBorder, false);
    auto restore = [&] {
        if (had)
            container->PutTag(tag::kDisplayBorder, &saved);
        else
            container->RemoveTag(tag::kDisplayBorder);
    };
    try {
        container->WritePS(emitter);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

}  // namespace composer_draw_detail

using namespace composer_draw_detail;

void InstallComposerDrawHooks() {
    SetTextClipHooks(TextClipHooks{DrawClipGroupThroughText, WriteClipTextPS});
}

namespace {
[[maybe_unused]] const bool kComposerDrawHooksInstalled = (InstallComposerDrawHooks(), true);
}  // namespace

void TextFormatter::Draw(DrawInfo& context) {
    FigureShape request;
    request.kind = 0;
    request.element = this;
    request.evenOdd = IsEvenOdd();
    DrawInfo local = context;
    std::optional<PortSaver> saver;
    // A keyline container draws its outline in black hairlines.
    if (context.drawMode > 1 && context.drawMode != kDrawWeb && IsKeyline())
        UseKeylineLook(local, saver);
    const bool border = local.drawMode <= 1 || GetTagBool(this, tag::kDisplayBorder);
    PutTagBool(this, tag::kBorderless, !border);
    int32_t start = 0, length = 0;
    TString* text = GetText();
    // Text being edited is drawn by the view's editing state; a selection
    // left in a text no view edits (a story an undo reached) hides nothing.
    const bool selected = text && text->GetSelection(&start, &length) && TextHasEditingState(text);
    const int16_t mode = local.drawMode;
    // A web pass over text being edited draws the frame as a preview.
    if (mode == kDrawWeb && selected)
        local.drawMode = kDrawPreview;
    FigureDrawDispatch(local, request);
    local.drawMode = mode;
    PutTagBool(this, tag::kBorderless, false);
    context.drawnCount = local.drawnCount;
    if (text && mode != kDrawWeb && (!selected || mode == 5 || mode == 6))
        DrawText(0, 10000000, 0, -1, nullptr, local, false, nullptr);
}

void TextFormatter::DrawAsClip(TextFormatter* container, DrawInfo& context, const FigureShape& request) {
    DrawInfo local = context;
    std::optional<PortSaver> saver;
    if (context.drawMode > 1 && context.drawMode != kDrawWeb && container->IsKeyline())
        UseKeylineLook(local, saver);
    const bool border = local.drawMode <= 1 || GetTagBool(container, tag::kDisplayBorder);
    PutTagBool(container, tag::kBorderless, !border);
    int32_t start = 0, length = 0;
    TString* text = container->GetText();
    const bool selected = text && text->GetSelection(&start, &length) && TextHasEditingState(text);
    const int16_t mode = local.drawMode;
    // A web pass draws the clip as a preview, text edited or not.
    if (mode == kDrawWeb)
        local.drawMode = kDrawPreview;
    try {
        DrawTextClipFigure(local, request, container);
    } catch (...) {
        PutTagBool(container, tag::kBorderless, false);
        throw;
    }
    local.drawMode = mode;
    PutTagBool(container, tag::kBorderless, false);
    context.drawnCount = local.drawnCount;
    if (text && mode != kDrawWeb && (!selected || mode == 5 || mode == 6))
        container->DrawText(0, 10000000, 0, -1, nullptr, local, false, nullptr);
}

}  // namespace iw

// Drawing a text container: the frame as a figure, then its text.

#include <optional>

#include "Core/Db/Element.h"
#include "Core/Db/Figure.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Procedure.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "text/TString.h"
#include "text/TextFormatter.h"

namespace iw {

void TextFormatter::DrawText(int32_t, int32_t, int32_t, int32_t, const FixedRect*, DrawInfo&, bool, DrawEnv*) {}

void TextFormatter::Draw(DrawInfo& context) {
    FigureShape request;
    request.kind = 0;
    request.element = this;
    request.evenOdd = IsEvenOdd();
    DrawInfo local = context;
    std::optional<PortSaver> saver;
    // A keyline container draws its outline in black hairlines.
    if (context.drawMode > 1 && context.drawMode != kDrawWeb && IsKeyline()) {
        local.drawMode = kDrawOutline;
        saver.emplace(true);
        PortSetGray(0);
        if (PortFrame* frame = PortCurrentFrame()) {
            frame->lineWidth = 0;
            frame->strokeQuality = 0;
        }
    }
    const bool border = local.drawMode <= 1 || GetTagBool(this, tag::kDisplayBorder);
    PutTagBool(this, tag::kBorderless, !border);
    int32_t start = 0, length = 0;
    TString* text = GetText();
    const bool selected = text && text->GetSelection(&start, &length);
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

}  // namespace iw

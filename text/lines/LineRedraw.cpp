// The edit-time repaint of one line directly over the screen: the line's box
// cleared to white, the glyph chunks sent straight to the device with their
// spacing, near-white text painted in 20 % black so that it stays visible.

#include "Core/Render/DrawInfo.h"
#include "text/Paragraph.h"
#include "text/content/LineTable.h"
#include "text/lines/LineRenderPass.h"

namespace iw {

void Paragraph::RedrawLine(int16_t offset, int16_t count, const FixedMatrix& lineMatrix, Fixed x, Fixed y,
                           Fixed width, const VDict* overrideTags, DrawInfo& drawInfo, const LineDesc* line,
                           bool erase, Fixed leaderWidth, char16_t leaderChar, Fixed centreOffset) {
    LinePassArgs a;
    a.offset = offset;
    a.count = count;
    a.lineMatrix = lineMatrix;
    a.x = x;
    a.y = y;
    a.width = width;
    a.overrideTags = overrideTags;
    a.drawInfo = &drawInfo;
    a.leaderWidth = leaderWidth;
    a.leaderChar = leaderChar;
    a.centreOffset = centreOffset;
    a.line = line;
    a.redraw = true;
    a.erase = erase;
    PaintLinePass(*this, a);
}

}  // namespace iw

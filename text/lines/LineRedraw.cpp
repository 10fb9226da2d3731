// The edit-time repaint of one line directly over the screen: the line's box
// cleared to white, the glyph chunks sent straight to the device with their
// spacing, near-white text painted in 20 % black so that it stays visible.

#include "Core/Render/DrawInfo.h"
#include "text/lines/Paragraph.h"
#include "text/content/LineTable.h"
#include "text/lines/LineRenderPass.h"

namespace iw {

void Paragraph::RedrawLine(int16_t offset, int16_t count, const FixedMatrix& lineMatrix, Fixed x, Fixed y,
                           Fixed width, const VDict* overrideTags, DrawInfo& drawInfo, const LineDesc* line,
                           bool erase, Fixed leaderWidth, char16_t leaderChar, Fixed centreOffset) {
    PaintLinePass(*this, LinePassArgs{.offset = offset, .count = count, .lineMatrix = lineMatrix, .x = x, .y = y,
                                      .width = width, .overrideTags = overrideTags, .drawInfo = &drawInfo,
                                      .leaderWidth = leaderWidth, .leaderChar = leaderChar,
                                      .centreOffset = centreOffset, .line = line, .redraw = true, .erase = erase});
}

}  // namespace iw

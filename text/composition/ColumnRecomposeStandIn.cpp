// The least form of the column's full recomposition, kept apart so that
// the column composition (rows, columns, copyfit, balance, vertical
// spreading, auto-expansion) replaces this one file: the cells of equal
// size inside the frame (TextBlock::ColumnBox) filled row by row, each by
// the block's column composer, its last line flagged 4.

#include <algorithm>
#include <cstdint>

#include "Core/Object/Object.h"
#include "Core/Object/VDict.h"
#include "platform/app.h"
#include "text/TString.h"
#include "text/TextInPath.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"

namespace iw {

void TextColumn::Recompose(int32_t from, int32_t flag) {
    if (!GetText())
        return;
    if (GetTagBool(this, tag::kProtrudes)) {
        from = -1;
        RemoveTag(tag::kProtrudes);
    }
    const int32_t interruptMode = flag != 0 ? 1 : 0;
    const uint32_t startTime = flag != 0 ? plat::tickCount() : 0;
    LineTable* lines = EnsureLines();
    const int32_t columns = std::max(GetTagInt(this, tag::kColumns), 1);
    const int32_t rows = std::max(GetTagInt(this, tag::kRows), 1);
    const bool notInPath = !IsKindOf(classid::kTextInPath);
    const int32_t textLength = GetText()->PositionCount();
    const int32_t first = std::clamp(GetTagInt(this, tag::kFirstChar), 0, textLength);
    int32_t line = 0;
    int32_t end = first;
    if (from < 0 || from <= first)
        lines->Truncate(0);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            if (end >= textLength && line > 0)
                break;
            Fixed x = 0, top = 0, width = 0, bottom = 0;
            ColumnBox(c, r, &x, &top, &width, &bottom);
            const int32_t columnFirstLine = line;
            const int32_t next = ComposeColumnFrom(end, line, x, top, width, bottom, notInPath,
                                                   line == 0 && from > first ? from : 0, interruptMode, startTime);
            if (next <= columnFirstLine)
                continue;
            line = next;
            lines->Truncate(line);
            LineDesc d;
            lines->GetLine(line - 1, &d);
            end = d.first + d.count;
            lines->SetFlags(line - 1, static_cast<uint16_t>(d.flags | lineflag::kColumnLast));
        }
    lines->Truncate(line);
    PutTagInt(this, tag::kEndChar, line > 0 ? end : first);
    RemoveTag(tag::kRecompose);
    RemoveTag(tag::kRefitted);
    InvalidateBBox();
}

}  // namespace iw

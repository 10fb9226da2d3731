#include "text/TFOnPath.h"

#include "Core/Db/Element.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"

namespace iw {

namespace tfonpath_detail {

struct TextRangeTagState : RuntimeState {
    TextRangeTagHook hook = nullptr;
};

TextRangeTagState& TheTextRangeTagState() {
    return Runtime::Get().State<TextRangeTagState>();
}

}  // namespace tfonpath_detail

void SetTextRangeTagHook(TextRangeTagHook hook) {
    tfonpath_detail::TheTextRangeTagState().hook = hook;
}

TextRangeTagHook GetTextRangeTagHook() {
    return tfonpath_detail::TheTextRangeTagState().hook;
}

void SetTextRangeTag(Object* text, TagId id, int32_t value, int32_t first, int32_t last) {
    if (TextRangeTagHook hook = tfonpath_detail::TheTextRangeTagState().hook; hook && text)
        hook(text, id, value, first, last);
}

}  // namespace iw

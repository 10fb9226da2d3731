/*
 * Sets a paragraph tag over a character range, handing the call to a hook if one is set and to the
 * text services otherwise.
 */
#include "text/TFOnPath.h"

#include "Core/Db/Element.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "text/composition/TextServices.h"

namespace iw {

namespace tfonpath_detail {

struct TextRangeTagState : RuntimeState {
    TextRangeTagHook hook = nullptr;
};

// The hook lives in the Runtime's state, not in a global of its own.
TextRangeTagState& TheTextRangeTagState() {
    return Runtime::Get().State<TextRangeTagState>();
}

}  // namespace tfonpath_detail

void SetTextRangeTagHookForTesting(TextRangeTagHook hook) {
    tfonpath_detail::TheTextRangeTagState().hook = hook;
}

void SetTextRangeTag(Object* text, TagId id, int32_t value, int32_t first, int32_t last) {
    // A null text ends here, so the hook is not called for it either.
    if (!text)
        return;
    if (TextRangeTagHook hook = tfonpath_detail::TheTextRangeTagState().hook)
        hook(text, id, value, first, last);
    else
        SetTextRangeParagraphTag(text, id, value, first, last);
}

}  // namespace iw

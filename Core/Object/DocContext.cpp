/*
 * Keeps the current document context in the shared Runtime and lets a scope object replace it for
 * a while and then put the former one back.
 */
#include "Core/Object/DocContext.h"

#include "Core/Object/Runtime.h"

namespace iw {

DocumentContext* GetCurrentDocContext() {
    return Runtime::Get().currentDocContext;
}

void SetCurrentDocContext(DocumentContext* context) {
    Runtime::Get().currentDocContext = context;
}

void CurrentDocContextScope::Enter(DocumentContext* context) {
    // Only the first Enter saves the former context, so entering A and then B still restores what
    // was current before A.
    if (!entered_) {
        previous_ = GetCurrentDocContext();
        entered_ = true;
    }
    SetCurrentDocContext(context);
}

void CurrentDocContextScope::Leave() {
    // Without this test, a Leave with no Enter before it would overwrite the current context.
    if (!entered_)
        return;
    SetCurrentDocContext(previous_);
    entered_ = false;
}

}  // namespace iw

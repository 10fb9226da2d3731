#pragma once
// A document's view drawn into memory (200 x 150 pixels) with the plain
// display (no keyline, web or fast drawing, no rulers), as the editing and
// menu tests drive their commands through it.

#include <memory>

#include "Core/Db/DocMan.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Object.h"
#include "Win/View/DocView.h"
#include "Win/View/GrafView.h"

namespace iw::test {

inline void AttachMemoryView(DocMan* doc, std::unique_ptr<MemoryViewAide>& link, OPtr<GrafView>& view) {
    for (const char* key : {"ViewKeylineFlag", "ViewWebFlag", "ViewRulerFlag", "ViewFastDrawing"})
        doc->SetValue(key, SharedNo());
    link = std::make_unique<MemoryViewAide>(200, 150);
    view = OPtr<GrafView>(NewObject<GrafView>());
    view->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
    view->SetAideLink(link.get());
}

}  // namespace iw::test

// The document view's clipboard and editing commands: each runs one
// document command on the view's document under its command name and posts
// a failure under that name.
#include <functional>

#include "Core/Object/MList.h"

#include "Core/Command/CAttrCmd.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Command/PAttrCmd.h"
#include "Core/Command/PasteCmd.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/TextPresenter.h"
#include "text/composition/TString.h"

namespace iw {

namespace grafview_edit_detail {

// Command names (items of the command-name list).
constexpr int32_t kTransformAgainItem = 32;
constexpr int32_t kClearItem = 38;
constexpr int32_t kCutItem = 48;
constexpr int32_t kCopyItem = 49;
constexpr int32_t kPasteItem = 50;
constexpr int32_t kPasteInsideItem = 51;
constexpr int32_t kPasteInFrontItem = 53;
constexpr int32_t kPasteAttributesItem = 87;
constexpr int32_t kPasteBehindItem = 92;

// Runs the operation on the document; an error is posted with the name of
// the item (none for 0).
void RunNamed(GrafView* view, int32_t item, const std::function<void(DocMan*, MName*)>& operation) {
    DocMan* doc = view->GetDocMan();
    if (!doc)
        return;
    try {
        operation(doc, GetCommandName(item));
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, GetCommandName(item));
    }
}

// The in-place text editor ends its edit of the current text before a
// paste, so that the paste goes to the page, not into the text.
void EndTextEdit(DocMan* doc) {
    auto* text = ObjectCast<OnscreenTextMgr>(doc ? doc->GetValue("OSMgr") : nullptr);
    if (!text)
        return;
    OPtr<OnscreenTextMgr> hold(text);
    try {
        text->TextCommand(0);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
    }
}

// The caret or range of the text edited in place when attributes are
// pasted: the edit ends first (as for a paste), but the copied text
// attributes still go to that caret or range, which the text holds again
// for the time of the paste only.
class EditedRangeForPaste {
public:
    explicit EditedRangeForPaste(DocMan* doc) : doc_(doc) {
        auto* manager = ObjectCast<OnscreenTextMgr>(doc ? doc->GetValue("OSMgr") : nullptr);
        text_ = manager ? manager->GetEditedText() : nullptr;
        if (TextPresenter* presenter = manager ? manager->GetPresenter() : nullptr) {
            // What is still buffered is typed before the range is read.
            OPtr<TextPresenter> hold(presenter);
            try {
                presenter->FlushTyping(doc, true);
            } catch (const ExceptionRec& e) {
                PostError(e.code(), 0, nullptr);
            }
        }
        had_ = text_ && text_->GetSelection(&start_, &length_);
        EndTextEdit(doc);
        if (had_)
            text_->SetSelection(start_, length_);
    }
    ~EditedRangeForPaste() {
        if (!had_)
            return;
        text_->ClearSelection();
        try {
            if (doc_)
                doc_->UpdateSelection(false);
        } catch (const ExceptionRec& e) {
            PostError(e.code(), 0, nullptr);
        }
    }
    EditedRangeForPaste(const EditedRangeForPaste&) = delete;
    EditedRangeForPaste& operator=(const EditedRangeForPaste&) = delete;

private:
    DocMan* doc_;
    OPtr<TString> text_;
    bool had_ = false;
    int32_t start_ = 0, length_ = 0;
};

}  // namespace grafview_edit_detail

void GrafView::Cut() {
    grafview_edit_detail::RunNamed(this, grafview_edit_detail::kCutItem,
                                   [](DocMan* doc, MName* name) { CutSelection(doc, name, nullptr); });
}

void GrafView::Copy() {
    grafview_edit_detail::RunNamed(this, grafview_edit_detail::kCopyItem, [](DocMan* doc, MName* name) {
        CopySelection(doc, name, nullptr, nullptr, nullptr);
    });
}

void GrafView::Clear() {
    grafview_edit_detail::RunNamed(this, grafview_edit_detail::kClearItem, [](DocMan* doc, MName* name) {
        // With the print-area tool the area is read and the selection
        // emptied, so that Clear takes the print area away, not artwork.
        if (doc->PrintAreaToolActive()) {
            FixedRect area{};
            doc->GetPrintArea(&area, true);
            doc->SelectAllOrNone(false);
        }
        DeleteSelection(doc, name);
    });
}

void GrafView::Paste(Object* formats) {
    using namespace grafview_edit_detail;
    EndTextEdit(GetDocMan());
    RunNamed(this, kPasteItem,
             [formats](DocMan* doc, MName* name) { PasteSelection(doc, name, nullptr, formats); });
}

void GrafView::PasteWithPlacement(bool behind) {
    using namespace grafview_edit_detail;
    RunNamed(this, behind ? kPasteBehindItem : kPasteInFrontItem,
             [behind](DocMan* doc, MName* name) { PasteInFrontOrBehind(doc, name, !behind); });
}

void GrafView::PasteInside() {
    grafview_edit_detail::RunNamed(this, grafview_edit_detail::kPasteInsideItem,
                                   [](DocMan* doc, MName* name) { PasteInsideSelection(doc, name); });
}

void GrafView::CopyAttributes() {
    grafview_edit_detail::RunNamed(this, grafview_edit_detail::kCopyItem, [](DocMan* doc, MName* name) {
        ::iw::CopyAttributes(doc, name, nullptr, nullptr, nullptr);
    });
}

void GrafView::PasteAttributes() {
    using namespace grafview_edit_detail;
    DocMan* doc = GetDocMan();
    if (!doc)
        return;
    EditedRangeForPaste range(doc);
    try {
        ::iw::PasteAttributes(doc, GetCommandName(kPasteAttributesItem), nullptr);
    } catch (const ExceptionRec& e) {
        // Reported under the paste's name.
        PostError(e.code(), 0, GetCommandName(kPasteItem));
    }
}

void GrafView::TransformAgain() {
    grafview_edit_detail::RunNamed(this, grafview_edit_detail::kTransformAgainItem,
                                   [](DocMan* doc, MName* name) { RunTransformAgain(doc, name); });
}

}  // namespace iw

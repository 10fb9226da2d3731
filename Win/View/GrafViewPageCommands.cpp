// The document view's page navigation (GoToPage), the point commands over
// the selection (AssocSelection, RetractHandle, SetPathsClosed) and the
// typing of characters into the in-place text editor (TypeCharacter).
#include <algorithm>
#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/ViewCommands.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"

namespace iw {

namespace grafview_pages_detail {

// Menu ids of the special characters and the characters they type.
constexpr struct {
    int32_t menuId;
    char16_t character;
} kSpecialCharacters[] = {
    {272, 31},     {280, 11},     {281, 0x2028}, {282, 0x2003}, {283, 0x2002},
    {284, 0x2014}, {285, 0x2013}, {320, 0x00A0}, {340, 0x2009},
};

// Whether a selected path (a clip group stands for its path) has a
// selected point.
bool AnySelectedPoint(DocMan* doc) {
    List* selection = doc ? doc->GetSelection() : nullptr;
    for (int32_t i = 0; selection && i < selection->Count(); ++i) {
        auto* element = ObjectCast<Element>(selection->At(i));
        if (auto* clip = element ? ObjectCast<ClipGroup>(element) : nullptr)
            element = clip->GetCount() > 0 ? clip->GetElem(0) : nullptr;
        if (auto* path = element ? ObjectCast<Path>(element) : nullptr; path && path->NextSelectedPoint(-1) >= 0)
            return true;
    }
    return false;
}

}  // namespace grafview_pages_detail

int32_t GrafView::GoToPage(int32_t index) {
    try {
        DocMan* doc = GetDocMan();
        auto* pages = ObjectCast<MList>(GetValue(MNameIntern("PageList")));
        Object* current = GetValue(MNameIntern("CurrentPage"));
        Object* page = current;
        if (pages && index >= 0 && index < pages->Count())
            page = pages->At(index);
        if (page && page != current)
            SetValue(MNameIntern("CurrentPage"), page);
        if (page && doc)
            ZoomToObject(page);
        for (int32_t i = 0; pages && page && i < pages->Count(); ++i)
            if (pages->At(i) == page)
                return i;
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
    }
    return 0;
}

void GrafView::AssocSelection(int16_t pointType) {
    DocMan* doc = GetDocMan();
    if ((pointType & 0x8000) || !doc || !doc->GetSelection())
        return;
    SetSelectionPointTypes(doc, pointType);
}

void GrafView::RetractHandle(bool first) {
    DocMan* doc = GetDocMan();
    if (!grafview_pages_detail::AnySelectedPoint(doc))
        return;
    RetractSelectedHandles(doc, first);
}

void GrafView::SetPathsClosed(bool closed) {
    if (DocMan* doc = GetDocMan())
        SetSelectionPathsClosed(doc, closed);
}

int32_t GrafView::TypeCharacter(char16_t character) {
    try {
        DocMan* doc = GetDocMan();
        auto* mgr = doc ? ObjectCast<OnscreenTextMgr>(doc->GetValue("OSMgr")) : nullptr;
        if (!mgr)
            return 0;
        // The editor takes a line break (11) as one character: a return
        // after it would add a paragraph break too.
        mgr->TextAction(character);
        return character;
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
    }
    return 0;
}

bool GrafView::GetSelectedText(char16_t* buffer, int32_t capacity, int32_t* copied) {
    if (copied)
        *copied = 0;
    DocMan* doc = GetDocMan();
    List* selection = doc ? doc->GetSelection() : nullptr;
    for (int32_t i = 0; selection && i < selection->Count(); ++i) {
        auto* element = ObjectCast<Element>(selection->At(i));
        if (auto* clip = element ? ObjectCast<ClipGroup>(element) : nullptr)
            element = clip->GetCount() > 0 ? clip->GetElem(0) : nullptr;
        TextFormatter* block = element ? AsTextFormatter(element) : nullptr;
        TString* text = block ? block->GetText() : nullptr;
        if (!text)
            continue;
        int32_t start = 0, length = 0;
        text->GetSelection(&start, &length);
        // The range measured first, in units of the buffer, then cut to the
        // capacity: a character of two units is never cut in half.
        const std::u16string all = text->Characters();
        start = std::clamp<int32_t>(start, 0, static_cast<int32_t>(all.size()));
        length = std::clamp<int32_t>(length, 0, static_cast<int32_t>(all.size()) - start);
        int32_t n = std::min(length, std::max(capacity, 0));
        if (n > 0 && n < length) {
            const char16_t last = all[static_cast<size_t>(start + n - 1)];
            if (last >= 0xD800 && last <= 0xDBFF)
                --n;
        }
        for (int32_t k = 0; buffer && k < n; ++k)
            buffer[k] = all[static_cast<size_t>(start + k)];
        if (copied)
            *copied = n;
        return true;
    }
    return false;
}

char16_t GrafView::SpecialCharacterForCommand(int32_t menuId) {
    for (const auto& entry : grafview_pages_detail::kSpecialCharacters)
        if (entry.menuId == menuId)
            return entry.character;
    return 0;
}

}  // namespace iw

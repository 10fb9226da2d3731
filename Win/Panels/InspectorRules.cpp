#include "Win/Panels/InspectorRules.h"

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/NewBlend.h"
#include "Core/Object/MList.h"
#include "Core/Object/VDict.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/StatusText.h"

namespace iw {

namespace inspector_rules_detail {

MList* AsList(Object* selection) {
    return selection ? ObjectCast<MList>(selection) : nullptr;
}

Element* ElementAt(MList* list, int32_t i) {
    Object* o = list->At(i);
    return o && static_cast<Fileable*>(o)->IsElement() ? static_cast<Element*>(o) : nullptr;
}

// Tag 23506: the link group or blend is shown as its own kind.
bool OwnKindShown(Element* element) {
    return GetTagBool(element, 23506);
}

std::string KindName(Element* element) {
    if (element->IsKindOf(classid::kLinkGroup) && !OwnKindShown(element))
        return LoadLanguageListString(kKindNameList, 5);
    if (element->IsKindOf(classid::kNewBlend) && !OwnKindShown(element))
        return LoadLanguageListString(kKindNameList, static_cast<NewBlend*>(element)->IsOnPath() ? 14 : 3);
    const MetaClass* meta = element->GetMetaClass();
    return meta && meta->name ? std::string(meta->name) : std::string();
}

std::string CountText(int32_t count) {
    std::string format = LoadLanguageListString(kCaptionList, 2);
    const size_t at = format.find("%d");
    if (at == std::string::npos)
        return format;
    return format.replace(at, 2, std::to_string(count));
}

}  // namespace inspector_rules_detail

namespace ir = inspector_rules_detail;

Element* InspectedElement(Object* selection) {
    MList* list = ir::AsList(selection);
    if (!list || list->Count() == 0)
        return nullptr;
    Element* first = ir::ElementAt(list, 0);
    if (list->Count() == 1) {
        if (first && first->IsKindOf(classid::kClipGroup) && first->GetCount() > 0)
            if (Element* child = first->GetElem(0))
                return child;
        return first;
    }
    // A text selection running through one linked container of a composer
    // needs the text positions of the composer's containers, which the text
    // code does not offer yet: two or more elements inspect none.
    return nullptr;
}

int32_t MultiSelectionPageId(Object* selection) {
    MList* list = ir::AsList(selection);
    if (!list || list->Count() <= 1)
        return 0;
    Element* first = ir::ElementAt(list, 0);
    return first && first->IsKindOf(classid::kPageElem) ? 0 : kMultiEdPage;
}

std::string ElementKindText(Element* element) {
    if (!element)
        return {};
    if (element->IsKindOf(classid::kImageImport))
        return static_cast<ImageImport*>(element)->GetTypeText();
    const std::string kind = ir::KindName(element);
    for (int32_t i = 1; i <= 18; ++i)
        if (LoadLanguageListString(kKindNameList, i) == kind)
            return LoadLanguageListString(kKindTextList, i);
    return {};
}

std::string SelectionCaption(DocMan* document, bool* locked) {
    std::string caption = LoadLanguageListString(kCaptionList, 1);
    bool allLocked = false;
    if (document) {
        MList* list = document->GetSelection();
        const int32_t n = list ? list->Count() : 0;
        if (n > 0) {
            allLocked = true;
            for (int32_t i = 0; i < n; ++i)
                if (Element* e = ir::ElementAt(list, i); !e || !e->IsLocked())
                    allLocked = false;
        }
        if (n == 1) {
            Element* element = InspectedElement(list);
            if (element) {
                std::string text = ElementKindText(element);
                Element* parent = element->GetParentElement();
                if (parent && parent->IsKindOf(classid::kClipGroup) && parent->GetCount() > 0 &&
                    parent->GetElem(0) == element)
                    text = ElementKindText(parent) + text;
                caption += text;
            }
        } else if (n >= 2) {
            caption = ir::CountText(n);
        } else if (document->PrintAreaToolActive()) {
            FixedRect area{};
            document->GetPrintArea(&area, true);
            if (area.x0 < area.x1 && area.y0 < area.y1)
                caption = LoadLanguageListString(kPrintAreaTextList, 2);
        }
    }
    if (locked)
        *locked = allLocked;
    return caption;
}

}  // namespace iw

namespace iw {

void ShowSelectionStatus(const std::string& caption, bool locked) {
    EnableControl689(locked);
    SetStatusText655(caption.c_str());
}

void UpdateSelectionStatus() {
    bool locked = false;
    const std::string caption = SelectionCaption(GetCurrentDocMan(), &locked);
    ShowSelectionStatus(caption, locked);
}

}  // namespace iw

#include "text/TextInPath.h"

#include "Core/Db/Xform.h"
#include "Core/Object/NewGuard.h"
#include "text/TString.h"
#include "text/VDict.h"

namespace iw {

IW_REGISTER_CLASS(TextColumn);
IW_REGISTER_CLASS(TextInPath);
IW_REGISTER_CLASS(TFOnPath);

namespace text_in_path_detail {

template <class T>
void SetUpPathText(T* element, Element* parent, Element* path, TString* text, Object* transform) {
    element->Attach(parent, nullptr);
    PutTagObject(element, tag::kTextPath, path);
    PutTagObject(element, tag::kText, text);
    if (auto* xform = ObjectCast<Xform>(transform))
        PutTagObject(element, tag::kBlockTransform, xform);
    FixedRect box{};
    if (path)
        path->GetBBox(0, &box);
    PutTagFixed(element, tag::kOriginX, box.x0);
    PutTagFixed(element, tag::kOriginY, box.y1);
    PutTagFixed(element, tag::kRowWidth, box.x1 - box.x0);
    PutTagFixed(element, tag::kColumnHeight, box.y1 - box.y0);
    PutTagBool(element, tag::kRecompose, true);
}

}  // namespace text_in_path_detail

TextFormatter* NewTextColumn(Element* parent, TString* text, const FixedRect& frame) {
    NewGuard<TextColumn> column(NewObject<TextColumn>());
    column->Attach(parent, nullptr);
    if (text)
        PutTagObject(column.get(), tag::kText, text);
    else {
        NewGuard<TString> empty(NewTStringFromWide(nullptr, nullptr, 0));
        PutTagObject(column.get(), tag::kText, empty.Hand());
    }
    PutTagFixed(column.get(), tag::kOriginX, frame.x0);
    PutTagFixed(column.get(), tag::kOriginY, frame.y1);
    PutTagFixed(column.get(), tag::kRowWidth, frame.x1 - frame.x0);
    PutTagFixed(column.get(), tag::kColumnHeight, frame.y1 - frame.y0);
    PutTagInt(column.get(), tag::kColumns, 1);
    PutTagInt(column.get(), tag::kRows, 1);
    return column.Hand();
}

TextInPath* NewTextInPath(Element* parent, Element* path, TString* text, int32_t columns, Fixed inset,
                          Object* transform) {
    NewGuard<TextInPath> element(NewObject<TextInPath>());
    text_in_path_detail::SetUpPathText(element.get(), parent, path, text, transform);
    PutTagInt(element.get(), tag::kColumns, columns);
    PutTagFixed(element.get(), tag::kInset, inset);
    return element.Hand();
}

TFOnPath* NewTFOnPath(Element* parent, Element* path, TString* text, Object* transform, int32_t topAlign,
                      int32_t orientation) {
    NewGuard<TFOnPath> element(NewObject<TFOnPath>());
    text_in_path_detail::SetUpPathText(element.get(), parent, path, text, transform);
    PutTagInt(element.get(), tag::kPathTextAlign, topAlign);
    PutTagInt(element.get(), tag::kPathTextOffset, orientation);
    return element.Hand();
}

}  // namespace iw

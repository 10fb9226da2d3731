#include "text/TextInPath.h"

#include "text/TFOnPath.h"

#include "Core/Db/Xform.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/MString.h"
#include "text/TString.h"
#include "Core/Object/VDict.h"

namespace iw {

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
    // The path is the text's child from now on.
    if (path)
        path->SetParent(element);
}

}  // namespace text_in_path_detail

TextInPath* NewTextInPath(Element* parent, Element* path, TString* text, int32_t columns, Fixed inset,
                          Object* transform) {
    NewGuard<TextInPath> element(NewObject<TextInPath>());
    text_in_path_detail::SetUpPathText(element.get(), parent, path, text, transform);
    PutTagInt(element.get(), tag::kColumns, columns);
    PutTagFixed(element.get(), tag::kInset, inset);
    return element.Hand();
}

TFOnPath::~TFOnPath() = default;

Object* TFOnPath::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    NewGuard<TFOnPath> copy(static_cast<TFOnPath*>(TextFormatter::Duplicate(target, block, container, docMan)));
    if (Element* path = copy->GetPath(); path && path->GetAttrList() != copy->GetAttrList()) {
        copy->LinkAttrs(false, 0);
        copy->SetAttrList(path->GetAttrList());
    }
    return copy.Hand();
}

void TFOnPath::RecomposeAll() {
    PutTagBool(this, onpathtag::kNeedsRecomposition, true);
    PutTagBool(this, tag::kRecompose, true);
}

void TFOnPath::InitOnPath(Object* parent, Element* path, Object* text, Object* transform, int32_t topAlign,
                          int32_t orientation) {
    // Every step that can fail comes before the path is told its new
    // parent, so that a failure leaves the path as it was.
    Attach(parent, path ? path->GetAttrList() : nullptr);
    if (path)
        PutTagObject(this, tag::kTextPath, path);
    if (transform)
        PutTagObject(this, tag::kBlockTransform, transform);
    // The composer reads styled text; a plain string (as older files hold
    // it) becomes styled text with the same characters.
    if (auto* styled = ObjectCast<TString>(text)) {
        PutTagObject(this, tag::kText, styled);
    } else if (auto* plain = ObjectCast<MString>(text)) {
        const std::string_view chars = plain->GetText();
        OPtr<TString> converted(NewTStringFromText(nullptr, chars.data(), static_cast<int32_t>(chars.size())));
        PutTagObject(this, tag::kText, converted.get());
    }
    PreparePath();
    PutTagInt(this, onpathtag::kOrientation, orientation);
    PutTagInt(this, onpathtag::kTopTextAlign, topAlign);
    PutTagInt(this, onpathtag::kBottomTextAlign, -1);
    if (path)
        path->SetParent(this);
}

TFOnPath* NewTFOnPath(Object* parent, Element* path, Object* text, Object* transform, int32_t topAlign,
                      int32_t orientation) {
    return NewObjectWith<TFOnPath>(
        [&](TFOnPath& made) { made.InitOnPath(parent, path, text, transform, topAlign, orientation); });
}

}  // namespace iw

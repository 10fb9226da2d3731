#include "text/TFOnPath.h"

#include "Core/Db/Element.h"
#include "Core/Db/PropLst.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"

namespace iw {

IW_REGISTER_CLASS(TFOnPath);

namespace tfonpath_detail {

struct TextRangeTagState : RuntimeState {
    TextRangeTagHook hook = nullptr;
};

TextRangeTagState& TheTextRangeTagState() {
    return Runtime::Get().State<TextRangeTagState>();
}

}  // namespace tfonpath_detail

TFOnPath::~TFOnPath() {
    // The path may outlive its text: it must not name a dead parent.
    if (auto* path = ObjectCast<Element>(GetTagObject(this, tag::kTextPath)); path && path->GetParent() == this)
        path->SetParent(nullptr);
}

void TFOnPath::PreparePath() {
    // The polylines are derived from the path whenever the text is
    // composed; a new path therefore asks for composition.
    RecomposeAll();
}

void TFOnPath::RecomposeAll() {
    PutTagBool(this, onpathtag::kNeedsRecomposition, true);
}

void TFOnPath::InitOnPath(Object* parent, Element* path, Object* text, Object* transform, int32_t topAlign,
                          int32_t orientation) {
    parent_ = parent;
    // Every step that can fail comes before the path is told its new
    // parent, so that a failure leaves the path as it was.
    if (path)
        PutTagObject(this, tag::kTextPath, path);
    if (transform)
        PutTagObject(this, tag::kTextMatrix, transform);
    if (text)
        PutTagObject(this, onpathtag::kTextString, text);
    PreparePath();
    PutTagInt(this, onpathtag::kOrientation, orientation);
    PutTagInt(this, onpathtag::kTopTextAlign, topAlign);
    PutTagInt(this, onpathtag::kBottomTextAlign, -1);
    if (path) {
        attrs_ = path->GetAttrList();
        path->SetParent(this);
    }
}

TFOnPath* NewTFOnPath(Object* parent, Element* path, Object* text, Object* transform, int32_t topAlign,
                      int32_t orientation) {
    return NewObjectWith<TFOnPath>(
        [&](TFOnPath& made) { made.InitOnPath(parent, path, text, transform, topAlign, orientation); });
}

void SetTextRangeTagHook(TextRangeTagHook hook) {
    tfonpath_detail::TheTextRangeTagState().hook = hook;
}

void SetTextRangeTag(Object* text, TagId id, int32_t value, int32_t first, int32_t last) {
    if (TextRangeTagHook hook = tfonpath_detail::TheTextRangeTagState().hook; hook && text)
        hook(text, id, value, first, last);
}

}  // namespace iw

#include "text/TextInPath.h"

#include "text/TFOnPath.h"

#include "Core/Db/Xform.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "text/composition/TString.h"
#include "Core/Object/VDict.h"
#include "Core/Object/CharSet.h"
#include "Core/Math/FixedMatrix.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/PathTextCompose.h"
#include "Core/Props/VMpObj.h"
#include <algorithm>

namespace iw {

IW_REGISTER_CLASS(TextInPath);
IW_REGISTER_CLASS(TFOnPath);

TextInPath* NewTextInPath(Element* parent, Element* path, TString* text, int32_t columns, Fixed gutter,
                          Object* transform) {
    NewGuard<TextInPath> element(NewObject<TextInPath>());
    TextInPath* made = element.get();
    made->Attach(parent, path ? path->GetAttrList() : nullptr);
    // A path made without an attribute list shares the text's new one.
    if (path && !path->GetAttrList())
        path->SetAttrList(made->Element::GetAttrList());
    OPtr<LineTable> lines(NewLineTable());
    PutTagObject(made, tag::kLineTable, lines.get());
    // An empty wrap-object list of element lists (class 272), as a column's.
    OPtr<MList> wrap(NewMList(272));
    PutTagObject(made, tag::kWrapList, wrap.get());
    // The text's own transform: a copy of the one given, else the identity.
    auto* xform = ObjectCast<Xform>(transform);
    OPtr<Xform> own(NewXform(xform ? xform->GetMatrix() : kIdentityMatrix));
    PutTagObject(made, tag::kBlockTransform, own.get());
    if (xform) {
        // The path is kept in the text's own space.
        if (path) {
            FixedMatrix inverse = kIdentityMatrix;
            MtxInvert(xform->GetMatrix(), inverse);
            TransformRecord back;
            back.matrix = inverse;
            path->Transform(back, kPartWhole, 8);
            path->InvalidateBBox();
        }
    }
    PutTagInt(made, tag::kFirstChar, 0);
    PutTagInt(made, tag::kColumns, std::max(columns, 1));
    PutTagInt(made, tag::kRows, 1);
    PutTagFixed(made, tag::kColumnGutter, gutter);
    PutTagFixed(made, tag::kRowGutter, gutter);
    if (text)
        PutTagObject(made, tag::kText, text);
    if (path)
        PutTagObject(made, tag::kTextPath, path);
    // The vertical spreading, copyfit and balancing settings a column starts
    // with: off, with their neutral limits.
    PutTagBool(made, tag::kModifyLeading, false);
    PutTagFixed(made, tag::kLeadingMinimum, kFixedHalf);
    PutTagBool(made, tag::kCopyfitPending, false);
    for (TagId id : {tag::kCopyfitMin, tag::kCopyfitFound, tag::kCopyfitMax})
        PutTagFixed(made, id, kFixedOne);
    PutTagBool(made, tag::kBalance, false);
    for (TagId inset : {tag::kPathInsetLeft, tag::kPathInsetTop, tag::kPathInsetRight, tag::kPathInsetBottom,
                        tag::kInsetLeft, tag::kInsetTop, tag::kInsetRight, tag::kInsetBottom})
        PutTagFixed(made, inset, 0);
    PutTagBool(made, tag::kDisplayBorder, true);
    PutTagInt(made, tag::kFirstLeadingMode, 3);
    PutTagFixed(made, tag::kFirstLeading, kFixedOne);
    if (IsRightToLeftEdition()) {
        if (text)
            text->SetParagraphAlignment(1);
        PutTagBool(made, tag::kRightToLeft, true);
        PutTagBool(made, tag::kReversedFlow, true);
    }
    made->UpdateWrapShape();
    PutTagBool(made, tag::kRecompose, true);
    // The path is the text's child from now on, its box the one of its own
    // space.
    if (path) {
        FixedRect box{};
        path->GetBBox(0, &box);
        path->SetParent(made);
    }
    return element.Hand();
}

namespace {

// A duplicate's own list (the duplicated one) gives way to its path's.
void TakePathAttrList(TextInPath* copy) {
    Element* path = copy->GetPath();
    if (!path || path->GetAttrList() == copy->Element::GetAttrList())
        return;
    copy->Element::LinkAttrs(false, 0);
    copy->Element::SetAttrList(path->GetAttrList());
}

}  // namespace

Object* TextInPath::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    NewGuard<TextInPath> copy(static_cast<TextInPath*>(TextColumn::Duplicate(target, block, container, docMan)));
    TakePathAttrList(copy.get());
    return copy.Hand();
}

TFOnPath::~TFOnPath() = default;

Object* TFOnPath::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    NewGuard<TFOnPath> copy(static_cast<TFOnPath*>(TextFormatter::Duplicate(target, block, container, docMan)));
    TakePathAttrList(copy.get());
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
    if (path && !path->GetAttrList())
        path->SetAttrList(Element::GetAttrList());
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
    PutTagFixed(this, tag::kColumnGutter, 18 * kFixedOne);
    PutTagFixed(this, tag::kRowGutter, 18 * kFixedOne);
    PutTagBool(this, pathlayout::kCurveSpacingTag, true);
    // The paragraph defaults the glyphs are measured with: left, no
    // hyphenation, the least letter and word spacing at 3.0.
    if (!GetTagObject(this, tag::kBlockAttrs)) {
        OPtr<VMpObj> defaults(NewObject<VMpObj>());
        PutTagObject(defaults.get(), tag::kHangingPunctuation, nullptr);
        PutTagInt(defaults.get(), tag::kAlignment, 0);
        PutTagBool(defaults.get(), tag::kHyphenate, false);
        PutTagFixed(defaults.get(), tag::kLetterSpaceMin, 3 * kFixedOne);
        PutTagFixed(defaults.get(), tag::kWordSpaceMin, 3 * kFixedOne);
        PutTagObject(this, tag::kBlockAttrs, defaults.get());
    }
    // Japanese typography composes on the path with its own line-start
    // rule; the mark lives in the paragraph defaults.
    if (IsJapaneseEdition())
        MarkPathComposition();
    if (path)
        path->SetParent(this);
}

TFOnPath* NewTFOnPath(Object* parent, Element* path, Object* text, Object* transform, int32_t topAlign,
                      int32_t orientation) {
    return NewObjectWith<TFOnPath>(
        [&](TFOnPath& made) { made.InitOnPath(parent, path, text, transform, topAlign, orientation); });
}

}  // namespace iw

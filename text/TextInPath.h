#pragma once
// The text containers beyond the rectangular block (TextColumn, in
// text/composition/TextColumn.h): TextInPath, text flowed inside
// a path (the path under tag 5073, the inset under 4932); TFOnPath, text
// along a path. They keep everything they add in tags.

#include "text/composition/TextColumn.h"

namespace iw {

class TextInPath : public TextColumn {
    IW_OBJECT_CLASS(TextInPath, classid::kTextInPath)
    IW_CLONEABLE(TextInPath)
public:
    TextInPath() = default;

protected:
    TextInPath(const TextInPath& other) = default;
};

class TFOnPath : public TextInPath {
    IW_OBJECT_CLASS(TFOnPath, classid::kTFOnPath)
    IW_CLONEABLE(TFOnPath)
public:
    TFOnPath() = default;
    ~TFOnPath() override;
    int32_t GetEditorKind() override { return 317; }

    // The text's duplicate, which then takes its path's attribute list, as
    // a new text on a path does (InitOnPath).
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;

    // Rebuilds the polylines the text follows from the path (tag 5073).
    void PreparePath();
    // Asks for the whole text to be composed again.
    void RecomposeAll();
    // The set-up of NewTFOnPath; see there.
    void InitOnPath(Object* parent, Element* path, Object* text, Object* transform, int32_t topAlign,
                    int32_t orientation);

protected:
    TFOnPath(const TFOnPath& other) = default;
};

// A new text inside the path (a copy the caller hands over): its frame is
// the path's box, the inset (16.16 points) under 4932; parent set, not
// inserted. columns is kept under 4987.
TextInPath* NewTextInPath(Element* parent, Element* path, TString* text, int32_t columns, Fixed inset,
                          Object* transform);
// A new text along the path: the path's attribute list becomes its own,
// the path's parent becomes the new element, the text goes to tag 5105, the
// transform to 4921 (null: none), the top alignment to 4843, the
// orientation to 5003, the bottom alignment 5155 to -1; then the whole text
// is marked for composition. -108 when memory runs out (nothing is left).
TFOnPath* NewTFOnPath(Object* parent, Element* path, Object* text, Object* transform, int32_t topAlign,
                      int32_t orientation);

}  // namespace iw

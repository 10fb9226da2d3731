#pragma once
// TFOnPath: text set along a path. This is the least form the document
// model needs so far: the element that old stored path text becomes after
// reading. It keeps its state in tags, as the full text composer's element
// does, holds its path (tag 5073) and shares the path's attribute list;
// composition, drawing and hit testing belong to the text composer and are
// not here. Recomposition is requested through the composer's
// "needs recomposition" tag (21274), which the composer acts on.

#include <cstdint>

#include "Core/Db/ElementTypes.h"
#include "Core/Object/Tag.h"
#include "text/VMpObj.h"

namespace iw {

class Element;
class PropLst;
struct FixedMatrix;

// Tags of the text-on-path element (the path 5073, the transform 4921 and
// the switch 4866 are the element tags of Core/Db/ElementTypes.h).
namespace onpathtag {
inline constexpr TagId kTextString = 5105;
inline constexpr TagId kTopTextAlign = 4843;
inline constexpr TagId kBottomTextAlign = 5155;
inline constexpr TagId kOrientation = 5003;
inline constexpr TagId kNeedsRecomposition = 21274;
inline constexpr TagId kParagraphAlignment = 5603;
}  // namespace onpathtag

class TFOnPath : public VMpObj {
    IW_OBJECT_CLASS(TFOnPath, classid::kTFOnPath)
    IW_CLONEABLE(TFOnPath)
public:
    TFOnPath() = default;
    ~TFOnPath() override;

    // The parent is not retained: containers outlive their members.
    void SetParent(Object* parent) override { parent_ = parent; }
    Object* GetParent() const override { return parent_; }
    // The path's attribute list, shared with the path.
    PropLst* GetAttrList() { return attrs_.get(); }

    // Rebuilds the polylines the text follows from the path (tag 5073).
    void PreparePath();
    // Asks for the whole text to be composed again.
    void RecomposeAll();

    // The set-up of NewTFOnPath; see there.
    void InitOnPath(Object* parent, Element* path, Object* text, Object* transform, int32_t topAlign,
                    int32_t orientation);

protected:
    TFOnPath(const TFOnPath& other) = default;

private:
    Object* parent_ = nullptr;
    OPtr<PropLst> attrs_;
};

// A new text-on-path element: the path's attribute list becomes its own, the
// path's parent becomes the new element, the text goes to tag 5105, the
// transform to 4921 (null: none), the top alignment to 4843, the
// orientation to 5003, the bottom alignment 5155 to -1; then the whole text
// is marked for composition. -108 when memory runs out (nothing is left).
TFOnPath* NewTFOnPath(Object* parent, Element* path, Object* text, Object* transform, int32_t topAlign,
                      int32_t orientation);

// The TString operation that sets a paragraph tag over a character range
// and clears the text's selection. The text content subsystem installs it;
// until then it does nothing.
using TextRangeTagHook = void (*)(Object* text, TagId id, int32_t value, int32_t first, int32_t last);
void SetTextRangeTagHook(TextRangeTagHook hook);
void SetTextRangeTag(Object* text, TagId id, int32_t value, int32_t first, int32_t last);

}  // namespace iw

#pragma once
// Guides: the ruler guides of one page, held as two sorted runs of
// positions (vertical guides by x first, then horizontal guides by y), and
// the guide groups that hold a page's guide figures.
//
// A Guides element draws each guide across its page and is never selected
// or duplicated; guide figures are ordinary elements marked with the guide
// flag and the properties "GuideFigType" ("0" vertical, "1" horizontal, "2"
// any other shape) and "GuideFigScale".

#include <cstdint>

#include "Core/Db/Element.h"

namespace iw {

class AssocCmd;
class Block;
class Color6;
class DocMan;
class Group;

namespace tag {
inline constexpr TagId kGuidesPage = 25185;
inline constexpr TagId kGuidesHorizontalCount = 25195;
inline constexpr TagId kGuidesVerticalCount = 25203;
}  // namespace tag

// The "none" of a guide position pair.
inline constexpr Fixed kGuideNone = 32767 * kFixedOne;

class Guides : public Element {
    IW_OBJECT_CLASS(Guides, classid::kGuides)
    IW_CLONEABLE(Guides)
public:
    struct Guide {
        Fixed position;
        uint8_t flag;
        uint8_t second;
        int16_t word;
    };

    Guides() = default;

    // Word A 1.
    Object* Init(int32_t classId) override;
    size_t GetElemSize() const override { return 8; }
    // The element's fields, then vertical count, horizontal count, word A
    // and word B; reading refuses (4) counts that do not fit the elements.
    void FileFields(NoteableStream& stream) override;
    // Per guide: position (32 bits), flag (0 or 1), second byte, word.
    void FileElements(NoteableStream& stream) override;
    void GetTag(TagId id, TagValue* value) const override;
    void PutTag(TagId id, const TagValue* value) override;
    // Guides are not duplicated.
    Object* Duplicate(DocumentContext*, Block*, Object*, DocMan*) override { return nullptr; }
    // The document bounds, narrowed to the guides when only one run holds
    // any.
    void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) override;
    // Each guide inside its page, across the page, in one hairline stroke.
    void Draw(DrawInfo& context) override;
    // Never selected.
    int32_t SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix, void* data,
                       bool* keep) override;
    // Vertical positions through the matrix's x, horizontal ones its y.
    void Transform(const TransformRecord& transform, int32_t part, int32_t flags) override;

    // y none: x into the vertical run, else y into the horizontal run, after
    // the equal positions; the combined index.
    int32_t InsertSorted(Fixed x, Fixed y);
    // Removes the guide at a combined index (nothing outside the guides).
    void RemoveAt(int32_t index);
    // The combined index of the first guide of the run at exactly the
    // position; -1 when none.
    int32_t FindGuide(Fixed position, bool vertical) const;
    // Reading: (position, none) in the vertical run, (none, position)
    // after it; writing stores the run's coordinate and sets the flag.
    void AccessGuide(int32_t index, FixedPoint* pair, bool read);
    // The guide added to (removed from: the first at exactly the position)
    // the command's copy of this element.
    void AddGuideCmd(AssocCmd* command, Fixed position, bool vertical);
    void RemoveGuideCmd(AssocCmd* command, Fixed position, bool vertical);
    // The index-th guide of a run; false outside the run.
    bool GetGuideValue(int32_t index, bool vertical, Fixed* out) const;
    int32_t VerticalCount() const { return vertical_; }
    int32_t HorizontalCount() const { return horizontal_; }
    Object* GetPage() const { return page_; }
    void SetPage(Object* page) { page_ = page; }

protected:
    Guides(const Guides& other) = default;
    void SwapMembers(Object& other) override;

private:
    Guide* Items() const { return ElemsAs<Guide>(); }

    int16_t vertical_ = 0;
    int16_t horizontal_ = 0;
    int16_t wordA_ = 0;
    int16_t wordB_ = 0;
    Object* page_ = nullptr;  // not retained
};

// A new guides element; -108 when memory runs out.
Guides* NewGuides();
// A new empty group without parent whose "NewGuidesPage" is null.
Group* NewGuideGroup();
// "NewGuidesPage" of a guide group.
void SetGuidesPage(Element* group, Object* page);
Object* GetGuidesPage(Element* group);
bool HasGuidesPage(Element* element);
// Tag 25185 of a guides element.
void SetGuidesOwnerPage(Object* guides, Object* page);

// --- Guide figures
// A two-point guide path across the page rectangle (horizontal at y when x
// is none, else vertical at x) with a clone of source's attributes,
// "GuideFigScale" scale and "GuideFigType" "1" or "0", and the guide flag.
Element* NewGuideFigure(Element* source, const FixedRect& page, Fixed x, Fixed y, Fixed scale);
// The same with the block's default attributes (a clone of its property
// list, so the style's stroke) and, when color is not null, that colour as
// its stroke: the guides a user adds, so that a guide released into an
// ordinary path draws as a path drawn with the current defaults would. A
// null block gives an empty attribute list. -108 when memory runs out.
Element* NewDefaultGuideFigure(Block* block, Object* color, const FixedRect& page, Fixed x, Fixed y, Fixed scale);
// False unless the element is a guide figure; else the first ancestor with
// "NewGuidesPage" and its page (null when none).
bool FindPageOfGuide(Element* element, Element** group, Object** page);
// The figure's type ("GuideFigType"), position (point 0's x for type 0, y
// for 1, -1.0 otherwise), scale and stroke colour (null without stroke).
void GetGuideInfo(Element* figure, Object** color, Fixed* position, Fixed* scale, int32_t* type);
// The index-th child and its pair; false out of range.
bool GetGuideAt(Element* group, int32_t index, Element** figure, FixedPoint* pair);
int32_t CountGuides(Element* container);
Element* FindNthGuide(Element* container, int32_t n);
// Whether a page guide figure of the group has that type and position.
bool HasGuideFigure(Element* group, Fixed position, bool horizontal);
// Figures of type 0 and 1 the guides element lacks are taken out; every
// position of the guides element without figure gets a new one.
void SyncGuideFigures(Element* group, Guides* guides);
// On the command's copy: the line moved (unless of type 2), the type and
// scale set.
void MoveGuideCmd(AssocCmd* command, Element* figure, const FixedRect& page, Fixed position, Fixed scale,
                  int32_t type);
// A clone of the element becomes a type-2 guide at the front of the guide
// group's copy; the element is recorded as deleted.
void ConvertToGuideCmd(AssocCmd* command, Element* element, Element* guideGroup);
// The copy becomes an ordinary element again.
void ReleaseGuideCmd(AssocCmd* command, Element* figure);
// The element's box grown by one point, invalidated in the document.
void InvalidateGrownRect(Element* element, DocMan* document);


}  // namespace iw

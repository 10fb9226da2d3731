#pragma once
// Guides: the ruler guides of one page, held as two sorted runs of
// positions (vertical guides by x first, then horizontal guides by y), and
// the guide groups that hold a page's guide figures.
//
// This is the stored element and the operations that pages, the guides
// layer and the document header use; drawing, transforming and the guide
// commands come with the document display.

#include <cstdint>

#include "Core/Db/Element.h"

namespace iw {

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

    // y none: x into the vertical run, else y into the horizontal run, after
    // the equal positions; the combined index.
    int32_t InsertSorted(Fixed x, Fixed y);
    // Removes the guide at a combined index (nothing outside the guides).
    void RemoveAt(int32_t index);
    // The combined index of the first guide of the run at exactly the
    // position; -1 when none.
    int32_t FindGuide(Fixed position, bool vertical) const;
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

}  // namespace iw

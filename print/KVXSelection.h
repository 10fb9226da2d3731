#pragma once
// KVXSelection: which elements were selected when artwork was copied, as a
// sorted array of the elements' 32-bit user words (element tag 1627). The
// copy commands build one for what they put on the clipboard and hand it to
// the clipboard with the copies; the document's link manager asks whether an
// element belongs to a set. Stored as the element count (16-bit, negative:
// every element), a 16-bit value that is only kept, an owned object
// reference, then the count's 32-bit words as elements.

#include <cstdint>

#include "Core/Object/Fileable.h"

namespace iw {

class Element;
class MList;

class KVXSelection : public Fileable {
    IW_OBJECT_CLASS(KVXSelection, classid::kKVXSelection)
    IW_CLONEABLE(KVXSelection)
public:
    KVXSelection() = default;
    ~KVXSelection() override;

    size_t GetElemSize() const override { return sizeof(uint32_t); }
    // The two 16-bit values and the object; reading sizes the array from
    // the count (a count beyond 32767 words cannot be stored).
    void FileFields(NoteableStream& stream) override;
    void FileElements(NoteableStream& stream) override;
    // With another set: fewer entries first, then the first differing word
    // (unsigned); equal sets 0. Anything else as objects compare.
    int32_t Compare(const Object* other) const override;

    // Fills the set from the elements: a link group or blend is taken
    // itself, any other element with every element a depth-first walk of it
    // visits (members too with traverse set). With sort the words ascend as
    // unsigned values. At most 32767 words are kept.
    void Build(MList* elements, bool sort, bool traverse);
    // Whether the element's user word is in the set; with a negative count
    // every element but a layer (and null) is.
    bool Contains(Element* element) const;

    int16_t GetCount() const { return count_; }
    void SetCount(int16_t count);
    const uint32_t* Words() const { return ElemsAs<uint32_t>(); }

protected:
    KVXSelection(const KVXSelection& other);
    void SwapMembers(Object& other) override;

private:
    int16_t count_ = 0;
    int16_t value_ = 0;
    Object* object_ = nullptr;  // retained
};

// An empty set (count 0, no object); -108 when memory runs out.
KVXSelection* NewKVXSelection();

}  // namespace iw

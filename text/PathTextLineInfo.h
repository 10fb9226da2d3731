#pragma once
// PathTextLineInfo: for a text on a path, the polylines along which the text
// runs and four counts for each (first character, number of characters, a
// count, a kind or alignment; TFOnPath gives them their meaning). The text
// element holds it in tag 5017.
//
// Stored form: the number of entries and the capacity (16 bits each), then
// the four 16-bit values of every element of the element array (the array
// holds capacity elements). The polylines are kept in memory only: in a
// read object they start empty, and a clone gets its own copy of each.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Db/PathBuilder.h"
#include "Core/Props/MpObject.h"

namespace iw {

class PathTextLineInfo : public MpObject {
    IW_OBJECT_CLASS(PathTextLineInfo, classid::kPathTextLineInfo)
    IW_CLONEABLE(PathTextLineInfo)
public:
    static constexpr int32_t kGrowth = 5;

    struct Values {
        int16_t a = 0;
        int16_t b = 0;
        int16_t c = 0;
        int16_t d = 0;
        friend bool operator==(const Values&, const Values&) = default;
    };

    PathTextLineInfo() = default;
    ~PathTextLineInfo() override;
    // Four 16-bit values as stored.
    size_t GetElemSize() const override { return 8; }

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return static_cast<int32_t>(entries_.size()); }

    // Appends an entry and takes the polyline (freed with the object); when
    // the new count reaches the capacity, the capacity grows by 5. -108 past
    // 32767 entries.
    void Append(int16_t a, int16_t b, int16_t c, int16_t d, PathBuilderBuffer* polyline);
    // The sum of the third values of the entries before index; the entry's
    // values and polyline (still owned here) copied out. An index outside
    // the entries answers zero values and no polyline, the sum taken over
    // the entries that exist before it.
    int32_t Get(int32_t index, int16_t* a, int16_t* b, int16_t* c, int16_t* d,
                PathBuilderBuffer** polyline) const;
    // Replaces an entry's values and polyline (the old one freed, the new
    // one taken). An index outside the entries raises 4 (and frees the
    // given polyline, which was handed over).
    void Set(int32_t index, int16_t a, int16_t b, int16_t c, int16_t d, PathBuilderBuffer* polyline);
    // Replaces an entry's values only, its polyline kept. An index outside
    // the entries raises 4.
    void SetValues(int32_t index, int16_t a, int16_t b, int16_t c, int16_t d);

    // Reading refuses a count below 0 or beyond the elements held, or a
    // capacity below the count; the capacity is the element count read.
    void FileFields(NoteableStream& stream) override;
    void FileElements(NoteableStream& stream) override;

protected:
    PathTextLineInfo(const PathTextLineInfo& other);
    void SwapMembers(Object& other) override;

private:
    struct PolylineFree {
        void operator()(PathBuilderBuffer* p) const { PathBuilderFree(p); }
    };
    using Polyline = std::unique_ptr<PathBuilderBuffer, PolylineFree>;
    struct Entry {
        Values values;
        Polyline polyline;
    };

    void Resize(int32_t n);

    std::vector<Entry> entries_;  // every allocated element
    int32_t count_ = 0;
};

// An empty one with its class id. -108 when memory runs out.
PathTextLineInfo* NewPathTextLineInfo();

}  // namespace iw

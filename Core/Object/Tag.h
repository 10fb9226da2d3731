#pragma once
// Tag ids and tag values: numbered values that an object exposes through
// GetTag, PutTag, RemoveTag and TagState. The low three bits of a tag id give
// the value type; bit 0x4000 marks a tag that lives only in memory and is
// never written to a document. The id numbers are stored in documents.

#include <cstdint>

namespace iw {

class Object;

using TagId = uint16_t;

enum class TagType : uint8_t {
    kNone = 0,
    kObject = 1,  // the holder retains the object
    kBool = 2,
    kInt = 3,
    kFixed = 4,   // 16.16
};

inline constexpr TagId kTagMemoryOnly = 0x4000;

constexpr TagType TagTypeOf(TagId id) { return static_cast<TagType>(id & 7); }
constexpr bool IsObjectTag(TagId id) { return (id & 7) == 1; }
constexpr bool IsMemoryOnlyTag(TagId id) { return (id & kTagMemoryOnly) != 0; }
constexpr uint16_t TagNumber(TagId id) { return static_cast<uint16_t>((id >> 3) & 0x7FF); }

// Tag state bits (TagState): 0 means the object has no such tag.
inline constexpr uint16_t kTagPresent = 1;
inline constexpr uint16_t kTagReadable = 2;
inline constexpr uint16_t kTagWritable = 4;
inline constexpr uint16_t kTagStored = 8;

// Tag ids used across the program.
namespace tag {
inline constexpr TagId kFill = 809;
inline constexpr TagId kStroke = 817;
inline constexpr TagId kContents = 849;
inline constexpr TagId kElementFlags = 1603;
inline constexpr TagId kParent = 1609;
inline constexpr TagId kAttributeList = 1617;
inline constexpr TagId kUserWord = 1627;
inline constexpr TagId kFontSize = 3620;
inline constexpr TagId kAssocTable = 17193;
inline constexpr TagId kIndexInParent = 18027;
inline constexpr TagId kCachedObject = 18049;
}  // namespace tag

// The value of one tag: an object reference for object-typed ids, else one
// 32-bit word (Boolean, integer or 16.16 value). In memory the object
// reference keeps its own pointer-sized slot.
class TagValue {
public:
    constexpr TagValue() = default;

    static constexpr TagValue Int(int32_t v) { return TagValue(v, nullptr); }
    static constexpr TagValue Fixed(int32_t v) { return TagValue(v, nullptr); }
    static constexpr TagValue Bool(bool v) { return TagValue(v ? 1 : 0, nullptr); }
    static constexpr TagValue Obj(Object* o) { return TagValue(0, o); }

    constexpr int32_t AsInt() const { return word_; }
    constexpr int32_t AsFixed() const { return word_; }
    constexpr bool AsBool() const { return word_ != 0; }
    constexpr Object* AsObject() const { return object_; }

    void SetInt(int32_t v) { word_ = v; object_ = nullptr; }
    void SetObject(Object* o) { word_ = 0; object_ = o; }

    friend constexpr bool operator==(const TagValue&, const TagValue&) = default;

private:
    constexpr TagValue(int32_t w, Object* o) : word_(w), object_(o) {}
    int32_t word_ = 0;
    Object* object_ = nullptr;
};

}  // namespace iw

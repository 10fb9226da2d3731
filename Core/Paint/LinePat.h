#pragma once
// LinePat: a dash pattern, the on-off sequence a stroke applies along a
// path. Patterns are shared values interned in one process-wide table, so
// strokes with equal dashes hold the same object; an interned pattern is
// never changed (clone, SetDashes, Intern).

#include <cstdint>
#include <string>

#include "Core/Props/MpObject.h"

namespace iw {

inline constexpr Fixed kMinimumDash = 32768;  // 0.5 point

class LinePat : public MpObject {
    IW_OBJECT_CLASS(LinePat, classid::kLinePat)
    IW_CLONEABLE(LinePat)
public:
    LinePat() = default;
    // Leaves the intern table.
    ~LinePat() override;

    // Kind word and dash count (16 bits), offset (32 bits). A stored count
    // that differs from the element count refuses the container (4).
    void FileFields(NoteableStream& stream) override;
    // The dash lengths, 32 bits each.
    void FileElements(NoteableStream& stream) override;
    size_t GetElemSize() const override { return 4; }
    // Kind, count, offset, then the dashes from the first.
    int32_t Compare(const Object* other) const override;
    Object* ResolveAfterRead(bool* flag) override;
    // The interned pattern, added to the target block's pattern list when
    // not there yet.
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;

    using MpObject::Init;
    void Init(Fixed offset, int16_t count, const Fixed* dashes);
    void SetDashes(int16_t count, const Fixed* dashes);
    // Copies at most max lengths; the number copied.
    int16_t GetDashes(int16_t max, Fixed* out) const;
    int16_t GetCount() const { return count_; }
    Fixed GetOffset() const { return offset_; }
    int16_t GetKind() const { return kind_; }
    // The shared equal pattern (this one entered when none).
    LinePat* Intern();
    // Each length in points followed by one blank ("" without dashes).
    std::string FormatDashes() const;
    // Sets the current port's dash.
    void ApplyToPort() const;
    // A clone with every length below 0.5 point raised to 0.5 point, or the
    // pattern itself when none is shorter.
    LinePat* WithMinimumDash();

protected:
    LinePat(const LinePat& other) = default;
    void SwapMembers(Object& other) override;

private:
    const Fixed* Dashes() const { return ElemsAs<Fixed>(); }
    int16_t kind_ = 0;
    int16_t count_ = 0;
    Fixed offset_ = 0;
};

// An empty pattern (-108 when memory runs out).
LinePat* NewLinePat();
// A pattern of the offset and dashes, interned (the shared one when equal).
LinePat* NewLinePatFrom(Fixed offset, int16_t count, const Fixed* dashes);
// The number of patterns in the intern table.
int32_t LinePatTableCount();

}  // namespace iw

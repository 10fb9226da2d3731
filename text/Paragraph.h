#pragma once
// Paragraph: one paragraph of a styled text: its characters (a TextBlok),
// its paragraph tag set and its style runs, each run giving the character
// tag set that applies from its start offset to the next run's start.
// Paragraphs are not changed in place once they belong to a text: the text
// builds new ones for an edit, so that the copies of a text an undoable
// command keeps can share them.

#include <cstdint>
#include <vector>

#include "Core/Props/MpObject.h"

namespace iw {

class TextBlok;
class VDict;

class Paragraph : public MpObject {
    IW_OBJECT_CLASS(Paragraph, classid::kParagraph)
    IW_CLONEABLE(Paragraph)
public:
    struct Run {
        int16_t start = 0;
        OPtr<VDict> tags;
    };

    Paragraph() = default;
    ~Paragraph() override;

    // Run record: start, tag set, two 16-bit and four 32-bit values.
    size_t GetElemSize() const override { return 2 + sizeof(Object*) + 4 + 16; }

    int32_t Length() const;
    const std::u16string& Chars() const;
    VDict* GetTags() const { return tags_.get(); }
    const std::vector<Run>& Runs() const { return runs_; }
    // The character tag set at an offset (the run holding it; the last run
    // for the paragraph end).
    VDict* CharTagsAt(int32_t offset) const;

    // Sets characters, paragraph tags and runs; runs are normalised (first
    // at 0, strictly increasing, none past the end, neighbours differ).
    void Set(std::u16string chars, VDict* paragraphTags, std::vector<Run> runs);

    // Start position in the owning text (-1 unknown) and the owner.
    int32_t GetStart() const { return start_; }
    void SetPosition(int32_t start, Object* owner) {
        start_ = start;
        owner_ = owner;
    }

    // Run count, cache count (0), paragraph tags, character store.
    void FileFields(NoteableStream& stream) override;
    void FileElements(NoteableStream& stream) override;

protected:
    Paragraph(const Paragraph& other);
    void SwapMembers(Object& other) override;

private:
    OPtr<VDict> tags_;
    OPtr<TextBlok> store_;
    std::vector<Run> runs_;
    int32_t start_ = -1;
    Object* owner_ = nullptr;
};

// A new paragraph; -108 when memory runs out.
Paragraph* NewParagraph(std::u16string chars, VDict* paragraphTags, std::vector<Paragraph::Run> runs);

}  // namespace iw

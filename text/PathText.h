#pragma once
// PathText and OvalText: text along a path, and around an oval, as
// documents of earlier file generations store it. The program neither makes
// nor draws them: right after reading, each replaces itself by the current
// text-on-path element (TFOnPath), built from its text, its path and its
// placement flags.
//
// Stored form, after the Element fields: flags (16 bits), a second word
// (16 bits, kept but unused), the text object (reference) and the path
// (reference; an Oval for OvalText).

#include <cstdint>

#include "Core/Db/Element.h"

namespace iw {

class TFOnPath;

// Placement flags.
inline constexpr uint16_t kPathTextUpright = 0x01;
inline constexpr uint16_t kPathTextSkewHorizontal = 0x02;
inline constexpr uint16_t kPathTextSkewVertical = 0x04;
inline constexpr uint16_t kPathTextAlignLeft = 0x08;
inline constexpr uint16_t kPathTextAlignRight = 0x10;
inline constexpr uint16_t kPathTextFlag4866 = 0x20;
inline constexpr uint16_t kOvalTextSideInside = 0x40;
inline constexpr uint16_t kOvalTextSideOutside = 0x80;
inline constexpr uint16_t kOvalTextCentred = 0x100;

class PathText : public Element {
    IW_OBJECT_CLASS(PathText, classid::kPathText)
    IW_CLONEABLE(PathText)
public:
    PathText() = default;
    ~PathText() override;

    void FileFields(NoteableStream& stream) override;
    // The replacing TFOnPath, as its own ResolveAfterRead answers it. -108
    // when memory runs out.
    Object* ResolveAfterRead(bool* flag) override;

    uint16_t GetPathTextFlags() const { return flags_; }
    void SetPathTextFlags(uint16_t flags) { flags_ = flags; }
    int16_t GetSecondWord() const { return second_; }
    Object* GetText() const { return text_.get(); }
    void SetText(Object* text) { text_ = text; }
    Object* GetPath() const { return path_.get(); }
    void SetPath(Object* path) { path_ = path; }

protected:
    PathText(const PathText& other) = default;
    void SwapMembers(Object& other) override;

private:
    uint16_t flags_ = 0;
    int16_t second_ = 0;
    OPtr<Object> text_;
    OPtr<Object> path_;
};

class OvalText : public PathText {
    IW_OBJECT_CLASS(OvalText, classid::kOvalText)
    IW_CLONEABLE(OvalText)
public:
    OvalText() = default;

    // Sets the class id, takes the text and the oval (retained) and the
    // flags.
    void InitOvalText(int32_t classId, uint16_t flags, Object* text, Object* oval);

protected:
    OvalText(const OvalText& other) = default;
};

// The codes the replacement hands to the text composer.
// Orientation: 3 upright (0x01), else 2 (0x04), else 1 (0x02), else 0.
int32_t PathTextOrientation(uint16_t flags);
// Alignment: 0 (0x08), else 2 (0x10), else 1.
int32_t PathTextAlignment(uint16_t flags);
// Bottom alignment of an oval's text: 0 (0x40), else 2 (0x80), else 1.
int32_t OvalTextSide(uint16_t flags);

}  // namespace iw

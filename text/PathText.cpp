/*
 * Reads the stored text-on-path records and exchanges each for a TFOnPath. FileFields moves the
 * flags and the two references; ResolveAfterRead then decodes the flags into orientation and
 * alignment codes and builds the new element from them. An oval takes the same route, with a
 * centring step before the element is built and a side and a first composition after it.
 */
#include "text/PathText.h"

#include <utility>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "text/TFOnPath.h"
#include "Core/Object/VDict.h"

namespace iw {

IW_REGISTER_CLASS(PathText);
IW_REGISTER_CLASS(OvalText);

namespace pathtext_detail {

// The whole text, for the paragraph alignment of a centred oval text.
constexpr int32_t kWholeTextEnd = 32000;
constexpr int32_t kCentredParagraphs = 2;

}  // namespace pathtext_detail

// The bits are tested in order of precedence, so flags 0x06, with both skews set, answer 2.
int32_t PathTextOrientation(uint16_t flags) {
    if (flags & kPathTextUpright)
        return 3;
    if (flags & kPathTextSkewVertical)
        return 2;
    if (flags & kPathTextSkewHorizontal)
        return 1;
    return 0;
}

// Left wins when both bits are set, and centre (1) is the answer when neither is.
int32_t PathTextAlignment(uint16_t flags) {
    if (flags & kPathTextAlignLeft)
        return 0;
    if (flags & kPathTextAlignRight)
        return 2;
    return 1;
}

int32_t OvalTextSide(uint16_t flags) {
    if (flags & kOvalTextSideInside)
        return 0;
    if (flags & kOvalTextSideOutside)
        return 2;
    return 1;
}

PathText::~PathText() = default;

void PathText::SwapMembers(Object& other) {
    Element::SwapMembers(other);
    auto& o = static_cast<PathText&>(other);
    std::swap(flags_, o.flags_);
    std::swap(second_, o.second_);
    std::swap(text_, o.text_);
    std::swap(path_, o.path_);
}

void PathText::FileFields(NoteableStream& stream) {
    Element::FileFields(stream);
    // The stream moves signed 16-bit values, so the flags pass through a signed copy in both
    // directions with their bits unchanged.
    auto flags = static_cast<int16_t>(flags_);
    stream.Short(&flags);
    flags_ = static_cast<uint16_t>(flags);
    stream.Short(&second_);
    stream.ObjectRefOf(text_);
    stream.ObjectRefOf(path_);
}

Object* PathText::ResolveAfterRead(bool* flag) {
    // The path a text follows is an element; anything else is damage.
    auto* path = ObjectCast<Element>(path_.get());
    if (!path)
        Raise(err::kBadData);
    const bool oval = IsKindOf(classid::kOvalText);
    const int32_t orientation = PathTextOrientation(flags_);
    const int32_t alignment = PathTextAlignment(flags_);
    Object* string = GetTagObject(text_.get(), onpathtag::kTextString);
    // The alignment goes onto the string itself, before the new element is made from it.
    if (oval && (flags_ & kOvalTextCentred))
        SetTextRangeTag(string, onpathtag::kParagraphAlignment, pathtext_detail::kCentredParagraphs, 0,
                        pathtext_detail::kWholeTextEnd);
    Object* transform = GetTagObject(text_.get(), tag::kTextMatrix);
    // The guard owns the new element until Hand, so a raise in the steps below does not leak it.
    NewGuard<TFOnPath> made(NewTFOnPath(GetParent(), path, string, transform, alignment, orientation));
    if (flags_ & kPathTextFlag4866)
        PutTagBool(made.get(), tag::kTextOnPathSwitch, true);
    if (oval) {
        PutTagInt(made.get(), onpathtag::kBottomTextAlign, OvalTextSide(flags_));
        made->PreparePath();
        made->RecomposeAll();
    }
    Object* answer = made->ResolveAfterRead(flag);
    // The element may answer another object in its place; only when it answers itself does the
    // guard let go of it.
    if (answer == made.get())
        made.Hand();
    return answer;
}

void OvalText::InitOvalText(int32_t classId, uint16_t flags, Object* text, Object* oval) {
    Init(classId);
    SetText(text);
    SetPath(oval);
    SetPathTextFlags(flags);
}

}  // namespace iw

/*
 * Holds one paragraph as a character store, a paragraph tag set and a list of style runs, and
 * files them. Set is where new content comes in: it normalises the runs and then replaces the
 * parts together, and CharTagsAt relies on the resulting order. In filing, FileFields checks the
 * stored run count before FileElements handles the run records.
 */
#include "text/Paragraph.h"

#include <utility>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NoteableStream.h"
#include "text/TextBlok.h"
#include "Core/Object/VDict.h"

namespace iw {

IW_REGISTER_CLASS(Paragraph);

namespace paragraph_detail {

const std::u16string& NoChars() {
    static const std::u16string none;
    return none;
}

}  // namespace paragraph_detail

// The copy refers to the same store and tag sets but belongs to no text yet, so its start is
// unknown and its owner null.
Paragraph::Paragraph(const Paragraph& other)
    : MpObject(other), tags_(other.tags_), store_(other.store_), runs_(other.runs_), start_(-1) {}

Paragraph::~Paragraph() = default;

int32_t Paragraph::Length() const {
    return store_ ? store_->Length() : 0;
}

const std::u16string& Paragraph::Chars() const {
    return store_ ? store_->Chars() : paragraph_detail::NoChars();
}

VDict* Paragraph::CharTagsAt(int32_t offset) const {
    VDict* found = nullptr;
    // The last run starting at or before the offset wins: with runs at 0, 5 and 9, offset 7 finds
    // the run at 5.
    for (const Run& run : runs_)
        if (run.start <= offset)
            found = run.tags.get();
    return found;
}

void Paragraph::Set(std::u16string chars, VDict* paragraphTags, std::vector<Run> runs) {
    const auto length = static_cast<int32_t>(chars.size());
    OPtr<TextBlok> store(NewTextBlok(chars));
    std::vector<Run> normal;
    // With length 10, runs at 3 (A), 3 (B), 6 (B) and 12 (C) become 0 (A) and 3 (B). Tag sets are
    // compared by pointer, and the first start past the end stops the loop, so the input must come
    // sorted.
    for (Run& run : runs) {
        const int16_t start = normal.empty() ? int16_t{0} : run.start;
        if (start > length)
            break;
        if (!normal.empty() && start <= normal.back().start)
            continue;
        if (!normal.empty() && normal.back().tags.get() == run.tags.get())
            continue;
        normal.push_back(Run{start, run.tags});
    }
    // Done before any member is replaced, so a failure leaves the old content whole.
    if (!SetElemCount(static_cast<int32_t>(normal.size())))
        Raise(err::kMemory);
    store_ = store;
    tags_ = paragraphTags;
    runs_ = std::move(normal);
}

void Paragraph::FileFields(NoteableStream& stream) {
    int16_t counts[2] = {static_cast<int16_t>(runs_.size()), 0};
    stream.Shorts(2, counts);
    stream.ObjectRefOf(tags_);
    stream.ObjectRefOf(store_);
    if (stream.IsReading() && (counts[0] < 0 || counts[0] > GetElemCount()))
        Raise(err::kBadData);
}

void Paragraph::FileElements(NoteableStream& stream) {
    if (stream.IsReading())
        runs_.assign(static_cast<size_t>(GetElemCount()), Run{});
    for (Run& run : runs_) {
        stream.Short(&run.start);
        stream.ObjectRefOf(run.tags);
        int16_t unused16[2] = {0, 0};
        int32_t unused32[4] = {0, 0, 0, 0};
        // Filler values that complete the record GetElemSize counts; what is read into them is
        // dropped.
        if (!stream.IsCollecting()) {
            stream.Shorts(2, unused16);
            for (int32_t& v : unused32)
                stream.LongC(&v);
        }
    }
}

void Paragraph::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    auto& o = static_cast<Paragraph&>(other);
    std::swap(tags_, o.tags_);
    std::swap(store_, o.store_);
    std::swap(runs_, o.runs_);
    std::swap(start_, o.start_);
    std::swap(owner_, o.owner_);
}

Paragraph* NewParagraph(std::u16string chars, VDict* paragraphTags, std::vector<Paragraph::Run> runs) {
    Paragraph* paragraph = NewObject<Paragraph>();
    try {
        paragraph->Set(std::move(chars), paragraphTags, std::move(runs));
    } catch (...) {
        // The caller never gets the pointer, so the pair disposes of the half-built paragraph.
        paragraph->Retain();
        paragraph->Release();
        throw;
    }
    return paragraph;
}

}  // namespace iw

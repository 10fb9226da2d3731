/*
 * Ties a document's content root to its source and target files, and fills new or opened content
 * with built-in dash patterns and arrowheads decoded from two number tables. The object fields are
 * counted references: the setters replace them through Assign, and copying, swapping and
 * destruction keep the counts in balance. OpenContent gets a root from the readers and NewContent
 * builds one; both finish the root before handing it to SetRoot, so a failure on the way leaves
 * the previous root in place.
 */
#include "Core/Db/IWDoc.h"

#include <utility>

#include "Core/Db/ArrowPath.h"
#include "Core/Db/Block.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Paint/LinePat.h"
#include "Core/Object/IWFile.h"
#include "Core/Props/Prefs.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Object/VDict.h"

namespace iw {

namespace iwdoc_detail {

// Per pattern: offset, dash lengths, -1; a negative offset ends the table.
constexpr int16_t kDashTable[] = {
    0, 72, -1,
    0, 8, 4, -1,
    0, 4, 4, -1,
    0, 2, 2, -1,
    0, 1, 1, -1,
    0, 2, 8, -1,
    0, 12, 2, 2, 2, -1,
    0, 12, 2, 2, 2, 2, 2, -1,
    0, 2, 2, 2, 6, -1,
    0, 25, 11, -1,
    -1,
};

// Arrowhead commands: 0 end (a second 0 ends the table), 1 and 2 a corner
// point, 3 a curve, 4 / 5 / 9 flags 1 / 2 / 4, 6 cap, 7 join, 10 scale.
constexpr int16_t kArrowTable[] = {
    10, 12000, 4, 9,
    1, -1000, 0, 2, -1000, 6000, 2, 14000, 0, 2, -1000, -6000, 2, -1000, 0, 0,
    10, 12000, 4, 9,
    1, -1000, 0, 2, -1000, 6000, 2, 14000, 0, 2, 14000, 6000, 2, 29000, 0, 2, 14000, -6000, 2, 14000, 0,
    2, -1000, -6000, 2, -1000, 0, 0,
    10, 12000, 5, 9, 6, 2,
    1, -10000, 4000, 2, 1500, 0, 2, -10000, -4000, 0,
    10, 12000, 5, 9, 6, 1,
    1, -10000, 4000, 2, 1500, 0, 2, -10000, -4000, 0,
    10, 12000, 4, 9,
    1, -1000, 0,
    3, -1000, 3314, 1686, 6000, 5000, 6000,
    3, 8314, 6000, 11000, 3314, 11000, 0,
    3, 11000, -3314, 8314, -6000, 5000, -6000,
    3, 1686, -6000, -1000, -3314, -1000, 0, 0,
    10, 12000, 4, 9,
    1, 0, 0, 2, -4000, 6000, 2, 12000, 0, 2, -4000, -6000, 2, 0, 0, 0,
    10, 12000, 4, 9,
    1, -2000, 0, 2, 4000, 6000, 2, 14000, 6000, 2, 8000, 0, 2, 14000, -6000, 2, 4000, -6000, 2, -2000, 0, 0,
    0,
};

constexpr Fixed kArrowMiterLimit = 253212;
// The error of a source that is not a file.
constexpr int32_t kSourceNotAFile = 14;

// A table value of 6000 at scale 12000 becomes half a unit. A scale of 0 is taken as 1, which
// avoids a division by zero.
Fixed Scaled(int16_t v, int32_t scale) {
    return static_cast<Fixed>(int64_t{v} * kFixedOne / (scale != 0 ? scale : 1));
}

template <class T>
void Assign(Object*& slot, T* value) {
    // The new value is retained before the old one is released, so assigning the object already in
    // the slot cannot destroy it. The slot has its new value by the time the release runs.
    RetainObj(value);
    Object* old = std::exchange(slot, value);
    ReleaseObj(old);
}

}  // namespace iwdoc_detail

// Appends without looking for equal patterns, so a second call on the same list would add the
// whole set again.
void BuildDefaultDashPatterns(MList* list) {
    if (!list)
        return;
    const int16_t* p = iwdoc_detail::kDashTable;
    while (*p >= 0) {
        const Fixed offset = *p++ * kFixedOne;
        Fixed dashes[16];
        int16_t n = 0;
        // The row 0, 8, 4, -1 gives offset 0 and two dashes, 8 and 4. Lengths beyond the sixteenth
        // would be dropped but still stepped over, so that the next row is read from its start.
        while (*p >= 0) {
            if (n < 16)
                dashes[n++] = *p * kFixedOne;
            ++p;
        }
        ++p;
        OPtr<LinePat> pattern(NewLinePatFrom(offset, n, dashes));
        list->Append(pattern.get());
    }
}

// Runs the table as a small command language: points are inserted as they come, while cap, join
// and flags are gathered and applied once the arrowhead's commands end. The scale must precede the
// points it divides, which is why each row group starts with command 10.
void BuildDefaultArrowheads(MList* list) {
    if (!list)
        return;
    const int16_t* p = iwdoc_detail::kArrowTable;
    const int16_t* end = p + std::size(iwdoc_detail::kArrowTable);
    int32_t scale = 1;
    while (p < end && *p != 0) {
        OPtr<ArrowPath> arrow(NewArrowPath());
        arrow->SetLineParams(false, false, 0, 0, iwdoc_detail::kArrowMiterLimit, nullptr);
        uint8_t cap = 0;
        uint8_t join = 0;
        uint16_t flags = 0;
        int16_t count = 0;
        // A command takes its operands with it, so a zero coordinate is not mistaken for the end:
        // in 2, -1000, 0, 0 the first zero is the y value and the second ends the arrowhead.
        while (p < end && *p != 0) {
            switch (*p++) {
            case 1:
            case 2: {
                PathPoint point;
                point.anchor = point.in = point.out =
                    FixedPoint{iwdoc_detail::Scaled(p[0], scale), iwdoc_detail::Scaled(p[1], scale)};
                p += 2;
                arrow->InsertPoint(count++, point, false);
                break;
            }
            case 3: {
                PathPoint previous;
                // A curve also sets the outgoing control point of the point before it, so that
                // point is fetched, changed and put back. It therefore needs a point already
                // inserted. For 3, -1000, 3314, 1686, 6000, 5000, 6000 the previous out is (-1000,
                // 3314), the new in (1686, 6000) and the new anchor (5000, 6000), before scaling.
                arrow->AccessPoint(static_cast<int16_t>(count - 1), &previous, true);
                previous.out = FixedPoint{iwdoc_detail::Scaled(p[0], scale), iwdoc_detail::Scaled(p[1], scale)};
                arrow->AccessPoint(static_cast<int16_t>(count - 1), &previous, false);
                PathPoint point;
                point.kind = 2;
                point.in = FixedPoint{iwdoc_detail::Scaled(p[2], scale), iwdoc_detail::Scaled(p[3], scale)};
                point.anchor = point.out =
                    FixedPoint{iwdoc_detail::Scaled(p[4], scale), iwdoc_detail::Scaled(p[5], scale)};
                p += 6;
                arrow->InsertPoint(count++, point, false);
                break;
            }
            case 4: flags |= 1; break;
            case 5: flags |= 2; break;
            case 9: flags |= 4; break;
            case 6: cap = static_cast<uint8_t>(*p++); break;
            case 7: join = static_cast<uint8_t>(*p++); break;
            case 10: scale = *p++; break;
            default: break;
            }
        }
        // Steps over the 0 that ended this arrowhead; if another 0 follows, the outer loop stops.
        ++p;
        Fixed miter = iwdoc_detail::kArrowMiterLimit;
        arrow->AccessLineParams(&cap, &join, &miter, &flags, false);
        // The list is searched for the interned object rather than the one just built, which is
        // how an arrowhead added by an earlier call is recognised.
        OPtr<ArrowPath> shared(arrow->Intern());
        if (list->IndexOf(shared.get()) < 0)
            list->Append(shared.get());
    }
}

void AddDocumentDefaults(Object* header) {
    auto* block = ObjectCast<Block>(GetTagObject(header, tag::kHeaderBlock));
    if (!block)
        return;
    // Dash patterns need the test for an empty list because their builder does not look for
    // duplicates; the arrowhead builder does, so it can run on a filled list.
    if (MList* dashes = block->GetDashPatterns(); dashes && dashes->Count() == 0)
        BuildDefaultDashPatterns(dashes);
    BuildDefaultArrowheads(block->GetArrowheads());
}

// A copy shares the root, files and formats with the original and takes its own reference to each,
// matching the releases in the destructor.
IWDoc::IWDoc(const IWDoc& other)
    : Object(other),
      root_(RetainObj(other.root_)),
      sourceFormat_(RetainObj(other.sourceFormat_)),
      saveFormat_(RetainObj(other.saveFormat_)),
      saveWriter_(RetainObj(other.saveWriter_)),
      saveTarget_(RetainObj(other.saveTarget_)),
      sourceFile_(RetainObj(other.sourceFile_)),
      file_(RetainObj(other.file_)) {}

IWDoc::~IWDoc() {
    // Each field is cleared before its object is released, so code run by the release finds null
    // there and not a dying object.
    for (Object** held : {&root_, &sourceFormat_, &saveFormat_, &saveWriter_, &saveTarget_, &sourceFile_, &file_})
        ReleaseObj(std::exchange(*held, nullptr));
}

void IWDoc::SwapMembers(Object& other) {
    Object::SwapMembers(other);
    auto& o = static_cast<IWDoc&>(other);
    std::swap(root_, o.root_);
    std::swap(sourceFormat_, o.sourceFormat_);
    std::swap(saveFormat_, o.saveFormat_);
    std::swap(saveWriter_, o.saveWriter_);
    std::swap(saveTarget_, o.saveTarget_);
    std::swap(sourceFile_, o.sourceFile_);
    std::swap(file_, o.file_);
}

IWDoc* IWDoc::Create(Object* sourceFile, Object* file) {
    return NewObjectWith<IWDoc>([&](IWDoc& doc) {
        // Null and OLE files pass untested; anything else must be an MFile with content, and this
        // is checked before the format of the file is looked up.
        if (sourceFile && !sourceFile->IsKindOf(classid::kOleFile)) {
            auto* f = ObjectCast<MFile>(sourceFile);
            if (!f || f->GetSize() == 0)
                Raise(iwdoc_detail::kSourceNotAFile);
        }
        doc.SetSourceFile(sourceFile);
        doc.SetFile(file);
    });
}

void IWDoc::SetRoot(Object* root) { iwdoc_detail::Assign(root_, root); }
void IWDoc::SetFile(Object* file) { iwdoc_detail::Assign(file_, file); }
void IWDoc::SetSourceFormat(Object* format) { iwdoc_detail::Assign(sourceFormat_, format); }
void IWDoc::SetFormat(Object* format) { iwdoc_detail::Assign(saveFormat_, format); }
void IWDoc::SetSaveWriter(Object* writer) { iwdoc_detail::Assign(saveWriter_, writer); }
void IWDoc::SetSaveTarget(Object* target) { iwdoc_detail::Assign(saveTarget_, target); }

void IWDoc::SetSourceFile(Object* file) {
    iwdoc_detail::Assign(sourceFile_, file);
    auto* f = ObjectCast<MFile>(file);
    // The format always follows the source: null, or a source that is not an MFile, clears it. A
    // format set by hand must therefore be set after the source file.
    SetSourceFormat(f ? AppOpenFile(f) : nullptr);
}

bool IWDoc::SameFile() const {
    // Two null files also count as the same, as in a document created without either.
    if (sourceFile_ == file_)
        return true;
    auto* source = ObjectCast<MFile>(sourceFile_);
    auto* target = ObjectCast<MFile>(file_);
    return source && target && source->SamePath(target);
}

void IWDoc::OpenContent(MStream* stream) {
    const bool link = !GetPrefBool("AlwaysEmbedImports");
    auto* format = ObjectCast<MName>(sourceFormat_);
    OPtr<Object> root;
    // The source file takes precedence; the stream is used only when the source is not an MFile,
    // as with an OLE file.
    if (auto* file = ObjectCast<MFile>(sourceFile_))
        root = FindReaderForFile(classid::kReader, format, file, link);
    else if (stream)
        root = FindReaderByType(classid::kReader, format, stream);
    // A null root fails this test as well, so both no reader and a reader answering another kind
    // of object raise here.
    if (!ObjectCast<IWDocHeader>(root.get()))
        Raise(err::kBadData);
    AddDocumentDefaults(root.get());
    SetRoot(root.get());
}

void IWDoc::NewContent(bool nearSearch) {
    // A new document starts with the standard paper, transfer function and
    // screen names in its header, as Document Setup and printing expect.
    OPtr<IWDocHeader> header(NewIWDocHeaderWithDefaults());
    auto* block = ObjectCast<Block>(header->GetBlock());
    if (!block)
        Raise(err::kBadData);
    if (MList* pages = header->GetPageList(); pages && pages->Count() > 0) {
        OPtr<Object> first(pages->At(0));
        // The first page is taken out of the list while it is placed, so PlacePage sees only the
        // other pages, and then goes back to the front.
        pages->RemoveAt(0);
        PlacePage(pages, first.get(), nearSearch, nullptr);
        pages->Prepend(first.get());
    }
    BuildDefaultArrowheads(block->GetArrowheads());
    BuildDefaultDashPatterns(block->GetDashPatterns());
    block->CreateStandardLayers();
    AddDocumentDefaults(header.get());
    SetRoot(header.get());
}

}  // namespace iw

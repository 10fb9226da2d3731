#pragma once
// AllRdr: the reader of the catch-all data types (the file dialogs' "all
// files" type, and the type a file opened by its path gets before its
// format is known). It reads no format itself: it finds the reader of the
// file, first by the file-name extension among the data types whose
// descriptions list it, then by the file's content among the readers of
// every data type, and answers the first document one of them reads.
//
// EdgeRdr: the common base of AllRdr and the readers of metafiles, bitmaps
// and other drawing programs' files; it adds nothing to Reader.

#include <cstdint>

#include "Core/Object/Object.h"
#include "Core/Db/Reader.h"

namespace iw {

class MList;

namespace classid {
inline constexpr int32_t kEdgeRdr = 465, kAllRdr = 456;
// Readers tested by class rather than by their own CanRead in the content
// search.
inline constexpr int32_t kCorelRdr = 461, kMutRead = 262;
}  // namespace classid

class EdgeRdr : public Reader {
    IW_OBJECT_CLASS(EdgeRdr, classid::kEdgeRdr)
public:
    EdgeRdr() = default;
};

class AllRdr : public EdgeRdr {
    IW_OBJECT_CLASS(AllRdr, classid::kAllRdr)
    IW_CLONEABLE(AllRdr)
public:
    AllRdr() = default;

    // As the reader that produced the last document answered.
    bool WantsFixup() override { return fixupAnswer_; }
    // The extension pass with the readers' content test, the extension pass
    // without it, then the content pass; every reader is tried at most
    // once. The errors of the readers are swallowed: null when none read
    // the file.
    OPtr<Object> Read(MName* dataType, MFile* file, bool link) override;
    // Null: only files are searched.
    OPtr<Object> ReadStream(MName*, MStream*) override { return nullptr; }

private:
    OPtr<Object> TryByExtension(MList* tried, MName* dataType, MFile* file, bool link, bool checkContent);
    OPtr<Object> TryReaderList(MList* tried, MList* readers, MName* dataType, MFile* file, bool link,
                               bool checkContent);
    OPtr<Object> TryByContent(MList* tried, MName* dataType, MFile* file, bool link);
    OPtr<Object> TryReader(Reader* reader, MName* dataType, MFile* file, bool link);

    bool fixupAnswer_ = false;
};

// A new AllRdr.
OPtr<AllRdr> NewAllRdr();

}  // namespace iw

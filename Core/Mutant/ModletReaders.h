#pragma once
// The readers of plug-ins: one MutRead per registered reader item, made at
// each start of the component system and registered under the item's data
// type next to the program's own readers, so that opening and importing
// treat a plug-in's format like a built-in one. The reader asks the item to
// begin, read the open stream and finish, with the document being built as
// the target of the callback interfaces.

#include <cstdint>
#include <string>

#include "Core/Db/Reader.h"
#include "Core/Db/Writer.h"
#include "Core/Mutant/sdk/PexSdk.h"
#include "import/AllRdr.h"

namespace iw {

class EnableList;
class IWDocHeader;

namespace classid {
inline constexpr int32_t kMutWrite = 263;
}  // namespace classid

class MutRead : public Reader {
    IW_OBJECT_CLASS(MutRead, classid::kMutRead)
public:
    MutRead() = default;
    ~MutRead() override;
    // The item's registry entry, held with a reference.
    void SetEntry(IPexDictionary* entry);
    IPexDictionary* GetEntry() const { return entry_; }

    bool WantsFixup() override { return false; }
    // Begin with the file's path, read the file's stream, finish; any
    // failure leaves no document. The document header is the result.
    OPtr<Object> Read(MName* dataType, MFile* file, bool link) override;
    // The item reads the stream into the document of the read under way,
    // or into a new one of its own.
    OPtr<Object> ReadStream(MName* dataType, MStream* stream) override;

private:
    IPexDictionary* entry_ = nullptr;
    OPtr<IWDocHeader> current_;      // the document of the read under way
    IPexIwReaderItem* item_ = nullptr;  // the item of the read under way
};

// A MutRead for the entry; -108 for a null entry.
OPtr<MutRead> NewMutRead(IPexDictionary* entry);

// The writer of a plug-in writer item: every operation asks a fresh item
// object; while the item writes, the document is the callbacks' writer
// target.
class MutWrite : public Writer {
    IW_OBJECT_CLASS(MutWrite, classid::kMutWrite)
public:
    MutWrite() = default;
    ~MutWrite() override;
    void SetEntry(IPexDictionary* entry);
    IPexDictionary* GetEntry() const { return entry_; }

    // The item's options (slot 8).
    void ShowOptions(Object* argument) override;
    // The item's flags (slot 6, word preset to 0); 0 when the call fails.
    int32_t GetFlags();
    // Bit 8 of the flags.
    bool IsAvailable() override;
    // Slot 3: a non-zero word; false when the call fails.
    bool CanWrite(Object* document) override;
    // Slot 6 with 0x8000 (and 8 when the current document's header asks
    // for it in its view flags), then slot 4 with the stream while the
    // document is the writer target; a non-zero answer is raised as the
    // error. The file written is noted for AfterWrite.
    void Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) override;
    // Slot 5 with the written file's path, the document the writer target
    // meanwhile; its answer is not checked.
    void AfterWrite() override;

private:
    IPexDictionary* entry_ = nullptr;
    OPtr<Object> lastDocument_;
    std::string lastPath_;
};

OPtr<MutWrite> NewMutWrite(IPexDictionary* entry);
bool InstallModletWriter(IPexCache* cache, IPexDictionary* entry, EnableList* list);

// Installs the reader item of a registry entry: asks the item for its data
// type, skips an item the enable list switched off (its description under
// the readers' category), registers a MutRead for the type. False when
// nothing was installed. InstallModletWriter does the same for a writer
// item (the writers' category, a MutWrite).
class EnableList;
bool InstallModletReader(IPexCache* cache, IPexDictionary* entry, EnableList* list);
// Takes every plug-in reader and writer out of the reader and writer
// lists.
void RemoveModletReaders();

// Run-arounds of a document a plug-in read: every element with a run-around
// object wraps the text blocks met before it in the walk whose boxes its
// widened box overlaps.
void LinkReadRunArounds(Object* document);

}  // namespace iw

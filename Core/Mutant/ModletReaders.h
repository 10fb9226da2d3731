#pragma once
// The readers of plug-ins: one MutRead per registered reader item, made at
// each start of the component system and registered under the item's data
// type next to the program's own readers, so that opening and importing
// treat a plug-in's format like a built-in one. The reader asks the item to
// begin, read the open stream and finish, with the document being built as
// the target of the callback interfaces.

#include <cstdint>

#include "Core/Db/Reader.h"
#include "Core/Mutant/sdk/PexSdk.h"
#include "import/AllRdr.h"

namespace iw {

class IWDocHeader;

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

// Installs the reader item of a registry entry: asks the item for its data
// type, skips an item the enable list switched off (its description under
// the readers' category), registers a MutRead for the type. False when
// nothing was installed.
class EnableList;
bool InstallModletReader(IPexCache* cache, IPexDictionary* entry, EnableList* list);
// Takes every plug-in reader out of the reader lists.
void RemoveModletReaders();

// Run-arounds of a document a plug-in read: every element with a run-around
// object wraps the text blocks met before it in the walk whose boxes its
// widened box overlaps.
void LinkReadRunArounds(Object* document);

}  // namespace iw

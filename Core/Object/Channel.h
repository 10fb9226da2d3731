#pragma once
// Channels tell a document's reader or writer where the document comes from:
// a file (FileChannel) or the storage of an embedding container
// (OLEChannel). A channel reads its document on demand through the
// registered import readers and keeps it.

#include <cstdint>
#include <string>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

class MFile;
class MName;
class MStream;

class Channel : public Object {
    IW_OBJECT_CLASS(Channel, classid::kChannel)
public:
    Channel() = default;

    virtual bool IsEmbedded() { return false; }
    // Replaces the text of out with the channel's name ("" here).
    virtual void GetName(std::string& out) { out.clear(); }
    // The document's root, or null.
    virtual Object* GetDocument() { return nullptr; }
};

class FileChannel : public Channel {
    IW_OBJECT_CLASS(FileChannel, classid::kFileChannel)
public:
    FileChannel() = default;

    virtual MFile* GetFile() { return file_.get(); }
    // Initialises with the class id and retains the file.
    virtual void InitWithFile(int32_t classId, MFile* file);

    // The file's name.
    void GetName(std::string& out) override;
    // Reads the document once: the file's data type is recognised from its
    // content, then the readers of that type read the file, linking imported
    // files unless the preference "AlwaysEmbedImports" is yes. The result is
    // kept; while no reader accepts the file the answer is null and the next
    // call asks again. A reader's raise passes on.
    Object* GetDocument() override;

private:
    OPtr<MFile> file_;
    OPtr<Object> document_;
};

class OLEChannel : public Channel {
    IW_OBJECT_CLASS(OLEChannel, classid::kOLEChannel)
public:
    OLEChannel() = default;

    // Asks the readers of the data type, in registration order, to read the
    // stream and keeps the first document answered (null when none); true.
    // A raise while reading releases any document and answers false.
    virtual bool ReadDocument(MName* dataType, MStream* stream);
    // Runs every writer of the data type on the stream for the document.
    virtual void WriteDocument(MName* dataType, MStream* stream);

    bool IsEmbedded() override { return true; }
    Object* GetDocument() override { return document_.get(); }

private:
    OPtr<Object> document_;
};

// A FileChannel over the file (retained). -108 when memory runs out.
FileChannel* NewFileChannel(MFile* file);

}  // namespace iw

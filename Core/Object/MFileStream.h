#pragma once
// MFileStream: the stream that reads and writes an MFile through an open
// handle. Obtain one with NewFileStream, Open it with a mode, transfer data
// (directly or through filters) and Close it.
//
// Errors: 1005 (err::kFileFailed) when opening, reading or seeking fails;
// 74 (err::kWriteFailed) when a write is not completed; -108 when closing
// the handle fails.

#include <cstdint>

#include "Core/Object/FileSystem.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MStream.h"

namespace iw {

// Writes go to the file in pieces of at most this many bytes.
inline constexpr int32_t kFileWritePieceBytes = 65535;

class MFileStream : public MStream {
    IW_OBJECT_CLASS(MFileStream, classid::kMFileStream)
public:
    MFileStream() = default;
    // Closes a handle the owner left open.
    ~MFileStream() override;

    MFile* GetFile() const { return file_.get(); }
    // Initialises with the class id and retains the file.
    virtual void InitWithFile(int32_t classId, MFile* file);

    // Opens the file's handle with the mode (closing one still open first).
    void Open(int16_t mode) override;
    // Reads up to *count bytes; answers true when none were read (also when
    // none were asked).
    bool Read(int32_t* count, void* buffer) override;
    // Writes all *count bytes in pieces of kFileWritePieceBytes; *count is
    // not changed.
    void Write(int32_t* count, const void* buffer) override;
    // Answers true when the new position is the end of the file.
    bool Seek(int32_t position) override;
    // 0 without a handle; 1005 when the position does not fit 32 bits.
    int32_t GetPosition() override;
    // The open file's size, else the file's own GetSize; 1005 when it does
    // not fit 32 bits.
    int32_t GetSize() override;
    bool IsOpen() override { return isOpen_; }
    // Closes the handle (if any); the stream is then not open.
    void Close() override;

protected:
    filesys::FileHandle Handle() const { return handle_; }

private:
    OPtr<MFile> file_;
    filesys::FileHandle handle_ = filesys::kNoFile;
    bool isOpen_ = false;
};

// The stream of an embedded document's file (an OleFile) is that file's own
// stream; any other file gets a new MFileStream (-108 when memory runs out).
MFileStream* NewFileStream(MFile* file);

}  // namespace iw

#pragma once
// An embedded document's storage, seen as a file: OleStream is a file stream
// over the byte stream of the storage's "CONTENTS" stream, and OleFile is the
// file object that stands for it, so that document code opens, reads and
// saves an embedded document exactly as a file.
//
// OleStream reports failed reads and seeks through its results (it never
// raises for them); a failed write raises 74 (err::kWriteFailed). Without a
// byte stream every operation does nothing and answers failure or 0.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Object/IWFile.h"
#include "Core/Object/MutantFileStream.h"

namespace iw {

// The name of the storage stream that holds an embedded document.
inline constexpr std::string_view kOleContentsStreamName = "CONTENTS";

class OleStream : public MutantFileStream {
    IW_OBJECT_CLASS(OleStream, classid::kOleStream)
public:
    OleStream() = default;

    // Initialises with the class id and retains the byte stream (or null).
    virtual void InitWithIStream(int32_t classId, MStream* stream);
    MStream* GetIStream() const { return inner_.get(); }

    // Seeks to the start; the mode is ignored.
    void Open(int16_t mode) override;
    void Close() override {}
    // Reads up to *count bytes; answers true when the read succeeded and
    // delivered nothing, false when it failed (*count then 0).
    bool Read(int32_t* count, void* buffer) override;
    // Writes all *count bytes; 74 when they cannot be written.
    void Write(int32_t* count, const void* buffer) override;
    // Answers whether the seek succeeded (a negative position fails).
    bool Seek(int32_t position) override;
    // 0 when they cannot be read; GetSize leaves the position where it was.
    int32_t GetPosition() override;
    int32_t GetSize() override;

private:
    OPtr<MStream> inner_;
};

class OleFile : public IWFile {
    IW_OBJECT_CLASS(OleFile, classid::kOleFile)
public:
    using MFile::Init;

    OleFile() = default;

    virtual OleStream* GetStream() { return stream_.get(); }
    // Initialises with the class id and retains the stream.
    virtual void InitWithStream(int32_t classId, OleStream* stream);

    // Everything a real file would do is inert: an embedded document has no
    // path, times or handle of its own.
    void Create() override {}
    void Delete() override {}
    void MoveTo(std::string_view) override {}
    void CopyPathTo(MFile*) override {}
    void Init(int32_t, std::string_view, MDirectory*) override {}
    // True while a stream is held.
    bool Exists() override { return static_cast<bool>(stream_); }
    int32_t GetCreationTime() override { return 0; }
    int32_t GetModTime() override { return 0; }
    int32_t GetSize() override { return 0; }
    uint32_t GetFileType() override { return 0; }
    MDirectory* GetDirectory() override { return nullptr; }
    bool SamePath(MFile*) override { return true; }
    bool CanAccess(bool) override { return true; }
    // Leave the caller's text as it was.
    void GetName(std::string&) override {}
    void GetPath(std::string&) override {}
    // No handle (filesys::kNoFile).
    filesys::FileHandle OpenHandle(int16_t) override { return filesys::kNoFile; }

private:
    OPtr<OleStream> stream_;
};

// -108 when memory runs out.
OleStream* NewOleStream(MStream* stream);
OleFile* NewOleFile(OleStream* stream);

}  // namespace iw

#pragma once
// The readers and writers of native documents. KVX2Rdr reads every
// generation ("KVX1" to "KVX5"), KVX1Rdr the first one alone; one writer per
// generation stamps the header version (3 in first-generation files, 4 in
// all later ones) and writes through its filer; the newer ones append the
// preview trailer when the preference "WriteKVX2ThumbnailOnSave" asks for
// it.
//
// Errors: 4 (err::kBadData) for a file of another kind or a root that is
// not a document header with a block; 7 (err::kWrongGeneration) for a
// header version other than the generation's; 0 (err::kCancel) when the
// user declines to save double-byte text in a first- or second-generation
// file; the filers' and streams' errors pass on.

#include <cstdint>
#include <functional>
#include <string_view>

#include "Core/Object/IUnknownImpl.h"
#include "Core/Db/Reader.h"
#include "Core/Db/Writer.h"

namespace iw {

class Filer;
class MFile;
class MName;
class MStream;

// Posted (not raised) when a save in an older generation loses placed
// images: header version 3 / later versions; the context word.
inline constexpr int32_t kErrImagesLostVersion3 = 56;
inline constexpr int32_t kErrImagesLostOlder = 63;
inline constexpr int32_t kImagesLostContext = 113;
inline constexpr int32_t kQuestionDoubleByteText = 11;

class KVX2Rdr : public Reader {
public:
    KVX2Rdr() = default;

    // "IW31", "KVX1" .. "KVX5" (an "IW31" file is then refused with 4).
    bool CanRead(MFile* file) override;
    bool WantsFixup() override { return false; }
    // Opens the stream for reading (closed again on every exit), reads the
    // container with the filer of its generation, validates the root.
    OPtr<Object> ReadStream(MName* dataType, MStream* stream) override;
    // The same on a stream the caller has opened (and closes).
    OPtr<Object> ReadOpenStream(MFile* file, MStream* stream);
};

class KVX1Rdr : public Reader {
public:
    KVX1Rdr() = default;

    bool CanRead(MFile* file) override;
    bool WantsFixup() override { return false; }
    // Reads a "KVX1" container and brings it up to date (option bits 0,
    // "LightControl" values in the machine's byte order, styles repaired).
    OPtr<Object> ReadStream(MName* dataType, MStream* stream) override;
};

// The common part of the native writers: the filer kept for every save, the
// header version stamped, validation and the trailer.
class NativeWriter : public Writer {
public:
    ~NativeWriter() override;

    // Writes the document (its root header) into the stream.
    void Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) override;

    Filer* GetFiler() const { return filer_.get(); }
    int32_t GetHeaderVersion() const { return headerVersion_; }
    void SetFiler(Filer* filer, int32_t headerVersion);

protected:
    // The generation's own steps around Filer::Write.
    virtual void WriteContainer(Object* root, MStream* stream) = 0;
    // Whether this writer appends the preview trailer at all.
    virtual bool WantsTrailer() const { return true; }

private:
    CPtr<Filer> filer_;
    int32_t headerVersion_ = 4;
};

// "KVX1" (header version 3) and, as KVX2Wrt, "KVX2" (version 4): checks for
// what the old format loses, the old style and linked-file forms.
class KVX1Wrt : public NativeWriter {
protected:
    void WriteContainer(Object* root, MStream* stream) override;
    bool WantsTrailer() const override;
};

class KVX2Wrt : public KVX1Wrt {};

class KVX3Wrt : public NativeWriter {
protected:
    void WriteContainer(Object* root, MStream* stream) override;
};

// "KVX4" and "KVX5": the shared Flate encoder at the header's compression
// level.
class KVX4Wrt : public NativeWriter {
protected:
    void WriteContainer(Object* root, MStream* stream) override;
};

class KVX5Wrt : public KVX4Wrt {
public:
    // The trailer switch (on after construction; the IPTC writer turns it
    // off).
    void SetTrailer(bool on) { trailer_ = on; }
    bool GetTrailer() const { return trailer_; }

protected:
    bool WantsTrailer() const override { return trailer_; }

private:
    bool trailer_ = true;
};

// Factories: the filer of the generation with its magic, the header version
// word. -108 when memory runs out.
KVX1Wrt* NewKVX1Wrt();
KVX2Wrt* NewKVX2Wrt();
KVX3Wrt* NewKVX3Wrt();
KVX4Wrt* NewKVX4Wrt();
KVX5Wrt* NewKVX5Wrt();
KVX1Rdr* NewKVX1Rdr();
KVX2Rdr* NewKVX2Rdr();

// The root read must be a document header with a block (4) whose version is
// the one expected (7); then the block's list classes are fixed.
void ValidateNativeRoot(Object* root, int32_t expectedHeaderVersion);

// The application's registrations: KVX2Rdr for "DataTypeKVX4",
// "DataTypeKVX3", "DataTypeInkwright7" and "DataTypeInkwright5"; KVX4Wrt,
// KVX3Wrt, KVX2Wrt and KVX1Wrt for the same types in that order.
void RegisterNativeReaders();
void RegisterNativeWriters();

// Saves a document into a file without ever leaving a partly written file
// in its place: the writer writes a temporary file in the same folder,
// which then replaces the file. On failure the temporary file is removed,
// the old file is untouched and the error passes on.
void WriteDocumentSafely(MFile* file, Writer* writer, MName* dataType, Object* document);

// A file cannot be written (the file, or a temporary file beside it).
inline constexpr int32_t kErrCannotWriteFile = 38;
// A new empty file with a unique name in the folder of file (mkstemp);
// 38 when none can be made there.
OPtr<MFile> NewTempFileBeside(MFile* file);
// Renames the temporary file onto file in one step, keeping the old file's
// permissions (a new file gets the ordinary ones); nothing when the
// temporary file is gone. 38 when the rename fails.
void ReplaceFileWithTemp(MFile* file, MFile* temporary);
// Runs write on a new temporary file beside file, then puts it in file's
// place; on failure the temporary file is deleted, file is untouched and
// the error passes on.
void WriteFileSafely(MFile* file, const std::function<void(MFile* temporary)>& write);

}  // namespace iw

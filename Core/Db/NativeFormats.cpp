#include "Core/Db/NativeFormats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Props/ContainerServices.h"
#include "Core/Db/HandleHolder.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Props/Data.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/OwnedRings.h"
#include "Core/Props/Prefs.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Object/VDict.h"

namespace iw {

const PrefDefault kWriteKVX2ThumbnailOnSave("WriteKVX2ThumbnailOnSave", "Yes");

namespace {

constexpr TagId kOptionBitsTag = 24515;
constexpr int32_t kCustomPaperKind = 11;

// Opens a stream for reading and closes it again when the read is over;
// Close reports the closing error of a successful read.
class OpenForReading {
public:
    explicit OpenForReading(MStream* stream) : stream_(stream) { stream_->Open(kStreamRead); }
    ~OpenForReading() {
        if (!closed_) {
            try {
                stream_->Close();
            } catch (const std::exception&) {
                // The read's own error is the one that matters.
            }
        }
    }
    OpenForReading(const OpenForReading&) = delete;
    OpenForReading& operator=(const OpenForReading&) = delete;
    void Close() {
        closed_ = true;
        stream_->Close();
    }

private:
    MStream* stream_;
    bool closed_ = false;
};

IWDocHeader* CheckedHeader(Object* root) {
    auto* header = ObjectCast<IWDocHeader>(root);
    Object* block = header ? GetTagObject(header, tag::kHeaderBlock) : nullptr;
    if (!block || !block->IsKindOf(classid::kBlock))
        Raise(err::kBadData);
    return header;
}

// "LightControl" values of the first generation hold big-endian 16-bit
// units; the program keeps them in the machine's order.
void ConvertLightControl(Object* list, void*) {
    auto* dict = ObjectCast<Fileable>(list);
    MName* key = MNameIntern("LightControl");
    Object* value = dict ? dict->Lookup(key) : nullptr;
    if (!value || !(value->IsKindOf(classid::kData) || value->IsKindOf(classid::kDataList)))
        return;
    const int32_t length = BlobByteCount(value);
    if (length < 0)
        Raise(err::kBadData);
    // The swapped units wait in a handle of their own, freed after the
    // conversion and when it fails.
    HandleHolder buffer(HandleNew(static_cast<size_t>(length), false));
    if (buffer.IsEmpty())
        Raise(err::kMemory);
    auto* bytes = static_cast<uint8_t*>(HandleDeref(buffer.Get()));
    BlobReadBytes(value, 0, length, bytes);
    for (int32_t i = 0; i + 1 < length; i += 2) {
        const uint16_t unit = LoadBE16(&bytes[i]);
        std::memcpy(&bytes[i], &unit, 2);
    }
    OPtr<Object> converted = length <= kMaxDataBytes ? static_cast<Object*>(NewData(length))
                                                     : static_cast<Object*>(NewDataList(length));
    BlobWriteBytes(converted.get(), 0, length, bytes);
    buffer.Free();
    dict->Set(key, converted.get());
}

// The page records that carry a custom paper description.
std::vector<OPtr<Object>> CustomPaperPages(Object* pageList) {
    std::vector<OPtr<Object>> pages;
    auto* list = ObjectCast<MList>(pageList);
    for (int32_t i = 0; list && i < list->Count(); ++i)
        if (HasTag(list->At(i), tag::kPageCustomPaper))
            pages.emplace_back(list->At(i));
    return pages;
}

void SetPaperKinds(const std::vector<OPtr<Object>>& pages, int32_t kind) {
    for (const OPtr<Object>& page : pages)
        PutTagInt(page.get(), tag::kPageKind, kind);
}

// The 3-bit document mode of the older generations: 0 stays 0, 1 and 2
// become 1, 3 to 7 become 2.
int16_t OldDocMode(int16_t docFlags) {
    const uint16_t mode = (static_cast<uint16_t>(docFlags) >> 9) & 7;
    const uint16_t old = mode == 0 ? 0 : mode <= 2 ? 1 : 2;
    return static_cast<int16_t>((static_cast<uint16_t>(docFlags) & ~0x0E00u) | (old << 9));
}

// Checks the root of a completed read as a document of the header version
// (ValidateNativeRoot). A refused root goes with everything it reached, as
// the objects of a read refused midway go: the read may hold rings (a page
// and its guide group hold each other) that otherwise only the close of a
// document breaks, and their counts would keep them alive.
void AcceptNativeRoot(OPtr<Object>& root, int32_t expectedHeaderVersion) {
    try {
        ValidateNativeRoot(root.get(), expectedHeaderVersion);
    } catch (...) {
        std::vector<OPtr<Object>> read;
        read.push_back(std::move(root));
        try {
            ReleaseUnheldRings(std::move(read), kNewestFilingVersion);
        } catch (...) {
            // No memory for the counts: what was not emptied stays alive.
        }
        throw;
    }
}

template <class T>
T* NewNativeWriter(const char* magic, Filer* filer, int32_t headerVersion) {
    return NewObjectWith<T>([&](T& writer) {
        filer->SetMagic(magic);
        writer.SetFiler(filer, headerVersion);
    });
}

}  // namespace

void ValidateNativeRoot(Object* root, int32_t expectedHeaderVersion) {
    IWDocHeader* header = CheckedHeader(root);
    if (GetTagInt(header, tag::kHeaderVersion) != expectedHeaderVersion)
        Raise(err::kWrongGeneration);
    BlockFixListClasses(header->GetBlock());
}

// --- Readers

bool KVX2Rdr::CanRead(MFile* file) {
    for (const char* magic : {"IW31", "KVX1", "KVX2", "KVX3", "KVX4", "KVX5"})
        if (ReadFileStart(file, magic, 4, 0))
            return true;
    return false;
}

OPtr<Object> KVX2Rdr::ReadStream(MName*, MStream* stream) {
    if (!stream)
        return nullptr;
    OpenForReading open(stream);
    CPtr<Filer> filer = ReadWithKVXFiler(stream);
    OPtr<Object> root = filer->Read(stream);
    open.Close();
    AcceptNativeRoot(root, GetExpectedHeaderVersion());
    return root;
}

OPtr<Object> KVX2Rdr::ReadOpenStream(MFile*, MStream* stream) {
    if (!stream)
        return nullptr;
    CPtr<Filer> filer = ReadWithKVXFiler(stream);
    OPtr<Object> root = filer->Read(stream);
    AcceptNativeRoot(root, GetExpectedHeaderVersion());
    return root;
}

bool KVX1Rdr::CanRead(MFile* file) {
    return ReadFileStart(file, "KVX1", 4, 0);
}

OPtr<Object> KVX1Rdr::ReadStream(MName*, MStream* stream) {
    if (!stream)
        return nullptr;
    CPtr<Filer> filer = new KVX1Filer();
    filer->SetMagic("KVX1");
    OPtr<Object> root;
    {
        OpenForReading open(stream);
        root = filer->Read(stream);
        open.Close();
    }
    AcceptNativeRoot(root, 3);
    IWDocHeader* header = static_cast<IWDocHeader*>(root.get());
    PutTagInt(header, kOptionBitsTag, 0);
    if (const auto walk = GetContainerServices().forEachAttributeList)
        walk(header->GetBlock(), ConvertLightControl, nullptr);
    BlockNormalizeStyles(header->GetBlock());
    return root;
}

KVX1Rdr* NewKVX1Rdr() {
    return NewObject<KVX1Rdr>();
}

KVX2Rdr* NewKVX2Rdr() {
    return NewObject<KVX2Rdr>();
}

// --- Writers

NativeWriter::~NativeWriter() = default;

void NativeWriter::SetFiler(Filer* filer, int32_t headerVersion) {
    filer_ = filer;
    headerVersion_ = headerVersion;
}

void NativeWriter::Write(MName*, MStream* stream, Object* document, Object*, MFile*) {
    if (!stream || !filer_)
        Raise(err::kStreamNotOpen);
    IWDocHeader* header = CheckedHeader(document);
    BlockFixListClasses(header->GetBlock());
    PutTagInt(header, tag::kHeaderVersion, headerVersion_);
    WriteContainer(header, stream);
    if (WantsTrailer() && !IsRecoverySaveRunning() && GetPrefBool("WriteKVX2ThumbnailOnSave"))
        if (const auto trailer = GetContainerServices().writePreviewTrailer)
            trailer(header, stream);
}

bool KVX1Wrt::WantsTrailer() const {
    return GetHeaderVersion() != 3;
}

void KVX1Wrt::WriteContainer(Object* root, MStream* stream) {
    auto* header = static_cast<IWDocHeader*>(root);
    Object* block = header->GetBlock();
    const ContainerServices& services = GetContainerServices();
    const bool version3 = GetHeaderVersion() == 3;
    bool lossy = false;
    bool doubleByteText = false;
    if (services.checkOldFormatLoss)
        services.checkOldFormatLoss(block, GetHeaderVersion(), &lossy, &doubleByteText);
    if (lossy && services.postError)
        services.postError(version3 ? kErrImagesLostVersion3 : kErrImagesLostOlder, kImagesLostContext);
    if (doubleByteText && services.askYesNo && !services.askYesNo(kQuestionDoubleByteText))
        Raise(err::kCancel);
    if (version3) {
        BlockRebuildLinkedFiles(block);
        BlockSplitStylesForOldFormat(block);
    }
    Object* pageList = services.currentPageList ? services.currentPageList() : header->GetPageList();
    const std::vector<OPtr<Object>> customPages = CustomPaperPages(pageList);
    SetPaperKinds(customPages, 0);
    const int32_t savedDocFlags = GetTagInt(header, tag::kHeaderDocFlags);
    PutTagInt(header, tag::kHeaderDocFlags, OldDocMode(static_cast<int16_t>(savedDocFlags)));
    const auto restore = [&] {
        PutTagInt(header, tag::kHeaderDocFlags, savedDocFlags);
        if (version3) {
            BlockClearLinkedFiles(block);
            BlockNormalizeStyles(block);
        }
    };
    try {
        GetFiler()->Write(root, stream);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    SetPaperKinds(customPages, kCustomPaperKind);
}

void KVX3Wrt::WriteContainer(Object* root, MStream* stream) {
    auto* header = static_cast<IWDocHeader*>(root);
    const std::vector<OPtr<Object>> customPages = CustomPaperPages(header->GetPageList());
    SetPaperKinds(customPages, 0);
    GetFiler()->Write(root, stream);
    SetPaperKinds(customPages, kCustomPaperKind);
}

void KVX4Wrt::WriteContainer(Object* root, MStream* stream) {
    SetSharedFlateLevel(static_cast<IWDocHeader*>(root)->compressionLevel);
    GetFiler()->Write(root, stream);
}

KVX1Wrt* NewKVX1Wrt() {
    return NewNativeWriter<KVX1Wrt>("KVX1", new KVX1Filer(), 3);
}

KVX2Wrt* NewKVX2Wrt() {
    return NewNativeWriter<KVX2Wrt>("KVX2", new KVX1Filer(), 4);
}

KVX3Wrt* NewKVX3Wrt() {
    return NewNativeWriter<KVX3Wrt>("KVX3", new KVX3Filer(), 4);
}

KVX4Wrt* NewKVX4Wrt() {
    return NewNativeWriter<KVX4Wrt>("KVX4", new KVX4Filer(), 4);
}

KVX5Wrt* NewKVX5Wrt() {
    return NewNativeWriter<KVX5Wrt>("KVX5", new KVX5Filer(), 4);
}

// --- Registration and saving

void RegisterNativeReaders() {
    OPtr<KVX2Rdr> reader = NewKVX2Rdr();
    for (const char* type : {"DataTypeKVX4", "DataTypeKVX3", "DataTypeInkwright7", "DataTypeInkwright5"})
        RegisterReader(classid::kReader, MNameIntern(type), reader.get());
}

void RegisterNativeWriters() {
    RegisterWriter(classid::kWriter, MNameIntern("DataTypeKVX4"), NewKVX4Wrt());
    RegisterWriter(classid::kWriter, MNameIntern("DataTypeKVX3"), NewKVX3Wrt());
    RegisterWriter(classid::kWriter, MNameIntern("DataTypeInkwright7"), NewKVX2Wrt());
    RegisterWriter(classid::kWriter, MNameIntern("DataTypeInkwright5"), NewKVX1Wrt());
}

namespace {

// The path a save puts its file at: a symbolic link is followed to the file
// it names, so that the link stays a link and that file gets the new
// content (a rename onto the link itself would put a plain file in the
// link's place and leave the linked file as it was). A link whose file is
// missing is replaced like any other name.
std::string SaveTargetPath(MFile* file) {
    std::string path;
    file->GetPath(path);
    struct stat st {};
    if (path.find('\0') != std::string::npos || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string target(resolved);
    std::free(resolved);
    return target;
}

}  // namespace

OPtr<MFile> NewTempFileBeside(MFile* file) {
    if (!file)
        Raise(err::kFileFailed);
    const std::string path = SaveTargetPath(file);
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // A unique name made by the system: saves of several documents into
    // one folder never share a temporary file. Hidden, so that a file left
    // by a crash does not look like a document.
    if (name.size() > 200)
        name.resize(200);
    std::string pattern = folder + "." + name + ".save-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0)
        Raise(kErrCannotWriteFile);
    ::close(fd);
    return NewMFile(std::string(buffer.data()), nullptr);
}

void ReplaceFileWithTemp(MFile* file, MFile* temporary) {
    if (!file || !temporary || !temporary->Exists())
        return;
    const std::string target = SaveTargetPath(file);
    std::string from;
    temporary->GetPath(from);
    // The new file keeps the old one's permissions; a new file gets the
    // ordinary ones (mkstemp makes it private to the user).
    struct stat old {};
    mode_t mode = 0;
    if (::stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(from.c_str(), mode);
    // The new bytes reach the disk before the name moves to them: after a
    // power loss the document is either the old file or the whole new one,
    // never a renamed file whose blocks were not written yet. A disk that
    // reports a failed write only at this point fails the save.
    const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Raise(kErrCannotWriteFile);
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(from.c_str(), target.c_str()) != 0)
        Raise(kErrCannotWriteFile);
    // The rename itself is kept by syncing the folder; a folder that cannot
    // be opened or synced leaves the save done, as the file is complete.
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void WriteFileSafely(MFile* file, const std::function<void(MFile* temporary)>& write) {
    OPtr<MFile> temporary = NewTempFileBeside(file);
    try {
        write(temporary.get());
        ReplaceFileWithTemp(file, temporary.get());
    } catch (...) {
        try {
            if (temporary->Exists())
                temporary->Delete();
        } catch (const std::exception&) {
            // A leftover temporary file does not touch the document's file.
        }
        throw;
    }
}

void WriteDocumentSafely(MFile* file, Writer* writer, MName* dataType, Object* document) {
    if (!file || !writer)
        Raise(err::kFileFailed);
    WriteFileSafely(file, [&](MFile* temporary) {
        OPtr<MStream> stream = NewFileStream(temporary);
        try {
            stream->Open(kStreamWrite);
            writer->Write(dataType, stream.get(), document, nullptr, file);
            stream->Close();
        } catch (...) {
            try {
                stream->Close();
            } catch (const std::exception&) {
                // The write's error is the one to report.
            }
            throw;
        }
    });
}

}  // namespace iw

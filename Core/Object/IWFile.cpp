/*
 * Adds two remembered values to files, creates such files, asks an installed function for a file's
 * data type and cuts paths apart. The recogniser is process-wide state: AppOpenFile answers null
 * until SetFileDataTypeRecogniser has stored one, and storing null switches recognition off again.
 */
#include "Core/Object/IWFile.h"

#include "Core/Object/NewObjectWith.h"
#include "platform/base.h"

namespace iw {

IW_REGISTER_CLASS(IWFile);

void IWFile::AccessShortValue(int16_t* value, bool read) {
    if (read)
        *value = shortValue_;
    else
        shortValue_ = *value;
}

void IWFile::AccessDataType(MName** key, bool read) {
    if (read)
        *key = dataType_;
    else
        dataType_ = *key;
}

OPtr<IWFile> NewIWFile(std::string_view name, MDirectory* directory) {
    return NewObjectInitWith<IWFile>([&](IWFile& file) { file.Init(IWFile::kClassId, name, directory); });
}

namespace iwfile_detail {

// The recogniser lives outside the runtime state: the formats it knows are
// the application's, installed once, and survive a reset of the runtime.
FileDataTypeRecogniser& Recogniser() {
    static FileDataTypeRecogniser recogniser = nullptr;
    return recogniser;
}

}  // namespace iwfile_detail

void SetFileDataTypeRecogniser(FileDataTypeRecogniser recogniser) {
    iwfile_detail::Recogniser() = recogniser;
}

MName* AppOpenFile(MFile* file) {
    auto* known = dynamic_cast<IWFile*>(file);
    const FileDataTypeRecogniser recogniser = iwfile_detail::Recogniser();
    return known && recogniser ? recogniser(known) : nullptr;
}

void SplitPathParts(std::string_view path, std::string* folder, std::string* name) {
    // For "a/b/c.txt" the slash is at 3: folder "a/b/", name "c.txt". "a/" gives an empty name,
    // "c.txt" an empty folder. path must not view the string folder points to, which is
    // overwritten before name is cut.
    const size_t slash = path.rfind('/');
    if (folder)
        *folder = slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
    if (name)
        *name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string PathDisplayText(std::string_view path) {
    return plat::fromUtf8(path);
}

}  // namespace iw

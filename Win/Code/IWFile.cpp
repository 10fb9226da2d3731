#include "Win/Code/IWFile.h"

#include "Core/Object/NewObjectWith.h"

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
    return NewObjectWith<IWFile>([&](IWFile& file) { file.Init(IWFile::kClassId, name, directory); });
}

MName* AppOpenFile(MFile* file) {
    MName* key = nullptr;
    if (auto* known = ObjectCast<IWFile>(file))
        known->AccessDataType(&key, true);
    return key;
}

}  // namespace iw

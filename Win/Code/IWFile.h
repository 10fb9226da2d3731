#pragma once
// IWFile: the application's file object, an MFile that also remembers the
// data type of its content (an interned data-type key such as
// "DataTypeIPTC") and a 16-bit value of the caller's.

#include <cstdint>
#include <string_view>

#include "Core/Object/MFile.h"

namespace iw {

class MName;

class IWFile : public MFile {
    IW_OBJECT_CLASS(IWFile, classid::kIWFile)
public:
    IWFile() = default;

    // With read set, copies the value out; otherwise stores it.
    virtual void AccessShortValue(int16_t* value, bool read);
    // With read set, copies the data-type key out (null: not known yet);
    // otherwise stores it. The key is held, not retained: keys are interned
    // names, which live as long as the process.
    virtual void AccessDataType(MName** key, bool read);

private:
    MName* dataType_ = nullptr;
    int16_t shortValue_ = 0;
};

// An IWFile for name in directory (the current directory when null), owned
// by the caller. -108 when it cannot be made; an initialisation failure is
// passed on.
OPtr<IWFile> NewIWFile(std::string_view name, MDirectory* directory);

// The data type of a file's content. Until the application's recogniser of
// first bytes is in place this answers the key an IWFile has cached (the
// key of the dialog filter or the caller that made it), and null for other
// files.
MName* AppOpenFile(MFile* file);

}  // namespace iw

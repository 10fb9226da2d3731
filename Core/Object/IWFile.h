#pragma once
// IWFile: the application's file object, an MFile that also remembers the
// data type of its content (an interned data-type key such as
// "DataTypeIPTC") and a 16-bit value of the caller's; and the splitting and
// showing of the paths that name files. (The file dialogs that answer
// IWFiles: Win/Shell/FileDialogs.h.)

#include <cstdint>
#include <string>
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

// The data type of a file's content (its format recognised from the cached
// key, the first bytes and the name, by the recogniser the application
// installs at start-up with the formats it knows); null for a file that is
// not an IWFile, and while no recogniser is installed. Opens nothing.
MName* AppOpenFile(MFile* file);
using FileDataTypeRecogniser = MName* (*)(MFile* file);
void SetFileDataTypeRecogniser(FileDataTypeRecogniser recogniser);

// Folder (through the last "/") and name of a path; either may be null.
void SplitPathParts(std::string_view path, std::string* folder, std::string* name);
// The text that shows a path, or a name taken from one, in a title, menu,
// list or message: paths are UTF-8 while shown text is in the process code
// page. A character the code page lacks, and a byte that is not UTF-8,
// shows as '?'; the rest of the text is kept.
std::string PathDisplayText(std::string_view path);
}  // namespace iw

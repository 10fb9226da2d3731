#pragma once
// The records by which documents find their linked files again: the stored
// path record ("WINDOWS", NUL, path, NUL) and what a search made of it.

#include <string>
#include <string_view>

#include "Core/Object/MFile.h"
#include "Core/Object/Object.h"

namespace iw {

// The record a document keeps for a linked file: the file once found, the
// stored path record and the file's name.
struct LinkedFileRecord {
    OPtr<MFile> file;
    std::string pathRecord;
    std::string name;
};
// "WINDOWS", NUL, path, NUL.
std::string BuildPathRecord(std::string_view path);
// The folder and name of a record's path; false for a record of another
// form. Stored paths with "\" and a drive letter split at the last "\" or
// "/", so that the name is searched for in the known folders.
bool SplitPathRecord(std::string_view record, std::string* folder, std::string* name);

}  // namespace iw

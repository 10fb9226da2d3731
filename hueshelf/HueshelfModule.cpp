// The colour-library module "hueshelf.dll": the program loads it on first
// use and asks it through MainEntry for the libraries of a folder (the
// library files of LibraryFile.h) and their colours, and to write a new
// library. It has no windows of its own: asked to let the user choose
// colours it answers every colour of the library, and asked to write a
// library it names the file itself ("Exported Colors N", the first free N).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "Core/Paint/HueshelfProtocol.h"
#include "hueshelf/LibraryFile.h"

namespace {

namespace fs = std::filesystem;
using namespace iw::hueshelf;

// A file larger than the largest library is not read.
constexpr std::uintmax_t kLargestFile = kLibraryFileHeaderBytes + kLibraryFileMaxColors * kLibraryFileRecordBytes;

// The size is checked before anything is read, so an oversized file costs no memory. The final
// comparison refuses a file whose length changed between the size query and the reading.
bool ReadFile(const fs::path& path, std::vector<uint8_t>* bytes) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > kLargestFile)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bytes->size() == size;
}

bool ReadLibrary(const fs::path& path, LibraryFile* library) {
    std::vector<uint8_t> bytes;
    return ReadFile(path, &bytes) && ParseLibraryFile(bytes.data(), bytes.size(), library);
}

bool HasLibrarySuffix(const std::string& name) {
    // The sizeof counts the terminating zero, hence the minus one. A name must be longer than the
    // suffix: "a.HSL" passes, ".hsl" alone does not.
    const size_t n = sizeof kLibraryFileSuffix - 1;
    if (name.size() <= n)
        return false;
    std::string tail = name.substr(name.size() - n);
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == kLibraryFileSuffix;
}

// A key names a file of the folder: no separator, not "." or "..".
bool IsPlainFileName(const std::string& name) {
    // The key is later joined to the folder with the path operator /, where an absolute right side
    // would replace the folder altogether and ".." would leave it.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

// A text that fills its field has no terminator, so the length is bounded by the field's width.
std::string FieldText(const char* field, size_t bytes) {
    return std::string(field, strnlen(field, bytes));
}

// Writes no terminator itself: it leaves at least the last byte alone and relies on the caller
// having zeroed the field.
void PutText(uint8_t* field, size_t bytes, const std::string& text) {
    std::memcpy(field, text.data(), std::min(text.size(), bytes - 1));
}

// The library files of the folder, by file name.
std::vector<fs::path> LibraryFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // A name too long for the key field is left out, because PutText would cut it and
        // ReadColors could then not find the file. The file check shares the error variable, but
        // increment sets it anew before the loop tests it.
        if (HasLibrarySuffix(name) && name.size() < kLibraryKeyBytes && it->is_regular_file(error))
            files.push_back(it->path());
    }
    // Directory iteration has no defined order; sorting keeps the list the same from call to call.
    std::sort(files.begin(), files.end());
    return files;
}

// Hands the result over in a malloc block that outlives the local vector; nothing in this module
// frees it, so it belongs to the caller. A count of zero is a success with a null block, and when
// the allocation fails the result is left as it was.
int32_t Answer(ResultPair* result, const std::vector<uint8_t>& bytes, int32_t count) {
    if (count <= 0) {
        result->block = nullptr;
        result->count = 0;
        result->bytes = 0;
        return kOk;
    }
    void* block = std::malloc(bytes.size());
    if (!block)
        return kFailed;
    std::memcpy(block, bytes.data(), bytes.size());
    result->block = block;
    result->count = count;
    result->bytes = bytes.size();
    return kOk;
}

int32_t ListLibraries(const char* folder, ResultPair* result) {
    std::vector<uint8_t> records;
    int32_t count = 0;
    for (const fs::path& file : LibraryFiles(folder)) {
        LibraryFile library;
        // A file that cannot be read or parsed is passed over, so one bad file does not spoil the
        // list.
        if (!ReadLibrary(file, &library))
            continue;
        uint8_t record[kLibraryRecordBytes] = {};
        // The name shown comes from inside the file, the key is the file's own name; the two may
        // differ, and it is the key that ReadColors needs back.
        PutText(record + kLibraryNameOffset, kLibraryNameBytes, library.name);
        PutText(record + kLibraryKeyOffset, kLibraryKeyBytes, file.filename().string());
        records.insert(records.end(), record, record + kLibraryRecordBytes);
        ++count;
    }
    return Answer(result, records, count);
}

// The colours of the library named by a PathPair.
int32_t ReadColors(const char* pair, ResultPair* result) {
    // The pair is one block with two fixed fields, the folder first and the file name from
    // kPathPairFileOffset to the end of the block.
    const std::string folder = FieldText(pair, kPathPairFileOffset);
    const std::string file = FieldText(pair + kPathPairFileOffset, kPathPairBytes - kPathPairFileOffset);
    if (!IsPlainFileName(file))
        return kFailed;
    LibraryFile library;
    if (!ReadLibrary(fs::path(folder) / file, &library))
        return kFailed;
    return Answer(result, library.records, library.count);
}

// Writes bytes to the path through a temporary file beside it.
bool WriteFileReplacing(const fs::path& path, const std::vector<uint8_t>& bytes) {
    // Readers of the folder see either the old state or the complete file, since the bytes reach
    // the final name by a rename. A leftover "x.hsl.part" does not end in the library suffix, so
    // LibraryFiles passes it over.
    fs::path temp = path;
    temp += ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushing here brings out a write error, such as a full disk, while the temporary file
        // can still be dropped. The enclosing block then closes the stream before the rename.
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            fs::remove(temp, ignored);
            return false;
        }
    }
    std::error_code error;
    fs::rename(temp, path, error);
    if (error) {
        fs::remove(temp, error);
        return false;
    }
    return true;
}

int32_t WriteLibrary(const WriteRequest& request) {
    if (!request.folder || request.count <= 0 || !request.records)
        return kFailed;
    const fs::path folder(request.folder);
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return kFailed;
    // The first gap is taken: with files 1 and 3 present the new one is 2. When 9999 names are in
    // use the request fails.
    for (int32_t n = 1; n < 10000; ++n) {
        const std::string name = "Exported Colors " + std::to_string(n);
        const fs::path path = folder / (name + kLibraryFileSuffix);
        if (fs::exists(path, error))
            continue;
        const std::vector<uint8_t> bytes =
            BuildLibraryFile(name, static_cast<const uint8_t*>(request.records), request.count);
        // Even a library without colours has a header, so an empty result can only mean that the
        // builder refused the count or the records.
        if (bytes.empty())
            return kFailed;
        return WriteFileReplacing(path, bytes) ? kOk : kFailed;
    }
    return kFailed;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t init(void* module) {
    (void)module;
    return 1;
}

__attribute__((visibility("default"))) int32_t MainEntry(CommandBlock* block) {
    if (!block)
        return kFailed;
    if (block->selector != kSelectorColorLibrary)
        return kUnsupported;
    // The parameters pointer is untyped and the sub-command alone decides which struct it is cast
    // to, so each case must match the caller's struct for that command.
    switch (block->subCommand) {
    case kListLibraries: {
        auto* parameter = static_cast<PathParameter*>(block->parameters);
        if (!block->result || !parameter || !parameter->path)
            return kFailed;
        return ListLibraries(parameter->path, block->result);
    }
    case kAllColors: {
        auto* parameter = static_cast<PathParameter*>(block->parameters);
        if (!block->result || !parameter || !parameter->path)
            return kFailed;
        // Here the path points at a folder and file pair, not at a plain folder string as in
        // kListLibraries.
        return ReadColors(parameter->path, block->result);
    }
    case kPickColors: {
        auto* request = static_cast<ReadRequest*>(block->parameters);
        if (!block->result || !request || !request->pathPair)
            return kFailed;
        return ReadColors(request->pathPair, block->result);
    }
    case kCreateLibrary: {
        auto* request = static_cast<WriteRequest*>(block->parameters);
        // This command leaves block->result alone, so a null result is accepted here; WriteLibrary
        // checks the request's own fields.
        return request ? WriteLibrary(*request) : kFailed;
    }
    default:
        return kUnsupported;
    }
}

}  // extern "C"

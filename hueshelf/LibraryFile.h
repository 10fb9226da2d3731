#pragma once
// The library files of the colour-library module: one library a file,
// named "<anything>.hsl", in the colour-library folder. All numbers are
// little-endian:
//   0   4 bytes  "HSLF"
//   4   16-bit   version, 1
//   6   16-bit   colour count n
//   8   32 bytes the library's display name, zero-terminated (a name of
//                32 characters has no terminator; it ends with the field)
//   40  n colour records of 90 bytes, the exchange records of the module
//       protocol (Core/Paint/HueshelfProtocol.h) as they are handed over
// A file must be exactly 40 + 90 n bytes long; any other file is not a
// library.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace iw::hueshelf {

inline constexpr char kLibraryFileMagic[4] = {'H', 'S', 'L', 'F'};
inline constexpr uint16_t kLibraryFileVersion = 1;
inline constexpr size_t kLibraryFileHeaderBytes = 40;
inline constexpr size_t kLibraryFileNameOffset = 8;
inline constexpr size_t kLibraryFileNameBytes = 32;
inline constexpr char kLibraryFileSuffix[] = ".hsl";
inline constexpr size_t kLibraryFileRecordBytes = 90;
inline constexpr size_t kLibraryFileMaxColors = 65535;

struct LibraryFile {
    std::string name;
    int32_t count = 0;
    std::vector<uint8_t> records;  // count x 90 bytes
};

// False (out untouched) for bytes that are not a library file.
bool ParseLibraryFile(const uint8_t* data, size_t size, LibraryFile* out);
// The bytes of a library of `count` records (the name cut to 32
// characters); empty when count is negative or above the most a file holds
// or records is null with a count.
std::vector<uint8_t> BuildLibraryFile(const std::string& name, const uint8_t* records, int32_t count);

}  // namespace iw::hueshelf

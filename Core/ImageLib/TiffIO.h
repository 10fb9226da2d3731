#pragma once
// The input-output procedure through which all raster code reaches a file or
// memory: (operation, context, file offset, byte count, buffer, result) ->
// status, 0 for success. Operations: 1 read, 2 write, 3 size.
//
// Reading fails with 0xFFFF when the offset lies beyond the data's size; a
// count that runs past the end is cut to the remaining bytes (result gets
// the bytes read); a read that yields no byte fails with 0xFFFF.

#include <cstddef>
#include <cstdint>

namespace iw {

class MStream;

inline constexpr int kTiffIORead = 1;
inline constexpr int kTiffIOWrite = 2;
inline constexpr int kTiffIOSize = 3;
inline constexpr uint16_t kTiffIOFailed = 0xFFFF;

using TiffIOProc = uint16_t (*)(int operation, void* context, uint32_t offset, uint32_t count, void* buffer,
                                uint32_t* result);

struct TiffIOContext {
    TiffIOProc proc = nullptr;
    void* context = nullptr;
};

// Reads count bytes at offset; got (when given) receives the bytes read.
uint16_t TiffIORead(const TiffIOContext& io, uint32_t offset, uint32_t count, void* buffer, uint32_t* got = nullptr);
// Reads exactly count bytes at offset: 0xFFFF when fewer are there.
uint16_t TiffIOReadExact(const TiffIOContext& io, uint32_t offset, uint32_t count, void* buffer);
// The data's size; 0 when it cannot be asked.
uint32_t TiffIOSizeOf(const TiffIOContext& io);

// Bytes in memory as a read-only source.
struct MemoryIOSource {
    const uint8_t* data = nullptr;
    size_t size = 0;
};
uint16_t MemoryIOProc(int operation, void* context, uint32_t offset, uint32_t count, void* buffer, uint32_t* result);
inline TiffIOContext MemoryIO(MemoryIOSource* source) { return {&MemoryIOProc, source}; }

// Bytes in memory that attribute writes may change in place: reads as
// MemoryIOProc; a write inside the bytes overwrites them, one that would
// pass their end fails with 0xFFFF and writes nothing.
struct MemoryIOFile {
    uint8_t* data = nullptr;
    size_t size = 0;
};
uint16_t MemoryFileIOProc(int operation, void* context, uint32_t offset, uint32_t count, void* buffer,
                          uint32_t* result);
inline TiffIOContext MemoryFileIO(MemoryIOFile* file) { return {&MemoryFileIOProc, file}; }

// An open stream as the source (and, for attribute writes, destination) of
// raster code. Reads go in pieces of at most 65535 bytes; a stream error
// while writing is answered as its code; an unknown operation raises 0.
uint16_t StreamIOProc(int operation, void* context, uint32_t offset, uint32_t count, void* buffer, uint32_t* result);
inline TiffIOContext StreamIO(MStream* stream) { return {&StreamIOProc, stream}; }

// Three-letter file type codes stored as a 32-bit value: the letters in
// ascending byte order, fourth byte 0.
constexpr uint32_t FileTypeCode(const char (&letters)[4]) {
    return uint32_t(uint8_t(letters[0])) | uint32_t(uint8_t(letters[1])) << 8 | uint32_t(uint8_t(letters[2])) << 16;
}
inline constexpr uint32_t kFileTypeTIF = FileTypeCode("TIF");
inline constexpr uint32_t kFileTypeBMP = FileTypeCode("BMP");
inline constexpr uint32_t kFileTypePNG = FileTypeCode("PNG");
inline constexpr uint32_t kFileTypeINS = FileTypeCode("INS");
inline constexpr uint32_t kFileTypePCX = FileTypeCode("PCX");
inline constexpr uint32_t kFileTypePCC = FileTypeCode("PCC");
inline constexpr uint32_t kFileTypePNT = FileTypeCode("PNT");
inline constexpr uint32_t kFileTypeOBM = FileTypeCode("OBM");

}  // namespace iw

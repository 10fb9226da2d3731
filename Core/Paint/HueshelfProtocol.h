#pragma once
// The command protocol of the colour-library module "hueshelf", shared by
// the host (HueshelfWrapper) and any module that implements it. The module
// exports two C entry points, `init` and `MainEntry`; the host passes a
// CommandBlock whose slots that hold addresses are pointer-sized.
//
// Results: the module allocates the result block with std::malloc and
// stores it with its record count in the host's ResultPair; from then on
// the host owns the block and frees it with std::free.
//
// This header holds declarations only, so that a module can include it
// without linking anything of the program.

#include <cstddef>
#include <cstdint>

namespace iw::hueshelf {

// MainEntry statuses (the low 16 bits count).
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFailed = -1;
inline constexpr int32_t kUnsupported = 8212;

// Selector of the colour-library commands and their sub-commands.
inline constexpr uint16_t kSelectorColorLibrary = 6;
inline constexpr int32_t kListLibraries = 1;
inline constexpr int32_t kPickColors = 2;
inline constexpr int32_t kCreateLibrary = 3;
inline constexpr int32_t kAllColors = 4;

// The buffer of a folder path given to sub-command 1: a path of at most
// 260 characters, and room for the six characters the module may append.
inline constexpr size_t kFolderBufferBytes = 260 + 1 + 6;
// A PathPair: the folder (at most 123 characters) at 0, the library's file
// name at kPathPairFileOffset.
inline constexpr size_t kPathPairFolderMax = 123;
inline constexpr size_t kPathPairFileOffset = 124;
inline constexpr size_t kPathPairBytes = 260;

// A library record (sub-command 1): the display name at 0 (32 bytes), the
// file name, in upper case, at 32 (32 bytes; the key of sub-command 4),
// the colour type at 64, the version text at 66 (8 bytes), the copyright
// at 74 (32 bytes).
inline constexpr size_t kLibraryRecordBytes = 106;
inline constexpr size_t kLibraryNameOffset = 0;
inline constexpr size_t kLibraryNameBytes = 32;
inline constexpr size_t kLibraryKeyOffset = 32;
inline constexpr size_t kLibraryKeyBytes = 32;

// A colour record (sub-commands 2 and 4), 16-bit words little-endian.
inline constexpr size_t kColorRecordBytes = 90;
inline constexpr size_t kColorTypeOffset = 0;       // 1 spot, 2 process, 32 RGB; 0x10 six inks
inline constexpr size_t kColorRGBAlsoOffset = 2;    // 1: store RGB as well as CMYK
inline constexpr size_t kColorValidOffset = 4;      // bit 0 RGB, bit 1 CMYK
inline constexpr size_t kColorCMYKOffset = 12;      // C, M, Y, K; six-ink percentages as bytes
inline constexpr size_t kColorRGBOffset = 20;       // R, G, B
inline constexpr size_t kColorNameOffset = 26;
inline constexpr size_t kColorNameBytes = 64;
inline constexpr uint16_t kColorTypeSpot = 1;
inline constexpr uint16_t kColorTypeRGB = 32;
inline constexpr uint16_t kColorTypeSixInk = 0x10;

// The result the module fills: its block (std::malloc) and record count.
struct ResultPair {
    void* block = nullptr;
    int32_t count = 0;
    // The block's size in bytes, so that the host reads no record past it
    // (a module that leaves it 0 has its records refused by the readers
    // that check it).
    size_t bytes = 0;
};

struct CommandBlock {
    uint8_t unused[8] = {};
    uint16_t selector = 0;
    int32_t subCommand = 0;
    // The parameter record: for sub-commands 1 and 4 a PathParameter (the
    // folder buffer, the PathPair), for 2 a ReadRequest, for 3 a
    // WriteRequest.
    void* parameters = nullptr;
    int32_t parameterBytes = 0;
    int16_t zero1 = 0;
    int16_t zero2 = 0;
    ResultPair* result = nullptr;
    int32_t resultBytes = 0;
    uint8_t unused2[8] = {};
    // The host's request function (sub-command 3); null.
    void* requestFunction = nullptr;
};

// The parameter record of sub-commands 1 and 4.
struct PathParameter {
    char* path = nullptr;
};

// The host's conversion callback (message, parameter, result), which the
// module may call while it reads colours: message 5 turns colour entries
// into display RGB, 40 asks whether a message is supported.
extern "C" {
using ConversionCallback = int16_t (*)(int32_t message, void* parameter, void* result);
}

// Message 5 of the conversion callback: the entries (54 bytes each: C, M,
// Y, K at 6, 8, 10, 12 and R, G, B at 14, 16, 18) and their count; bit 0
// of flags says that they hold RGB. The host answers a block of count
// 22-byte entries (std::calloc; the module frees it with std::free) in
// ConversionResult::block.
inline constexpr int32_t kConvertToDisplayRGB = 5, kIsMessageSupported = 40;
inline constexpr size_t kConversionEntryBytes = 54, kConvertedEntryBytes = 22;
struct ConversionRequest {
    uint16_t flags = 0;
    uint16_t count = 0;
    const uint8_t* entries = nullptr;
};
struct ConversionResult {
    uint32_t unused = 0;
    uint8_t* block = nullptr;
};

// The request of sub-command 2 (the colours of one library, the module
// letting the user choose them): the PathPair of folder and file name, 1,
// 0 and the conversion callback.
struct ReadRequest {
    char* pathPair = nullptr;
    int32_t one = 1;
    int32_t zero = 0;
    ConversionCallback convert = nullptr;
};

// The request of sub-command 3 (a new library of the records): the folder
// (at most 124 characters), the host's block of colour records (the host
// frees it), their count and 0.
struct WriteRequest {
    char* folder = nullptr;
    const void* records = nullptr;
    int32_t count = 0;
    int32_t zero = 0;
};

extern "C" {
using InitEntry = int32_t (*)(void* module);
using MainEntryFn = int32_t (*)(CommandBlock* block);
}

}  // namespace iw::hueshelf

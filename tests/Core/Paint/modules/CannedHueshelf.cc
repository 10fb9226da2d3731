// A colour-library module for the wrapper's tests: it answers the listing
// and colour commands with canned records chosen by the folder's last name
// ("thirty": thirty libraries; any other: the libraries INKS.ACF and
// HEXA.BCF), and remembers what it was asked. Damaged answers: a folder
// named "short-list" answers a count of five with a block of two library
// records; "short-colors" answers INKS.ACF's four colours in a block of
// three records.
#include <cstdlib>
#include <cstring>
#include <string>

#include "Core/Paint/HueshelfProtocol.h"

namespace {

using namespace iw::hueshelf;

// CannedHueshelfCalls hands this out as an untyped pointer, so code that reads it must declare the
// same fields in the same order.
struct Calls {
    void* module = nullptr;
    int inits = 0;
    int lists = 0;
    int colorReads = 0;
    std::string lastFolder;
    std::string lastKey;
};

// The one instance is built at the first call and shared by every entry point below. Nothing here
// resets it, so the counts add up over repeated inits and commands.
Calls& TheCannedCalls() {
    static Calls calls;
    return calls;
}

// Stores the low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void PutWord(uint8_t* record, size_t offset, uint16_t value) {
    record[offset] = static_cast<uint8_t>(value & 0xFF);
    record[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Copies the closing zero as well and checks no length, so the text must fit the room its field
// has in the record.
void PutText(uint8_t* record, size_t offset, const char* text) {
    std::strcpy(reinterpret_cast<char*>(record + offset), text);
}

// One colour before it is laid out as record bytes. The cmyk words are copied as they stand, so a
// table may pack other inks into them, as the HEXA.BCF one does.
struct Canned {
    uint16_t type, rgbAlso, valid;
    uint16_t cmyk[4];
    uint16_t rgb[3];
    const char* name;
};

// The size test comes first because text.size() - n would wrap round for a text shorter than the
// ending. The match is on the ending alone, so a folder called "twenty-thirty" counts as "thirty"
// too.
bool EndsWith(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// Takes the reported count and the number of records in the block separately, so that the two can
// disagree. For "short-colors" they are 4 and 3: three records are filled, the result says four,
// and bytes covers three. The calloc block is passed on through result and is not freed here.
int32_t Answer(ResultPair* result, const Canned* entries, int32_t count, int32_t blockRecords) {
    auto* block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(blockRecords), kColorRecordBytes));
    // Stops at the smaller of the two numbers, so a short block is not written past its end.
    // Records beyond count would stay zeroed.
    for (int32_t i = 0; i < count && i < blockRecords; ++i) {
        uint8_t* record = block + static_cast<size_t>(i) * kColorRecordBytes;
        const Canned& c = entries[i];
        PutWord(record, kColorTypeOffset, c.type);
        PutWord(record, kColorRGBAlsoOffset, c.rgbAlso);
        PutWord(record, kColorValidOffset, c.valid);
        for (int k = 0; k < 4; ++k)
            PutWord(record, kColorCMYKOffset + 2 * static_cast<size_t>(k), c.cmyk[k]);
        for (int k = 0; k < 3; ++k)
            PutWord(record, kColorRGBOffset + 2 * static_cast<size_t>(k), c.rgb[k]);
        PutText(record, kColorNameOffset, c.name);
    }
    result->block = block;
    result->count = count;
    result->bytes = static_cast<size_t>(blockRecords) * kColorRecordBytes;
    return kOk;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t init(void* module) {
    TheCannedCalls().module = module;
    ++TheCannedCalls().inits;
    return 1;
}

// Points at the live record, not a snapshot, so later commands show through a pointer fetched
// earlier.
__attribute__((visibility("default"))) const void* CannedHueshelfCalls() {
    return &TheCannedCalls();
}

// Checks the selector, then the result pointer, then the subcommand. A call turned away by the
// first two leaves the counters and last texts as they were.
__attribute__((visibility("default"))) int32_t MainEntry(CommandBlock* block) {
    if (block->selector != kSelectorColorLibrary)
        return block->selector == 3 ? kUnsupported : kOk;
    if (!block->result)
        return kFailed;
    auto* parameter = static_cast<PathParameter*>(block->parameters);
    Calls& calls = TheCannedCalls();
    if (block->subCommand == kListLibraries) {
        ++calls.lists;
        calls.lastFolder = parameter->path;
        const bool thirty = EndsWith(calls.lastFolder, "thirty");
        const int32_t count = thirty ? 30 : 2;
        auto* records = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(count), kLibraryRecordBytes));
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* record = records + static_cast<size_t>(i) * kLibraryRecordBytes;
            if (thirty) {
                PutText(record, kLibraryNameOffset, ("Library " + std::to_string(i)).c_str());
                PutText(record, kLibraryKeyOffset, ("LIB" + std::to_string(i) + ".ACF").c_str());
            } else {
                PutText(record, kLibraryNameOffset, i == 0 ? "Inks" : "Hexachrome");
                PutText(record, kLibraryKeyOffset, i == 0 ? "INKS.ACF" : "HEXA.BCF");
            }
        }
        block->result->block = records;
        // For "short-list" the count says 5 while bytes, set next, still covers the two records
        // really allocated.
        block->result->count = EndsWith(calls.lastFolder, "short-list") ? 5 : count;
        block->result->bytes = static_cast<size_t>(count) * kLibraryRecordBytes;
        return kOk;
    }
    if (block->subCommand == kAllColors) {
        ++calls.colorReads;
        calls.lastFolder = parameter->path;
        // The path buffer holds two zero-terminated texts: the folder at its start and the file
        // name at kPathPairFileOffset.
        calls.lastKey = parameter->path + kPathPairFileOffset;
        if (calls.lastKey == "INKS.ACF") {
            // The cmyk and rgb numbers of a row differ, so a test can tell which set a reader
            // took: "Both" has 10 to 40 in one and 50 to 70 in the other.
            static const Canned inks[] = {
                {1, 0, 3, {0, 65535, 0, 0}, {65535, 0, 0}, "Spot Red"},
                {32, 0, 3, {1, 2, 3, 4}, {100, 200, 300}, "Screen Only"},
                {2, 0, 0, {1, 2, 3, 4}, {5, 6, 7}, "No Values"},
                {2, 1, 3, {10, 20, 30, 40}, {50, 60, 70}, "Both"},
            };
            return Answer(block->result, inks, 4, EndsWith(calls.lastFolder, "short-colors") ? 3 : 4);
        }
        if (calls.lastKey == "HEXA.BCF") {
            // C, M in the word at 12 (high, low), Y, K at 14, orange, green
            // at 16.
            static const Canned hexa[] = {
                {0x12, 0, 2, {100 << 8, 0, 0, 0}, {0, 0, 0}, "HEX 123"},
                {0x12, 0, 2, {0, 50, 1 << 8, 0}, {0, 0, 0}, "HEX Half"},
                {0x12, 0, 2, {0, 0, 0, 0}, {0, 0, 0}, "Plain Six"},
            };
            return Answer(block->result, hexa, 3, 3);
        }
        // An unknown key still counts as a colour read and succeeds, but result keeps whatever the
        // caller had put there.
        return kOk;
    }
    return kUnsupported;
}

}  // extern "C"

/*
 * Turns a document into checksummed base-85 comment lines on a carrying stream and turns such
 * lines back into the document. Going out, Write gathers bytes in block_, WriteBlock tries to
 * compress them into work_, and WriteWords frames the result as lines. Coming in, Read drains
 * work_, which LoadBlock refills through NextWord, ReadLineWords, ReadLine and ReaderByte. Both
 * directions share offset_, position_ and blockNumber_, so a stream works in one mode at a time. A
 * writing pass is Open, Write, at most one Seek to 0 followed by changes to the first bytes, then
 * Close, which writes whatever is still held.
 */
#include "print/EPStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "Core/Object/ExceptionRec.h"

namespace iw {

IW_REGISTER_CLASS(EPStream);

namespace epstream {

const char kBeginLine[] = "%%BeginKVXEmbeddedDoc: version 1.0";
const char kEndLine[] = "%%EndKVXEmbeddedDoc";

namespace {

constexpr int32_t kHashSize = 4096;
// The limits follow from the item codes: a long run holds run - 19 in 12 bits, so 19 + 4095 =
// 4114; a long match holds length - 16 in one byte, so 16 + 255 = 271; a distance less 3 takes 12
// bits, so 3 + 4095 = 4098.
constexpr int32_t kMaxRun = 4114;
constexpr int32_t kMaxMatch = 271;
constexpr int32_t kMinDistance = 3;
constexpr int32_t kMaxDistance = 4098;
// A line closes once it is longer than this: "%:" and 48 words of five characters make 242. The
// checksum brings it to 247, which still fits the 255 characters the reader keeps.
constexpr int32_t kLineLimit = 240;
constexpr int32_t kLineBuffer = 512;
constexpr int32_t kLineKeep = 255;

}  // namespace

// The output is groups of a 16-bit flag word, high byte first, and up to 16 items; from the top
// bit down, a set bit marks a coded run or match and a clear bit a literal byte. Twenty bytes 'A'
// become 80 00 11 00 41: one coded item, a long run with 20 - 19 = 1 in its 12 bits, then the
// byte. Positions are kept in 16 bits, which the block size limit respects.
int32_t CompressBlock(const uint8_t* in, int32_t n, uint8_t* out) {
    if (n <= 18)
        return -n;
    uint16_t table[kHashSize] = {};
    int32_t used = 0;
    int32_t flagSlot = 0;
    uint16_t flags = 0;
    int items = 0;
    // The first two bytes are reserved for the flag word, which is filled in once its items are
    // known.
    used = 2;
    int32_t at = 0;
    while (at < n) {
        // The next flag word is opened only when another item follows, so a block whose last group
        // is full does not end in an empty flag word.
        if (items == 16) {
            out[flagSlot] = static_cast<uint8_t>(flags >> 8);
            out[flagSlot + 1] = static_cast<uint8_t>(flags);
            flagSlot = used;
            used += 2;
            flags = 0;
            items = 0;
        }
        // Storing pays once the output is this long (an item adds at most
        // three bytes and a flag word two, so out never passes n).
        if (used > n - 5)
            return -n;
        const uint8_t b = in[at];
        int32_t run = 1;
        while (at + run < n && run < kMaxRun && in[at + run] == b)
            ++run;
        // Runs are tried before matches, and only from 3 bytes up, the shortest length the code
        // can express.
        if (run >= 3) {
            flags |= static_cast<uint16_t>(0x8000u >> items);
            if (run <= 18) {
                out[used++] = static_cast<uint8_t>(run - 3);
            } else {
                const int32_t v = run - 19;
                out[used++] = static_cast<uint8_t>(0x10 | (v & 15));
                out[used++] = static_cast<uint8_t>(v >> 4);
            }
            out[used++] = b;
            at += run;
            ++items;
            continue;
        }
        if (n - at >= 3) {
            const uint32_t b0 = in[at], b1 = in[at + 1], b2 = in[at + 2];
            // Twelve bits mixed from the next three bytes. Collisions do no harm, because the
            // bytes themselves are compared below.
            const uint32_t h = (((b0 >> 4) | (b2 << 4)) ^ (((b0 << 8) & 0xFFF) | b1)) & (kHashSize - 1);
            // An unused slot reads as position 0; that is just another candidate, subject to the
            // same distance and byte checks.
            const int32_t earlier = table[h];
            table[h] = static_cast<uint16_t>(at);
            const int32_t distance = at - earlier;
            if (distance >= kMinDistance && distance <= kMaxDistance) {
                int32_t length = 0;
                // The match stops short of the current position, so source and copy never overlap
                // here, although the decoder would allow it.
                while (at + length < n && earlier + length < at && length < kMaxMatch &&
                       in[earlier + length] == in[at + length])
                    ++length;
                if (length >= 3) {
                    const int32_t d = distance - kMinDistance;
                    flags |= static_cast<uint16_t>(0x8000u >> items);
                    // The top four bits hold the length itself, 3 to 15, which keeps clear of the
                    // codes 0 to 2 for short runs, long runs and long matches. Length 4 at
                    // distance 22 gives d = 19 and the bytes 43 01.
                    if (length <= 15) {
                        out[used++] = static_cast<uint8_t>((length << 4) | (d & 15));
                        out[used++] = static_cast<uint8_t>(d >> 4);
                    } else {
                        out[used++] = static_cast<uint8_t>(0x20 | (d & 15));
                        out[used++] = static_cast<uint8_t>(d >> 4);
                        out[used++] = static_cast<uint8_t>(length - 16);
                    }
                    at += length;
                    ++items;
                    continue;
                }
            }
        }
        out[used++] = b;
        ++at;
        ++items;
    }
    // The flags of the last group are already left-aligned: unused items
    // keep their 0 bits.
    out[flagSlot] = static_cast<uint8_t>(flags >> 8);
    out[flagSlot + 1] = static_cast<uint8_t>(flags);
    return used;
}

// Walks the groups CompressBlock makes, checking the input before each byte it takes and the room
// before each output. The input may end inside a group, so unused flag bits are not looked at.
int32_t DecompressBlock(const uint8_t* in, int32_t n, uint8_t* out, int32_t room) {
    int32_t at = 0, made = 0;
    while (at < n) {
        if (n - at < 2)
            return -1;
        const uint16_t flags = static_cast<uint16_t>((in[at] << 8) | in[at + 1]);
        at += 2;
        for (int item = 0; item < 16 && at < n; ++item) {
            if (!(flags & (0x8000u >> item))) {
                if (made >= room)
                    return -1;
                out[made++] = in[at++];
                continue;
            }
            const uint8_t b = in[at++];
            const int kind = b >> 4;
            if (kind <= 1) {
                int32_t count = 0;
                if (kind == 0) {
                    count = b + 3;
                } else {
                    if (at >= n)
                        return -1;
                    count = (b & 15) + 16 * in[at++] + 19;
                }
                if (at >= n || made + count > room)
                    return -1;
                std::memset(out + made, in[at++], static_cast<size_t>(count));
                made += count;
                continue;
            }
            if (at >= n)
                return -1;
            // Reverses the 12-bit split: 43 01 gives 16 * 1 + 3 + 3 = 22, with the length 4 from
            // the top four bits.
            const int32_t distance = 16 * in[at++] + (b & 15) + kMinDistance;
            int32_t length = kind;
            if (kind == 2) {
                if (at >= n)
                    return -1;
                length = in[at++] + 16;
            }
            // A distance beyond what has been decoded would point before the start of the output.
            if (distance > made || made + length > room)
                return -1;
            // Byte by byte: an overlapping copy repeats the data.
            for (int32_t k = 0; k < length; ++k, ++made)
                out[made] = out[made - distance];
        }
    }
    return made;
}

}  // namespace epstream

using namespace epstream;

namespace {

// Appends exactly five digits, most significant first, with no short form for zero: 0 becomes
// "!!!!!". The fixed width lets block 0 be written again over its old lines.
void EncodeWord(uint32_t word, std::string* line) {
    char digits[5];
    for (int i = 4; i >= 0; --i) {
        digits[i] = static_cast<char>('!' + word % 85);
        word /= 85;
    }
    line->append(digits, 5);
}

// A group of five characters as a word; false when it does not decode.
bool DecodeWord(const char* group, uint32_t* word) {
    if (group[0] < '!' || group[0] > 'u')
        return false;
    // Five digits can reach 85^5 - 1 = 4,437,053,124, more than 32 bits hold, so the sum is built
    // in 64 bits and checked afterwards.
    uint64_t value = 0;
    for (int i = 0; i < 5; ++i) {
        if (group[i] < '!' || group[i] > 'u')
            return false;
        value = value * 85 + static_cast<uint32_t>(group[i] - '!');
    }
    if (value > 0xFFFFFFFFull)
        return false;
    *word = static_cast<uint32_t>(value);
    return true;
}

bool StartsWith(const std::vector<char>& line, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return line.size() >= n && std::memcmp(line.data(), prefix, n) == 0;
}

}  // namespace

// The constructor allocates both block buffers, so running out of memory there is turned into the
// library's own error.
EPStream* NewEPStream(MStream* carrier) {
    try {
        return NewObjectWith<EPStream>([&](EPStream& s) { s.carrier_ = carrier; });
    } catch (const std::bad_alloc&) {
        Raise(err::kMemory);
    }
}

EPStream::EPStream() : block_(kBlockSize + kHeaderSize), work_(kBlockSize) {}

EPStream::EPStream(const EPStream& other) = default;

EPStream::~EPStream() = default;

void EPStream::CarrierWrite(const char* text, int32_t n) {
    int32_t count = n;
    carrier_->Write(&count, text);
}

// mode_ is set last, so a new stream stays idle when the begin line cannot be written or found.
// When writing, dataStart_ is a position in the carrier; when reading, it is an offset from
// carrierStart_.
void EPStream::Open(int16_t mode) {
    if (mode != kStreamRead && mode != kStreamWrite)
        Raise(kErrWrongMode);
    if (!carrier_)
        Raise(kErrWrongMode);
    blockNumber_ = 0;
    offset_ = 0;
    decoded_ = 0;
    position_ = 0;
    headerWritten_ = false;
    finished_ = false;
    atEnd_ = false;
    headLength_ = 0;
    if (mode == kStreamWrite) {
        const std::string begin = std::string(kBeginLine) + "\r\n";
        CarrierWrite(begin.data(), static_cast<int32_t>(begin.size()));
        dataStart_ = carrier_->GetPosition();
        // size_ follows the carrier, not the document: GetSize answers a carrier position here and
        // the carrier's size when reading.
        size_ = dataStart_;
        mode_ = kStreamWrite;
        return;
    }
    carrierStart_ = carrier_->GetPosition();
    FindBeginLine();
    mode_ = kStreamRead;
}

// --- Writing

void EPStream::WriteWords(int32_t length, const uint8_t* bytes, int32_t byteCount) {
    // The block number in the high half and the line index in the low half make a line valid only
    // in its own place. A full block has 4097 words with its length, at most 86 lines, so the
    // index never reaches the high half.
    const uint32_t seedBase = static_cast<uint32_t>(blockNumber_) << 16;
    uint32_t lineIndex = 0;
    uint32_t sum = seedBase;
    std::string line = "%:";
    int32_t wordsInLine = 0;
    auto closeLine = [&]() {
        // The negated sum is the word that brings the line's total to 0.
        EncodeWord(0u - sum, &line);
        line += "\r\n";
        CarrierWrite(line.data(), static_cast<int32_t>(line.size()));
        ++lineIndex;
        sum = seedBase + lineIndex;
        line = "%:";
        wordsInLine = 0;
    };
    auto put = [&](uint32_t word) {
        sum += word;
        EncodeWord(word, &line);
        ++wordsInLine;
        if (static_cast<int32_t>(line.size()) > kLineLimit)
            closeLine();
    };
    put(static_cast<uint32_t>(length));
    for (int32_t at = 0; at < byteCount; at += 4) {
        uint32_t word = 0;
        // The last word is filled up with zero bytes; the reader drops them by the block's length,
        // so 6 bytes travel as two words.
        for (int k = 0; k < 4; ++k)
            word = (word << 8) | (at + k < byteCount ? bytes[at + k] : 0u);
        put(word);
    }
    // A word count that fills the last line exactly has already closed it, and no line with only a
    // checksum follows.
    if (wordsInLine > 0)
        closeLine();
    ++blockNumber_;
}

// n must not exceed 16,384, the size of work_. An empty block gives length 0, which the reader
// takes as the end of the data; this happens when the document ends exactly on a block boundary.
void EPStream::WriteBlock(const uint8_t* bytes, int32_t n, bool mayCompress) {
    const int32_t length = mayCompress ? CompressBlock(bytes, n, work_.data()) : -n;
    if (length > 0)
        WriteWords(length, work_.data(), length);
    else
        WriteWords(length, bytes, n);
}

void EPStream::WriteEndLines() {
    const std::string end = std::string("%:~>\r\n") + kEndLine + "\r\n";
    CarrierWrite(end.data(), static_cast<int32_t>(end.size()));
}

void EPStream::Write(int32_t* count, const void* buffer) {
    if (mode_ != kStreamWrite)
        Raise(kErrWrongMode);
    if (!count || *count <= 0)
        return;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const int32_t n = *count;
    if (finished_) {
        // After the rewind only the document's first bytes may change.
        const int32_t limit = headerWritten_ ? kHeaderSize : headLength_;
        if (offset_ + n > limit)
            Raise(kErrPatchTooLong);
        std::memcpy(block_.data() + offset_, bytes, static_cast<size_t>(n));
        offset_ += n;
        position_ += n;
        return;
    }
    int32_t at = 0;
    while (at < n) {
        // The first 32 bytes fill block 0 and later bytes the large blocks: a first write of 100
        // bytes sends out block 0 and leaves 68 bytes at the start of block_.
        const int32_t room = (headerWritten_ ? kBlockSize : kHeaderSize) - offset_;
        const int32_t take = std::min(room, n - at);
        std::memcpy(block_.data() + offset_, bytes + at, static_cast<size_t>(take));
        offset_ += take;
        at += take;
        position_ += take;
        if (!headerWritten_ && offset_ == kHeaderSize) {
            // The copy behind the block area survives when later blocks reuse the front, and Close
            // completes a partly changed block 0 from it.
            std::memcpy(block_.data() + kBlockSize, block_.data(), kHeaderSize);
            WriteBlock(block_.data(), kHeaderSize, false);
            headerWritten_ = true;
            offset_ = 0;
        } else if (headerWritten_ && offset_ == kBlockSize) {
            WriteBlock(block_.data(), kBlockSize, true);
            offset_ = 0;
        }
    }
}

// Ends the data and goes back to the beginning so that the document's first bytes can be replaced.
// Until Close the carrier stays at dataStart_, and Close writes block 0 wherever the carrier then
// stands, so nothing else may move it.
void EPStream::Rewind() {
    if (headerWritten_) {
        WriteBlock(block_.data(), offset_, true);
        WriteEndLines();
        dataEnd_ = carrier_->GetPosition();
        carrier_->Seek(dataStart_);
        size_ = dataEnd_;
    } else {
        // A document shorter than the header block: nothing is written yet,
        // so the block is kept and written whole when the stream closes.
        headLength_ = offset_;
        std::memcpy(block_.data() + kBlockSize, block_.data(), static_cast<size_t>(offset_));
    }
    // Block 0 is encoded again with number 0, since the number enters its checksum.
    blockNumber_ = 0;
    position_ = 0;
    offset_ = 0;
    finished_ = true;
}

// When reading, a seek backwards starts over at block 0 and decodes everything up to the target; a
// seek forwards reads and discards. Seeking exactly to the end is allowed, one byte further
// raises.
bool EPStream::Seek(int32_t position) {
    if (mode_ == kStreamWrite) {
        if (position != 0 || finished_)
            Raise(kErrBadSeek);
        Rewind();
        return false;
    }
    if (mode_ != kStreamRead)
        Raise(kErrWrongMode);
    if (position < 0)
        Raise(kErrBadSeek);
    if (position < position_)
        RestartReading();
    uint8_t scratch[1024];
    while (position_ < position) {
        int32_t want = std::min<int32_t>(sizeof scratch, position - position_);
        Read(&want, scratch);
        if (want == 0)
            Raise(kErrBadSeek);
    }
    return false;
}

void EPStream::Close() {
    if (mode_ == kStreamWrite) {
        // Idle comes first, so if a carrier write below fails, a second Close does not try to
        // write again.
        mode_ = kModeIdle;
        if (finished_ && headerWritten_) {
            // Block 0 again, over its old lines: it is always stored, so its
            // lines keep their length.
            uint8_t head[kHeaderSize];
            // The changed bytes, offset_ of them, are laid over the original 32. The length word,
            // eight data words and the checksum always take 2 + 10 * 5 + 2 = 54 bytes, so the next
            // line is untouched.
            std::memcpy(head, block_.data() + kBlockSize, kHeaderSize);
            std::memcpy(head, block_.data(), static_cast<size_t>(offset_));
            blockNumber_ = 0;
            WriteBlock(head, kHeaderSize, false);
            // Leaves the carrier after the end line, where the caller can go on writing.
            carrier_->Seek(dataEnd_);
        } else if (finished_) {
            uint8_t head[kHeaderSize];
            std::memcpy(head, block_.data() + kBlockSize, static_cast<size_t>(headLength_));
            std::memcpy(head, block_.data(), static_cast<size_t>(offset_));
            // None of these lines exists in the carrier yet, so their length is free and
            // compression is allowed; it can apply only from 19 bytes up.
            WriteBlock(head, headLength_, true);
            WriteEndLines();
            size_ = carrier_->GetPosition();
        } else {
            // Without a rewind only the bytes since the last full block are left, including those
            // of a document too short to fill block 0.
            WriteBlock(block_.data(), offset_, true);
            WriteEndLines();
        }
        carrier_->Flush();
        return;
    }
    if (mode_ == kStreamRead) {
        lineBuffer_.clear();
        lineBuffer_.shrink_to_fit();
    }
    mode_ = kModeIdle;
}

// --- Reading

int EPStream::ReaderByte() {
    if (lineLeft_ == 0) {
        if (carrierEnded_)
            return -1;
        int32_t n = kLineBuffer;
        carrier_->Read(&n, lineBuffer_.data());
        if (n <= 0) {
            carrierEnded_ = true;
            return -1;
        }
        lineLeft_ = n;
        lineAt_ = 0;
    }
    --lineLeft_;
    ++consumed_;
    return lineBuffer_[static_cast<size_t>(lineAt_++)];
}

// The next line (CR and LF before it skipped, at most 255 characters kept);
// false when the carrier ends before one.
bool EPStream::ReadLine(std::vector<char>* line) {
    line->clear();
    int c = ReaderByte();
    while (c == '\r' || c == '\n')
        c = ReaderByte();
    if (c < 0)
        return false;
    // Stops after the first CR or LF; the LF of a CR LF pair is skipped by the next call.
    // Characters past the limit are read but dropped, and a last line without an ending still
    // counts.
    while (c >= 0 && c != '\r' && c != '\n') {
        if (static_cast<int32_t>(line->size()) < kLineKeep)
            line->push_back(static_cast<char>(c));
        c = ReaderByte();
    }
    return true;
}

void EPStream::FindBeginLine() {
    lineBuffer_.assign(kLineBuffer, 0);
    lineLeft_ = 0;
    lineAt_ = 0;
    consumed_ = 0;
    carrierEnded_ = false;
    lineWords_.clear();
    lineWordAt_ = 0;
    endMarks_ = 0;
    std::vector<char> line;
    for (;;) {
        if (!ReadLine(&line)) {
            lineBuffer_.clear();
            Raise(kErrNoBeginLine);
        }
        // Only the beginning of the line has to match, so text after the version is accepted.
        if (StartsWith(line, kBeginLine)) {
            dataStart_ = consumed_;
            size_ = carrier_->GetSize();
            return;
        }
        // Meeting one of these ends the search with an error instead of scanning the rest of a
        // file that has no embedded document ahead of them.
        for (const char* stop : {"%%EndSetup", "%%BeginProcSet", "%%BeginProlog", "%Tavelline", "%%Trailer"})
            if (StartsWith(line, stop)) {
                lineBuffer_.clear();
                Raise(kErrWrongMode);
            }
    }
}

// Returns to the byte where FindBeginLine stopped and clears the decoding state, so that the next
// Read loads block 0.
void EPStream::RestartReading() {
    carrier_->Seek(carrierStart_ + dataStart_);
    lineLeft_ = 0;
    lineAt_ = 0;
    consumed_ = dataStart_;
    carrierEnded_ = false;
    lineWords_.clear();
    lineWordAt_ = 0;
    endMarks_ = 0;
    blockNumber_ = 0;
    offset_ = 0;
    decoded_ = 0;
    position_ = 0;
    atEnd_ = false;
}

void EPStream::ReadLineWords() {
    std::vector<char> line;
    if (!ReadLine(&line) || line.size() < 2 || line[0] != '%' || line[1] != ':')
        Raise(kErrDamaged);
    lineWords_.clear();
    lineWordAt_ = 0;
    size_t at = 2;
    while (at < line.size()) {
        if (line[at] == '~') {
            if (at == 2) {
                // The end mark: one length word 0.
                lineWords_.push_back(0);
                ++endMarks_;
                return;
            }
            break;  // the end mark ends the line
        }
        uint32_t word = 0;
        if (line.size() - at < 5 || !DecodeWord(line.data() + at, &word))
            Raise(kErrDamaged);
        lineWords_.push_back(word);
        at += 5;
    }
    // A lost, repeated or exchanged line gives a sum other than 0, because its place is part of
    // the sum.
    uint32_t sum = (static_cast<uint32_t>(blockNumber_) << 16) + static_cast<uint32_t>(lineIndex_);
    for (uint32_t w : lineWords_)
        sum += w;
    // The test for no words is needed: for the first line of block 0 an empty line would also sum
    // to 0.
    if (lineWords_.empty() || sum != 0)
        Raise(kErrDamaged);
    lineWords_.pop_back();  // the checksum
    ++lineIndex_;
}

// Lets a block's words run on over line ends: it fetches lines until one has a word left.
uint32_t EPStream::NextWord() {
    while (lineWordAt_ >= lineWords_.size()) {
        if (endMarks_ > 0) {
            // After the end mark one more zero word, then nothing.
            if (endMarks_++ > 1)
                Raise(kErrDamaged);
            return 0;
        }
        ReadLineWords();
    }
    return lineWords_[lineWordAt_++];
}

// Reads the next block into the work buffer; false at the end of the data.
bool EPStream::LoadBlock() {
    // Each block starts on a new line with index 0, matching WriteWords.
    lineIndex_ = 0;
    lineWords_.clear();
    lineWordAt_ = 0;
    const auto length = static_cast<int32_t>(NextWord());
    if (length == 0) {
        atEnd_ = true;
        return false;
    }
    // Checked before any byte is stored, since both buffers are sized for one block; it also makes
    // the negation below free of overflow.
    if (length < -kBlockSize || length > kBlockSize)
        Raise(kErrDamaged);
    const int32_t bytes = length < 0 ? -length : length;
    // Stored bytes go straight to work_, where Read takes them; compressed ones go to block_ first
    // and are decoded from there into work_.
    uint8_t* into = length < 0 ? work_.data() : block_.data();
    for (int32_t at = 0; at < bytes; at += 4) {
        const uint32_t word = NextWord();
        for (int k = 0; k < 4 && at + k < bytes; ++k)
            into[at + k] = static_cast<uint8_t>(word >> (24 - 8 * k));
    }
    // A block's words end with its last line.
    if (lineWordAt_ != lineWords_.size())
        Raise(kErrDamaged);
    if (length < 0) {
        decoded_ = bytes;
    } else {
        decoded_ = DecompressBlock(block_.data(), bytes, work_.data(), kBlockSize);
        if (decoded_ < 0)
            Raise(kErrDamaged);
    }
    offset_ = 0;
    // Raised only after all the block's lines are read, because their checksums contain the
    // current number.
    ++blockNumber_;
    return true;
}

// Answers true when no byte was delivered, at the end of the data or for a count of 0. A shorter
// count than asked for means the data ended.
bool EPStream::Read(int32_t* count, void* buffer) {
    if (mode_ != kStreamRead)
        Raise(kErrWrongMode);
    if (!count)
        return true;
    const int32_t want = std::max(0, *count);
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t got = 0;
    // If a later block is damaged, count still tells how many bytes were copied out before the
    // error is passed on.
    try {
        while (got < want && !atEnd_) {
            if (offset_ >= decoded_) {
                if (!LoadBlock())
                    break;
                continue;
            }
            const int32_t take = std::min(want - got, decoded_ - offset_);
            std::memcpy(out + got, work_.data() + offset_, static_cast<size_t>(take));
            offset_ += take;
            got += take;
            position_ += take;
        }
    } catch (const ExceptionRec&) {
        *count = got;
        lineBuffer_.clear();
        lineBuffer_.shrink_to_fit();
        lineLeft_ = 0;
        carrierEnded_ = true;
        throw;
    }
    *count = got;
    return got == 0;
}

}  // namespace iw

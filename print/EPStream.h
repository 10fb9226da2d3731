#pragma once
// EPStream (class 115): a byte stream that carries a whole native document
// inside a PostScript or EPS file as comment lines an interpreter ignores.
// The EPS export opens one for writing over the EPS it writes and lets the
// native writer write the document into it; a reader opens one on an EPS
// file and reads the document back. To the native writer and reader it is
// an ordinary seekable stream; underneath every byte goes through a block
// compressor, base-85 words with a checksum on every line, and line framing:
//
//   %%BeginKVXEmbeddedDoc: version 1.0
//   %:<words...><checksum>          (lines of at most 48 data words)
//   ...
//   %:~>
//   %%EndKVXEmbeddedDoc
//
// every line closed by CR LF. A block is a signed length word L (L < 0: -L
// bytes stored as they are; L > 0: L bytes of compressed data; 0: the end)
// and ceil(|L| / 4) words of four bytes each, first byte most significant.
// Block 0 is the document's first 32 bytes, always stored; every later
// block holds up to 16,384 bytes. A line's checksum word makes the sum of
// (block << 16) + line index and all the line's words 0 modulo 2^32.
//
// Errors: -108 out of memory; -200 wrong mode, bad open mode, or no
// embedded document before the prolog, procedure sets, setup or trailer;
// -201 malformed or damaged data; -202 a write after the rewind beyond the
// first 32 bytes; -203 a second rewind, a write-mode seek to a position
// other than 0, or a seek beyond the end of the data; 1 when the carrying
// stream ends before a begin line.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Object/MStream.h"

namespace iw {

namespace epstream {
inline constexpr int32_t kBlockSize = 16384;
inline constexpr int32_t kHeaderSize = 32;
inline constexpr int16_t kModeIdle = 4;
inline constexpr int32_t kErrWrongMode = -200;
inline constexpr int32_t kErrDamaged = -201;
inline constexpr int32_t kErrPatchTooLong = -202;
inline constexpr int32_t kErrBadSeek = -203;
inline constexpr int32_t kErrNoBeginLine = 1;
extern const char kBeginLine[];  // "%%BeginKVXEmbeddedDoc: version 1.0"
extern const char kEndLine[];    // "%%EndKVXEmbeddedDoc"

// The block compressor: n (at most 16,384) bytes into out (room for n
// bytes). Answers the compressed length (> 0), or -n when the block is to
// be stored as it is.
int32_t CompressBlock(const uint8_t* in, int32_t n, uint8_t* out);
// The block decompressor: answers the decoded length, or -1 when the data
// is malformed or decodes to more than `room` bytes.
int32_t DecompressBlock(const uint8_t* in, int32_t n, uint8_t* out, int32_t room);
}  // namespace epstream

class EPStream : public MStream {
    IW_OBJECT_CLASS(EPStream, classid::kEPStream)
    IW_CLONEABLE(EPStream)
public:
    EPStream();
    ~EPStream() override;

    // Mode 1 writes the begin line, mode 0 looks for it; any other -200.
    void Open(int16_t mode) override;
    void Close() override;
    bool IsOpen() override { return mode_ == kStreamRead || mode_ == kStreamWrite; }
    void Write(int32_t* count, const void* buffer) override;
    bool Read(int32_t* count, void* buffer) override;
    bool Seek(int32_t position) override;
    int32_t GetPosition() override { return position_; }
    int32_t GetSize() override { return size_; }

    int16_t Mode() const { return mode_; }
    MStream* GetCarrier() const { return carrier_.get(); }

protected:
    EPStream(const EPStream& other);

private:
    friend EPStream* NewEPStream(MStream* carrier);

    // Writing.
    void WriteBlock(const uint8_t* bytes, int32_t n, bool mayCompress);
    void WriteWords(int32_t length, const uint8_t* bytes, int32_t byteCount);
    void WriteEndLines();
    void Rewind();
    void CarrierWrite(const char* text, int32_t n);
    // Reading.
    void FindBeginLine();
    bool ReadLine(std::vector<char>* line);
    int ReaderByte();
    void ReadLineWords();
    uint32_t NextWord();
    bool LoadBlock();
    void RestartReading();

    OPtr<MStream> carrier_;
    int16_t mode_ = epstream::kModeIdle;
    std::vector<uint8_t> block_;  // 16,384 block bytes + the first 32 bytes as written
    std::vector<uint8_t> work_;
    int32_t dataStart_ = 0;
    int32_t carrierStart_ = 0;
    int32_t size_ = 0;
    int32_t position_ = 0;
    int32_t blockNumber_ = 0;
    int32_t offset_ = 0;     // fill offset (writing) or read offset (reading)
    int32_t decoded_ = 0;    // decoded length of the current block (reading)
    int32_t dataEnd_ = 0;    // the carrier's position at the end of the data (after a rewind)
    int32_t headLength_ = 0; // the document's length at the rewind when under 32 bytes
    bool headerWritten_ = false;
    bool finished_ = false;
    bool atEnd_ = false;
    // The line reader: the carrier read in pieces of 512 bytes.
    std::vector<uint8_t> lineBuffer_;
    int32_t lineLeft_ = 0;
    int32_t lineAt_ = 0;
    int32_t consumed_ = 0;
    bool carrierEnded_ = false;
    // The words of the current line still to be handed out, the block's
    // line index, and whether the end mark was met.
    std::vector<uint32_t> lineWords_;
    size_t lineWordAt_ = 0;
    int32_t lineIndex_ = 0;
    int endMarks_ = 0;
};

// A new stream (count 0) over the carrying stream (retained), idle.
EPStream* NewEPStream(MStream* carrier);

}  // namespace iw

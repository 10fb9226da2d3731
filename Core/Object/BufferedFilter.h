#pragma once
// BufferedFilter: one buffer between the caller and the source, turning many
// small reads and writes into transfers of whole buffers.
//
// Calling order: construct; SetBufferSize (optional); SetSource; SetMode (0
// read, 1 write, 2 read and write) or Open; Read, Write, Seek; Flush or Close
// at the end. The caller opens and closes the source itself unless it uses
// the filter's Open and Close.
//
// In modes 0 and 2 the buffer sits at multiples of bufferSize in the stream
// and is filled from the source; in mode 1 it is never filled and starts
// wherever a seek lands. A filter only opened with Open (no SetMode) never
// fills its buffer: it starts as an empty stream of size 0.
//
// Errors: -200 (err::kStreamNotOpen) for use before SetMode or Open or after
// Close; -201 reading past the end; -203 seeking outside 0..size; -108 when
// the buffer cannot be allocated or no source is attached.

#include <cstdint>

#include "Core/Object/Filter.h"

namespace iw {

inline constexpr int32_t kDefaultFilterBufferSize = 16384;

class BufferedFilter : public Filter {
    IW_OBJECT_CLASS(BufferedFilter, classid::kBufferedFilter)
    IW_CLONEABLE(BufferedFilter)
public:
    BufferedFilter() = default;
    ~BufferedFilter() override;

    // Takes n as the buffer size when n > 0 and allocates the buffer at once
    // (-108 when it cannot). Bytes written and not yet passed on are flushed
    // first, and the buffer restarts at the current position.
    void SetBufferSize(int32_t n);
    // Stores the mode, takes the size from the source and seeks this filter
    // to the source's current position. Bytes written and not yet passed on
    // are flushed first. -108 without a source.
    void SetMode(int16_t mode);

    void Close() override;
    void Flush() override;
    // -200 when the filter is not open.
    int32_t GetSize() override;
    int32_t GetPosition() override;
    void Open(int16_t mode) override;
    // Delivers all *count bytes or raises -201 (the bytes that did arrive are
    // in buffer); *count is not changed. Bytes written into the buffer are
    // passed on before it is refilled.
    bool Read(int32_t* count, void* buffer) override;
    // Answers position >= size.
    bool Seek(int32_t position) override;
    void Write(int32_t* count, const void* buffer) override;

    // Inspection of the buffer window (tests, diagnostics).
    int32_t GetBufferSize() const { return bufferSize_; }
    int32_t GetBufferPos() const { return bufferPos_; }
    int32_t GetCursor() const { return cursor_; }
    int32_t GetValid() const { return valid_; }

protected:
    // A copy shares only the source and the context: it has its own buffer
    // of the default size, not yet allocated, and is not open.
    BufferedFilter(const BufferedFilter& other) : Filter(other) {}

private:
    // State bits.
    static constexpr uint32_t kWritten = 1;     // written since the last flush (also set by Open)
    static constexpr uint32_t kSizeKnown = 2;
    static constexpr uint32_t kModified = 4;    // buffer changed since it was filled
    // The mode of a filter on which SetMode was never called: none of the three.
    static constexpr int16_t kNoMode = 16384;

    bool IsUsable() const { return (state_ & (kWritten | kSizeKnown)) != 0; }
    void CheckUsable();
    void AllocateBuffer();
    void FreeBuffer();
    void Fill();
    // Read's general case: checks the state, passes written bytes on and
    // refills the buffer as often as the request needs.
    bool ReadRefilling(int32_t* count, void* buffer);

    uint8_t* buffer_ = nullptr;
    int32_t bufferSize_ = kDefaultFilterBufferSize;
    int32_t bufferPos_ = 0;  // stream position of the buffer's first byte
    int32_t cursor_ = 0;     // current position inside the buffer
    int32_t valid_ = 0;      // buffer bytes that hold data
    uint32_t state_ = 0;
    int32_t size_ = 0;
    int16_t mode_ = kNoMode;
};

}  // namespace iw

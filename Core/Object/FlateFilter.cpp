#include "Core/Object/FlateFilter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace iw {

IW_REGISTER_CLASS(FlateDecode);
IW_REGISTER_CLASS(FlateEncode);

struct FlateStreamState {
    z_stream stream{};
};

namespace {

// Reads of at least this many bytes are decoded into the reader's buffer
// directly; smaller ones go through the filter's own, so that a run of small
// reads does not call the decoder for each.
constexpr int32_t kFlateDirectBytes = 4096;

// A fresh stream state with zlib's default allocator; the state object is
// kept across passes, so a pass allocates nothing of its own.
z_stream& ResetState(std::unique_ptr<FlateStreamState>& state) {
    if (!state) {
        state.reset(new (std::nothrow) FlateStreamState);
        if (!state)
            Raise(err::kMemory);
    }
    state->stream = z_stream{};
    state->stream.zalloc = Z_NULL;
    state->stream.zfree = Z_NULL;
    state->stream.opaque = Z_NULL;
    return state->stream;
}

}  // namespace

// --- FlateDecode

FlateDecode::FlateDecode() = default;

FlateDecode::~FlateDecode() {
    End();
}

void FlateDecode::Begin() {
    if (begun_)
        return;
    z_stream& zs = ResetState(z_);
    if (inflateInit(&zs) != Z_OK)
        Raise(err::kMemory);
    status_ = Z_OK;
    inCount_ = 0;
    outEnd_ = outCursor_ = 0;
    begun_ = true;
}

void FlateDecode::End() {
    if (!begun_)
        return;
    inflateEnd(&z_->stream);
    begun_ = false;
}

bool FlateDecode::Read(int32_t* count, void* buffer) {
    if (!begun_)
        Begin();
    z_stream& zs = z_->stream;
    const int32_t wanted = std::max(0, *count);
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t delivered = 0;
    while (delivered < wanted) {
        const int32_t n = std::min(wanted - delivered, outEnd_ - outCursor_);
        if (n > 0) {
            std::memcpy(out + delivered, outBuffer_ + outCursor_, static_cast<size_t>(n));
            outCursor_ += n;
            delivered += n;
            if (delivered == wanted)
                break;
        }
        if (zs.avail_in == 0 && !Source().AtEnd()) {
            int32_t got = kFlateInBytes;
            Source().Read(&got, inBuffer_);
            inCount_ = std::clamp(got, 0, kFlateInBytes);
            zs.next_in = inBuffer_;
            zs.avail_in = static_cast<uInt>(inCount_);
        }
        // The stream's end, damaged data and missing input all stop decoding.
        if (status_ != Z_OK) {
            *count = delivered;
            return true;
        }
        // The own buffer is empty here. A large request is decoded straight
        // into the caller's buffer, saving the copy through the own one;
        // zlib produces the same bytes whatever room it is given.
        const int32_t rest = wanted - delivered;
        if (rest >= kFlateDirectBytes) {
            zs.next_out = out + delivered;
            zs.avail_out = static_cast<uInt>(rest);
            status_ = inflate(&zs, Z_NO_FLUSH);
            delivered += rest - static_cast<int32_t>(zs.avail_out);
            continue;
        }
        zs.next_out = outBuffer_;
        zs.avail_out = kFlateOutBytes;
        status_ = inflate(&zs, Z_NO_FLUSH);
        outCursor_ = 0;
        outEnd_ = kFlateOutBytes - static_cast<int32_t>(zs.avail_out);
    }
    *count = delivered;
    return false;
}

bool FlateDecode::AtEnd() {
    if (outCursor_ < outEnd_)
        return false;
    if (status_ != Z_OK)
        return true;
    if (begun_ && z_->stream.avail_in > 0)
        return false;
    return Source().AtEnd();
}

bool FlateDecode::Finished() const {
    return status_ == Z_STREAM_END && outCursor_ >= outEnd_;
}

void FlateDecode::Close() {
    MStream& source = Source();
    source.Flush();
    source.Close();
}

// --- FlateEncode

FlateEncode::FlateEncode() = default;

FlateEncode::~FlateEncode() {
    try {
        End();
    } catch (const std::exception&) {
        // End has released the compressor; the source's error cannot be
        // reported from here.
    }
}

int32_t FlateEncode::SetLevel(int32_t level) {
    level_ = std::max(level, kFlateDefaultLevel);
    return level_;
}

void FlateEncode::Begin() {
    if (begun_)
        return;
    z_stream& zs = ResetState(z_);
    if (deflateInit(&zs, level_) != Z_OK)
        Raise(err::kMemory);
    status_ = Z_OK;
    begun_ = true;
}

void FlateEncode::ReleaseCompressor() {
    if (!begun_)
        return;
    deflateEnd(&z_->stream);
    begun_ = false;
}

void FlateEncode::WriteOutput(int32_t produced) {
    if (produced <= 0)
        return;
    int32_t count = produced;
    Source().Write(&count, outBuffer_);
}

void FlateEncode::Write(int32_t* count, const void* buffer) {
    if (!begun_)
        Begin();
    z_stream& zs = z_->stream;
    const int32_t wanted = std::max(0, *count);
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));  // zlib never writes through next_in
    zs.avail_in = static_cast<uInt>(wanted);
    int32_t consumed = 0;
    try {
        while (status_ == Z_OK && zs.avail_in > 0) {
            const uInt before = zs.avail_in;
            zs.next_out = outBuffer_;
            zs.avail_out = kFlateOutBytes;
            status_ = deflate(&zs, Z_NO_FLUSH);
            consumed += static_cast<int32_t>(before - zs.avail_in);
            WriteOutput(kFlateOutBytes - static_cast<int32_t>(zs.avail_out));
        }
    } catch (...) {
        zs.next_in = Z_NULL;
        zs.avail_in = 0;
        throw;
    }
    // zlib keeps no pointer into the caller's buffer between writes.
    zs.next_in = Z_NULL;
    zs.avail_in = 0;
    *count = consumed;
}

void FlateEncode::End() {
    if (!begun_)
        return;
    z_stream& zs = z_->stream;
    try {
        while (status_ == Z_OK) {
            zs.next_out = outBuffer_;
            zs.avail_out = kFlateOutBytes;
            status_ = deflate(&zs, Z_FINISH);
            WriteOutput(kFlateOutBytes - static_cast<int32_t>(zs.avail_out));
        }
    } catch (...) {
        ReleaseCompressor();
        throw;
    }
    ReleaseCompressor();
}

void FlateEncode::Close() {
    MStream& source = Source();
    source.Flush();
    source.Close();
}

}  // namespace iw

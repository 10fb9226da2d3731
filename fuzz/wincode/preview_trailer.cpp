// Feeds arbitrary bytes as a file that may end in a preview trailer or hold
// a bitmap preview in its IPTC data: the preview tests and drawings must
// either draw or raise an ExceptionRec, never read outside the file, and
// leave the stream where it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"
#include "Core/Db/PreviewTrailer.h"
#include "fuzz/fresh_runtime.h"
#include "platform/gfx.h"

namespace {

constexpr size_t kPreviewFuzzMaxInput = 1 << 20;

class PreviewFuzzStream final : public iw::MStream {
public:
    explicit PreviewFuzzStream(std::vector<uint8_t> data) : bytes_(std::move(data)) {}
    bool Read(int32_t* count, void* buffer) override {
        const int32_t size = static_cast<int32_t>(bytes_.size());
        const int32_t n = std::clamp(*count, 0, std::max(0, size - position_));
        if (n > 0)
            std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
        position_ += n;
        *count = n;
        return n == 0;
    }
    bool Seek(int32_t to) override {
        position_ = std::max(0, to);
        return position_ >= static_cast<int32_t>(bytes_.size());
    }
    int32_t GetSize() override { return static_cast<int32_t>(bytes_.size()); }
    int32_t GetPosition() override { return position_; }
    bool IsOpen() override { return true; }

private:
    std::vector<uint8_t> bytes_;
    int32_t position_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kPreviewFuzzMaxInput)
        return 0;
    iw::fuzz::FreshRuntime fresh;
    auto* stream = new PreviewFuzzStream(std::vector<uint8_t>(data, data + size));
    stream->Retain();
    stream->Seek(static_cast<int32_t>(size / 2));
    const int32_t before = stream->GetPosition();
    const bool has = iw::HasPreviewTrailer(stream);
    if (stream->GetPosition() != before)
        __builtin_trap();
    auto dc = plat::DC::onBitmap(plat::Bitmap::create(64, 48, 32));
    try {
        iw::DrawPreviewTrailer(stream, plat::Rect{0, 0, 64, 48}, dc.get());
    } catch (const iw::ExceptionRec&) {
    }
    if (stream->GetPosition() != before)
        __builtin_trap();
    // The same bytes as a file's IPTC data with a bitmap preview.
    iw::HasIptcPreview(stream);
    if (stream->GetPosition() != before)
        __builtin_trap();
    try {
        iw::DrawIptcPreview(stream, plat::Rect{0, 0, 64, 48}, dc.get());
    } catch (const iw::ExceptionRec&) {
    }
    if (stream->GetPosition() != before)
        __builtin_trap();
    (void)has;
    stream->Release();
    return 0;
}

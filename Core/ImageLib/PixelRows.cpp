#include "Core/ImageLib/PixelRows.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Core/Resources/LanguageLibraries.h"
#include "platform/resources.h"

namespace iw {

namespace pixelrows_detail {

void Sample(const uint8_t* source, int16_t n, uint8_t* destination, size_t size, int16_t step) {
    for (int32_t i = 0; i < n; ++i)
        std::memcpy(destination + size_t(i) * size, source + size_t(i) * size_t(step) * size, size);
}

void Sum(const uint8_t* source, int16_t n, uint32_t* sums, int16_t k, size_t channels) {
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < k; ++j)
            for (size_t c = 0; c < channels; ++c)
                sums[size_t(i) * channels + c] += *source++;
}

}  // namespace pixelrows_detail

void SampleBytes(const uint8_t* source, int16_t n, uint8_t* destination, int16_t step) {
    pixelrows_detail::Sample(source, n, destination, 1, step);
}

void SampleRGB(const uint8_t* source, int16_t n, uint8_t* destination, int16_t step) {
    pixelrows_detail::Sample(source, n, destination, 3, step);
}

void SampleRGBA(const uint8_t* source, int16_t n, uint8_t* destination, int16_t step) {
    pixelrows_detail::Sample(source, n, destination, 4, step);
}

void SamplePixels(const uint8_t* source, int16_t n, uint8_t* destination, int16_t pixelSize, int16_t step) {
    if (pixelSize > 0)
        pixelrows_detail::Sample(source, n, destination, size_t(pixelSize), step);
}

void SumSamples1(const uint8_t* source, int16_t n, uint32_t* sums, int16_t k) {
    pixelrows_detail::Sum(source, n, sums, k, 1);
}

void SumSamples3(const uint8_t* source, int16_t n, uint32_t* sums, int16_t k) {
    pixelrows_detail::Sum(source, n, sums, k, 3);
}

void SumSamples4(const uint8_t* source, int16_t n, uint32_t* sums, int16_t k) {
    pixelrows_detail::Sum(source, n, sums, k, 4);
}

void AverageSamples(uint8_t* destination, int16_t n, const uint32_t* sums, int16_t k) {
    if (k <= 0)
        return;
    uint32_t area = uint32_t(k) * uint32_t(k);
    for (int32_t i = 0; i < n; ++i)
        destination[i] = uint8_t(std::min<uint32_t>(255, sums[i] / area));
}

void ApplyByteTable(int16_t n, int16_t* values, const uint8_t* table, int16_t length) {
    for (int32_t i = 0; i < n; ++i) {
        int16_t v = std::clamp<int16_t>(values[i], 0, std::max<int16_t>(0, length));
        values[i] = table[v];
    }
}

void ApplyTransferResource(int16_t n, int16_t* values) {
    const plat::Module* program = GetProgramModule();
    const std::string* table = program ? program->raw(plat::ResId(301), plat::ResId(5)) : nullptr;
    if (!table || table->size() < size_t(kTransferTableLength) + 1)
        return;
    ApplyByteTable(n, values, reinterpret_cast<const uint8_t*>(table->data()), kTransferTableLength);
}

}  // namespace iw

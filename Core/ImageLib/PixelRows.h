#pragma once
// Pixel-row routines of the image writers: sub-sampling a row (every step-th
// pixel), box sums of k-pixel groups over k rows and their averages (the
// PostScript image output reduces an image by k so), and the transfer-table
// mapping of the TIFF writer.
//
// Counts and steps are 16-bit. Sums are kept in 32 bits, so that k of 17
// and more (k x k x 255 beyond 65535) does not wrap.

#include <cstdint>

namespace iw {

// destination[i] = source[i x step] for i < n.
void SampleBytes(const uint8_t* source, int16_t n, uint8_t* destination, int16_t step);
// n pixels of 3 (RGB), 4 (RGBA) or s bytes, every step-th one.
void SampleRGB(const uint8_t* source, int16_t n, uint8_t* destination, int16_t step);
void SampleRGBA(const uint8_t* source, int16_t n, uint8_t* destination, int16_t step);
void SamplePixels(const uint8_t* source, int16_t n, uint8_t* destination, int16_t pixelSize, int16_t step);

// For each of n outputs the next k source samples (bytes; 3- or 4-byte
// pixels into three or four sums each) are added to the output's sums.
void SumSamples1(const uint8_t* source, int16_t n, uint32_t* sums, int16_t k);
void SumSamples3(const uint8_t* source, int16_t n, uint32_t* sums, int16_t k);
void SumSamples4(const uint8_t* source, int16_t n, uint32_t* sums, int16_t k);
// destination[i] = sums[i] / (k x k); nothing is written for k of 0 or less.
void AverageSamples(uint8_t* destination, int16_t n, const uint32_t* sums, int16_t k);

// The length of the transfer table: it is read at indexes 0 to this.
inline constexpr int16_t kTransferTableLength = 200;
// Each value becomes table[min(value, length)], a negative value reading
// entry 0. The table must hold length + 1 entries.
void ApplyByteTable(int16_t n, int16_t* values, const uint8_t* table, int16_t length);
// ApplyByteTable over the program's transfer resource (type 301, id 5).
// Nothing changes when the resource is missing or shorter than 201 bytes.
void ApplyTransferResource(int16_t n, int16_t* values);

}  // namespace iw

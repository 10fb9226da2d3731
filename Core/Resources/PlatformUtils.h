#pragma once
// Small services of the platform side that code of many subsystems uses: a
// fixed table of loaded resources and the 16-bit scaling arithmetic.

#include <cstdint>

namespace plat {
class Module;
struct ResId;
}  // namespace plat

namespace iw {

// --- 16-bit scaling
// (a x b + c / 2) / c with a, b and c taken as unsigned 16-bit values and
// the arithmetic in unsigned 32 bits, so the quotient is rounded to nearest
// with halves up. c must not be 0 (an assertion failure, -1, otherwise).
uint16_t MulDiv16(uint32_t a, uint32_t b, uint32_t c);
// Each of count unsigned 16-bit values v becomes (c / 2 + v x b) / c, in
// place; nothing when count is 0. c must not be 0.
void ScaleArray16(uint32_t count, uint16_t* values, uint32_t b, uint32_t c);

// --- Loaded-resource table: seven slots; handles 1 to 7, 0 means failure.
inline constexpr int kResourceSlots = 7;
// Finds the resource (type, name) in the module and holds it in the first
// free slot; its handle, or 0 when the table is full or the resource absent.
uint16_t LoadResourceSlot(const plat::Module& module, const plat::ResId& type, const plat::ResId& name);
// The data of a held resource and its size in bytes; null for any other
// handle.
const void* LockResourceSlot(uint16_t handle, uint32_t* size = nullptr);
// Clears the slot of a handle from 1 to 7 (the resource itself stays with
// its module); other handles are ignored. Answers 0.
uint16_t ReleaseResourceSlot(uint16_t handle);

}  // namespace iw

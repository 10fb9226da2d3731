#pragma once
// The generation conversions of the native filers. Reading brings the
// representations of the oldest containers up to date; writing turns each
// object into the representation of the generation being written, through a
// chain of steps entered at the filer's first step (5 for "KVX5", 4, 3, and
// 1 for "KVX1"/"KVX2"); step n runs step n+1 first and converts its result
// further. Write conversions leave the document as it is: they answer the
// object itself or a new copy. Both are installed for every process state.

#include <cstdint>

#include "Core/Object/Object.h"

namespace iw {

class Filer;

// The object to keep in the slot of an object just read: the object changed
// in place, or its replacement (a figure or composite path with "contents"
// becomes a clip group).
Object* ReadGenerationConversion(Filer& filer, Object* object, bool* keep);

// The object to write in place of object for a filer entering the chain at
// firstStep; null for a null reference. Errors of the converted classes
// pass on and end the write; the document is untouched.
OPtr<Object> WriteGenerationConversion(Filer& filer, Object* object, int32_t firstStep);
// False when WriteGenerationConversion entered at firstStep answers the
// object itself without looking further (the newest generation's single
// step passes every object but layers, page elements and page records).
// The answer follows from firstStep and the object's class record alone.
bool WriteGenerationConversionNeeded(const Object& object, int32_t firstStep);

// What the text subsystem lends the conversion of linked text containers
// for the first generation: a copy of a range of a story, and the story's
// character count. Installed by the text subsystem at start-up; without
// them linked containers are written as they are.
struct GenerationTextOps {
    Object* (*copyRange)(Object* text, int32_t start, int32_t length) = nullptr;
    int32_t (*length)(Object* text) = nullptr;
    // Whether a text effect (null for none) is one of the character
    // effects the first generations keep under the newer effect tag; other
    // effects move to the older tag. Without it every effect stays.
    bool (*isCharEffect)(Object* effect) = nullptr;
    // Re-codes, in place, the characters of a paragraph's character store
    // of the double-byte editions: to the first generation's codes when
    // toStored, else from them. Without it the characters stay.
    void (*recodeChars)(Object* store, bool toStored) = nullptr;
};
void SetGenerationTextOps(const GenerationTextOps& ops);

}  // namespace iw

#pragma once
// The operations the editing commands need of a text: its selection, a
// copy of a range, replacing a range, its length and the selection's stored
// words. The styled text installs them (InstallTextServices); until it
// does, a text is a plain MString whose selection the operations keep
// beside it.

#include <cstdint>

namespace iw {

class Object;

struct TextEditOps {
    // The selection (start, length); false when the text has none.
    bool (*getSelection)(Object* text, int32_t* start, int32_t* length) = nullptr;
    void (*setSelection)(Object* text, int32_t start, int32_t length) = nullptr;
    // A new text holding a copy of the range.
    Object* (*copyRange)(Object* text, int32_t start, int32_t length) = nullptr;
    // Replaces count characters at position by the inserted text (null:
    // deletes them).
    void (*replace)(Object* text, int32_t position, int32_t count, Object* inserted) = nullptr;
    int32_t (*length)(Object* text) = nullptr;
    // The selection's stored words as they stand (null where the text
    // keeps none).
    void (*getSelectionWords)(Object* text, int16_t words[4]) = nullptr;
    void (*setSelectionWords)(Object* text, const int16_t words[4]) = nullptr;
};
// Installs the operations; ones without replace leave the plain-text
// operations in force.
void SetTextEditOps(const TextEditOps& ops);
// The installed operations, or the plain-text ones while none are.
const TextEditOps& GetTextEditOps();

}  // namespace iw

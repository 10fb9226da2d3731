#pragma once
// Reference listers: the collecting pass of the container writer only
// follows the object references of each object it meets, and the field
// walk that serves every pass (FileFields, then FileElements) spends most of
// that pass on transfers of plain fields that do nothing there. A class may
// register a lister that makes exactly the ObjectRef calls its field walk
// makes in the collecting pass (the same members, retain flags and order,
// and the same side effects on the object), and nothing else. The writer
// calls it instead of the field walk; a class without one keeps the walk.
//
// A lister stands for one class only, not for its subclasses: a subclass
// that adds fields or references has its own field walk, which the writer
// takes unless the subclass registers a lister of its own.

#include <array>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "Core/Object/MetaClass.h"

namespace iw {

class Filer;
class Fileable;
class NoteableStream;
class Object;

using ReferenceLister = void (*)(Fileable& object, NoteableStream& stream);

namespace reference_listing_detail {
// Functions registered by class table row, each for objects of exactly one
// dynamic type, and the testing switch that turns them all off.
template <class Fn>
struct ExactTypeTable {
    std::array<Fn, kClassTableSize> functions{};
    std::array<const std::type_info*, kClassTableSize> types{};
    bool enabled = true;

    bool Register(int32_t classId, Fn fn, const std::type_info& type) {
        if (classId < 0 || classId >= kClassTableSize)
            return false;
        functions[static_cast<size_t>(classId)] = fn;
        types[static_cast<size_t>(classId)] = &type;
        return true;
    }
    // The function of classId; null when none is registered, when the id is
    // outside the table, or while the table is switched off.
    Fn Get(int32_t classId) const {
        if (!enabled || classId < 0 || classId >= kClassTableSize)
            return nullptr;
        return functions[static_cast<size_t>(classId)];
    }
    // The function of classId when the object's dynamic type (typeid) is
    // the registered one, else null.
    template <class Dynamic>
    Fn For(int32_t classId, const Dynamic& object) const {
        const Fn fn = Get(classId);
        if (!fn)
            return nullptr;
        // The registered type is most often the very type_info object: its
        // address is compared before the names.
        const std::type_info& type = typeid(object);
        const std::type_info* const registered = types[static_cast<size_t>(classId)];
        return &type == registered || type == *registered ? fn : nullptr;
    }
};
}  // namespace reference_listing_detail

// Registers lister for objects of exactly classId (a class table row) whose
// dynamic type is type, the class that declares the lister: a subclass that
// keeps the class id (and may add fields of its own) takes the walk. Answers
// true (for a namespace-scope registration), false for an id outside the
// table.
bool RegisterReferenceLister(int32_t classId, ReferenceLister lister, const std::type_info& type);
namespace reference_listing_detail {
// Filled by namespace-scope registrations before main (ReferenceListing.cpp).
extern ExactTypeTable<ReferenceLister> gListers;
}  // namespace reference_listing_detail

// The lister registered for classId; null when none is, when the id is
// outside the table, or while listers are switched off. Inline: the
// collecting pass asks once an object.
inline ReferenceLister GetReferenceLister(int32_t classId) { return reference_listing_detail::gListers.Get(classId); }
// The lister of classId when the object's dynamic type (typeid) is the
// registered one, else null. The passes ask so.
template <class Dynamic>
ReferenceLister GetReferenceListerFor(int32_t classId, const Dynamic& object) {
    return reference_listing_detail::gListers.For(classId, object);
}
// Switches the listers off (and on again), so that tests write the same
// documents through the field walk alone and compare the bytes.
void SetReferenceListersEnabledForTesting(bool enabled);

// A quiet lister: one that hands its references over and does nothing else
// that may release an object, count references or run code of another
// class without calling the stream's BeforeSideEffects before each such
// step (an element list's drop of its memory-only entries announces itself
// so). It is registered for its class T (RegisterReferenceLister's rules),
// whose Retain and Release are Object's own and whose class id and record
// come from IW_OBJECT_CLASS in T's own body (so every object of exactly T
// answers the same ones), which the registration checks. The collecting
// pass of a write needs no holds on the objects it has gathered while such
// a lister runs, keeps objects of such a class it gathered without a hold
// until anything could release them, and takes their class id and record
// from their type (FilerWrite.cpp).
template <class T>
bool RegisterQuietReferenceLister(ReferenceLister lister);

// The pair of references a quiet lister hands over (see ReferencePairReader).
struct ReferencePair {
    Object* first;
    Object* second;
};
// A pair reader's first for an object whose lister does more than hand
// over the pair: the lister is called.
inline Object* ListsMoreThanPair() { return reinterpret_cast<Object*>(~uintptr_t{0}); }
// A pair reader answers, for an object of its class, what the class's quiet
// lister hands a pass that takes nothing of null references (the
// collecting pass): when the lister does nothing else than hand over one
// pair in one ObjectRefPair call (the second member not owned) or nothing,
// that pair (a null one for nothing); for any other object first is
// ListsMoreThanPair(). It reads fields and does nothing else. The
// collecting pass takes the pair itself where it can, without the lister's
// calls, and calls the lister for every other case (FilerWrite.cpp).
using ReferencePairReader = ReferencePair (*)(const Fileable& object);
// RegisterQuietReferenceLister with the class's pair reader.
template <class T>
bool RegisterQuietReferenceLister(ReferenceLister lister, ReferencePairReader reader);
// The pair reader registered for classId with its quiet lister; null when
// none is or while pair readers are switched off. The caller found the
// quiet lister for the object, so the object is of the reader's type.
ReferencePairReader GetReferencePairReader(int32_t classId);
// Switches the pair readers off (and on again), so that tests walk the same
// graphs through the listers alone and compare.
void SetReferencePairReadersEnabledForTesting(bool enabled);
namespace reference_listing_detail {
// The pair readers, switched on and off apart from the listers.
extern ExactTypeTable<ReferencePairReader> gPairReaders;
// The quiet listers and their classes, in a table of their own: the
// testing switch of the listers leaves it alone (what a class's counting is
// does not change with it).
extern ExactTypeTable<ReferenceLister> gQuietListers;
}  // namespace reference_listing_detail
// Whether lister is the quiet lister registered for classId (the caller
// found it for the object, so of its type).
inline bool IsQuietReferenceLister(int32_t classId, ReferenceLister lister) {
    return lister && reference_listing_detail::gQuietListers.Get(classId) == lister;
}
// Whether objects of the dynamic type type and the class table row classId
// are of a class registered with a quiet lister: they count their
// references as Object does.
bool CountsLikeObject(int32_t classId, const std::type_info& type);
// Switches the quiet listers off (and on again): their listers stay
// registered as listers, taken as any other, and no class counts like
// Object, so that the collecting pass holds every reference it gathers at
// once, and tests compare its lazy holds with that.
void SetQuietListersEnabledForTesting(bool enabled);

template <class T>
bool RegisterQuietReferenceLister(ReferenceLister lister) {
    static_assert(std::is_same_v<decltype(&T::Retain), decltype(&Object::Retain)> &&
                      std::is_same_v<decltype(&T::Release), decltype(&Object::Release)>,
                  "a quiet lister's class counts its references as Object does");
    static_assert(std::is_same_v<typename T::ObjectClassOfBody, T>,
                  "a quiet lister's class declares its class id and record with IW_OBJECT_CLASS");
    return RegisterReferenceLister(T::kClassId, lister, typeid(T)) &&
           reference_listing_detail::gQuietListers.Register(T::kClassId, lister, typeid(T));
}

template <class T>
bool RegisterQuietReferenceLister(ReferenceLister lister, ReferencePairReader reader) {
    return RegisterQuietReferenceLister<T>(lister) &&
           reference_listing_detail::gPairReaders.Register(T::kClassId, reader, typeid(T));
}

// Record writers: the records pass of the container writer writes each
// object's fields through the write stream, a virtual transfer a field.
// A class may register a writer that stores exactly the bytes its field
// walk (FileFields, then FileElements) stores in the write pass, through the
// same filer and stream, in the same order, and the same references (the
// filer's WriteObject, as the write stream's ObjectRef makes it). The
// records pass calls it instead of the walk, for objects of exactly the
// class registered (as a lister, it never stands for a subclass). The
// element count that precedes the fields of a class with elements is
// written before the writer is called, as before the walk, unless the
// writer writes it itself (RegisterElemCountWriter); a writer is registered
// for a class with elements only, and writes them.
using RecordWriter = void (*)(Fileable& object, Filer& filer, NoteableStream& stream);

// Registers writer for objects of exactly classId and dynamic type type;
// answers as RegisterReferenceLister.
bool RegisterRecordWriter(int32_t classId, RecordWriter writer, const std::type_info& type);
// Names a writer that writes the element count itself, as its record's
// first two bytes, exactly as the records pass writes it (a u16 through the
// filer; err::kWriteFailed, with nothing of the record written, for a count
// past 16 bits), so that the count goes into the buffer with the record's
// first run: for the classes it is registered for, the records pass leaves
// the count to it. Answers false when the list of such writers is full.
bool RegisterElemCountWriter(RecordWriter writer);
// Whether the writer was named by RegisterElemCountWriter (false for null).
bool RecordWriterWritesElemCount(RecordWriter writer);
namespace reference_listing_detail {
extern ExactTypeTable<RecordWriter> gRecordWriters;
}  // namespace reference_listing_detail

// The writer registered for classId; null when none is, when the id is
// outside the table, or while writers are switched off.
inline RecordWriter GetRecordWriter(int32_t classId) { return reference_listing_detail::gRecordWriters.Get(classId); }
// The writer of classId when the object's dynamic type is the registered
// one, else null.
template <class Dynamic>
RecordWriter GetRecordWriterFor(int32_t classId, const Dynamic& object) {
    return reference_listing_detail::gRecordWriters.For(classId, object);
}
// Switches the record writers off (and on again), so that tests write the
// same documents through the field walk alone and compare the bytes.
void SetRecordWritersEnabledForTesting(bool enabled);

}  // namespace iw

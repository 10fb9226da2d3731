#pragma once
// NoteableStream: the field stream through which every persistent class
// describes its stored state, once, in FileFields (and FileElements for
// classes with elements). The same routine serves the three passes of the
// document container: collecting the objects that fields refer to, writing
// the fields, and reading them back into the same members. The stream decides
// what a transfer does; the class only says which member, of which kind, in
// which order. A routine makes the same calls in the same order in every
// pass, except where it tests IsReading, IsCollecting or GetVersion and both
// the writer and the reader of a generation take the same branch.
//
// Stored form: every number most significant byte first. Entry points of
// the same stored form (Bytes and Chars; Long, LongB, LongC, LongD; Short,
// ShortB) differ only in the member type they take: Long for 16.16 values,
// LongC for integers and four-character codes.
//
// Errors (ExceptionRec, context 0):
//   4 (err::kBadData)      reading: the data ends, a stored text or count does
//                          not fit the member, a reference names an object
//                          of the wrong kind (typed references only)
//   74 (err::kWriteFailed) writing: a text, handle or object number has no
//                          stored form (over-long text, handle over 65535
//                          bytes, object number over 16776960)
// plus the errors of the streams below.
//
// Members of type bool are never read directly: read a byte and compare it
// with 0.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Memory.h"
#include "Core/Object/Object.h"

namespace iw {

struct FixedMatrix;

// Limits of the stored forms.
inline constexpr int32_t kMaxStoredHandleBytes = 65535;
inline constexpr int32_t kMaxShortObjectNumber = 65280;
inline constexpr int32_t kMaxObjectNumber = 16776960;
inline constexpr int32_t kMaxPStringLength = 255;

// One record of Records16: stored as u32, u16, u16, then 8 raw bytes.
struct Record16 {
    uint32_t a;
    uint16_t b;
    uint16_t c;
    uint8_t bytes[8];
    friend bool operator==(const Record16&, const Record16&) = default;
};

class NoteableStream {
public:
    virtual ~NoteableStream() = default;

    // True only in the read pass / only in the collecting pass.
    virtual bool IsReading() const = 0;
    virtual bool IsCollecting() const = 0;
    // n raw bytes.
    virtual void Bytes(int32_t n, void* bytes) = 0;
    virtual void Chars(int32_t n, char* chars) = 0;
    // A class id stored as u16; reading maps the file's id to the running
    // program's (0 for a class the container's table does not list).
    virtual void ClassRef(int32_t* classId) = 0;
    // A NUL-terminated text in a buffer of capacity bytes (at most capacity
    // - 1 characters and the NUL). Reading an over-long stored text raises
    // 4; writing a buffer without a NUL in its capacity raises 74.
    virtual void CString(char* text, int32_t capacity) = 0;
    virtual void Double(double* value) = 0;
    virtual void Doubles(int32_t n, double* values) = 0;
    virtual void Long(Fixed* value) = 0;
    virtual void Longs(int32_t n, Fixed* values) = 0;
    virtual void LongB(int32_t* value) = 0;
    virtual void LongsB(int32_t n, int32_t* values) = 0;
    virtual void Records16(int32_t n, Record16* records) = 0;
    // A memory handle: a presence byte, and when present a u16 size and the
    // bytes. Reading creates a new handle for the member (a previous one is
    // not freed); a failed read disposes it, nulls the member and passes the
    // error on.
    virtual void Handle(iw::Handle* handle) = 0;
    virtual void LongC(int32_t* value) = 0;
    virtual void LongsC(int32_t n, int32_t* values) = 0;
    // The flag word, then in versions 4 and 5 only the values the flags call
    // for (none for the identity flag 0x400), in versions 1 to 3 all six.
    virtual void Matrix(FixedMatrix* matrix) = 0;
    // An object reference: the object's 1-based number in the container, 0
    // for none. Reading stores the object (retained for the member when
    // retain is set); collecting nulls a member that is not a live
    // persistable object and makes the write end with error 60.
    virtual void ObjectRef(Object** member, bool retain) = 0;
    // The references of n members side by side (a list's slots), each taken
    // as ObjectRef(&members[i], retain) takes it, in order. Answers how many
    // were taken, all n unless the pass changed a member: it stops after
    // that one (at least one is taken when n > 0), since what the change
    // set off (an owned reference released) may have edited the members,
    // and the caller hands the rest over again as its members are then.
    // The base makes the ObjectRef calls one by one; a pass may take the
    // run in one call.
    virtual int32_t ObjectRefRun(Object** members, int32_t n, bool retain) {
        for (int32_t i = 0; i < n; ++i) {
            Object* const before = members[i];
            ObjectRef(members + i, retain);
            if (members[i] != before)
                return i + 1;
        }
        return n > 0 ? n : 0;
    }
    // The references of two members one after the other (an element's
    // property list and parent), each taken as ObjectRef takes it. Answers
    // 2 when both were taken, the first member left as it was; 1 when the
    // pass stopped after the first: it changed that member, or taking it
    // may have set off more than that, either of which may have edited
    // what the second was copied from, and the caller hands the second over
    // again as its member is then. The base makes the ObjectRef calls one
    // by one; a pass may take the pair in one call. Never inlined: a
    // caller's guess at its stream's class would otherwise put the base's
    // calls beside the virtual one, for the collecting pass to step over.
    [[gnu::noinline]] virtual int32_t ObjectRefPair(Object** first, bool retainFirst, Object** second,
                                                    bool retainSecond) {
        Object* const before = *first;
        ObjectRef(first, retainFirst);
        if (*first != before)
            return 1;
        ObjectRef(second, retainSecond);
        return 2;
    }
    // Whether the pass takes nothing of a null member (ObjectRef,
    // ObjectRefPair and ObjectRefRun leave it and do nothing else), so that
    // a lister may leave out the call for references that are all null.
    bool IgnoresNullReferences() const { return ignoresNullReferences_; }
    // Called by a quiet reference lister (ReferenceListing.h) before each
    // step of its, other than handing references over, that may release an
    // object, count references or run code of another class (an element
    // list dropping its memory-only entries), so that a pass that keeps
    // objects it gathered without holds takes them first. Nothing in the
    // base.
    virtual void BeforeSideEffects() {}
    // A length-prefixed text: text[0] is the length (at most 255), the
    // characters follow; capacity is the buffer size including the length
    // byte (4 when a stored text does not fit).
    virtual void PString(uint8_t* text, int32_t capacity) = 0;
    virtual void Short(int16_t* value) = 0;
    virtual void Shorts(int32_t n, int16_t* values) = 0;
    virtual void LongD(uint32_t* value) = 0;
    virtual void LongsD(int32_t n, uint32_t* values) = 0;
    virtual void ShortsB(int32_t n, uint16_t* values) = 0;
    virtual void ShortB(uint16_t* value) = 0;
    virtual void ShortsC(int32_t n, int16_t* values) = 0;
    // 16-bit characters up to and including a terminating 0, in a buffer of
    // capacity characters (the rules of CString).
    virtual void WString(char16_t* text, int32_t capacity) = 0;
    // The container generation, 1 to 5.
    virtual int32_t GetVersion() const = 0;
    // Read pass: registers the object for the work after the whole
    // container was read (placed graphics, text containers); else nothing.
    virtual void RegisterInstance(Object* object) = 0;
    // Read pass: defers a check of the object of the record being read that
    // must see objects a reference of this read made ahead of their own
    // records. While one of them still has its fields unread, check(object)
    // is registered to run once the last of them has had its fields read
    // (before that record's ResolveAfterRead; an error it raises refuses the
    // read), unless the record did not keep the object (another took its
    // place), and the answer is true. With none unread, and in the other
    // passes, nothing is registered and the answer is false.
    virtual bool CheckWhenReadAhead(Object* object, void (*check)(Object* object)) {
        (void)object;
        (void)check;
        return false;
    }
    // Read pass: whether a reference of this read made the object ahead of
    // its own record, whose fields are still unread; false for every other
    // object and in the other passes.
    virtual bool IsUnreadAhead(const Object* object) const {
        (void)object;
        return false;
    }
    // Read pass: the next n stored bytes, taken at once when the stream
    // holds them all at hand, so that a run of fields of fixed size is
    // checked once instead of field by field; null when it does not (the
    // end of the data or of a buffer falls inside the run) and in the other
    // passes, and then nothing is taken: the caller transfers the same
    // fields one by one, which reads them alike or raises what the data
    // calls for. The bytes stay valid until the next transfer.
    // The other passes answer null at the cost of a test, not of a call.
    const uint8_t* TakeRun(int32_t n) { return takesRuns_ ? TakeBufferedRun(n) : nullptr; }
    // Write pass: room for the next n stored bytes, which the caller fills,
    // every one of them, before its next transfer, so that a run of fields
    // of fixed size is stored with one call instead of one a field. The
    // room lies in the writer's buffer, and is answered only when the
    // buffer keeps room to spare after it; null otherwise and in the other
    // passes (whose transfers of plain fields do nothing and cost less
    // than lending room would), and then the caller transfers the same
    // fields one by one. The bytes stored are those the transfers one by
    // one would store, and the buffer is handed on where they would hand
    // it on. The other passes answer null at the cost of a test.
    uint8_t* PutRun(int32_t n) {
        if (putRoom_.fill) {
            const int32_t fill = *putRoom_.fill;
            if (n <= 0 || n >= putRoom_.size - fill)
                return nullptr;
            *putRoom_.fill = fill + n;
            return *putRoom_.area + fill;
        }
        return putsRuns_ ? PutBufferedRun(n) : nullptr;
    }

    // A write buffer a stream lends room of, described so that PutRun lends
    // it without a call: where the buffer's area begins (read at each
    // request: the area may move between them), how many of its bytes are
    // used, and its size. Room is lent only when bytes stay free after it.
    struct PutRoom {
        uint8_t* const* area = nullptr;
        int32_t* fill = nullptr;
        int32_t size = 0;
    };

    // A reference held in a member of class T (an Object subclass). Reading
    // refuses an object that is not kind of T with error 4, so a member is
    // never given an object of the wrong class.
    template <class T>
    void ObjectRefOf(T** member, bool retain) {
        Object* raw = *member;
        const bool reading = IsReading();
        ObjectRef(&raw, reading ? false : retain);
        if (reading) {
            if (raw && !raw->IsKindOf(T::kClassId))
                RaiseKindMismatch();
            if (retain)
                RetainObj(raw);
        }
        *member = static_cast<T*>(raw);
    }
    // An owned reference held in an OPtr.
    template <class T>
    void ObjectRefOf(OPtr<T>& member) {
        T* raw = member.get();
        ObjectRefOf(&raw, false);
        if (raw != member.get())
            member = raw;
    }

protected:
    // Set by a reading stream whose TakeBufferedRun answers TakeRun.
    bool takesRuns_ = false;
    // Set by a pass that takes nothing of a null member
    // (IgnoresNullReferences).
    bool ignoresNullReferences_ = false;
    virtual const uint8_t* TakeBufferedRun(int32_t n) {
        (void)n;
        return nullptr;
    }
    // Set by a stream whose buffer PutRun lends room of directly.
    PutRoom putRoom_;
    // Set by a stream whose PutBufferedRun answers PutRun.
    bool putsRuns_ = false;
    virtual uint8_t* PutBufferedRun(int32_t n) {
        (void)n;
        return nullptr;
    }

private:
    [[noreturn]] static void RaiseKindMismatch();
};

// A pass over objects' fields that only follows references: every transfer
// but ObjectRef (which each pass defines) does nothing, and nothing is kept
// of the instances met.
template <class Base>
class ReferenceOnlyPass : public Base {
public:
    using Base::Base;

    bool IsReading() const override { return false; }
    bool IsCollecting() const override { return true; }
    void Bytes(int32_t, void*) override {}
    void Chars(int32_t, char*) override {}
    void ClassRef(int32_t*) override {}
    void CString(char*, int32_t) override {}
    void Double(double*) override {}
    void Doubles(int32_t, double*) override {}
    void Long(Fixed*) override {}
    void Longs(int32_t, Fixed*) override {}
    void LongB(int32_t*) override {}
    void LongsB(int32_t, int32_t*) override {}
    void Records16(int32_t, Record16*) override {}
    void Handle(iw::Handle*) override {}
    void LongC(int32_t*) override {}
    void LongsC(int32_t, int32_t*) override {}
    void Matrix(FixedMatrix*) override {}
    void PString(uint8_t*, int32_t) override {}
    void Short(int16_t*) override {}
    void Shorts(int32_t, int16_t*) override {}
    void LongD(uint32_t*) override {}
    void LongsD(int32_t, uint32_t*) override {}
    void ShortsB(int32_t, uint16_t*) override {}
    void ShortB(uint16_t*) override {}
    void ShortsC(int32_t, int16_t*) override {}
    void WString(char16_t*, int32_t) override {}
    void RegisterInstance(Object*) override {}
};

}  // namespace iw

#include "Core/Db/Path.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <tmmintrin.h>
#define IW_PATH_SHUFFLED_POINTS 1
#endif

#include "Core/Props/ElemPropLstRecord.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Filer.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/ReferenceListing.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Props/Prefs.h"

namespace iw {

IW_REGISTER_CLASS(Path);
[[maybe_unused]] static const bool kPathListsItsReferences =
    RegisterQuietReferenceLister<Path>(&Path::ListFiledReferences, &Element::ReadElementReferencePair);
[[maybe_unused]] static const bool kPathWritesItsRecord =
    RegisterRecordWriter(Path::kClassId, Path::RecordWriterForProcessor(), typeid(Path));
// Both of the path's writers write its element count.
[[maybe_unused]] static const bool kPathWritesItsElemCount =
    RegisterElemCountWriter(&Path::WriteRecord) && RegisterElemCountWriter(Path::RecordWriterForProcessor());

namespace {

// Open paths are stroked only unless the user asks for them to be filled.
const PrefDefault kFillOpenPaths("FillOpenPaths", "No");

inline constexpr uint8_t kMarkDrawAnchor = 0x01;

bool Retracted(const FixedPoint& handle, const FixedPoint& anchor) {
    return handle == anchor;
}

FixedPoint Map(const FixedMatrix* m, const FixedPoint& p) {
    return m ? MtxTransformPoint(*m, p.x, p.y) : p;
}

}  // namespace

void Path::FileFields(NoteableStream& stream) {
    Figure::FileFields(stream);
    int16_t words[2] = {static_cast<int16_t>(pathFlags_), count_};
    if (uint8_t* run = stream.PutRun(4)) {
        StoreBE16(run, static_cast<uint16_t>(words[0]));
        StoreBE16(run + 2, static_cast<uint16_t>(words[1]));
        return;
    }
    if (!stream.IsReading()) {
        stream.Short(&words[0]);
        stream.Short(&words[1]);
        return;
    }
    if (const uint8_t* run = stream.TakeRun(4)) {
        words[0] = static_cast<int16_t>(LoadBE16(run));
        words[1] = static_cast<int16_t>(LoadBE16(run + 2));
    } else {
        stream.Short(&words[0]);
        stream.Short(&words[1]);
    }
    if (words[1] < 0 || words[1] > kMaxPathPoints || words[1] > GetElemCount())
        Raise(err::kBadData);
    pathFlags_ = static_cast<uint16_t>(words[0]);
    count_ = words[1];
}

namespace path_detail {

// Points go through the stream in blocks of whole points, one transfer per
// block.
constexpr int32_t kPointsPerTransfer = 64;

// The two 32-bit values of a point (x, y), each most significant byte
// first, x before y, as one 64-bit store.
inline void StoreBEPair(uint8_t* b, const FixedPoint& q) {
    const uint64_t pair = (uint64_t{static_cast<uint32_t>(q.y)} << 32) | static_cast<uint32_t>(q.x);
    uint64_t stored = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Swapping all eight bytes puts y's first: the halves turn back.
        const uint64_t swapped = __builtin_bswap64(pair);
        stored = (swapped << 32) | (swapped >> 32);
    } else {
        stored = (uint64_t{static_cast<uint32_t>(q.x)} << 32) | static_cast<uint32_t>(q.y);
    }
    std::memcpy(b, &stored, sizeof stored);
}

void EncodePoint(const PathPoint& p, uint8_t* b) {
    StoreBE16(b, static_cast<uint16_t>(p.kind));
    b[2] = p.handleModes;
    StoreBEPair(b + 3, p.anchor);
    StoreBEPair(b + 11, p.in);
    StoreBEPair(b + 19, p.out);
}

void EncodeStoredPointsPortable(const PathPoint* points, int32_t k, uint8_t* out) {
    for (int32_t j = 0; j < k; ++j)
        EncodePoint(points[j], out + j * kStoredPointBytes);
}

void EncodeFixedFieldsPortable(uint32_t serial, const uint16_t (&words)[6], uint8_t* out) {
    StoreBE32(out, serial);
    for (int32_t i = 0; i < 6; ++i)
        StoreBE16(out + 4 + 2 * i, words[i]);
}

#if IW_PATH_SHUFFLED_POINTS
// The stored point is the point's own 28 bytes without the marks byte (its
// third), each number's bytes turned around: stored bytes 0 to 14 come from the
// point's first 16 bytes, stored bytes 11 to 26 (the two handles) from its
// bytes 12 to 27, so that each point takes two loads, two shuffles and two
// stores, none of them past the point's own bytes.
static_assert(offsetof(PathPoint, kind) == 0 && offsetof(PathPoint, marks) == 2 &&
              offsetof(PathPoint, handleModes) == 3 && offsetof(PathPoint, anchor) == 4 &&
              offsetof(PathPoint, in) == 12 && offsetof(PathPoint, out) == 20 && sizeof(FixedPoint) == 8 &&
              sizeof(PathPoint) == 28);

// Point j of the points from in, stored at its place from out.
[[gnu::target("ssse3"), gnu::always_inline]] inline void EncodeShuffledPoint(const uint8_t* in, uint8_t* out,
                                                                              int32_t j, __m128i front,
                                                                              __m128i back) {
    in += j * static_cast<int32_t>(sizeof(PathPoint));
    out += j * kStoredPointBytes;
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), front);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12)), back);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 11), b);
}

[[gnu::target("ssse3"), gnu::always_inline]] inline void EncodeShuffled(const PathPoint* points, int32_t k,
                                                                         uint8_t* out) {
    // The last lane (-128: zero) is overwritten by the second store.
    const __m128i front = _mm_setr_epi8(1, 0, 3, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, -128);
    const __m128i back = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    const auto* in = reinterpret_cast<const uint8_t*>(points);
    // Eight points a turn; the last eight or fewer (a path has a few) each
    // at its place without a turn of a loop, the last first. The points'
    // stored bytes do not overlap, so their order does not matter.
    for (; k > 8; k -= 8, in += 8 * sizeof(PathPoint), out += 8 * kStoredPointBytes)
        for (int32_t j = 0; j < 8; ++j)
            EncodeShuffledPoint(in, out, j, front, back);
    switch (k) {
        case 8:
            EncodeShuffledPoint(in, out, 7, front, back);
            [[fallthrough]];
        case 7:
            EncodeShuffledPoint(in, out, 6, front, back);
            [[fallthrough]];
        case 6:
            EncodeShuffledPoint(in, out, 5, front, back);
            [[fallthrough]];
        case 5:
            EncodeShuffledPoint(in, out, 4, front, back);
            [[fallthrough]];
        case 4:
            EncodeShuffledPoint(in, out, 3, front, back);
            [[fallthrough]];
        case 3:
            EncodeShuffledPoint(in, out, 2, front, back);
            [[fallthrough]];
        case 2:
            EncodeShuffledPoint(in, out, 1, front, back);
            [[fallthrough]];
        case 1:
            EncodeShuffledPoint(in, out, 0, front, back);
            break;
        default:
            break;
    }
}

[[gnu::target("ssse3")]] void EncodeStoredPointsShuffled(const PathPoint* points, int32_t k, uint8_t* out) {
    EncodeShuffled(points, k, out);
}

// The serial number and the six words side by side in one register, turned
// around by one shuffle and stored at once.
[[gnu::target("ssse3"), gnu::always_inline]] inline void EncodeFixedShuffled(uint32_t serial,
                                                                              const uint16_t (&words)[6],
                                                                              uint8_t* out) {
    __m128i v = _mm_cvtsi32_si128(static_cast<int>(serial));
    v = _mm_insert_epi16(v, words[0], 2);
    v = _mm_insert_epi16(v, words[1], 3);
    v = _mm_insert_epi16(v, words[2], 4);
    v = _mm_insert_epi16(v, words[3], 5);
    v = _mm_insert_epi16(v, words[4], 6);
    v = _mm_insert_epi16(v, words[5], 7);
    const __m128i order = _mm_setr_epi8(3, 2, 1, 0, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, order));
}

// EncodeFixedShuffled for the serial number and the first two words as
// eight bytes at low and the other four words as eight at high, in memory
// order: the register holds what EncodeFixedShuffled inserts.
[[gnu::target("ssse3"), gnu::always_inline]] inline void EncodeFixedLoaded(const uint8_t* low, const uint8_t* high,
                                                                            uint8_t* out) {
    const __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(high)));
    const __m128i order = _mm_setr_epi8(3, 2, 1, 0, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, order));
}

[[gnu::target("ssse3")]] void EncodeFixedFieldsShuffled(uint32_t serial, const uint16_t (&words)[6], uint8_t* out) {
    EncodeFixedShuffled(serial, words, out);
}

bool ProcessorShufflesBytes() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}

const bool kShufflesBytes = ProcessorShufflesBytes();
#else
bool ProcessorShufflesBytes() {
    return false;
}
#endif

void EncodeStoredPoints(const PathPoint* points, int32_t k, uint8_t* out) {
#if IW_PATH_SHUFFLED_POINTS
    if (kShufflesBytes) {
        EncodeStoredPointsShuffled(points, k, out);
        return;
    }
#endif
    EncodeStoredPointsPortable(points, k, out);
}

void EncodeFixedFields(uint32_t serial, const uint16_t (&words)[6], uint8_t* out) {
#if IW_PATH_SHUFFLED_POINTS
    if (kShufflesBytes) {
        EncodeFixedFieldsShuffled(serial, words, out);
        return;
    }
#endif
    EncodeFixedFieldsPortable(serial, words, out);
}

void DecodePoint(const uint8_t* b, PathPoint& p) {
    p.kind = static_cast<int16_t>(LoadBE16(b));
    p.handleModes = b[2];
    p.marks = 0;
    p.anchor = {static_cast<Fixed>(LoadBE32(b + 3)), static_cast<Fixed>(LoadBE32(b + 7))};
    p.in = {static_cast<Fixed>(LoadBE32(b + 11)), static_cast<Fixed>(LoadBE32(b + 15))};
    p.out = {static_cast<Fixed>(LoadBE32(b + 19)), static_cast<Fixed>(LoadBE32(b + 23))};
}

}  // namespace path_detail

void Path::ListFiledReferences(Fileable& object, NoteableStream& stream) {
    static_cast<Path&>(object).ListElementReferences(stream);
}

namespace path_detail {

// The fixed fields of a path's record: the element's serial number and two
// words, the figure's two words and the path's two (Element, Figure and
// Path::FileFields).
constexpr int32_t kFixedRecordBytes = 16;

// The point encoders the record writer is made with, each with the
// encoder of the fixed fields that come before the points: the element's
// serial number (32 bits), its flags and index in its parent, the figure's
// flatness and reserved word, the path's flags and point count (16 bits
// each), most significant bytes first.
struct PortableEncoder {
    static constexpr bool kLoadsFixedInPlace = false;
    static void Encode(const PathPoint* points, int32_t k, uint8_t* out) { EncodeStoredPointsPortable(points, k, out); }
    static void EncodeFixed(uint8_t* out, uint32_t serial, const uint16_t (&words)[6]) {
        EncodeFixedFieldsPortable(serial, words, out);
    }
};

#if IW_PATH_SHUFFLED_POINTS
struct ShuffledEncoder {
    static constexpr bool kLoadsFixedInPlace = true;
    [[gnu::target("ssse3")]] static void Encode(const PathPoint* points, int32_t k, uint8_t* out) {
        EncodeShuffled(points, k, out);
    }
    [[gnu::target("ssse3")]] static void EncodeFixed(uint8_t* out, uint32_t serial, const uint16_t (&words)[6]) {
        EncodeFixedShuffled(serial, words, out);
    }
    // The serial number and the two words after it from element, the four
    // words from figure (each eight bytes in place), as EncodeFixed stores
    // them.
    [[gnu::target("ssse3")]] static void EncodeFixedInPlace(uint8_t* out, const uint8_t* element,
                                                            const uint8_t* figure) {
        EncodeFixedLoaded(element, figure, out);
    }
};
#endif

}  // namespace path_detail

template <class Encoder>
inline void Path::WriteRecordWith(Path& path, Filer& filer) {
    if (!WriteRecordQuickly<Encoder, true>(path, filer, nullptr, nullptr, true, false)) [[unlikely]]
        path.WriteRecordInParts<Encoder>(filer);
}

template <class Encoder, bool kNoted>
inline bool Path::WriteRecordQuickly(Path& path, Filer& filer, Object* const* met, Object* const* metEnd,
                                     bool recordEdges, bool steady) {
    // The element count first, as the records pass would write it (the
    // writer is registered as writing it); then
    // Element::FileElementReferences in the write pass (the write stream's
    // ObjectRef hands each member's object to WriteObject: the attribute
    // list, then the parent), then the fixed fields and the points
    // (FileFields, FileElements): what the write stream stores field by
    // field there, in one run of the filer's buffer with one test for room
    // when both references take WriteObject's quick way, as they nearly
    // always do, and the points fit the first block of them, as nearly all
    // paths' do. The stream's PutRun lends the same room. The met
    // references are the filer's when kNoted, else [met, metEnd), and then
    // the pair must be all of them (a run writer's quick way writes exactly
    // its record's met references), its edges are recorded only when
    // recordEdges (else they are left implicit), and steady is the run
    // writer's (RecordQuickWriter).
    Object* const attrList = path.Element::GetAttrList();
    Object* const parent = path.Element::GetParent();
    Filer::QuickObjectPair pair{0, 0};
    if constexpr (kNoted)
        pair = filer.TestQuickObjectPair(attrList, parent);
    if (kNoted ? pair.first > 0 : filer.FindQuickObjectPair<true>(met, metEnd, attrList, parent, pair, steady))
        [[likely]] {
        const int32_t elems = path.GetElemCount();
        // The filer's generation is its write stream's.
        const int32_t n = filer.GetVersion() >= 4 ? path.count_ : elems;
        if (elems <= 0xFFFF && n <= path_detail::kPointsPerTransfer) [[likely]] {
            const int32_t runBytes = path_detail::kFixedRecordBytes + n * path_detail::kStoredPointBytes;
            const auto count = static_cast<uint16_t>(elems);
            if (uint8_t* run = kNoted ? filer.PutCountedRecordObjectPairAndRun(count, pair, runBytes)
                                      : filer.PutCountedRunRecordObjectPairAndRun(count, pair, runBytes, recordEdges))
                [[likely]] {
                path.EncodeRun<Encoder>(run, n);
                return true;
            }
        }
    }
    return false;
}

template <class Encoder>
[[gnu::noinline]] void Path::WriteRecordInParts(Filer& filer) {
    const int32_t elems = GetElemCount();
    if (elems > 0xFFFF)
        Raise(err::kWriteFailed);
    const int32_t n = filer.GetVersion() >= 4 ? count_ : elems;
    filer.WriteShort(static_cast<int16_t>(elems));
    Object* const attrList = Element::GetAttrList();
    Object* const parent = Element::GetParent();
    if (!filer.WriteRecordObjectPair(attrList, parent)) {
        filer.WriteObject(attrList);
        filer.WriteObject(parent);
    }
    const int32_t firstBlock = std::min(n, path_detail::kPointsPerTransfer);
    const int32_t runBytes = path_detail::kFixedRecordBytes + firstBlock * path_detail::kStoredPointBytes;
    if (uint8_t* run = filer.PutBuffered(runBytes)) {
        EncodeRun<Encoder>(run, firstBlock);
    } else {
        // The run meets the end of the buffer (once a buffer's worth of
        // records).
        WriteRunThroughBuffer<Encoder>(filer, firstBlock);
    }
    if (firstBlock < n)
        WritePointBlocks<Encoder>(filer, firstBlock, n);
}

template <class Encoder>
inline void Path::EncodeRun(uint8_t* run, int32_t firstBlock) const {
    if constexpr (Encoder::kLoadsFixedInPlace) {
        // The serial number, flags and index in parent lie side by side in
        // the element, as do the flatness, the reserved word, the path's
        // flags and count in the figure and path: then the fixed fields are
        // two loads of eight bytes in their stored order. The test is of
        // offsets within the object, answered when the code is made.
        const auto* element = reinterpret_cast<const uint8_t*>(SerialInPlace());
        const auto* figure = reinterpret_cast<const uint8_t*>(FlatnessInPlace());
        if (reinterpret_cast<const uint8_t*>(FlagsInPlace()) == element + 4 &&
            reinterpret_cast<const uint8_t*>(IndexInParentInPlace()) == element + 6 &&
            reinterpret_cast<const uint8_t*>(ReservedWordInPlace()) == figure + 2 &&
            reinterpret_cast<const uint8_t*>(&pathFlags_) == figure + 4 &&
            reinterpret_cast<const uint8_t*>(&count_) == figure + 6) {
            Encoder::EncodeFixedInPlace(run, element, figure);
            Encoder::Encode(Points(), firstBlock, run + path_detail::kFixedRecordBytes);
            return;
        }
    }
    const uint16_t words[6] = {GetFlags(),
                               GetIndexInParent(),
                               static_cast<uint16_t>(GetFlatness()),
                               static_cast<uint16_t>(GetReservedWord()),
                               pathFlags_,
                               static_cast<uint16_t>(count_)};
    Encoder::EncodeFixed(run, static_cast<uint32_t>(GetSerial()), words);
    Encoder::Encode(Points(), firstBlock, run + path_detail::kFixedRecordBytes);
}

template <class Encoder>
[[gnu::noinline]] void Path::WriteRunThroughBuffer(Filer& filer, int32_t firstBlock) const {
    // Encoded aside and handed to the buffer in one transfer, which fills
    // and hands on the buffer where the transfers field by field would.
    uint8_t run[path_detail::kFixedRecordBytes + path_detail::kPointsPerTransfer * path_detail::kStoredPointBytes];
    EncodeRun<Encoder>(run, firstBlock);
    filer.WriteBytes(path_detail::kFixedRecordBytes + firstBlock * path_detail::kStoredPointBytes, run);
}

template <class Encoder>
[[gnu::noinline]] void Path::WritePointBlocks(Filer& filer, int32_t first, int32_t n) const {
    // WriteStoredPoints through the filer itself.
    const PathPoint* points = Points();
    uint8_t block[path_detail::kStoredPointBytes * path_detail::kPointsPerTransfer];
    for (; first < n; first += path_detail::kPointsPerTransfer) {
        const int32_t k = std::min(n - first, path_detail::kPointsPerTransfer);
        uint8_t* room = filer.PutBuffered(k * path_detail::kStoredPointBytes);
        Encoder::Encode(points + first, k, room ? room : block);
        if (!room)
            filer.WriteBytes(k * path_detail::kStoredPointBytes, block);
    }
}

void Path::WriteRecord(Fileable& object, Filer& filer, NoteableStream&) {
    WriteRecordWith<path_detail::PortableEncoder>(static_cast<Path&>(object), filer);
}

#if IW_PATH_SHUFFLED_POINTS
// Made with SSSE3 and everything it calls in this file but the two rare
// ways (which are not inlined) inlined into it, so that the shuffles need
// no call of their own.
[[gnu::target("ssse3"), gnu::flatten]] void Path::WriteRecordShuffled(Fileable& object, Filer& filer,
                                                                      NoteableStream&) {
    WriteRecordWith<path_detail::ShuffledEncoder>(static_cast<Path&>(object), filer);
}
#endif

template <class Encoder>
[[gnu::always_inline]] inline bool Path::WriteRunRecordQuickly(Fileable& object, Filer& filer, Object* const* met,
                                                              const ListedObject& entry, bool recordEdges,
                                                              bool steady) {
    return WriteRecordQuickly<Encoder, false>(static_cast<Path&>(object), filer, met + entry.metBegin,
                                              met + entry.metEnd, recordEdges, steady);
}

template <class Encoder>
void Path::WriteRunRecordInParts(Fileable& object, Filer& filer, NoteableStream&) {
    static_cast<Path&>(object).WriteRecordInParts<Encoder>(filer);
}

namespace {

// The list's quick way for the run writers (Filer::WriteRecordRun), and
// its writer itself, inline.
[[gnu::always_inline]] inline bool WriteElemPropLstRecordQuickly(Fileable& object, Filer& filer, Object* const*,
                                                                 const ListedObject& entry, bool, bool) {
    // Its quick way writes two null references: it is the run writer's
    // only for a list whose walk met no reference (most lists: no parent).
    return entry.metBegin == entry.metEnd && ElemPropLst::WriteRecordQuickly(object, filer);
}

void WriteElemPropLstRecord(Fileable& object, Filer& filer, NoteableStream&) {
    ElemPropLst::WriteRecordInline(object, filer);
}

}  // namespace

size_t Path::WriteRecordRun(Filer& filer, const RecordRun& run, size_t i) {
    using path_detail::PortableEncoder;
    return filer.WriteRecordRun<&Path::WriteRecord, &ElemPropLst::WriteRecord,
                                &Path::WriteRunRecordQuickly<PortableEncoder>, &WriteElemPropLstRecordQuickly,
                                &Path::WriteRunRecordInParts<PortableEncoder>, &WriteElemPropLstRecord>(run, i);
}

#if IW_PATH_SHUFFLED_POINTS
[[gnu::target("ssse3"), gnu::flatten]] size_t Path::WriteRecordRunShuffled(Filer& filer, const RecordRun& run,
                                                                            size_t i) {
    using path_detail::ShuffledEncoder;
    return filer.WriteRecordRun<&Path::WriteRecordShuffled, &ElemPropLst::WriteRecord,
                                &Path::WriteRunRecordQuickly<ShuffledEncoder>, &WriteElemPropLstRecordQuickly,
                                &Path::WriteRunRecordInParts<ShuffledEncoder>, &WriteElemPropLstRecord>(run, i);
}
#endif

bool Path::RegisterRecordRunWriters() {
#if IW_PATH_SHUFFLED_POINTS
    if (path_detail::ProcessorShufflesBytes() &&
        !Filer::RegisterRecordRunWriter(&WriteRecordShuffled, &ElemPropLst::WriteRecord, &WriteRecordRunShuffled))
        return false;
#endif
    return Filer::RegisterRecordRunWriter(&WriteRecord, &ElemPropLst::WriteRecord, &WriteRecordRun);
}

// A drawing's paths and their property lists alternate in the records
// pass: their runs are written with the path's writer inlined.
[[maybe_unused]] static const bool kPathWritesItsRuns = Path::RegisterRecordRunWriters();

RecordWriter Path::RecordWriterForProcessor() {
#if IW_PATH_SHUFFLED_POINTS
    if (path_detail::ProcessorShufflesBytes())
        return &WriteRecordShuffled;
#endif
    return &WriteRecord;
}

void Path::WriteStoredPoints(NoteableStream& stream, int32_t first, int32_t n) const {
    const PathPoint* points = Points();
    uint8_t block[path_detail::kStoredPointBytes * path_detail::kPointsPerTransfer];
    for (; first < n; first += path_detail::kPointsPerTransfer) {
        const int32_t k = std::min(n - first, path_detail::kPointsPerTransfer);
        // Encoded straight into the stream's room when it lends some, else
        // into block and handed over. A field at a time: the walk is what
        // the record writer, with its encoder, is held against.
        uint8_t* room = stream.PutRun(k * path_detail::kStoredPointBytes);
        path_detail::EncodeStoredPointsPortable(points + first, k, room ? room : block);
        if (!room)
            stream.Bytes(k * path_detail::kStoredPointBytes, block);
    }
}

void Path::FileElements(NoteableStream& stream) {
    if (stream.IsCollecting())
        return;
    const int32_t n = stream.GetVersion() >= 4 ? count_ : GetElemCount();
    if (!stream.IsReading()) {
        WriteStoredPoints(stream, 0, n);
        return;
    }
    PathPoint* points = Points();
    uint8_t block[path_detail::kStoredPointBytes * path_detail::kPointsPerTransfer];
    for (int32_t first = 0; first < n; first += path_detail::kPointsPerTransfer) {
        const int32_t k = std::min(n - first, path_detail::kPointsPerTransfer);
        // Reading decodes the points where the stream holds them when it
        // has the whole block at hand, without the copy into block.
        const uint8_t* stored = stream.TakeRun(k * path_detail::kStoredPointBytes);
        if (!stored) {
            stream.Bytes(k * path_detail::kStoredPointBytes, block);
            stored = block;
        }
        for (int32_t j = 0; j < k; ++j)
            path_detail::DecodePoint(stored + j * path_detail::kStoredPointBytes, points[first + j]);
    }
}

Object* Path::Clone() const {
    auto* copy = static_cast<Path*>(Figure::Clone());
    for (int16_t i = 0; i < copy->count_; ++i)
        copy->Points()[i].marks &= static_cast<uint8_t>(~kMarkDrawAnchor);
    return copy;
}

void Path::SwapMembers(Object& other) {
    Figure::SwapMembers(other);
    auto& o = static_cast<Path&>(other);
    std::swap(pathFlags_, o.pathFlags_);
    std::swap(count_, o.count_);
    std::swap(changeBox_, o.changeBox_);
    std::swap(continuationEnd_, o.continuationEnd_);
}

void Path::GetTag(TagId id, TagValue* value) const {
    if (!value)
        return;
    auto* self = const_cast<Path*>(this);
    if (id == kPathWhollySelectedTag) {
        *value = TagValue::Bool(self->IsWholeSelected());
        return;
    }
    if (id == kPathSelectedCountTag) {
        *value = TagValue::Int(self->CountSelectedPoints());
        return;
    }
    Figure::GetTag(id, value);
}

void Path::AppendPointFast(const PathPoint& point, bool recompute) {
    if (count_ >= kMaxPathPoints)
        Raise(err::kPathTooBig);
    if (count_ + 1 > GetElemCount())
        ReservePoints(static_cast<int16_t>(count_ + 1));
    Points()[count_] = point;
    ++count_;
    if (recompute)
        RefreshAutoHandlesAround(static_cast<int16_t>(count_ - 1), static_cast<int16_t>(count_ - 1));
}

void Path::AppendPointXformed(const FixedMatrix* matrix, const PathPoint& point) {
    PathPoint p = point;
    if (matrix) {
        p.anchor = MtxTransformPoint(*matrix, p.anchor.x, p.anchor.y);
        p.in = MtxTransformPoint(*matrix, p.in.x, p.in.y);
        p.out = MtxTransformPoint(*matrix, p.out.x, p.out.y);
    }
    InsertPoint(count_, p, true);
}

void Path::Reset(int16_t count) {
    pathFlags_ &= static_cast<uint16_t>(~kPathClosed);
    count = std::clamp<int16_t>(count, 0, kMaxPathPoints);
    ReservePoints(count);
    count_ = count;
}

int16_t Path::NextPointIndex(int16_t index) const {
    if (index < 0 || index >= count_)
        return -1;
    if (index + 1 < count_)
        return static_cast<int16_t>(index + 1);
    return (pathFlags_ & kPathClosed) ? 0 : -1;
}

int16_t Path::PrevPointIndex(int16_t index) const {
    if (index < 0 || index >= count_)
        return -1;
    if (index > 0)
        return static_cast<int16_t>(index - 1);
    return (pathFlags_ & kPathClosed) ? static_cast<int16_t>(count_ - 1) : -1;
}

void Path::NoteChange(const FixedRect& box) {
    const bool empty = changeBox_.x0 > changeBox_.x1 || changeBox_.y0 > changeBox_.y1;
    if (empty) {
        changeBox_ = box;
        return;
    }
    changeBox_.x0 = std::min(changeBox_.x0, box.x0);
    changeBox_.y0 = std::min(changeBox_.y0, box.y0);
    changeBox_.x1 = std::max(changeBox_.x1, box.x1);
    changeBox_.y1 = std::max(changeBox_.y1, box.y1);
}

bool Path::TakeChangeBox(FixedRect* out) {
    const FixedRect box = std::exchange(changeBox_, kEmptyChangeBox);
    if (box.x0 > box.x1 || box.y0 > box.y1)
        return false;
    if (out)
        *out = box;
    return true;
}

void Path::SetupTrack(Object* fill, Object* stroke, Object* parent, bool closed, int16_t count, PropLst* list) {
    Attach(parent, list);
    if (!list) {
        if (fill)
            SetAttr(PropKey(Key::kFill), fill);
        if (stroke)
            SetAttr(PropKey(Key::kStroke), stroke);
    }
    pathFlags_ = kPathEvenOdd;
    if (closed)
        pathFlags_ |= kPathClosed;
    if (GetPrefBool("FillOpenPaths"))
        pathFlags_ |= kPathFillOpen;
    ReservePoints(count);
    count_ = count;
}

void Path::PointKindAccess(uint16_t* word, bool get) {
    if (!word)
        return;
    if (get)
        *word = pathFlags_;
    else
        pathFlags_ = *word;
}

void Path::ReservePoints(int16_t n) {
    const int32_t capacity = (std::max<int32_t>(n, 0) + 3) & ~3;
    if (capacity == GetElemCount())
        return;
    if (capacity > 0 && !SetElemCount(capacity))
        Raise(err::kMemory);
    if (capacity == 0)
        SetElemCount(0);
}

void Path::AccessPoint(int16_t index, PathPoint* point, bool get) {
    if (index >= count_)
        index = static_cast<int16_t>(count_ - 1);
    if (index < 0 || !point)
        return;
    if (get) {
        *point = Points()[index];
        return;
    }
    Points()[index] = *point;
    InvalidateBBox();
}

void Path::InsertPoint(int16_t index, const PathPoint& point, bool recompute) {
    if (count_ >= kMaxPathPoints)
        Raise(err::kPathTooBig);
    index = std::clamp<int16_t>(index, 0, count_);
    if (count_ + 1 > GetElemCount())
        ReservePoints(static_cast<int16_t>(count_ + 1));
    PathPoint* p = Points();
    std::memmove(p + index + 1, p + index, sizeof(PathPoint) * static_cast<size_t>(count_ - index));
    p[index] = point;
    ++count_;
    if (recompute)
        RefreshAutoHandlesAround(index, index);
    InvalidateBBox();
}

void Path::AppendPoint(const PathPoint& point) {
    InsertPoint(count_, point, false);
}

void Path::DeletePoint(int16_t index) {
    if (index >= 0 && index < count_) {
        PathPoint* p = Points();
        std::memmove(p + index, p + index + 1, sizeof(PathPoint) * static_cast<size_t>(count_ - index - 1));
        --count_;
        if (count_ <= 1)
            pathFlags_ &= static_cast<uint16_t>(~kPathClosed);
        InvalidateBBox();
    }
    RefreshAutoHandles();
}

void Path::SetClosed(bool closed, bool recompute) {
    pathFlags_ = closed ? (pathFlags_ | kPathClosed) : (pathFlags_ & static_cast<uint16_t>(~kPathClosed));
    if (recompute)
        RefreshAutoHandles();
    InvalidateBBox();
}

void Path::SetEvenOdd(bool on) {
    pathFlags_ = on ? (pathFlags_ | kPathEvenOdd) : (pathFlags_ & static_cast<uint16_t>(~kPathEvenOdd));
}

Object* Path::GetEffectiveFill() {
    // The attribute itself, not a subclass's own reading of GetFill (an
    // envelope answers its fill only in some states): what shows is the
    // fill the path carries.
    if ((pathFlags_ & (kPathClosed | kPathFillOpen)) == 0)
        return nullptr;
    return Figure::GetFill();
}

bool Path::IsRectangle() {
    if (!IsClosed() || count_ != 4)
        return false;
    const PathPoint* p = Points();
    for (int i = 0; i < 4; ++i)
        if (!Retracted(p[i].in, p[i].anchor) || !Retracted(p[i].out, p[i].anchor))
            return false;
    auto near = [](Fixed a, Fixed b) { return std::abs(a - b) <= 3276; };
    const FixedPoint a = p[0].anchor, b = p[1].anchor, c = p[2].anchor, d = p[3].anchor;
    return (near(a.y, b.y) && near(b.x, c.x) && near(c.y, d.y) && near(d.x, a.x)) ||
           (near(a.x, b.x) && near(b.y, c.y) && near(c.x, d.x) && near(d.y, a.y));
}

void Path::PathForAll(const FixedMatrix* matrix, OutlineSink& sink) {
    struct Plain final : CompareSink {
        OutlineSink* to = nullptr;
        void MoveTo(Fixed x, Fixed y, bool) override { to->MoveTo(x, y); }
        void LineTo(Fixed x, Fixed y, bool) override { to->LineTo(x, y); }
        void CurveTo(Fixed ax, Fixed ay, Fixed bx, Fixed by, Fixed x, Fixed y, bool) override {
            to->CurveTo(ax, ay, bx, by, x, y);
        }
        void ClosePath(bool) override { to->ClosePath(); }
    } plain;
    plain.to = &sink;
    WalkOutline(matrix, plain, nullptr);
}

int32_t Path::ForEachPoint(const FixedMatrix* matrix, bool skip, PointCallback callback, void* user) {
    if (skip)
        return 0;
    for (int16_t i = 0; i < count_; ++i) {
        const FixedPoint a = Map(matrix, Points()[i].anchor);
        if (int32_t answer = callback(a.x, a.y, user))
            return answer;
    }
    return 0;
}

void Path::TransformWhole(const TransformRecord& transform, int32_t part, int32_t flags) {
    const FixedMatrix& m = transform.matrix;
    Figure::Transform(transform, part, flags);
    if (!(m.flags & kMtxIdentity)) {
        // Every point through the automatic-handle engine with the matrix
        // for all points, so automatic handles are re-derived afterwards.
        PointEditXform xform;
        xform.unselected = m;
        xform.selected = m;
        xform.first = 0;
        RefreshAutoHandlesXformed(&xform);
    }
    changeBox_ = kEmptyChangeBox;
}

int16_t Path::CountSelectedPoints() {
    int16_t n = 0;
    for (int16_t i = 0; i < count_; ++i)
        if (Points()[i].marks & kPointSelected)
            ++n;
    return n;
}

int16_t Path::NextSelectedPoint(int16_t index) {
    for (int16_t i = static_cast<int16_t>(std::max<int16_t>(index + 1, 0)); i < count_; ++i)
        if (Points()[i].marks & kPointSelected)
            return i;
    return -1;
}

bool Path::IsWholeSelected() {
    const int16_t selected = CountSelectedPoints();
    return selected == 0 || selected == count_;
}

Element* Path::CopyMinusSelectedPoints() {
    if (CountSelectedPoints() == 0)
        return nullptr;
    const int16_t selected = CountSelectedPoints();
    if (selected == count_)
        return nullptr;
    NewGuard<Path> copy(static_cast<Path*>(Clone()));
    const bool onlyLast = selected == 1 && !IsClosed() && (Points()[count_ - 1].marks & kPointSelected);
    const bool onlyFirst = selected == 1 && !IsClosed() && (Points()[0].marks & kPointSelected);
    copy->DeleteSelectedPoints();
    if (onlyLast)
        copy->Points()[copy->count_ - 1].marks |= kPointSelected;
    else if (onlyFirst)
        copy->Points()[0].marks |= kPointSelected;
    copy->InvalidateBBox();
    return copy.Hand();
}

void Path::SelectAllPoints(bool selected) {
    for (int16_t i = 0; i < count_; ++i) {
        uint8_t& marks = Points()[i].marks;
        marks = selected ? (marks | kPointSelected) : (marks & static_cast<uint8_t>(~kPointSelected));
    }
}

int16_t Path::GetShortProp(MName* name, int32_t index) {
    if (name == PropName(Prop::kEvenOdd))
        return IsEvenOdd() ? 1 : 0;
    if (name == PropName(Prop::kClosed))
        return IsClosed() ? 1 : 0;
    if (name == PropName(Prop::kCount))
        return count_;
    if (name == PropName(Prop::kNextSelected))
        return NextSelectedPoint(static_cast<int16_t>(index < 0 ? -1 : index));
    if (name == PropName(Prop::kPointType))
        return index >= 0 && index < count_ ? Points()[index].kind : 0;
    if (name == PropName(Prop::kAutocurvature)) {
        if (index < 0 || index >= count_)
            return 0;
        const uint8_t modes = Points()[index].handleModes;
        const uint8_t out = modes & 0x7;
        const uint8_t in = (modes >> 3) & 0x7;
        const bool anyAuto = out == kHandleModeAuto || in == kHandleModeAuto;
        const bool anyFixed = out == kHandleModeFixed || in == kHandleModeFixed;
        return anyAuto && !anyFixed ? 1 : 0;
    }
    return Figure::GetShortProp(name, index);
}

void Path::SetShortProp(MName* name, int32_t index, int16_t value) {
    if (name == PropName(Prop::kEvenOdd))
        SetEvenOdd(value != 0);
    else if (name == PropName(Prop::kClosed))
        SetClosed(value != 0, true);
    else if (name == PropName(Prop::kPointType)) {
        if (index >= 0 && index < count_) {
            const auto i = static_cast<int16_t>(index);
            PathPoint& p = Points()[i];
            p.kind = value;
            const uint8_t outMode = p.handleModes & 0x7, inMode = (p.handleModes >> 3) & 0x7;
            const int kind = value & 0xF;
            // The handles set by hand are put back under the new kind's
            // constraint; then the automatic ones follow.
            if (kind == 1) {
                if (inMode != kHandleModeAuto)
                    SetHandle(i, true, p.in);
                if (outMode != kHandleModeAuto)
                    SetHandle(i, false, Points()[i].out);
            } else if (kind == 2) {
                if (inMode != kHandleModeAuto)
                    SetHandle(i, true, p.in);
                else if (outMode != kHandleModeAuto)
                    SetHandle(i, false, p.out);
            }
            RefreshAutoHandles();
        }
    } else if (name == PropName(Prop::kAutocurvature)) {
        if (index >= 0 && index < count_) {
            uint8_t& modes = Points()[index].handleModes;
            modes = static_cast<uint8_t>((modes & 0xC0) | (value ? kHandlesAutomatic : kHandlesFixed));
            RefreshAutoHandlesAround(static_cast<int16_t>(index), static_cast<int16_t>(index));
            InvalidateBBox();
        }
    } else {
        Figure::SetShortProp(name, index, value);
    }
}

void Path::GetPointProp(MName* name, int32_t index, FixedPoint* out) {
    if (!out)
        return;
    *out = FixedPoint{0, 0};
    if (index < 0 || index >= count_)
        return;
    const PathPoint& p = Points()[index];
    if (name == PropName(Prop::kLocation))
        *out = p.anchor;
    else if (name == PropName(Prop::kBcp1Location))
        *out = p.in;
    else if (name == PropName(Prop::kBcp2Location))
        *out = p.out;
}

void Path::SetPointProp(MName* name, int32_t index, Fixed x, Fixed y) {
    if (index < 0 || index >= count_)
        return;
    PathPoint& p = Points()[index];
    if (name == PropName(Prop::kLocation)) {
        const Fixed dx = x - p.anchor.x;
        const Fixed dy = y - p.anchor.y;
        p.anchor = FixedPoint{x, y};
        p.in = FixedPoint{p.in.x + dx, p.in.y + dy};
        p.out = FixedPoint{p.out.x + dx, p.out.y + dy};
        RefreshAutoHandles();
    } else if (name == PropName(Prop::kBcp1Location)) {
        SetHandle(static_cast<int16_t>(index), true, FixedPoint{x, y});
    } else if (name == PropName(Prop::kBcp2Location)) {
        SetHandle(static_cast<int16_t>(index), false, FixedPoint{x, y});
    } else {
        return;
    }
    InvalidateBBox();
}

Path* NewPath() {
    return NewObject<Path>();
}

PathPoint MakeCornerPoint(Fixed x, Fixed y) {
    PathPoint p;
    p.handleModes = kHandlesFixed;
    p.anchor = p.in = p.out = FixedPoint{x, y};
    return p;
}

Path* NewRectPath(const FixedRect& r, Object* parent) {
    return NewObjectWith<Path>([&](Path& path) {
        path.SetupTrack(nullptr, nullptr, parent, true, 0, nullptr);
        path.SetEvenOdd(false);
        path.AppendPoint(MakeCornerPoint(r.x0, r.y0));
        path.AppendPoint(MakeCornerPoint(r.x1, r.y0));
        path.AppendPoint(MakeCornerPoint(r.x1, r.y1));
        path.AppendPoint(MakeCornerPoint(r.x0, r.y1));
    });
}

void Path::CallPointCb(DrawEnv* env, int16_t, int16_t shape, Fixed x, Fixed y) {
    if (env)
        env->DrawHandle(shape, x, y);
}

}  // namespace iw

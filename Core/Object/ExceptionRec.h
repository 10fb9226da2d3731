#pragma once
// The one exception type thrown inside the main program: an error code in the
// style of classic operating-system error numbers and a context code (0 unless
// the thrower fills it). The main loop turns it into an alert; documents and
// callers rely on the numbers below, so they never change.

#include <cstdint>
#include <exception>

namespace iw {

namespace err {
inline constexpr int32_t kAssertion = -1;              // assertion failure
inline constexpr int32_t kCancel = 0;                  // silent cancel by the user; Swap of an oversized object
inline constexpr int32_t kBadData = 4;                 // damaged or foreign document data
inline constexpr int32_t kNoUsablePaper = 6;           // a printer description without a usable paper
inline constexpr int32_t kWrongGeneration = 7;         // wrong container generation or header version
inline constexpr int32_t kTraversalStack = 10;         // element traversal stack full or empty
inline constexpr int32_t kBadIptcPreview = 14;         // IPTC preview that is not an 8-bit uncompressed BMP
inline constexpr int32_t kSyntaxError = 18;            // a token of another kind where the grammar needs one; read past the end
inline constexpr int32_t kCompositeTooBig = 22;        // composite path over 32000 points
inline constexpr int32_t kPathTooBig = 23;             // path over 32000 points
inline constexpr int32_t kOutsideDocument = 34;        // rectangle outside the document bounds
inline constexpr int32_t kPostErrorFull = 36;          // the pending-error list is full
inline constexpr int32_t kRunaway = 47;                // runaway trace, length walk or sample overflow
inline constexpr int32_t kViewListFull = 52;           // the document's view list is full: no further window
inline constexpr int32_t kNotPersistable = 60;         // reference to a non-persistable object while saving
inline constexpr int32_t kSwapSizeMismatch = 68;       // Swap of objects of different sizes
inline constexpr int32_t kWriteFailed = 74;            // file write failed
inline constexpr int32_t kStringTooLong = -103;        // 8-bit string of 32768 characters or more
inline constexpr int32_t kMemory = -108;               // memory exhausted, creation failed, resource missing
inline constexpr int32_t kStreamNotOpen = -200;        // stream not open
inline constexpr int32_t kReadPastEnd = -201;          // read past the end of a stream
inline constexpr int32_t kSeekPastEnd = -203;          // seek past the end of a stream
inline constexpr int32_t kFileFailed = 1005;           // file open, read, seek, create, delete or move failed
inline constexpr int32_t kFirstAllocFailure = -1100;   // the first allocation failure of the process
inline constexpr int32_t kBadPath = 8200;              // bad path record or no current contour
inline constexpr int32_t kPathCancel = 8201;           // user cancel in the path library (thrown on as 0)
inline constexpr int32_t kBadPoolBlock = 8203;         // corrupt path pool block

// Context codes.
inline constexpr int32_t kStartUpContext = 0xC80001;   // a start-up failure that carried no context
}  // namespace err

class ExceptionRec : public std::exception {
public:
    explicit ExceptionRec(int32_t code, int32_t context = 0) noexcept : code_(code), context_(context) {}

    int32_t code() const noexcept { return code_; }
    int32_t context() const noexcept { return context_; }
    const char* what() const noexcept override { return "Inkwright ExceptionRec"; }

private:
    int32_t code_;
    int32_t context_;
};

// Throws ExceptionRec(code, context). Out of line so that call sites stay small.
[[noreturn]] void Raise(int32_t code, int32_t context = 0);

}  // namespace iw

#pragma once
// The path builder: one global accumulator that turns an outline walk
// (Element::PathForAll) into a polyline with the length of every piece.
// Curves are flattened into at most 64 points; subpaths are separated by the
// point (0x80000000, 0x80000000), and pieces touching a separator have
// length 0. Nested users save and restore the current buffer.

#include <cstdint>
#include <vector>

#include "Core/Props/ElementTypes.h"
#include "Core/Math/FixedMath.h"

namespace iw {

inline constexpr Fixed kPathBuilderSeparator = static_cast<Fixed>(0x80000000u);
inline constexpr Fixed kPathBuilderLengthOverflow = 0x7FFF0000;

struct PathBuilderBuffer {
    Fixed totalLength = 0;   // sum of the piece lengths; 0x7FFF0000 on overflow
    int32_t walkPosition = 0;
    int32_t walkState = 0;
    int32_t count = 0;
    int32_t capacity = 100;
    int32_t closed = 0;
    FixedPoint first{};
    FixedPoint subpathStart{};
    FixedPoint current{};
    bool hasLengths = false;         // the length block exists
    std::vector<Fixed> lengths;      // piece i runs from point i to point i + 1
    std::vector<FixedPoint> points;  // capacity entries, count used
};

// The saved state of the builder (PathBuilderSave, PathBuilderRestore).
struct PathBuilderState {
    PathBuilderBuffer* buffer = nullptr;
    int32_t size = 0;
};

void PathBuilderNew();
void PathBuilderMoveTo(Fixed x, Fixed y);
void PathBuilderLineTo(Fixed x, Fixed y);
void PathBuilderCurveTo(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3);
void PathBuilderClose();
// Hands the finished buffer to the caller; no current buffer is left.
PathBuilderBuffer* PathBuilderDetach();
void PathBuilderFree(PathBuilderBuffer* buffer);
PathBuilderBuffer* PathBuilderCopy(const PathBuilderBuffer* buffer);
void PathBuilderDiscard();
void PathBuilderSave(PathBuilderState* state);
void PathBuilderRestore(const PathBuilderState& state);
// The current buffer, or none.
PathBuilderBuffer* PathBuilderCurrent();

// A sink feeding an outline walk into the builder.
class PathBuilderSink final : public OutlineSink {
public:
    void MoveTo(Fixed x, Fixed y) override { PathBuilderMoveTo(x, y); }
    void LineTo(Fixed x, Fixed y) override { PathBuilderLineTo(x, y); }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        PathBuilderCurveTo(c1x, c1y, c2x, c2y, x, y);
    }
    void ClosePath() override { PathBuilderClose(); }
};

}  // namespace iw

#pragma once
// The clean-up of traced outlines over lists of paths. The point-level
// operations (blend steps, straightening, offsetting, paths from integer
// points, insetting) are static members of Path.

namespace iw {

class MList;

// The white paths of the list, each with the first other path whose box
// holds its box, are combined into one even-odd element with the first such
// path's attributes; the other paths go to the target first, in order.
void MergeWhiteHoles(MList* paths, MList* target);
// Each filled path loses its fill and takes the unfilled paths that follow
// it into one even-odd element; unfilled paths without a filled one before
// them are dropped. Nothing changes when every path has a fill.
void CombineUnfilledFollowers(MList* paths);
// The paths' outlines, each grown by 1 point, united and shrunk back: the
// list then holds the pieces of the union, with the first path's attributes.
void FuseTracedShapes(MList* paths);

}  // namespace iw

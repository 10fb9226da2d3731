#pragma once
// Ghostscript as an independent judge of the PostScript the program writes:
// runs a PostScript program through the bbox device and answers whether
// Ghostscript accepted it and the bounding box of everything it marked.

#include <string>

namespace iw::test {

struct GhostscriptBox {
    bool ok = false;       // Ghostscript ran the program without an error
    bool marked = false;   // a bounding box was reported
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // %%HiResBoundingBox, in points
    std::string messages;  // what Ghostscript printed
};

GhostscriptBox RunGhostscriptBBox(const std::string& program);

}  // namespace iw::test

#pragma once
// The pixel size of a document's active view, for commands that work to
// the resolution the user sees.

#include "Core/Math/FixedMath.h"

namespace iw {

class DocMan;

// The size of one device pixel of the document's active view in document
// units (DocumentView::GetPixelSize); 1.0 without an active view.
Fixed ActiveViewPixelSize(DocMan* document);

}  // namespace iw

#pragma once
// The document-bounds checks that take an element: they measure the
// element's transformed bounds, so they live with the elements; the
// rectangle and point checks they build on are in DocumentContext.h.

namespace iw {

class DocumentContext;
class Element;

// The element's bounds checked against the context's (34 when outside).
void CheckElementInDocBounds(DocumentContext* context, Element* element);
// The element's bounds checked against its own document's bounds.
void CheckInsertBounds(Element* element);

}  // namespace iw

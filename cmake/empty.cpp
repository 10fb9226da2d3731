// iwcore has no sources of its own yet; a static library needs one.
namespace iw { void iwcoreAnchor() {} }

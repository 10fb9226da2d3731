// Plain fills and lines seen through lenses: a copy whose colour went
// through the colour adjustments in effect, or none when they change
// nothing.

#include "Core/Object/NewGuard.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LensEffects.h"

namespace iw {

namespace basicprocs_lens_detail {

// The adjusted colour, held here; null when the lenses leave the colour as
// it is.
OPtr<Object> Adjusted(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    if (!c || !HasColorLensEffect())
        return {};
    return OPtr<Object>(ApplyLensEffectsToColor(c, nullptr, 0));
}

template <class Proc>
Procedure* AdjustedCopy(const Proc& proc) {
    OPtr<Object> color = Adjusted(proc.GetColor());
    if (!color)
        return nullptr;
    NewGuard<Proc> copy(static_cast<Proc*>(proc.Clone()));
    Object* value = color.get();
    copy->AccessColor(&value, 0, false);
    return InternOrDrop(copy.Hand());
}

}  // namespace basicprocs_lens_detail

Procedure* BasicFill::CloneAdjusted() {
    return basicprocs_lens_detail::AdjustedCopy(*this);
}

Procedure* BasicLine::CloneAdjusted() {
    return basicprocs_lens_detail::AdjustedCopy(*this);
}

}  // namespace iw

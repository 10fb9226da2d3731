#pragma once
// The texts of a list of strings read back from a container, in order, to
// compare with the list written: empty when root is not a list.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Object/MList.h"
#include "Core/Object/MString.h"

namespace iw::test {

inline std::vector<std::string> Texts(Object* root) {
    std::vector<std::string> out;
    auto* list = ObjectCast<MList>(root);
    for (int32_t i = 0; list && i < list->Count(); ++i)
        out.push_back(static_cast<MString*>(list->At(i))->GetString());
    return out;
}

}  // namespace iw::test

// The bytes of a fuzz input as a placed image element's embedded content: a
// fresh ImageImport holding them in a DataList, as a placed file's bytes are
// held. The caller keeps inputs to what an int32 length counts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Core/Db/ImageImport.h"
#include "Core/Props/Data.h"

namespace iw::fuzz {

inline OPtr<ImageImport> ImageOfInput(const uint8_t* data, size_t size) {
    OPtr<ImageImport> image(NewImageImport());
    OPtr<DataList> list(NewDataList(0));
    if (size > 0)
        list->WriteBytes(0, static_cast<int32_t>(size), data);
    image->SetData(list.get());
    return image;
}

}  // namespace iw::fuzz

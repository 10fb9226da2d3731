#pragma once
// VeltoManager: the model-side manager of the application framework, the
// base of the readers and writers of file formats, the watchers and the
// document and application managers. This is the part the readers and
// writers rely on: the data hook and the capability flags they answer.

#include <cstdint>

#include "Core/Object/Fileable.h"

namespace iw {

class MName;

class VeltoManager : public Fileable {
    IW_OBJECT_CLASS(VeltoManager, classid::kVeltoManager)
public:
    VeltoManager() = default;

    // A hook of the managers that carry data; nothing here.
    virtual void DataHook(Object* data) { (void)data; }
    // The capability flags for a data type (the file dialogs ask writers).
    virtual int32_t GetFlags(MName* dataType) {
        (void)dataType;
        return 0;
    }
};

}  // namespace iw

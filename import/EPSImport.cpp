#include "import/EPSImport.h"

#include "Core/Object/MetaClass.h"

namespace iw {

IW_REGISTER_CLASS(EPSImport);

EPSImport::~EPSImport() = default;

MName* EPSImport::GetDataType() {
    return DataTypeEPS();
}

EPSImport* NewEPSImport() {
    return NewObjectWith<EPSImport>([](EPSImport& made) { made.Init(nullptr, nullptr); });
}

MName* DataTypeEPS() {
    return DataTypeName("DataTypeEPS");
}

void UpdateImport(Import* element, int16_t mode) {
    if (!element || mode != 3)
        return;
    element->SetPreview(nullptr);
    if (element->CanPreview())
        element->CreatePreview();
}

}  // namespace iw

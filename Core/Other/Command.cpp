/*
 * Sets a command's class id, document and name, holding the document by plain pointer.
 */
#include "Core/Other/Command.h"

#include "Core/Object/MName.h"

namespace iw {

void Command::Init(int32_t classId, DocMan* document, MName* name) {
    Object::Init(classId);
    document_ = document;
    name_ = name;
}

}  // namespace iw

// The callback slots plug-in readers and writers need for their files:
// the host's streams (read, write, size, position, seek), the data types a
// plug-in declares and their match records, and the two ready-made shapes
// (rectangle, oval) a reader builds documents from.

#include <cstring>
#include <new>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/Element.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Shapes.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Props/PropLst.h"

namespace iw {

namespace callbackfiles_detail {

// A stream operation that raises answers 0.
template <class F>
int32_t Quiet(F&& body) {
    try {
        CbkMaybeFault();
        return body();
    } catch (...) {
        return 0;
    }
}

// Moves up to *count bytes through the stream (move reads or writes them and
// sets the count moved); the count answers what moved, 0 on a refusal.
template <class Move>
int32_t StreamTransfer(void* stream, int32_t* count, const void* buffer, const char* name, Move&& move) {
    const int32_t wanted = count ? *count : 0;
    if (count)
        *count = 0;
    return Quiet([&]() -> int32_t {
        MStream* s = CbkCheckStream(stream, name);
        if (!s || !count || wanted < 0 || (wanted > 0 && !buffer))
            return 0;
        int32_t moved = wanted;
        move(s, &moved);
        *count = moved;
        return 1;
    });
}

// One value of the stream into *out (0 on a refusal).
template <class Get>
int32_t StreamValue(void* stream, int32_t* out, const char* name, Get&& get) {
    if (out)
        *out = 0;
    return Quiet([&]() -> int32_t {
        MStream* s = CbkCheckStream(stream, name);
        if (!s || !out)
            return 0;
        *out = get(s);
        return 1;
    });
}

int32_t StreamRead(::IPexIwCallback*, void* stream, int32_t* count, void* buffer) {
    return StreamTransfer(stream, count, buffer, "IWIStreamRead", [&](MStream* s, int32_t* moved) {
        s->Read(moved, buffer);  // false only at the end: still an answer
    });
}

int32_t StreamWrite(::IPexIwCallback*, void* stream, int32_t* count, const void* buffer) {
    // Its messages name IWIStreamRead, as plug-ins have always seen them.
    return StreamTransfer(stream, count, buffer, "IWIStreamRead",
                          [&](MStream* s, int32_t* moved) { s->Write(moved, buffer); });
}

int32_t StreamGetPos(::IPexIwCallback*, void* stream, int32_t* size) {
    return StreamValue(stream, size, "IWIStreamGetPos", [](MStream* s) { return s->GetSize(); });
}

int32_t StreamTell(::IPexIwCallback*, void* stream, int32_t* position) {
    return StreamValue(stream, position, "IWIStreamGetPos", [](MStream* s) { return s->GetPosition(); });
}

int32_t StreamSeek(::IPexIwCallback*, void* stream, int32_t position) {
    return Quiet([&]() -> int32_t {
        MStream* s = CbkCheckStream(stream, "IWIStreamGetPos");
        return s && s->Seek(position) ? 1 : 0;
    });
}

void* NewDataTypeSlot(::IPexIwCallback*, const char* name, const char* description, int32_t codeA, int32_t word,
                      const char* extension) {
    try {
        if (!name || !*name)
            return nullptr;
        MName* type = RegisterDataType(name);
        if (!type) {
            type = FindDataType(name);
            // A type another writer serves keeps what it was declared with.
            if (!type || DataTypeHasWriter(type))
                return nullptr;
        }
        SetDataTypeDescription(type, description ? description : name);
        MatchRecord record;
        record.typeCode = uint32_t(codeA);
        record.unused = uint32_t(word);
        if (extension && std::strlen(extension) < 7)
            std::memcpy(record.pattern, extension, std::strlen(extension) + 1);
        SetDataTypeRecord(type, record);
        return type;
    } catch (...) {
        return nullptr;
    }
}

void* FindDataTypeSlot(::IPexIwCallback*, const char* name, const char* description) {
    try {
        if (!name || !*name)
            return nullptr;
        if (MName* made = RegisterDataType(name)) {
            if (description)
                SetDataTypeDescription(made, description);
            return made;
        }
        return FindDataType(name);
    } catch (...) {
        return nullptr;
    }
}

int32_t AddMatchDataSlot(::IPexIwCallback*, void* dataType, int32_t codeA, const char* extension) {
    if (!dataType) {
        CbkDebugPrint("IWIAddMatchData called with NULL dataType.\n");
        return 0;
    }
    try {
        // Only a registered type takes records; a made-up value is refused.
        MName* type = nullptr;
        for (int32_t i = 0; i < DataTypeCount() && !type; ++i)
            if (DataTypeAt(i) == dataType)
                type = DataTypeAt(i);
        if (!type)
            return 0;
        MatchRecord record;
        record.typeCode = uint32_t(codeA);
        if (extension && std::strlen(extension) < 8)
            std::memcpy(record.pattern, extension, std::strlen(extension) + 1);
        // A plug-in declares its types at every start of the host (a
        // restart from the manager among them): a record the type holds
        // already is not added again, so its pattern is listed once.
        for (int32_t i = 0, n = MatchRecordCount(type); i < n; ++i) {
            MatchRecord held;
            if (GetMatchRecord(type, i, &held) && held.typeCode == record.typeCode && held.codeB == record.codeB &&
                held.codeC == record.codeC && std::memcmp(held.pattern, record.pattern, sizeof held.pattern) == 0)
                return 1;
        }
        AddMatchRecord(type, record);
        return 1;
    } catch (...) {
        return 0;
    }
}

// A new shape with a copy of the Block's default attributes, kept alive
// until the call ends, as a handle not in the document.
template <class Make>
::ElemHandle NewShape(Make&& make) {
    try {
        CbkMaybeFault();
        Block* block = CbkGetCurrentBlock();
        if (!block)
            return nullptr;
        OPtr<Element> shape(make());
        if (!shape)
            return nullptr;
        if (PropLst* defaults = block->GetPropLst()) {
            OPtr<PropLst> own(ObjectCast<PropLst>(defaults->Clone()));
            shape->SetAttrList(own.get());
        }
        CbkKeepTillExit(shape.get());
        return reinterpret_cast<::ElemHandle>(GetElemHandle(shape.get(), false));
    } catch (...) {
        return nullptr;
    }
}

FixedRect Spanned(const PexFixedPoint& a, const PexFixedPoint& b) {
    return FixedRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

::ElemHandle NewRectSlot(::IPexIwCallback*, const PexFixedPoint* topLeft, const PexFixedPoint* bottomRight,
                         int32_t radius) {
    if (!topLeft || !bottomRight)
        return nullptr;
    return NewShape([&] {
        return static_cast<Element*>(NewRectFigure(nullptr, nullptr, radius, radius, Spanned(*topLeft, *bottomRight),
                                                   nullptr));
    });
}

::ElemHandle NewOvalSlot(::IPexIwCallback*, const PexFixedPoint* topLeft, const PexFixedPoint* bottomRight) {
    if (!topLeft || !bottomRight)
        return nullptr;
    return NewShape(
        [&] { return static_cast<Element*>(NewOval(nullptr, nullptr, Spanned(*topLeft, *bottomRight), nullptr)); });
}

}  // namespace callbackfiles_detail

void FillFileSlots(IPexIwCallbackVtbl& t) {
    using namespace callbackfiles_detail;
    t.IWIStreamRead = StreamRead;
    t.IWIStreamWrite = StreamWrite;
    t.IWIStreamGetPos = StreamGetPos;
    t.IWIStreamTell = StreamTell;
    t.IWIStreamSeek = StreamSeek;
    t.IWINewDataType = NewDataTypeSlot;
    t.IWIFindDataType = FindDataTypeSlot;
    t.IWIAddMatchData = AddMatchDataSlot;
    t.IWINewRect = NewRectSlot;
    t.IWINewOval = NewOvalSlot;
}

MStream* CbkCheckStream(void* stream, const char* name) {
    if (!IsValidObject(stream) || !static_cast<Object*>(stream)->IsKindOf(classid::kMStream)) {
        CbkDebugPrint("%s: Invalid stream passed in.\n", name);
        return nullptr;
    }
    return static_cast<MStream*>(static_cast<Object*>(stream));
}

}  // namespace iw

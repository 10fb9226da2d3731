#pragma once
// Helpers of the document manager tests: a command that counts its runs, a
// listener that records the board keys it hears, shapes placed in a
// document.

#include <string>
#include <utility>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/MName.h"
#include "Core/Db/Command.h"
#include "ElemTestUtil.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/VeltoManager.h"

namespace iw::test {

// A command that counts Do, Redo and Undo; it raises 7 from Do when asked,
// after changing nothing.
class CountingCmd : public Command {
    IW_OBJECT_CLASS(CountingCmd, classid::kCommand)
public:
    int done = 0;
    int redone = 0;
    int undone = 0;
    bool failDo = false;
    std::vector<std::string>* log = nullptr;
    void Do() override {
        if (log)
            log->push_back("Do");
        if (failDo)
            Raise(7);
        ++done;
    }
    void Redo() override {
        ++redone;
        if (log)
            log->push_back("Redo");
    }
    void Undo() override {
        ++undone;
        if (log)
            log->push_back("Undo");
    }
};

inline CountingCmd* NewCountingCmd(DocMan* doc, MName* name = nullptr) {
    return NewObjectWith<CountingCmd>([&](CountingCmd& c) { c.Init(classid::kCommand, doc, name); });
}

// Records every (board key, value) it is told of, in order, optionally
// into a shared log with a tag.
class KeyRecorder : public VeltoManager {
    IW_OBJECT_CLASS(KeyRecorder, classid::kVeltoManager)
public:
    std::vector<std::pair<std::string, Object*>> seen;
    std::vector<std::string>* log = nullptr;
    std::string tag;
    void OnSelector8(Object* key, Object* value) override {
        const std::string name(static_cast<MName*>(key)->GetText());
        seen.emplace_back(name, value);
        if (log)
            log->push_back(tag + name);
    }
    void Listen(DocMan& doc, std::initializer_list<const char*> keys) {
        SetBoard(doc.GetBoard());
        for (const char* k : keys)
            Subscribe(MNameIntern(k), selector::kManagers, false);
    }
    std::vector<std::string> Keys() const {
        std::vector<std::string> out;
        for (const auto& [k, v] : seen)
            out.push_back(k);
        return out;
    }
    int Count(const std::string& key) const {
        int n = 0;
        for (const auto& [k, v] : seen)
            n += k == key;
        return n;
    }
};

inline OPtr<KeyRecorder> NewRecorder() {
    return OPtr<KeyRecorder>(NewObject<KeyRecorder>());
}

// A rectangle path placed at the end of the layer through the document.
inline Path* PlaceRect(DocMan& doc, Element* layer, double x0, double y0, double x1, double y1) {
    OPtr<Path> p(RectPath(x0, y0, x1, y1));
    doc.InsertElement(p.get(), layer, kAppendIndex);
    return p.get();
}

// A new layer with flags appended to the document's layer list.
inline Layer* AddLayer(DocMan& doc, uint16_t flags) {
    OPtr<Layer> layer(NewLayer(flags, nullptr));
    doc.InsertElement(layer.get(), nullptr, kAppendIndex);
    return layer.get();
}

}  // namespace iw::test

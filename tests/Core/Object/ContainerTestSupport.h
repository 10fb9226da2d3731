#pragma once
// Container round trips of the tests: a whole container written with a
// plain filer of a generation, and read back.

#include <cstdint>
#include <vector>

#include "Core/Object/Filer.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "StreamTestSupport.h"

namespace iw::testing {

// The container of root, written by a filer set up for magic.
inline std::vector<uint8_t> WriteContainer(const char* magic, Object* root) {
    CPtr<Filer> filer = new Filer();
    filer->SetMagic(magic);
    OPtr<MemoryTestStream> stream = new MemoryTestStream();
    filer->Write(root, stream.get());
    return stream->bytes;
}

// The root read back from bytes by a filer set up for magic.
inline OPtr<Object> ReadContainer(const char* magic, const std::vector<uint8_t>& bytes) {
    CPtr<Filer> filer = new Filer();
    filer->SetMagic(magic);
    OPtr<MemoryTestStream> stream = new MemoryTestStream(bytes);
    return filer->Read(stream.get());
}

// A graph of lists, node i holding refs[i] in order; a member -1 is an
// object that is not persistent (held only by its list when loose is set,
// so that clearing it lets it die in the walk; held by files otherwise).
struct RefGraph {
    std::vector<OPtr<MList>> nodes;
    std::vector<OPtr<MFile>> files;

    RefGraph(const std::vector<std::vector<int>>& refs, bool loose) {
        for (size_t i = 0; i < refs.size(); ++i)
            nodes.push_back(NewMList());
        for (size_t i = 0; i < refs.size(); ++i)
            for (int target : refs[i]) {
                if (target >= 0) {
                    nodes[i]->Append(nodes[static_cast<size_t>(target)].get());
                    continue;
                }
                OPtr<MFile> file = NewMFile("x", nullptr);
                nodes[i]->Append(file.get());
                if (!loose)
                    files.push_back(file);
            }
    }
    RefGraph(const RefGraph&) = delete;
    RefGraph& operator=(const RefGraph&) = delete;
    ~RefGraph() {
        for (OPtr<MList>& node : nodes)
            node->RemoveAll();
    }
};

}  // namespace iw::testing

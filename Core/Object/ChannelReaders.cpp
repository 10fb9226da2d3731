#include "Core/Object/ChannelReaders.h"

#include "Core/Object/Runtime.h"

namespace iw {

namespace channel_readers_detail {

// Kept with the process state, like the registry the readers come from:
// a reset forgets both.
struct ChannelReadersState : RuntimeState {
    ChannelReaders readers;
};

ChannelReadersState& TheChannelReadersState() {
    return Runtime::Get().State<ChannelReadersState>();
}

}  // namespace channel_readers_detail

void SetChannelReaders(const ChannelReaders& readers) {
    channel_readers_detail::TheChannelReadersState().readers = readers;
}

const ChannelReaders& GetChannelReaders() {
    return channel_readers_detail::TheChannelReadersState().readers;
}

}  // namespace iw

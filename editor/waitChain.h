// Waits that follow one another directly form a chain of deadlines, so that
// the time spent between them does not add up: a sweep of thousands of tiny
// steps lasts what its steps add up to, and sound generated for it keeps
// pace with an audio device. A wait that oversleeps is made up by the next
// ones. After a pause (a key awaited, a page drawn) the chain starts anew.
// A device with a real clock keeps one chain; times are in microseconds.
#pragma once

#include <cstdint>

namespace vikoran::editor {

struct WaitChain {
    std::uint64_t deadline;  // where the chain stands
    std::uint64_t lastEnd;   // when the last wait returned
};

// The deadline of a wait of `length` that starts at `now`.
std::uint64_t chainDeadline(WaitChain &chain, std::uint64_t now, std::uint64_t length);
// Records that the wait returned at `now`.
void chainWaitEnded(WaitChain &chain, std::uint64_t now);

}  // namespace vikoran::editor

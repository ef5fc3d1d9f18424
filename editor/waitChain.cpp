#include "editor/waitChain.h"

namespace vikoran::editor {

namespace {

constexpr std::uint64_t pauseBreaksChain = 20000;    // idle this long since the last wait
constexpr std::uint64_t lagBreaksChain = 200000;     // behind the deadline this far

}  // namespace

std::uint64_t chainDeadline(WaitChain &chain, std::uint64_t now, std::uint64_t length) {
    if (now > chain.lastEnd + pauseBreaksChain || now > chain.deadline + lagBreaksChain) chain.deadline = now;
    chain.deadline += length;
    return chain.deadline;
}

void chainWaitEnded(WaitChain &chain, std::uint64_t now) { chain.lastEnd = now; }

}  // namespace vikoran::editor

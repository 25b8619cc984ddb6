// answer_copies.hpp — the wait for a copy of the last answer on links whose answers name no more than
// their command (Turck frames, IQ2 telegrams): such a copy would pass for the answer to another request
// of the same command.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "bindkit/bindkit.hpp"

namespace vend::answer_copies {

using Bytes = std::vector<std::uint8_t>;

// A copy comes right behind its answer, or, on a TCP link, once the host acknowledged the answer: a
// master's TCP holds back a second segment until then (40 ms on Linux, which delays its acknowledgement
// that long unless the next request carries it). On a USB serial line the adapter may hold bytes for
// its latency time (16 ms). Before a request the copy could pass for, the link waits until the last
// answer is this old (s), and the copy goes with the link's stale input.
constexpr double kSettleTcpSecs = 0.05;
constexpr double kSettleSerialSecs = 0.02;

// Whether a copy of `answer`, which answered `asked`, would pass for the answer to the request now going
// out (that request is the family's to know).
using CouldPass = std::function<bool(const Bytes& asked, const Bytes& answer)>;

// Waits (time.sleep) until the last answer the master's link took, kept in the master's `_lastAnswer`,
// is `window` seconds old, when a copy of it could pass for the answer to the request going out.
void settle(py::handle master, double window, const CouldPass& couldPass);

// Notes the answer `answer` the link took for `request`.
void note(py::handle master, const Bytes& request, py::handle answer);

}  // namespace vend::answer_copies

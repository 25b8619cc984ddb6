// turck_frame_fuzz.cpp — what a Turck master sends: reply frames (framing and checks), the ISDU object,
// the event history ring, the discovery reply, port records and the PD-out image a write starts from.
// Refusals are the codec's own errors.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <utility>

#include "check.hpp"
#include "vendors/turck/turck_frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::uint8_t cmd = in.ConsumeBool() ? turck::kRead : turck::kWrite;
  const bool hasGom = in.ConsumeBool();
  const unsigned port = in.ConsumeIntegral<std::uint8_t>();
  const std::uint16_t index = in.ConsumeIntegral<std::uint16_t>();
  const std::uint8_t subIdx = in.ConsumeIntegral<std::uint8_t>();
  const std::vector<std::uint8_t> b = in.ConsumeRemainingBytes<std::uint8_t>();
  const std::uint8_t* p = b.data();
  const std::size_t n = b.size();

  const std::size_t whole = turck::replySize(p, n);
  FUZZ_CHECK(whole == 0 || whole >= (p[0] == turck::kStart ? turck::kReplyOverhead : n));
  try {
    turck::Span s = turck::checkReply(cmd, p, n, hasGom);
    FUZZ_CHECK(s.offset + s.size + 2 == n && whole == n);
  } catch (const turck::ReplyError&) {
  }
  turck::IsduVerdict v = turck::judgeIsdu(p, n, port, index, subIdx);
  if (v.kind == turck::IsduVerdict::Data) FUZZ_CHECK(n >= 8);
  try {
    turck::IsduAnswer a = turck::readIsduAnswer(p, n);
    FUZZ_CHECK(a.dataOffset <= n);
  } catch (const turck::ContentError&) {
  }
  try {
    // The ring is read in another order, but every record comes out once: none lost, none twice.
    std::vector<std::pair<turck::Bytes, int>> in, out;
    for (std::size_t at = 4; at + 8 <= n; at += 8)
      in.push_back({turck::Bytes{p[at], p[at + 1], p[at + 2], p[at + 3], p[at + 5], p[at + 6], p[at + 7]},
                    static_cast<int>(p[at + 4] & 0x0F) - 1});
    for (const turck::HistoryEntry& e : turck::parseHistory(p, n)) out.push_back({e.record, e.port});
    std::sort(in.begin(), in.end());
    std::sort(out.begin(), out.end());
    FUZZ_CHECK(in == out);
  } catch (const turck::HistoryError&) {
  }
  try {
    turck::DiscoveryReply r = turck::decodeDiscovery(p, n);
    FUZZ_CHECK(r.nameOffset + r.nameSize <= n && r.stationOffset + r.stationSize <= n);
  } catch (const turck::DiscoveryError&) {
  }
  const std::size_t records = turck::portCount(n);
  for (std::size_t k = 0; k < records; ++k) {
    turck::PortRecord r = turck::decodeRecord(p + turck::kPortDataHeader + k * turck::kRecordSize);
    FUZZ_CHECK(r.inspLevel <= 3 && r.dsCode <= 3);
  }
  {
    // The PD-out image read back is the base of the next write: a written port takes its pins and data
    // from the write, every other one keeps the base's, zero past its end.
    const std::size_t ports = port % 9;
    std::vector<turck::PdOutWrite> writes(ports);
    const std::size_t written = ports ? subIdx % ports : 0;
    if (ports) {
      writes[written].sio = hasGom;
      writes[written].digital = cmd == turck::kRead;
      writes[written].pd = turck::Bytes(b.begin(), b.begin() + std::min<std::size_t>(n, index % 33));
    }
    const turck::Bytes image = turck::composePdOut(b, writes);
    FUZZ_CHECK(image.size() == turck::kPdOutHeader + turck::kPdBlock * ports && image[1] == 0);
    FUZZ_CHECK(turck::composePdOut(image, std::vector<turck::PdOutWrite>(ports)) == image);
    const unsigned old = n ? p[0] : 0;
    for (std::size_t k = 0; k < ports; ++k) {
      const unsigned bits = k < 4 ? (image[0] >> (2 * k)) & 3u : 0;
      if (k == written) {
        if (k < 4) FUZZ_CHECK(bits == (hasGom ? 1u : 0u) + (cmd == turck::kRead ? 2u : 0u));
        FUZZ_CHECK(std::equal(image.begin() + turck::kPdOutHeader + turck::kPdBlock * k,
                              image.begin() + turck::kPdOutHeader + turck::kPdBlock * (k + 1),
                              turck::pdOutBlock(*writes[k].pd).begin()));
        continue;
      }
      if (k < 4) FUZZ_CHECK(bits == ((old >> (2 * k)) & 3u));
      for (std::size_t i = 0; i < turck::kPdBlock; ++i) {
        const std::size_t at = turck::kPdOutHeader + turck::kPdBlock * k + i;
        FUZZ_CHECK(image[at] == (at < n ? p[at] : 0));
      }
    }
  }
  FUZZ_CHECK(turck::textLength(p, n) <= n);
  turck::dotted(p, n);
  turck::macText(p, n);
  return 0;
}

// rir_ip_telegram_fuzz.cpp — datagrams on the RIR-over-UDP socket: sorting, the master record and the
// discovery answer, and a MAC text as a caller or a discovery listing gives it. Every offset lies inside the datagram.
#include <string>

#include "check.hpp"
#include "vendors/rir/rir_ip_telegram.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t size) {
  try {
    rir::ip::classify(d, size);
  } catch (const rir::TelegramError&) {
    FUZZ_CHECK(size < 4);
  }
  try {
    rir::ip::MasterRecord r = rir::ip::masterRecord(d, size);
    FUZZ_CHECK(r.firmware + 3 <= size && r.stack + 3 <= size);
  } catch (const rir::TelegramError&) {
    FUZZ_CHECK(size < 15);
  }
  if (auto a = rir::ip::discoveryAnswer(d, size)) {
    FUZZ_CHECK(a->nameBegin <= a->nameEnd && a->nameEnd < size && d[a->nameEnd] == 0);
    FUZZ_CHECK(a->record.firmware + 3 <= size && a->record.stack + 3 <= size);
  }
  try {
    rir::ip::macBytes(std::string(reinterpret_cast<const char*>(d), size));
  } catch (const rir::TelegramError&) {
  }
  return 0;
}

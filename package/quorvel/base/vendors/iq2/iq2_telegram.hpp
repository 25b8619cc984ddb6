// iq2_telegram.hpp — IQI telegrams of IQ2 masters: the 6-bit checksum, building a request, framing
// a byte stream, checking an answer, and the fixed fields inside answers (status byte, ISDU result,
// event, parameter values). No transport, no Python.
//
// Telegram (requests and answers), byte 0 first:
//   offset  0        1                      2        3 ...
//         [count N ][channel(7-6)|cks(5-0)][command][data ...]
//   N counts the bytes after byte 0 (2 + data); the send data (command + data) is at most 254 bytes.
// Answer kinds: channel == request channel, byte 2 == command|0x80: confirmation, data from byte 3;
// channel 0: error answer, bytes 2-3 the IQI error code (BE); byte 3 == 0x56: cached ISDU error with
// direction (4), index (5-6 BE), sub-index (7), ISDU error code (8-9 BE).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace iq2 {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kChannelIoLink = 0x40;
constexpr std::uint8_t kChannelService = 0xC0;
constexpr std::uint8_t kServiceCommand = 0x7F;
constexpr std::size_t kMaxSendData = 254;

// IO-Link commands on channel 0x40.
enum Command : std::uint8_t {
  kWriteParam = 0x11,
  kReadParam = 0x12,
  kPower = 0x13,
  kPortMode = 0x21,
  kStatusPdIn = 0x22,
  kPdOut = 0x23,
  kIsduWriteStart = 0x24,
  kIsduWriteResult = 0x25,
  kIsduReadStart = 0x26,
  kIsduReadResult = 0x27,
  kReadEvent = 0x28,
};

// A telegram that cannot be built or taken as it is; what() is the driver's message.
struct TelegramError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Checksum of a whole telegram (count byte first, at least 2 bytes): seed 0x52 in place of the count
// byte, byte 1 with its checksum bits cleared, the rest as they are, XORed and compressed to 6 bits as
// the IO-Link M-sequence checksum. Throws TelegramError under 2 bytes.
int checksum6(const std::uint8_t* telegram, std::size_t size);

// count, channel|checksum, command, data. Throws TelegramError with the size message when command and
// data exceed 254 bytes.
Bytes request(std::uint8_t channel, std::uint8_t command, const std::uint8_t* data, std::size_t size);

// Framing of a byte stream: the length of the first whole telegram in `buf` (count byte + count), or 0
// when more bytes are needed.
std::size_t telegramLength(const std::uint8_t* buf, std::size_t size);

// Checks one answer to a request on `channel` with `command`; returns the offset of its data (3).
// Throws TelegramError, in this order: checksum, length (fewer or more bytes than the count byte
// says), error answer (cached ISDU error or IQI error code), channel, confirmation.
std::size_t checkAnswer(const std::uint8_t* answer, std::size_t size, std::uint8_t channel,
                        std::uint8_t command);

// True for the confirmation of a command other than `command` (a late answer to an earlier request):
// not an error answer, byte 2 a confirmed command, but not this one.
bool confirmsAnotherCommand(const std::uint8_t* answer, std::size_t size, std::uint8_t command);

// "ISDU read index: 16, subindex: 0 cached operation failed. Error code: 0x8011"
std::string cachedIsduMessage(bool read, unsigned index, unsigned subIndex, unsigned code);

// ---------------------------------------------------------------- fields of answers

// The status byte (first byte of the answer data of command 0x22).
struct Status {
  int state = 0;  // bits 2-0
  bool pdOutInvalid = false, pdInInvalid = false, event = false, od = false, pdOutSet = false;
};
Status decodeStatus(std::uint8_t status);
// The status byte of answer data; throws TelegramError when there is none.
std::uint8_t statusByte(const std::uint8_t* data, std::size_t size);

// Port modes: the codes of command 0x21 and the state codes of the status byte, in the framework's
// Mode numbers (INACTIVE 0, SIO_INPUT 1, SIO_OUTPUT 4, PREOPERATE 6, OPERATE 8).
std::optional<std::uint8_t> modeCode(int mode);     // none: the master has no such mode
std::optional<int> modeOfState(int state);          // none: codes 6 and 7
bool stateIsIoLink(int state);                       // 3, 4, 5

// Data-storage switches (parameters 0x3C off, 0x3D download, 0x3E upload) of a DataStorageCfg value,
// and back.
struct DsSwitches {
  std::uint8_t off = 1, download = 0, upload = 0;
};
DsSwitches dsSwitches(int dsCfg);
int dsCfgOf(std::uint8_t off, std::uint8_t download, std::uint8_t upload);

// ISDU result (answer data of the result fetch): byte 0 zero for success, else the error code's high
// byte with its low byte after it. Throws TelegramError when the result byte (or, after a failure, the
// low byte) is missing.
struct IsduResult {
  bool ok = true;
  unsigned code = 0;          // failure: result byte * 256 + byte 1
  std::size_t valueOffset = 1;
};
IsduResult isduResult(const std::uint8_t* data, std::size_t size);

// One event (answer data of command 0x28): byte 0 unused, code (1-2 BE), qualifier (3). Throws
// TelegramError under 4 bytes.
struct Event {
  unsigned code = 0;
  std::uint8_t qualifier = 0;
  int instance() const { return qualifier & 0x07; }
  bool fromMaster() const { return (qualifier & 0x08) != 0; }
};
Event decodeEvent(const std::uint8_t* data, std::size_t size);

// Stack version "major.minor" of parameter 0x10; throws TelegramError under 2 bytes.
std::string stackVersion(const std::uint8_t* data, std::size_t size);

// Unsigned big-endian number of all bytes (at most 8).
std::uint64_t bigEndian(const std::uint8_t* data, std::size_t size);

}  // namespace iq2

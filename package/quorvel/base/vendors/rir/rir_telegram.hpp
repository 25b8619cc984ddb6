// rir_telegram.hpp — RIR telegrams, master side: building requests, checking confirmations and
// splitting their data. No transport, no Python.
//
// Frame (requests and confirmations):
//   offset  0          2      3      4      5 ...
//         [length LE ][0x02][code ][port ][data ...]
//   length counts the whole telegram, these two bytes included.
//
// Confirmation payload: the bytes from offset 5 when the port is split off, from offset 4 when not.
// A code that is not accepted gives the bytes from offset 3 (code, port, error bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rir {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kMarker = 0x02;
constexpr std::uint8_t kAllPorts = 0xFF;

// Command codes this side sends.
enum Code : std::uint8_t {
  kSetCommand = 0x01,
  kIsduRead = 0x02,
  kIsduWrite = 0x03,
  kPdIn = 0x0A,
  kPdOut = 0x0B,
  kPdTransfer = 0x0C,
  kPdOutReadBack = 0x0D,
  kActualMode = 0x0E,
  kSetPortConfig = 0x0F,
  kGetPortConfig = 0x10,
  kDsCommand = 0x15,
  kDsRead = 0x16,
  kDsChunk = 0x17,
  kDsWrite = 0x18,
  kStreamStart = 0x1E,
  kStreamData = 0x20,
};
constexpr std::uint8_t kIsduReadConf = 0x09;
constexpr std::uint8_t kIsduWriteConf = 0x08;

// A telegram (or a field of one) that cannot be taken as it is; what() is the driver's message.
struct TelegramError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A value that does not fit its field; nothing is built.
struct FieldRange : std::out_of_range {
  using std::out_of_range::out_of_range;
};

// "0A.1B.FF": upper-case hex pairs joined by `delim`.
std::string hexText(const std::uint8_t* data, std::size_t size, const char* delim);

// ---------------------------------------------------------------- requests

// length, 0x02, code, port, data. Throws FieldRange when the whole exceeds 65535 bytes.
Bytes frame(std::uint8_t code, std::uint8_t port, const std::uint8_t* data, std::size_t size);
// 05 00 02 code port: the requests that carry no data.
Bytes request(std::uint8_t code, std::uint8_t port);
// 07 00 02 01 port 00 cmd
Bytes setCommand(std::uint8_t port, std::uint8_t cmd);
// 08 00 02 02 port index(LE) subIdx
Bytes isduRead(std::uint8_t port, std::uint16_t index, std::uint8_t subIdx);
// (9+n) 02 03 port index(LE) subIdx n data; throws FieldRange for more than 255 data bytes
Bytes isduWrite(std::uint8_t port, std::uint16_t index, std::uint8_t subIdx, const std::uint8_t* data,
                std::size_t size);
// 09 00 02 1E port dt 00 00 00
Bytes streamStart(std::uint8_t port, std::uint8_t dt);
// 06 00 02 15 port cmd
Bytes dsCommand(std::uint8_t port, std::uint8_t cmd);
// (n+8) 02 17 port cnt n(LE) data; throws FieldRange for more than 65527 data bytes
Bytes dsChunk(std::uint8_t port, std::uint8_t cnt, const std::uint8_t* data, std::size_t size);

// The 31-byte port-configuration block:
//   0 detail, 1 mode, 2 IO-Link revision, 3 data-storage cfg, 4-6 reserved, 7 validation level,
//   8-9 vendor ID (BE), 10-12 device ID (BE), 13-28 reserved, 29 PD in length, 30 PD out length
struct PortConfig {
  std::uint8_t detail = 0;
  std::uint8_t mode = 0;
  std::uint8_t iolRev = 0;
  std::uint8_t dsCfg = 0;
  std::uint8_t inspLevel = 0;
  std::uint16_t vid = 0;
  std::uint32_t did = 0;
  std::uint8_t inBytes = 0;
  std::uint8_t outBytes = 0;
};
// 24 00 02 0F port block; throws FieldRange for a device ID above 24 bits
Bytes setPortConfig(std::uint8_t port, const PortConfig& cfg);

// ---------------------------------------------------------------- confirmations

struct Confirmation {
  bool accepted = false;
  std::uint8_t code = 0;
  std::optional<std::uint8_t> port;  // split off only when asked for
  std::size_t payloadOffset = 0;     // 5 or 4 when accepted, 3 when not
};

// Checks a received telegram against the accepted codes. Throws TelegramError:
//   "Invalid data format: " + hex      byte 2 is not 0x02
//   "Wrong data length: a/b Bytes"     fewer bytes than declared (more are accepted)
//   "Telegram too short for the bytes read: a/b Bytes"   under 4 bytes, or an accepted code without
//                                                        its port byte when the port is split off
Confirmation checkConfirmation(const std::uint8_t* t, std::size_t size, const std::vector<int>& codes,
                               bool retPort);

// Whether `answer` answers another request than the one it would be taken for: a late answer or a
// copy of one. The master answers with the request's confirmation code, so an answer whose code
// confirms some request of the protocol but is not one of `codes` (those that confirm this request)
// is another request's. Error answers (codes that confirm no request) and telegrams under 5 bytes are
// this request's: its check reports them, as it reports a confirmation for another port. Refused as
// any answer that does not confirm, another request's answer leaves this request's own still owed.
bool answersAnotherRequest(const std::uint8_t* answer, std::size_t size, const std::vector<int>& codes);

// Why a request was not accepted, from the answer's bytes after offset 2 (code, port, ...).
struct Rejection {
  enum Kind { MasterError, ShortAnswer, IolinkError } kind;
  std::uint8_t number = 0;         // MasterError: the master's error number
  std::uint8_t iolCode = 0;        // IolinkError: error code
  std::uint8_t iolAdditional = 0;  // IolinkError: additional code
};
// `requestPort`: byte 4 of the request, when it has one.
Rejection classifyRejection(const std::uint8_t* err, std::size_t size,
                            std::optional<std::uint8_t> requestPort);

// ISDU read payload (after the port): n, then n bytes. Returns n; throws "Invalid data length" when
// the count is missing or does not match.
std::size_t isduValueLength(const std::uint8_t* payload, std::size_t size);

// Port-configuration confirmation data (after the port byte): byte 0 not used, 1..13 the block's
// 0..12, last two the PD lengths. Throws "Port not available" under 32 bytes.
PortConfig decodePortConfig(const std::uint8_t* data, std::size_t size);
// The DIO channel's confirmation: only detail (byte 1) and mode (byte 2) are read; throws "Port not
// available" when they are not there.
PortConfig decodeDioConfig(const std::uint8_t* data, std::size_t size);

// ---------------------------------------------------------------- process data

// One channel's data in a process-data confirmation.
struct PdRecord {
  std::size_t offset = 0;
  std::size_t length = 0;
  std::optional<std::uint8_t> status;  // code 0x0A: the record's last byte
};

// Splits process-data confirmation data. One channel: with code 0x0A the data then one status byte;
// other codes data only. All channels (0xFF): records of a length byte and that many bytes, with
// code 0x0A the last of them the status (an empty record has status 0, its own length byte).
// Throws TelegramError when a one-channel 0x0A answer has no status byte or a record runs past the end.
std::vector<PdRecord> splitPdIn(const std::uint8_t* data, std::size_t size, int channel, int code);

// Data of an all-ports write: one record per entry (absent entries empty). Throws FieldRange for a
// record over 255 bytes.
Bytes pdRecords(const std::vector<std::optional<Bytes>>& records);

// A stream sample of the USB master: byte 0 unused, byte 1 the count n, then n sample bytes.
// Returns the offset of the sample (2) and n; throws TelegramError when they are not all there.
std::pair<std::size_t, std::size_t> usbStreamSample(const std::uint8_t* data, std::size_t size);

// ---------------------------------------------------------------- data storage

// One upload chunk (confirmation data after the port): counter (bit 7 last), n (LE), n data bytes.
struct DsChunk {
  bool content = false;  // false: no data-storage content, end of transfer
  int number = -1;
  bool last = true;
  std::size_t length = 0;  // data at offset 3
};
// Throws "Wrong data storage length: a/n Bytes" when fewer than n bytes follow.
DsChunk parseDsChunk(const std::uint8_t* data, std::size_t size);

// Cutting an image of `size` bytes into chunks of `chunkLen`: `full` chunks of chunkLen (counters
// 0..full-1), then the last of `lastLength` bytes (counter 0x80 + full). Throws TelegramError for an
// empty image, a chunk length of 0, or more full chunks than the counter can number (127).
struct DsChunkPlan {
  std::size_t full = 0;
  std::size_t lastLength = 0;
};
DsChunkPlan planDsChunks(std::size_t size, std::size_t chunkLen);

}  // namespace rir

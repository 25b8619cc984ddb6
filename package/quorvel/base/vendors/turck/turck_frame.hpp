// turck_frame.hpp — the Turck master protocol, host side: request frames, the checks of a reply frame,
// the ISDU request and answer, the discovery datagrams and the 16-byte port record. No transport,
// no Python.
//
// Request (object access, type 0x09; a command without object has type 0x01, length 0 and no body):
//   0     1    2     3..4        5..7  8     9     10    11..12      13..     last 2
//   [AA][cmd][type][length LE][gom ][00][port][00][dataLen LE][data ...][CRC LE]
//   length = 8 + n (8 and dataLen 1 when there is no data)
// Reply:
//   [AA][cmd]['I' | 'A'][length LE][payload (length bytes)][CRC LE]   total = length + 7
// CRC: CRC-16/MCRF4XX over every byte before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace turck {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kStart = 0xAA;
constexpr std::uint8_t kRead = 0x47;
constexpr std::uint8_t kWrite = 0x48;
constexpr std::uint8_t kObjectMarker = 'I';
constexpr std::uint8_t kCommandMarker = 'A';
constexpr std::size_t kReplyOverhead = 7;

// A value that does not fit its field; nothing is built.
struct FieldRange : std::out_of_range {
  using std::out_of_range::out_of_range;
};

// ---------------------------------------------------------------- frames

// The whole request frame; an empty `gom` makes a command without object. Throws FieldRange when the
// data do not fit the length field.
Bytes request(std::uint8_t cmd, const Bytes& gom, std::uint8_t port, const Bytes& data);

// How many bytes the reply that begins with `data` has in all: 0 while its length field has not
// arrived; `size` when it cannot be a reply (wrong start byte), so that nobody waits for more.
std::size_t replySize(const std::uint8_t* data, std::size_t size);

struct ReplyError : std::runtime_error {
  enum Kind { Underrun, Invalid, Length, Checksum };
  Kind kind;
  std::uint16_t expected;  // the CRC the reply should carry (Checksum only)
  ReplyError(Kind k, std::uint16_t crc, const char* what) : std::runtime_error(what), kind(k), expected(crc) {}
};

// Checks a whole reply to `cmd` (marker 'I' with an object, 'A' without) and gives the offset and size
// of its payload. Throws ReplyError.
struct Span {
  std::size_t offset;
  std::size_t size;
};
Span checkReply(std::uint8_t cmd, const std::uint8_t* data, std::size_t size, bool hasGom);

// The bytes before the first zero byte (all when there is none).
std::size_t textLength(const std::uint8_t* data, std::size_t size);
// The bytes in reverse order as decimal numbers joined by ".": 01 02 A8 C0 -> "192.168.2.1".
std::string dotted(const std::uint8_t* data, std::size_t size);
// Lower-case hex pairs joined by ":".
std::string macText(const std::uint8_t* data, std::size_t size);

// ---------------------------------------------------------------- ISDU

constexpr std::uint8_t kIsduReadCode = 0x03;
constexpr std::uint8_t kIsduWriteCode = 0x02;

// 08 (port+1) FE 4A code index(BE) subIdx. Throws FieldRange for a port above 254.
Bytes isduIdent(unsigned port, std::uint16_t index, std::uint8_t subIdx, std::uint8_t code);
// The same with the code's octets as given, however many.
Bytes isduIdent(unsigned port, std::uint16_t index, std::uint8_t subIdx, const Bytes& code);

// The ISDU object's answer, judged against the request it should answer.
struct IsduVerdict {
  enum Kind {
    Data,        // matching answer: the data from offset 8
    Error,       // an ISDU error: `code`
    Unusable,    // anything else: no answer to this request
  };
  Kind kind;
  std::uint16_t code = 0;
};
IsduVerdict judgeIsdu(const std::uint8_t* answer, std::size_t size, unsigned port, std::uint16_t index,
                      std::uint8_t subIdx);

// The answer as the stand-alone decoder reads it (header 08 xx FE 4A 00).
struct IsduAnswer {
  unsigned port;
  std::uint16_t index;
  std::uint8_t subIdx;
  std::size_t dataOffset;
};
struct ContentError : std::runtime_error {
  bool underrun;
  ContentError(bool u, const char* what) : std::runtime_error(what), underrun(u) {}
};
IsduAnswer readIsduAnswer(const std::uint8_t* payload, std::size_t size);

// Process-data output of one port: 01, the data, zero bytes up to 20 data bytes.
Bytes pdOutContent(const Bytes& data);

// ---------------------------------------------------------------- process-data images
// PD-in image: [pins of ports 0-3][3 bytes][32-byte block per port]
// PD-out image: [pins of ports 0-3][00][32-byte block per port, bytes of each pair exchanged]
// Pin bits: bit 2p = pin 4 (SIO), bit 2p+1 = pin 2 (digital) of port p.

constexpr std::size_t kPdBlock = 32;
constexpr std::size_t kPdInHeader = 4;
constexpr std::size_t kPdOutHeader = 2;

// One port's block of the PD-out image: pairs exchanged, a last single byte as 00 and that byte, zero
// bytes up to 32 (longer data are kept whole).
Bytes pdOutBlock(const Bytes& pd);

// One port's share of a PD-out write; what is unset keeps its value from the base image.
struct PdOutWrite {
  std::optional<bool> sio;      // pin 4
  std::optional<bool> digital;  // pin 2
  std::optional<Bytes> pd;      // the process data as the device takes it
};

// The whole PD-out image for `ports.size()` ports: the base image (the last one read or written) with
// the writes laid over it. Blocks the base image does not reach are zero; the pins of ports past 3 have
// no bits in the header and are ignored.
Bytes composePdOut(const Bytes& base, const std::vector<PdOutWrite>& ports);

// ---------------------------------------------------------------- event history
// History object: [offs LE16][num LE16] then 8-byte records in a ring starting at slot offs:
//   [timeStamp LE32][port+1 in bits 0-3][qualifier][code BE16]

struct HistoryEntry {
  int port;        // -1 for a record without port
  bool stamped;    // among the newest `num` records: its time stamp gives wall-clock time
  Bytes record;    // the record without its port byte (7 bytes)
};

struct HistoryError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The records in chronological order, oldest first. Throws HistoryError when the ring start lies
// beyond what one wrap can reach.
std::vector<HistoryEntry> parseHistory(const std::uint8_t* data, std::size_t size);

// ---------------------------------------------------------------- discovery

constexpr std::size_t kDiscoveryReplySize = 256;
constexpr std::uint8_t kRequestId = 0x2D;

Bytes discoveryBroadcast();
Bytes discoveryAddressed(const Bytes& mac);

struct DiscoveryReply {
  std::string address;
  std::string mac;
  std::size_t nameOffset, nameSize;        // master name
  std::size_t stationOffset, stationSize;  // station name
  std::uint8_t requestId;
};
struct DiscoveryError : std::runtime_error {
  bool length;
  DiscoveryError(bool l, const char* what) : std::runtime_error(what), length(l) {}
};
DiscoveryReply decodeDiscovery(const std::uint8_t* data, std::size_t size);

// ---------------------------------------------------------------- port record (16 bytes)
//   byte 0: bits 0-3 mode code (bits 0-1 the inspection level), bits 4-5 data storage, bit 6 quick
//           start-up; byte 2: bit 0 IO-Link 1.0, bit 1 no diagnosis on invalid PD in, bits 2-3
//           diagnosis deactivation, bits 4-5 / 6-7 data mapping in / out; bytes 8-9 vendor ID LE,
//           bytes 10-12 device ID LE.

constexpr std::size_t kRecordSize = 16;
constexpr std::size_t kPortDataHeader = 6;

enum class PinMode { Operate, SioInput, SioParamInput };

struct PortRecord {
  PinMode mode;
  unsigned inspLevel;  // 0..3
  unsigned dsCode;     // 0 upload+download, 1 download, 2 upload, 3 disabled
  bool quickStartup;
  bool rev10;
  bool diagPdinInvalid;
  unsigned diagDeactivate;  // byte 2 & 0x0C
  unsigned mapIn, mapOut;
  std::uint32_t vid, did;
};
PortRecord decodeRecord(const std::uint8_t* record);  // 16 bytes

// Byte 0 for a mode (its inspection level used for Operate only) and data-storage code; bits 6-7 kept.
std::uint8_t recordByte0(std::uint8_t old, PinMode mode, unsigned inspLevel, unsigned dsCode);

// Number of port records of a port-data object of `size` bytes.
std::size_t portCount(std::size_t size);

}  // namespace turck

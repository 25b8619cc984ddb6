// rir_telegram.cpp — building RIR requests and checking and splitting confirmations (layouts in
// rir_telegram.hpp).
#include "vendors/rir/rir_telegram.hpp"

#include <algorithm>

namespace rir {

namespace {

std::string count(std::size_t a, std::size_t b) {
  return std::to_string(a) + "/" + std::to_string(b) + " Bytes";
}

void putLe16(Bytes& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

}  // namespace

std::string hexText(const std::uint8_t* data, std::size_t size, const char* delim) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    if (i) out += delim;
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0xF]);
  }
  return out;
}

Bytes frame(std::uint8_t code, std::uint8_t port, const std::uint8_t* data, std::size_t size) {
  std::size_t total = size + 5;
  if (total > 0xFFFF) throw FieldRange("telegram of " + std::to_string(total) + " bytes exceeds 65535 bytes");
  Bytes out;
  out.reserve(total);
  putLe16(out, total);
  out.push_back(kMarker);
  out.push_back(code);
  out.push_back(port);
  if (size) out.insert(out.end(), data, data + size);
  return out;
}

Bytes request(std::uint8_t code, std::uint8_t port) {
  return frame(code, port, nullptr, 0);
}

Bytes setCommand(std::uint8_t port, std::uint8_t cmd) {
  const std::uint8_t data[] = {0x00, cmd};
  return frame(kSetCommand, port, data, sizeof data);
}

Bytes isduRead(std::uint8_t port, std::uint16_t index, std::uint8_t subIdx) {
  const std::uint8_t data[] = {static_cast<std::uint8_t>(index & 0xFF), static_cast<std::uint8_t>(index >> 8),
                               subIdx};
  return frame(kIsduRead, port, data, sizeof data);
}

Bytes isduWrite(std::uint8_t port, std::uint16_t index, std::uint8_t subIdx, const std::uint8_t* value,
                std::size_t size) {
  if (size > 255) throw FieldRange("Parameter length exceeded");
  Bytes data = {static_cast<std::uint8_t>(index & 0xFF), static_cast<std::uint8_t>(index >> 8), subIdx,
                static_cast<std::uint8_t>(size)};
  if (size) data.insert(data.end(), value, value + size);
  return frame(kIsduWrite, port, data.data(), data.size());
}

Bytes streamStart(std::uint8_t port, std::uint8_t dt) {
  const std::uint8_t data[] = {dt, 0, 0, 0};
  return frame(kStreamStart, port, data, sizeof data);
}

Bytes dsCommand(std::uint8_t port, std::uint8_t cmd) {
  return frame(kDsCommand, port, &cmd, 1);
}

Bytes dsChunk(std::uint8_t port, std::uint8_t cnt, const std::uint8_t* chunk, std::size_t size) {
  if (size > 0xFFFF - 8)
    throw FieldRange("data storage chunk of " + std::to_string(size) + " bytes too long");
  Bytes data = {cnt};
  putLe16(data, size);
  if (size) data.insert(data.end(), chunk, chunk + size);
  return frame(kDsChunk, port, data.data(), data.size());
}

Bytes setPortConfig(std::uint8_t port, const PortConfig& cfg) {
  if (cfg.did > 0xFFFFFF) throw FieldRange("device ID " + std::to_string(cfg.did) + " does not fit 24 bits");
  Bytes block(31, 0);
  block[0] = cfg.detail;
  block[1] = cfg.mode;
  block[2] = cfg.iolRev;
  block[3] = cfg.dsCfg;
  block[7] = cfg.inspLevel;
  block[8] = static_cast<std::uint8_t>(cfg.vid >> 8);
  block[9] = static_cast<std::uint8_t>(cfg.vid & 0xFF);
  block[10] = static_cast<std::uint8_t>(cfg.did >> 16);
  block[11] = static_cast<std::uint8_t>((cfg.did >> 8) & 0xFF);
  block[12] = static_cast<std::uint8_t>(cfg.did & 0xFF);
  block[29] = cfg.inBytes;
  block[30] = cfg.outBytes;
  return frame(kSetPortConfig, port, block.data(), block.size());
}

Confirmation checkConfirmation(const std::uint8_t* t, std::size_t size, const std::vector<int>& codes,
                               bool retPort) {
  const std::size_t needed = retPort ? 5 : 4;
  if (size < 3) throw TelegramError("Telegram too short for the bytes read: " + count(size, needed));
  if (t[2] != kMarker) throw TelegramError("Invalid data format: " + hexText(t, size, "."));
  std::size_t declared = t[0] | t[1] << 8;
  if (size < declared) throw TelegramError("Wrong data length: " + count(size, declared));
  if (size < 4) throw TelegramError("Telegram too short for the bytes read: " + count(size, needed));
  Confirmation c;
  c.code = t[3];
  c.accepted = std::find(codes.begin(), codes.end(), static_cast<int>(t[3])) != codes.end();
  if (!c.accepted) {
    // a refusal is reported from its code on: no port byte is read
    c.payloadOffset = 3;
  } else if (retPort) {
    if (size < needed) throw TelegramError("Telegram too short for the bytes read: " + count(size, needed));
    c.port = t[4];
    c.payloadOffset = 5;
  } else {
    c.payloadOffset = 4;
  }
  return c;
}

namespace {

// The confirmation codes of every request the RIR masters are sent (the transports' own included).
bool confirmsSomeRequest(std::uint8_t code) {
  switch (code) {
    case 0x01: case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F:
    case 0x10: case 0x15: case 0x16: case 0x17: case 0x18: case 0x1E: case 0x1F: case 0x67: case 0x96:
    case 0x98: case 0x99: case 0x9A: case 0x9D: case 0xB5: case 0xB6:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool answersAnotherRequest(const std::uint8_t* answer, std::size_t size, const std::vector<int>& codes) {
  if (size < 5 || answer[2] != kMarker) return false;
  const std::uint8_t code = answer[3];
  const bool accepted = std::find(codes.begin(), codes.end(), static_cast<int>(code)) != codes.end();
  return confirmsSomeRequest(code) && !accepted;
}

Rejection classifyRejection(const std::uint8_t* err, std::size_t size,
                            std::optional<std::uint8_t> requestPort) {
  if (size == 3 && err[0] == kMarker && requestPort && err[1] == *requestPort) {
    return Rejection{Rejection::MasterError, err[2]};
  }
  if (size < 4) return Rejection{Rejection::ShortAnswer};
  return Rejection{Rejection::IolinkError, 0, err[2], err[3]};
}

std::size_t isduValueLength(const std::uint8_t* payload, std::size_t size) {
  if (size == 0 || payload[0] != size - 1) throw TelegramError("Invalid data length");
  return payload[0];
}

PortConfig decodePortConfig(const std::uint8_t* d, std::size_t size) {
  if (size < 32) throw TelegramError("Port not available");
  PortConfig c;
  c.detail = d[1];
  c.mode = d[2] & 0x0F;
  c.iolRev = d[3];
  c.dsCfg = d[4];
  c.inspLevel = d[8];
  c.vid = static_cast<std::uint16_t>(d[9] << 8 | d[10]);
  c.did = static_cast<std::uint32_t>(d[11]) << 16 | d[12] << 8 | d[13];
  c.inBytes = d[size - 2];
  c.outBytes = d[size - 1];
  return c;
}

PortConfig decodeDioConfig(const std::uint8_t* d, std::size_t size) {
  if (size < 3) throw TelegramError("Port not available");
  PortConfig c;
  c.detail = d[1];
  c.mode = d[2] & 0x0F;
  return c;
}

std::vector<PdRecord> splitPdIn(const std::uint8_t* data, std::size_t size, int channel, int code) {
  const bool withStatus = code == kPdIn;
  std::vector<PdRecord> records;
  if (channel != kAllPorts) {
    if (!withStatus) return {PdRecord{0, size, std::nullopt}};
    if (size == 0) throw TelegramError("Process data without status byte");
    return {PdRecord{0, size - 1, data[size - 1]}};
  }
  std::size_t i = 0;
  while (i < size) {
    std::size_t length = data[i];
    std::size_t start = i + 1;
    if (start + length > size) {
      throw TelegramError("Process data record " + std::to_string(records.size()) +
                          " runs past the end: " + count(size - start, length));
    }
    i = start + length;
    if (withStatus) {
      // the last byte of the record; an empty record's "last byte" is its own length byte
      records.push_back(PdRecord{start, length ? length - 1 : 0, data[i - 1]});
    } else {
      records.push_back(PdRecord{start, length, std::nullopt});
    }
  }
  return records;
}

Bytes pdRecords(const std::vector<std::optional<Bytes>>& records) {
  Bytes out;
  for (std::size_t k = 0; k < records.size(); ++k) {
    const Bytes* v = records[k] ? &*records[k] : nullptr;
    std::size_t length = v ? v->size() : 0;
    if (length > 255) {
      throw FieldRange("process data record " + std::to_string(k) + " of " + std::to_string(length) +
                       " bytes exceeds 255 bytes");
    }
    out.push_back(static_cast<std::uint8_t>(length));
    if (length) out.insert(out.end(), v->begin(), v->end());
  }
  return out;
}

std::pair<std::size_t, std::size_t> usbStreamSample(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size - 2 < data[1]) {
    throw TelegramError("Stream sample shorter than its count: " +
                        count(size < 2 ? 0 : size - 2, size < 2 ? 1 : data[1]));
  }
  return {2, data[1]};
}

DsChunk parseDsChunk(const std::uint8_t* data, std::size_t size) {
  DsChunk c;
  if (size <= 1) return c;
  // the length from the bytes there are; what follows it may be missing too
  const std::size_t n = size < 3 ? data[1] : static_cast<std::size_t>(data[1] | data[2] << 8);
  const long long available = static_cast<long long>(size) - 3;
  if (available < static_cast<long long>(n)) {
    throw TelegramError("Wrong data storage length: " + std::to_string(available) + "/" + std::to_string(n) +
                        " Bytes");
  }
  c.content = true;
  c.last = (data[0] & 0x80) != 0;
  c.number = data[0] & 0x7F;
  c.length = n;
  return c;
}

DsChunkPlan planDsChunks(std::size_t size, std::size_t chunkLen) {
  if (size == 0) throw TelegramError("Empty data storage image");
  if (chunkLen == 0) throw TelegramError("Master announced a data storage chunk length of 0");
  DsChunkPlan plan;
  plan.full = (size + chunkLen - 1) / chunkLen - 1;
  plan.lastLength = size - plan.full * chunkLen;
  if (plan.full > 127) {
    throw TelegramError("Data storage image of " + std::to_string(size) + " bytes needs " +
                        std::to_string(plan.full + 1) + " chunks of " + std::to_string(chunkLen) +
                        " bytes; at most 128 can be numbered");
  }
  return plan;
}

}  // namespace rir

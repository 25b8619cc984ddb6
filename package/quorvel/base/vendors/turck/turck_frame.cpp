// turck_frame.cpp — Turck frames, ISDU requests and answers, discovery datagrams and port records
// (see turck_frame.hpp for the layouts).
#include "vendors/turck/turck_frame.hpp"

#include <cstdio>

#include "codec/crc16_mcrf4xx.hpp"

namespace turck {

namespace {

void putLe16(Bytes& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

std::uint16_t le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint16_t be16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

}  // namespace

Bytes request(std::uint8_t cmd, const Bytes& gom, std::uint8_t port, const Bytes& data) {
  Bytes out{kStart, cmd};
  if (gom.empty()) {
    out.push_back(0x01);
    putLe16(out, 0);
  } else {
    if (data.size() > 0xFFFF - 8) throw FieldRange("data too long for the frame's length field");
    out.push_back(0x09);
    putLe16(out, 8 + data.size());
    out.insert(out.end(), gom.begin(), gom.end());
    out.push_back(0x00);
    out.push_back(port);
    out.push_back(0x00);
    putLe16(out, data.empty() ? 1 : data.size());
    out.insert(out.end(), data.begin(), data.end());
  }
  putLe16(out, codec::crc16Mcrf4xx(out.data(), out.size()));
  return out;
}

std::size_t replySize(const std::uint8_t* data, std::size_t size) {
  if (size >= 1 && data[0] != kStart) return size;
  if (size < 5) return 0;
  return le16(data + 3) + kReplyOverhead;
}

Span checkReply(std::uint8_t cmd, const std::uint8_t* data, std::size_t size, bool hasGom) {
  if (size < kReplyOverhead) throw ReplyError(ReplyError::Underrun, 0, "Data length underrrun: ");
  if (data[0] != kStart || data[1] != cmd || data[2] != (hasGom ? kObjectMarker : kCommandMarker))
    throw ReplyError(ReplyError::Invalid, 0, "Invalid data: ");
  std::size_t length = le16(data + 3);
  if (size != length + kReplyOverhead) throw ReplyError(ReplyError::Length, 0, "Invalid data length: ");
  std::uint16_t crc = codec::crc16Mcrf4xx(data, size - 2);
  if (le16(data + size - 2) != crc) throw ReplyError(ReplyError::Checksum, crc, "Invalid checksum: ");
  return Span{5, length};
}

std::size_t textLength(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] == 0) return i;
  return size;
}

std::string dotted(const std::uint8_t* data, std::size_t size) {
  std::string out;
  for (std::size_t i = size; i-- > 0;) {
    out += std::to_string(data[i]);
    if (i) out += '.';
  }
  return out;
}

std::string macText(const std::uint8_t* data, std::size_t size) {
  std::string out;
  char pair[3];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", data[i]);
    if (i) out += ':';
    out += pair;
  }
  return out;
}

Bytes isduIdent(unsigned port, std::uint16_t index, std::uint8_t subIdx, const Bytes& code) {
  if (port > 254) throw FieldRange("port does not fit the ISDU request");
  Bytes ident{0x08, static_cast<std::uint8_t>(port + 1), 0xFE, 0x4A};
  ident.insert(ident.end(), code.begin(), code.end());
  ident.insert(ident.end(), {static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index & 0xFF), subIdx});
  return ident;
}

Bytes isduIdent(unsigned port, std::uint16_t index, std::uint8_t subIdx, std::uint8_t code) {
  return isduIdent(port, index, subIdx, Bytes{code});
}

IsduVerdict judgeIsdu(const std::uint8_t* a, std::size_t size, unsigned port, std::uint16_t index,
                      std::uint8_t subIdx) {
  const IsduVerdict unusable{IsduVerdict::Unusable};
  if (size < 4 || a[0] != 0x08 || a[2] != 0xFE || a[3] != 0x4A) return unusable;
  bool matching = size >= 7 && a[1] == port + 1 && be16(a + 5) == index;
  if (!matching) {
    // The master's answer to a request it could not take at all: port 0, index FFFF.
    if (size >= 10 && a[4] != 0 && a[1] == 0 && be16(a + 5) == 0xFFFF) return {IsduVerdict::Error, be16(a + 8)};
    return unusable;
  }
  if (a[4] != 0) return size >= 12 ? IsduVerdict{IsduVerdict::Error, be16(a + 10)} : unusable;
  if (size < 8) return unusable;
  if (a[7] != subIdx) return {IsduVerdict::Error, 0x8012};
  return {IsduVerdict::Data};
}

IsduAnswer readIsduAnswer(const std::uint8_t* p, std::size_t size) {
  if (size < 8) throw ContentError(true, "Content length underrrun: ");
  if (p[0] != 0x08 || p[2] != 0xFE || p[3] != 0x4A || p[4] != 0x00) throw ContentError(false, "Invalid content: ");
  return IsduAnswer{static_cast<unsigned>(p[1]) - 1, be16(p + 5), p[7], 8};
}

Bytes pdOutContent(const Bytes& data) {
  Bytes out{0x01};
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() < 20) out.resize(1 + 20, 0x00);
  return out;
}

Bytes pdOutBlock(const Bytes& pd) {
  Bytes out;
  for (std::size_t i = 0; i < pd.size(); i += 2) {
    if (i + 1 < pd.size()) {
      out.push_back(pd[i + 1]);
      out.push_back(pd[i]);
    } else {
      out.push_back(0x00);
      out.push_back(pd[i]);
    }
  }
  if (out.size() < kPdBlock) out.resize(kPdBlock, 0x00);
  return out;
}

Bytes composePdOut(const Bytes& base, const std::vector<PdOutWrite>& ports) {
  const unsigned old = base.empty() ? 0 : base[0];
  unsigned header = 0;
  Bytes image{0, 0};
  for (std::size_t p = 0; p < ports.size(); ++p) {
    const PdOutWrite& w = ports[p];
    if (p < 4) {
      unsigned bits = (old >> (2 * p)) & 0x03;
      if (w.sio) bits = (bits & ~1u) | (*w.sio ? 1u : 0u);
      if (w.digital) bits = (bits & ~2u) | (*w.digital ? 2u : 0u);
      header |= bits << (2 * p);
    }
    if (w.pd) {
      Bytes block = pdOutBlock(*w.pd);
      image.insert(image.end(), block.begin(), block.end());
    } else {
      const std::size_t at = kPdOutHeader + kPdBlock * p;
      Bytes block(kPdBlock, 0);
      for (std::size_t k = 0; k < kPdBlock && at + k < base.size(); ++k) block[k] = base[at + k];
      image.insert(image.end(), block.begin(), block.end());
    }
  }
  image[0] = static_cast<std::uint8_t>(header);
  return image;
}

std::vector<HistoryEntry> parseHistory(const std::uint8_t* d, std::size_t size) {
  if (size < 4) throw HistoryError("event history shorter than its header");
  std::size_t offs = le16(d), num = le16(d + 2);
  std::size_t nhist = (size - 4) / 8;
  std::vector<HistoryEntry> out;
  for (std::size_t l = 0; l < nhist; ++l) {
    std::size_t h = l + offs;
    if (h >= nhist) h -= nhist;
    if (h >= nhist) throw HistoryError("event history ring start beyond its records");
    const std::uint8_t* r = d + 4 + 8 * h;
    HistoryEntry e;
    e.port = static_cast<int>(r[4] & 0x0F) - 1;
    e.stamped = num >= nhist || l >= nhist - num;
    e.record = Bytes{r[0], r[1], r[2], r[3], r[5], r[6], r[7]};
    out.push_back(std::move(e));
  }
  return out;
}

Bytes discoveryBroadcast() {
  Bytes out{0x5E, 0x13, 0x06, 0x03, 0x02, 0x01, 0x01};
  for (int i = 0; i < 57; ++i) out.insert(out.end(), {'x', '0', '0'});
  return out;
}

Bytes discoveryAddressed(const Bytes& mac) {
  Bytes out{0x5E, 0x13, 0x06, 0x03, 0x04, 0x01, 0x0C};
  out.resize(20, 0x00);
  out.insert(out.end(), mac.begin(), mac.end());
  out.resize(out.size() + 115, 0x00);
  out.push_back(kRequestId);
  out.insert(out.end(), {0x00, 0x01, 0x00, 0x00, 0x00, 0x6C});
  out.resize(out.size() + 107, 0x00);
  return out;
}

DiscoveryReply decodeDiscovery(const std::uint8_t* d, std::size_t size) {
  if (size != kDiscoveryReplySize) throw DiscoveryError(true, "Invalid data length: ");
  static const std::uint8_t prefix[] = {0x5E, 0x13, 0x06, 0x03, 0x04};
  for (std::size_t i = 0; i < sizeof prefix; ++i)
    if (d[i] != prefix[i]) throw DiscoveryError(false, "Invalid data: ");
  DiscoveryReply r;
  r.address = dotted(d + 8, 4);
  r.mac = macText(d + 20, 6);
  r.nameOffset = 44;
  r.nameSize = textLength(d + 44, 141 - 44);
  r.requestId = d[141];
  r.stationOffset = 148;
  r.stationSize = textLength(d + 148, size - 148);
  return r;
}

PortRecord decodeRecord(const std::uint8_t* r) {
  PortRecord p;
  unsigned code = r[0] & 0x0F;
  p.mode = code == 4 ? PinMode::SioInput : code == 8 ? PinMode::SioParamInput : PinMode::Operate;
  p.inspLevel = r[0] & 0x03;
  p.dsCode = (r[0] >> 4) & 0x03;
  p.quickStartup = (r[0] & 0x40) != 0;
  p.rev10 = (r[2] & 0x01) != 0;
  p.diagPdinInvalid = (r[2] & 0x02) == 0;
  p.diagDeactivate = r[2] & 0x0C;
  p.mapIn = (r[2] >> 4) & 0x03;
  p.mapOut = (r[2] >> 6) & 0x03;
  p.vid = static_cast<std::uint32_t>(r[8] | (r[9] << 8));
  p.did = static_cast<std::uint32_t>(r[10] | (r[11] << 8) | (r[12] << 16));
  return p;
}

std::uint8_t recordByte0(std::uint8_t old, PinMode mode, unsigned inspLevel, unsigned dsCode) {
  unsigned value = old & 0xC0;
  switch (mode) {
    case PinMode::Operate:
      value |= inspLevel & 0x03;
      break;
    case PinMode::SioInput:
      value |= 4;
      break;
    case PinMode::SioParamInput:
      value |= 8;
      break;
  }
  return static_cast<std::uint8_t>(value | ((dsCode & 0x03) << 4));
}

std::size_t portCount(std::size_t size) {
  return size < kPortDataHeader ? 0 : (size - kPortDataHeader) / kRecordSize;
}

}  // namespace turck

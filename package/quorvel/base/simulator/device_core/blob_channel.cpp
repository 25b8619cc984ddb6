// blob_channel.cpp — the BLOB transfer state machine of a simulated device.
#include "simulator/device_core/blob_channel.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace sim::blob {

namespace {

constexpr uint8_t kAbort = 0xF0;
constexpr uint8_t kStart = 0xF1;
constexpr uint8_t kEnd = 0xF2;
constexpr uint8_t kStartReplyRead = 0x10;
constexpr uint8_t kStartReplyWrite = 0x11;
constexpr uint8_t kSegment = 0x20;
constexpr uint8_t kLast = 0x30;
constexpr uint8_t kCheck = 0x40;

std::string codeText(uint16_t code) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "BLOB channel error 0x%04X", code);
  return buf;
}

[[noreturn]] void refuse(uint16_t code) {
  throw ChannelError(code);
}

void putBe32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool inSegments(int state) {
  return state >= kFirstSegment && state <= kLastSegment;
}

// The state after a full segment: the counter runs 0..15 and starts again.
int nextSegment(int state) {
  return state + 1 > kLastSegment ? kFirstSegment : state + 1;
}

int keyOf(int id) {
  return std::abs(id);
}

// A 16-bit ID as sent, 0x8000 and above being negative.
int signedId(const uint8_t* p) {
  int raw = (int(p[0]) << 8) | int(p[1]);
  return raw >= 0x8000 ? raw - 0x10000 : raw;
}

bool offered(Device& dev, int id) {
  if (id == 1) return dev.hasBlobProfile49();
  return dev.listed(id);
}

// A write that goes on with or aborts the transfer: only with a BLOB selected.
void requireStarted(const State& st, Device& dev) {
  dev.checkStarted();
  if (st.id == 0) refuse(kValueOutOfRange);
}

// Data of a BLOB the host writes: only with a positive ID selected.
void requireWritableBlob(const State& st, Device& dev) {
  requireStarted(st, dev);
  if (st.id < 0) refuse(kInvalidParameterSet);
}

Bytes startReply(State& st, Device& dev, long long isdu) {
  Bytes out;
  if (st.id < 0) {
    out.push_back(kStartReplyRead);
    putBe32(out, static_cast<uint32_t>(dev.size(keyOf(st.id))));
  } else {
    out.push_back(kStartReplyWrite);
    putBe32(out, maxBlobSize(dev, st.id));
    out.push_back(static_cast<uint8_t>(isdu));
  }
  st.state = kFirstSegment;
  return out;
}

// Pointer arithmetic held within 64 bits: a transfer size from the far ends of the range would wrap.
long long addHeld(long long a, long long b) {
  long long sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<long long>::max()
                                                       : std::numeric_limits<long long>::min();
  return sum;
}

// A slice bound as the interpreter takes it: a negative one counts from the end, and both are held
// within the content.
std::size_t sliceBound(long long at, std::size_t size) {
  const long long n = static_cast<long long>(size);
  if (at < 0) at = at < -n ? 0 : at + n;
  return static_cast<std::size_t>(std::min(at, n));
}

Bytes segmentReply(State& st, Device& dev, long long isdu) {
  if (st.id > 0) refuse(kServiceUnavailable);
  int key = keyOf(st.id);
  const std::size_t size = dev.size(key);
  const long long step = addHeld(isdu, -1);
  const long long end = addHeld(st.pointer, step);
  dev.pause();
  const std::size_t from = sliceBound(st.pointer, size);
  Bytes out;
  if (end >= static_cast<long long>(size)) {
    out.push_back(kLast);
    if (from < size) {
      Bytes rest = dev.slice(key, from, size);
      out.insert(out.end(), rest.begin(), rest.end());
    }
    st.state = kDone;
    return out;
  }
  // Below a transfer size of 1 the end lies before the pointer: the slice is empty or counts from
  // the end, and the pointer steps back.
  out.push_back(static_cast<uint8_t>(kSegment + (st.state - kFirstSegment)));
  const std::size_t to = sliceBound(end, size);
  if (from < to) {
    Bytes part = dev.slice(key, from, to);
    out.insert(out.end(), part.begin(), part.end());
  }
  st.state = nextSegment(st.state);
  st.pointer = addHeld(st.pointer, step);
  return out;
}

Bytes checkReply(State& st, Device& dev) {
  Bytes out{kCheck};
  putBe32(out, dev.checkValue(keyOf(st.id)));
  return out;
}

void startTransfer(State& st, Device& dev, const uint8_t* data) {
  if (st.id != 0) refuse(kDeviceControlBusy);
  int id = signedId(data + 1);
  if (!offered(dev, id)) refuse(kValueOutOfRange);
  if (id > 0) dev.clear(keyOf(id));
  st.id = id;
  st.state = kSelected;
  st.pointer = 0;
}

void dataSegment(State& st, Device& dev, const uint8_t* data, std::size_t n) {
  requireWritableBlob(st, dev);
  int counter = data[0] & 0x0F;
  int key = keyOf(st.id);
  dev.pause();
  if (counter == st.state - kFirstSegment) {
    dev.append(key, data + 1, n - 1);
    st.state = nextSegment(st.state);
    return;
  }
  // The segment accepted last, sent again: its payload takes the place of the first one.
  bool previous = counter == st.state - kFirstSegment - 1 || (st.state == kFirstSegment && counter == 15);
  if (previous && dev.size(key) >= n - 1 && dev.size(key) > 0) {
    dev.replaceTail(key, data + 1, n - 1);
    return;
  }
  refuse(kValueOutOfRange);
}

void lastSegment(State& st, Device& dev, const uint8_t* data, std::size_t n) {
  requireWritableBlob(st, dev);
  if (n > 1) dev.append(keyOf(st.id), data + 1, n - 1);
  st.state = kAwaitCheck;
}

void checkValue(State& st, Device& dev, const uint8_t* data) {
  requireStarted(st, dev);
  if (dev.checkValue(keyOf(st.id)) != be32(data + 1)) refuse(kInvalidParameterSet);
  st.state = kDone;
}

}  // namespace

ChannelError::ChannelError(uint16_t code) : std::runtime_error(codeText(code)), code_(code) {}

uint32_t maxBlobSize(Device& dev, int id) {
  if (std::optional<uint32_t> set = dev.maxSize(id)) return *set;
  return id == 1 ? kMaxSizeId1 : kMaxSizeOther;
}

Bytes read(State& st, Device& dev, long long isdu) {
  State next = st;
  Bytes out;
  if (next.id == 0) refuse(kServiceUnavailable);
  if (next.state == kSelected)
    out = startReply(next, dev, isdu);
  else if (inSegments(next.state))
    out = segmentReply(next, dev, isdu);
  else if (next.state == kDone)
    out = checkReply(next, dev);
  else
    refuse(kServiceUnavailable);
  st = next;
  return out;
}

void write(State& st, Device& dev, const uint8_t* data, std::size_t n, long long isdu) {
  State next = st;
  uint8_t first = n > 0 ? data[0] : 0;
  // compared as signed: no write fits a size below 1
  long long length = static_cast<long long>(n);
  if (n == 1 && first == kAbort) {
    requireStarted(next, dev);
    next.id = 0;
    next.state = kIdle;
  } else if (n == 3 && first == kStart) {
    startTransfer(next, dev, data);
  } else if (n == 1 && first == kEnd) {
    if (next.state != kDone) refuse(kValueOutOfRange);
    next.id = 0;
    next.state = kIdle;
  } else if (inSegments(next.state) && length == isdu && (first & 0xF0) == kSegment) {
    dataSegment(next, dev, data, n);
  } else if (inSegments(next.state) && n >= 1 && length <= isdu && first == kLast) {
    lastSegment(next, dev, data, n);
  } else if (next.state == kAwaitCheck && n == 5 && first == kCheck) {
    checkValue(next, dev, data);
  } else {
    refuse(kInvalidParameterSet);
  }
  st = next;
}

}  // namespace sim::blob

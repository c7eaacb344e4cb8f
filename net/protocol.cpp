/*
 * Turns game messages into packets and packets back into checked messages. encode picks the write
 * overload for the message's type, which puts a type byte first and then the fields; decode
 * switches on that byte and reads the same fields in the same order, so each write and its reader
 * must change together. The writers check no bounds: the rules are kept on the reading side. A
 * reader marks a broken rule with r.fail() and may read on, since the message is handed out only
 * if r.ok() still holds at the end.
 */
#include "net/protocol.h"

#include <cmath>
#include <type_traits>

#include "net/wire.h"

namespace quorvex::net {

namespace {

// These values are the bytes on the wire, so renumbering one breaks talk with a peer that has the
// old number. 0 stays free because relayed links use it for their keep-alive.
enum class Type : std::uint8_t {
  hello = 1,
  refuse = 2,
  ping = 3,
  start = 4,
  keys = 5,
  digest = 6,
  leave = 7,
  feed = 8,
  delay_change = 9,
};

// 24 * 60 * 60 * 100; a start time runs from 0 to one less than this.
constexpr std::int32_t kHundredthsADay = 8'640'000;

// A queue entry as a key press can make one: nothing (Shift alone), one character, or an
// extended key's zero and scan code.
bool valid_key(std::string_view key) {
  // Any second byte is taken after a zero, while two ordinary characters such as "ab" are refused.
  return key.size() <= 1 || (key.size() == 2 && key[0] == '\0');
}

bool valid_early(std::int16_t ms) {
  // kNoEarly passes whatever the range; otherwise both ends of the range are allowed.
  return ms == kNoEarly || (ms >= -kMaxEarlyMs && ms <= kMaxEarlyMs);
}

bool valid_delay(std::uint8_t delay) { return delay >= kMinDelay && delay <= kMaxDelay; }

void write(Writer& w, const Hello& m) {
  w.u8(static_cast<std::uint8_t>(Type::hello));
  w.u16(m.protocol);
  w.u8(static_cast<std::uint8_t>(m.role));
  w.text(m.program_version);
  w.u8(static_cast<std::uint8_t>(m.files.size()));
  for (const FileDigest& f : m.files) {
    w.text(f.name);
    w.u8(f.present ? 1 : 0);
    w.bytes(f.sha256);
  }
}
void write(Writer& w, const Refuse& m) {
  w.u8(static_cast<std::uint8_t>(Type::refuse));
  w.u8(static_cast<std::uint8_t>(m.reason));
}
void write(Writer& w, const Ping& m) {
  w.u8(static_cast<std::uint8_t>(Type::ping));
  w.u32(m.sequence);
  w.u8(m.reply ? 1 : 0);
  w.u32(m.clock_ms);
}
void write(Writer& w, const Start& m) {
  w.u8(static_cast<std::uint8_t>(Type::start));
  w.u32(static_cast<std::uint32_t>(m.start_hundredths));
  w.f64(m.melt_rate);
  w.u32(m.begin_ms);
  w.u8(m.delay);
}
// Ticks are not numbered one by one: with first_tick 100, three lists stand for ticks 100, 101 and
// 102. A tick without presses must still be written, as a count of 0, or the later ones would
// shift.
void write(Writer& w, const Keys& m) {
  w.u8(static_cast<std::uint8_t>(Type::keys));
  w.i64(m.ack);
  w.i64(m.first_tick);
  w.u8(static_cast<std::uint8_t>(m.ticks.size()));
  for (const auto& presses : m.ticks) {
    w.u8(static_cast<std::uint8_t>(presses.size()));
    for (const KeyString& key : presses) w.text(key);
  }
  // Signed values travel as their 16-bit pattern: -5 goes out as 65531 and read_keys casts it back
  // to -5.
  w.u16(static_cast<std::uint16_t>(m.early_ms));
  w.u16(static_cast<std::uint16_t>(m.low_early_ms));
}
void write(Writer& w, const DelayChange& m) {
  w.u8(static_cast<std::uint8_t>(Type::delay_change));
  w.i64(m.tick);
  w.u8(m.delay);
}
void write(Writer& w, const Digest& m) {
  w.u8(static_cast<std::uint8_t>(Type::digest));
  w.i64(m.tick);
  w.bytes(m.sha256);
}
void write(Writer& w, const Leave& m) {
  w.u8(static_cast<std::uint8_t>(Type::leave));
  w.u8(static_cast<std::uint8_t>(m.reason));
  w.i64(m.tick);
}

void write(Writer& w, const Feed& m) {
  w.u8(static_cast<std::uint8_t>(Type::feed));
  w.i64(m.through);
  w.u16(static_cast<std::uint16_t>(m.events.size()));
  for (const FeedEvent& e : m.events) {
    w.i64(e.tick);
    w.u8(e.close ? 1 : 0);
    // A close carries no key, and read_feed skips the field on the same condition.
    if (!e.close) w.text(e.key);
  }
}

std::optional<Message> read_hello(Reader& r) {
  Hello m;
  m.protocol = r.u16();
  const std::uint8_t role = r.u8();
  if (role != static_cast<std::uint8_t>(Role::player) &&
      role != static_cast<std::uint8_t>(Role::watcher)) {
    r.fail();
  }
  // A bad role is cast too, but the failed reader keeps the message from being returned.
  m.role = static_cast<Role>(role);
  m.program_version = r.text(kMaxVersionBytes);
  const std::size_t n = r.u8();
  // Failing here also stops the loop below before its first turn, so an excessive count adds no
  // entries.
  if (n > kMaxFiles) r.fail();
  for (std::size_t i = 0; i < n && r.ok(); ++i) {
    FileDigest f;
    f.name = r.text(kMaxFileNameBytes);
    const std::uint8_t present = r.u8();
    if (present > 1 || !valid_file_name(f.name)) r.fail();
    f.present = present == 1;
    r.bytes(f.sha256);
    m.files.push_back(std::move(f));
  }
  if (!r.ok()) return std::nullopt;
  return m;
}

std::optional<Message> read_keys(Reader& r) {
  Keys m;
  m.ack = r.tick(-1);
  m.first_tick = r.tick(0);
  const std::size_t n = r.u8();
  // The last tick named is first_tick + n - 1 and may not pass kLastTick. Starting at kLastTick,
  // one tick fits and two are refused.
  if (n > kMaxTicksPerPacket || m.first_tick + static_cast<std::int64_t>(n) > kLastTick + 1) {
    r.fail();
  }
  for (std::size_t i = 0; i < n && r.ok(); ++i) {
    const std::size_t presses = r.u8();
    if (presses > kMaxPressesPerTick) r.fail();
    auto& tick = m.ticks.emplace_back();
    // The inner loop tests r.ok() as well, so a packet that ends early stops it at once instead of
    // filling the list with empty keys.
    for (std::size_t k = 0; k < presses && r.ok(); ++k) {
      KeyString key = r.text(2);
      if (!valid_key(key)) r.fail();
      tick.push_back(std::move(key));
    }
  }
  m.early_ms = static_cast<std::int16_t>(r.u16());
  m.low_early_ms = static_cast<std::int16_t>(r.u16());
  if (!valid_early(m.early_ms) || !valid_early(m.low_early_ms)) r.fail();
  if (!r.ok()) return std::nullopt;
  return m;
}

std::optional<Message> read_feed(Reader& r) {
  Feed m;
  m.through = r.tick(-1);
  const std::size_t n = r.u16();
  if (n > kMaxFeedEvents) r.fail();
  std::int64_t last = 0;
  for (std::size_t i = 0; i < n && r.ok(); ++i) {
    FeedEvent e;
    // Each tick may not be below the one before it: 5, 5, 9 passes, 9 then 5 fails. Several keys
    // can thus share a tick, in the order they are listed.
    e.tick = r.tick(last);
    // With three events, only the one at i = 2 may be a close, so a feed holds at most one.
    const std::uint8_t kind = r.u8();
    // Nothing enters after a close.
    if (kind > 1 || (kind == 1 && i + 1 != n)) r.fail();
    e.close = kind == 1;
    if (!e.close) {
      e.key = r.text(2);
      if (!valid_key(e.key)) r.fail();
    }
    last = e.tick;
    m.events.push_back(std::move(e));
  }
  if (!r.ok()) return std::nullopt;
  return m;
}

}  // namespace

bool valid_file_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxFileNameBytes) return false;
  for (const char c : name) {
    // Bytes from 0x80 up are refused whether char is signed or not: they come out either below the
    // space or above the tilde.
    if (c < ' ' || c > '~') return false;
  }
  return true;
}

std::vector<std::uint8_t> encode(const Message& message) {
  Writer w;
  // A message type added to the variant needs its own write overload, or this does not compile.
  std::visit([&w](const auto& m) { write(w, m); }, message);
  return w.finish();
}

std::optional<Message> decode(std::span<const std::uint8_t> packet) {
  if (packet.empty() || packet.size() > kMaxPacketBytes) return std::nullopt;
  // The type byte is left out, so the readers start at the first field.
  Reader r(packet.subspan(1));
  std::optional<Message> message;
  switch (static_cast<Type>(packet[0])) {
    case Type::hello:
      message = read_hello(r);
      break;
    case Type::refuse: {
      const std::uint8_t reason = r.u8();
      // 0 is no reason, and a new one is refused until kLastRefuseReason covers it.
      if (reason < 1 || reason > static_cast<std::uint8_t>(kLastRefuseReason)) r.fail();
      message = Refuse{static_cast<RefuseReason>(reason)};
      break;
    }
    case Type::ping: {
      Ping m;
      m.sequence = r.u32();
      const std::uint8_t reply = r.u8();
      // Flags are exactly 0 or 1; other values are refused rather than read as true.
      if (reply > 1) r.fail();
      m.reply = reply == 1;
      m.clock_ms = r.u32();
      message = m;
      break;
    }
    case Type::start: {
      Start m;
      const std::uint32_t start = r.u32();
      m.melt_rate = r.f64();
      m.begin_ms = r.u32();
      m.delay = r.u8();
      // The rates quorvex-tool run takes: melts timeless, or 1 to 1,000,000 steps a second.
      const bool rate_ok = m.melt_rate == 0 || (m.melt_rate >= 1 && m.melt_rate <= 1'000'000);
      // A rate of 0.5 is refused, and so is NaN, which fails every comparison in rate_ok. The
      // start is compared unsigned, so a negative one, written as a huge number, fails as well.
      if (start >= static_cast<std::uint32_t>(kHundredthsADay) || !rate_ok ||
          !valid_delay(m.delay)) {
        r.fail();
      }
      m.start_hundredths = static_cast<std::int32_t>(start);
      message = m;
      break;
    }
    case Type::keys:
      message = read_keys(r);
      break;
    case Type::feed:
      message = read_feed(r);
      break;
    case Type::digest: {
      Digest m;
      m.tick = r.tick(0);
      r.bytes(m.sha256);
      message = m;
      break;
    }
    case Type::delay_change: {
      DelayChange m;
      m.tick = r.tick(0);
      m.delay = r.u8();
      if (!valid_delay(m.delay)) r.fail();
      message = m;
      break;
    }
    case Type::leave: {
      Leave m;
      const std::uint8_t reason = r.u8();
      if (reason < 1 || reason > static_cast<std::uint8_t>(kLastLeaveReason)) r.fail();
      m.reason = static_cast<LeaveReason>(reason);
      m.tick = r.tick(0);
      message = m;
      break;
    }
    // Any byte may be cast to Type; those without a case, such as 0 or the meeting messages' 64
    // and up, end here.
    default:
      return std::nullopt;
  }
  // Trailing bytes are refused too: a message is exactly its fields.
  if (!message || !r.ok() || !r.at_end()) return std::nullopt;
  return message;
}

}  // namespace quorvex::net

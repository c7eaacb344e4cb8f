/*
 * Turns the messages between a game program and the meeting server into packets and back, and
 * handles the texts of codes and endpoints that go with them. A packet is one type byte and then
 * its fields in a fixed order: encode_meet picks the write() overload for the message held, and
 * decode_with strips the type byte and hands the rest to the matching read helpers. Those helpers
 * mark a bad value with fail() and mostly read on, because decode_with judges the reader once at
 * the end and throws away whatever was built. A field added to a write() must therefore be read at
 * the same place in the decoder.
 */
#include "net/meet_messages.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "net/wire.h"

namespace quorvex::net {

namespace {

// These values travel on the wire, so both ends must hold the same ones. Requests start at 0x40
// and replies at 0x50, except keep_alive, which both decoders accept.
enum class Type : std::uint8_t {
  register_host = 0x40,
  lookup = 0x41,
  keep_alive = 0x42,
  punched = 0x43,
  direct = 0x44,
  go_relay = 0x45,
  relay = 0x46,
  registered = 0x50,
  refused = 0x51,
  introduce = 0x52,
  relaying = 0x53,
  relayed = 0x54,
  gone = 0x55,
  closing = 0x56,
};

// The flag bits read_flags lets through. A new flag has to be added here too, or packets that
// carry it are refused.
constexpr std::uint8_t kKnownRelayFlags = kRelayReliable;

void put(Writer& w, Type type) { w.u8(static_cast<std::uint8_t>(type)); }
// The messages that name one peer and say nothing more.
void put_peer(Writer& w, Type type, std::uint32_t peer) {
  put(w, type);
  w.u32(peer);
}

// No length goes before the characters, for a code has the same number of them in any message.
void write_code(Writer& w, const MeetCode& code) {
  for (const char c : code.chars) w.u8(static_cast<std::uint8_t>(c));
}
// Letter case is not folded here as parse_code does: a code on the wire must already be spelled in
// kCodeAlphabet.
MeetCode read_code(Reader& r) {
  MeetCode code;
  for (char& c : code.chars) c = static_cast<char>(r.u8());
  if (!valid_code(code)) r.fail();
  return code;
}

// The family byte tells the reader how long the address is: 7 bytes in all for family 4 (1 + 4 +
// 2), 19 for family 6 (1 + 16 + 2).
void write_endpoint(Writer& w, const MeetEndpoint& e) {
  w.u8(e.family);
  w.bytes(std::span(e.address).first(e.family == 6 ? 16 : 4));
  w.u16(e.port);
}
MeetEndpoint read_endpoint(Reader& r) {
  MeetEndpoint e;
  e.family = r.u8();
  // Without a known family the length of the address is unknown, and so is the place of the port,
  // so reading stops here.
  if (e.family != 4 && e.family != 6) {
    r.fail();
    return e;
  }
  r.bytes(std::span(e.address).first(e.family == 6 ? 16 : 4));
  e.port = r.u16();
  return e;
}

void write_endpoints(Writer& w, const std::vector<MeetEndpoint>& list) {
  // The count is a single byte, and read_endpoints refuses more than kMaxLocalEndpoints, so the
  // caller must keep the list within that.
  w.u8(static_cast<std::uint8_t>(list.size()));
  for (const MeetEndpoint& e : list) write_endpoint(w, e);
}
std::vector<MeetEndpoint> read_endpoints(Reader& r) {
  std::vector<MeetEndpoint> list;
  const std::size_t n = r.u8();
  if (n > kMaxLocalEndpoints) r.fail();
  // Checking ok() on each turn ends the loop at once for a count too high or a packet that runs
  // short. A count of 0 is valid and gives an empty list.
  for (std::size_t i = 0; i < n && r.ok(); ++i) list.push_back(read_endpoint(r));
  return list;
}

// A session's number: never 0, which names nobody.
std::uint32_t read_number(Reader& r) {
  const std::uint32_t n = r.u32();
  if (n == 0) r.fail();
  return n;
}

std::uint8_t read_flags(Reader& r) {
  const std::uint8_t flags = r.u8();
  if ((flags & ~kKnownRelayFlags) != 0) r.fail();
  return flags;
}

// Takes all that is left, with no length of its own, so it must be the last field read. The bytes
// are copied, so the message does not depend on the received buffer.
std::vector<std::uint8_t> read_packet(Reader& r) {
  const auto rest = r.rest();
  if (rest.empty() || rest.size() > kMaxPacketBytes) r.fail();
  return {rest.begin(), rest.end()};
}

// Relies on the numeric order of MeetRole. The ceiling differs by message: a lookup allows up to
// watcher, an introduction up to host.
MeetRole read_role(Reader& r, MeetRole highest) {
  const std::uint8_t role = r.u8();
  if (role < static_cast<std::uint8_t>(MeetRole::player) ||
      role > static_cast<std::uint8_t>(highest)) {
    r.fail();
  }
  return static_cast<MeetRole>(role);
}

void write(Writer& w, const MeetRegister& m) {
  put(w, Type::register_host);
  w.u16(m.version);
  write_endpoints(w, m.local);
}
void write(Writer& w, const MeetLookup& m) {
  put(w, Type::lookup);
  w.u16(m.version);
  w.u8(static_cast<std::uint8_t>(m.role));
  write_code(w, m.code);
  write_endpoints(w, m.local);
}
void write(Writer& w, const MeetKeepAlive&) { put(w, Type::keep_alive); }
void write(Writer& w, const MeetPunched& m) { put_peer(w, Type::punched, m.peer); }
void write(Writer& w, const MeetDirect& m) { put_peer(w, Type::direct, m.peer); }
void write(Writer& w, const MeetGoRelay& m) { put_peer(w, Type::go_relay, m.peer); }
// The packet goes last because its length is not sent. With two targets it starts at byte 11:
// type, flags and count, then 2 * 4 bytes of numbers.
void write(Writer& w, const MeetRelay& m) {
  put(w, Type::relay);
  w.u8(m.flags);
  w.u8(static_cast<std::uint8_t>(m.to.size()));
  for (const std::uint32_t peer : m.to) w.u32(peer);
  w.bytes(m.packet);
}
void write(Writer& w, const MeetRegistered& m) {
  put(w, Type::registered);
  w.u32(m.number);
  write_code(w, m.code);
  w.u16(m.keep_alive_seconds);
}
void write(Writer& w, const MeetRefused& m) {
  put(w, Type::refused);
  w.u8(static_cast<std::uint8_t>(m.reason));
}
void write(Writer& w, const MeetIntroduce& m) {
  put(w, Type::introduce);
  w.u32(m.peer);
  w.u8(static_cast<std::uint8_t>(m.role));
  w.u8(static_cast<std::uint8_t>(m.transport));
  write_endpoint(w, m.seen);
  write_endpoints(w, m.local);
}
void write(Writer& w, const MeetRelaying& m) { put_peer(w, Type::relaying, m.peer); }
void write(Writer& w, const MeetRelayed& m) {
  put(w, Type::relayed);
  w.u32(m.from);
  w.u8(m.flags);
  w.bytes(m.packet);
}
void write(Writer& w, const MeetGone& m) { put_peer(w, Type::gone, m.peer); }
void write(Writer& w, const MeetClosing&) { put(w, Type::closing); }

MeetRequest read_relay(Reader& r) {
  MeetRelay m;
  m.flags = read_flags(r);
  const std::size_t n = r.u8();
  // A relay to nobody is refused, and a count too high fails before the loop, which then reads no
  // targets.
  if (n == 0 || n > kMaxRelayTargets) r.fail();
  for (std::size_t i = 0; i < n && r.ok(); ++i) {
    const std::uint32_t peer = read_number(r);
    // A peer named twice would be sent the packet twice.
    if (std::find(m.to.begin(), m.to.end(), peer) != m.to.end()) r.fail();
    m.to.push_back(peer);
  }
  m.packet = read_packet(r);
  return m;
}

MeetReply read_introduce(Reader& r) {
  MeetIntroduce m;
  m.peer = read_number(r);
  m.role = read_role(r, MeetRole::host);
  // Compared as a raw byte, since the cast below would accept a number that names no transport.
  const std::uint8_t transport = r.u8();
  if (transport != static_cast<std::uint8_t>(MeetTransport::udp) &&
      transport != static_cast<std::uint8_t>(MeetTransport::websocket)) {
    r.fail();
  }
  m.transport = static_cast<MeetTransport>(transport);
  m.seen = read_endpoint(r);
  m.local = read_endpoints(r);
  return m;
}

// The type byte, then the reader over the rest, once the length is within bounds.
template <typename Message, typename Parse>
std::optional<Message> decode_with(std::span<const std::uint8_t> packet, Parse parse) {
  // Must come before the next two lines: an empty packet has no type byte, and neither subspan(1)
  // nor packet[0] is defined on it.
  if (packet.empty() || packet.size() > kMaxMeetPacketBytes) return std::nullopt;
  Reader r(packet.subspan(1));
  // An unknown type gives nullopt, while a known type with bad fields still gives a message, which
  // the check below discards.
  std::optional<Message> message = parse(static_cast<Type>(packet[0]), r);
  // A message is exactly its fields: trailing bytes are refused too.
  if (!message || !r.ok() || !r.at_end()) return std::nullopt;
  return message;
}

}  // namespace

bool valid_code(const MeetCode& code) {
  return std::all_of(code.chars.begin(), code.chars.end(), [](char c) {
    // The zero character is refused by itself, so the answer for it does not hang on what
    // kCodeAlphabet contains.
    return c != '\0' && kCodeAlphabet.find(c) != kCodeAlphabet.npos;
  });
}

std::string format_code(const MeetCode& code) {
  std::string text(code.chars.begin(), code.chars.end());
  text.insert(kCodeLength / 2, 1, '-');
  return text;
}

// Takes a code as format_code writes it, with a space for the dash, or with no separator, in
// either letter case. A separator anywhere but the middle is refused.
std::optional<MeetCode> parse_code(std::string_view text) {
  const std::size_t half = kCodeLength / 2;
  std::string chars;
  if (text.size() == kCodeLength) {
    chars = text;
  } else if (text.size() == kCodeLength + 1 && (text[half] == '-' || text[half] == ' ')) {
    chars = std::string(text.substr(0, half)) + std::string(text.substr(half + 1));
  } else {
    return std::nullopt;
  }
  MeetCode code;
  // Both accepted forms leave exactly kCodeLength characters, which matters because transform
  // writes into code.chars without checking bounds.
  std::transform(chars.begin(), chars.end(), code.chars.begin(), [](char c) {
    // toupper is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char first.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  });
  if (!valid_code(code)) return std::nullopt;
  return code;
}

std::string format_endpoint(const MeetEndpoint& endpoint) {
  char text[INET6_ADDRSTRLEN] = {};
  const bool v6 = endpoint.family == 6;
  // The buffer is sized for the longer IPv6 text and so fits both. A family other than 6 is
  // printed as IPv4.
  if (inet_ntop(v6 ? AF_INET6 : AF_INET, endpoint.address.data(), text, sizeof text) == nullptr) {
    return "?";
  }
  const std::string port = ":" + std::to_string(endpoint.port);
  // IPv6 text has colons of its own, so brackets keep the port apart from it.
  return v6 ? "[" + std::string(text) + "]" + port : std::string(text) + port;
}

MeetEndpoint ipv4_endpoint(std::uint32_t host_order_address, std::uint16_t port) {
  MeetEndpoint e;
  e.family = 4;
  for (int i = 0; i < 4; ++i) {
    // Highest byte first, whatever the machine's own byte order: 0x0A000005 is stored as 10, 0, 0,
    // 5.
    e.address[static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(host_order_address >> (8 * (3 - i)));
  }
  e.port = port;
  return e;
}

// True for the private and link-local IPv4 ranges. Port 0 is refused, as nothing can be sent to
// it, and IPv6 is never at home here.
bool at_home(const MeetEndpoint& endpoint) {
  if (endpoint.family != 4 || endpoint.port == 0) return false;
  const std::uint8_t a = endpoint.address[0], b = endpoint.address[1];
  // The mask keeps second bytes 16 to 31: 20 & 0xF0 is 16 and passes, 32 & 0xF0 is 32 and does
  // not.
  return a == 10 || (a == 172 && (b & 0xF0) == 16) || (a == 192 && b == 168) ||
         (a == 169 && b == 254);
}

// The IPv4 addresses to try, the one the server saw first, then the peer's own in their order
// without repeats. Public addresses among the peer's own are left out. The result may be empty, as
// it is for a peer not on UDP.
std::vector<MeetEndpoint> direct_endpoints(const MeetIntroduce& intro) {
  std::vector<MeetEndpoint> out;
  if (intro.transport != MeetTransport::udp) return out;
  if (intro.seen.family == 4) out.push_back(intro.seen);
  for (const MeetEndpoint& e : intro.local) {
    if (at_home(e) && std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
  }
  return out;
}

// The code is used for no_game alone and may be null, which gives a text without it.
std::string refusal_text(MeetRefusal reason, const MeetCode* code) {
  switch (reason) {
    case MeetRefusal::version:
      return "the meeting server speaks another version";
    case MeetRefusal::busy:
      return "the meeting server is full: try again later";
    case MeetRefusal::too_many_tries:
      return std::string(kMeetTooManyTries);
    case MeetRefusal::no_game:
      return code != nullptr ? "no game with the code " + format_code(*code)
                             : "no game with the code";
    case MeetRefusal::game_full:
      return "that game takes nobody more";
    case MeetRefusal::too_fast:
      return "the meeting server stopped relaying: far too many bytes a second";
    case MeetRefusal::unexpected:
      return "the meeting server did not understand this program";
    case MeetRefusal::silent:
      return "the meeting server heard nothing for too long";
  }
  // Reached for a value that no case names.
  return "the meeting server refused";
}

// Nothing is checked on the way out: a peer number of 0 is encoded as it stands, and the
// receiver's decoder refuses it.
std::vector<std::uint8_t> encode_meet(const MeetRequest& message) {
  Writer w;
  std::visit([&w](const auto& m) { write(w, m); }, message);
  return w.finish();
}

std::vector<std::uint8_t> encode_meet(const MeetReply& message) {
  Writer w;
  std::visit([&w](const auto& m) { write(w, m); }, message);
  return w.finish();
}

// Must give the same bytes as write() for MeetRelayed, since decode_meet_reply reads both, but
// needs no MeetRelayed holding a copy of the packet. The 6 is type, four bytes of number and
// flags; the number goes lowest byte first, so 0x01020304 is sent as 04 03 02 01.
std::vector<std::uint8_t> encode_relayed(std::uint32_t from, std::uint8_t flags,
                                         std::span<const std::uint8_t> packet) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(6 + packet.size());
  bytes.push_back(static_cast<std::uint8_t>(Type::relayed));
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(from >> (8 * i)));
  bytes.push_back(flags);
  bytes.insert(bytes.end(), packet.begin(), packet.end());
  return bytes;
}

std::optional<MeetRequest> decode_meet_request(std::span<const std::uint8_t> packet) {
  return decode_with<MeetRequest>(packet, [](Type type, Reader& r) -> std::optional<MeetRequest> {
    switch (type) {
      case Type::register_host: {
        MeetRegister m;
        // Any version decodes; whether it is one to talk to is left to the caller. The fields
        // after it must still parse.
        m.version = r.u16();
        m.local = read_endpoints(r);
        return m;
      }
      case Type::lookup: {
        MeetLookup m;
        m.version = r.u16();
        m.role = read_role(r, MeetRole::watcher);
        m.code = read_code(r);
        m.local = read_endpoints(r);
        return m;
      }
      case Type::keep_alive:
        return MeetKeepAlive{};
      case Type::punched:
        return MeetPunched{read_number(r)};
      case Type::direct:
        return MeetDirect{read_number(r)};
      case Type::go_relay:
        return MeetGoRelay{read_number(r)};
      case Type::relay:
        return read_relay(r);
      default:
        return std::nullopt;
    }
  });
}

std::optional<MeetReply> decode_meet_reply(std::span<const std::uint8_t> packet) {
  return decode_with<MeetReply>(packet, [](Type type, Reader& r) -> std::optional<MeetReply> {
    switch (type) {
      case Type::registered: {
        MeetRegistered m;
        m.number = read_number(r);
        m.code = read_code(r);
        m.keep_alive_seconds = r.u16();
        // An interval of 0 would leave no time between two keep-alives, so it is refused.
        if (m.keep_alive_seconds == 0) r.fail();
        return m;
      }
      case Type::refused: {
        const std::uint8_t reason = r.u8();
        // Treats the reasons as one unbroken run from version to silent; a reason numbered after
        // silent is refused until this bound moves.
        if (reason < static_cast<std::uint8_t>(MeetRefusal::version) ||
            reason > static_cast<std::uint8_t>(MeetRefusal::silent)) {
          r.fail();
        }
        return MeetRefused{static_cast<MeetRefusal>(reason)};
      }
      case Type::introduce:
        return read_introduce(r);
      case Type::relaying:
        return MeetRelaying{read_number(r)};
      case Type::relayed: {
        MeetRelayed m;
        m.from = read_number(r);
        m.flags = read_flags(r);
        m.packet = read_packet(r);
        return m;
      }
      case Type::gone:
        return MeetGone{read_number(r)};
      // The same type byte as in requests, so a keep-alive decodes in either direction.
      case Type::keep_alive:
        return MeetKeepAlive{};
      case Type::closing:
        return MeetClosing{};
      default:
        return std::nullopt;
    }
  });
}

}  // namespace quorvex::net

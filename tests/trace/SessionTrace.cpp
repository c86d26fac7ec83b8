/*
 * Plays two fixed conversations, first Kavro and then OSDP, into one trace file and keeps beside
 * it a list of what a reader should find there. SessionWriter holds the file, its two interfaces,
 * a running clock and that list. Each of its recording methods moves the clock on by the gap it is
 * given, writes one record and appends one Sent, so the list and the file's records stay in step,
 * entry for entry. The clock is shared by both lines, so times never go back. The list is moved
 * out once both conversations are written.
 */
#include "tests/trace/SessionTrace.h"

#include <optional>
#include <stdexcept>

#include "common/osdp/Codes.h"
#include "common/osdp/Packet.h"
#include "common/osdp/SecureChannel.h"
#include "common/protocol/Commands.h"
#include "common/protocol/Frame.h"
#include "trace/TraceFile.h"

namespace kavro::trace::testing {
namespace {

namespace k = kavro::protocol;
using kavro::k2k::trace::TraceFile;

constexpr std::uint64_t kStartUs = 1'700'000'000'000'000;

class SessionWriter {
 public:
  // Both interfaces are opened before a record is written, and a file that cannot be opened
  // throws, so no other method meets a null file_.
  explicit SessionWriter(const std::string& path) {
    std::string problem;
    file_ = TraceFile::Open(path, problem);
    if (!file_) throw std::runtime_error(problem);
    kavro_ = file_->OpenInterface("COM3", "/dev/pts/7 (link COM3), 19200 bit/s 8N1, Kavro");
    osdp_ = file_->OpenInterface("COM4", "/dev/pts/8 (mapping), 9600 bit/s 8N1, OSDP");
  }

  void Note(bool osdpLine, const std::string& comment, std::uint64_t afterUs) {
    now_ += afterUs;
    file_->Note(osdpLine ? osdp_ : kavro_, comment, now_);
    Sent sent;
    sent.comment = comment;
    sent_.push_back(sent);
  }

  void Kavro(const k::Frame& frame, std::uint64_t afterUs, bool damage = false) {
    std::array<std::uint8_t, k::kMaxFrame> out{};
    const std::size_t size = k::EncodeFrame(frame, out);
    std::vector<std::uint8_t> bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size));
    // Flipping bits in the last byte, the end of the CRC, with a nonzero mask always changes it,
    // so the checksum cannot match while address, code and length stay as sent.
    if (damage) bytes.back() ^= 0x5A;
    now_ += afterUs;
    const auto direction = frame.isReply() ? Direction::Inbound : Direction::Outbound;
    if (damage) {
      file_->Unframed(kavro_, direction, Protocol::Kavro, bytes, now_);
    } else {
      file_->Frame(kavro_, direction, Protocol::Kavro, bytes, now_);
    }
    Sent sent;
    sent.kind = Sent::Kind::Kavro;
    sent.outbound = !frame.isReply();
    sent.formedNoFrame = damage;
    sent.checksumGood = !damage;
    sent.address = frame.address;
    sent.code = frame.code;
    sent.sequence = frame.sequence() ? 1 : 0;
    sent.reset = frame.isReset();
    sent.name = KavroName(frame);
    sent_.push_back(sent);
  }

  void Noise(std::vector<std::uint8_t> bytes, std::uint64_t afterUs) {
    now_ += afterUs;
    file_->Unframed(kavro_, Direction::Inbound, Protocol::Kavro, bytes, now_);
    Sent sent;
    sent.kind = Sent::Kind::Kavro;
    sent.formedNoFrame = true;
    sent.checksumGood = false;
    sent_.push_back(sent);
  }

  // `bytes` as sent; `packet` with its data in the clear.
  void Osdp(const std::vector<std::uint8_t>& bytes, const osdp::Packet& packet,
            std::uint64_t afterUs) {
    // Empty bytes mean that the packet did not encode; stopping at once keeps an empty record out
    // of the trace.
    if (bytes.empty()) throw std::runtime_error("an OSDP packet that does not encode");
    now_ += afterUs;
    file_->Frame(osdp_, packet.reply ? Direction::Inbound : Direction::Outbound, Protocol::Osdp,
                 bytes, now_);
    Sent sent;
    sent.kind = Sent::Kind::Osdp;
    sent.outbound = !packet.reply;
    sent.address = packet.address;
    sent.code = packet.code;
    sent.sequence = packet.sequence;
    // Taken from the packet and not from the bytes, whose data may be encrypted once the channel
    // is up.
    sent.clearData = packet.data;
    sent_.push_back(sent);
  }

  std::vector<Sent> sent() && { return std::move(sent_); }

 private:
  // Replies go by kind and requests by code. FindCommand's result is dereferenced as it is, so a
  // request's code has to be one that the command table holds.
  static std::string KavroName(const k::Frame& frame) {
    if (frame.isReply()) {
      switch (frame.kind()) {
        case k::ReplyKind::Ack:
          return "ACK";
        case k::ReplyKind::Nak:
          return "NAK";
        case k::ReplyKind::Event:
          return "EVENT";
        case k::ReplyKind::NoEvent:
          return "NO EVENT";
        case k::ReplyKind::ResetAck:
          return "RESET ACK";
      }
    }
    if (frame.isReset()) return "RESET";
    return std::string(k::FindCommand(frame.code)->name);
  }

  std::unique_ptr<TraceFile> file_;
  TraceFile::Interface kavro_ = 0, osdp_ = 0;
  std::uint64_t now_ = kStartUs;
  std::vector<Sent> sent_;
};

// A packet to or from reader 0 (CRC-16 on).
osdp::Packet Packet(bool reply, std::uint8_t sequence, std::uint8_t code,
                    std::vector<std::uint8_t> data = {},
                    std::optional<osdp::SecurityBlock> security = std::nullopt) {
  osdp::Packet packet;
  packet.reply = reply;
  packet.sequence = sequence;
  packet.code = code;
  packet.data = std::move(data);
  packet.security = std::move(security);
  return packet;
}

std::vector<std::uint8_t> Text(const char* text) {
  return std::vector<std::uint8_t>(text, text + std::char_traits<char>::length(text));
}

void WriteKavroSession(SessionWriter& w) {
  w.Note(false, "opened COM3: /dev/pts/7 (link COM3), 19200 bit/s 8N1", 0);
  // The reply carries back the byte given to the reset, 0x5A, which pairs the two.
  const k::Frame reset = k::MakeReset(1, 0x5A);
  w.Kavro(reset, 1'000);
  w.Kavro(k::MakeReply(reset, k::ReplyKind::ResetAck, std::vector<std::uint8_t>{0x5A}), 9'000);
  const k::Frame beep = k::MakeRequest(1, 8, {}, false);
  w.Kavro(beep, 2'000);
  w.Kavro(k::MakeReply(beep, k::ReplyKind::Ack), 8'000);
  std::vector<std::uint8_t> message = Text("BIENVENIDO      PASE            ");
  // The text is two halves of 16 characters; spaces fill whatever remains up to the message
  // length.
  message.resize(k::kMessageLength, ' ');
  const k::Frame show = k::MakeRequest(1, 104, message, true);
  w.Kavro(show, 2'000);
  w.Kavro(k::MakeReply(show, k::ReplyKind::Ack), 25'000);
  const k::Frame poll = k::MakeRequest(2, k::kPollCommand, {}, true);
  w.Kavro(poll, 3'000);
  // Byte 0 is the reader and bytes 1 to 14 the digits; the last seven stay zero.
  std::vector<std::uint8_t> event(22, 0);
  event[0] = 1;  // reader 1
  const std::vector<std::uint8_t> digits = Text("00012345678901");
  std::copy(digits.begin(), digits.end(), event.begin() + 1);
  w.Kavro(k::MakeReply(poll, k::ReplyKind::Event, event), 30'000);
  const k::Frame relay = k::MakeRequest(1, 1, {}, false);
  w.Kavro(relay, 4'000);
  w.Kavro(k::MakeReply(relay, k::ReplyKind::Ack), 9'000, /*damage=*/true);
  w.Noise({0x00, 0xFF, 0x13}, 1'000);
  w.Kavro(k::MakeRequest(3, 8, {}, false), 50'000);  // terminal 3 does not answer
  w.Note(false, "no answer from terminal 3 within 150 ms", 400'000);
}

void WriteOsdpSession(SessionWriter& w) {
  namespace o = kavro::osdp;
  const auto send = [&w](o::Packet packet, std::uint64_t afterUs) {
    w.Osdp(o::EncodePacket(packet), packet, afterUs);
  };
  // A reply repeats its command's sequence number. The numbers run 0, 1, 2, 3 and then 1 again,
  // since OSDP keeps 0 for starting a connection afresh.
  send(Packet(false, 0, o::command::kPoll), 10'000);
  send(Packet(true, 0, o::reply::kAck), 12'000);
  send(Packet(false, 1, o::command::kId, {0}), 5'000);
  send(Packet(true, 1, o::reply::kPdid,
              {0x0A, 0x00, 0x17, 0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}),
       12'000);

  // The handshake under the base key, as a panel and a reader make it.
  const secret::Key scbk = SessionKey();
  const o::Random cpRandom = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};
  const o::Random pdRandom = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7};
  // The session keys need the panel's random alone, while both cryptograms take both randoms and
  // the first R-MAC comes from the server cryptogram; hence this order.
  const o::SessionKeys keys = o::DeriveSessionKeys(scbk.bytes(), cpRandom);
  const o::Block client = o::ClientCryptogram(keys, cpRandom, pdRandom);
  const o::Block server = o::ServerCryptogram(keys, cpRandom, pdRandom);
  const o::Block rmac = o::InitialRmac(keys, server);
  const auto block = [](std::uint8_t type) { return o::SecurityBlock{type, {o::scs::kUsesScbk}}; };
  send(Packet(false, 2, o::command::kChlng, {cpRandom.begin(), cpRandom.end()}, block(o::scs::k11)),
       5'000);
  // Eight bytes of reader identity, eight of its random and sixteen of client cryptogram make 32.
  std::vector<std::uint8_t> ccrypt = {0x0A, 0x00, 0x17, 0x01, 0x02, 0x03, 0x04, 0x05};
  ccrypt.insert(ccrypt.end(), pdRandom.begin(), pdRandom.end());
  ccrypt.insert(ccrypt.end(), client.begin(), client.end());
  send(Packet(true, 2, o::reply::kCcrypt, ccrypt, block(o::scs::k12)), 12'000);
  send(Packet(false, 3, o::command::kScrypt, {server.begin(), server.end()}, block(o::scs::k13)),
       5'000);
  // The last step's security block states that the handshake was accepted, where the other three
  // name the key in use.
  send(Packet(true, 3, o::reply::kRmacI, {rmac.begin(), rmac.end()},
              o::SecurityBlock{o::scs::k14, {o::scs::kAccepted}}),
       12'000);

  o::SecureChannel panel(o::Role::ControlPanel), reader(o::Role::Reader);
  // Both ends start from equal keys and the same R-MAC; from here each MAC depends on the one
  // before, so packets must be sealed and opened in the order they are written.
  panel.Establish(o::DeriveSessionKeys(scbk.bytes(), cpRandom), rmac);
  reader.Establish(o::DeriveSessionKeys(scbk.bytes(), cpRandom), rmac);
  // A command sealed by the panel, then opened by the reader so that its chain moves on.
  const auto command = [&](o::Packet packet, std::uint64_t afterUs) {
    const std::vector<std::uint8_t> bytes = panel.Seal(packet);
    // Open needs a parsed packet to work on; the trace gets the sealed bytes, the Sent list the
    // packet as it was before sealing.
    o::Packet opened = *o::ParsePacket(bytes);
    if (reader.Open(bytes, opened) != o::SecureChannel::Opened::Ok) {
      throw std::runtime_error("the reader does not open the panel's packet");
    }
    w.Osdp(bytes, packet, afterUs);
  };
  // The mirror of `command`: the panel has to open each reply, or its chain would fall behind and
  // its next sealed packet would not open at the reader.
  const auto reply = [&](o::Packet packet, std::uint64_t afterUs) {
    const std::vector<std::uint8_t> bytes = reader.Seal(packet);
    o::Packet opened = *o::ParsePacket(bytes);
    if (panel.Open(bytes, opened) != o::SecureChannel::Opened::Ok) {
      throw std::runtime_error("the panel does not open the reader's packet");
    }
    w.Osdp(bytes, packet, afterUs);
  };
  command(Packet(false, 1, o::command::kPoll), 5'000);
  // A card as raw Wiegand data, encrypted on the wire.
  reply(Packet(true, 1, o::reply::kRaw, {0x00, 0x01, 0x1A, 0x00, 0xBC, 0x61, 0x4E, 0x40}), 12'000);
  // Reader 0, tone 2, 5 tenths of a second on, none off, once.
  command(Packet(false, 2, o::command::kBuz, {0x00, 0x02, 0x05, 0x00, 0x01}), 5'000);
  reply(Packet(true, 2, o::reply::kAck), 12'000);
  w.Note(true, "closed COM4", 2'000);
}

}  // namespace

// Gives the same fixed key on each call, so a test can decrypt what the writer sealed.
secret::Key SessionKey() {
  return secret::Key(secret::KeyBytes{0x9C, 0x41, 0x07, 0xE2, 0x5D, 0x33, 0xA8, 0x16, 0xF0, 0x6B,
                                      0x2E, 0xD4, 0x81, 0x5F, 0xC7, 0x3A});
}

std::vector<Sent> WriteSessionTrace(const std::string& path) {
  SessionWriter writer(path);
  WriteKavroSession(writer);
  WriteOsdpSession(writer);
  return std::move(writer).sent();
}

}  // namespace kavro::trace::testing

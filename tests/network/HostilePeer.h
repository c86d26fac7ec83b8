// A serial device server that misbehaves on command, on a free loopback port, served by a
// thread of the test's own: RFC 2217 (Telnet) or raw TCP. It speaks enough of both to be
// opened, and enough of the terminal's protocol to answer every request to its terminal
// (address 1: RESET, poll, command), so noise can be mixed with a terminal that works; every
// other address is silent. It takes one connection after another, so a client that
// reconnects comes to it again with the behaviour set then. Noise stops 5 s after it started
// on a connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "common/protocol/EventRecord.h"

inline constexpr std::uint8_t kTerminalAddress = 1;

// What the peer sends besides its answers, as fast as the connection takes it (or one byte
// at a time with a trickle).
enum class Noise {
  None,
  IacNop,                      // IAC NOP, over and over
  SubnegotiationBody,          // one COM-PORT-OPTION subnegotiation whose body never ends
  ComPortNotifications,        // NOTIFY-LINESTATE and NOTIFY-MODEMSTATE, over and over
  RawBytes,                    // line data that is no frame (zero bytes)
  UnterminatedSubnegotiation,  // IAC SB and a few bytes, once, never ended by IAC SE
};

struct PeerBehaviour {
  bool rfc2217 = true;  // else raw TCP
  Noise noise = Noise::None;
  // The noise starts as the connection is taken, before the options are agreed; else once
  // the line's settings have been answered (raw TCP: once the client has sent something).
  bool noiseWhileOpening = false;
  // Every noise byte on its own, this long after the one before (0: as fast as it goes).
  std::chrono::milliseconds trickle{0};
  bool agree = true;           // answers the option requests and the COM-PORT settings
  bool refuseComPort = false;  // answers the COM-PORT option with DONT
  std::uint32_t setSpeed = 0;  // answers a speed asked for with this one (0: as asked)
  bool answer = true;          // answers the terminal's requests
  bool answerTwice = false;
  // A stale reply and a few stray bytes as line data, before answering the option requests.
  bool dataBeforeAgreeing = false;
  // Closes the connection right after a reply carrying an event has gone out; every later
  // connection is taken and then left silent (never agreed, never answered).
  bool closeAfterEvent = false;
};

class HostilePeer {
 public:
  explicit HostilePeer(PeerBehaviour behaviour);
  ~HostilePeer();
  HostilePeer(const HostilePeer&) = delete;
  HostilePeer& operator=(const HostilePeer&) = delete;

  std::uint16_t port() const { return port_; }
  // Takes effect on the connection being served at once, and on every later one.
  void Set(PeerBehaviour behaviour);
  // The next poll answers with this event.
  void QueueEvent(const kavro::protocol::EventRecord& record);
  // Connections taken so far.
  int connections() const { return connections_; }

 private:
  class Connection;
  void Serve();
  PeerBehaviour behaviour();
  bool TakeEvent(kavro::protocol::EventRecord& record);
  void WentSilent();

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  PeerBehaviour behaviour_;
  std::deque<kavro::protocol::EventRecord> events_;
  std::thread server_;
};

// map's arguments and options, in any order, as one request; MapDevice and MapNetwork
// carry it out.
#pragma once

#include <optional>
#include <string>

#include "common/portnames/WireProtocol.h"
#include "common/secret/Text.h"
#include "ports/Context.h"

namespace kavro::ports {

// A map command's network options.
struct NetworkOptions {
  std::optional<int> networkMs;
  bool tls = false;
  std::string caFile;
  bool given() const { return networkMs || tls || !caFile.empty(); }
};

struct MapRequest {
  std::string number;  // as given: N or COMn
  std::string target;  // a device, or a network endpoint
  WireProtocol protocol = WireProtocol::Kavro;
  std::optional<secret::Text> key;  // checked to be 32 hex digits
  NetworkOptions network;
};

int MapDevice(Context& context, MapRequest request);   // MapDevice.cpp
int MapNetwork(Context& context, MapRequest request);  // MapNetwork.cpp

}  // namespace kavro::ports

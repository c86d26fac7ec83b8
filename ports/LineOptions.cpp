/*
 * Turns the arguments of check or scan into LineOptions, stopping at the first thing wrong. One
 * pass gathers the options in any order and keeps the port as text; the port number and the
 * address range are judged after it. UsageError's exit code is dropped here, so the caller must
 * return its own on nullopt.
 */
#include "ports/LineOptions.h"

#include <charconv>
#include <string_view>

#include "SerialPort.h"

namespace kavro::ports {
namespace {

std::optional<long> Number(std::string_view text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "96x", "" and a value too large for long are refused. "-1"
  // passes, so callers check the range.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<LineOptions> ParseLineOptions(Context& context, Arguments args, bool scan) {
  const std::string command = scan ? "scan" : "check";
  LineOptions options;
  std::optional<std::string> port;
  // args[0] is the command's own name.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--osdp") {
      options.osdp = true;
    } else if (arg == "--all-speeds" && scan) {
      options.allSpeeds = true;
    } else if (arg == "--speed" || (arg == "--address" && !scan)) {
      if (i + 1 >= args.size()) {
        context.UsageError(std::string(arg) + " needs a value.");
        return std::nullopt;
      }
      // The value is taken whatever it looks like, and the loop then goes on after it: "--speed
      // --osdp" is a bad speed.
      const std::string_view value = args[++i];
      const std::optional<long> n = Number(value);
      if (arg == "--speed") {
        if (!n || !k2k::IsSupportedSpeed(*n)) {
          context.UsageError(
              "--speed takes a speed of the library (300 to 115200 bit/s, such as "
              "9600), not " +
              Quoted(value) + ".");
          return std::nullopt;
        }
        options.speed = static_cast<std::uint32_t>(*n);
      } else {
        // Only the widest range is checked here, because --osdp may still follow.
        if (!n || *n < 0 || *n > 255) {
          context.UsageError("--address takes 1 to 255 (0 to 126 with --osdp), not " +
                             Quoted(value) + ".");
          return std::nullopt;
        }
        options.address = static_cast<int>(*n);
      }
    } else if (arg.starts_with("--") || port) {
      // check's --all-speeds and scan's --address end here too, as neither is matched above.
      context.UsageError((port ? "wrong number of arguments" : "unknown option " + Quoted(arg)) +
                         " for " + command + ".");
      return std::nullopt;
    } else {
      port = std::string(arg);
    }
  }
  if (!port) {
    context.UsageError("wrong number of arguments for " + command + ".");
    return std::nullopt;
  }
  const std::optional<int> number = context.PortNumber(*port);
  if (!number) return std::nullopt;
  options.number = *number;
  // "--address 0" passes only with --osdp, "--address 200" only without it. The default of 1
  // passes both, so scan is not held up here.
  const bool addressValid =
      options.osdp ? options.address <= 126 : options.address >= 1 && options.address <= 255;
  if (!addressValid) {
    context.UsageError("--address takes 1 to 255 (0 to 126 with --osdp).");
    return std::nullopt;
  }
  return options;
}

}  // namespace kavro::ports

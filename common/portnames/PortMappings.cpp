/*
 * Loads and saves the mappings file through TrustedFile and picks out what it says of one COM
 * number. LastingPortOf reads the file anew at each call, so an edit takes effect at the next one.
 */
#include "common/portnames/PortMappings.h"

#include "common/portnames/TrustedFile.h"

namespace kavro::ports {
namespace {

// Far more than 255 mappings need; a larger file is not ours.
constexpr std::size_t kMaxFileSize = 1 << 20;

}  // namespace

LoadedMappings LoadMappings(const std::string& path) {
  LoadedMappings loaded;
  const TrustedFile file = ReadTrustedFile(path, PathKind::File, kMaxFileSize);
  // A file neither refused nor read leaves the state at Missing, which LastingPortOf answers with
  // an empty result and no problem.
  if (file.state == TrustedFile::State::Refused) {
    loaded.state = LoadedMappings::State::Ignored;
    loaded.problem = file.problem;
  } else if (file.state == TrustedFile::State::Read) {
    loaded.state = LoadedMappings::State::Read;
    loaded.text = MappingsText::Parse(file.bytes.view());
    loaded.othersMayRead = file.othersMayRead;
  }
  return loaded;
}

bool SaveMappings(const std::string& path, const MappingsText& text, std::string& error) {
  return SavePrivateFile(path, text.Format().view(), error);
}

LastingPort LastingPortOf(int number) {
  const LoadedMappings loaded = LoadMappings(MappingsPath());
  if (loaded.state == LoadedMappings::State::Ignored) {
    return {std::nullopt, {}, "the mappings file is not read: " + loaded.problem};
  }
  if (loaded.state != LoadedMappings::State::Read) return {};
  LastingPort port;
  // The trace is taken before the mapping is looked up, so that an unmapped COM number keeps its
  // trace.
  if (const std::string* trace = loaded.text.TraceFile(number)) port.traceFile = *trace;
  const PortMapping* found = loaded.text.Find(number);
  if (found == nullptr) return port;
  // The key starts as nullopt here and is filled in below, once othersMayRead has decided between
  // its text and "".
  PortMapping& mapping = port.mapping.emplace(
      PortMapping{found->number, found->device, found->protocol, found->settings, std::nullopt,
                  found->networkMs, found->tlsCa});
  // Without its key the library keeps the port closed rather than open it in the clear.
  if (found->key) mapping.key.emplace(loaded.othersMayRead ? "" : found->key->view());
  return port;
}

}  // namespace kavro::ports

// The build's Wine prefix and the kavro2k client's two builds, for the Wine test and the
// benchmark that sets the library under Wine beside the native one.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// The line the client prints once it runs: Wine's loader exits 0 even when the program
// never started, so this line is the proof that it did.
inline constexpr const char* kClientReady = "kavro2k client ready";
// The first start of Wine in a new prefix takes long; the build prepares the prefix.
inline constexpr std::chrono::seconds kWineStart{120};

// The command that runs the Windows client under Wine in the prefix.
std::vector<std::string> WineClientCommand();
// The command that runs the native client.
std::vector<std::string> NativeClientCommand();
// Makes the prefix's COMn a link to `target` (the simulator's link); false on failure.
bool MapComPort(int port, const std::string& target);
// %APPDATA%\kavro2k of the prefix's user, where the DLL reads its mappings; "" when the
// prefix has no user folder.
std::string MappingsFolder();
// Waits for the prefix's wineserver to end: it lingers a few seconds after its last program.
void WaitForWineToEnd();

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

#include "TempFolder.h"
#include "console/settings/IniFile.h"
#include "console/settings/ProfileText.h"
#include "console/settings/SettingsSequences.h"

namespace {

using settings::PageValues;
using settings_test::ReadBytes;
using settings_test::TempFolder;
using settings_test::WriteBytes;

const std::string kFirstRunFile =
    "[INICIO]\r\nKavro=1\r\nbyte0=1\r\nbyte4=2\r\nbyte6=1\r\nbyte14=6\r\n"
    "[PUERTOS]\r\nPuerto=3\r\nVelocidad=9600\r\n"
    "[MSG]\r\npadrao1=\r\npadrao2=Pasar la Tarjeta\r\nPadraoTempo=255\r\n"
    "temp1=     Acceso     \r\ntemp2=   Denegado     \r\nTempTempo=2\r\nfechahora=S\r\n"
    "[ENTRADAS]\r\nebyte0=5\r\nebyte1=1\r\nebyte2=7\r\nebyte3=6\r\nebyte4=17\r\n";

struct Loaded {
  std::int32_t terminal = -1, port = -1, speed = -1;
  int afterLinkKeysCalls = 0;
  PageValues page;
};

class SettingsSequences : public ::testing::Test {
 protected:
  Loaded Load() {
    Loaded loaded;
    loaded.page = settings::RunLoadSequence({loaded.terminal, loaded.port, loaded.speed},
                                            [&] { ++loaded.afterLinkKeysCalls; });
    return loaded;
  }
  std::string file() const { return tmp_.path("sistema.ini"); }
  std::string Stored(const std::string& section, const std::string& key) const {
    return settings::Le_Ini(tmp_.dir(), "sistema", section, key);
  }

  TempFolder tmp_;
  settings_test::ScopedWorkingDirectory cwd_{tmp_.dir()};
};

TEST_F(SettingsSequences, FirstRunCreatesTheFileWithEveryDefault) {
  Loaded loaded;
  bool velocidadWasWritten = false, byte0WasWritten = true;
  loaded.page = settings::RunLoadSequence({loaded.terminal, loaded.port, loaded.speed}, [&] {
    ++loaded.afterLinkKeysCalls;
    EXPECT_EQ(loaded.speed, 9600) << "the link keys are stored before the window uses them";
    velocidadWasWritten = Stored("PUERTOS", "Velocidad") == "9600";
    byte0WasWritten = Stored("INICIO", "byte0") != "ERROR";
  });
  EXPECT_TRUE(velocidadWasWritten);
  EXPECT_FALSE(byte0WasWritten) << "afterLinkKeys runs right after Velocidad";

  EXPECT_EQ(settings::Dir_Config, tmp_.dir());
  EXPECT_EQ(ReadBytes(file()), kFirstRunFile);
  EXPECT_EQ(loaded.afterLinkKeysCalls, 1);
  EXPECT_EQ(loaded.terminal, 1);
  EXPECT_EQ(loaded.port, 3);
  EXPECT_EQ(loaded.speed, 9600);
  const PageValues& p = loaded.page;
  EXPECT_EQ(p.byte0, 1);
  EXPECT_EQ(p.byte4, 2);
  EXPECT_EQ(p.byte6, 1);
  EXPECT_EQ(p.byte14, 6);
  EXPECT_EQ(p.padrao1, "");
  EXPECT_EQ(p.padrao2, "Pasar la Tarjeta");
  EXPECT_EQ(p.padraoTempo, "255");
  EXPECT_EQ(p.temp1, "     Acceso     ");
  EXPECT_EQ(p.temp2, "   Denegado     ");
  EXPECT_EQ(p.tempTempo, "2");
  EXPECT_TRUE(p.fechahora);
  EXPECT_EQ(p.ebyte, (std::array<std::int32_t, 5>{5, 1, 7, 6, 17}));

  // From the second start on, the reading trims the timed message, and
  // nothing needs repairing.
  const Loaded second = Load();
  EXPECT_EQ(second.page.temp1, "Acceso");
  EXPECT_EQ(second.page.temp2, "Denegado");
  EXPECT_EQ(ReadBytes(file()), kFirstRunFile);
}

struct StoredCase {
  const char* name;
  const char* section;
  const char* key;
  std::string stored;     // put into a complete default file
  std::string afterLoad;  // the key's value in the file after the load
  std::function<void(const Loaded&)> check;
};

TEST_F(SettingsSequences, StoredValuesAreKeptOrRepairedKeyByKey) {
  const StoredCase cases[] = {
      {"error in lower case is a missing value", "MSG", "temp1", "error", "     Acceso     ",
       [](const Loaded& l) { EXPECT_EQ(l.page.temp1, "     Acceso     "); }},
      {"fechahora s stays but is not S", "MSG", "fechahora", "s", "s",
       [](const Loaded& l) { EXPECT_FALSE(l.page.fechahora); }},
      {"port 15 unclamped", "PUERTOS", "Puerto", "15", "15",
       [](const Loaded& l) { EXPECT_EQ(l.port, 15); }},
      {"terminal 50 unclamped", "INICIO", "Kavro", "50", "50",
       [](const Loaded& l) { EXPECT_EQ(l.terminal, 50); }},
      {"odd speed kept", "PUERTOS", "Velocidad", "-300", "-300",
       [](const Loaded& l) { EXPECT_EQ(l.speed, -300); }},
      {"byte4 99 unclamped", "INICIO", "byte4", "99", "99",
       [](const Loaded& l) { EXPECT_EQ(l.page.byte4, 99); }},
      {"empty padrao1 kept", "MSG", "padrao1", "", "",
       [](const Loaded& l) { EXPECT_EQ(l.page.padrao1, ""); }},
      {"quoted text unquoted", "MSG", "padrao2", "\"  Hola  \"", "\"  Hola  \"",
       [](const Loaded& l) { EXPECT_EQ(l.page.padrao2, "  Hola  "); }},
      {"terminal 1.5", "INICIO", "Kavro", "1.5", "1",
       [](const Loaded& l) { EXPECT_EQ(l.terminal, 1); }},
      {"speed 1,0", "PUERTOS", "Velocidad", "1,0", "9600",
       [](const Loaded& l) { EXPECT_EQ(l.speed, 9600); }},
      {"port --7", "PUERTOS", "Puerto", "--7", "3", [](const Loaded& l) { EXPECT_EQ(l.port, 3); }},
      {"byte0 -7-", "INICIO", "byte0", "-7-", "1",
       [](const Loaded& l) { EXPECT_EQ(l.page.byte0, 1); }},
      {"byte14 beyond 32 bits", "INICIO", "byte14", "4294967302", "6",
       [](const Loaded& l) { EXPECT_EQ(l.page.byte14, 6); }},
      {"byte6 with letters", "INICIO", "byte6", "3a", "1",
       [](const Loaded& l) { EXPECT_EQ(l.page.byte6, 1); }},
      {"PadraoTempo 1.5", "MSG", "PadraoTempo", "1.5", "255",
       [](const Loaded& l) { EXPECT_EQ(l.page.padraoTempo, "255"); }},
      {"TempTempo ERROR", "MSG", "TempTempo", "ERROR", "2",
       [](const Loaded& l) { EXPECT_EQ(l.page.tempTempo, "2"); }},
      {"ebyte4 hex is no number", "ENTRADAS", "ebyte4", "$11", "17",
       [](const Loaded& l) { EXPECT_EQ(l.page.ebyte[4], 17); }},
      {"ebyte2 negative kept", "ENTRADAS", "ebyte2", "-0", "-0",
       [](const Loaded& l) { EXPECT_EQ(l.page.ebyte[2], 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(file(), settings::profile::SetString(kFirstRunFile, c.section, c.key, c.stored));
    const Loaded loaded = Load();
    c.check(loaded);
    EXPECT_EQ(ReadBytes(file()),
              settings::profile::SetString(kFirstRunFile, c.section, c.key, c.afterLoad));
  }
}

TEST_F(SettingsSequences, SaveWritesThePageKeysAndNotTheLinkKeys) {
  WriteBytes(file(), settings::profile::SetString(kFirstRunFile, "MSG", "fechahora", "s"));
  Loaded loaded = Load();
  loaded.page.byte4 = 30;
  loaded.page.padrao1 = "L\xednea 1";
  loaded.page.temp1 = "  Bienvenido  ";
  loaded.page.ebyte[3] = 9;
  WriteBytes(file(), settings::profile::SetString(ReadBytes(file()), "INICIO", "Kavro", "50"));
  settings::RunSaveSequence(loaded.page);

  EXPECT_EQ(Stored("MSG", "fechahora"), "N");
  EXPECT_EQ(Stored("INICIO", "byte4"), "30");
  EXPECT_EQ(Stored("MSG", "padrao1"), "L\xednea 1");
  EXPECT_EQ(Stored("MSG", "temp1"), "Bienvenido");
  EXPECT_EQ(Stored("ENTRADAS", "ebyte3"), "9");
  EXPECT_EQ(Stored("INICIO", "Kavro"), "50");
  EXPECT_NE(ReadBytes(file()).find("temp1=  Bienvenido  \r\n"), std::string::npos);

  settings::WriteLinkSettings(34, 10, 1200);
  EXPECT_EQ(Stored("INICIO", "Kavro"), "34");
  EXPECT_EQ(Stored("PUERTOS", "Puerto"), "10");
  EXPECT_EQ(Stored("PUERTOS", "Velocidad"), "1200");
}

TEST_F(SettingsSequences, RefusedRepairEndsTheLoad) {
  WriteBytes(file(), "[PUERTOS]\r\nPuerto=5\r\n");
  ASSERT_EQ(chmod(file().c_str(), 0444), 0);
  Loaded loaded;
  try {
    settings::RunLoadSequence({loaded.terminal, loaded.port, loaded.speed},
                              [&] { ++loaded.afterLinkKeysCalls; });
    FAIL() << "the load went on";
  } catch (const settings::IniWriteError& error) {
    EXPECT_STREQ(error.what(), ("Unable to write to " + file()).c_str());
  }
  EXPECT_EQ(loaded.terminal, -1);
  EXPECT_EQ(loaded.afterLinkKeysCalls, 0);
  EXPECT_EQ(ReadBytes(file()), "[PUERTOS]\r\nPuerto=5\r\n");
}

// A header edited by hand with blanks inside its brackets still names its
// section: its keys load, and nothing is repaired or appended.
TEST_F(SettingsSequences, HandEditedHeaderWithBlanksLoadsAsItsSection) {
  std::string edited = kFirstRunFile;
  edited.replace(edited.find("[MSG]"), 5, "[MSG ]");
  edited.replace(edited.find("[ENTRADAS]"), 10, "[ ENTRADAS\t]");
  edited = settings::profile::SetString(edited, "MSG", "temp1", "Hola");
  edited = settings::profile::SetString(edited, "ENTRADAS", "ebyte4", "20");
  WriteBytes(file(), edited);

  const Loaded loaded = Load();
  EXPECT_EQ(loaded.page.temp1, "Hola");
  EXPECT_EQ(loaded.page.ebyte[4], 20);
  EXPECT_EQ(ReadBytes(file()), edited);
}

TEST_F(SettingsSequences, GarbageFileIsRepairedWithoutLosingWhatReadsWell) {
  std::string garbage = std::string("\0\xff\xfe\x01garbage\0=\0\r\n", 16);
  garbage += "Kavro=7\n";  // before any section: not INICIO's
  garbage += "[INICIO]\r\nKavro=12\r\nKavro=13\r\nbyte0=\x80\x81\r\n";
  garbage += "long=" + std::string(100 * 1024, 'L') + "\r\n";
  garbage += std::string("\x00\x00[\x00]\x00", 7) + "\r\n";
  garbage += "[INICIO]\r\nbyte4=25\r\n";  // a second INICIO is never looked at
  garbage += "[MSG]\r\npadrao2=" + std::string(3000, 'P') + "\r\n";
  garbage += "[PUERTOS\r\nPuerto=4";
  WriteBytes(file(), garbage);

  const Loaded first = Load();
  EXPECT_EQ(first.terminal, 12);
  EXPECT_EQ(first.port, 3);
  EXPECT_EQ(first.page.byte0, 1);
  EXPECT_EQ(first.page.byte4, 2);
  EXPECT_EQ(first.page.padrao2, std::string(2047, 'P'));
  const std::string repaired = ReadBytes(file());
  EXPECT_TRUE(repaired.starts_with(garbage.substr(0, 24)));
  EXPECT_NE(repaired.find("\r\nlong=" + std::string(100 * 1024, 'L') + "\r\n"), std::string::npos);
  EXPECT_NE(repaired.find("[INICIO]\r\nKavro=12\r\nKavro=13\r\nbyte0=1\r\n"), std::string::npos);

  // Everything now reads well: the next load changes nothing.
  const Loaded second = Load();
  EXPECT_EQ(ReadBytes(file()), repaired);
  EXPECT_EQ(second.terminal, 12);
  EXPECT_EQ(second.page.byte4, 2);
}

}  // namespace

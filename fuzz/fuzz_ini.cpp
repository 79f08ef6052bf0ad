// Fuzzes the INI readers and writers: the in-memory document, QMXIniFile and INI_FILE on a file
// holding the input bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "qmxlib/ini_document.h"
#include "qmxlib/ini_file.h"
#include "qmxlib/qmx_files.h"
#include "qmxlib/qmx_ini_file.h"

namespace {

// A fresh folder per input (memory-backed when possible, which keeps fsync cheap); removed at
// the end of the input.
std::string MakeFolder() {
  std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : QMXFiles::TemporaryFolder();
  std::string pattern = base + "fuzz_ini_XXXXXX";
  char* made = ::mkdtemp(pattern.data());
  if (!made) std::abort();
  return std::string(made) + "/";
}

void Store(const std::string& path, const std::string& content) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // In memory: a value set can be read back, whatever surrounds it.
  IniDocument doc;
  doc.Parse(text);
  for (const std::string& section : doc.Sections())
    for (const std::string& key : doc.Keys(section)) (void)doc.Get(section, key);
  doc.Set("Plate", "Long", "2500.5");
  if (doc.Get("PLATE", "long").value_or("") != "2500.5") std::abort();
  IniDocument again;
  again.Parse(doc.ToText());
  (void)again.ToText();

  // QMXIniFile on the bytes as a file.
  const std::string folder = MakeFolder();
  const std::string path = folder + "own.ini";
  Store(path, text);
  {
    QMXIniFile ini;
    if (ini.Open(path) != 1) std::abort();
    (void)ini.ReadFloat("Plate", "Long", 10000);
    (void)ini.ReadBool("Default", "UpdateWholeContour", true);
    (void)ini.ReadString("Parameter", "PartToPartSpace", "");
    if (!ini.WriteFloat("Plate", "Width", 3000)) std::abort();
    QMXIniFile check;
    if (check.Open(path) != 1 || check.ReadFloat("plate", "width", 0) != 3000) std::abort();
  }

  // INI_FILE on the bytes as a file.
  const std::string suite = folder + "Korbet.INI";
  Store(suite, text);
  {
    INI_FILE ini(suite);
    (void)ini.ReadString("DIR", "ImportPartFolder", "");
    if (ini.WriteString("DIR", "ImportPartFolder", "/parts") != 0) std::abort();
    if (ini.ReadString("DIR", "ImportPartFolder", "") != "/parts") std::abort();
    (void)ini.AddSection("Extra");
    ini.Close();
  }
  {
    INI_FILE ini(suite);
    if (ini.ReadString("DIR", "ImportPartFolder", "") != "/parts") std::abort();
  }
  ::unlink(path.c_str());
  ::unlink(suite.c_str());
  if (::rmdir(folder.c_str()) != 0) std::abort();  // no scratch file may be left behind
  return 0;
}

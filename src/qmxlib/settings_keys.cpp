// Settings file locations and the reading rules of the stored values.
#include "qmxlib/settings_keys.h"

#include "qmxlib/app_services.h"
#include "qmxlib/ini_file.h"
#include "qmxlib/qmx_files.h"
#include "qmxlib/qmx_ini_file.h"

namespace SettingsKeys {
namespace {

// Maps the stored settings to section and key pairs: plate values and the contour flag go through
// QMXIniFile, the import folder through INI_FILE. Reads supply a fallback for a missing key, and
// plate numbers are then limited; writes store what they are given, so the limits hold on the read
// side alone. No state is kept between calls, and the caller provides the file object.
std::string TrimBlanks(const std::string& text) {
  const char* blanks = " \t\r\n";
  std::size_t first = text.find_first_not_of(blanks);
  // Text of blanks alone ends here; substr with npos as its start would throw.
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::string OwnSettingsPath() { return QMXFiles::PathWithoutExtension(ProgramPath()) + ".ini"; }

std::string SuiteSettingsPath() { return ProgramFolder() + "Korbet" + ".INI"; }

PlateValues ReadPlateValues(const QMXIniFile& ini, const PlateValues& current) {
  PlateValues v;
  v.length = ini.ReadFloat(kPlateSection, kLongKey, current.length);
  v.width = ini.ReadFloat(kPlateSection, kWidthKey, current.width);
  v.margin = ini.ReadFloat(kParameterSection, kPartToPlateSpaceKey, current.margin);
  v.spacing = ini.ReadFloat(kParameterSection, kPartToPartSpaceKey, current.spacing);
  v.optimiseSeconds =
      ini.ReadFloat(kParameterSection, kOptimiseSecondsKey, current.optimiseSeconds);
  // Written as "not above the limit" so that a NaN default falls back to the limit too.
  if (!(v.length > 0)) v.length = 10000;
  if (!(v.width > 0)) v.width = 3000;
  if (!(v.margin >= 0)) v.margin = 0;
  // Unlike the margin, zero spacing is not allowed: a stored 0.2 becomes 0.5.
  if (!(v.spacing >= 0.5)) v.spacing = 0.5;
  if (!(v.optimiseSeconds > 0)) v.optimiseSeconds = 30;
  return v;
}

bool WritePlateValues(QMXIniFile& ini, const PlateValues& values) {
  bool ok = ini.WriteFloat(kPlateSection, kLongKey, values.length);
  // The write stands before `&& ok` so that it still runs after an earlier one failed; the other
  // order would skip the remaining keys.
  ok = ini.WriteFloat(kPlateSection, kWidthKey, values.width) && ok;
  ok = ini.WriteFloat(kParameterSection, kPartToPlateSpaceKey, values.margin) && ok;
  ok = ini.WriteFloat(kParameterSection, kPartToPartSpaceKey, values.spacing) && ok;
  ok = ini.WriteFloat(kParameterSection, kOptimiseSecondsKey, values.optimiseSeconds) && ok;
  return ok;
}

bool ReadUpdateWholeContour(const QMXIniFile& ini) {
  return ini.ReadBool(kDefaultSection, kUpdateWholeContourKey, true);
}

bool WriteUpdateWholeContour(QMXIniFile& ini, bool value) {
  return ini.WriteBool(kDefaultSection, kUpdateWholeContourKey, value);
}

std::string ReadImportPartFolder(INI_FILE& ini) {
  return TrimBlanks(ini.ReadString(kDirSection, kImportPartFolderKey, ""));
}

// Passes on the status of WriteString, where 0 means success, the reverse of the bool writers
// above.
int WriteImportPartFolder(INI_FILE& ini, const std::string& folder) {
  return ini.WriteString(kDirSection, kImportPartFolderKey, folder);
}

}  // namespace SettingsKeys

// The settings the program keeps: where its two settings files are, and every section, key,
// default and reading rule of the values it stores in them.
#pragma once

#include <string>

class QMXIniFile;
class INI_FILE;

namespace SettingsKeys {

// Own settings file: the program's path with its extension replaced by ".ini".
std::string OwnSettingsPath();
// Suite settings file shared with Korbet: the program's folder followed by "Korbet.INI".
std::string SuiteSettingsPath();

inline constexpr const char* kPlateSection = "Plate";
inline constexpr const char* kLongKey = "Long";
inline constexpr const char* kWidthKey = "Width";
inline constexpr const char* kParameterSection = "Parameter";
inline constexpr const char* kPartToPlateSpaceKey = "PartToPlateSpace";
inline constexpr const char* kPartToPartSpaceKey = "PartToPartSpace";
inline constexpr const char* kOptimiseSecondsKey = "OptimiseSeconds";
inline constexpr const char* kDefaultSection = "Default";
inline constexpr const char* kUpdateWholeContourKey = "UpdateWholeContour";
inline constexpr const char* kDirSection = "DIR";
inline constexpr const char* kImportPartFolderKey = "ImportPartFolder";

// Plate length and width, margin to the plate edge and spacing between parts, in mm; the time
// budget of the optimising search in seconds.
struct PlateValues {
  double length = 10000;
  double width = 3000;
  double margin = 0;
  double spacing = 0.5;
  double optimiseSeconds = 30;
};

// Reads the plate values; each missing key keeps the value `current` holds. Then a length
// not above 0 becomes 10000, a width not above 0 becomes 3000, a margin below 0 becomes 0 and a
// spacing below 0.5 becomes 0.5, a budget not above 0 becomes 30 (a text that is no number
// reads as 0 first).
PlateValues ReadPlateValues(const QMXIniFile& ini, const PlateValues& current);
// Writes the values to the same keys; true when all were stored.
bool WritePlateValues(QMXIniFile& ini, const PlateValues& values);

// "Default"/"UpdateWholeContour"; true when missing.
bool ReadUpdateWholeContour(const QMXIniFile& ini);
bool WriteUpdateWholeContour(QMXIniFile& ini, bool value);

// "DIR"/"ImportPartFolder" of the suite settings file with blanks around it removed; empty
// when missing.
std::string ReadImportPartFolder(INI_FILE& ini);
// 0 written, 1 not.
int WriteImportPartFolder(INI_FILE& ini, const std::string& folder);

}  // namespace SettingsKeys

// QMXHtmlHelp: the suite's compiled help file, opened with the desktop's viewer.
#include "qmxlib/qt/qmx_html_help.h"

#include <filesystem>

#include "qmxlib/app_services.h"

QMXHtmlHelp::~QMXHtmlHelp() { helpFile_.clear(); }

bool QMXHtmlHelp::HelpFileExists() const {
  std::error_code ec;
  return !helpFile_.empty() && std::filesystem::is_regular_file(helpFile_, ec);
}

bool QMXHtmlHelp::ShowTopic(const std::string& /*topic*/) {
  if (!HelpFileExists()) return false;
  return ShellOpen("open", helpFile_, std::vector<std::string>{});
}

// QMXHtmlHelp: the suite's compiled help file, opened with the desktop's viewer.
#pragma once

#include <string>

class QMXHtmlHelp {
 public:
  QMXHtmlHelp() = default;
  ~QMXHtmlHelp();
  QMXHtmlHelp(const QMXHtmlHelp&) = delete;
  QMXHtmlHelp& operator=(const QMXHtmlHelp&) = delete;

  void SetHelpFile(const std::string& path) { helpFile_ = path; }
  const std::string& HelpFile() const { return helpFile_; }
  // True when a help file is set and exists as a file.
  bool HelpFileExists() const;
  // False when the help file does not exist; otherwise hands the file to the document opener
  // (ShellOpen, so tests can set a stub opener) and gives whether it started. Viewers of
  // compiled help on this system open a file, not a topic, so the topic is not passed on.
  bool ShowTopic(const std::string& topic);

 private:
  std::string helpFile_;
};

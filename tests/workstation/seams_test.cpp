// The workstation's private temporary folder and the help file handed to the document opener.
#include <sys/stat.h>

#include <QToolButton>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "gui_test_support.h"
#include "qmxlib/qt/qmx_html_help.h"
#include "workstation/t_form_auto_nest.h"
#include "workstation/workstation_seams.h"

namespace {

// Sets an environment variable for one scope and restores it afterwards, so a test can point the
// temporary folder at a directory of its own. The tests then check which folders
// WorkstationTempFolder accepts, and that QMXHtmlHelp passes an existing help file to a shell
// script standing in for the document opener. The opener is global state, so it is saved first and
// put back at the end.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // had_ tells a variable that was set to an empty string from one that was unset; only the
    // latter is unset again.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(WorkstationTempFolder, PrivateToThisUserAndRefusedWhenOpenToOthers) {
  testfiles::TempDir runtime("tarvin_runtime");
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
  const std::string folder = WorkstationTempFolder();
  ASSERT_EQ(folder, runtime.File("tarvin/"));
  struct stat st;
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(WorkstationTempFolder(), folder);  // an existing private folder is used again

  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(WorkstationTempFolder(), "");
  std::filesystem::remove(runtime.File("tarvin"));
  std::filesystem::create_directory(runtime.File("elsewhere"));
  ::chmod(runtime.File("elsewhere").c_str(), 0700);
  // The link's target has mode 0700, so the refusal here comes from the link itself and not from
  // its permissions.
  std::filesystem::create_directory_symlink(runtime.File("elsewhere"), runtime.File("tarvin"));
  EXPECT_EQ(WorkstationTempFolder(), "");
}

TEST(QMXHtmlHelp, OpensAnExistingHelpFileWithTheDocumentOpener) {
  testfiles::TempDir dir;
  const std::string log = dir.File("opened.txt");
  const std::string opener = dir.File("opener.sh");
  testfiles::WriteFile(opener, "#!/bin/sh\nprintf '%s' \"$1\" > '" + log + "'\n");
  ::chmod(opener.c_str(), 0755);
  const std::string previous = DocumentOpener();
  SetDocumentOpener(opener);

  QMXHtmlHelp help;
  EXPECT_FALSE(help.HelpFileExists());
  EXPECT_FALSE(help.ShowTopic("/html/autonest.htm"));
  help.SetHelpFile(dir.File("Korbet.chm"));
  EXPECT_FALSE(help.ShowTopic("/html/autonest.htm"));
  testfiles::WriteFile(dir.File("Korbet.chm"), "ITSF");
  EXPECT_TRUE(help.HelpFileExists());
  EXPECT_TRUE(help.ShowTopic("/html/autonest.htm"));
  // The opener runs on its own, so the log is polled for up to 500 x 10 ms, about five seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(log); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The shell's redirection creates the log before printf fills it; the short wait covers that
  // gap.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(testfiles::ReadFile(log), dir.File("Korbet.chm"));
  SetDocumentOpener(previous);
}

}  // namespace

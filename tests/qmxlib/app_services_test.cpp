// Message service, program path, file times and starting programs without a shell.
#include "qmxlib/app_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "qmxlib/message_service.h"
#include "qmxlib/qmx_files.h"
#include "temp_dir.h"

namespace {

namespace F = MessageBoxFlags;
namespace R = MessageBoxResult;

// Message boxes are tested through a handler that records them in place of a dialog, and started
// programs through small shell scripts that write down the folder and arguments they got. Shown
// keeps one recorded box. A started script runs on its own, so the ShellOpen tests poll its output
// file for a closing END line before comparing. The application title and the document opener
// outlive a single test, so tests that set them put the empty string back at the end.
struct Shown {
  std::string text, caption;
  unsigned flags;
};

TEST(ShowMessageBox, GoesThroughInstalledHandlerWithTitle) {
  std::vector<Shown> shown;
  SetApplicationTitle("Tarvin");
  {
    // The handler appends to shown by reference, so shown has to be declared outside this block.
    // It answers kCancel because the default button of an OK/Cancel box is OK: getting kCancel
    // back proves the answer came from the handler.
    ScopedMessageHandler recorder([&](const std::string& t, const std::string& c, unsigned f) {
      shown.push_back({t, c, f});
      return R::kCancel;
    });
    EXPECT_EQ(ShowMessageBox("Stop?", F::kOkCancel | F::kIconQuestion), R::kCancel);
    ShowMessageBox("Done.");  // flags 0: an OK box with the information icon
    ShowMessageBox("Failed.", F::kOk | F::kIconError);
  }
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, "Stop?");
  EXPECT_EQ(shown[0].caption, "Tarvin");
  EXPECT_EQ(shown[0].flags, F::kOkCancel | F::kIconQuestion);
  // The call passed no flags, so the icon must have been added before the handler saw them.
  EXPECT_EQ(shown[1].flags, F::kOk | F::kIconInformation);
  EXPECT_EQ(shown[2].flags, F::kOk | F::kIconError);
  // The recorder is gone again: the default answers with the default button.
  EXPECT_EQ(ShowMessageBox("note"), R::kOk);
  EXPECT_EQ(shown.size(), 3u);
  SetApplicationTitle("");
}

// The default-button flag picks by position within the button set: Yes/No/Cancel with the third
// button gives Cancel, Abort/Retry/Ignore with the second gives Retry. A position the set does not
// have falls back to its first button.
TEST(DefaultButton, FirstButtonOrTheChosenDefault) {
  const std::pair<unsigned, int> cases[] = {
      {0, R::kOk},
      {F::kOkCancel, R::kOk},
      {F::kOkCancel | F::kDefaultButton2, R::kCancel},
      {F::kYesNo | F::kIconQuestion, R::kYes},
      {F::kYesNoCancel | F::kDefaultButton3, R::kCancel},
      {F::kRetryCancel | F::kIconError, R::kRetry},
      {F::kAbortRetryIgnore | F::kDefaultButton2, R::kRetry},
      {F::kOk | F::kDefaultButton3, R::kOk},  // no third button
      {0xE, R::kOk},                          // unknown button set
  };
  for (auto [flags, button] : cases) EXPECT_EQ(DefaultButton(flags), button) << flags;
}

TEST(ProgramPath, NamesTheRunningTestProgram) {
  std::string path = ProgramPath();
  std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  // The trailing slash belongs to the folder, so a file name can be appended directly and the
  // folder is an exact prefix of the path.
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(path.substr(0, folder.size()), folder);
  // This is the name of the built test binary; renaming that target means changing it here too.
  EXPECT_EQ(QMXFiles::NameWithoutExtension(path), "qmxlib_tests");
}

TEST(FileTimeText, LocalMinuteOfLastWrite) {
  TempDir dir;
  std::string f = dir.File("drawing.dxf");
  WriteFile(f, "0\nEOF\n");
  std::tm local{};
  // tm counts years from 1900 and months from 0, so month 2 is March.
  local.tm_year = 2009 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 14;
  local.tm_min = 7;
  local.tm_sec = 42;
  // With -1, mktime works out itself whether daylight saving applies; a fixed value could move the
  // expected hour in some time zones.
  local.tm_isdst = -1;
  struct timeval times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
  ASSERT_EQ(::utimes(f.c_str(), times), 0);
  // The seconds are cut, not rounded: 14:07:42 gives 14:07.
  EXPECT_EQ(FileTimeText(f), "2009-03-05 14:07");
  EXPECT_EQ(FileTimeText(dir.File("missing.dxf")), "");
  EXPECT_EQ(FileTimeText(""), "");
}

// A quoted empty text is one empty argument, while an empty text gives no arguments at all. Shell
// characters have no meaning here, so "a;rm" stays one word.
TEST(SplitParameters, BlanksSeparateQuotesGroup) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"/kbt_program \"/home/op/my nest.dxf\"", {"/kbt_program", "/home/op/my nest.dxf"}},
      {"  a   b ", {"a", "b"}},
      {"\"\"", {""}},
      {"", {}},
      {"a;rm -rf ~ $(x) `y` |z", {"a;rm", "-rf", "~", "$(x)", "`y`", "|z"}},
  };
  for (const auto& [text, args] : cases) EXPECT_EQ(SplitParameters(text), args) << text;
}

// Waits until the file exists with a complete last line (the started process runs on its own).
std::string WaitForOutput(const std::string& path) {
  // 500 tries 10 ms apart wait about five seconds at most.
  for (int i = 0; i < 500; ++i) {
    std::string s = ReadFile(path);
    if (!s.empty() && s.back() == '\n' && s.find("END\n") != std::string::npos) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // After the last try whatever was written is returned, so the caller's comparison fails and
  // shows it.
  return ReadFile(path);
}

// An executable script that writes its folder and arguments, one a line, to `out`.
std::string MakeRecorder(const TempDir& dir, const std::string& name, const std::string& out) {
  std::string script = dir.File(name);
  // The first redirection starts the file afresh and the later ones append, so the folder is the
  // first line and END the last. The brackets make empty arguments and blanks visible. The output
  // path stands in single quotes and so must not contain one.
  WriteFile(script, "#!/bin/sh\npwd > '" + out + "'\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" +
                        out + "'; done\necho END >> '" + out + "'\n");
  ::chmod(script.c_str(), 0755);
  return script;
}

TEST(ShellOpen, ProgramGetsEachArgumentUntouched) {
  TempDir dir;
  std::string out = dir.File("out.txt");
  std::string program = MakeRecorder(dir, "prog", out);
  std::filesystem::create_directory(dir.File("work"));
  // Each argument would be changed, split or run if a shell read it; the empty one checks that it
  // is not dropped and shows up as a "[]" line.
  const std::vector<std::string> args = {"x;rm -rf " + dir.path(), "$(touch " + dir.File("pwned") + ")",
                                         "two words", "`id`|cat>f", "'\"", ""};
  ASSERT_TRUE(ShellOpen("open", program, args, dir.File("work")));
  std::string got = WaitForOutput(out);
  std::string expected = dir.File("work") + "\n";
  for (const std::string& a : args) expected += "[" + a + "]\n";
  EXPECT_EQ(got, expected + "END\n");
  // Only a command substitution that was really run would have created this file.
  EXPECT_FALSE(Exists(dir.File("pwned")));
  // Had the "rm -rf" argument run on the temporary folder, the script would be gone with it.
  EXPECT_TRUE(Exists(program));
}

TEST(ShellOpen, ParameterTextKeepsQuotedPathAsOneArgument) {
  TempDir dir;
  std::string out = dir.File("out.txt");
  std::string program = MakeRecorder(dir, "Korbet", out);
  // Here the arguments come as one text, which is split by the quoting rules: the quotes go, the
  // blank and the semicolon inside them stay.
  ASSERT_TRUE(ShellOpen("open", program, "/kbt_program \"/tmp/my nest;ls.dxf\"", ""));
  std::string got = WaitForOutput(out);
  EXPECT_NE(got.find("\n[/kbt_program]\n[/tmp/my nest;ls.dxf]\nEND\n"), std::string::npos) << got;
}

TEST(ShellOpen, DocumentGoesToOpenerAsOneAbsoluteArgument) {
  TempDir dir;
  std::string out = dir.File("out.txt");
  SetDocumentOpener(MakeRecorder(dir, "opener", out));
  // The name starts with a dash and holds blanks and a semicolon; with its folder in front, it
  // cannot look like an option to the opener.
  std::string doc = dir.File("-nest; rm -rf $HOME.dxf");
  WriteFile(doc, "");
  EXPECT_TRUE(ShellOpen("open", doc, std::vector<std::string>{"ignored"}, ""));
  std::string got = WaitForOutput(out);
  // An argument passed on after the document would stand between its line and END and break this
  // match.
  EXPECT_NE(got.find("\n[" + doc + "]\nEND\n"), std::string::npos) << got;
  // The checks above are EXPECTs, so the opener is reset even when one fails. An empty opener
  // means the default, xdg-open.
  SetDocumentOpener("");
  EXPECT_EQ(DocumentOpener(), "xdg-open");
}

TEST(ShellOpen, RefusesWhatCannotBeOpened) {
  TempDir dir;
  EXPECT_FALSE(ShellOpen("open", dir.File("missing.exe"), std::vector<std::string>{}, ""));
  EXPECT_FALSE(ShellOpen("open", "", std::vector<std::string>{}, ""));
  WriteFile(dir.File("doc.txt"), "");
  // The document exists, so it is the verb "print" that is refused.
  EXPECT_FALSE(ShellOpen("print", dir.File("doc.txt"), std::vector<std::string>{}, ""));
  SetDocumentOpener(dir.File("no-such-opener"));
  // A document opener that cannot be started must be reported as a failure too.
  EXPECT_FALSE(ShellOpen("open", dir.File("doc.txt"), std::vector<std::string>{}, ""));
  SetDocumentOpener("");
}

}  // namespace

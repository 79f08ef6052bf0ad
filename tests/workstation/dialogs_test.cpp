// The three small dialogs: their checks and messages as tables, the About box and the message
// box's buttons.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "gui_test_support.h"
#include "integration/t_form_auto_nest_about.h"
#include "qmxlib/qmx_ini_file.h"
#include "workstation/t_form_change_layer.h"
#include "workstation/t_form_edit_part_info.h"
#include "workstation/t_form_nest_parameters.h"
#include "workstation/up_down.h"

namespace {

// Drives the dialogs as a user would: a test builds one, fills its edits, clicks a button, then
// compares the result, the stored values and the messages the scripted responder recorded. Folder
// and responder are built anew for each test, so the settings file written by one test is not seen
// by the next. The folder comes first because it loads the catalogue that LoadMessage reads for
// the expected texts. The message box look is tested without this fixture, as it depends on flags
// alone.
class DialogTest : public ::testing::Test {
 protected:
  guitest::ProgramFolder folder;
  ScriptedMessageResponder responder;
};

// The row 0/0/-1/0 has four bad values but expects only 40024 with the focus on the length, so
// checking stops at the first bad edit, in the order length, width, margin, spacing. The limits
// show in pairs of rows: spacing 0.5 is accepted and 0.4 refused, margin 0 is accepted and -1
// refused. Text that is no number gets the same message as a length of 0, while huge or infinite
// values get 41000.
TEST_F(DialogTest, NestParametersChecksInOrderAndReadsRealNumbers) {
  struct Case {
    const char *length, *width, *margin, *spacing;
    int message;          // 0: accepted
    const char* focused;  // edit that keeps the focus
    double l, w, m, s;    // stored when accepted
  } cases[] = {
      {"3000", "1500", "10", "5", 0, "", 3000, 1500, 10, 5},
      {"2500.5", "1500", "10", "5", 0, "", 2500.5, 1500, 10, 5},  // a real length is kept
      {"3000", "1500", "2.5", "1", 0, "", 3000, 1500, 2.5, 1},    // margin 2.5 stays 2.5
      {" 3000 ", "1500", "0", "0.5", 0, "", 3000, 1500, 0, 0.5},
      {"abc", "1500", "10", "5", 40024, "EditSteelLong", 0, 0, 0, 0},
      {"0", "0", "-1", "0", 40024, "EditSteelLong", 0, 0, 0, 0},
      {"3000", "-5", "10", "5", 40025, "EditSteelWidth", 0, 0, 0, 0},
      {"3000", "1500", "-1", "5", 40026, "EditSteelSpace", 0, 0, 0, 0},
      {"3000", "1500", "10", "0", 40027, "EditPartSpace", 0, 0, 0, 0},
      {"3000", "1500", "10", "0.4", 40027, "EditPartSpace", 0, 0, 0, 0},
      {"1e300", "1500", "10", "5", 41000, "EditSteelLong", 0, 0, 0, 0},
      {"3000", "inf", "10", "5", 41000, "EditSteelWidth", 0, 0, 0, 0},
      {"3000", "1500", "10001", "5", 41000, "EditSteelSpace", 0, 0, 0, 0},
      {"3000", "1500", "10", "1e300", 41000, "EditPartSpace", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    PlateSettings settings;
    // Starts opposite to the state the check box is given below, so the flag tells whether the
    // dialog wrote to the settings: false after an accepted row, still true after a refused one.
    settings.QuickNest = true;
    TFormNestParameters dialog(settings, false);
    // A refused row is recognised by the dialog still being visible, which means something only if
    // it was shown first.
    dialog.show();
    dialog.EditSteelLong->setText(c.length);
    dialog.EditSteelWidth->setText(c.width);
    dialog.EditSteelSpace->setText(c.margin);
    dialog.EditPartSpace->setText(c.spacing);
    dialog.CheckBoxQuickNest->setChecked(false);
    // The responder outlives the rows, so it is emptied before the click; otherwise the count of
    // exactly one message would include earlier rows.
    responder.Clear();
    dialog.ButtonOk->click();
    const std::string what = std::string(c.length) + "/" + c.width + "/" + c.margin + "/" + c.spacing;
    if (c.message == 0) {
      EXPECT_EQ(dialog.result(), QDialog::Accepted) << what;
      EXPECT_TRUE(responder.shown().empty()) << what;
      EXPECT_EQ(settings.Long, c.l) << what;
      EXPECT_EQ(settings.Width, c.w) << what;
      EXPECT_EQ(settings.PartToPlateSpace, c.m) << what;
      EXPECT_EQ(settings.PartToPartSpace, c.s) << what;
      EXPECT_FALSE(settings.QuickNest);
    } else {
      EXPECT_TRUE(dialog.isVisible()) << what;
      // Asserted rather than expected, because the next line reads element 0 of the list.
      ASSERT_EQ(responder.shown().size(), 1u) << what;
      EXPECT_TRUE(responder.Showed(c.message)) << what << ": " << responder.shown()[0].text;
      EXPECT_EQ(dialog.focusWidget()->objectName().toStdString(), c.focused) << what;
      EXPECT_EQ(settings.Long, PlateSettings{}.Long) << what;  // nothing stored
      EXPECT_TRUE(settings.QuickNest);
    }
  }
}

TEST_F(DialogTest, NestParametersShowTheSettingsAndTheStartCaption) {
  PlateSettings settings;
  settings.Long = 2500.5;
  // In binary this sum is slightly more than 0.3. The edit has to show enough digits for
  // ReadNumber to give back the identical double; a text rounded to 0.3 would fail the exact
  // comparison.
  settings.PartToPartSpace = 0.1 + 0.2;
  settings.IgnoreMarkContour = false;
  TFormNestParameters dialog(settings, true);
  EXPECT_EQ(dialog.EditSteelLong->text(), "2500.5");
  EXPECT_EQ(TFormNestParameters::ReadNumber(dialog.EditPartSpace->text()), 0.1 + 0.2);
  EXPECT_FALSE(dialog.CheckBoxIgnoreMarkContour->isChecked());
  EXPECT_EQ(dialog.ButtonOk->text().toStdString(), LoadMessage(40038));
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("请输入自动套料参数"));
  // Up-down: steps from the shown number, stays within its range.
  dialog.EditSteelWidth->setText("4800");
  dialog.UpDownWidth->stepUp();
  EXPECT_EQ(dialog.EditSteelWidth->text(), "5000");
  // 5000 is the upper end, so a second step leaves the text alone instead of going past it or
  // wrapping round.
  dialog.UpDownWidth->stepUp();
  EXPECT_EQ(dialog.EditSteelWidth->text(), "5000");
  // The second constructor argument chooses the caption of the OK button: message 40038 when true,
  // the fixed text when false.
  TFormNestParameters plain(settings, false);
  EXPECT_EQ(plain.ButtonOk->text(), QString::fromUtf8("确认"));
}

// Names are trimmed before they are checked and returned, so blanks alone count as empty (40031).
// The word start is refused with 40039 in either case and with blanks around it. Amounts from 0 to
// 1000 pass, with -1 and 1001 just outside and each with its own message. An amount that is no
// number is accepted as 1.
TEST_F(DialogTest, EditPartInfoChecksAndMessages) {
  struct Case {
    const char *name, *amount;
    int message;  // 0: accepted
    const char* outName;
    int outAmount;
  } cases[] = {
      {"  Flange  ", "5", 0, "Flange", 5},
      {"Flange", "abc", 0, "Flange", 1},
      {"Flange", " 1000 ", 0, "Flange", 1000},
      {"Flange", "0", 0, "Flange", 0},
      {"   ", "5", 40031, "", 0},
      {"  Start  ", "5", 40039, "", 0},
      {"START", "5", 40039, "", 0},
      {"Flange", "-1", 40012, "", 0},
      {"Flange", "1001", 40036, "", 0},
  };
  for (const Case& c : cases) {
    // The starting name matches no row, so an accepted name must have come from the edit.
    TFormEditPartInfo dialog("x", 1);
    dialog.show();
    dialog.EditPartName->setText(QString::fromUtf8(c.name));
    dialog.EditAmount->setText(c.amount);
    responder.Clear();
    dialog.ButtonOk->click();
    if (c.message == 0) {
      EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name << "/" << c.amount;
      EXPECT_EQ(dialog.PartName(), c.outName);
      EXPECT_EQ(dialog.Amount(), c.outAmount);
    } else {
      EXPECT_TRUE(dialog.isVisible()) << c.name << "/" << c.amount;
      EXPECT_TRUE(responder.Showed(c.message)) << c.name << "/" << c.amount;
    }
  }
  TFormEditPartInfo limits("y", 3);
  EXPECT_EQ(limits.EditPartName->maxLength(), 32);
  EXPECT_EQ(limits.EditAmount->text(), "3");
}

TEST_F(DialogTest, ChangeLayerMapsEntriesAndStoresTheSwitchEitherWay) {
  // The list order is not the layer order: entry 4 is layer 6 and entry 6 is layer 4. Both
  // directions are checked, so a change to one mapping without the other fails here.
  const int layers[8] = {0, 3, 1, 2, 6, 5, 4, 8};
  for (int entry = 0; entry < 8; ++entry) {
    EXPECT_EQ(TFormChangeLayer::LayerOfEntry(entry), layers[entry]);
    EXPECT_EQ(TFormChangeLayer::EntryOfLayer(layers[entry]), entry);
  }
  // Layer 7 has no entry in the list and falls back to entry 0.
  EXPECT_EQ(TFormChangeLayer::EntryOfLayer(7), 0);
  {
    TFormChangeLayer dialog(7);
    EXPECT_EQ(dialog.ComboBoxLayers->count(), 8);
    EXPECT_EQ(dialog.ComboBoxLayers->itemText(1).toStdString(), LoadMessage(40061));
    EXPECT_EQ(dialog.ComboBoxLayers->currentIndex(), 0);
    EXPECT_TRUE(dialog.CheckBoxUpdateWholeContour->isChecked());  // missing setting: true
    // Opened for layer 7, the dialog reports layer 0, because the answer comes from the chosen
    // entry and not from the constructor argument.
    EXPECT_EQ(dialog.Layer(), 0);
    dialog.CheckBoxUpdateWholeContour->setChecked(false);
    dialog.show();
    // Cancel gives up the layer choice but still keeps the switch, which is read back from the
    // settings file below.
    dialog.ButtonCancel->click();
  }
  QMXIniFile ini;
  ASSERT_EQ(ini.Open(folder.SettingsFile()), 1);
  // The default passed is the opposite of the expected value, so a missing key cannot pass for a
  // stored one. The later read does the same with false.
  EXPECT_FALSE(ini.ReadBool("Default", "UpdateWholeContour", true));
  ini.Close();
  TFormChangeLayer dialog(6);
  EXPECT_FALSE(dialog.CheckBoxUpdateWholeContour->isChecked());
  EXPECT_EQ(dialog.ComboBoxLayers->currentIndex(), 4);
  // Entry 2 stands for layer 1 in the table above, which is what Layer() must return after OK.
  dialog.ComboBoxLayers->setCurrentIndex(2);
  dialog.CheckBoxUpdateWholeContour->setChecked(true);
  dialog.show();
  dialog.ButtonOK->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Layer(), 1);
  // The second dialog still exists here, so the switch must have been written by the click on OK
  // and not by the destructor.
  ASSERT_EQ(ini.Open(folder.SettingsFile()), 1);
  EXPECT_TRUE(ini.ReadBool("Default", "UpdateWholeContour", false));
}

TEST_F(DialogTest, AboutBoxNamesThisSystemAndTheVersion) {
  TFormAutoNestAbout about;
  EXPECT_EQ(about.windowTitle().toStdString(), LoadMessage(40028));
  EXPECT_EQ(about.LabelAppName->text().toStdString(), LoadMessage(3));
  EXPECT_EQ(about.LabelVersion->text().toStdString(),
            FormatMessage(2, {std::string("6.14 ") + LoadMessage(19)}));
  const std::string os = about.LabelSupportedOS->text().toStdString();
  // The search is case-sensitive, so the label must contain the name in lower case.
  EXPECT_NE(os.find("linux"), std::string::npos) << os;
  EXPECT_EQ(os.find("Windows"), std::string::npos);
  EXPECT_EQ(about.LabelStatus->text(), QString::fromUtf8("套料更便捷、功能更实用 - Tarvin"));
  EXPECT_EQ(about.ButtonOk->text(), QString::fromUtf8("确认"));
}

// Without a default flag the first button of the set is the default. kDefaultButton2 moves it to
// Cancel in OK/Cancel, and kDefaultButton3 to Cancel in Yes/No/Cancel. Flags without an icon give
// NoIcon.
TEST(MessageBoxLook, FlagsGiveButtonsIconAndDefault) {
  namespace F = MessageBoxFlags;
  struct Case {
    unsigned flags;
    int buttons, icon, defaultButton;
  } cases[] = {
      {F::kOk | F::kIconInformation, QMessageBox::Ok, QMessageBox::Information, QMessageBox::Ok},
      {F::kOkCancel | F::kIconQuestion, QMessageBox::Ok | QMessageBox::Cancel,
       QMessageBox::Question, QMessageBox::Ok},
      {F::kOkCancel | F::kDefaultButton2, QMessageBox::Ok | QMessageBox::Cancel,
       QMessageBox::NoIcon, QMessageBox::Cancel},
      {F::kYesNo | F::kIconWarning, QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning,
       QMessageBox::Yes},
      {F::kRetryCancel | F::kIconError, QMessageBox::Retry | QMessageBox::Cancel,
       QMessageBox::Critical, QMessageBox::Retry},
      {F::kYesNoCancel | F::kDefaultButton3, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
       QMessageBox::NoIcon, QMessageBox::Cancel},
  };
  for (const Case& c : cases) {
    const QtMessageBoxLook look = MessageBoxLookOf(c.flags);
    // The buttons are compared as one combined mask, so an extra button fails as well as a missing
    // one.
    EXPECT_EQ(look.buttons, c.buttons) << c.flags;
    EXPECT_EQ(look.icon, c.icon) << c.flags;
    EXPECT_EQ(look.defaultButton, c.defaultButton) << c.flags;
  }
}

TEST_F(DialogTest, ScriptedResponderAnswersInOrderThenWithTheDefault) {
  responder.Answer({MessageBoxResult::kCancel});
  EXPECT_EQ(ShowMessageBox(LoadMessage(40016), MessageBoxFlags::kOkCancel), MessageBoxResult::kCancel);
  // The single scripted answer was used up by the box before, so this one gets its default button,
  // OK.
  EXPECT_EQ(ShowMessageBox(LoadMessage(40017), MessageBoxFlags::kOkCancel), MessageBoxResult::kOk);
  ASSERT_EQ(responder.shown().size(), 2u);
  // No caption was passed, so the box takes the application title, which the fixture's folder set
  // from message 3.
  EXPECT_EQ(responder.shown()[0].caption, LoadMessage(3));
  EXPECT_TRUE(responder.Showed(40016));
  EXPECT_FALSE(responder.Showed(40015));
}

}  // namespace

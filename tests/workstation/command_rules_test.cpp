// The whole enabled table of the main window's commands, in four document states.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "workstation/command_state.h"

namespace {

// Columns: empty, loaded, busy, selection.
CommandState StateOf(int column) {
  // Starts from the default state for each call, so nothing carries over between columns. The
  // column number is also the position in the strings of kExpected.
  CommandState s;
  switch (column) {
    case 0:
      break;
    case 1:
      // A layout that was opened but not nested: nested stays unset in all four columns, which is
      // why the optimise commands expect 0000.
      s.hasParts = s.layoutNotEmpty = s.listHasRows = true;
      break;
    case 2:
      // Selection, amount and undo are filled in here as well, so a command that is off in this
      // column but on in the next is not off for lack of them.
      s.idle = false;
      s.hasParts = s.layoutNotEmpty = s.listHasRows = s.rowSelected = true;
      s.selectedCount = 2;
      s.amountEditValue = 3;
      s.canUndo = true;
      break;
    default:
      s.hasParts = s.layoutNotEmpty = s.listHasRows = s.rowSelected = true;
      s.selectedCount = 2;
      s.amountEditValue = 3;
      s.canUndo = true;
      // Besides being idle, this column differs from the busy one in the active pane and the help
      // file. No cut-in is selected, so the cut-in sort commands stay off here too.
      s.activePane = 2;
      s.helpFileExists = true;
      break;
  }
  return s;
}

// Expected enabled state per column (empty, loaded, busy, selection).
const std::map<std::string, std::string> kExpected = {
    {"SpeedButtonOpen", "1101"},
    {"SpeedButtonAddPart", "1101"},
    {"SpeedButtonImport", "0101"},
    {"SpeedButtonAutoNest", "0101"},
    {"SpeedButtonOptimise", "0000"},
    {"SpeedButtonOpenInAutoCAD", "0101"},
    {"SpeedButtonSaveAndProgramming", "0101"},
    {"SpeedButtonSaveNest", "0101"},
    {"PopItemOpenInAutoCAD", "0101"},
    {"PopItemSaveAndProgramming", "0101"},
    {"PopItemSaveNest", "0101"},
    {"SpeedButtonPreview", "0111"},
    {"PopItemPreview", "0111"},
    {"SpeedButtonStatParts", "1101"},
    {"SpeedButtonHelp", "0001"},
    {"SBStop", "0010"},
    {"PopItemMultiSelection", "1101"},
    {"ListViewParts", "1101"},
    {"PopItemAddAmount", "0001"},
    {"PopItemSubstractAmount", "0001"},
    {"PopItemZeroAmount", "0001"},
    {"PopItemDelete", "0001"},
    {"SpeedButtonAddAmount", "0001"},
    {"ButtonSetAmount", "0001"},
    {"EditPartAmount", "0001"},
    {"SpeedButtonSubAmount", "0001"},
    {"SpeedButtonEsc", "0001"},
    {"SpeedButtonLock", "1101"},
    {"SpeedButtonMultiSelection", "1101"},
    {"SpeedButtonInsertCutin", "1101"},
    {"SpeedButtonInsertNoleaderCutin", "1101"},
    {"SpeedButtonInsertInnormalCutin", "1101"},
    {"SpeedButtonInsertInnormalNoleaderCutin", "1101"},
    {"SpeedButtonUndo", "0001"},
    {"SpeedButtonRedo", "0000"},
    {"SpeedButtonClearCutins", "0101"},
    {"SpeedButtonShowCutinLabels", "0101"},
    {"SpeedButtonCutinsManager", "0101"},
    {"SpeedButtonAutoGenerateCutins", "0101"},
    {"SpeedButtonDeleteAllCutins", "0101"},
    {"SpeedButtonGenerateCutinsForSelected", "0001"},
    {"SpeedButtonCutinSortUp", "0000"},
    {"SpeedButtonCutinSortDown", "0000"},
    {"PopItemSelectCurrentCutin", "0000"},
    {"ActionAddParts", "1101"},
    {"ActionChangeParameters", "1101"},
    {"ActionOptimiseLayout", "0000"},
    {"ActionUndo", "0001"},
    {"ActionRedo", "0000"},
    {"ActionSelectAll", "0101"},
    {"ActionUnselectAll", "0001"},
    {"ActionToogleSelection", "0001"},
    {"ActionDeleteSelectedObjects", "0001"},
    {"ActionSelectedRightly", "0001"},
    {"ActionSelectedHolisticRightly", "0001"},
    {"ActionLeftCloseWith", "0001"},
    {"ActionDownCloseWith", "0001"},
    {"ActionSelectedFindOptimalPlace", "0001"},
    {"ActionRotate90", "0001"},
    {"ActionRotate180", "0001"},
    {"ActionXMirror", "0001"},
    {"ActionYMirror", "0001"},
    {"ActionPasteSelected", "0001"},
    {"ActionLockParts", "1101"},
    {"ActionAddSelectedPartToLayout", "0001"},
    {"ActionSelectByPart", "0011"},
    {"ActionClearAllParts", "0101"},
    {"ActionImportParts", "1101"},
    {"ActionExportParts", "0101"},
    {"ActionInsertCutin", "1101"},
    {"ActionInsertNoleaderCutin", "1101"},
    {"ActionInsertInnormalCutin", "1101"},
    {"ActionInsertInnormalNoleaderCutin", "1101"},
    {"ActionAutoInsertCutinFlags", "0101"},
    {"ActionAutoInsertCutinFlagsOnSelections", "0001"},
    {"ActionDeleteAllCutinFlags", "0101"},
    {"ActionShowCutinLabels", "0101"},
    {"ActionCutinFlagsManager", "0101"},
    {"ActionSelectCurrentCutin", "0000"},
    {"ActionSetCutinToNormalWise", "0000"},
    {"ActionSetCutinToNormalWiseNoLeader", "0000"},
    {"ActionSetCutinToInnormalWise", "0000"},
    {"ActionSetCutinToInnormalWiseNoLeader", "0000"},
};

// Compares both ways: each rule needs an expectation, and each expectation needs a rule, so a
// command added or dropped on one side alone fails the test.
TEST(CommandRules, WholeEnabledTableInFourStates) {
  std::set<std::string> ruled;
  for (const CommandRule& rule : CommandRuleTable()) {
    ruled.insert(rule.name);
    const auto expected = kExpected.find(rule.name);
    // Has to be an ASSERT, as the loop below dereferences the iterator.
    ASSERT_NE(expected, kExpected.end()) << rule.name << " has a rule but no expectation";
    // With "1101", for example, position 2 is 0, so the command must be disabled while a worker
    // runs.
    for (int column = 0; column < 4; ++column)
      EXPECT_EQ(rule.enabled(StateOf(column)), expected->second[column] == '1')
          << rule.name << " in state " << column;
  }
  for (const auto& [name, _] : kExpected) EXPECT_TRUE(ruled.count(name)) << name << " has no rule";
  // Uses the busy state, where most commands are off, to show that a name without a rule is still
  // enabled.
  EXPECT_TRUE(IsCommandEnabled("SpeedButtonClose", StateOf(2)));  // no rule: always
}

TEST(CommandRules, CutinManagerSortAndPasteNeedTheirPane) {
  // Begins with the selection state, where pane 2 is active and the amount is 3, then changes one
  // field at a time; earlier changes stay in force.
  CommandState s = StateOf(3);
  s.cutinSelected = true;
  EXPECT_TRUE(IsCommandEnabled("SpeedButtonCutinSortUp", s));
  EXPECT_TRUE(IsCommandEnabled("SpeedButtonCutinSortDown", s));
  // The first entry cannot move further up. Setting cutinLastSelected next blocks moving down as
  // well, as for a list with a single entry.
  s.cutinFirstSelected = true;
  EXPECT_FALSE(IsCommandEnabled("SpeedButtonCutinSortUp", s));
  s.cutinLastSelected = true;
  EXPECT_FALSE(IsCommandEnabled("SpeedButtonCutinSortDown", s));
  EXPECT_TRUE(IsCommandEnabled("PopItemSelectCurrentCutin", s));
  // Pasting was allowed in this state with pane 2 active, so the pane alone turns it off.
  s.activePane = 0;
  EXPECT_FALSE(IsCommandEnabled("ActionPasteSelected", s));
  // An amount of 0 blocks subtracting but not adding.
  s.amountEditValue = 0;
  EXPECT_FALSE(IsCommandEnabled("SpeedButtonSubAmount", s));
  EXPECT_TRUE(IsCommandEnabled("SpeedButtonAddAmount", s));
  // Document available also after a nesting run without parts.
  CommandState nestedOnly;
  // hasParts keeps its default here, so nested alone has to make the document available.
  nestedOnly.nested = true;
  EXPECT_TRUE(IsCommandEnabled("SpeedButtonSaveNest", nestedOnly));
}

// The first case meets all three conditions, and each of the others drops exactly one, so a
// condition missing from the rule shows up as its own failure.
TEST(CommandRules, OptimisingNeedsANestedLayoutAndNoWorker) {
  struct Case {
    bool idle, nested, layoutNotEmpty, enabled;
  } cases[] = {
      {true, true, true, true},
      {false, true, true, false},  // a worker runs
      {true, false, true, false},  // opened, never nested
      {true, true, false, false},  // nested, then everything deleted
  };
  for (const Case& c : cases) {
    CommandState s;
    // The same in all cases, to show that having parts is not enough for optimising.
    s.hasParts = true;
    s.idle = c.idle;
    s.nested = c.nested;
    s.layoutNotEmpty = c.layoutNotEmpty;
    // The menu action and the button must agree. A failure prints the three inputs as digits, for
    // example 101 for the layout that was never nested.
    for (const char* name : {"ActionOptimiseLayout", "SpeedButtonOptimise"})
      EXPECT_EQ(IsCommandEnabled(name, s), c.enabled)
          << name << " " << c.idle << c.nested << c.layoutNotEmpty;
  }
}

}  // namespace

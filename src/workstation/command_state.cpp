// The pure enabled rules of the main window's commands.
#include "workstation/command_state.h"

namespace CommandRules {

// Decides from a CommandState snapshot whether a named control or action is enabled. Small
// predicates over the snapshot are paired with object names in one constant table;
// IsCommandEnabled finds the row by name and calls its predicate. The predicates change nothing
// and keep nothing, so the same snapshot gives the same answer. A button and an action can share a
// predicate, as SpeedButtonUndo and ActionUndo do, and then switch together.
bool DocumentAvailable(const CommandState& s) { return (s.hasParts || s.nested) && s.idle; }
bool LayoutHasObjects(const CommandState& s) { return s.idle && s.layoutNotEmpty; }
bool RowSelected(const CommandState& s) { return s.hasParts && s.idle && s.rowSelected; }
bool IdleWithSelection(const CommandState& s) { return s.idle && s.selectedCount > 0; }

}  // namespace CommandRules

namespace {

using namespace CommandRules;

bool Idle(const CommandState& s) { return s.idle; }
// The inverse of Idle: SBStop uses it and is therefore enabled just while a worker runs.
bool Busy(const CommandState& s) { return !s.idle; }
bool IdleWithParts(const CommandState& s) { return s.idle && s.hasParts; }
// Does not test idle, so the preview commands stay enabled during a run as long as the list has
// rows.
bool PartsWithRows(const CommandState& s) { return s.hasParts && s.listHasRows; }
bool CanUndo(const CommandState& s) { return s.idle && s.canUndo; }
bool CanRedo(const CommandState& s) { return s.idle && s.canRedo; }
bool SelectionOnLayout(const CommandState& s) {
  return s.idle && s.selectedCount > 0 && s.layoutNotEmpty;
}
// An amount of 0 or less disables subtracting even with a row selected; from 1 on it depends on
// RowSelected alone.
bool RowWithAmount(const CommandState& s) { return RowSelected(s) && s.amountEditValue > 0; }
// One selected entry in first place is enough to block moving up: with the first and third entries
// selected the command is off for both.
bool CutinSortUp(const CommandState& s) {
  return s.idle && s.cutinSelected && !s.cutinFirstSelected;
}
// In a list with a single entry, that entry is first and last at once, so both sort commands are
// disabled.
bool CutinSortDown(const CommandState& s) {
  return s.idle && s.cutinSelected && !s.cutinLastSelected;
}
bool CutinEntry(const CommandState& s) { return s.idle && s.cutinSelected; }
// Pane 2 is the layout view; with the parts list active (0) pasting is disabled even when placed
// objects are selected.
bool PasteOnLayout(const CommandState& s) { return IdleWithSelection(s) && s.activePane == 2; }
// Looks at the row alone, so selecting by part remains possible while a worker runs.
bool ListHasCurrentRow(const CommandState& s) { return s.rowSelected; }
bool IdleWithRows(const CommandState& s) { return s.idle && s.listHasRows; }
bool HelpFile(const CommandState& s) { return s.helpFileExists; }
// Optimising starts from a finished nesting run's layout.
bool NestedLayout(const CommandState& s) { return s.idle && s.nested && s.layoutNotEmpty; }

// Names must match the objectName exactly, case included, because the lookup compares whole
// strings. If a name occurred twice, the first row would win. The vector is built during static
// initialisation, so static initialisers in other source files must not rely on it.
const std::vector<CommandRule> kRules = {
    // Top bar.
    {"SpeedButtonOpen", Idle},
    {"SpeedButtonAddPart", Idle},
    {"SpeedButtonImport", IdleWithParts},
    {"SpeedButtonAutoNest", IdleWithParts},
    {"SpeedButtonOptimise", NestedLayout},
    {"SpeedButtonOpenInAutoCAD", DocumentAvailable},
    {"SpeedButtonSaveAndProgramming", DocumentAvailable},
    {"SpeedButtonSaveNest", DocumentAvailable},
    {"SpeedButtonPreview", PartsWithRows},
    {"SpeedButtonStatParts", Idle},
    {"SpeedButtonHelp", HelpFile},
    {"SBStop", Busy},
    // Layout pop-up items.
    {"PopItemOpenInAutoCAD", DocumentAvailable},
    {"PopItemSaveAndProgramming", DocumentAvailable},
    {"PopItemSaveNest", DocumentAvailable},
    {"PopItemMultiSelection", Idle},
    // Parts list and its edit strip and pop-up menu.
    {"ListViewParts", Idle},
    {"PopItemPreview", PartsWithRows},
    {"PopItemAddAmount", RowSelected},
    {"PopItemSubstractAmount", RowSelected},
    {"PopItemZeroAmount", RowSelected},
    {"PopItemDelete", RowSelected},
    {"SpeedButtonAddAmount", RowSelected},
    {"ButtonSetAmount", RowSelected},
    {"EditPartAmount", RowSelected},
    {"SpeedButtonSubAmount", RowWithAmount},
    // Layout tool bar.
    {"SpeedButtonEsc", IdleWithSelection},
    {"SpeedButtonLock", Idle},
    {"SpeedButtonMultiSelection", Idle},
    {"SpeedButtonInsertCutin", Idle},
    {"SpeedButtonInsertNoleaderCutin", Idle},
    {"SpeedButtonInsertInnormalCutin", Idle},
    {"SpeedButtonInsertInnormalNoleaderCutin", Idle},
    {"SpeedButtonUndo", CanUndo},
    {"SpeedButtonRedo", CanRedo},
    {"SpeedButtonClearCutins", LayoutHasObjects},
    {"SpeedButtonShowCutinLabels", LayoutHasObjects},
    {"SpeedButtonCutinsManager", LayoutHasObjects},
    {"SpeedButtonAutoGenerateCutins", LayoutHasObjects},
    {"SpeedButtonDeleteAllCutins", LayoutHasObjects},
    {"SpeedButtonGenerateCutinsForSelected", SelectionOnLayout},
    // Cut-in manager.
    {"SpeedButtonCutinSortUp", CutinSortUp},
    {"SpeedButtonCutinSortDown", CutinSortDown},
    {"PopItemSelectCurrentCutin", CutinEntry},
    // Actions.
    {"ActionAddParts", Idle},
    {"ActionChangeParameters", Idle},
    {"ActionOptimiseLayout", NestedLayout},
    {"ActionUndo", CanUndo},
    {"ActionRedo", CanRedo},
    {"ActionSelectAll", LayoutHasObjects},
    {"ActionUnselectAll", IdleWithSelection},
    {"ActionToogleSelection", IdleWithSelection},
    {"ActionDeleteSelectedObjects", IdleWithSelection},
    {"ActionSelectedRightly", IdleWithSelection},
    {"ActionSelectedHolisticRightly", IdleWithSelection},
    {"ActionLeftCloseWith", IdleWithSelection},
    {"ActionDownCloseWith", IdleWithSelection},
    {"ActionSelectedFindOptimalPlace", IdleWithSelection},
    {"ActionRotate90", IdleWithSelection},
    {"ActionRotate180", IdleWithSelection},
    {"ActionXMirror", IdleWithSelection},
    {"ActionYMirror", IdleWithSelection},
    {"ActionPasteSelected", PasteOnLayout},
    {"ActionLockParts", Idle},
    {"ActionAddSelectedPartToLayout", RowSelected},
    {"ActionSelectByPart", ListHasCurrentRow},
    {"ActionClearAllParts", IdleWithRows},
    {"ActionImportParts", Idle},
    {"ActionExportParts", IdleWithRows},
    {"ActionInsertCutin", Idle},
    {"ActionInsertNoleaderCutin", Idle},
    {"ActionInsertInnormalCutin", Idle},
    {"ActionInsertInnormalNoleaderCutin", Idle},
    {"ActionAutoInsertCutinFlags", LayoutHasObjects},
    {"ActionAutoInsertCutinFlagsOnSelections", IdleWithSelection},
    {"ActionDeleteAllCutinFlags", LayoutHasObjects},
    {"ActionShowCutinLabels", LayoutHasObjects},
    {"ActionCutinFlagsManager", LayoutHasObjects},
    {"ActionSelectCurrentCutin", CutinEntry},
    {"ActionSetCutinToNormalWise", CutinEntry},
    {"ActionSetCutinToNormalWiseNoLeader", CutinEntry},
    {"ActionSetCutinToInnormalWise", CutinEntry},
    {"ActionSetCutinToInnormalWiseNoLeader", CutinEntry},
};

}  // namespace

// Hands out the table itself, not a copy; it is constant, so references and row pointers stay
// valid until the program's statics are destroyed.
const std::vector<CommandRule>& CommandRuleTable() { return kRules; }

// Scans from the top and returns a pointer into the table, which the caller must not delete. The
// comparison is by content, since std::string is compared with a C string.
const CommandRule* FindCommandRule(const std::string& name) {
  for (const CommandRule& rule : kRules)
    if (name == rule.name) return &rule;
  // Null is an ordinary result here, and callers have to test it before using the rule.
  return nullptr;
}

// A misspelt name has no rule and therefore reads as enabled rather than failing. For "SBStop"
// with idle true, Busy gives false and the control is disabled.
bool IsCommandEnabled(const std::string& name, const CommandState& s) {
  const CommandRule* rule = FindCommandRule(name);
  // The null test has to come first: it short-circuits the call through the rule pointer.
  return rule == nullptr || rule->enabled(s);
}

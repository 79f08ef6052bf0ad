// The command state of the main window and the pure rules that decide which controls and
// actions are enabled (or pressed). refreshCommands and every Action…Update read these rules,
// so one table test covers the whole enabled table. A later command adds its control here with
// its rule; it never computes enabled states in its own handler.
#pragma once

#include <string>
#include <vector>

struct CommandState {
  bool idle = true;             // no worker runs
  bool hasParts = false;        // a nest drawing or at least one part is loaded
  bool nested = false;          // an automatic nesting run finished on the current layout
  bool layoutNotEmpty = false;  // the engine's placed-part list is not empty
  int selectedCount = 0;        // selected placed objects
  bool listHasRows = false;     // the parts list has rows
  bool rowSelected = false;     // a parts list row is selected (current)
  int amountEditValue = 0;      // the amount edit's text read as an integer
  bool canUndo = false;
  bool canRedo = false;
  bool cutinSelected = false;       // at least one cut-in manager entry selected
  bool cutinFirstSelected = false;  // the manager's first entry is selected
  bool cutinLastSelected = false;   // the manager's last entry is selected
  bool closing = false;
  bool partsLocked = false;
  bool helpFileExists = false;
  int activePane = 0;  // 0 parts list, 1 preview, 2 layout view, 3 cut-in manager
};

namespace CommandRules {
// Named conditions of the command table.
bool DocumentAvailable(const CommandState& s);  // (hasParts or nested) and idle
bool LayoutHasObjects(const CommandState& s);   // idle and the layout is not empty
bool RowSelected(const CommandState& s);        // hasParts, idle and a row selected
bool IdleWithSelection(const CommandState& s);  // idle and selectedCount > 0
}  // namespace CommandRules

// One control or action (by its objectName) and the rule for its enabled state.
struct CommandRule {
  const char* name;
  bool (*enabled)(const CommandState&);
};

// Every control and action whose enabled state depends on the command state.
const std::vector<CommandRule>& CommandRuleTable();
// The rule of `name`; null when it has none (always enabled).
const CommandRule* FindCommandRule(const std::string& name);
// Enabled state of `name` in `s`; true for names without a rule.
bool IsCommandEnabled(const std::string& name, const CommandState& s);

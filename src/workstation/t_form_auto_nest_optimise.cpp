// TFormAutoNest: optimising the current layout. The search runs on the worker from the layout
// as it stands (the engine keeps it as its start when it respects the options) within the time
// budget of the nesting parameters, and its end is handled as the end of a nesting run: one
// undo step, the result unsaved, the layout redrawn whole.
#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

#include "nesting/auto_nest_lib.h"
#include "qmxlib/locale_lib_util.h"
#include "workstation/command_state.h"
#include "workstation/long_operations.h"
#include "workstation/t_form_auto_nest.h"

namespace {

// Tooltip of the command.
constexpr int kMsgOptimiseHint = 41900;

}  // namespace

void TFormAutoNest::connectOptimiseHandlers() {
  const QString caption = QString::fromUtf8("优化排样");
  const QString hint = QString::fromStdString(LoadMessage(kMsgOptimiseHint));
  ActionOptimiseLayout = action("ActionOptimiseLayout", caption, QKeySequence());
  ActionOptimiseLayout->setToolTip(hint);
  ActionOptimiseLayout->setStatusTip(hint);
  // In the layout pop-up menu right after the nesting parameters, whose budget it uses.
  const QList<QAction*> items = PopupMenuPaintBox->actions();
  const int at = static_cast<int>(items.indexOf(ActionChangeParameters));
  if (at >= 0 && at + 1 < items.size())
    PopupMenuPaintBox->insertAction(items[at + 1], ActionOptimiseLayout);
  else
    PopupMenuPaintBox->addAction(ActionOptimiseLayout);

  // The tool button stands right of the automatic nesting button, styled like it.
  QWidget* bar = SpeedButtonAutoNest->parentWidget();
  SpeedButtonOptimise = button("SpeedButtonOptimise", caption, hint, bar);
  SpeedButtonOptimise->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
  SpeedButtonOptimise->setToolButtonStyle(SpeedButtonAutoNest->toolButtonStyle());
  if (auto* row = qobject_cast<QBoxLayout*>(bar->layout()))
    row->insertWidget(row->indexOf(SpeedButtonAutoNest) + 1, SpeedButtonOptimise);

  connect(ActionOptimiseLayout, &QAction::triggered, this,
          &TFormAutoNest::ActionOptimiseLayoutExecute);
  connect(SpeedButtonOptimise, &QToolButton::clicked, ActionOptimiseLayout, &QAction::trigger);
  refreshCommands();
}

void TFormAutoNest::ActionOptimiseLayoutExecute() {
  if (!IsCommandEnabled("ActionOptimiseLayout", commandState())) return;
  // The parts move: marks of the old poses would be left behind.
  if (engine->CountSelected() != 0) ActionUnselectAllExecute();
  startOptimiseLayout();
}

bool TFormAutoNest::startOptimiseLayout() {
  if (!isIdle()) return false;
  OptimiseOptions options;
  options.seconds = engine->settings.OptimiseSeconds;
  options.iterations = optimiseIterations;
  AutoNestLib* nestEngine = engine.get();
  // Its started and finished events are nesting's: the same status, redraw and undo step.
  return startWorker(WindowEvent::kNestStarted, WindowEvent::kNestFinished,
                     [nestEngine, options](const WorkerContext& context) {
                       return RunOptimiseLayout(*nestEngine, options, context);
                     });
}

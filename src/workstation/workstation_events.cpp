// The window's private events and the worker protocol.
#include "workstation/workstation_events.h"

#include <QCoreApplication>
#include <QString>

void PostWindowMessage(QObject* target, int number, const std::string& text) {
  auto* message = new WindowMessage(number);
  message->text = text;
  QCoreApplication::postEvent(target, message);
}

std::string OpenFileArgument(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (QString::fromStdString(args[i]).compare("/open", Qt::CaseInsensitive) == 0)
      return args[i + 1];
  return std::string();
}

WorkerRunner::~WorkerRunner() { Join(); }

bool WorkerRunner::Start(QObject* target, int startedEvent, int finishedEvent,
                         const std::atomic<std::uint8_t>* stop, Job job) {
  if (thread_ != nullptr || !job) return false;
  QThread* thread = QThread::create([target, startedEvent, finishedEvent, stop, job] {
    if (startedEvent != 0) PostWindowMessage(target, startedEvent);
    WorkerContext context;
    context.stop = stop;
    context.status = [target](const std::string& text) {
      PostWindowMessage(target, WindowEvent::kStatusText, text);
    };
    context.progress = [target](int position, int maximum) {
      auto* message = new WindowMessage(WindowEvent::kProgress);
      message->position = position;
      message->maximum = maximum;
      QCoreApplication::postEvent(target, message);
    };
    WorkerRecord record = job(context);
    record.stopped = record.stopped || IsStopped(stop);
    auto* finished = new WindowMessage(finishedEvent);
    finished->record = record;
    QCoreApplication::postEvent(target, finished);
  });
  if (thread == nullptr) return false;
  thread_.reset(thread);
  thread_->start(QThread::IdlePriority);
  return true;
}

void WorkerRunner::Join() {
  if (thread_ == nullptr) return;
  thread_->wait();
  thread_.reset();
}

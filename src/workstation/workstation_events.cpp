// The window's private events and the worker protocol.
#include "workstation/workstation_events.h"

#include <QCoreApplication>
#include <QString>

// Carries work off the main thread and its results back as posted events. WorkerRunner::Start runs
// a job on a thread, whose callbacks store values in a WorkerReports shared with the runner and
// post an event only when it allows one. The receiver then calls TakeReports, which opens the way
// for the next event, and Join before another Start can succeed.
void PostWindowMessage(QObject* target, int number, const std::string& text) {
  auto* message = new WindowMessage(number);
  message->text = text;
  QCoreApplication::postEvent(target, message);
}

// The loop stops one short of the end, so a trailing "/open" matches nothing. The first match
// wins.
std::string OpenFileArgument(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (QString::fromStdString(args[i]).compare("/open", Qt::CaseInsensitive) == 0)
      return args[i + 1];
  return std::string();
}

WorkerRunner::~WorkerRunner() { Join(); }

bool WorkerReports::SetText(const std::string& text, Clock::time_point now) {
  std::lock_guard<std::mutex> guard(mutex_);
  newest_.hasText = true;
  newest_.text = text;
  return PostNow(now);
}

bool WorkerReports::SetProgress(int position, int maximum, Clock::time_point now) {
  std::lock_guard<std::mutex> guard(mutex_);
  newest_.hasProgress = true;
  newest_.position = position;
  newest_.maximum = maximum;
  return PostNow(now);
}

// After a post at 0 ms taken at 10 ms, a report at 25 ms is stored but not posted; one at 40 ms
// is.
bool WorkerReports::PostNow(Clock::time_point now) {
  if (waiting_ || now - lastPost_ < kMinInterval) return false;
  waiting_ = true;
  lastPost_ = now;
  return true;
}

// Resetting newest_ clears its flags, so no value is handed out twice.
WorkerReports::Taken WorkerReports::Take() {
  std::lock_guard<std::mutex> guard(mutex_);
  Taken taken = std::move(newest_);
  newest_ = Taken();
  waiting_ = false;
  return taken;
}

bool WorkerRunner::Start(QObject* target, int startedEvent, int finishedEvent,
                         const std::atomic<std::uint8_t>* stop, Job job) {
  if (thread_ != nullptr || !job) return false;
  // A fresh object per run keeps values left from an earlier run out of this one.
  auto reports = std::make_shared<WorkerReports>();
  QThread* thread = QThread::create([target, startedEvent, finishedEvent, stop, job, reports] {
    if (startedEvent != 0) PostWindowMessage(target, startedEvent);
    WorkerContext context;
    context.stop = stop;
    context.status = [target, reports](const std::string& text) {
      if (reports->SetText(text)) PostWindowMessage(target, WindowEvent::kStatusText, text);
    };
    context.progress = [target, reports](int position, int maximum) {
      if (!reports->SetProgress(position, maximum)) return;
      auto* message = new WindowMessage(WindowEvent::kProgress);
      message->position = position;
      message->maximum = maximum;
      QCoreApplication::postEvent(target, message);
    };
    WorkerRecord record = job(context);
    // A stop requested too late for the job to notice still marks the record.
    record.stopped = record.stopped || IsStopped(stop);
    auto* finished = new WindowMessage(finishedEvent);
    finished->record = record;
    QCoreApplication::postEvent(target, finished);
  });
  if (thread == nullptr) return false;
  reports_ = std::move(reports);
  thread_.reset(thread);
  thread_->start(QThread::IdlePriority);
  return true;
}

WorkerReports::Taken WorkerRunner::TakeReports() { return reports_->Take(); }

// The wait must come first: destroying a QThread that is still running aborts the program.
void WorkerRunner::Join() {
  if (thread_ == nullptr) return;
  thread_->wait();
  thread_.reset();
}

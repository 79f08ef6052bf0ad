// The window's private events and the worker protocol.
//
// Conventions every command of the workstation follows:
// - Private events use the numbers below as QEvent types and are posted with
//   QCoreApplication::postEvent (thread-safe) to the main window; they carry their records by
//   value (WindowMessage), never pointers into the engine or to widgets.
// - A long operation runs on one worker at a time, started with WorkerRunner::Start at idle
//   priority. The worker posts its "started" event first and its "finished" event last, and
//   reports status texts and progress only through WorkerReports (coalesced kStatusText and
//   kProgress events); it never touches a widget, a view or the undo manager. It polls the stop
//   byte it was given.
// - The window's finished handler joins the worker (WorkerRunner::Join) before it does any of
//   its own work, so "a worker runs" is exactly "the finished event has not been handled yet".
#pragma once

#include <QEvent>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nesting/nest_callbacks.h"

class QObject;

namespace WindowEvent {
inline constexpr int kZoomAll = 2025;
inline constexpr int kOpenFile = 2026;
inline constexpr int kNestStarted = 2027;
inline constexpr int kNestFinished = 2028;
inline constexpr int kCloseWithStarted = 2029;
inline constexpr int kCloseWithFinished = 2030;
inline constexpr int kCutinStarted = 2031;
inline constexpr int kCutinFinished = 2032;
inline constexpr int kSaveAndProgram = 2033;
inline constexpr int kOptimalPlaceStarted = 2034;
inline constexpr int kOptimalPlaceFinished = 2035;
// New status text or progress of the running worker waits in WorkerRunner::TakeReports
// (WindowMessage::text and position/maximum hold the values at the time of posting).
inline constexpr int kStatusText = 2036;
inline constexpr int kProgress = 2037;
}  // namespace WindowEvent

// What a worker hands back with its finished event.
struct WorkerRecord {
  int result = 0;      // operation-specific result (e.g. flags generated)
  bool stopped = false;
  bool thenSaveAndProgram = false;  // the cut-in generation continues with save and program
  bool anyChange = false;           // the cut-in generation deleted or generated flags
  double seconds = 0;               // wall-clock time of the operation's main step
};

// One private event: its number is its type.
class WindowMessage : public QEvent {
 public:
  explicit WindowMessage(int number) : QEvent(static_cast<QEvent::Type>(number)) {}
  int number() const { return static_cast<int>(type()); }

  std::string text;  // kOpenFile: the path; kStatusText: the text
  int position = 0;  // kProgress
  int maximum = 0;   // kProgress
  WorkerRecord record;  // finished events
};

// Posts a private event with `text` (kOpenFile, kStatusText) to `target`.
void PostWindowMessage(QObject* target, int number, const std::string& text = std::string());

// The drawing named on the command line: the argument after "/open" (in any case); empty when
// there is none or no path follows it. `args` excludes the program name.
std::string OpenFileArgument(const std::vector<std::string>& args);

// The context a worker job runs with: callbacks that post events, and the stop byte.
struct WorkerContext {
  StatusCallback status;
  ProgressCallback progress;
  StopFlag stop = nullptr;
};

// Status text and progress of one worker run, coalesced so the window's event queue never
// floods: the worker keeps only the newest values and posts an event only when none is waiting
// and kMinInterval has passed since the last one. The main thread takes the newest values when
// it handles that event, on its elapsed-time tick and before the finished handler, so the last
// value always arrives, at most one tick late.
class WorkerReports {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kMinInterval{40};

  struct Taken {
    bool hasText = false;
    std::string text;
    bool hasProgress = false;
    int position = 0;
    int maximum = 0;
  };

  // Worker side: stores the value; true when the caller should post an event now.
  bool SetText(const std::string& text, Clock::time_point now = Clock::now());
  bool SetProgress(int position, int maximum, Clock::time_point now = Clock::now());
  // Main-thread side: the values stored since the last call; allows the next post.
  Taken Take();

 private:
  bool PostNow(Clock::time_point now);  // with mutex_ held

  std::mutex mutex_;
  Taken newest_;
  bool waiting_ = false;  // an event was posted and not taken yet
  Clock::time_point lastPost_{};
};

// Runs one worker at a time on a QThread at idle priority.
class WorkerRunner {
 public:
  using Job = std::function<WorkerRecord(const WorkerContext&)>;

  WorkerRunner() = default;
  ~WorkerRunner();  // waits for a thread still running
  WorkerRunner(const WorkerRunner&) = delete;
  WorkerRunner& operator=(const WorkerRunner&) = delete;

  // Starts `job` unless a worker exists: posts `startedEvent` (when not 0) from the thread,
  // runs the job with `stop`, then posts `finishedEvent` with the job's record. False when a
  // worker exists or the thread cannot be made.
  bool Start(QObject* target, int startedEvent, int finishedEvent,
             const std::atomic<std::uint8_t>* stop, Job job);
  // A worker was started and not joined yet.
  bool Exists() const { return thread_ != nullptr; }
  // Waits for the thread to end and forgets it; nothing when none exists.
  void Join();
  // The status text and progress reported since the last call (main thread).
  WorkerReports::Taken TakeReports();

 private:
  std::unique_ptr<QThread> thread_;
  std::shared_ptr<WorkerReports> reports_ = std::make_shared<WorkerReports>();
};

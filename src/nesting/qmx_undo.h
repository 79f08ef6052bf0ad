// QMXUndo: the linear history of layout states kept as text in a temporary file. A state is
// the placed objects, optionally the whole parts library and the parts-list text, and (in
// memory) the layout view at that moment. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nesting/nest_insert_set.h"
#include "nesting/nest_part.h"
#include "qmxlib/list.h"

// The layout view as a state keeps it.
struct UndoViewState {
  double scale = 1;
  double offsetX = 0;
  double offsetY = 0;
  double extentMinX = 0;
  double extentMinY = 0;
  double extentMaxX = 0;
  double extentMaxY = 0;
  bool gridOn = false;
};

struct UndoItem {
  std::int64_t offset = 0;  // where the state's text starts in the file
  std::int64_t length = 0;  // bytes of the state's text
  bool withParts = false;
  bool modified = false;
  double viewScale = 1;
  double viewOffsetX = 0;
  double viewOffsetY = 0;
  double extentMinX = 0;
  double extentMinY = 0;
  double extentMaxX = 0;
  double extentMaxY = 0;
  bool gridOn = false;
};

// One parts-list row as the list shows it.
struct UndoRowText {
  std::string name;
  std::string amount;
  std::string scaleX;
  std::string scaleY;
};

// "name,amount,sx,sy" CR LF per row.
std::string PartsListText(const std::vector<UndoRowText>& rows);
// The rows of a parts-list text. The three numbers are taken from the right, so a name may
// hold commas; a line with fewer than three commas is skipped.
std::vector<UndoRowText> ParsePartsListText(const std::string& text);

class QMXUndo {
 public:
  static constexpr int kMaxNameIndex = 999;
  // Called after every restore with the parts-list text of the state, or null without one.
  using RestoreCallback = std::function<void(void* owner, const std::string* extra)>;

  // `folder` (with a trailing '/') holds the undo file; its name comes from the program's
  // file name without extension. The parts and placed cursors may be changed later (the
  // owner replaces its parts library on opening a drawing).
  QMXUndo(void* owner, std::string programPath, std::string folder, RestoreCallback callback,
          ListIteror<NestPart*>* parts, ListIteror<NestInsertSet*>* placed);
  ~QMXUndo();
  QMXUndo(const QMXUndo&) = delete;
  QMXUndo& operator=(const QMXUndo&) = delete;

  void* owner = nullptr;
  std::string programPath;
  std::string folder;
  RestoreCallback restoreCallback;
  ListIteror<NestPart*>* parts = nullptr;
  ListIteror<NestInsertSet*>* placed = nullptr;

  // Claims the first free name (".$undo", then ".$undo1" … ".$undo999"): a new file is made
  // with an exclusive create and locked; a file left by a copy that no longer runs (nobody
  // holds its lock) is taken over. A file locked by another running copy is never touched.
  // True when a file is open.
  bool Open();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& FileName() const { return fileName_; }
  // Truncates the file and forgets every state.
  void Reset();
  // Appends a state after the current one (dropping the redo states and their bytes).
  // Nothing without an open file or when a write fails. `extra` is written only withParts.
  bool Record(const UndoViewState& view, bool modified, bool withParts,
              const std::string* extra);
  bool CanUndo() const;
  bool CanRedo() const;
  // Steps back or forward and restores that state; the view and `modified` receive the
  // state's values. False (nothing changed) when there is no such state or it cannot be read.
  bool Undo(UndoViewState& view, bool* modified);
  bool Redo(UndoViewState& view, bool* modified);

  int Count() const { return static_cast<int>(items_.size()); }
  int Current() const { return current_; }
  const std::vector<UndoItem>& Items() const { return items_; }
  std::int64_t FileSize() const { return fileSize_; }

  // The text of a state of the current parts and placed objects.
  std::string StateText(bool withParts, const std::string* extra) const;
  // Rebuilds the placed objects (and, withParts, the parts library) from a state text; the
  // extra text is returned through `extra` when the state has one. Objects whose part is not
  // in the library get no part. Entities with non-finite numbers are dropped.
  static bool RestoreText(const std::string& text, bool withParts, ListIteror<NestPart*>& parts,
                          ListIteror<NestInsertSet*>& placed, std::string& extra, bool& hasExtra);

 private:
  bool Restore(int index, UndoViewState& view, bool* modified);
  bool ClaimName(const std::string& name);
  void CloseFile(bool remove);

  int fd_ = -1;
  std::string fileName_;
  std::vector<UndoItem> items_;
  int current_ = 0;
  std::int64_t fileSize_ = 0;
};

// ReadDXFEx: reads a nest drawing into parts (one per block) and placed parts (one per INSERT).
#pragma once

#include <string>

#include "dxf/read_dxf.h"
#include "nesting/nest_insert_set.h"
#include "nesting/nest_part.h"
#include "qmxlib/list.h"

class ReadDXFEx : public ReadDXF {
 public:
  // Results of ReadNestInsert.
  enum InsertResult : int {
    InsertHandled = 0,  // an entity was read or skipped: call again
    InsertEnd = 1,      // end of the file
    InsertFailed = 2,   // a required group is missing or memory ran out
  };

  ReadDXFEx();
  ~ReadDXFEx() override;

  // The parts met while reading, in order of first use; owned. Emptied (and the parts
  // deleted) at the start of every ReadNestDrawing.
  List<NestPart*> parts;
  ListIteror<NestPart*> partCursor;

  // 0 read; 1 failed (also after the retry on a copy with normalised group codes); 2 the
  // reader has no output shape list. Every INSERT becomes a placed part appended to the list
  // of `layout` (when given), numbered 1..n in list order after a successful read. Placed
  // parts appended by a failed first attempt are removed before the retry.
  int ReadNestDrawing(const std::string& fileName, ListIteror<NestInsertSet*>* layout);
  // Reads the next entity of the ENTITIES section; only INSERTs are taken.
  int ReadNestInsert(ListIteror<NestInsertSet*>* layout);
  // The first part whose name equals `name` without regard to (ASCII) case; null if none.
  NestPart* FindPart(const std::string& name) const;

 private:
  int ReadNestDrawingOnce(const std::string& fileName, ListIteror<NestInsertSet*>* layout);
  // The part for a block name, created (and appended to parts) on first use; null when out of
  // memory.
  NestPart* PartForBlock(const std::string& rawName);
};

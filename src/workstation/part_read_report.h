// What the reader left out or mended in a part drawing, as catalogue texts for the operator.
#pragma once

#include <string>
#include <vector>

#include "dxf/read_dxf.h"

// One line per finding of `report` (units, entities not read, curves, paper space, incomplete
// entities, refused inserts, stray pieces); empty when there is nothing to say.
std::vector<std::string> ReadReportMessages(const ReadReport& report);

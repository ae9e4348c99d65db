#pragma once

#include "AdminSupport.h"

namespace admin {

// vestrel-admin check [--repair]: recomputes the month summaries and the "Total Collection" rows
// from the rows and lists every difference; with repair, puts them right (the database records
// each repair in the history). 0 when nothing is (left) wrong, 1 otherwise.
int checkSummaries(Target& t, bool repair);

} // namespace admin

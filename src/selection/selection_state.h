// The selection's working state as the main loop sees it: `resetSelection` at start-up and
// `selectionCriteria.selectionActive` for "*SEL*" on the status line. The criteria themselves
// are declared in "selection/selection_criteria.h".
#pragma once

#include "selection/selection_criteria.h"

// Which of the pieces inside the body are units, which stay and why, and which units trade places:
// the unit rules (common/article/unit_rules.h) applied in the body's order, then the rules that
// look at the units around one, then the grouping.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/article/body_score.h"
#include "common/article/page_scan.h"
#include "common/article/unit_rules.h"

struct ArticleUnit {
  size_t begin;
  size_t end;
  UnitKind kind;
  size_t group;  // units trade places only within one group; numbered 0, 1, ... in text order
};

struct StayedUnit {
  size_t begin;
  size_t end;
  UnitKind kind;
  StayReason reason;
};

struct PlannedUnits {
  // In text order (by begin); two units lie apart or one wholly inside the other (an item inside
  // its list), and the units of a group lie directly inside the same unit, or inside none.
  std::vector<ArticleUnit> units;
  // With `explain` only: the pieces that stay, in text order.
  std::vector<StayedUnit> stayed;
};

// The units of the body `choice` found in `scan` of `article`. `scan` gives up its pieces. With
// `explain`, the scan must have kept its set-aside pieces, and every piece that stays is said.
PlannedUnits PlanUnits(std::string_view article, PageScan& scan, const BodyChoice& choice,
                       bool explain);

#include "common/article/body_score.h"

#include <algorithm>
#include <unordered_map>

#include "common/article/rules.h"
#include "common/html/text_measure.h"
#include "text/ascii.h"

double ParagraphScore(uint64_t text, uint64_t commas) {
  return 1.0 + static_cast<double>(commas) +
         std::min(kScoreTextMost, static_cast<double>(text) / kScoreTextBytes);
}

double FinalScore(const Candidate& candidate, ScorePass pass) {
  const double density =
      candidate.text == 0 ? 0 : static_cast<double>(candidate.link) / candidate.text;
  const double score = pass == ScorePass::kEveryPart ? candidate.score_all : candidate.score;
  if (score <= 0) return -1e300;  // no paragraph of its own counts
  return (score + candidate.weight) * (1 - density);
}

namespace {

bool IsControlTag(std::string_view name) {
  return std::any_of(std::begin(kControlTags), std::end(kControlTags),
                     [name](std::string_view tag) { return EqualsFoldingAscii(name, tag); });
}

// Whether a candidate's text is mostly form controls: search, sign-in or dialog chrome. Its
// bytes are read tag by tag, and only until enough text outside controls is seen to say no.
bool MostlyControls(std::string_view page, const Candidate& candidate) {
  if (candidate.text == 0) return false;
  const std::string_view bytes =
      page.substr(candidate.content_begin, candidate.content_end - candidate.content_begin);
  const double text = static_cast<double>(candidate.text);
  const double most_outside = (1 - kControlTextShare) * text;
  uint64_t inside = 0;
  uint64_t outside = 0;
  size_t depth = 0;
  for (size_t at = 0; at < bytes.size();) {
    if (bytes[at] != '<') {
      const size_t next = std::min(bytes.find('<', at), bytes.size());
      (depth > 0 ? inside : outside) += NonSpaceBytes(bytes.substr(at, next - at));
      if (static_cast<double>(outside) >= most_outside) return false;
      at = next;
      continue;
    }
    const size_t name_begin = at + (at + 1 < bytes.size() && bytes[at + 1] == '/' ? 2 : 1);
    size_t name_end = name_begin;
    while (name_end < bytes.size() && IsAsciiLetter(bytes[name_end])) ++name_end;
    if (IsControlTag(bytes.substr(name_begin, name_end - name_begin))) {
      if (name_begin == at + 1) {
        ++depth;
      } else if (depth > 0) {
        --depth;
      }
    }
    at = std::min(bytes.find('>', name_end), bytes.size());
    if (at < bytes.size()) ++at;
  }
  return static_cast<double>(inside) > kControlTextShare * text;
}

// The top candidate, moved up to an ancestor that scores higher while scores on the way stay
// above a share of it, as Readability does; candidates found to be form chrome (`passed_over`)
// are not the top.
const Candidate* TopWithAncestors(const std::vector<Candidate>& candidates, ScorePass pass,
                                  const std::vector<const Candidate*>& passed_over) {
  auto FinalScore = [pass](const Candidate& candidate) { return ::FinalScore(candidate, pass); };
  const Candidate* top = nullptr;
  for (const Candidate& candidate : candidates) {
    if (std::find(passed_over.begin(), passed_over.end(), &candidate) != passed_over.end()) {
      continue;
    }
    if (!top || FinalScore(candidate) > FinalScore(*top)) top = &candidate;
  }
  if (!top) return nullptr;
  double last = FinalScore(*top);
  const double threshold = last / kClimbDivisor;
  const Candidate* at = top;
  for (;;) {
    // The nearest scored ancestor: the smallest candidate holding this one.
    const Candidate* parent = nullptr;
    for (const Candidate& candidate : candidates) {
      if (&candidate == at || candidate.begin > at->begin || candidate.end < at->end) continue;
      if (candidate.begin == at->begin && candidate.end == at->end) continue;
      if (!parent || candidate.end - candidate.begin < parent->end - parent->begin) {
        parent = &candidate;
      }
    }
    if (!parent) break;
    const double score = FinalScore(*parent);
    if (score < threshold) break;
    if (score > last) {
      top = parent;
      break;
    }
    last = score;
    at = parent;
  }
  return top;
}

// The best body for `pass` that is no form chrome, after passing over at most kChromePassedOver
// candidates that are; nullptr when none scored.
const Candidate* BodyFor(std::string_view page, const PageScan& scan, ScorePass pass) {
  std::vector<const Candidate*> passed_over;
  const Candidate* body = TopWithAncestors(scan.candidates, pass, passed_over);
  while (body && passed_over.size() < kChromePassedOver && MostlyControls(page, *body)) {
    passed_over.push_back(body);
    const Candidate* next = TopWithAncestors(scan.candidates, pass, passed_over);
    if (!next || FinalScore(*next, pass) <= 0) break;  // nothing else scored: keep it
    body = next;
  }
  return body;
}

}  // namespace

BodyChoice ChooseBody(std::string_view page, const PageScan& scan) {
  // As Readability does, a body of little text is sought again with unlikely parts counted.
  BodyChoice choice;
  const Candidate* body = BodyFor(page, scan, choice.pass);
  if (!body) return choice;
  // So is a page whose prose lies mostly inside a part flagged by a weak word alone: that part
  // is the article's frame, not a share bar.
  if (body->prose < kLeastBodyText || scan.weakly_flagged_holds_most) {
    choice.pass = ScorePass::kEveryPart;
    body = BodyFor(page, scan, choice.pass);
  }
  choice.body = body;
  choice.score = FinalScore(*body, choice.pass);
  // Readability's sibling rule: parts beside the body that score a fifth as well (more when they
  // share its class) belong to the article too, as when it is cut into sections.
  size_t range_begin = body->content_begin;
  size_t range_end = body->content_end;
  const double top = choice.score;
  const double threshold = std::max(kSiblingLeast, top * kSiblingShare);
  for (const Candidate& sibling : scan.candidates) {
    if (&sibling == body || sibling.parent != body->parent || body->parent == SIZE_MAX) continue;
    const double bonus =
        !sibling.klass.empty() && sibling.klass == body->klass ? top * kSiblingShare : 0;
    if (FinalScore(sibling, choice.pass) + bonus < threshold || MostlyControls(page, sibling)) {
      continue;
    }
    range_begin = std::min(range_begin, sibling.begin);
    range_end = std::max(range_end, sibling.end);
    ++choice.siblings;
  }
  // An article cut into same-shaped wrappers (<section><div><div>, one part in each): where the
  // body's parent or an ancestor a little further up has siblings of its own tag and class, the
  // element inside each that is shaped like the body (the same tags and classes on the way down)
  // holds more of the article and joins it, when its own paragraphs scored.
  std::vector<std::pair<size_t, size_t>>& ranges = choice.ranges;
  ranges = {{range_begin, range_end}};
  {
    const std::vector<Candidate>& candidates = scan.candidates;
    std::unordered_map<size_t, const Candidate*> by_content;
    std::unordered_map<size_t, std::vector<const Candidate*>> children;
    for (const Candidate& candidate : candidates) {
      by_content.emplace(candidate.content_begin, &candidate);
      if (candidate.parent != SIZE_MAX) children[candidate.parent].push_back(&candidate);
    }
    // The same tag and the same first class (a second class often numbers the version or part).
    auto first_class = [](std::string_view klass) {
      const size_t begin = std::min(klass.find_first_not_of(" \t\n\f\r"), klass.size());
      const size_t end = std::min(klass.find_first_of(" \t\n\f\r", begin), klass.size());
      return klass.substr(begin, end - begin);
    };
    auto same_shape = [&first_class](const Candidate& a, const Candidate& b) {
      return EqualsFoldingAscii(a.name, b.name) && first_class(a.klass) == first_class(b.klass);
    };
    std::vector<const Candidate*> path = {body};
    for (size_t level = 0; level < kSameShapeLevels; ++level) {
      const auto parent = by_content.find(path.back()->parent);
      if (path.back()->parent == SIZE_MAX || parent == by_content.end()) break;
      path.push_back(parent->second);
    }
    bool shaped = !body->klass.empty();
    for (size_t level = 1; level < path.size(); ++level) {
      const Candidate& ancestor = *path[level];
      shaped |= !ancestor.klass.empty();
      if (!shaped || ancestor.parent == SIZE_MAX) continue;
      for (const Candidate* cousin : children[ancestor.parent]) {
        if (cousin == &ancestor || !same_shape(*cousin, ancestor)) continue;
        // Down the same way the body lies under its ancestor.
        const Candidate* at = cousin;
        for (size_t down = level; at && down-- > 0;) {
          const Candidate* next = nullptr;
          for (const Candidate* child : children[at->content_begin]) {
            if (same_shape(*child, *path[down])) next = child;
          }
          at = next;
        }
        if (!at || at->fixed_depth != body->fixed_depth || at->prose < kParagraphText ||
            FinalScore(*at, choice.pass) <= 0) {
          continue;
        }
        const bool overlaps = std::any_of(ranges.begin(), ranges.end(), [at](const auto& range) {
          return at->begin < range.second && range.first < at->end;
        });
        if (overlaps) continue;
        ranges.emplace_back(at->content_begin, at->content_end);
        range_begin = std::min(range_begin, at->begin);
        range_end = std::max(range_end, at->end);
        ++choice.siblings;
      }
    }
  }
  choice.begin = body->begin;
  choice.end = body->end;
  if (choice.siblings > 0) {
    choice.begin = std::min(choice.begin, range_begin);
    choice.end = std::max(choice.end, range_end);
  }
  return choice;
}

std::vector<const Candidate*> RunnersUp(const PageScan& scan, const BodyChoice& choice,
                                        size_t count) {
  std::vector<const Candidate*> runners;
  if (!choice.body) return runners;
  for (const Candidate& candidate : scan.candidates) {
    const bool inside_body = candidate.begin >= choice.begin && candidate.end <= choice.end;
    if (!inside_body && FinalScore(candidate, choice.pass) > 0) runners.push_back(&candidate);
  }
  std::stable_sort(runners.begin(), runners.end(), [&](const Candidate* a, const Candidate* b) {
    return FinalScore(*a, choice.pass) > FinalScore(*b, choice.pass);
  });
  if (runners.size() > count) runners.resize(count);
  return runners;
}

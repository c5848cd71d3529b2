/*
 * Sizes each scratch array to tree.lastIndex + 1 slots, so that node numbers from the root's 0 up
 * index them directly.
 */
#include "inference/two_state.h"

namespace ancestral {

TwoStateScratch MakeTwoStateScratch(const TreeModel& tree) {
  const size_t slots = static_cast<size_t>(tree.lastIndex + 1);
  TwoStateScratch s;
  s.subtreeCost0.assign(slots, 0.0);
  s.subtreeCost1.assign(slots, 0.0);
  s.stateChoice0.assign(slots, 0);
  s.stateChoice1.assign(slots, 0);
  s.state.assign(slots, 0);
  s.leafHas.assign(slots, 0);
  return s;
}

}  // namespace ancestral

/*
 * Returns a value-initialized RunConstants, so the type itself supplies the values.
 */
#include "run/constants.h"

namespace ancestral {

RunConstants DefaultRunConstants() { return RunConstants{}; }

}  // namespace ancestral

#pragma once

namespace mirn {

// Makes the painted task rows reachable by screen readers: the list surface exposes one accessible
// element per shown row (its title, due text, list and done state, and actions to complete, expand
// and delete it) ahead of its real child widgets. Safe to call more than once.
void installTasksListAccessibility();

}  // namespace mirn

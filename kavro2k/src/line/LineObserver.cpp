/*
 * Hands every caller the same do-nothing observer, built on first use.
 */
#include "LineObserver.h"

namespace kavro::k2k {

LineObserver& NoLineObserver() {
  static LineObserver nobody;
  return nobody;
}

}  // namespace kavro::k2k

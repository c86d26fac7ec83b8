// A visitor for std::visit built from several lambdas, one per alternative.
#pragma once

namespace kavro::sim {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace kavro::sim

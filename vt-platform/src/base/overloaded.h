// vt::Overloaded: one visitor out of several lambdas, for std::visit.
#pragma once

namespace vt {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

// clang 14 does not deduce aggregate template arguments by itself.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace vt

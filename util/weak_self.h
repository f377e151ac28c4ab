// Timers, delayed blocks, observers and completions that may run after their object has ended:
// each holds the object weakly and does nothing once it is gone.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace vesko {

// A callback that runs `function` on the object, with the callback's own arguments, while the
// object lives; `function` is a member function or takes the object as its first argument.
template <class T, class Function> auto whileAlive(std::weak_ptr<T> weak, Function function)
{
    return [weak = std::move(weak), function = std::move(function)](auto&&... arguments) {
        if (std::shared_ptr<T> self = weak.lock())
            std::invoke(function, *self, std::forward<decltype(arguments)>(arguments)...);
    };
}

} // namespace vesko

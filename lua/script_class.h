#pragma once
// Which native type a class bound to Lua is boxed as. A family of classes handed to Lua through one base pointer
// (the scene's items) specialises ScriptBase next to its base class, so every member of the family shares one box
// tag and a method checks the exact class with a dynamic cast.
#include <type_traits>

namespace kelo {

template <class T, class = void>
struct ScriptBase {
    using type = T;
};

template <class T>
using ScriptBaseOf = typename ScriptBase<std::remove_cv_t<T>>::type;

}  // namespace kelo

#pragma once
// Which native type a class bound to Lua is boxed as. A family of classes handed to Lua through one base pointer
// (the scene's items) specialises ScriptBase next to its base class, so every member of the family shares one box
// tag and a method checks the exact class with a dynamic cast, or with the class's own test (ScriptCast).
#include <type_traits>

namespace kelo {

template <class T, class = void>
struct ScriptBase {
    using type = T;
};

template <class T>
using ScriptBaseOf = typename ScriptBase<std::remove_cv_t<T>>::type;

// How a method takes its T from the family's base pointer (never null): a dynamic cast, unless the class offers a
// cheaper test of the same answer by specialising ScriptCast next to its definition (a method called on every
// frame should not walk the class hierarchy).
template <class T, class = void>
struct ScriptCast {
    template <class Base>
    static T* From(Base* base) {
        return dynamic_cast<T*>(base);
    }
};

}  // namespace kelo

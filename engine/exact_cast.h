#pragma once
// A down-cast for per-item paths that nearly always meet one exact class: comparing the dynamic type with it costs a
// pointer compare where dynamic_cast walks the class hierarchy. Any other type, a derived one included, still gets
// dynamic_cast's answer.

#include <typeinfo>

namespace kelo {

template <class To, class From>
To* ExactOrDynamicCast(From* from) {
    if (!from) return nullptr;
    if (typeid(*from) == typeid(To)) return static_cast<To*>(from);
    return dynamic_cast<To*>(from);
}

}  // namespace kelo

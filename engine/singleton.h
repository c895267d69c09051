#pragma once
// One-instance managers: the constructor registers the instance, the destructor clears it.

namespace zelk {

template <class T>
class CSingleton {
public:
    static T* GetInstance() { return static_cast<T*>(s_instance); }

protected:
    // Kept as the base pointer: the derived object does not exist yet while this constructor runs.
    CSingleton() { s_instance = this; }
    ~CSingleton() {
        if (s_instance == this) s_instance = nullptr;
    }
    CSingleton(const CSingleton&) = delete;
    CSingleton& operator=(const CSingleton&) = delete;

private:
    static inline CSingleton* s_instance = nullptr;
};

}  // namespace zelk

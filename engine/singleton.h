#pragma once
// One-instance managers: the constructor registers the instance, the destructor clears it.

namespace zelk {

template <class T>
class CSingleton {
public:
    static T* GetInstance() { return s_instance; }

protected:
    CSingleton() { s_instance = static_cast<T*>(this); }
    ~CSingleton() {
        if (s_instance == static_cast<T*>(this)) s_instance = nullptr;
    }
    CSingleton(const CSingleton&) = delete;
    CSingleton& operator=(const CSingleton&) = delete;

private:
    static inline T* s_instance = nullptr;
};

}  // namespace zelk

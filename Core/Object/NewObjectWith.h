#pragma once
// The creation pattern of factories whose objects are initialised with more
// than a class id (InitWithFile, InitWithHandle...): construct, then run the
// initialiser; an exception out of it deletes the half-made object and
// passes the same code on.

namespace iw {

template <class T, class InitFn>
T* NewObjectWith(InitFn&& init) {
    T* obj = new T();
    try {
        init(*obj);
    } catch (...) {
        delete obj;
        throw;
    }
    return obj;
}

}  // namespace iw

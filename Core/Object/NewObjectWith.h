#pragma once
// The creation pattern of factories whose objects are initialised with more
// than a class id (InitWithFile, InitWithHandle...): construct, then run the
// initialiser, which runs the class's own Init; an exception out of it
// deletes the half-made object and passes the same code on. Named apart from
// NewObjectWith (Object.h), which runs Init(kClassId) before its set-up step,
// so that a file never gets the other one by what its unity batch includes.

namespace iw {

template <class T, class InitFn>
T* NewObjectInitWith(InitFn&& init) {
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

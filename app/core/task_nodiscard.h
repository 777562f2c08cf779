#pragma once

// Force-included ahead of every source of every target (top-level CMakeLists.txt), so this is the
// first declaration of QCoro::Task and QCoro's own later declarations inherit the attributes.
//
// A task that is started and dropped runs unsupervised: nothing awaits it, nothing catches what
// escapes it, nothing ties it to the object it works on. With [[nodiscard]] GCC reports every
// dropped task ("ignoring returned value of type 'QCoro::Task<void>'") and -Werror fails the
// build. A task kept in a variable that is never used again (`auto task = start();`) is dropped
// too: gnu::warn_unused makes GCC report such a variable as it does one of a plain type ("unused
// variable"), which it otherwise leaves alone for a class with a destructor. Await the task, or
// start it with startGuarded (shell/guarded_task.h). A cast to void, Q_UNUSED or [[maybe_unused]]
// would silence the warnings and are refused where they could (tests/shell/check_void_casts.py).
namespace QCoro {
template <typename T> class [[nodiscard, gnu::warn_unused]] Task;
} // namespace QCoro

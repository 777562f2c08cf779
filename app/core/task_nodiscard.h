#pragma once

// Force-included ahead of every source of every target (top-level CMakeLists.txt), so this is the
// first declaration of QCoro::Task and QCoro's own later declarations inherit the attribute.
//
// A task that is started and dropped runs unsupervised: nothing awaits it, nothing catches what
// escapes it, nothing ties it to the object it works on. With [[nodiscard]] GCC reports every
// dropped task ("ignoring returned value of type 'QCoro::Task<void>'") and -Werror fails the
// build. Await the task, or start it with startGuarded (shell/guarded_task.h). A cast to void
// would silence the warning and is not used in our sources (tests/shell/check_void_casts.py).
namespace QCoro {
template <typename T> class [[nodiscard]] Task;
} // namespace QCoro

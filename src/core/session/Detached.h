// Starting a coroutine from plain code (a slot, a timer tick, a signal, main()), where nobody
// can co_await it: runDetached() holds the task in a frame of its own until it ends, so every
// such start reads the same and can be found by its name.
//
// The rules every coroutine here follows, because g++ 12 miscompiles the other shapes (a
// coroutine that awaited `if (!co_await f())` was resumed through a corrupt frame when f()
// ended, a segmentation fault right after the first dialog of the start-up):
//  - a co_await stands in a statement of its own and its result goes into a named local
//    (`const bool ok = co_await f(); if (!ok) ...`), never into a condition, a `!`, `&&`,
//    `||` or `?:`;
//  - a coroutine takes what it keeps by value (a reference parameter bound to a temporary
//    dangles from its first suspension on), and braced lists are built into locals before the
//    co_await (g++ 12 rejects them inside one);
//  - after a co_await that waits on the person or a server, a coroutine whose object may have
//    gone meanwhile checks a QPointer to it before touching it again.
#pragma once

#include <QCoroTask>

namespace DetachedTask {

template <typename T> QCoro::Task<> hold(QCoro::Task<T> task)
{
    co_await task;
}

} // namespace DetachedTask

// Runs `task` on by itself; its result, if any, is not needed.
template <typename T> void runDetached(QCoro::Task<T> task)
{
    DetachedTask::hold(std::move(task));
}

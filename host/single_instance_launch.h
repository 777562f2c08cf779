#pragma once

#include <QCoroTask>
#include <chrono>
#include <functional>

class QQuickView;
class SingleInstanceDeepLinkReceiver;

// Runs the app only in the first instance: a later launch hands its link to the running one
// and ends this process with 0 (1 when the running instance does not answer). A launch whose
// link is longer than a link may be ends at once with 2 and says so on standard error. The first
// instance then runs `runApp` and, on Linux, registers the app's link schemes once `window`
// has shown its root view (waiting at most `registrationDelay` for that) and the start route's
// work after that frame has had its turn, so that writing the desktop entry and running
// xdg-mime never hold up the first frame.
QCoro::Task<> launchAsSingleInstance(SingleInstanceDeepLinkReceiver* receiver, QQuickView* window,
                                     std::function<void()> runApp,
                                     std::chrono::milliseconds registrationDelay = std::chrono::seconds(10));

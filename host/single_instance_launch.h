#pragma once

#include <QCoroTask>
#include <chrono>
#include <functional>

class QQuickView;
class SingleInstanceDeepLinkReceiver;

// Runs the app only in the first instance: a later launch hands its link to the running one,
// says so on standard output and ends this process with 0 (1 when the running instance does
// not answer). A launch whose link is longer than a link may be says so on standard error; it
// tells the running instance and ends with 2, or, with none running, starts as the first
// instance without the link, whose window says so. The first instance runs `runApp`; once
// `window` has shown its root view (at most a few seconds) it listens for later launches and
// runs `afterFirstFrame`, and on Linux it registers the app's link schemes once the start
// route's work after that frame has had its turn (waiting at most `registrationDelay` in all),
// so that none of it holds up the first frame.
QCoro::Task<> launchAsSingleInstance(SingleInstanceDeepLinkReceiver* receiver, QQuickView* window,
                                     std::function<void()> runApp, std::function<void()> afterFirstFrame = {},
                                     std::chrono::milliseconds registrationDelay = std::chrono::seconds(10));

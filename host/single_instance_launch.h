#pragma once

#include <QCoroTask>
#include <functional>

class SingleInstanceDeepLinkReceiver;

// Runs the app only in the first instance: a later launch hands its link to the running one
// and ends this process with 0 (1 when the running instance does not answer). The first
// instance then runs `runApp` and, on Linux, registers the app's link schemes.
QCoro::Task<> launchAsSingleInstance(SingleInstanceDeepLinkReceiver* receiver, std::function<void()> runApp);

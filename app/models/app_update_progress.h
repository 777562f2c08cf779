#pragma once

#include <QString>
#include <algorithm>
#include <optional>
#include <stdexcept>

enum class AppUpdateState { downloading, verifying, installing, failed };

// One step of an update run as the screens show it.
struct AppUpdateProgress {
    AppUpdateState state = AppUpdateState::downloading;
    qint64 receivedBytes = 0;
    qint64 totalBytes = 0;
    // Set only on failed events; exactly "cancelled" when the user stopped the run.
    std::optional<QString> message;

    // None when the size is unknown (an indeterminate bar).
    std::optional<double> progress() const {
        if (totalBytes < 1)
            return std::nullopt;
        return static_cast<double>(std::clamp(receivedBytes, qint64(0), totalBytes)) /
               static_cast<double>(totalBytes);
    }
    bool isCancelled() const {
        return state == AppUpdateState::failed && message == QStringLiteral("cancelled");
    }
    bool operator==(const AppUpdateProgress&) const = default;
};

// The failure an earlier update run left behind for the next start.
struct AppUpdateFailureInfo {
    QString message;
    QString logPath;
};

class AppUpdateException : public std::runtime_error {
public:
    explicit AppUpdateException(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

class AppUpdateCancelledException : public AppUpdateException {
public:
    AppUpdateCancelledException() : AppUpdateException(QStringLiteral("Update cancelled.")) {}
};

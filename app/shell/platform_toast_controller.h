#pragma once

#include "shell/platform_toast.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QTimer>
#include <memory>
#include <vector>

// The in-app toasts that are visible, newest first, at most four. Each toast counts down
// its duration; while the pointer rests on its card the countdown pauses and later continues
// from where it stopped. A toast whose countdown runs out is dismissed.
class PlatformToastController : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY changed FINAL)
public:
    static constexpr int maxVisible = 4;

    enum Role {
        ToastIdRole = Qt::UserRole + 1,
        TitleRole,
        MessageRole,
        DurationMsRole,
        RemainingMsRole,
        PausedRole,
    };
    Q_ENUM(Role)

    // No default constructor: QML must take the shared instance from create(), never make its own.
    explicit PlatformToastController(QObject* parent);
    ~PlatformToastController() override;

    // The process-wide controller, made at first use; QML receives this same instance.
    static PlatformToastController* instance();
    static PlatformToastController* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_entries.size()); }
    std::vector<std::shared_ptr<PlatformToast>> toasts() const;

    // Puts the toast on top; a toast pushed out beyond four is completed.
    void show(const std::shared_ptr<PlatformToast>& toast);
    // Removes the listed toast and opens or completes it; an unknown id does nothing.
    Q_INVOKABLE void dismiss(const QString& id, bool open = false);
    // Empties the list and completes every toast that was in it.
    Q_INVOKABLE void dismissAll();
    // Hover on a card: the countdown stops, and continues when the pointer leaves.
    Q_INVOKABLE void pause(const QString& id);
    Q_INVOKABLE void resume(const QString& id);

Q_SIGNALS:
    void changed();

private:
    struct Entry {
        std::shared_ptr<PlatformToast> toast;
        std::unique_ptr<QTimer> timer;
        QElapsedTimer runningSince;
        qint64 remainingMs = 0;
        bool paused = false;
    };

    int indexOf(const QString& id) const;
    void startCountdown(Entry& entry);
    qint64 remainingMs(const Entry& entry) const;

    std::vector<Entry> m_entries;
};

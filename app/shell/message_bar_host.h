#pragma once

#include <QList>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>

class QJSEngine;
class QQmlEngine;

// The floating message bar at the bottom of the window, where an action's failure is told.
// One message shows at a time; later ones wait their turn, each for its own duration.
class MessageBarHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ text NOTIFY changed FINAL)
    Q_PROPERTY(bool showing READ isShowing NOTIFY changed FINAL)
    // Grows with every message shown, so the view can restart its entrance for equal texts.
    Q_PROPERTY(int serial READ serial NOTIFY changed FINAL)

public:
    static constexpr std::chrono::milliseconds defaultDuration{4000};

    // No default constructor: QML takes the shell's instance from create().
    explicit MessageBarHost(QObject* parent);

    static MessageBarHost* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    void show(const QString& text, std::chrono::milliseconds duration = defaultDuration);
    // The close button: the current message goes and the next one, if any, shows.
    Q_INVOKABLE void hideCurrent();
    // Drops the current and every waiting message.
    void clear();

    QString text() const { return m_text; }
    bool isShowing() const { return m_showing; }
    int serial() const { return m_serial; }
    int waiting() const { return int(m_queue.size()); }

Q_SIGNALS:
    void changed();

private:
    struct Message {
        QString text;
        std::chrono::milliseconds duration;
    };
    void showNext();

    QList<Message> m_queue;
    QTimer m_timer;
    QString m_text;
    bool m_showing = false;
    int m_serial = 0;
};

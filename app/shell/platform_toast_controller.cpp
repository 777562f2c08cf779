/*
 * Lists the in-app toasts as a model for QML, newest first, and runs a countdown for each. show
 * inserts a card and pushes out the oldest ones beyond maxVisible; a timeout, or a resume with no
 * time left, leads to dismiss through the event loop. Cards are addressed by toast id, since rows
 * shift with every insert and removal. When cards are removed, the model is brought up to date
 * before the toasts' callbacks run, because these may call back into the controller.
 */
#include "shell/platform_toast_controller.h"

#include <QPointer>

PlatformToastController::PlatformToastController(QObject* parent) : QAbstractListModel(parent) {}

PlatformToastController::~PlatformToastController() = default;

PlatformToastController* PlatformToastController::instance() {
    // The QPointer turns null if the controller is deleted, and the next call then makes a new
    // one.
    static QPointer<PlatformToastController> controller;
    if (!controller)
        controller = new PlatformToastController(nullptr);
    return controller;
}

PlatformToastController* PlatformToastController::create(QQmlEngine*, QJSEngine*) {
    auto* controller = instance();
    // The controller outlives every engine that shows it.
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

int PlatformToastController::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a card, and cards have no children.
    return parent.isValid() ? 0 : count();
}

QVariant PlatformToastController::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Entry& entry = m_entries[static_cast<size_t>(index.row())];
    switch (role) {
    case ToastIdRole:
        return entry.toast->id();
    case TitleRole:
        return entry.toast->title();
    case MessageRole:
    case Qt::DisplayRole:
        return entry.toast->message();
    case DurationMsRole:
        return static_cast<qint64>(entry.toast->duration().count());
    case RemainingMsRole:
        // Worked out at the moment of reading; no dataChanged is sent while the countdown runs.
        return remainingMs(entry);
    case PausedRole:
        return entry.paused;
    default:
        return {};
    }
}

QHash<int, QByteArray> PlatformToastController::roleNames() const {
    return {
        {ToastIdRole, "toastId"},         {TitleRole, "title"},
        {MessageRole, "message"},         {DurationMsRole, "durationMs"},
        {RemainingMsRole, "remainingMs"}, {PausedRole, "paused"},
    };
}

std::vector<std::shared_ptr<PlatformToast>> PlatformToastController::toasts() const {
    std::vector<std::shared_ptr<PlatformToast>> result;
    result.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        result.push_back(entry.toast);
    return result;
}

int PlatformToastController::indexOf(const QString& id) const {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].toast->id() == id)
            return static_cast<int>(i);
    }
    return -1;
}

qint64 PlatformToastController::remainingMs(const Entry& entry) const {
    // While paused, the stored value is the answer. The same goes for a card whose countdown has
    // not started, which a view may read while show is still inserting the row.
    if (entry.paused || !entry.runningSince.isValid())
        return entry.remainingMs;
    // With 4000 ms stored and 1500 ms elapsed this gives 2500; a late timer gives 0, not a
    // negative number.
    return std::max<qint64>(0, entry.remainingMs - entry.runningSince.elapsed());
}

void PlatformToastController::startCountdown(Entry& entry) {
    // The clock and the timer start together from the same remainingMs, so the time shown to a
    // view agrees with the actual timeout.
    entry.runningSince.start();
    entry.timer->start(static_cast<int>(entry.remainingMs));
}

void PlatformToastController::show(const std::shared_ptr<PlatformToast>& toast) {
    // A toast that is already listed is ignored and its countdown goes on unchanged.
    if (!toast || indexOf(toast->id()) >= 0)
        return;
    Entry entry;
    entry.toast = toast;
    entry.remainingMs = toast->duration().count();
    entry.timer = std::make_unique<QTimer>();
    entry.timer->setSingleShot(true);
    // The lambdas capture the id, not the entry, which may have moved or gone by the time they
    // run.
    const QString id = toast->id();
    // Dismissed on the next turn of the event loop, and only if the card is still listed.
    connect(entry.timer.get(), &QTimer::timeout, this, [this, id] {
        // dismiss destroys the entry and the timer it owns, which must not happen inside that
        // timer's own signal.
        QMetaObject::invokeMethod(
            this, [this, id] { dismiss(id); }, Qt::QueuedConnection);
    });
    beginInsertRows({}, 0, 0);
    m_entries.insert(m_entries.begin(), std::move(entry));
    endInsertRows();
    // Started only after the insert, when the entry has its place in the vector; the new card is
    // at the front.
    startCountdown(m_entries.front());

    // Completion waits until the loop is done: a callback that shows or dismisses toasts would
    // otherwise change m_entries in the middle of a removal.
    std::vector<std::shared_ptr<PlatformToast>> pushedOut;
    while (count() > maxVisible) {
        const int last = count() - 1;
        beginRemoveRows({}, last, last);
        pushedOut.push_back(m_entries.back().toast);
        m_entries.pop_back();
        endRemoveRows();
    }
    for (const auto& old : pushedOut)
        old->complete();
    Q_EMIT changed();
}

void PlatformToastController::dismiss(const QString& id, bool open) {
    const int row = indexOf(id);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    // Copied before the erase, which drops the entry's own reference; the toast is still needed
    // for its callbacks.
    const auto toast = m_entries[static_cast<size_t>(row)].toast;
    m_entries.erase(m_entries.begin() + row);
    endRemoveRows();
    Q_EMIT changed();
    if (open)
        toast->open();
    else
        toast->complete();
}

void PlatformToastController::dismissAll() {
    // The copy keeps the toasts alive past the clear, and a toast shown by a callback joins the
    // emptied list without being completed by this loop.
    const auto copy = toasts();
    if (copy.empty())
        return;
    beginResetModel();
    m_entries.clear();
    endResetModel();
    Q_EMIT changed();
    for (const auto& toast : copy)
        toast->complete();
}

void PlatformToastController::pause(const QString& id) {
    const int row = indexOf(id);
    if (row < 0)
        return;
    Entry& entry = m_entries[static_cast<size_t>(row)];
    if (entry.paused)
        return;
    // Must come before `paused` is set: remainingMs() returns the stored value for a paused entry,
    // so the elapsed time would be lost. Pausing a 4000 ms card after 1500 ms stores 2500, from
    // which resume goes on.
    entry.remainingMs = remainingMs(entry);
    entry.paused = true;
    entry.timer->stop();
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, {RemainingMsRole, PausedRole});
}

void PlatformToastController::resume(const QString& id) {
    const int row = indexOf(id);
    if (row < 0)
        return;
    Entry& entry = m_entries[static_cast<size_t>(row)];
    if (!entry.paused)
        return;
    entry.paused = false;
    // Possible when the pause came at the very end of the countdown, since remainingMs() stops at
    // 0.
    if (entry.remainingMs <= 0) {
        // Nothing was left of the countdown: the card ends now.
        QMetaObject::invokeMethod(
            this, [this, id = entry.toast->id()] { dismiss(id); }, Qt::QueuedConnection);
    } else {
        startCountdown(entry);
    }
    // The row is still valid here, because the dismissal above is only queued.
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, {RemainingMsRole, PausedRole});
}

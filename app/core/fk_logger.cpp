/*
 * Turns each log call into a LogRecord, writes it to a Qt logging category and hands it to an
 * optional listener. Calls of every level go through emitRecord, which names the logger and keeps
 * that order. Errors then go on to the optional error sink and last to a report sent in the
 * background. The listener, the sink and the initialised flag live in one LoggerState that all
 * callers share.
 */
#include "core/fk_logger.h"

#include "core/sentry_bootstrap.h"
#include "core/sentry_event.h"
#include "system/background_task.h"

#include <QHash>
#include <QLoggingCategory>
#include <stdexcept>

namespace {
const QString kReporting = QStringLiteral("[Reporting] Sending an error report");

// One category per area a user would recognise, chosen by the message's leading tag. All are
// off until a rule turns them on (QT_LOGGING_RULES="zevurar.install.debug=true"): the records
// have no output of their own otherwise. Info records go out at debug level, warnings at
// warning, errors at critical.
Q_LOGGING_CATEGORY(lcApp, "zevurar.app", QtFatalMsg)
Q_LOGGING_CATEGORY(lcStartup, "zevurar.startup", QtFatalMsg)
Q_LOGGING_CATEGORY(lcUi, "zevurar.ui", QtFatalMsg)
Q_LOGGING_CATEGORY(lcSession, "zevurar.session", QtFatalMsg)
Q_LOGGING_CATEGORY(lcComputer, "zevurar.computer", QtFatalMsg)
Q_LOGGING_CATEGORY(lcWorkspace, "zevurar.workspace", QtFatalMsg)
Q_LOGGING_CATEGORY(lcTools, "zevurar.tools", QtFatalMsg)
Q_LOGGING_CATEGORY(lcInstall, "zevurar.install", QtFatalMsg)
Q_LOGGING_CATEGORY(lcGit, "zevurar.git", QtFatalMsg)
Q_LOGGING_CATEGORY(lcClone, "zevurar.clone", QtFatalMsg)
Q_LOGGING_CATEGORY(lcRemote, "zevurar.remote", QtFatalMsg)
Q_LOGGING_CATEGORY(lcUpdates, "zevurar.updates", QtFatalMsg)

using CategoryFunction = const QLoggingCategory& (*)();

// The tags in use, by area; a message without a known tag goes to zevurar.app.
const QHash<QString, CategoryFunction>& categoryByTag() {
    // Built once, on first use. The table holds the functions that Q_LOGGING_CATEGORY defines, and
    // a category is fetched only when its tag is met. Lookup is case-sensitive, which is why
    // "notifications" and "Notifications" are both listed.
    static const QHash<QString, CategoryFunction> table = [] {
        QHash<QString, CategoryFunction> byTag;
        const auto add = [&byTag](CategoryFunction category, std::initializer_list<const char*> tags) {
            for (const char* tag : tags)
                byTag.insert(QString::fromLatin1(tag), category);
        };
        add(lcStartup, {"main", "Startup"});
        add(lcUi, {"MainScaffold", "Settings", "shell", "ui", "notifications", "Notifications", "dev setup",
                   "VersionDialog", "Projects"});
        add(lcSession, {"AuthSession", "AuthScreen", "DeepLink", "DeepLinks"});
        add(lcComputer, {"DeveloperComputer"});
        add(lcWorkspace, {"Workspace", "WorkspaceContext", "EditorTrustSettings"});
        add(lcTools,
            {"Tools", "ToolCheck", "CvCliVersionCheck", "VscodePluginVersionCheck", "CorvanaExtension"});
        add(lcInstall,
            {"Install", "InstallQueue", "InstallProgress", "InstallCompletion", "Uninstall", "Support"});
        add(lcGit, {"Git", "GitSetup", "GitlabToken"});
        add(lcClone, {"Clone"});
        add(lcRemote, {"RemoteDevelopment", "RemoteDevCli", "remote-dev", "RemoteHost", "CodeServer",
                       "CodeServerDocker", "desktop-gateway"});
        add(lcUpdates, {"AppUpdate", "AppVersionCheck"});
        return byTag;
    }();
    return table;
}

const QLoggingCategory& categoryOf(const QString& message) {
    if (message.startsWith(QLatin1Char('['))) {
        // For "[Git] fetch done" the bracket closes at 4, and mid(1, 3) yields "Git". A missing
        // bracket gives -1 and an empty tag "[]" gives 1, so both fall through to the app
        // category. So does an unknown tag, because value() then returns a null function pointer.
        const qsizetype end = message.indexOf(QLatin1Char(']'));
        if (end > 1)
            if (const CategoryFunction category = categoryByTag().value(message.mid(1, end - 1)))
                return category();
    }
    return lcApp();
}

// What a rule let through goes to Qt's message handler, secrets masked like every report.
void writeToCategory(const LogRecord& record) {
    const QLoggingCategory& category = categoryOf(record.message);
    const QtMsgType type = record.level == LogLevel::info      ? QtDebugMsg
                           : record.level == LogLevel::warning ? QtWarningMsg
                                                               : QtCriticalMsg;
    // Tested before the text is put together, so a category that is off costs no joining or
    // masking.
    if (!category.isEnabled(type))
        return;
    QString text = record.message;
    if (!record.errorText.isEmpty())
        text += QStringLiteral(": ") + record.errorText;
    // Masking comes after the error text is appended, so one pass covers both parts. It works on a
    // local copy; the record that emitRecord passes to the listener keeps its text.
    text = scrubSecrets(text);
    // No file, line or function is given, because the place known here would be this function and
    // not the caller. The category name lets Qt's message handler tell the areas apart.
    QMessageLogger logger(nullptr, 0, nullptr, category.categoryName());
    switch (type) {
    case QtDebugMsg:
        logger.debug().noquote() << text;
        break;
    case QtWarningMsg:
        logger.warning().noquote() << text;
        break;
    default:
        logger.critical().noquote() << text;
        break;
    }
}

struct LoggerState {
    bool initialized = false;
    // The root listener: none by default, so records are made and dropped.
    FkLogger::Listener listener;
    FkLogger::ErrorSink errorSink;
};

// A function-local static is constructed on first use, so logging also works from another file's
// static initialisers.
LoggerState& state() {
    static LoggerState s;
    return s;
}

// Work let go of in the layers below reports through the logger: masked and counted as an error.
[[maybe_unused]] const bool g_backgroundReporterSet = [] {
    // Runs during static initialisation; the bool exists only to give this call an initialiser to
    // sit in. The failure is rebuilt as a runtime_error around the masked reason, so what is
    // logged and reported has that type and not the original one.
    setBackgroundFailureReporter([](const QString& what, std::exception_ptr failure) {
        const QString reason = scrubSecrets(ErrorDescription::of(failure).value);
        FkLogger::error(what + QStringLiteral(" failed"), std::runtime_error(reason.toStdString()));
    });
    return true;
}();
} // namespace

void FkLogger::initialize() {
    if (state().initialized)
        return;
    state().initialized = true;
}

void FkLogger::ensureInitialized() { initialize(); }

// Callers leave the logger field empty because it is filled in here. Initialisation is checked for
// each record, so nobody has to call initialize first.
void FkLogger::emitRecord(LogRecord record) {
    ensureInitialized();
    record.logger = QStringLiteral("LocalClient");
    writeToCategory(record);
    if (state().listener)
        state().listener(record);
}

void FkLogger::info(const QString& message) { emitRecord({LogLevel::info, {}, message, {}, {}}); }

void FkLogger::warning(const QString& message) { emitRecord({LogLevel::warning, {}, message, {}, {}}); }

void FkLogger::error(const QString& message, std::exception_ptr error, const QString& stackTrace) {
    const ErrorDescription description = ErrorDescription::of(error);
    // Without an error object the error text stays empty. The same null test below chooses between
    // a message report and an exception report.
    emitRecord({LogLevel::error, {}, message, error ? description.value : QString(), stackTrace});
    if (state().errorSink)
        state().errorSink(message, error, stackTrace);
    // Reports go out in the background; the caller never waits for them.
    if (error)
        runInBackground(kReporting, SentryBootstrap::captureException(description, message, stackTrace));
    else
        runInBackground(kReporting, SentryBootstrap::captureMessage(message));
}

void FkLogger::error(const QString& message, const std::exception& error, const QString& stackTrace) {
    const ErrorDescription description = ErrorDescription::of(error);
    emitRecord({LogLevel::error, {}, message, description.value, stackTrace});
    // The sink takes an exception_ptr, and copying through a std::exception reference would slice
    // off the derived type and its text. A runtime_error with the same what() stands in for it.
    // The report below uses the description taken from the original object.
    if (state().errorSink)
        state().errorSink(message, std::make_exception_ptr(std::runtime_error(error.what())), stackTrace);
    runInBackground(kReporting, SentryBootstrap::captureException(description, message, stackTrace));
}

// Replaces the previous listener; an empty function switches it off, since emitRecord tests it
// before calling.
void FkLogger::setListener(Listener listener) { state().listener = std::move(listener); }

void FkLogger::setErrorSink(ErrorSink sink) { state().errorSink = std::move(sink); }

#include "fake_programs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString shellQuote(const QString& value) {
    QString quoted = value;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

FakePrograms::FakePrograms() {
    QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
    QDir(m_dir.path()).mkpath(QStringLiteral("calls"));
}

QString FakePrograms::binDir() const { return m_dir.filePath(QStringLiteral("bin")); }

QString FakePrograms::add(const QString& name, const QString& body, bool recordStandardInput) {
    return addAt(QDir(binDir()).filePath(name), body, recordStandardInput);
}

QString FakePrograms::addAt(const QString& path, const QString& body, bool recordStandardInput) {
    const QString name = QFileInfo(path).fileName();
    const QString callsDir = m_dir.filePath(QStringLiteral("calls/") + name);
    QDir().mkpath(callsDir);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString script =
        QStringLiteral("#!/bin/bash\n"
                       // The call is recorded in a hidden folder and shown under its name only once argv, env
                       // and cwd are whole (a rename is atomic), so a test that sees the call never reads it
                       // half written. A test that must act while the program runs waits for the program's
                       // own sign of life, not for its record.
                       "__call=\"$(/usr/bin/mktemp -d %1/.$(/usr/bin/date +%s%N)-XXXXXX)\"\n"
                       "for __a in \"$@\"; do printf '%s\\0' \"$__a\"; done > \"$__call/argv\"\n"
                       "/usr/bin/env -0 > \"$__call/env\"\n"
                       "pwd > \"$__call/cwd\"\n"
                       "/usr/bin/mv \"$__call\" \"${__call%/*}/${__call##*/.}\"\n"
                       "__call=\"${__call%/*}/${__call##*/.}\"\n"
                       "%3"
                       "unset __a\n"
                       "unset __call\n"
                       "%2\n")
            .arg(shellQuote(callsDir), body,
                 recordStandardInput
                     ? QStringLiteral("if [ ! -t 0 ]; then /usr/bin/cat > \"$__call/stdin\"; exec 0< "
                                      "\"$__call/stdin\"; fi\n")
                     : QString());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("FakePrograms: cannot write %s", qPrintable(path));
    file.write(script.toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return path;
}

QString FakePrograms::answer(const QString& name, const QString& output, int exitCode) {
    return add(
        name,
        QStringLiteral("printf '%s\\n' %1\nexit %2").arg(shellQuote(output), QString::number(exitCode)));
}

QList<FakePrograms::Call> FakePrograms::calls(const QString& name) const {
    QList<Call> result;
    const QDir dir(m_dir.filePath(QStringLiteral("calls/") + name));
    for (const auto& entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString base = dir.filePath(entry);
        Call call;
        for (const auto& arg : readAll(base + QStringLiteral("/argv")).split('\0')) {
            call.arguments.append(QString::fromUtf8(arg));
        }
        if (!call.arguments.isEmpty())
            call.arguments.removeLast(); // printf leaves a terminator after the last one
        for (const auto& pair : readAll(base + QStringLiteral("/env")).split('\0')) {
            const qsizetype eq = pair.indexOf('=');
            if (eq > 0)
                call.environment.insert(QString::fromUtf8(pair.left(eq)),
                                        QString::fromUtf8(pair.mid(eq + 1)));
        }
        call.standardInput = readAll(base + QStringLiteral("/stdin"));
        call.workingDirectory = QString::fromUtf8(readAll(base + QStringLiteral("/cwd"))).trimmed();
        result.append(call);
    }
    return result;
}

QProcessEnvironment FakePrograms::environment(bool withSystemTools) const {
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"),
               withSystemTools ? binDir() + QStringLiteral(":/usr/bin:/bin") : binDir());
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return env;
}

#pragma once

#include "services/install/shell_script_runner.h"
#include "support/async_test.h"
#include "support/fake_programs.h"
#include "support/temp_home.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A throw-away HOME and a PATH of fake programs plus only the plain system tools the scripts
// use, so that nothing installed on this machine (npm, node, a real asdf) can answer.
struct ToolStepFixture {
    TempHome home;
    FakePrograms programs;
    QTemporaryDir systemTools;
    QProcessEnvironment environment;

    struct Run {
        int exitCode = -1;
        QStringList lines;
        bool printed(const QString& line) const { return lines.contains(line); }
    };

    ToolStepFixture() {
        static const char* tools[] = {"bash",  "sh",   "cat",    "grep",  "awk",     "sed",      "mktemp",
                                      "mkdir", "rm",   "mv",     "cp",    "dirname", "readlink", "tr",
                                      "id",    "head", "perl",   "touch", "ls",      "chmod",    "sha256sum",
                                      "tar",   "gzip", "unzip",  "uname", "env",     "flock",    "yes",
                                      "ln",    "pwd",  "printf", "echo",  "sleep",   "true",     "false"};
        for (const char* tool : tools) {
            const QString name = QString::fromLatin1(tool);
            for (const QString& folder : {QStringLiteral("/usr/bin"), QStringLiteral("/bin")}) {
                if (QFile::exists(folder + QLatin1Char('/') + name)) {
                    QFile::link(folder + QLatin1Char('/') + name, systemTools.filePath(name));
                    break;
                }
            }
        }
        environment = home.environment(programs.binDir() + QLatin1Char(':') + systemTools.path());
    }

    void setEnv(const QString& name, const QString& value) { environment.insert(name, value); }
    QString homePath(const QString& relative) const { return home.home() + QLatin1Char('/') + relative; }

    Run run(const QString& script) const {
        const ShellScriptRunner runner{ProcessRunner(environment)};
        Run result;
        QStringList* lines = &result.lines;
        result.exitCode = awaitTask(runner.run(
            script, [lines](const QString& line) { lines->append(line.trimmed()); }, [](RunningProcess&) {}));
        return result;
    }
};

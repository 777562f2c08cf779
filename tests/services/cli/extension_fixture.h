/*
 * Runs the extension service against fake editors on a temporary computer. Tests put editor
 * scripts in place, set up versions, steering files and homepage answers, then build a service
 * from dependencies() and limits(). The service drives the scripts through the process runner, and
 * the scripts leave their result in state files, which defaultVersion() and sharedVersion() read
 * back. The service holds pointers and lambdas into the fixture, so the fixture has to outlive it
 * and stay at its address.
 */
#pragma once

#include "services/cli/corvana_extension_service.h"
#include "support/fake_http_server.h"
#include "support/fake_programs.h"
#include "support/temp_home.h"
#include "system/http_client.h"
#include "system/process_runner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <chrono>
#include <memory>

// The code-server controller as the extension sees it: the shared folder, and every stop
// recorded (or refused with `stopFails`).
class FakeCodeServerControls final : public CodeServerControls {
public:
    QString folder;
    QStringList stopped;
    bool stopFails = false;

    QCoro::Task<QString> sharedExtensionsDirectoryPath() const override {
        const QString answer = folder; // never co_return a member
        co_return answer;
    }
    QCoro::Task<> stopAllLocal() override {
        // Throwing inside the coroutine hands the error to whoever awaits the task, and no stop is
        // recorded in that case.
        if (stopFails)
            throw std::runtime_error("Projektaktion wurde vom Wendmark CLI abgelehnt: busy");
        stopped.append(QStringLiteral("all"));
        co_return;
    }
};

// A computer of fake editors. Each editor's tool keeps the extension's version in a state
// file: one per extensions folder ("--extensions-dir") and one for the editor's own default
// folder. Files beside the states steer a tool: "<name>.install-fails", "<name>.hang",
// "<name>.id" (the identifier as listed). The homepage serves the manifest and the package.
struct ExtensionFixture {
    // Members die in reverse order, so the temporary home outlasts the programs, the server and
    // the runner that were set up around it.
    TempHome home;
    FakePrograms programs;
    FakeHttpServer homepage;
    HttpClient http;
    std::unique_ptr<ProcessRunner> runner;
    QString stateDir;
    FakeCodeServerControls codeServerController;
    bool codeServerControllerRegistered = false;

    ExtensionFixture() {
        // The runner's search path is the fakes' folder alone, so a lookup through `which` needs a
        // link to the real one in there. This also keeps editors installed on the real computer
        // out of the tests.
        QFile::link(QStringLiteral("/usr/bin/which"),
                    QDir(programs.binDir()).filePath(QStringLiteral("which")));
        stateDir = QDir(home.home()).filePath(QStringLiteral(".editor-state"));
        QDir().mkpath(stateDir);
        runner = std::make_unique<ProcessRunner>(home.environment(programs.binDir()));
        codeServerController.folder = sharedFolder();
    }

    static QString quote(const QString& value) {
        // Each quote inside the value closes the string, adds an escaped quote and opens it again:
        // a'b becomes 'a'\''b'. Paths with spaces or quotes thus reach the shell as one word.
        return QLatin1Char('\'') + QString(value).replace(QLatin1String("'"), QLatin1String("'\\''")) +
               QLatin1Char('\'');
    }

    QString editorBody(const QString& name) const {
        // The script sets its own PATH because the runner's holds just the fakes, and it needs
        // cat, grep and the like. Installing copies the package's version line into the state
        // file, so "version=1.3.0" is later listed as @1.3.0. An empty state file means installed
        // without a version, a missing one not installed. Both values go in with a single arg()
        // call, so a percent sign in the folder is not taken for a placeholder.
        return QStringLiteral(R"SH(PATH=/usr/bin:/bin
state_dir=%1
name=%2
ext_dir=""
if [ "$1" = "--extensions-dir" ]; then ext_dir="$2"; shift 2; fi
if [ -n "$ext_dir" ]; then state="$ext_dir/corvana.state"; else state="$state_dir/$name.default.state"; fi
id="fennick.corvana"
[ -f "$state_dir/$name.id" ] && id="$(cat "$state_dir/$name.id")"
case "$1" in
  --list-extensions)
    echo "ms-python.python@2024.1.0"
    if [ -f "$state" ]; then
      v="$(cat "$state")"
      if [ "$2" = "--show-versions" ] && [ -n "$v" ]; then echo "$id@$v"; else echo "$id"; fi
    fi ;;
  --install-extension)
    [ -f "$state_dir/$name.hang" ] && sleep 30
    if [ -f "$state_dir/$name.install-fails" ]; then echo "Failed Installing Extensions: boom" >&2; exit 1; fi
    mkdir -p "$(dirname "$state")"
    grep '^version=' "$2" | cut -d= -f2 > "$state"
    echo "Extension was successfully installed." ;;
  --uninstall-extension)
    if [ ! -f "$state" ]; then echo "Extension is not installed." >&2; exit 1; fi
    rm -f "$state"
    echo "Extension was successfully uninstalled." ;;
  *) exit 2 ;;
esac)SH")
            .arg(quote(stateDir), quote(name));
    }

    // An editor tool on the search path (bin folder of the fakes).
    QString addEditor(const QString& name) { return programs.add(name, editorBody(name)); }
    // An editor tool at a fixed system path under the test root.
    QString addEditorAt(const QString& absolutePath, const QString& name) {
        return programs.addAt(home.paths().system(absolutePath), editorBody(name));
    }
    QString addCodeServerInHome() {
        return programs.addAt(QDir(home.home()).filePath(QStringLiteral(".local/bin/code-server")),
                              editorBody(QStringLiteral("code-server")));
    }

    // An empty version still creates the file, and the tool then lists the extension without a
    // version.
    void setDefaultVersion(const QString& name, const QString& version) const {
        writeFile(QDir(stateDir).filePath(name + QStringLiteral(".default.state")), version.toUtf8());
    }
    std::optional<QString> defaultVersion(const QString& name) const {
        return readState(QDir(stateDir).filePath(name + QStringLiteral(".default.state")));
    }
    // Stays empty until a tool has installed with "--extensions-dir" naming the shared folder.
    std::optional<QString> sharedVersion() const {
        return readState(QDir(sharedFolder()).filePath(QStringLiteral("corvana.state")));
    }
    // For "hang" and "install-fails" the file's existence is enough; "id" needs content, since the
    // tool prints it as the identifier.
    void steer(const QString& name, const QString& what, const QByteArray& content = {}) const {
        writeFile(QDir(stateDir).filePath(name + QLatin1Char('.') + what), content);
    }
    QString sharedFolder() const {
        return QDir(home.home()).filePath(QStringLiteral(".config/corvana/code-server-extensions"));
    }

    // One text line stands in for the package, in the form the tool's grep looks for.
    QByteArray package(const QString& version) const { return "version=" + version.toUtf8() + "\n"; }
    void serveManifest(const QByteArray& json) {
        homepage.onJson("GET", "/vscode-plugin-version.json", 200, json);
    }
    // Manifest with the package on the homepage; with `digest` the manifest names its SHA-256.
    void servePackage(const QString& version, bool withDigest = false,
                      const QByteArray& digestOverride = {}) {
        const QByteArray body = package(version);
        homepage.on("GET", "/downloads/corvana.vsix",
                    HttpServerResponse::text(200, body, "application/octet-stream"));
        QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
        // The override replaces the true digest but reaches the manifest only together with
        // `withDigest`.
        if (!digestOverride.isEmpty())
            digest = digestOverride;
        serveManifest("{\"version\":\"" + version.toUtf8() + "\",\"download_url\":\"" +
                      homepage.url(QStringLiteral("/downloads/corvana.vsix")).toString().toUtf8() + "\"" +
                      (withDigest ? ",\"sha256\":\"" + digest + "\"" : QByteArray()) + "}");
    }

    CorvanaExtensionService::Limits limits() const {
        CorvanaExtensionService::Limits limits;
        // All limits lie below the 30 seconds a hanging tool sleeps, so the limit ends such a call
        // and not the tool itself.
        limits.query = std::chrono::seconds(10);
        limits.install = std::chrono::seconds(10);
        limits.codeServerInstall = std::chrono::seconds(10);
        limits.uninstall = std::chrono::seconds(10);
        limits.package.manifestRequest = std::chrono::seconds(5);
        limits.package.download = std::chrono::seconds(5);
        return limits;
    }

    CorvanaExtensionService::Dependencies dependencies() {
        CorvanaExtensionService::Dependencies dependencies;
        dependencies.runner = runner.get();
        dependencies.http = &http;
        dependencies.paths = home.paths();
        dependencies.manifestUri = [this] {
            return homepage.url(QStringLiteral("/vscode-plugin-version.json"));
        };
        dependencies.homepage = [this] { return homepage.url(QStringLiteral("/")); };
        // The flag is read at each call, so a test may register the controller after building the
        // dependencies.
        dependencies.codeServer = [this]() -> CodeServerControls* {
            return codeServerControllerRegistered ? &codeServerController : nullptr;
        };
        return dependencies;
    }

    std::unique_ptr<CorvanaExtensionService>
    service(QStringList editors = CorvanaExtensionService::defaultEditors(), QString packageUrl = {}) {
        return std::make_unique<CorvanaExtensionService>(dependencies(), std::move(packageUrl),
                                                         std::move(editors), limits());
    }

    // Folders the downloads left in the temporary folder.
    QStringList leftoverDownloadFolders() const {
        return QDir(home.tempDir())
            .entryList({QStringLiteral("corvana-vsix-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

private:
    static void writeFile(const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A state that could not be written would look like a missing extension and mislead the
        // test, so the run ends here.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        file.write(content);
    }
    static std::optional<QString> readState(const QString& path) {
        QFile file(path);
        // No file gives no value, while an empty file gives an empty string: installed, but
        // without a version. Trimming drops the newline the install script leaves.
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.readAll()).trimmed();
    }
};

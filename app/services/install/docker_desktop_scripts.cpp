#include "services/install/docker_desktop_scripts.h"

#include "services/install/shell_script_runner.h"
#include "utils/shell_quote.h"

DockerDesktopScripts DockerDesktopScripts::forPaths(const SystemPaths& paths, bool macOs) {
    DockerDesktopScripts scripts;
    scripts.applicationPath = paths.system(QStringLiteral("/Applications/Docker.app"));
    scripts.macOs = macOs;
    return scripts;
}

QString DockerDesktopScripts::commonBeginning() const {
    return ShellScriptRunner::homebrewEnvironmentLine() +
           QStringLiteral(
               "\n\nexport PATH=\"/usr/local/bin:/opt/homebrew/bin:${HOME}/.docker/bin:${PATH}\"\n");
}

QString DockerDesktopScripts::functions() const {
    const QString app = shellQuote(applicationPath);
    QString text = QStringLiteral("\n"
                                  "docker_cli_path() {\n"
                                  "  if command -v docker >/dev/null 2>&1; then\n"
                                  "    command -v docker\n"
                                  "    return 0\n"
                                  "  fi\n"
                                  "  if [ -x %1/Contents/Resources/bin/docker ]; then\n"
                                  "    echo %1/Contents/Resources/bin/docker\n"
                                  "    return 0\n"
                                  "  fi\n"
                                  "  return 1\n"
                                  "}\n"
                                  "\n"
                                  "docker_daemon_running() {\n"
                                  "  local cli\n"
                                  "  cli=\"$(docker_cli_path)\" || return 1\n"
                                  "  \"$cli\" info >/dev/null 2>&1\n"
                                  "}\n"
                                  "\n")
                       .arg(app);
    if (macOs) {
        text += QStringLiteral("docker_desktop_installed() {\n"
                               "  [ -d %1 ]\n"
                               "}\n")
                    .arg(app);
    } else {
        text += QStringLiteral("docker_desktop_installed() {\n"
                               "  return 1\n"
                               "}\n");
    }
    text +=
        QStringLiteral(
            "\n"
            "docker_start_and_wait() {\n"
            "  docker_desktop_installed || return 1\n"
            "  echo \"Starte Docker Desktop...\"\n"
            "  open -gja Docker >/dev/null 2>&1 || open -a %1 >/dev/null 2>&1 || true\n"
            "  local deadline=$((SECONDS + %2))\n"
            "  while [ \"$SECONDS\" -lt \"$deadline\" ]; do\n"
            "    if docker_daemon_running; then\n"
            "      local cli\n"
            "      cli=\"$(docker_cli_path)\"\n"
            "      echo \"Docker-Daemon läuft\"\n"
            "      \"$cli\" --version || true\n"
            "      \"$cli\" info --format '{{.ServerVersion}}' || true\n"
            "      return 0\n"
            "    fi\n"
            "    sleep %3\n"
            "  done\n"
            "  echo \"Docker Desktop wurde gestartet, antwortet aber noch nicht.\"\n"
            "  echo \"Bitte Initialisierung im Docker-Desktop-Fenster abschließen und erneut versuchen.\"\n"
            "  return 1\n"
            "}\n")
            .arg(app, QString::number(daemonWaitSeconds), daemonPollSeconds);
    return text;
}

QString DockerDesktopScripts::statusScript() const {
    return commonBeginning() + functions() +
           QStringLiteral("\n"
                          "if docker_daemon_running; then\n"
                          "  echo \"Docker Desktop ist bereit\"\n"
                          "  \"$(docker_cli_path)\" --version\n"
                          "  exit 0\n"
                          "fi\n"
                          "if docker_desktop_installed; then\n"
                          "  docker_start_and_wait\n"
                          "  exit $?\n"
                          "fi\n"
                          "echo \"Docker Desktop muss installiert werden...\"\n"
                          "exit 10\n");
}

QString DockerDesktopScripts::startScript() const {
    return commonBeginning() + functions() +
           QStringLiteral("\n"
                          "echo \"Warte auf Docker Desktop nach der Installation...\"\n"
                          "docker_start_and_wait\n"
                          "exit $?\n");
}

QString DockerDesktopScripts::installScript() const {
    return commonBeginning() +
           QStringLiteral(
               "\n"
               "mkdir -p /usr/local/cli-plugins 2>/dev/null || true\n"
               "echo \"Entferne konfliktierende Docker-CLI-Formeln...\"\n"
               "brew uninstall --formula docker docker-compose docker-completion 2>/dev/null || true\n"
               "brew uninstall --cask docker --force 2>/dev/null || true\n"
               "brew cleanup 2>/dev/null || true\n"
               "brew autoremove 2>/dev/null || true\n"
               "BREW_PREFIX=\"$(brew --prefix 2>/dev/null)\" || BREW_PREFIX=\"/usr/local\"\n"
               "[ -n \"$BREW_PREFIX\" ] || BREW_PREFIX=\"/usr/local\"\n"
               "for name in docker docker-compose docker-credential-desktop docker-credential-osxkeychain "
               "docker-credential-ecr-login com.docker.cli hub-tool kubectl.docker docker-index; do\n"
               "  rm -f \"/usr/local/bin/$name\" 2>/dev/null || true\n"
               "  rm -f \"$BREW_PREFIX/bin/$name\" 2>/dev/null || true\n"
               "done\n"
               "for completion in \"$BREW_PREFIX/etc/bash_completion.d/docker\" "
               "\"/usr/local/etc/bash_completion.d/docker\" "
               "\"$BREW_PREFIX/share/zsh/site-functions/_docker\" "
               "\"/usr/local/share/zsh/site-functions/_docker\" "
               "\"$BREW_PREFIX/share/fish/vendor_completions.d/docker.fish\" "
               "\"/usr/local/share/fish/vendor_completions.d/docker.fish\"; do\n"
               "  if [ -e \"$completion\" ]; then rm -f \"$completion\" || true; fi\n"
               "done\n"
               "echo \"Installiere Docker Desktop...\"\n"
               "brew install --cask docker\n");
}

QString DockerDesktopScripts::terminalCommand() {
    return QStringLiteral(
        "eval \"$(/opt/homebrew/bin/brew shellenv 2>/dev/null || /usr/local/bin/brew shellenv "
        "2>/dev/null)\"; brew install --cask docker");
}

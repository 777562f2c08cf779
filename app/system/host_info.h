#pragma once

#include <QProcessEnvironment>
#include <QString>

enum class HostPlatform { macos, linux };

// What the app knows about the machine it runs on. Decided once in production; tests make
// their own (for example macOS on a Linux machine, with a fake environment).
struct HostInfo {
    HostPlatform platform = HostPlatform::linux;
    // "arm64" or "x64" as the processor reports it, mapped explicitly; empty when unknown.
    QString architecture;
    QString localHostName;
    QProcessEnvironment environment;
    // The login shell of the user's account entry (passwd); empty when unknown. Stands for the
    // login shell where SHELL is unset or empty.
    QString accountShell;

    bool isMacOs() const { return platform == HostPlatform::macos; }
    // USER, else USERNAME, else empty.
    QString userName() const;

    static HostInfo current();
    // "x86_64"/"amd64" give "x64", "arm64"/"aarch64" give "arm64", anything else is empty.
    static QString architectureKey(const QString& processorName);
};

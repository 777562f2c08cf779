#pragma once

#include "support/fake_programs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtTest>

// Stand-ins for curl and uname in the install scripts: curl answers from a folder of files by
// the address's path (404 when there is none, with -w's output and exit code 22 as the real one
// under --fail) and knows redirects, -w and --location; `unreachable()` makes every address
// refuse the connection; uname names the platform.
struct FakeWeb {
    QString folder;

    FakeWeb(FakePrograms& programs, const QString& folderPath, const QString& os = QStringLiteral("Linux"),
            const QString& arch = QStringLiteral("x86_64"))
        : folder(folderPath) {
        QDir().mkpath(folder);
        programs.add(QStringLiteral("curl"), QStringLiteral(R"SH(out=""; url=""; format=""; follow=0
while [ $# -gt 0 ]; do
  case "$1" in
    -o) out="$2"; shift 2 ;;
    -w) format="$2"; shift 2 ;;
    --location) follow=1; shift ;;
    --proto|--proto-redir) shift 2 ;;
    -*) shift ;;
    *) url="$1"; shift ;;
  esac
done
code=200; next=""; status=0
while :; do
  rest="${url#*:}"; rest="${rest#/}"; rest="${rest#/}"; path="/${rest#*/}"
  if [ -f "%1/.unreachable" ]; then
    code=000; status=7; echo "curl: (7) Failed to connect to the fake web" >&2; break
  fi
  if [ -f "%1/.redirects$path" ]; then
    next="$(cat "%1/.redirects$path")"
    if [ "$follow" = 1 ]; then url="$next"; next=""; continue; fi
    code=302; : > "$out"; break
  fi
  if [ ! -f "%1$path" ]; then
    code=404; status=22; echo "curl: (22) The requested URL returned error: 404" >&2; break
  fi
  /bin/cp "%1$path" "$out"; break
done
if [ -n "$format" ]; then
  format="${format//'%{http_code}'/$code}"; printf '%b' "${format//'%{redirect_url}'/$next}"
fi
exit "$status")SH")
                                                 .arg(folder));
        programs.add(QStringLiteral("uname"),
                     QStringLiteral("case \"$1\" in -s) echo %1 ;; -m) echo %2 ;; esac").arg(os, arch));
    }

    void unreachable() const { serve(QStringLiteral("/.unreachable"), {}); }

    // A 302 answer at `path` naming `location` (any host: the fake web serves by path alone).
    void redirect(const QString& path, const QString& location) const {
        serve(QStringLiteral("/.redirects") + path, location.toUtf8());
    }

    void serve(const QString& path, const QByteArray& body) const {
        const QString file = folder + path;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(body);
    }
};

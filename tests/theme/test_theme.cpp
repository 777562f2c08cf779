// The fonts the app carries, added on a worker thread while start-up runs.
#include "theme/theme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QtTest>

class ThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The shutdown waits for a loading the host began, and neither starts one nor changes the
    // default font.
    void finishingWaitsForALoadingWithoutStartingOne() {
        Theme::finishLoadingFonts();
        QVERIFY(QFontDatabase::applicationFontFamilies(0).isEmpty());
        const QString defaultFamily = QGuiApplication::font().family();
        Theme::startLoadingFonts();
        Theme::finishLoadingFonts();
        for (int id = 0; id < 6; ++id)
            QVERIFY2(!QFontDatabase::applicationFontFamilies(id).isEmpty(),
                     qPrintable(QStringLiteral("font %1").arg(id)));
        QCOMPARE(QGuiApplication::font().family(), defaultFamily);
    }
    void fontsAddedOnAWorkerThreadAreThereOnceLoaded() {
        Theme::startLoadingFonts();
        Theme::loadFonts();
        // The machine may have the same families installed: what counts is that all six files
        // of the app's own were added by the time loadFonts returned, and only once.
        QSet<QString> families;
        for (int id = 0; id < 6; ++id) {
            const QStringList added = QFontDatabase::applicationFontFamilies(id);
            QVERIFY2(!added.isEmpty(), qPrintable(QStringLiteral("font %1").arg(id)));
            families.unite(QSet<QString>(added.begin(), added.end()));
        }
        QVERIFY(families.contains(QStringLiteral("Inter")));
        QVERIFY(families.contains(QStringLiteral("Material Icons")));
        QCOMPARE(QGuiApplication::font().family(), QStringLiteral("Inter"));
        Theme::startLoadingFonts();
        Theme::loadFonts();
        QVERIFY(QFontDatabase::applicationFontFamilies(6).isEmpty());
    }
};

QTEST_MAIN(ThemeTest)
#include "test_theme.moc"

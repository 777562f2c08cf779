#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

// The end-to-end accessibility channel, served in process. The App library never calls it;
// test tools do, by method name.
class AccessibilityChannel : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1StringView kName{"com.wendmark.zevurar/accessibility"};

    struct Result {
        bool implemented = true;
        QVariant value;
    };

    // `engineRunning` answers whether the UI engine has a loaded root view.
    explicit AccessibilityChannel(std::function<bool()> engineRunning, QObject* parent = nullptr);

    // "enableEnhancedUserInterface" answers enableSemanticsForE2e(); any other method is not
    // implemented.
    Result invokeMethod(const QString& method, const QVariant& arguments = {});

    // Switches the accessibility tree on, once per window while the engine runs; answers
    // whether it is on.
    bool enableSemanticsForE2e();
    bool didApplySemanticsWhileRunning() const { return m_applied; }

private:
    std::function<bool()> m_engineRunning;
    bool m_applied = false;
    bool m_semanticsEnabled = false;
};

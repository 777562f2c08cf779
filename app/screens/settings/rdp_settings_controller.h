#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class RdpGatewaySettings;
class UiShell;

// The remote development block of the settings: the gateway and browser switches, which go on
// only while something answers on the RDP port, and the port field with its save and probe.
// The view keeps no state: the field's text, the save flag and the last probe live here, the
// port and the switches in RdpGatewaySettings.
class RdpSettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the settings pane")
    Q_PROPERTY(QString portText READ portText WRITE setPortText NOTIFY changed FINAL)
    Q_PROPERTY(bool saving READ saving NOTIFY changed FINAL)
    Q_PROPERTY(bool saveAllowed READ saveAllowed NOTIFY changed FINAL)
    Q_PROPERTY(bool gatewayEnabled READ gatewayEnabled NOTIFY changed FINAL)
    Q_PROPERTY(bool browserEnabled READ browserEnabled NOTIFY changed FINAL)
    Q_PROPERTY(QString browserSubtitle READ browserSubtitle NOTIFY changed FINAL)
    Q_PROPERTY(QString portSubtitle READ portSubtitle NOTIFY changed FINAL)
    // The port row's subtitle is the amber warning: nothing answered after the last save.
    Q_PROPERTY(bool portWarning READ portWarning NOTIFY changed FINAL)

public:
    static constexpr QLatin1StringView portClosedDialogView{"Settings/RdpPortClosedDialog.qml"};
    // The amber of the closed-port warning and dialog.
    static constexpr const char* kWarningAmber = "#B45309";

    RdpSettingsController(RdpGatewaySettings& settings, UiShell& shell, QObject* parent = nullptr);

    // A decimal integer from 1 to 65535 after trimming; none otherwise.
    static std::optional<int> parsePort(const QString& text);

    QString portText() const { return m_portText; }
    void setPortText(const QString& text);
    bool saving() const { return m_saving; }
    bool saveAllowed() const { return !m_saving && parsePort(m_portText).has_value(); }
    bool gatewayEnabled() const;
    bool browserEnabled() const;
    QString browserSubtitle() const;
    QString portSubtitle() const;
    bool portWarning() const { return m_listening == false; }
    std::optional<bool> listening() const { return m_listening; }

    // The stored port into the field, once the pane's workspace settings have loaded.
    void takeStoredPort();

    // Return in the field and the save button: only when the save is allowed.
    Q_INVOKABLE void save();
    Q_INVOKABLE void setGateway(bool enabled);
    Q_INVOKABLE void setBrowser(bool enabled);

    QCoro::Task<> saveNow();
    QCoro::Task<> switchNow(bool gateway, bool enabled);

Q_SIGNALS:
    void changed();

private:
    QPointer<RdpGatewaySettings> m_settings;
    UiShell& m_shell;
    QString m_portText;
    bool m_saving = false;
    std::optional<bool> m_listening;
};

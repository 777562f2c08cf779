#pragma once

#include "shell/row_list_model.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One missing tool as the dialog lists it: its name and what to do about it.
struct MissingDevToolRow {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title FINAL)
    Q_PROPERTY(QString text MEMBER text FINAL)

public:
    QString title;
    QString text;

    bool operator==(const MissingDevToolRow&) const = default;
};

// What the missing-tools dialog shows: one row per tool (and one for a missing launch tool),
// the text that names the project when it is for a clone, and its two answers' labels. It
// answers an Answer: OpenDevSetup, ProceedAnyway or, from its close button, Dismissed.
class MissingDevToolsDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the flow that asks")
    Q_PROPERTY(QString body MEMBER body CONSTANT FINAL)
    Q_PROPERTY(RowListModel* rows READ rows CONSTANT FINAL)
    // Empty when proceeding anyway is not offered.
    Q_PROPERTY(QString proceedLabel MEMBER proceedLabel CONSTANT FINAL)
    Q_PROPERTY(QString installLabel MEMBER installLabel CONSTANT FINAL)
public:
    static constexpr QLatin1StringView view{"Projects/MissingDevToolsDialog.qml"};
    enum class Answer { OpenDevSetup, ProceedAnyway, Dismissed };
    Q_ENUM(Answer)
    explicit MissingDevToolsDialogController(QObject* parent = nullptr) : QObject(parent), m_rows(this) {}
    QString body;
    QString proceedLabel;
    QString installLabel;

    RowListModel* rows() { return &m_rows; }
    const QList<MissingDevToolRow>& rowList() const { return m_rows.rows(); }
    void setRows(QList<MissingDevToolRow> rows) { m_rows.setRows(std::move(rows)); }

private:
    GadgetListModel<MissingDevToolRow> m_rows;
};

// The "Log" page: the event log as a read-only view that follows the EventLog model line by
// line, the "Clear Log Now" command and the cap field with its arrows.
#pragma once

#include <QWidget>

class EventLog;
class QAbstractSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class LogPage : public QWidget
{
    Q_OBJECT

public:
    explicit LogPage(EventLog& log, QWidget* parent = nullptr);

    QPlainTextEdit* LogText;
    QPushButton* ClearLogNow;
    // The cap as typed; it lives inside ClearAfterUpDown, whose arrows step it by 1
    // between 0 and 1000.
    QLineEdit* ClearAfterText;
    QAbstractSpinBox* ClearAfterUpDown;

    void ClearLogNowClick();
    void ClearAfterTextChange(const QString& text);

private:
    void reload();
    void append(const QByteArray& line);
    void trim(int lines);
    void showCap(const QString& text);

    EventLog& m_log;
};

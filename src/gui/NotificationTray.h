// The icon in the notification area: six images chosen by index, a hint, and the menu through
// which the hidden program is used. It keeps its image index itself, so the index can be read
// (and tested) where no notification area exists.
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

class NotificationTray : public QObject
{
    Q_OBJECT

public:
    explicit NotificationTray(QObject* parent = nullptr);
    ~NotificationTray() override;

    // Whether the desktop has a notification area at all.
    static bool available();
    // The six images, by index (0 resting ... 5 run in progress).
    static QIcon image(int index);

    int imageIndex() const { return m_index; }
    void setImageIndex(int index);
    QString hint() const;
    void setHint(const QString& hint);

    bool isVisible() const;
    void setVisible(bool visible);

    QMenu* PopupMenu1() const { return m_menu.get(); }
    QAction* ReadMail1() const { return m_readMail; }
    QAction* SuspendQuorvex1() const { return m_suspend; }
    QAction* ProcessMailNow1() const { return m_processNow; }
    QAction* Restore1() const { return m_restore; }
    QAction* QuorvexHelp1() const { return m_help; }
    QAction* ExitQuorvex1() const { return m_exit; }

signals:
    // A double-click with the left button on the icon.
    void doubleClicked();
    // Any other activation (a single click, a hover where the platform reports it): the moment
    // to refresh the hint.
    void touched();

private:
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_icon;
    QAction* m_readMail;
    QAction* m_suspend;
    QAction* m_processNow;
    QAction* m_restore;
    QAction* m_help;
    QAction* m_exit;
    int m_index = 0;
};

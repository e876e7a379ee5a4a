/*
 * Builds the notification-area icon with its context menu and turns the icon's activations into
 * two signals. The constructor adds the menu items in display order, each with an object name,
 * then sets image 0, the hint and the menu on the icon. A double-click becomes doubleClicked and
 * every other activation becomes touched. The image setter keeps its own index and ignores values
 * outside 0 to 5.
 */
#include "gui/NotificationTray.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

// Appends an action with its caption and object name and returns it so the constructor can keep
// it.
QAction* item(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

void separator(QMenu* menu, const char* name)
{
    menu->addSeparator()->setObjectName(QLatin1String(name));
}

} // namespace

// The menu is created without a parent, so the unique_ptr owns it; the icon is a child of this
// object and is destroyed with it.
NotificationTray::NotificationTray(QObject* parent)
    : QObject(parent), m_menu(std::make_unique<QMenu>()), m_icon(new QSystemTrayIcon(this))
{
    setObjectName(QStringLiteral("TrayIcon1"));
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    m_readMail = item(m_menu.get(), "ReadMail1", tr("Read &Mail"));
    separator(m_menu.get(), "N2");
    m_suspend = item(m_menu.get(), "SuspendQuorvex1", tr("&Suspend Processing"));
    m_suspend->setCheckable(true);
    m_processNow = item(m_menu.get(), "ProcessMailNow1", tr("&Process Mail Now"));
    separator(m_menu.get(), "N3");
    m_restore = item(m_menu.get(), "Restore1", tr("&Quorvex Console"));
    m_help = item(m_menu.get(), "QuorvexHelp1", tr("Quorvex Help"));
    separator(m_menu.get(), "N1");
    m_exit = item(m_menu.get(), "ExitQuorvex1", tr("E&xit Quorvex"));

    // Set directly: m_index already starts at 0, so setImageIndex(0) would return without loading
    // any image.
    m_icon->setIcon(image(0));
    m_icon->setToolTip(QStringLiteral("Quorvex"));
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only DoubleClick counts as a double-click; Trigger, Context, MiddleClick and
                // Unknown all emit touched.
                if (reason == QSystemTrayIcon::DoubleClick)
                    emit doubleClicked();
                else
                    emit touched();
            });
}

NotificationTray::~NotificationTray()
{
    // Hides the icon before the icon object is destroyed.
    m_icon->hide();
}

bool NotificationTray::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QIcon NotificationTray::image(int index)
{
    // Outside 0 to 5 a null icon is returned; index 3, for example, loads ":/icons/tray3.svg".
    if (index < 0 || index > 5)
        return QIcon();
    return QIcon(QStringLiteral(":/icons/tray%1.svg").arg(index));
}

void NotificationTray::setImageIndex(int index)
{
    // An out-of-range index leaves the last valid index in place, and the current index is not
    // loaded again.
    if (index < 0 || index > 5 || index == m_index)
        return;
    m_index = index;
    m_icon->setIcon(image(index));
}

QString NotificationTray::hint() const
{
    return m_icon->toolTip();
}

void NotificationTray::setHint(const QString& hint)
{
    m_icon->setToolTip(hint);
}

bool NotificationTray::isVisible() const
{
    return m_icon->isVisible();
}

void NotificationTray::setVisible(bool visible)
{
    m_icon->setVisible(visible);
}

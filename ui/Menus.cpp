/*
 * Wraps Qt actions and menus so that program code works with items, popup menus and buttons and
 * hears of clicks through OnClick. An item owns one QAction, and adding the item to a popup or to
 * another item puts that same action into a QMenu, so a change of state shows there at once. The
 * item lists hold plain pointers and own nothing, while each QMenu is made without a parent and
 * deleted by the object that made it.
 */
#include "ui/Menus.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

#include "ui/Form.h"

namespace ui {

MenuItem::MenuItem(QObject* owner, const QString& name, const QString& caption)
    : QObject(owner), action_(new QAction(caption == "-" ? QString() : caption, this))
{
    setObjectName(name);
    action_->setObjectName(name);
    // The style draws a separator's text beside its line: a separator has none.
    if (caption == "-")
        action_->setSeparator(true);
    connect(action_, &QAction::triggered, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

MenuItem::~MenuItem() { delete submenu_; }

QString MenuItem::Caption() const { return action_->isSeparator() ? QStringLiteral("-") : action_->text(); }

void MenuItem::SetCaption(const QString& c)
{
    if (action_->text() != c)
        action_->setText(c);
}

bool MenuItem::Enabled() const { return enabled_; }

void MenuItem::SetEnabled(bool on)
{
    if (enabled_ == on)
        return;
    enabled_ = on;
    action_->setEnabled(on);
}

bool MenuItem::Visible() const { return action_->isVisible(); }

void MenuItem::SetVisible(bool on)
{
    if (action_->isVisible() != on)
        action_->setVisible(on);
}

bool MenuItem::Checked() const { return action_->isChecked(); }

void MenuItem::SetChecked(bool on)
{
    // A check mark shows only on a checkable action, so the first call makes it checkable, even
    // when it clears the mark.
    action_->setCheckable(true);
    action_->setChecked(on);
}

bool MenuItem::IsSeparator() const { return action_->isSeparator(); }

void MenuItem::Add(MenuItem* item)
{
    // The first sub-item creates the menu, so an item without sub-items stays an ordinary one.
    if (!submenu_) {
        submenu_ = new QMenu;
        action_->setMenu(submenu_);
    }
    items_.push_back(item);
    submenu_->addAction(item->action());
}

void MenuItem::Click()
{
    if (enabled_ && action_->isVisible())
        RunHandler();
}

void MenuItem::RunHandler()
{
    if (OnClick)
        OnClick(this);
}

PopupMenu::PopupMenu(QObject* owner, const QString& name) : QObject(owner), menu_(new QMenu)
{
    setObjectName(name);
    menu_->setObjectName(name);
}

PopupMenu::~PopupMenu() { delete menu_; }

void PopupMenu::Add(MenuItem* item)
{
    items_.push_back(item);
    menu_->addAction(item->action());
}

MenuButton::MenuButton(QWidget* parent, const QString& name, const QString& caption, PopupMenu* menu)
    : QToolButton(parent), menu_(menu)
{
    attachControl();
    setObjectName(name);
    setText(caption);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (menu) {
        setMenu(menu->menu());
        setPopupMode(QToolButton::InstantPopup);
    }
    connect(this, &QToolButton::clicked, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

void MenuButton::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu* m = RightClickMenu();
    if (!m) {
        event->ignore();
        return;
    }
    // popup() returns at once, unlike exec(), so the event is accepted while the menu is still
    // open.
    m->menu()->popup(event->globalPos());
    event->accept();
}

} // namespace ui

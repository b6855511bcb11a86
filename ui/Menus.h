#pragma once
// Menus: items with a caption, enabled, visible and checked state and OnClick; popup
// menus that hold them; and the tool-bar menu buttons that drop a popup menu down
// (or, without one, just click).  A caption of "-" makes a separator.

#include <vector>

#include <QObject>
#include <QToolButton>

#include "ui/Control.h"

class QAction;
class QContextMenuEvent;
class QMenu;

namespace ui {

class PopupMenu;

class MenuItem : public QObject {
    Q_OBJECT
public:
    // `owner` keeps the item alive (usually the form); `name` is its component name.
    MenuItem(QObject* owner, const QString& name, const QString& caption);
    ~MenuItem() override;

    QString Name() const { return objectName(); }
    QString Caption() const;
    void SetCaption(const QString& c);
    bool Enabled() const;
    void SetEnabled(bool on);
    bool Visible() const;
    void SetVisible(bool on);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Checked() const;
    void SetChecked(bool on);
    bool IsSeparator() const;

    // Sub-items: the item becomes a submenu.
    void Add(MenuItem* item);
    const std::vector<MenuItem*>& Items() const { return items_; }

    NotifyEvent OnClick;
    // Runs the item as a user's click would; a disabled item does nothing.
    void Click();
    // Runs OnClick whatever the item's state (keyboard shortcuts do that).
    void RunHandler();

    QAction* action() const { return action_; }
    QMenu* submenu() const { return submenu_; }

private:
    QAction* action_;
    QMenu* submenu_ = nullptr;
    std::vector<MenuItem*> items_;
    bool enabled_ = true; // kept apart: Qt disables a hidden action
};

class PopupMenu : public QObject {
    Q_OBJECT
public:
    PopupMenu(QObject* owner, const QString& name);
    ~PopupMenu() override;
    void Add(MenuItem* item);
    const std::vector<MenuItem*>& Items() const { return items_; }
    QMenu* menu() const { return menu_; }

private:
    QMenu* menu_;
    std::vector<MenuItem*> items_;
};

class MenuButton : public QToolButton, public Control {
    Q_OBJECT
public:
    MenuButton(QWidget* parent, const QString& name, const QString& caption, PopupMenu* menu = nullptr);
    QWidget* widget() override { return this; }

    QString Caption() const { return text(); }
    void SetCaption(const QString& c) { setText(c); }
    PopupMenu* Menu() const { return menu_; }
    // The right-click menu: the drop-down menu unless another is set.  A button with
    // neither leaves the right click to its parent.
    PopupMenu* RightClickMenu() const { return rightClickMenu_ ? rightClickMenu_ : menu_; }
    void SetRightClickMenu(PopupMenu* menu) { rightClickMenu_ = menu; }
    NotifyEvent OnClick;
    void Click() { click(); }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    PopupMenu* menu_;
    PopupMenu* rightClickMenu_ = nullptr;
};

} // namespace ui

#pragma once
// The dashboard as a text, one line per named control: name, visible, enabled, and
// its text or position.  Tests compare it whole, so a difference reads like a diff.

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "components/GEdit.h"
#include "components/GVumetro.h"
#include "ui/Controls.h"
#include "ui/Gauges.h"

inline QString dashboardTree(QWidget* root)
{
    QString out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
            continue;
        QString text;
        if (auto* e = dynamic_cast<TGEditBase*>(w))
            text = "'" + e->Text() + "'";
        else if (auto* l = qobject_cast<QLabel*>(w); l && !dynamic_cast<ui::Image*>(w))
            text = "'" + l->text() + "'";
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            text = "'" + g->title() + "'";
        else if (auto* b = qobject_cast<QPushButton*>(w))
            text = "'" + b->text() + "'";
        else if (auto* gauge = dynamic_cast<ui::GaugeBase*>(w))
            text = "@" + QString::number(gauge->Position());
        else if (auto* m = dynamic_cast<TGVumetro*>(w))
            text = "@" + QString::number(m->Position);
        else if (auto* i = dynamic_cast<ui::Image*>(w))
            text = i->Empty() ? "(empty)" : "(picture)";
        out += QString("%1 %2 %3 %4\n")
                   .arg(w->objectName(), w->isHidden() ? "hidden" : "visible", w->isEnabled() ? "enabled" : "disabled",
                        text);
    }
    return out;
}

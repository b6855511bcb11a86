// The Qt message box keeps each line its text breaks itself on one line where the
// screen allows, so a question broken by its author is not broken again by the box.

#include <gtest/gtest.h>

#include <algorithm>

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include "UiTestApp.h"
#include "ui/Dialogs.h"

namespace {

struct Case {
    const char* name;
    QString text;
    bool fits; // every line fits the screen
};

int lineCount(const QLabel& l)
{
    return l.heightForWidth(l.width()) / QFontMetrics(l.font()).lineSpacing();
}

TEST(MessageBox, LinesTheTextBreaksItselfStayWhole)
{
    ensureUiTestApp();
    const Case cases[] = {
        {"the injection mode question",
         QString::fromUtf8("Cambiar el modo de calibración de la inyección, implica que será necesario cambiar \nla "
                           "calibración actual de la inyección, ya que ambos métodos difieren completamente.\n\n¿Está "
                           "seguro de querer proceder?"),
         true},
        {"a line wider than the screen", QString("palabra ").repeated(200), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMessageBox box;
        box.setIcon(QMessageBox::Warning);
        box.setText(c.text);
        box.addButton(QMessageBox::Yes);
        box.addButton(QMessageBox::No);
        ui::keepTextLinesWhole(box);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        const QStringList lines = c.text.split('\n');
        if (c.fits) {
            EXPECT_EQ(lineCount(*label), lines.size()) << "a line wrapped";
        } else {
            EXPECT_GT(lineCount(*label), 1) << "wrapped, not cut";
            EXPECT_LE(box.width(), box.screen()->availableGeometry().width());
        }
        box.hide();
    }
}

} // namespace

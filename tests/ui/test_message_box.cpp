// The Qt message box keeps each line its text breaks itself on one line where the
// screen allows, so a question broken by its author is not broken again by the box, and
// shows every line whole inside the box, wrapped at a word where it cannot fit.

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
        ui::prepareMessageBox(box);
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

// The program's longest texts: a line the box cannot hold is wrapped at a word and shown
// whole inside the box, on each common screen width.
TEST(MessageBox, EveryLineShowsWholeInsideTheBoxOnCommonScreens)
{
    ensureUiTestApp();
    const QString texts[] = {
        QString::fromUtf8(
            "Las curvas del Modo Simple no pueden reproducir exactamente esta tabla: al cambiar de modo, la tabla se "
            "reemplaza por la que describen las curvas y sus valores actuales se pierden.\n\n¿Está seguro de querer "
            "proceder?"),
        "A new application version is available. This copy was installed on the system: it is updated with the "
        "system's package manager, or with the maker's new package.",
        QString::fromUtf8("Descarga incompleta: se recibieron 1200 de 4096 registros.\nEl archivo "
                          "/home/usuario/Documentos/registros/pista-larga-del-domingo-por-la-tarde.vlg guarda ahora "
                          "solo lo recibido; los registros que faltan siguen en el VELKO-CONNECT y pueden "
                          "descargarse de nuevo."),
        "El archivo no es valido: " + QString("0123456789ABCDEF").repeated(12) + " <no es un mapa>",
        "A new application version is ready to be installed. The application must be closed during the "
        "installation process. Do you want to proceed?",
    };
    int checked = 0;
    for (const char* name : {"w1280", "w1600", "w1920"}) {
        QScreen* screen = nullptr;
        for (QScreen* s : QGuiApplication::screens())
            if (s->name() == name)
                screen = s;
        ASSERT_NE(screen, nullptr) << name;
        for (const QString& text : texts) {
            SCOPED_TRACE(testing::Message() << name << ": " << text.left(40).toStdString());
            QMessageBox box;
            box.setScreen(screen);
            box.move(screen->geometry().topLeft() + QPoint(20, 20));
            box.setWindowTitle("Velkoran");
            box.setIcon(QMessageBox::Warning);
            box.setText(text);
            box.addButton(QMessageBox::Yes);
            box.addButton(QMessageBox::No);
            ui::prepareMessageBox(box);
            box.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
            ASSERT_EQ(box.screen(), screen);
            auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(box.rect().contains(label->geometry())) << "the text's frame inside the box";
            EXPECT_LE(box.width(), screen->availableGeometry().width());
            // Where the text is drawn: the label's contents less its indent.
            const int room = label->contentsRect().width() - std::max(label->indent(), 0);
            const QFontMetrics fm(label->font());
            const QStringList lines = label->text().split('\n');
            for (const QString& line : lines)
                EXPECT_LE(fm.horizontalAdvance(line), room) << line.toStdString();
            EXPECT_EQ(lineCount(*label), lines.size()) << "the box wrapped a line again";
            // Broken only at spaces; the one over-long token where it must.
            QString joined = label->text();
            if (!text.contains("0123456789ABCDEF")) {
                EXPECT_EQ(joined.replace('\n', ' '), QString(text).replace('\n', ' '));
            } else {
                EXPECT_EQ(joined.remove('\n').remove(' '), QString(text).remove('\n').remove(' '));
            }
            ++checked;
            box.hide();
        }
    }
    EXPECT_EQ(checked, 15);
}

} // namespace

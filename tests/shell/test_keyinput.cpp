// The key-entry dialog: digits only, masked, and its modal results.
#include <QTest>
#include <QTimer>

#include "ShellFixture.h"
#include "forms/common/Uconfigkeyinput.h"

namespace {

using KeyInput = ShellFixture;

// A modal call does not return until the dialog closes, so the typing is queued first with a
// zero-delay timer and runs inside the dialog's own event loop.
TEST_F(KeyInput, TypingKeepsDigitsOnlyShownMaskedAndEnterAccepts)
{
    TFConfigKeyInput dlg;
    QString shown;
    QTimer::singleShot(0, [&] {
        // The letter is dropped, so "12a4" leaves "124", shown as three stars and returned as the
        // number 124.
        QTest::keyClicks(dlg.Edit1, "12a4");
        // displayText gives what the user sees, while Text gives the real digits; both are needed
        // to prove the masking.
        shown = dlg.Edit1->displayText();
        QTest::keyClick(dlg.Edit1, Qt::Key_Return);
    });
    const KeyEntry e = askConfigKey(&dlg, "Ingrese la clave");
    EXPECT_EQ(dlg.Edit1->Text(), "124");
    EXPECT_EQ(shown, "***");
    EXPECT_TRUE(e.accepted);
    EXPECT_TRUE(e.numeric);
    EXPECT_EQ(e.key, 124);
    EXPECT_EQ(dlg.LAction->Caption(), "Ingrese la clave");
}

TEST_F(KeyInput, ButtonsAndTheWindowFrameGiveTheirResults)
{
    // The expected modal results are 1 for accepting and 2 for cancelling; closing the frame
    // counts as cancelling.
    struct Case {
        const char* what;
        std::function<void(TFConfigKeyInput&)> act;
        int result;
    } cases[] = {
        {"OK", [](TFConfigKeyInput& d) { d.SBAceptar->Click(); }, 1},
        {"Cancel", [](TFConfigKeyInput& d) { d.SBCancelar->Click(); }, 2},
        {"closed", [](TFConfigKeyInput& d) { d.close(); }, 2},
    };
    for (const Case& c : cases) {
        TFConfigKeyInput dlg;
        // ShowModal is called directly here, so the entry is not read as a number and only the
        // modal result is checked.
        dlg.Edit1->SetText("Edit1");
        QTimer::singleShot(0, [&] { c.act(dlg); });
        EXPECT_EQ(dlg.ShowModal(), c.result) << c.what;
    }
    // An empty entry accepted is no number: key 0.
    TFConfigKeyInput dlg;
    QTimer::singleShot(0, [&] { dlg.SBAceptar->Click(); });
    const KeyEntry e = askConfigKey(&dlg, "p");
    EXPECT_TRUE(e.accepted);
    // Accepted and numeric are separate answers: a caller has to look at numeric before it uses
    // the key.
    EXPECT_FALSE(e.numeric);
    EXPECT_EQ(e.key, 0);
}

TEST_F(KeyInput, ALongPromptWrapsOverTheLabel)
{
    TFConfigKeyInput dlg;
    QTimer::singleShot(0, [&] { dlg.SBCancelar->Click(); });
    askConfigKey(&dlg, "Ingrese la clave de 4 dígitos numéricos para poder configurar este equipo. "
                       "La clave es la que se eligió al bloquear la configuración.");
    EXPECT_EQ(dlg.LAction->Width(), 221);
    EXPECT_EQ(dlg.LAction->Height(), 61);
    EXPECT_TRUE(dlg.LAction->wordWrap());
    // At the label's width the text needs more than one line's height, which shows that it really
    // wraps.
    EXPECT_GT(dlg.LAction->heightForWidth(221), dlg.LAction->fontMetrics().height());
}

} // namespace

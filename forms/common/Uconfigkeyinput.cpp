/*
 * Asks for a configuration key in a small modal window that hides the typed characters.
 * askConfigKey works on a dialog the caller passes in: it sets the prompt, empties the edit, waits
 * for the answer and turns the text into a number. Enter in the edit gives the same result as the
 * OK button.
 */
#include "forms/common/Uconfigkeyinput.h"

TFConfigKeyInput* FConfigKeyInput = nullptr;

TFConfigKeyInput::TFConfigKeyInput(QWidget* parent) : ui::Form("FConfigKeyInput", parent)
{
    SetCaption("Ingreso de Clave");
    SetClientSize(250, 150);
    Position = ui::FormPosition::ScreenCenter;
    LAction = new ui::Label(this, "Enter Config Key");
    LAction->SetWordWrap(true);
    LAction->SetBounds(12, 8, 221, 40);
    Edit1 = new ui::Edit(this, "Edit1");
    Edit1->SetBounds(12, 76, 221, 24);
    Edit1->SetNumbersOnly(true);
    Edit1->SetPasswordChar('*');
    SBAceptar = new ui::Button(this, "OK", ui::mrOk);
    SBAceptar->SetBounds(40, 112, 80, 26);
    SBCancelar = new ui::Button(this, "Cancel", ui::mrCancel);
    SBCancelar->SetBounds(130, 112, 80, 26);

    OnActivate = [this](QObject* s) { FormActivate(s); };
    Edit1->OnKeyDown = [this](QObject* s, int& key, ui::ShiftState shift) { Edit1KeyDown(s, key, shift); };
}

void TFConfigKeyInput::FormActivate(QObject*)
{
    // Room for a long prompt over several lines.
    LAction->SetWidth(221);
    LAction->SetHeight(61);
}

void TFConfigKeyInput::Edit1KeyDown(QObject*, int& key, ui::ShiftState)
{
    if (key == ui::VK_RETURN || key == ui::VK_LINEFEED) {
        SetModalResult(ui::mrOk);
        key = 0;
    }
}

KeyEntry askConfigKey(TFConfigKeyInput* dialog, const QString& prompt)
{
    dialog->LAction->SetCaption(prompt);
    dialog->Edit1->SetText(QString());
    if (dialog->ShowModal() != ui::mrOk)
        return {false, false, 0};
    bool ok = false;
    // OK alone does not make a key: an empty edit or a number beyond the int range fails to
    // convert and comes back accepted but not numeric, with key 0. Leading zeros are lost, so
    // "0042" gives 42.
    const int key = dialog->Edit1->Text().toInt(&ok);
    return {true, ok, ok ? key : 0};
}

void tellWrongKey(ui::MessageBox& box)
{
    box.MessageDlg2("La contraseña ingresada es incorrecta", "Error de Ingreso", ui::mtWarning, ui::mbOK);
}

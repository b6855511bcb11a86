#pragma once
// The key-entry dialog: the user types a device's four-digit configuration key.
// Callers set the prompt, empty the edit, ShowModal and read the edit on OK (1);
// Cancel or closing the window gives 2.  The key stays in memory only.

#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"

class TFConfigKeyInput : public ui::Form {
    Q_OBJECT
public:
    explicit TFConfigKeyInput(QWidget* parent = nullptr);

    ui::Label* LAction;
    ui::Edit* Edit1;
    ui::Button* SBAceptar;
    ui::Button* SBCancelar;

    void FormActivate(QObject* sender);
    void Edit1KeyDown(QObject* sender, int& key, ui::ShiftState shift);
};

extern TFConfigKeyInput* FConfigKeyInput;

// The protocol every caller follows: prompt, empty edit, modal; the entry as a
// number on OK (0 when it is not one), nothing otherwise.
struct KeyEntry {
    bool accepted;
    bool numeric;
    int key;
};
KeyEntry askConfigKey(TFConfigKeyInput* dialog, const QString& prompt);

// Tells the user that the key entered is not the one the device holds.
void tellWrongKey(ui::MessageBox& box);

#pragma once
// The preferences form: the three display choices, each stored as soon as it is
// clicked (there is no Cancel).

#include "ui/Controls.h"
#include "ui/Form.h"

class TOpcionesAvanzadas;

class TFPreferencias : public ui::Form {
    Q_OBJECT
public:
    // `options` null: the main window's preferences.
    explicit TFPreferencias(TOpcionesAvanzadas* options = nullptr, QWidget* parent = nullptr);

    ui::RadioGroup* RG_UsaAFR;
    ui::RadioGroup* RG_UsaLOG;
    ui::RadioGroup* RG_EGT_OR_WGATE;
    ui::Button* SBAceptar;

    void FormActivate(QObject* sender);
    void RG_UsaAFRClick(QObject* sender);
    void RG_UsaLOGClick(QObject* sender);
    void RG_EGT_OR_WGATEClick(QObject* sender);
    void SBAceptarClick(QObject* sender);

private:
    TOpcionesAvanzadas* options() const;
    TOpcionesAvanzadas* options_;
};

extern TFPreferencias* FPreferencias;

#pragma once
// The about box: a picture and a hidden OK button.  Created at start-up; nothing
// of the program shows it.

#include "ui/Controls.h"
#include "ui/Form.h"

class TFPresentacion : public ui::Form {
    Q_OBJECT
public:
    explicit TFPresentacion(QWidget* parent = nullptr);

    ui::Image* Image1;
    ui::Button* SBAceptar;

    void FormCreate(QObject* sender);
    void SBAceptarClick(QObject* sender);
};

extern TFPresentacion* FPresentacion;

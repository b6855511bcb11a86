/*
 * Builds a dialog sized to a picture from the program folder, with a hidden button that would
 * close it.
 */
#include "shell/Upresentacion.h"

#include "forms/common/ProgramStrings.h"

TFPresentacion* FPresentacion = nullptr;

TFPresentacion::TFPresentacion(QWidget* parent) : ui::Form("FPresentacion", parent)
{
    SetCaption("Qx Tune Presentation");
    Image1 = new ui::Image(this);
    Image1->AutoSize = true;
    SBAceptar = new ui::Button(this, "Ok");
    SBAceptar->Hide();
    SBAceptar->OnClick = [this](QObject* s) { SBAceptarClick(s); };
    FormCreate(this);
}

void TFPresentacion::FormCreate(QObject*)
{
    // A missing or broken picture leaves the image empty.
    Image1->LoadFromFile(ProgramFolder + "custom/IAbout.png");
    // The button needs the extra 36 pixels: a 400 by 300 picture gives 400 by 336. Its position
    // uses the form's size, so this comes first.
    SetClientSize(std::max(Image1->Width(), 200), std::max(Image1->Height(), 100) + 36);
    SBAceptar->SetBounds(Width() / 2 - 40, Height() - 32, 80, 26);
}

void TFPresentacion::SBAceptarClick(QObject*) { Close(); }

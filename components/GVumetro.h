#pragma once
// A bar of rounded LEDs showing one integer position, coloured by up to eight zones
// along the scale: lit up to the position or only at it, from either end or from the
// centre, horizontal or vertical.  A position change redraws only the LEDs.

#include "components/GBase.h"

#include <memory>
#include <vector>

class TGVumetro : public TGBase {
    Q_OBJECT
public:
    explicit TGVumetro(QWidget* parent = nullptr);

    void Paint() override;
    void Imprimir(TCanvas* canvas, TRect rect, bool mono, double firstScale, double secondScale) override;
    virtual void Refresh();
    // onlyChanged draws only the LEDs whose colours differ from what this meter's own
    // canvas last showed.
    void ImprimirContenido(TCanvas* canvas, TRect rect, bool mono, double firstScale, double secondScale,
                           bool onlyChanged = false);
    int CalcularCantidadLeds();
    void AjustarPropiedadesLed(TCanvas* canvas, int i);
    // The last LED lit at the present position (-1 none), counted from the first.
    int LedEncendidoActual();

    void AjustarBool(int index, bool value);
    void AjustarColor(int index, TColor value);
    void AjustarPropiedad(int index, int value);

    bool LedCentrado = false;
    bool LedUnico = false;
    bool LedMuestraApagados = true;
    bool Invertido = false;
    bool Vertical = false;
    int LedAncho = 4;
    int LedSeparacion = 2;
    int LedBorderWidth = 2;
    int LedCornerWidth = 5;
    TColor Colores[8] = {clGreen, clYellow, clRed, clBlack, clBlack, clBlack, clBlack, clBlack};
    TColor LedColorBorde[8] = {clGreen, clYellow, clRed, clBlack, clBlack, clBlack, clBlack, clBlack};
    int MaxColor[8] = {50, 75, 100, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647};
    int Minimo = 0;
    int Maximo = 100;
    int Position = 50;
    int CantidadLeds = 0;
    int LedEncendido = -1;
    int LongitudBarra = 0;

private:
    struct LedDibujado {
        bool valid = false;
        TColor brush = clBlack;
        TColor pen = clBlack;
    };
    bool LedSinCambio(int i, int n, TColor brush, TColor pen);
    void DibujarLed(TCanvas* canvas, int left, int top, int right, int bottom, int corner);
    std::vector<LedDibujado> drawn_;
    // An LED as RoundRect draws it, on a transparent tile: without antialiasing and with
    // opaque colours, the tile drawn over the canvas gives the same pixels as stroking
    // the rounded outline again, which was most of a meter's update.
    struct LedTile {
        TColor brush, pen;
        int width, height, corner, border;
        std::unique_ptr<TCanvas> tile;
    };
    std::vector<LedTile> tiles_;
};

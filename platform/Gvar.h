#pragma once
// A typed value handed by value to the value displays, and the calendar walk that
// splits a count of seconds since 1970-01-01 00:00:00 into its date and time fields.

#include <cstdint>

// Month lengths: row 0 a common year, row 1 a leap year.
extern const int32_t DiasPorMes[2][12];

// `anio` counts years since 1900; true for a Gregorian leap year.
bool esBisiesto(int32_t anio);

class TGVar {
public:
    static constexpr int kTextoLen = 2048;  // 2047 characters and the terminator

    TGVar();
    TGVar(int valor);
    TGVar(double valor);
    TGVar(const wchar_t* texto);
    TGVar(const TGVar&) = default;

    // A duration in seconds (kind 4); no other constructor produces that kind.
    static TGVar Segundos(int32_t segundos);

    // Copies the kind and only the slot of that kind; the other slots stay.
    TGVar& operator=(const TGVar& other);
    TGVar& operator=(char valor);
    TGVar& operator=(int valor);
    TGVar& operator=(double valor);
    TGVar& operator=(const wchar_t* texto);

    uint8_t GetTipo() const { return Tipo; }
    char GetChar() const { return ValorChar; }
    int32_t GetInt() const { return ValorInt; }
    double GetDouble() const { return ValorDouble; }
    const wchar_t* GetTexto() const { return Texto; }
    int32_t GetSegundos() const { return ValorSegundos; }

    // Calendar walk: call in this order on one variable and one count.  Each reads the
    // count and leaves the remainder in it (ObtenerSegundos leaves it unchanged).
    int32_t ObtenerAnio(int32_t& segundos);  // years since 1900; sets EsAnioBisiesto
    int32_t ObtenerMes(int32_t& segundos);   // 1..12
    int32_t ObtenerDias(int32_t& segundos);
    int32_t ObtenerHoras(int32_t& segundos);
    int32_t ObtenerMinutos(int32_t& segundos);
    int32_t ObtenerSegundos(int32_t& segundos);

    bool GetEsAnioBisiesto() const { return EsAnioBisiesto; }

private:
    void copiarTexto(const wchar_t* texto);

    uint8_t Tipo = 1;
    wchar_t Texto[kTextoLen] = {};
    char ValorChar = 0;
    int32_t ValorInt = 0;
    double ValorDouble = 0.0;
    int32_t ValorSegundos = 0;
    bool EsAnioBisiesto = false;
};

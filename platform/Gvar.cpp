/*
 * Implements a tagged value and a calendar walk over a count of seconds. Constructors and
 * assignments set Tipo together with the matching slot, so the tag tells which getter is
 * meaningful. In the walk each step takes its own unit out of the caller's count and leaves the
 * rest for the next; ObtenerMes also depends on the leap flag that ObtenerAnio stored in the same
 * object.
 */
#include "platform/Gvar.h"

#include <cstring>

const int32_t DiasPorMes[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

// The sum is made in 64 bits so that a large anio cannot overflow. For example, 100 means 2000, a
// leap year through the 400 rule, while 0 means 1900, which is not.
bool esBisiesto(int32_t anio) {
    const int64_t y = int64_t(anio) + 1900;
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

TGVar::TGVar() = default;

TGVar::TGVar(int valor) : Tipo(1), ValorInt(valor) {}

TGVar::TGVar(double valor) : Tipo(2), ValorDouble(valor) {}

TGVar::TGVar(const wchar_t* texto) : Tipo(3) { copiarTexto(texto); }

TGVar TGVar::Segundos(int32_t segundos) {
    TGVar v;
    v.Tipo = 4;
    v.ValorSegundos = segundos;
    return v;
}

// Null gives an empty text, and a longer text is cut to 2047 characters. Characters after the
// terminator keep their old contents.
void TGVar::copiarTexto(const wchar_t* texto) {
    int n = 0;
    if (texto != nullptr) {
        while (n < kTextoLen - 1 && texto[n] != L'\0') {
            Texto[n] = texto[n];
            ++n;
        }
    }
    Texto[n] = L'\0';
    Texto[kTextoLen - 1] = L'\0';
}

TGVar& TGVar::operator=(const TGVar& other) {
    // Self-assignment must leave early, since memcpy may not be given overlapping memory.
    // EsAnioBisiesto is not copied here, though the defaulted copy constructor does copy it.
    if (this == &other) return *this;
    Tipo = other.Tipo;
    switch (Tipo) {
        case 0: ValorChar = other.ValorChar; break;
        case 1: ValorInt = other.ValorInt; break;
        case 2: ValorDouble = other.ValorDouble; break;
        case 3: std::memcpy(Texto, other.Texto, sizeof Texto); break;
        case 4: ValorSegundos = other.ValorSegundos; break;
        default: break;
    }
    return *this;
}

TGVar& TGVar::operator=(char valor) {
    Tipo = 0;
    ValorChar = valor;
    return *this;
}

TGVar& TGVar::operator=(int valor) {
    Tipo = 1;
    ValorInt = valor;
    return *this;
}

TGVar& TGVar::operator=(double valor) {
    Tipo = 2;
    ValorDouble = valor;
    return *this;
}

TGVar& TGVar::operator=(const wchar_t* texto) {
    Tipo = 3;
    copiarTexto(texto);
    return *this;
}

namespace {
constexpr int32_t kAnioComun = 365 * 86400;
constexpr int32_t kAnioBisiesto = 366 * 86400;
}  // namespace

int32_t TGVar::ObtenerAnio(int32_t& segundos) {
    int32_t anio = 70;
    if (segundos < 0) {
        // Counts before 1970 walk backwards until the remainder lies inside the year,
        // so they give the real date instead of a 1969 with a negative remainder.
        while (segundos < 0) {
            --anio;
            segundos += esBisiesto(anio) ? kAnioBisiesto : kAnioComun;
        }
    } else {
        int32_t paso = 0;
        // Runs until the count reaches zero or goes below, so it usually overshoots by one year,
        // which the block after it undoes. A count of 86400 becomes -31449600 with anio 71, then
        // goes back to 70 and 86400. Exactly 31536000 ends at 0 with anio 71, and nothing is
        // undone.
        while (segundos > 0) {
            paso = esBisiesto(anio) ? kAnioBisiesto : kAnioComun;
            segundos -= paso;
            ++anio;
        }
        if (segundos < 0) {
            --anio;
            segundos += paso;
        }
    }
    EsAnioBisiesto = esBisiesto(anio);
    return anio;
}

int32_t TGVar::ObtenerMes(int32_t& segundos) {
    // Uses the flag from the last ObtenerAnio on this object; without that call the row is the
    // common year.
    const int32_t* fila = DiasPorMes[EsAnioBisiesto ? 1 : 0];
    int32_t mes = 1;
    int32_t paso = 0;
    // The count left by ObtenerAnio is under one year; the bound keeps a larger count
    // from walking off the row.
    while (segundos > 0 && mes <= 12) {
        paso = fila[mes - 1] * 86400;
        segundos -= paso;
        ++mes;
    }
    // Same step back as for years: 2678401 seconds passes January and overshoots February, then
    // returns month 2 with 1 second left.
    if (segundos < 0) {
        --mes;
        segundos += paso;
    }
    if (mes > 12) mes = 12;
    return mes;
}

int32_t TGVar::ObtenerDias(int32_t& segundos) {
    // Counts whole days elapsed, so the first day of a month gives 0.
    const int32_t q = segundos / 86400;
    segundos -= q * 86400;
    return q;
}

int32_t TGVar::ObtenerHoras(int32_t& segundos) {
    const int32_t q = segundos / 3600;
    segundos -= q * 3600;
    return q;
}

int32_t TGVar::ObtenerMinutos(int32_t& segundos) {
    const int32_t q = segundos / 60;
    segundos -= q * 60;
    return q;
}

// After ObtenerMinutos a non-negative count is already below 60, so the modulo changes nothing.
int32_t TGVar::ObtenerSegundos(int32_t& segundos) { return segundos % 60; }

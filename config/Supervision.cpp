/*
 * Keeps the table of live variables a supervision can watch and finds its rows by the stored code,
 * the live index plus one. Both lookups scan in table order and fall back to row 0, so an unknown
 * code still gives a usable row. The condition slots point into the same table, so an adjusted row
 * shows through them too.
 */
#include "config/Supervision.h"

// Limits and steps are raw: the MAP row's 3000 at scale 0.001 shows as 3. supervisionVariableIndex
// returns row positions, so moving a row changes its results.
supervision_variable_t supervisionVariables[kSupervisionVariables] = {
    {-1, "Supervision sin usar", " ", 1, 0, 1, 3, 1, 1, 0},
    {8, "RPM", "[RPM]", 1, 0, 10000, 5, 2000, 25, 0},
    {9, "MAP", "[BAR]", 0.001, 0, 3000, 3, 500, 10, 2},
    {14, "TPS", "[%]", 0.1, 0, 1000, 5, 200, 10, 0},
    {34, "MAP o TPS", "[BAR] o [%]", 0.001, 0, 3000, 3, 500, 10, 2},
    {11, "Temperatura del Refigerante", "[C]", 1, 0, 125, 6, 50, 5, 0},
    {10, "Temperatura de Aire", "[C]", 1, 0, 100, 5, 50, 5, 0},
    {29, "Tiempo de inyeccion calculado", "[ms]", 0.001, 0, 30000, 7, 1000, 25, 0},
    {12, "Porcentaje de Tiempo de Inyeccion Rampa 1", "[%]", 0.1, 0, 1000, 5, 250, 25, 0},
    {13, "Porcentaje de Tiempo de Inyeccion Rampa 2", "[%]", 0.1, 0, 1000, 5, 250, 25, 0},
    {16, "Lambda 1", "[%]", 0.1, 0, 1000, 5, 250, 25, 0},
    {17, "Lambda 2", "[%]", 0.1, 0, 1000, 5, 250, 25, 0},
    {18, "Entrada Sensor 1", "[%]", 0.1, 0, 1000, 5, 250, 25, 0},
    {19, "Entrada Sensor 2", "[%]", 0.1, 0, 1000, 5, 250, 25, 0},
    {20, "Entrada Sensor 3", "[%]", 0.1, 0, 1000, 5, 250, 25, 0},
    {21, "Entrada Sensor 4", "[%]", 0.1, 0, 1000, 5, 250, 25, 0},
    {22, "Entrada Sensor 5", "[%]", 0.1, 0, 1000, 5, 250, 25, 0},
    {23, "Entrada Sensor 6", "[%]", 0.1, 0, 1000, 5, 250, 25, 0},
    {28, "Avance Calculado", "[g]", 0.1, 0, 500, 6, 100, 10, 0},
    {30, "Masa de combustible estimada", "[mg]", 0.1, 0, 10000, 5, 2500, 25, 0},
    {31, "Masa de aire estimada", "[mg]", 0.1, 0, 10000, 5, 2500, 25, 0},
    {32, "Eficiencia Volumetrica estimada", "[%]", 0.1, 0, 1000, 5, 250, 25, 0},
    {33, "Relacion Aire/Combustible calculada", " ", 0.001, 0, 25000, 6, 2500, 250, 1},
    {15, "Presion de Aceite", "[V]", 0.001, 0, 1000, 5, 250, 25, 0},
};

TSupervisionDescription supervisionDescriptions[kSupervisionDescriptions] = {
    {"Desconectado", &supervisionVariables[0]},
    {"#1", &supervisionVariables[0]},
    {"#2", &supervisionVariables[0]},
    {"#3", &supervisionVariables[0]},
};

// Returns the shared row itself, so a change made through the reference lasts. Code 9 finds RPM,
// as 8 + 1 = 9.
supervision_variable_t& supervisionVariableByCode(int code)
{
    for (supervision_variable_t& v : supervisionVariables)
        if (v.liveIndex + 1 == code)
            return v;
    return supervisionVariables[0];
}

int supervisionVariableIndex(int code)
{
    // Starts at 1 because 0 already means none; code 10 gives 2, the MAP row.
    for (int i = 1; i < kSupervisionVariables; ++i)
        if (supervisionVariables[i].liveIndex + 1 == code)
            return i;
    return 0;
}

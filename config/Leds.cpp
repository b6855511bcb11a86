/*
 * Supplies the display names of the panel LEDs by index.
 */
#include "config/Leds.h"

const std::string ledNames[kLedCount] = {
    "Led Amarillo", "Led Verde", "Led Rojo 1", "Led Rojo 2", "Led Rojo 3",
    "Led Azul 1",   "Led Azul 2", "Led Azul 3", "Led Rojo 4",
};

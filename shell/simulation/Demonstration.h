#pragma once
// The demonstration configuration of the program's simulation is written by the program's
// own settings writer from the file as it stands, with what every form needs to show itself
// working: a listed trigger wheel, closed-loop terms, a calibrated throttle module that
// knows the engine's temperature and speed, valve timing on both cams and boost control.

#include <string>

class Configuration;

// Gives the image (read from the file) the demonstration's choices, through c's setters.
void applyDemonstration(Configuration& c);
// Reads `path`, applies the choices and writes it back; the settings writer's result.
int rewriteDemonstration(const std::string& path);

#pragma once
// The fixed throttle-position scale: position u in 0..1000 of a linear axis to its
// warped position, and back.  Values outside 0..1000 (and NaN) pass unchanged.

extern const double TablaEscalaTPS[1001];

double tpsTableForward(double u);
double tpsTableInverse(double v);

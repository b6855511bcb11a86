#include "config/Rpmconfig.h"

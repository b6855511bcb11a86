#include "forms/common/Scale.h"

#include "TimeHistory.h"

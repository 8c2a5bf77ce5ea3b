// being written
#include "cinifile.h"

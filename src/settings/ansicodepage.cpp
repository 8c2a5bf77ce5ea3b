// being written
#include "ansicodepage.h"

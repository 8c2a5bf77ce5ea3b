// being written
#include "privateprofile.h"

// Climbs out of its folder: the include check must refuse this file.
#include "../../config/paths.h"

#include "replay/uTReplay.h"

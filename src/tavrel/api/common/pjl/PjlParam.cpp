#include "tavrel/api/common/pjl/PjlParam.h"

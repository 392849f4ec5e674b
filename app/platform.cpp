#include "platform.h"

bool setWindowCornerPreference(void *, int)
{
    return false;
}

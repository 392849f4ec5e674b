/*
 * Saves whether the variable was set and its value; the destructor restores it or unsets it.
 */
#include "envguard.h"

EnvGuard::EnvGuard(const char *name)
    : m_name(name)
    , m_had(qEnvironmentVariableIsSet(name))
    , m_value(qgetenv(name))
{
}

EnvGuard::~EnvGuard()
{
    if (m_had)
        qputenv(m_name.constData(), m_value);
    else
        qunsetenv(m_name.constData());
}
